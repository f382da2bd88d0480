#pragma once
// A small pool of long-lived threads for the pixel loops, so that a rendering of a few
// milliseconds does not pay for creating threads each time.

#include <functional>

// Calls task(i) once for every i in [0, count), spread over at most `threads` threads, the
// calling one included, and returns when all have finished. Tasks are handed out in order, one
// at a time, so uneven tasks balance out. Each calling thread has helpers of its own, so
// callers side by side neither wait for each other nor share threads. How many threads a
// caller should ask for is its ThreadBudget() (platform/ThreadBudget.h).
void RunParallel(int threads, int count, const std::function<void(int)>& task);
