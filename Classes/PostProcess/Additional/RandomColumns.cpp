/*
 * Renders a picture in bands of columns on several cores, with the random values a single
 * left-to-right pass would hand out. Both entry points work out the stream's state at each band's
 * first column, one by jumping ahead and one by walking through the draws, and pass renderBands a
 * function that returns it. The bands draw from their own copies, so the shared stream is moved to
 * its end position after they finish.
 */
#include "PostProcess/Additional/RandomColumns.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include <algorithm>
#include <vector>

// The divisions round up so that a partial last step still gets a column: width 10 at step 4 gives
// 3, at x = 0, 4 and 8. The others are computed from step, so it must stay declared first.
ColumnGrid::ColumnGrid(const RenderRun& run)
    : step(run.isPreview() ? std::max(1, run.step) : 1), cols((run.width + step - 1) / step),
      rows((run.height + step - 1) / step), outWidth(run.isPreview() ? run.outWidth : run.width)
{
}

void ColumnProgress::columnsDone(int n)
{
    const long percent = long(100 * (m_done += n) / m_columns);
    // A cheap test without the lock, as most columns don't raise the whole percentage.
    if (percent > m_reported.load(std::memory_order_relaxed)) {
        std::lock_guard l(m_lock);
        // Tested again because another band may have reported a higher share meanwhile. Calling
        // progress under the lock keeps its values rising.
        if (percent > m_reported) {
            m_reported = percent;
            m_progress(percent);
        }
    }
}

namespace {

// The bands of columns of the grid, each drawing from startOf(its first column).
void renderBands(const RenderRun& run, uint8_t* out, const ColumnGrid& grid, int64_t grain,
                 const std::function<RandomStream(int64_t i0)>& startOf, const std::function<rgb_t(int x, int y)>& pixel,
                 const std::function<void(long percent)>& progress)
{
    ColumnProgress done(grid.cols, progress);
    Parallel::forRanges(grid.cols, grain, [&](int64_t i0, int64_t i1) {
        RandomStream band = startOf(i0);
        lvrand::RandomOverride drawFromBand(band);
        for (int i = int(i0); i < int(i1); ++i) {
            // Leaves the rest of the band unwritten; the callers still move the shared stream on
            // by the whole picture.
            if (WorkerThread::currentIsCancelled()) return;
            const int x = i * grid.step;
            // Rows run inside columns because the draws are counted column by column.
            for (int j = 0; j < grid.rows; ++j) {
                const int y = j * grid.step;
                // Called even where the alpha is 0, so that the pixel's draws are still used up
                // and later pixels keep theirs.
                const rgb_t c = pixel(x, y);
                uint8_t* d = out + grid.at(i, j);
                const uint8_t a = run.at(x, y)[0];
                d[0] = a;
                d[1] = a ? channelByte(c.r) : 0;
                d[2] = a ? channelByte(c.g) : 0;
                d[3] = a ? channelByte(c.b) : 0;
            }
            done.columnsDone(1);
        }
    });
}

} // namespace

void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out, int drawsPerPixel, const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress)
{
    if (!out || run.empty()) return;
    const ColumnGrid grid(run);
    RandomStream& stream = lvrand::randomStream();
    const RandomStream start = stream;
    const uint64_t perColumn = uint64_t(grid.rows) * uint64_t(drawsPerPixel);
    renderBands(
        run, out, grid, Parallel::grainFor(grid.cols),
        [&](int64_t i0) {
            RandomStream band = start;
            // With 100 rows and 3 draws per pixel, the band starting at column 8 skips 2400 draws.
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
    const ColumnGrid grid(run);
    RandomStream& stream = lvrand::randomStream();
    const int64_t grain = Parallel::grainFor(grid.cols);
    // Where each band starts, and where the visit leaves the stream.
    std::vector<RandomStream> starts;
    starts.reserve(size_t((grid.cols + grain - 1) / grain));
    RandomStream walk = stream;
    for (int i = 0; i < grid.cols; ++i) {
        // Saved before the column draws: 10 columns with a grain of 4 give starts for columns 0, 4
        // and 8, found again as i0 / grain.
        if (i % grain == 0) starts.push_back(walk);
        drawColumn(walk, grid.rows);
    }
    renderBands(run, out, grid, grain, [&](int64_t i0) { return starts[size_t(i0 / grain)]; }, pixel, progress);
    stream = walk;
}
