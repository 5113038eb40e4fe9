#include "PostProcess/Additional/RandomColumns.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include <atomic>
#include <mutex>

namespace {

// The driver's clamp of one channel: 0 below 0 or for a value that is not a number, 255 above 1,
// else the value × 255 truncated.
uint8_t channelByte(float v)
{
    if (!(v >= 0.0f)) return 0;
    if (v > 1.0f) return 255;
    return uint8_t(v * 255.0f);
}

} // namespace

void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out, int drawsPerPixel, const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress)
{
    const int w = run.width, h = run.height;
    const uint8_t* src = run.data;
    if (!out || !src || w <= 0 || h <= 0) return;
    RandomStream& stream = lvrand::randomStream();
    const RandomStream start = stream;
    const uint64_t perColumn = uint64_t(h) * uint64_t(drawsPerPixel);
    std::atomic<int64_t> done{0};
    std::atomic<long> reported{-1};
    std::mutex progressLock;
    Parallel::forRanges(w, Parallel::grainFor(w), [&](int64_t x0, int64_t x1) {
        RandomStream band = start;
        band.advance(uint64_t(x0) * perColumn);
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
    stream = start;
    stream.advance(uint64_t(w) * perColumn);
}
