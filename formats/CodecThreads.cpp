/*
 * Holds the codec thread setting in one atomic, negatives stored as 0, and resolves it when read.
 */
#include "formats/CodecThreads.h"

#include <atomic>

#include "platform/WorkerPool.h"

namespace {
std::atomic<int> gThreadSetting{0};
}

void SetCodecThreadCount(int count) { gThreadSetting.store(count < 0 ? 0 : count, std::memory_order_relaxed); }

int CodecThreadCount() { return ResolveThreadCount(gThreadSetting.load(std::memory_order_relaxed)); }
