// Delegate<Args...>: a multicast callback. Assigning a callback replaces every listener, `+=`
// adds one, `-=` removes the last occurrence of that very callback (by identity, see
// Callback), and calling it calls each listener in the order added. An empty delegate is
// "absent": it converts to false and calling it does nothing.
//
//   Action onWatched = [] { ... };   // one listener
//   onWatched += other;               // two
//   if (onWatched) onWatched();
#pragma once

#include "game/utils/callback.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace Kestrune::Utils {

template <class... Args> class Delegate {
public:
    using Listener = Callback<Args...>;

    Delegate() = default;
    Delegate(std::nullptr_t) {}
    Delegate(Listener listener) {
        if (listener) listeners_.push_back(std::move(listener));
    }
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> &&
             !std::is_same_v<std::decay_t<F>, Listener> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
             std::is_constructible_v<Listener, F>) Delegate(F f)
        : Delegate(Listener(std::move(f))) {}

    Delegate& operator+=(Listener listener) {
        if (listener) listeners_.push_back(std::move(listener));
        return *this;
    }
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> &&
             !std::is_same_v<std::decay_t<F>, Listener> &&
             std::is_constructible_v<Listener, F>) Delegate&
    operator+=(F f) {
        return *this += Listener(std::move(f));
    }
    Delegate& operator+=(const Delegate& other) {
        listeners_.insert(listeners_.end(), other.listeners_.begin(), other.listeners_.end());
        return *this;
    }
    Delegate& operator-=(const Listener& listener) {
        auto it = std::find(listeners_.rbegin(), listeners_.rend(), listener);
        if (it != listeners_.rend()) listeners_.erase(std::next(it).base());
        return *this;
    }

    explicit operator bool() const { return !listeners_.empty(); }
    std::size_t count() const { return listeners_.size(); }

    // Calls a snapshot of the listeners, so a listener may change the delegate.
    void operator()(Args... args) const {
        if (listeners_.empty()) return;
        const std::vector<Listener> snapshot = listeners_;
        for (const Listener& l : snapshot)
            l(args...);
    }

private:
    std::vector<Listener> listeners_;
};

// A parameterless callback (the ad callbacks).
using Action = Delegate<>;

} // namespace Kestrune::Utils
