/*
 * Passes a behaviour's requests on to the runtime of its game object, which handles the routines
 * and delayed calls with the behaviour as their owner. Only the enabled switch is stored here, and
 * the runtime is told when it really changes.
 */
#include "engine/behaviour.h"

#include "engine/runtime.h"

namespace engine {

void Behaviour::setEnabled(bool e) {
    if (enabled_ == e) return;
    // Stored before the call, so the runtime and any hook it runs already see the new value.
    enabled_ = e;
    gameObject().runtime().behaviourEnabledChanged(*this);
}

RoutineHandle Behaviour::startRoutine(Routine r) {
    return gameObject().runtime().startRoutine(*this, std::move(r));
}
void Behaviour::stopRoutine(RoutineHandle h) {
    gameObject().runtime().stopRoutine(h);
}
void Behaviour::stopAllRoutines() {
    gameObject().runtime().stopRoutines(*this);
}
bool Behaviour::isRunning(RoutineHandle h) const {
    return gameObject().runtime().isRunning(h);
}

void Behaviour::invoke(const std::string& name, double delay, std::function<void()> fn) {
    // The interval of -1 marks a call that does not repeat.
    gameObject().runtime().invoke(*this, name, delay, -1, std::move(fn));
}
void Behaviour::invokeRepeating(const std::string& name, double delay, double interval,
                                std::function<void()> fn) {
    gameObject().runtime().invoke(*this, name, delay, interval, std::move(fn));
}
void Behaviour::cancelInvoke(const std::string& name) {
    gameObject().runtime().cancelInvoke(*this, &name);
}
void Behaviour::cancelInvoke() {
    // A null name cancels without picking one, unlike the overload above.
    gameObject().runtime().cancelInvoke(*this, nullptr);
}
bool Behaviour::isInvoking(const std::string& name) const {
    return gameObject().runtime().isInvoking(*this, name);
}

} // namespace engine
