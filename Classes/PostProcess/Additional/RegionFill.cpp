#include "PostProcess/Additional/RegionFill.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/FloodFill.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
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

} // namespace

void fill_zero_regions(uint8_t* buffer, int width, int height, int bypr,
                       const std::function<uint32_t(int x, int y)>& value)
{
    if (!buffer || width <= 0 || height <= 0) return;
    auto rowAt = [&](int y) { return buffer + size_t(y) * size_t(bypr); };
    const int64_t grain = Parallel::grainFor(height);
    const size_t bandCount = size_t((height + grain - 1) / grain);

    // Runs per row, then one index space over all of them in reading order.
    std::vector<int> rowStart(size_t(height) + 1, 0);
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            int n = 0;
            forEachRun(rowAt(int(y)), width, [&](int, int) { ++n; });
            rowStart[size_t(y) + 1] = n;
        }
    });
    for (int y = 0; y < height; ++y) rowStart[size_t(y) + 1] += rowStart[size_t(y)];
    const int total = rowStart[size_t(height)];
    if (total == 0) return;
    Scratch<Run> runs{size_t(total)};
    Scratch<int> parent{size_t(total)}, pixels{size_t(total)};
    Scratch<uint32_t> fillValue{size_t(total)};
    if (!runs.data || !parent.data || !pixels.data || !fillValue.data) {
        // No room for the bookkeeping: the scan itself, region by region.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (zeroAt(rowAt(y), x)) flood_fill(buffer, width, height, bypr, x, y, value(x, y));
        return;
    }

    // The runs and the regions they make inside each band; a band only touches its own indices.
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            int i = rowStart[size_t(y)];
            forEachRun(rowAt(int(y)), width, [&](int x0, int x1) {
                runs[size_t(i)] = {x0, x1};
                parent[size_t(i)] = i;
                ++i;
            });
            if (y > y0)
                joinRows(parent.data, runs.data, rowStart[size_t(y) - 1], rowStart[size_t(y)], rowStart[size_t(y)],
                         rowStart[size_t(y) + 1]);
        }
    });
    for (size_t b = 1; b < bandCount; ++b) {
        const size_t y = b * size_t(grain);
        joinRows(parent.data, runs.data, rowStart[y - 1], rowStart[y], rowStart[y], rowStart[y + 1]);
    }
    // Every parent is below its own index, so one pass in order leaves each run naming its root;
    // the roots count their regions' pixels.
    std::fill(pixels.data, pixels.data + total, 0);
    bool anyLarge = false;
    for (int i = 0; i < total; ++i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        pixels[size_t(parent[size_t(i)])] += runs[size_t(i)].x1 - runs[size_t(i)].x0 + 1;
    }

    // Regions that one fill covers whole: the value at their first pixel, everywhere in them.
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i)
                if (parent[size_t(i)] == i && pixels[size_t(i)] <= kWholeFillPixels)
                    fillValue[size_t(i)] = value(runs[size_t(i)].x0, int(y));
    });
    for (int i = 0; i < total && !anyLarge; ++i) anyLarge = pixels[size_t(i)] > kWholeFillPixels;
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
                const int root = parent[size_t(i)];
                if (pixels[size_t(root)] > kWholeFillPixels) continue;
                const uint32_t v = fillValue[size_t(root)];
                uint8_t* p = rowAt(int(y)) + size_t(runs[size_t(i)].x0) * 4;
                for (int x = runs[size_t(i)].x0; x <= runs[size_t(i)].x1; ++x, p += 4) std::memcpy(p, &v, 4);
            }
    });

    // Larger regions as the scan meets them: flood_fill at each of their pixels still 0, in
    // reading order. No other region's pixel is read or written on the way.
    if (!anyLarge) return;
    for (int y = 0; y < height; ++y)
        for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
            if (pixels[size_t(parent[size_t(i)])] <= kWholeFillPixels) continue;
            for (int x = runs[size_t(i)].x0; x <= runs[size_t(i)].x1; ++x)
                if (zeroAt(rowAt(y), x)) flood_fill(buffer, width, height, bypr, x, y, value(x, y));
        }
}
