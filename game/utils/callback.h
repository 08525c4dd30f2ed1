// Callback<Args...>: a callable with an identity, for listener lists that must remove the very
// callback that was added. Copies share the identity of the original; two callbacks made
// separately from the same lambda are different callbacks.
//
//   Callback<int> onScore = [](int v) { ... };
//   list.add(onScore); list.remove(onScore);   // finds it by identity
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

namespace Kestrune::Utils {

namespace detail {
std::uint64_t nextCallbackId();
}

template <class... Args> class Callback {
public:
    Callback() = default;
    // From anything callable with the arguments.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_invocable_v<F&, Args...>)
        Callback(F f)
        : fn_(std::move(f)), id_(detail::nextCallbackId()) {}
    // From a callable that ignores the arguments (a listener that needs no parameter).
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Callback> && sizeof...(Args) > 0 &&
             !std::is_invocable_v<F&, Args...> && std::is_invocable_v<F&>) Callback(F f)
        : fn_([g = std::move(f)](Args...) mutable { g(); }), id_(detail::nextCallbackId()) {}

    void operator()(Args... args) const { fn_(std::forward<Args>(args)...); }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    bool operator==(const Callback& o) const { return id_ == o.id_; }

private:
    std::function<void(Args...)> fn_;
    std::uint64_t id_ = 0; // 0: empty
};

} // namespace Kestrune::Utils
