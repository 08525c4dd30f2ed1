// SceneInstance<T>: the scene-placed single instance. Behaviours that must be placed in the
// loading scene (AdHelper, UserPropertiesTracker, AppsFlyerService) derive from it:
//
//   class AdHelper : public SceneInstance<AdHelper> {
//   public:
//       static constexpr const char* MissingInstanceError = "Adhelper instance is null, is this an
//       error?";
//   protected:
//       void awakeInstance() override { ... }   // runs only for the registered instance
//   };
//
// When a behaviour of the class is created (awake) and no instance is registered, it becomes the
// instance and awakeInstance() runs. A later duplicate removes its own component (not its scene
// object) and does nothing else. Instance() never creates: with none registered it writes T's
// MissingInstanceError to the engine's error log and returns none. Frame thread only.
#pragma once

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/object.h"

namespace Kestrune::Utils {

template <class T> class SceneInstance : public engine::Behaviour {
public:
    static T* Instance() {
        T* live = instance.get();
        if (!live) engine::logError(T::MissingInstanceError);
        return live;
    }
    // The registered instance without the error line (for checks that expect none).
    static bool HasInstance() { return static_cast<bool>(instance); }

protected:
    SceneInstance() = default;

    // Derived classes put their creation work here instead of awake().
    virtual void awakeInstance() {}

    void awake() final {
        if (!instance) {
            instance = static_cast<T*>(this);
            awakeInstance();
        } else if (instance.get() != this) {
            this->gameObject().removeComponent(*this);
        }
    }

private:
    // The registered instance, or none (a destroyed one reads as none).
    static inline engine::Ref<T> instance;
};

} // namespace Kestrune::Utils
