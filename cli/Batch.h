#pragma once
// A batch: every input turned and saved into one folder, side by side on the cores.

#include <cstddef>
#include <vector>

#include "cli/Console.h"
#include "cli/Options.h"

// How a run of `threads` threads in all takes on `jobs` pictures: one entry per picture
// worked on side by side, each the rotation threads of that worker (itself included). The
// entries add up to at most `threads`.
std::vector<int> SplitThreadBudget(int threads, std::size_t jobs);

// The workers of one thread a batch of `jobs` runs beside those shares when inputs are left
// over: a quarter more, which compute only while others wait on the disk (ComputeSlots), so
// that the threads stay busy through the writes and fsyncs.
std::size_t SpareWorkers(int threads, std::size_t jobs);

// Reads the list (1), checks the names of all inputs (64), the folder and the report (2),
// then runs the shard's inputs; the exit status is 0 when all were written or skipped,
// otherwise that of the first failed input in operand order, or 2 when the report could not
// be written. After a SIGINT or SIGTERM it takes no further input and gives 128 + the signal
// once the inputs under way are done.
int RunBatch(const CliOptions& options, Console& console);
