// A pool of small memory blocks for things made and freed every few frames (routine frames), so
// steady play does not allocate: a freed block is kept for the next one of its size class.
// Per thread; blocks freed after the thread's pool is gone go back to the heap.
#pragma once

#include <cstddef>

namespace engine::frame_pool {

// A block of at least `size` bytes, aligned for any type.
void* take(std::size_t size);
// Returns a block from take() with the same size.
void give(void* block, std::size_t size) noexcept;

} // namespace engine::frame_pool
