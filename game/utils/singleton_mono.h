// SingletonMono<T>: one behaviour of type T per game, found among the live scene objects or
// created on first use. T derives from SingletonMono<T>:
//
//   class DoOnMainThread : public Kestrune::Utils::SingletonMono<DoOnMainThread> { ... };
//   DoOnMainThread::Instance()->Initial();
//
// Lifetime: the instance lives as long as its scene object; the base does not make it persistent.
// Once that object is destroyed the next Instance() finds or creates another. No locking:
// Instance() may create scene objects, which only the frame thread may do. A worker thread may
// read Instance() only when the instance is known to exist (it then finds it and creates nothing).
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "game/utils/type_name.h"

#include <string>

namespace Kestrune::Utils {

template <class T> class SingletonMono : public engine::Behaviour {
public:
    // The live instance; else the first live T among the loaded scene objects; else a new scene
    // object "[@" + bare type name + "]" carrying a new T. Needs a current engine runtime.
    static T* Instance() {
        if (T* live = singleton.get()) return live;
        engine::Runtime& rt = engine::Runtime::current();
        singleton = rt.findObjectOfType<T>();
        if (T* found = singleton.get()) return found;
        engine::GameObject& go = rt.createObject("[@" + BareTypeNameOf<T>() + "]");
        singleton = &go.addComponent<T>();
        return singleton.get();
    }

    // None while the game is not running (no engine runtime); otherwise Instance().
    static T* instance() { return engine::Runtime::hasCurrent() ? Instance() : nullptr; }

    // True when the stored instance is live; never creates.
    static bool IsInstanceValid() { return static_cast<bool>(singleton); }

    // Authoring reset: renames the host scene object to the bare type name (no brackets).
    void Reset() { gameObject().setName(BareTypeNameOf<T>()); }

protected:
    SingletonMono() = default;

private:
    // The current instance of T, or none (a destroyed instance reads as none).
    static inline engine::Ref<T> singleton;
};

} // namespace Kestrune::Utils
