#pragma once
// The A, R, G, B blurs of BlurKernels.h on every core and vectorised; each answers false, having
// written nothing, where the reference must run instead.
#include <cstdint>

// gaussianBlurARGB at step 1 in single precision: each colour byte within one level of the
// reference's, alpha bytes of the destination untouched. False for an even or asymmetric weight
// row, or weights outside 0..1.
bool gaussianBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n);
// fast_blur_argb: the same bytes. False when source and destination overlap.
bool boxBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                     int rx);
// fast_blur_ed_argb: the same bytes, on every core, without a copy of the source or a full-size
// plane of sums. False when the picture is narrower than 2 pixels, when source and destination
// overlap, or when the window's sums would not fit in an int.
bool edgeBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                      int rx);
