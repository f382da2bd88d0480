/*
 * Combines a process-wide switch with a processor check to decide whether AVX2 code may run.
 */
#include "imaging/CpuFeatures.h"

#include <atomic>

namespace {

std::atomic<bool> allowed{true};

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Queried once, on the first call that gets here.
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
#else
  return false;
#endif
}

}  // namespace

bool UseAvx2Kernels() { return allowed.load(std::memory_order_relaxed) && ProcessorHasAvx2(); }

void SetVectorKernelsAllowed(bool value) { allowed.store(value, std::memory_order_relaxed); }
