// Counts heap allocations through the global operator new, for the tests and benchmarks that
// check a frame allocates nothing. Include it in exactly one source file of a program: it
// replaces the program's operator new and delete. Only allocations made on a thread that
// switched counting on are counted.
//
//   allocations::Counting on;             // counts on this thread while `on` lives
//   long long before = allocations::count();
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

namespace allocations {

inline std::atomic<long long> g_count{0};
inline thread_local bool t_counted = false;
// Called (with counting paused) for each counted allocation when set: a test prints where
// an unexpected allocation came from.
inline thread_local std::function<void(std::size_t)> t_onAllocation;

inline long long count() {
    return g_count.load(std::memory_order_relaxed);
}

class Counting {
public:
    Counting() : was_(t_counted) { t_counted = true; }
    ~Counting() { t_counted = was_; }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    bool was_;
};

inline void counted(std::size_t n) {
    if (!t_counted) return;
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (t_onAllocation) {
        t_counted = false;
        t_onAllocation(n);
        t_counted = true;
    }
}

inline void* allocate(std::size_t n) {
    counted(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

inline void* allocateAligned(std::size_t n, std::align_val_t a) {
    counted(n);
    const auto align = static_cast<std::size_t>(a);
    if (void* p =
            std::aligned_alloc(align, (std::max<std::size_t>(n, 1) + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

} // namespace allocations

// The replacements below take memory from malloc and give it back with free, as a pair. Where
// GCC inlines them it sees memory from `operator new` reach `free` and warns of a mismatch that
// is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    return allocations::allocate(n);
}
void* operator new[](std::size_t n) {
    return allocations::allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocations::allocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocations::allocateAligned(n, a);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations::counted(n);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    allocations::counted(n);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
