#pragma once
// The one parallel loop of the program: a range of items cut into fixed consecutive ranges that
// the calling thread and a small pool of workers share. Nothing else starts threads for pixels.
#include <cstdint>
#include <functional>

namespace Parallel {

// Threads a loop runs on: the processors this process may run on (its CPU affinity), at least 1.
int threadCount();

// Cuts [0, n) into ranges of `grain` items (the last one shorter) and runs body(begin, end) once
// for each, on the calling thread and the pool's workers; returns when every range has run. The
// cut depends only on n and grain, never on the thread count or on timing, so a body whose
// result depends only on its range gives the same result however the ranges are dealt out.
// Bodies see the caller's worker-thread cancel flag. A loop started from inside a body, or while
// another thread's loop holds the pool, runs its ranges on the calling thread in order.
void forRanges(int64_t n, int64_t grain, const std::function<void(int64_t begin, int64_t end)>& body);

// A grain that gives each thread about `bandsPerThread` ranges of n items (at least 1 item).
int64_t grainFor(int64_t n, int bandsPerThread = 4);

} // namespace Parallel
