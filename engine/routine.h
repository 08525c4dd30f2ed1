// Delayed routines: C++20 coroutines owned by a behaviour.
//
//   engine::Routine Blink() {
//       co_await engine::waitSeconds(0.5f);   // game time: stops while the time scale is 0
//       co_await engine::waitRealtime(1.0f);  // real time
//       co_await engine::nextFrame();
//       co_await engine::waitUntil([&] { return ready; });   // captures by reference only
//   }
//   auto h = startRoutine(Blink());  // runs at once up to its first wait
//   stopRoutine(h);
//
// A routine resumes at the earliest on the frame after the one in which it waited. Its frame is
// freed (back to a pool of frames, engine/frame_pool.h) when it finishes, is stopped, or its
// behaviour is destroyed or deactivated.
#pragma once

#include "engine/frame_pool.h"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

struct Wait {
    enum class Kind { None, NextFrame, GameTime, RealTime, Until };
    Kind kind = Kind::None;
    double until = 0;            // GameTime / RealTime: resume when that clock reaches this
    std::function<bool()> ready; // Until
};

class Routine {
public:
    struct promise_type {
        Wait wait;
        double pendingSeconds = 0; // delay of the wait, turned into a deadline by the scheduler
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        // Frames come from a pool: routines started every beat allocate nothing once warm.
        static void* operator new(std::size_t size) { return frame_pool::take(size); }
        static void operator delete(void* p, std::size_t size) noexcept {
            frame_pool::give(p, size);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_{};
};

// What a routine can wait on. The awaiters are trivially destructible on purpose: GCC 12
// destroys the temporaries of a co_await expression twice, which is harmless only for them.
struct WaitAwaiter {
    Wait::Kind kind;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait.kind = kind;
        h.promise().wait.ready = nullptr;
        h.promise().pendingSeconds = seconds;
    }
    void await_resume() const noexcept {}
};

template <class F> struct UntilAwaiter {
    F ready;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait.kind = Wait::Kind::Until;
        h.promise().wait.ready = ready; // the copy the routine keeps lives in its promise
    }
    void await_resume() const noexcept {}
};

// A condition that owns what it captures (a shared pointer, a string): declare it as a local
// and co_await the local, never a temporary.
//   engine::WaitCondition done([request] { return request->isDone(); });
//   co_await done;
class WaitCondition : public UntilAwaiter<std::function<bool()>> {
public:
    explicit WaitCondition(std::function<bool()> condition)
        : UntilAwaiter<std::function<bool()>>{std::move(condition)} {}
};

inline WaitAwaiter nextFrame() {
    return {Wait::Kind::NextFrame, 0};
}
inline WaitAwaiter waitSeconds(double s) {
    return {Wait::Kind::GameTime, s};
}
inline WaitAwaiter waitRealtime(double s) {
    return {Wait::Kind::RealTime, s};
}
template <class F> UntilAwaiter<F> waitUntil(F ready) {
    static_assert(std::is_trivially_destructible_v<F>,
                  "co_await waitUntil: capture only references, pointers or numbers (GCC 12 "
                  "destroys co_await temporaries twice); for owning captures use WaitCondition");
    return {ready};
}

// Identifies a started routine; 0 is "no routine".
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

} // namespace engine
