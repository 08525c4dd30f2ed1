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
//
// The runtime keeps where each behaviour stands as one LifeState and moves it only through one
// transition function (Runtime::transition), which calls the hooks on the way:
//
//   Created --wake--> Awake --settle (active and enabled)--> Enabled --start--> Running
//                       ^                                       |                 |  ^
//                       +------ settle (not active/enabled) ----+       settle    |  | settle
//                                                                                 v  |
//                                                                               Disabled
//   any state --disable, destroy--> Destroyed (onDisable when Enabled or Running, onDestroy when
//   it ever woke)
#pragma once

#include "engine/object.h"
#include "engine/routine.h"

#include <functional>
#include <string>

namespace engine {

enum class LifeState : unsigned char {
    Created,   // its object was never active: not awake yet
    Awake,     // awake, not active and enabled, never started
    Enabled,   // onEnable called; start runs at the next frame's start stage
    Running,   // started, active and enabled: receives update and lateUpdate
    Disabled,  // started, then no longer active and enabled (onDisable called)
    Destroyed, // destroyed (onDestroy called when it had woken)
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const {
        return life_ == LifeState::Enabled || life_ == LifeState::Running;
    }
    LifeState lifeState() const { return life_; }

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
    bool enabled_ = true; // the component's own switch (an input of the lifecycle, not a state)
    LifeState life_ = LifeState::Created;
    bool woke() const { return life_ != LifeState::Created; }
};

} // namespace engine
