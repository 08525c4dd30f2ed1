// Behaviours: components with the engine's lifecycle.
//
// Lifecycle (driven only by the runtime, in creation order):
//   awake        once, when the object is first active in the hierarchy
//   onEnable     each time the behaviour becomes active and enabled
//   start        once, at the beginning of the first frame in which it is active and enabled
//   update       every frame while active and enabled (after start)
//   lateUpdate   every frame, after tweens
//   onDisable    each time it stops being active and enabled (its routines end)
//   onDestroy    once, when destroyed (after onDisable)
//   onApplicationPause(bool), onApplicationQuit
// An exception escaping any hook is caught by the runtime and logged as an error.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"

#include <functional>
#include <string>

namespace engine {

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const { return live_; }

    // Routines owned by this behaviour.
    RoutineHandle startRoutine(Routine r);
    void stopRoutine(RoutineHandle h);
    void stopAllRoutines();
    bool isRunning(RoutineHandle h) const;

    // Delayed calls by name (game time), cancellable by that name.
    void invoke(const std::string& name, double delay, std::function<void()> fn);
    void invokeRepeating(const std::string& name, double delay, double interval,
                         std::function<void()> fn);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();
    bool isInvoking(const std::string& name) const;

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool paused) {}
    virtual void onApplicationQuit() {}

private:
    friend class Runtime;
    bool enabled_ = true; // the component's own switch
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool live_ = false; // onEnable called and not yet onDisable: active and enabled
    bool destroyed_ = false;
};

} // namespace engine
