#include "PostProcess/Additional/RegionFill.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/FloodFill.h"
#include "PostProcess/Additional/HugeScratch.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A run of zero pixels in one row, columns x0..x1 inclusive.
struct Run {
    int x0, x1;
};

template <class T>
using Scratch = HugeScratch<T>;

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
template <class R>
void joinRows(int* parent, const R* runs, int ua, int ub, int la, int lb)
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

// Calls run(x0, x1) for each run of clear bits among the first `width` bits of a mask row, left to
// right.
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
        // The end: the next set bit after start.
        uint64_t set = row[w] & (~uint64_t(0) << (start & 63));
        while (set == 0 && ++w < words) set = row[w];
        const int end = set == 0 ? width : std::min(width, w * 64 + __builtin_ctzll(set));
        run(start, end - 1);
        if (end >= width) return;
        w = end / 64;
        bits = ~row[w] & (~uint64_t(0) << (end & 63));
    }
}

// Regions as labels born in reading order: a label's root is always the smallest label of its
// region, so the root's birth pixel is the region's first pixel; roots count their pixels. Room
// for `capacity` labels.
struct Labels {
    explicit Labels(size_t capacity) : parent(capacity), birth(capacity), pixels(capacity) {}
    bool ok() const { return parent.data && birth.data && pixels.data; }
    Scratch<int> parent;
    Scratch<int64_t> birth;
    Scratch<int64_t> pixels;
    int count = 0;

    int born(int64_t pixel)
    {
        parent[size_t(count)] = count;
        birth[size_t(count)] = pixel;
        pixels[size_t(count)] = 0;
        return count++;
    }
    int find(int i)
    {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    }
    int unite(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b) return a;
        if (b < a) std::swap(a, b);
        parent[size_t(b)] = a;
        pixels[size_t(a)] += pixels[size_t(b)];
        return a;
    }
};

// The runs of clear bits among the first `width` bits of a mask row.
int clearRuns(const uint64_t* row, int width)
{
    int n = 0;
    forEachClearRun(row, width, [&](int, int) { ++n; });
    return n;
}

// A run of clear bits with its label.
struct LabelledRun {
    int x0, x1, label;
};

// Unites the labels of the runs of two neighbouring rows that share a column.
void joinLabelled(Labels& labels, const std::vector<LabelledRun>& upper, const std::vector<LabelledRun>& lower,
                  int upperOffset, int lowerOffset)
{
    size_t i = 0, j = 0;
    while (i < upper.size() && j < lower.size()) {
        if (upper[i].x1 < lower[j].x0) {
            ++i;
        } else if (lower[j].x1 < upper[i].x0) {
            ++j;
        } else {
            labels.unite(upperOffset + upper[i].label, lowerOffset + lower[j].label);
            if (upper[i].x1 < lower[j].x1)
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

bool sample_zero_regions(const uint64_t* mask, int width, int height, int wordsPerRow, int step, int64_t* out)
{
    if (!mask || width <= 0 || height <= 0 || step < 1) return false;
    const int cols = (width + step - 1) / step;
    // One band per core: each labels its own rows, one row after another with only the row above
    // at hand, and writes its label at each sampled pixel; the bands are joined after.
    const int64_t grain = Parallel::grainFor(height, 1);
    const size_t bandCount = size_t((height + grain - 1) / grain);
    struct Band {
        std::unique_ptr<Labels> labels;
        std::vector<LabelledRun> first, last;
    };
    std::vector<Band> bands(bandCount);
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        Band& band = bands[size_t(y0 / grain)];
        // A band has no more labels than runs.
        size_t runs = 0;
        for (int64_t y = y0; y < y1; ++y) runs += size_t(clearRuns(mask + size_t(y) * size_t(wordsPerRow), width));
        band.labels = std::make_unique<Labels>(std::max<size_t>(runs, 1));
        Labels& labels = *band.labels;
        if (!labels.ok()) return;
        std::vector<LabelledRun> above, here;
        for (int64_t y = y0; y < y1; ++y) {
            here.clear();
            size_t j = 0;
            forEachClearRun(mask + size_t(y) * size_t(wordsPerRow), width, [&](int x0, int x1) {
                while (j < above.size() && above[j].x1 < x0) ++j;
                int label = -1;
                for (size_t k = j; k < above.size() && above[k].x0 <= x1; ++k)
                    label = label < 0 ? labels.find(above[k].label) : labels.unite(label, above[k].label);
                if (label < 0) label = labels.born(y * width + x0);
                labels.pixels[size_t(label)] += x1 - x0 + 1;
                here.push_back({x0, x1, label});
            });
            if (y % step == 0) {
                int64_t* o = out + size_t(y / step) * size_t(cols);
                size_t k = 0;
                for (int c = 0; c < cols; ++c) {
                    const int x = c * step;
                    while (k < here.size() && here[k].x1 < x) ++k;
                    o[c] = k < here.size() && here[k].x0 <= x ? here[k].label : -1;
                }
            }
            if (y == y0) band.first = here;
            std::swap(above, here);
        }
        band.last = std::move(above);
    });
    for (const Band& band : bands)
        if (!band.labels || !band.labels->ok()) return false;

    // One label space, band after band, so that smaller labels still come first in reading order.
    std::vector<int> offset(bandCount + 1, 0);
    for (size_t b = 0; b < bandCount; ++b) offset[b + 1] = offset[b] + bands[b].labels->count;
    Labels all(size_t(std::max(1, offset[bandCount])));
    if (!all.ok()) return false;
    all.count = offset[bandCount];
    for (size_t b = 0; b < bandCount; ++b) {
        Labels& l = *bands[b].labels;
        for (int i = 0; i < l.count; ++i) {
            const size_t g = size_t(offset[b] + i);
            all.parent[g] = offset[b] + l.find(i);
            all.birth[g] = l.birth[size_t(i)];
            all.pixels[g] = l.pixels[size_t(i)];
        }
    }
    for (size_t b = 1; b < bandCount; ++b)
        joinLabelled(all, bands[b - 1].last, bands[b].first, offset[b - 1], offset[b]);
    for (int i = 0; i < all.count; ++i)
        if (all.find(i) == i && all.pixels[size_t(i)] > kWholeFillPixels) return false;

    const int rows = (height + step - 1) / step;
    for (int r = 0; r < rows; ++r) {
        const size_t b = size_t(int64_t(r) * step / grain);
        int64_t* o = out + size_t(r) * size_t(cols);
        for (int c = 0; c < cols; ++c)
            if (o[c] >= 0) o[c] = all.birth[size_t(all.find(offset[b] + int(o[c])))];
    }
    return true;
}

bool label_mask_regions(const uint64_t* mask, int width, int height, int wordsPerRow, MaskRegions& out)
{
    if (!mask || width <= 0 || height <= 0) return false;
    auto rowAt = [&](int y) { return mask + size_t(y) * size_t(wordsPerRow); };
    const int64_t grain = Parallel::grainFor(height);
    const size_t bandCount = size_t((height + grain - 1) / grain);
    std::vector<int>& rowStart = out.rowStart;
    rowStart.assign(size_t(height) + 1, 0);
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) rowStart[size_t(y) + 1] = clearRuns(rowAt(int(y)), width);
    });
    for (int y = 0; y < height; ++y) rowStart[size_t(y) + 1] += rowStart[size_t(y)];
    const int total = rowStart[size_t(height)];
    const size_t n = size_t(std::max(total, 1));
    out.runs = std::make_unique<HugeScratch<MaskRegions::Run>>(n);
    out.first = std::make_unique<HugeScratch<int64_t>>(n);
    Scratch<int> parent{n}, pixels{n};
    if (!out.runs->data || !out.first->data || !parent.data || !pixels.data) return false;
    if (total == 0) return true;
    MaskRegions::Run* runs = out.runs->data;
    int64_t* first = out.first->data;
    // The runs and the regions they make inside each band (the parents name smaller indices), then
    // across the bands.
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            int i = rowStart[size_t(y)];
            forEachClearRun(rowAt(int(y)), width, [&](int x0, int x1) {
                runs[i] = {x0, x1};
                parent[size_t(i)] = i;
                ++i;
            });
            if (y > y0)
                joinRows(parent.data, runs, rowStart[size_t(y) - 1], rowStart[size_t(y)],
                         rowStart[size_t(y)], rowStart[size_t(y) + 1]);
        }
    });
    for (size_t b = 1; b < bandCount; ++b) {
        const size_t y = b * size_t(grain);
        joinRows(parent.data, runs, rowStart[y - 1], rowStart[y], rowStart[y],
                 rowStart[y + 1]);
    }
    std::fill(pixels.data, pixels.data + total, 0);
    for (int i = 0; i < total; ++i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        pixels[size_t(parent[size_t(i)])] += runs[i].x1 - runs[i].x0 + 1;
        if (pixels[size_t(parent[size_t(i)])] > kWholeFillPixels) return false;
    }
    // A root is its region's first run: its first pixel is the region's; then every run takes
    // its root's.
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            for (int i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i)
                if (parent[size_t(i)] == i) first[i] = y * width + runs[i].x0;
    });
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        for (int i = rowStart[size_t(y0)]; i < rowStart[size_t(y1)]; ++i) first[i] = first[parent[size_t(i)]];
    });
    return true;
}
