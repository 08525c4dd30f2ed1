// Counts heap allocations made while a thread has asked for it (operator new is replaced here).
// A benchmark program includes this header in its one source file:
//   bench::countAllocations(true);  ... work ...  bench::countAllocations(false);
//   bench::allocations();            // allocations counted so far, all threads together
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench::detail {
inline std::atomic<long long> g_allocations{0};
inline thread_local bool t_counted = false;

inline void* allocate(std::size_t n) {
    if (t_counted) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
inline void* allocateAligned(std::size_t n, std::align_val_t a) {
    if (t_counted) g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(a);
    if (void* p =
            std::aligned_alloc(align, (std::max<std::size_t>(n, 1) + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace bench::detail

void* operator new(std::size_t n) {
    return bench::detail::allocate(n);
}
void* operator new[](std::size_t n) {
    return bench::detail::allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return bench::detail::allocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return bench::detail::allocateAligned(n, a);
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

namespace bench {
inline void countAllocations(bool on) {
    detail::t_counted = on;
}
inline long long allocations() {
    return detail::g_allocations.load(std::memory_order_relaxed);
}
} // namespace bench
