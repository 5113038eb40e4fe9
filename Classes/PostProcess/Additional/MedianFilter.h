#pragma once
// Median filter whose cost per pixel does not depend on the radius: one histogram per column and
// one for the window, each with 16 coarse and 256 fine bins, moved one row and one column at a
// time. Channels are interleaved bytes; the picture's edge rows and columns repeat outward.
#include <cstddef>
#include <cstdint>

// Each output byte of each of `cn` channels is the median of the (2r + 1)² window around it.
// Answers false, writing nothing, when an argument is unusable (no buffers, r < 0, a picture
// smaller than the window, zero row lengths) or the histograms cannot be allocated. `memsize`
// (the cache size in bytes) only shapes the work, never the result.
bool ctmf(const uint8_t* src, uint8_t* dst, int width, int height, int src_step, int dst_step, int r, int cn,
          size_t memsize);
