#include "PostProcess/Additional/RandomColumns.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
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

// The bands of columns of the picture, each drawing from startOf(its first column).
void renderBands(const RenderRun& run, uint8_t* out, int64_t grain, const std::function<RandomStream(int64_t x0)>& startOf,
                 const std::function<rgb_t(int x, int y)>& pixel, const std::function<void(long percent)>& progress)
{
    const int w = run.width, h = run.height;
    const uint8_t* src = run.data;
    std::atomic<int64_t> done{0};
    std::atomic<long> reported{-1};
    std::mutex progressLock;
    Parallel::forRanges(w, grain, [&](int64_t x0, int64_t x1) {
        RandomStream band = startOf(x0);
        lvrand::RandomOverride drawFromBand(band);
        for (int x = int(x0); x < int(x1); ++x) {
            if (WorkerThread::currentIsCancelled()) return;
            for (int y = 0; y < h; ++y) {
                const rgb_t c = pixel(x, y);
                const size_t i = (size_t(x) + size_t(y) * size_t(w)) * 4;
                const uint8_t a = src[i];
                out[i] = a;
                out[i + 1] = a ? channelByte(c.r) : 0;
                out[i + 2] = a ? channelByte(c.g) : 0;
                out[i + 3] = a ? channelByte(c.b) : 0;
            }
            const long percent = long(100 * (++done) / w);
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
    const int w = run.width, h = run.height;
    if (!out || !run.data || w <= 0 || h <= 0) return;
    RandomStream& stream = lvrand::randomStream();
    const RandomStream start = stream;
    const uint64_t perColumn = uint64_t(h) * uint64_t(drawsPerPixel);
    renderBands(
        run, out, Parallel::grainFor(w),
        [&](int64_t x0) {
            RandomStream band = start;
            band.advance(uint64_t(x0) * perColumn);
            return band;
        },
        pixel, progress);
    stream = start;
    stream.advance(uint64_t(w) * perColumn);
}

void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out,
                                const std::function<void(RandomStream& stream, int h)>& drawColumn,
                                const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress)
{
    const int w = run.width, h = run.height;
    if (!out || !run.data || w <= 0 || h <= 0) return;
    RandomStream& stream = lvrand::randomStream();
    const int64_t grain = Parallel::grainFor(w);
    // Where each band starts, and where the visit leaves the stream.
    std::vector<RandomStream> starts;
    starts.reserve(size_t((w + grain - 1) / grain));
    RandomStream walk = stream;
    for (int x = 0; x < w; ++x) {
        if (x % grain == 0) starts.push_back(walk);
        drawColumn(walk, h);
    }
    renderBands(run, out, grain, [&](int64_t x0) { return starts[size_t(x0 / grain)]; }, pixel, progress);
    stream = walk;
}
