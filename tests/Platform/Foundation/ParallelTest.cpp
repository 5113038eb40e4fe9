#include "Foundation/Parallel.h"
#include "Foundation/WorkerThread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::set<std::pair<int64_t, int64_t>> rangesOf(int64_t n, int64_t grain)
{
    std::mutex m;
    std::set<std::pair<int64_t, int64_t>> got;
    Parallel::forRanges(n, grain, [&](int64_t b, int64_t e) {
        std::lock_guard l(m);
        got.insert({b, e});
    });
    return got;
}

} // namespace

TEST(Parallel, CutsTheRangeTheSameWayWhateverRunsIt)
{
    struct Case {
        int64_t n, grain;
        std::set<std::pair<int64_t, int64_t>> want;
    };
    const Case cases[] = {
        {0, 4, {}},
        {3, 4, {{0, 3}}},
        {10, 4, {{0, 4}, {4, 8}, {8, 10}}},
        {6, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}}, // a grain below 1 is 1
    };
    for (const Case& c : cases) EXPECT_EQ(rangesOf(c.n, c.grain), c.want) << c.n << " by " << c.grain;

    // Many ranges, each index once, and a loop inside a body still covers its own range.
    std::vector<std::atomic<int>> hits(1000);
    Parallel::forRanges(1000, 7, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) ++hits[size_t(i)];
        Parallel::forRanges(3, 1, [&](int64_t, int64_t) {});
    });
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
}

TEST(Parallel, BodiesSeeTheCallersCancelFlag)
{
    std::atomic<int> seen{0}, total{0};
    std::atomic<bool> finished{false};
    auto state = WorkerThread::start([&] {
        WorkerThread::current()->cancelled = true;
        Parallel::forRanges(64, 1, [&](int64_t, int64_t) {
            ++total;
            if (WorkerThread::currentIsCancelled()) ++seen;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        finished = true;
    });
    while (!finished) std::this_thread::yield();
    EXPECT_EQ(total.load(), 64);
    EXPECT_EQ(seen.load(), 64);
    // Outside a worker's loop nobody is cancelled.
    EXPECT_FALSE(WorkerThread::currentIsCancelled());
}

// Memory a band cannot have, on whichever thread runs it, reaches the loop's caller as the
// exception, and the pool keeps working.
TEST(Parallel, ABandThatThrowsHandsTheFailureToTheCaller)
{
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(Parallel::forRanges(4000, 1, [](int64_t b, int64_t) {
                         if (b == 2500) throw std::bad_alloc();
                     }),
                     std::bad_alloc);
        EXPECT_EQ(rangesOf(100, 10).size(), 10u);
    }
}
