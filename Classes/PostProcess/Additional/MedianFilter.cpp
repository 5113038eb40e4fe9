/*
 * Takes medians by counting: a histogram of the window slides over the picture, one channel at a
 * time. Each column keeps a histogram of its 2r + 1 rows, which swaps one byte out and one in per
 * row down. The window's histogram is the sum of 2r + 1 of these, and a step right adds one column
 * and subtracts another. The columns must therefore reach row y before that row's window is
 * summed.
 */
#include "PostProcess/Additional/MedianFilter.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
struct Histogram {
    uint16_t coarse[16];
    uint16_t fine[256];
};

inline void addHist(Histogram& to, const Histogram& from)
{
    for (int i = 0; i < 16; ++i) to.coarse[i] = uint16_t(to.coarse[i] + from.coarse[i]);
    for (int i = 0; i < 256; ++i) to.fine[i] = uint16_t(to.fine[i] + from.fine[i]);
}

inline void subHist(Histogram& to, const Histogram& from)
{
    for (int i = 0; i < 16; ++i) to.coarse[i] = uint16_t(to.coarse[i] - from.coarse[i]);
    for (int i = 0; i < 256; ++i) to.fine[i] = uint16_t(to.fine[i] - from.fine[i]);
}

// Finds the smallest value whose running count exceeds t, first by group of sixteen, then within
// the group. The last fine bin needs no test: the coarse count already places the answer in this
// group.
inline uint8_t medianOf(const Histogram& h, int t)
{
    int sum = 0, c = 0;
    for (; c < 16; ++c) {
        if (sum + h.coarse[c] > t) break;
        sum += h.coarse[c];
    }
    c = std::min(c, 15);
    int v = c * 16;
    for (; v < c * 16 + 15; ++v) {
        if (sum + h.fine[v] > t) break;
        sum += h.fine[v];
    }
    return uint8_t(v);
}
}

bool ctmf(const uint8_t* src, uint8_t* dst, int width, int height, int src_step, int dst_step, int r, int cn,
          size_t memsize)
{
    (void)memsize;
    if (!src || !dst || r < 0 || cn < 1 || width < 2 * r + 1 || height < 2 * r + 1 || src_step == 0 || dst_step == 0)
        return false;
    std::vector<Histogram> columns;
    try {
        columns.resize(size_t(width));
    } catch (const std::bad_alloc&) {
        return false; // the filter answers "not done" instead of ending the process
    }
    // Zero-based rank of the median: r = 1 gives 9 / 2 = 4, the fifth smallest of nine.
    const int t = ((2 * r + 1) * (2 * r + 1)) / 2;
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return src[ptrdiff_t(y) * src_step + ptrdiff_t(x) * cn + c];
    };
    for (int c = 0; c < cn; ++c) {
        for (int x = 0; x < width; ++x) {
            Histogram& h = columns[size_t(x)];
            std::memset(&h, 0, sizeof h);
            // Start at y = 0, where clamping counts row 0 r + 1 times.
            for (int y = -r; y <= r; ++y) {
                const uint8_t v = at(x, y, c);
                ++h.fine[v];
                ++h.coarse[v >> 4];
            }
        }
        for (int y = 0; y < height; ++y) {
            if (y > 0)
                for (int x = 0; x < width; ++x) {
                    Histogram& h = columns[size_t(x)];
                    // For y = 5 and r = 2, row 2 leaves and row 7 enters.
                    const uint8_t out = at(x, y - r - 1, c), in = at(x, y + r, c);
                    --h.fine[out];
                    --h.coarse[out >> 4];
                    ++h.fine[in];
                    ++h.coarse[in >> 4];
                }
            Histogram k;
            std::memset(&k, 0, sizeof k);
            for (int x = -r; x <= r; ++x) addHist(k, columns[size_t(std::clamp(x, 0, width - 1))]);
            for (int x = 0; x < width; ++x) {
                dst[ptrdiff_t(y) * dst_step + ptrdiff_t(x) * cn + c] = medianOf(k, t);
                // Moves the window to x + 1. Clamping as in the first sum means that only columns
                // added earlier are subtracted.
                addHist(k, columns[size_t(std::min(x + r + 1, width - 1))]);
                subHist(k, columns[size_t(std::max(x - r, 0))]);
            }
        }
    }
    return true;
}
