#pragma once
// Figures beside their anchors. Every benchmark tool names the pairs (our figure, the anchor
// measured in the same run: a warm copy of the picture, OpenCV or libvips) and ends with a table
// of both times and their ratio, since absolute times on a shared machine vary from run to run.
// OpenCV and libvips are benchmark-only dependencies; without them their anchors are left out.
#include "Foundation/Parallel.h"
#include "Foundation/WorkerThread.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#ifdef LUMIVANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef LUMIVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace Anchors {

struct Pair {
    std::string ours, anchor, goal;
};

inline std::vector<Pair>& pairs()
{
    static std::vector<Pair> p;
    return p;
}

// Prints "ours / anchor" for a pair once both have run; `goal` says what ratio is aimed at.
inline void compare(const std::string& ours, const std::string& anchor, const std::string& goal = {})
{
    pairs().push_back({ours, anchor, goal});
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                m_ms[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e3;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %10s  %-34s %10s %8s  %s\n", "figure", "ms", "anchor", "ms", "ratio", "goal");
        for (const Pair& p : pairs()) {
            auto a = m_ms.find(p.ours), b = m_ms.find(p.anchor);
            if (a == m_ms.end() || b == m_ms.end()) continue;
            std::printf("%-44s %10.2f  %-34s %10.2f %8.2f  %s\n", p.ours.c_str(), a->second, p.anchor.c_str(),
                        b->second, a->second / b->second, p.goal.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_ms;
};

// Sets the anchors' libraries to the threads our loops use, runs every benchmark and prints the
// table.
inline int run(int argc, char** argv)
{
#ifdef LUMIVANE_HAVE_OPENCV
    cv::setNumThreads(Parallel::threadCount());
#endif
#ifdef LUMIVANE_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_concurrency_set(Parallel::threadCount());
    vips_cache_set_max(0);
#endif
    std::printf("threads: %d\n", Parallel::threadCount());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Frame previews are read on workers that may still run: let them end before the statics do.
    WorkerThread::waitForAll(std::chrono::seconds(30));
    return 0;
}

// A warm copy of `bytes` bytes: both buffers touched before timing.
inline void warmCopy(benchmark::State& state, const uint8_t* src, size_t bytes)
{
    std::vector<uint8_t> dst(bytes, 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src, bytes);
        benchmark::DoNotOptimize(dst.data());
    }
}

} // namespace Anchors
