#pragma once
// Every region of zero pixels filled at once, with the bytes of the one-region-at-a-time scan.
//
// The scan visits the picture in reading order and, at each pixel that is still 0 (all four
// bytes), runs flood_fill there with value(x, y). fill_zero_regions gives the same bytes without
// walking region after region: it finds the 4-connected regions of zero pixels as runs of rows in
// bands on every core, joins the bands, and writes each region's value (taken at its first pixel
// in reading order) in bands again. A region large enough that flood_fill's segment stack could
// run full is handed to flood_fill itself, with the scan's order inside that region, so what a full
// stack leaves behind comes out as the scan leaves it.
#include "PostProcess/Additional/HugeScratch.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

void fill_zero_regions(uint8_t* buffer, int width, int height, int bypr,
                       const std::function<uint32_t(int x, int y)>& value);

// The same regions found on a line mask, for a picture sampled every `step` pixels: bit x % 64 of
// word x / 64 of row y (rows of `wordsPerRow` words) is set on a line pixel, and the zero pixels
// are the clear bits. For each pixel whose column and row are multiples of `step`, writes to
// out[(y / step) * ceil(width / step) + x / step] its region's first pixel in reading order as
// y * width + x, or -1 on a line pixel. Answers false, and `out` is not to be read, when a region
// is too large for one flood_fill (the scan would split it where the fill's stack runs full).
bool sample_zero_regions(const uint64_t* mask, int width, int height, int wordsPerRow, int step, int64_t* out);

// Every region of a line mask (as above) for a picture read whole: the runs of clear bits of each
// row with their regions' first pixels. A region's pixels are the same as fill_zero_regions
// would fill.
struct MaskRegions {
    struct Run {
        int x0, x1;
    };
    // The runs of row y are rowStart[y] .. rowStart[y + 1] - 1, left to right.
    std::vector<int> rowStart;
    std::unique_ptr<HugeScratch<Run>> runs;
    // Per run: its region's first pixel in reading order, as y * width + x.
    std::unique_ptr<HugeScratch<int64_t>> first;
};
// Answers false when a region is too large for one flood_fill, or there is no room.
bool label_mask_regions(const uint64_t* mask, int width, int height, int wordsPerRow, MaskRegions& out);
