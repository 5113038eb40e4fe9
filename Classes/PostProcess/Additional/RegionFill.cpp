#include "PostProcess/Additional/RegionFill.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/FloodFill.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <sys/mman.h>

namespace {

// A run of zero pixels in one row, columns x0..x1 inclusive.
struct Run {
    int x0, x1;
};

// Scratch of a fill: large and short-lived, so backed by huge pages (a page fault per 2 MB
// instead of per 4 KB) and not cleared.
template <class T>
struct Scratch {
    explicit Scratch(size_t n)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        const size_t bytes = std::max<size_t>(kHuge, (n * sizeof(T) + kHuge - 1) / kHuge * kHuge);
        data = static_cast<T*>(std::aligned_alloc(kHuge, bytes));
        if (data) madvise(data, bytes, MADV_HUGEPAGE);
    }
    ~Scratch() { std::free(data); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T& operator[](size_t i) { return data[i]; }
    T* data;
};

inline bool zeroAt(const uint8_t* row, int x)
{
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v == 0;
}

// Calls run(x0, x1) for each run of zero pixels of a row, left to right.
template <class F>
void forEachRun(const uint8_t* row, int width, F run)
{
    int x = 0;
    while (x < width) {
        if (!zeroAt(row, x)) {
            ++x;
            continue;
        }
        const int start = x;
        for (++x; x < width && zeroAt(row, x); ++x) {
        }
        run(start, x - 1);
    }
}

// Union-find whose root is always the smallest index of its set: indices follow reading order,
// so a region's root is its first run. Every parent is at most its own index.
int findRoot(int* parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void unite(int* parent, int a, int b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// Joins the runs [ua, ub) of one row with the runs [la, lb) of the row below that share a column
// with them (4-connected neighbours).
void joinRows(int* parent, const Run* runs, int ua, int ub, int la, int lb)
{
    int i = ua, j = la;
    while (i < ub && j < lb) {
        if (runs[i].x1 < runs[j].x0) {
            ++i;
        } else if (runs[j].x1 < runs[i].x0) {
            ++j;
        } else {
            unite(parent, i, j);
            if (runs[i].x1 < runs[j].x1)
                ++i;
            else
                ++j;
        }
    }
}

// A fill pushes at most three segments for each run it fills (the run, and a leak to each side)
// plus two to start, and each run holds at least one new pixel: a region of no more pixels than
// this can never fill flood_fill's segment stack, so one fill covers it whole.
constexpr int64_t kWholeFillPixels = (kFloodFillStack - 2) / 3;

// The runs of every row and the regions they make: rowStart[y] .. rowStart[y + 1] index the runs
// of row y in reading order, parent names each run's root (its region's first run) and pixels
// counts a root's pixels. Built in bands of rows on every core, then joined across the bands.
struct RegionLabels {
    std::vector<int> rowStart;
    int total = 0;
    std::optional<Scratch<Run>> runs;
    std::optional<Scratch<int>> parent, pixels;
    int64_t grain = 1;

    // forRowRuns(y, run) calls run(x0, x1) for each run of zero pixels of row y, left to right.
    // Answers false when there is no room for the bookkeeping.
    template <class RowRuns>
    bool label(int height, RowRuns forRowRuns)
    {
        grain = Parallel::grainFor(height);
        const size_t bandCount = size_t((height + grain - 1) / grain);
        rowStart.assign(size_t(height) + 1, 0);
        Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                int n = 0;
                forRowRuns(int(y), [&](int, int) { ++n; });
                rowStart[size_t(y) + 1] = n;
            }
        });
        for (int y = 0; y < height; ++y) rowStart[size_t(y) + 1] += rowStart[size_t(y)];
        total = rowStart[size_t(height)];
        if (total == 0) return true;
        runs.emplace(size_t(total));
        parent.emplace(size_t(total));
        pixels.emplace(size_t(total));
        if (!runs->data || !parent->data || !pixels->data) return false;
        Run* r = runs->data;
        int* up = parent->data;
        // Inside each band; a band only touches its own indices.
        Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                int i = rowStart[size_t(y)];
                forRowRuns(int(y), [&](int x0, int x1) {
                    r[i] = {x0, x1};
                    up[i] = i;
                    ++i;
                });
                if (y > y0)
                    joinRows(up, r, rowStart[size_t(y) - 1], rowStart[size_t(y)], rowStart[size_t(y)],
                             rowStart[size_t(y) + 1]);
            }
        });
        for (size_t b = 1; b < bandCount; ++b) {
            const size_t y = b * size_t(grain);
            joinRows(up, r, rowStart[y - 1], rowStart[y], rowStart[y], rowStart[y + 1]);
        }
        // Every parent is below its own index, so one pass in order leaves each run naming its
        // root; the roots count their regions' pixels.
        int* px = pixels->data;
        std::fill(px, px + total, 0);
        for (int i = 0; i < total; ++i) {
            up[i] = up[up[i]];
            px[up[i]] += r[i].x1 - r[i].x0 + 1;
        }
        return true;
    }

    bool anyLargerThan(int64_t n) const
    {
        for (int i = 0; i < total; ++i)
            if (pixels->data[i] > n) return true;
        return false;
    }
};

// Calls run(x0, x1) for each run of clear bits among the first `width` bits of a mask row.
template <class F>
void forEachClearRun(const uint64_t* row, int width, F run)
{
    const int words = (width + 63) / 64;
    int w = 0;
    uint64_t bits = ~row[0];
    while (true) {
        while (bits == 0) {
            if (++w >= words) return;
            bits = ~row[w];
        }
        const int start = w * 64 + __builtin_ctzll(bits);
        if (start >= width) return;
        // The end: the next set bit at or after start.
        uint64_t set = row[w] & (~uint64_t(0) << (start & 63));
        while (set == 0 && ++w < words) set = row[w];
        const int end = set == 0 ? width : std::min(width, w * 64 + __builtin_ctzll(set));
        run(start, end - 1);
        if (end >= width) return;
        w = end / 64;
        bits = ~row[w] & (~uint64_t(0) << (end & 63));
    }
}

} // namespace

void fill_zero_regions(uint8_t* buffer, int width, int height, int bypr,
                       const std::function<uint32_t(int x, int y)>& value)
{
    if (!buffer || width <= 0 || height <= 0) return;
    auto rowAt = [&](int y) { return buffer + size_t(y) * size_t(bypr); };
    RegionLabels labels;
    const bool labelled =
        labels.label(height, [&](int y, auto run) { forEachRun(rowAt(y), width, run); });
    const int total = labels.total;
    if (labelled && total == 0) return;
    std::optional<Scratch<uint32_t>> fillValues;
    if (labelled) fillValues.emplace(size_t(total));
    if (!labelled || !fillValues->data) {
        // No room for the bookkeeping: the scan itself, region by region.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (zeroAt(rowAt(y), x)) flood_fill(buffer, width, height, bypr, x, y, value(x, y));
        return;
    }
    const std::vector<int>& rowStart = labels.rowStart;
    Run* runs = labels.runs->data;
    int* parent = labels.parent->data;
    int* pixels = labels.pixels->data;
    uint32_t* fillValue = fillValues->data;
    const int64_t grain = labels.grain;

    // Regions that one fill covers whole: the value at their first pixel, everywhere in them.
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i)
                if (parent[i] == i && pixels[i] <= kWholeFillPixels) fillValue[i] = value(runs[i].x0, int(y));
    });
    const bool anyLarge = labels.anyLargerThan(kWholeFillPixels);
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
                const int root = parent[i];
                if (pixels[root] > kWholeFillPixels) continue;
                const uint32_t v = fillValue[root];
                uint8_t* p = rowAt(int(y)) + size_t(runs[i].x0) * 4;
                for (int x = runs[i].x0; x <= runs[i].x1; ++x, p += 4) std::memcpy(p, &v, 4);
            }
    });

    // Larger regions as the scan meets them: flood_fill at each of their pixels still 0, in
    // reading order. No other region's pixel is read or written on the way.
    if (!anyLarge) return;
    for (int y = 0; y < height; ++y)
        for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
            if (pixels[parent[i]] <= kWholeFillPixels) continue;
            for (int x = runs[i].x0; x <= runs[i].x1; ++x)
                if (zeroAt(rowAt(y), x)) flood_fill(buffer, width, height, bypr, x, y, value(x, y));
        }
}

bool sample_zero_regions(const uint64_t* mask, int width, int height, int wordsPerRow, int step, int64_t* out)
{
    if (!mask || width <= 0 || height <= 0 || step < 1) return true;
    auto rowAt = [&](int y) { return mask + size_t(y) * size_t(wordsPerRow); };
    RegionLabels labels;
    if (!labels.label(height, [&](int y, auto run) { forEachClearRun(rowAt(y), width, run); })) return false;
    if (labels.total > 0 && labels.anyLargerThan(kWholeFillPixels)) return false;
    const std::vector<int>& rowStart = labels.rowStart;
    const Run* runs = labels.total ? labels.runs->data : nullptr;
    const int* parent = labels.total ? labels.parent->data : nullptr;
    const int cols = (width + step - 1) / step, rows = (height + step - 1) / step;
    // A root's row: the last row whose runs start at or before it.
    auto rowOf = [&](int run) {
        return int(std::upper_bound(rowStart.begin(), rowStart.end(), run) - rowStart.begin()) - 1;
    };
    Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t r0, int64_t r1) {
        for (int64_t row = r0; row < r1; ++row) {
            const int y = int(row) * step;
            int64_t* o = out + size_t(row) * size_t(cols);
            int i = rowStart[size_t(y)];
            const int end = rowStart[size_t(y) + 1];
            for (int c = 0; c < cols; ++c) {
                const int x = c * step;
                while (i < end && runs[i].x1 < x) ++i;
                if (i == end || runs[i].x0 > x) {
                    o[c] = -1;
                    continue;
                }
                const int root = parent[i];
                o[c] = int64_t(rowOf(root)) * width + runs[root].x0;
            }
        }
    });
    return true;
}
