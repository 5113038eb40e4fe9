#pragma once
// Full-size renders of effects that draw a fixed number of `random` values for every pixel, in
// the order of the column visit, on every core instead of one.
#include "PostProcess/Additional/rgb.h"
#include "PostProcess/RenderRun.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

class RandomStream;

// The grid a run visits: every step-th column and row (every one at full size), and where the
// pixel of grid column i, row j goes in the output.
struct ColumnGrid {
    explicit ColumnGrid(const RenderRun& run);
    size_t at(int i, int j) const { return (size_t(i) + size_t(j) * size_t(outWidth)) * 4; }
    int step, cols, rows, outWidth;
};

// The share of a grid's columns done, heard by progress(percent) whenever it grows, from any band.
class ColumnProgress {
public:
    ColumnProgress(int columns, std::function<void(long percent)> progress) : m_columns(columns), m_progress(std::move(progress)) {}
    void columnsDone(int n);

private:
    const int m_columns;
    const std::function<void(long percent)> m_progress;
    std::atomic<int64_t> m_done{0};
    std::atomic<long> m_reported{-1};
    std::mutex m_lock;
};

// The driver's clamp of one channel: 0 below 0 or for a value that is not a number, 255 above 1,
// else the value × 255 truncated.
inline uint8_t channelByte(float v)
{
    if (!(v >= 0.0f)) return 0;
    if (v > 1.0f) return 255;
    return uint8_t(v * 255.0f);
}

// Writes the whole output of a one-pass run from pixel(x, y) as the column visit would (the run's
// alpha; colour bytes clamped, 0 where the alpha is 0), in bands of columns on every core: every
// pixel of a full-size run, the positions of its grid for a preview or thumbnail run. Each band draws from a copy of the `random` stream moved ahead by the draws of
// the columns before it, so every pixel gets the draws the column visit gives it, whatever the
// number of cores; the process's stream then moves on by the draws of the whole picture, as
// after the visit. progress(percent) hears the share of columns done whenever it grows.
void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out, int drawsPerPixel, const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress);

// The same for an effect whose pixels draw as many values as the values drawn decide (not their
// positions): drawColumn(stream, h) draws from `stream` what one column's pixels draw. One walk
// through the draws of the whole picture on the calling thread finds where each band starts;
// the pixels then run in bands on every core.
void renderColumnsDrawingRandom(const RenderRun& run, uint8_t* out,
                                const std::function<void(RandomStream& stream, int h)>& drawColumn,
                                const std::function<rgb_t(int x, int y)>& pixel,
                                const std::function<void(long percent)>& progress);
