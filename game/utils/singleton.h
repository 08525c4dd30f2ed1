// Singleton<T>: one plain object of type T per program, created on first use with T's
// argument-less constructor and kept until the program ends. No locking: first use must happen
// on the frame thread (or before any other thread can use it).
//
//   class ResourceLoaderManager : public Kestrune::Utils::Singleton<ResourceLoaderManager> { ... };
#pragma once

#include <memory>

namespace Kestrune::Utils {

template <class T> class Singleton {
public:
    static T* Instance() {
        if (!singleton) singleton = std::make_unique<T>();
        return singleton.get();
    }
    static T* instance() { return Instance(); }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static inline std::unique_ptr<T> singleton;
};

} // namespace Kestrune::Utils
