#pragma once
// Pixel memory for renderings and composites that is kept a short while after it is given
// back, so that the next buffer of about the same size (the next step of a turn, the next
// file of a batch) takes it without a fresh mapping and fresh page faults.
//
// Use it through PixelBuffer::AllocatePooled or CreatePooledBitmap (platform/Bitmap.h): the
// buffer's Release, or its destruction, hands the memory back here. Reader bitmaps never come
// from the pool: they are mapped fresh, so that a reader that fails early costs only the rows
// it wrote.
//
// A kept block is reused for a request of at least 4/5 of its size (the rest stays mapped but
// untouched pages cost nothing). What the pool keeps is bounded by half of the memory this
// process may use (platform/MemoryReservation.h) and is given back to the kernel after
// kPoolIdleMilliseconds without use, or at once by ReleasePooledMemory().

#include <cstddef>

inline constexpr int kPoolIdleMilliseconds = 2000;

// A block of at least `bytes` with its contents undefined (an earlier picture's pixels, or
// zero), and its capacity in *capacity; null when it cannot be mapped.
void* TakePooledBlock(std::size_t bytes, std::size_t* capacity);
// Hands a block from TakePooledBlock back.
void GivePooledBlock(void* block, std::size_t capacity);

// Gives every kept block back to the kernel now: call it when a picture is closed.
void ReleasePooledMemory();
// Bytes kept for reuse now.
std::size_t PooledBytes();
// Test hook: how long a block is kept unused (0 restores kPoolIdleMilliseconds).
void SetPoolIdleMillisecondsForTesting(int milliseconds);
