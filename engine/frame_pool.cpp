// Size-classed free lists of small blocks, one set per thread.
#include "engine/frame_pool.h"

#include <algorithm>
#include <array>
#include <new>

namespace engine::frame_pool {

namespace {

// take() pops a block from the calling thread's list for its size class and falls back to the heap
// when that list is empty; give() pushes the block back. Blocks carry no header, so give() must be
// told a size of the same class as take() was. Once the thread's pool is destroyed, take() and
// give() use the heap directly and prepare() does nothing.
constexpr std::size_t kGranule = 64; // sizes round up to this
constexpr std::size_t kClasses = 64; // pooled up to 4 KiB
constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::array<FreeBlock*, kClasses> free{};
    ~Pool();
};

// Kept outside Pool because a plain bool has no destructor and can still be read after t_pool is
// destroyed.
thread_local bool t_gone = false; // the thread's pool has been destroyed
thread_local Pool t_pool;

Pool::~Pool() {
    t_gone = true;
    for (FreeBlock*& head : free)
        while (head) {
            FreeBlock* b = head;
            head = b->next;
            ::operator delete(static_cast<void*>(b));
        }
}

std::size_t classOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule; // 1 .. ; 0 only for size 0
}

} // namespace

void* take(std::size_t size) {
    static_assert(kAlign >= alignof(FreeBlock));
    const std::size_t c = classOf(size);
    // Size 0 and sizes above 63 * 64 = 4032 bytes are not pooled; give() must make the same
    // choice.
    if (c == 0 || c >= kClasses || t_gone) return ::operator new(size);
    FreeBlock*& head = t_pool.free[c];
    if (FreeBlock* b = head) {
        head = b->next;
        return b;
    }
    // The whole class size is allocated, so any size of the class can reuse the block: 65 and 128
    // bytes both get 128.
    return ::operator new(c* kGranule);
}

void give(void* block, std::size_t size) noexcept {
    if (!block) return;
    const std::size_t c = classOf(size);
    if (c == 0 || c >= kClasses || t_gone) {
        ::operator delete(block);
        return;
    }
    auto* b = static_cast<FreeBlock*>(block);
    b->next = t_pool.free[c];
    t_pool.free[c] = b;
}

void prepare(std::size_t upToBytes, int blocks) {
    if (t_gone) return;
    const std::size_t last = std::min(classOf(upToBytes), kClasses - 1);
    for (std::size_t c = 1; c <= last; ++c) {
        int have = 0;
        for (FreeBlock* b = t_pool.free[c]; b && have < blocks; b = b->next)
            ++have;
        for (; have < blocks; ++have)
            give(::operator new(c* kGranule), c * kGranule);
    }
}

} // namespace engine::frame_pool
