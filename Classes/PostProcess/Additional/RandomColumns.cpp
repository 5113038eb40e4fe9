#include "PostProcess/Additional/RandomColumns.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The driver's clamp of one channel: 0 below 0 or for a value that is not a number, 255 above 1,
// else the value × 255 truncated.
uint8_t channelByte(float v)
{
    if (!(v >= 0.0f)) return 0;
    if (v > 1.0f) return 255;
    return uint8_t(v * 255.0f);
}

// The grid a run visits: every step-th column and row (every one at full size), and where the
// pixel of grid column i, row j goes in the output.
struct Grid {
    explicit Grid(const RenderRun& run)
        : step(run.isPreview() ? std::max(1, run.step) : 1), cols((run.width + step - 1) / step),
          rows((run.height + step - 1) / step), outWidth(run.isPreview() ? run.outWidth : run.width)
    {
    }
    size_t at(int i, int j) const { return (size_t(i) + size_t(j) * size_t(outWidth)) * 4; }
    int step, cols, rows, outWidth;
};

// The bands of columns of the grid, each drawing from startOf(its first column).
void renderBands(const RenderRun& run, uint8_t* out, const Grid& grid, int64_t grain,
                 const std::function<RandomStream(int64_t i0)>& startOf, const std::function<rgb_t(int x, int y)>& pixel,
                 const std::function<void(long percent)>& progress)
{
    std::atomic<int64_t> done{0};
    std::atomic<long> reported{-1};
    std::mutex progressLock;
    Parallel::forRanges(grid.cols, grain, [&](int64_t i0, int64_t i1) {
        RandomStream band = startOf(i0);
        lvrand::RandomOverride drawFromBand(band);
        for (int i = int(i0); i < int(i1); ++i) {
            if (WorkerThread::currentIsCancelled()) return;
            const int x = i * grid.step;
            for (int j = 0; j < grid.rows; ++j) {
                const int y = j * grid.step;
                const rgb_t c = pixel(x, y);
                uint8_t* d = out + grid.at(i, j);
                const uint8_t a = run.at(x, y)[0];
                d[0] = a;
                d[1] = a ? channelByte(c.r) : 0;
                d[2] = a ? channelByte(c.g) : 0;
                d[3] = a ? channelByte(c.b) : 0;
            }
            const long percent = long(100 * (++done) / grid.cols);
            if (percent > reported.load(std::memory_order_relaxed)) {
                std::lock_guard l(progressLock);
                if (percent > reported) {
                    reported = percent;
                    progress(percent);
                }
            }
        }
    });
}

} // namespace

void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out, int drawsPerPixel, const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress)
{
    if (!out || run.empty()) return;
    const Grid grid(run);
    RandomStream& stream = lvrand::randomStream();
    const RandomStream start = stream;
    const uint64_t perColumn = uint64_t(grid.rows) * uint64_t(drawsPerPixel);
    renderBands(
        run, out, grid, Parallel::grainFor(grid.cols),
        [&](int64_t i0) {
            RandomStream band = start;
            band.advance(uint64_t(i0) * perColumn);
            return band;
        },
        pixel, progress);
    stream = start;
    stream.advance(uint64_t(grid.cols) * perColumn);
}

void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out,
                                const std::function<void(RandomStream& stream, int h)>& drawColumn,
                                const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress)
{
    if (!out || run.empty()) return;
    const Grid grid(run);
    RandomStream& stream = lvrand::randomStream();
    const int64_t grain = Parallel::grainFor(grid.cols);
    // Where each band starts, and where the visit leaves the stream.
    std::vector<RandomStream> starts;
    starts.reserve(size_t((grid.cols + grain - 1) / grain));
    RandomStream walk = stream;
    for (int i = 0; i < grid.cols; ++i) {
        if (i % grain == 0) starts.push_back(walk);
        drawColumn(walk, grid.rows);
    }
    renderBands(run, out, grid, grain, [&](int64_t i0) { return starts[size_t(i0 / grain)]; }, pixel, progress);
    stream = walk;
}
