#pragma once
// The grey edge map of fast_blur_ed_argb (BlurKernels.h) at a grid of pixels only, for previews
// that read the map nowhere else: a path fast_blur_ed_argb takes when given the pixels read, here
// for it and its tests.
#include <cstdint>
#include <vector>

// fast_blur_ed_argb's bytes at the pixels (x, y) with y in `rows` and x in `cols` (each strictly
// ascending, inside the picture): byte 0 the unblurred edge value, bytes 1 to 3 the blurred grey.
// The rest of the destination is not written. Every edge value under a window is still computed
// (a window wider than the grid's step reads every row), but no full-size map is written or read
// back. False, having written nothing, when the lists are not so, when the picture is narrower
// than 2 pixels or when a window's sum would not fit in an int.
bool edgeBlurARGBAt(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx, const std::vector<int>& rows, const std::vector<int>& cols);

// Off only in tests, which check the plain loops against the vector ones.
extern bool edgeBlurSampledVectors;
