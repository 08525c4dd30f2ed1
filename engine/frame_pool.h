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
// Puts `blocks` free blocks in every size class up to `upToBytes` of this thread's pool, so
// that up to that many live blocks of each take nothing from the heap, however busy a frame
// gets (a session prepares its frame thread before the first frame).
void prepare(std::size_t upToBytes, int blocks);

} // namespace engine::frame_pool
