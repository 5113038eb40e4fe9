#pragma once
// The A, R, G, B blurs of BlurKernels.h on every core and vectorised; each answers false, having
// written nothing, where the reference must run instead. These are the paths the entries of
// BlurKernels.h choose from, here for them and their tests.
#include <cstdint>
#include <vector>

// gaussianBlurARGB at step 1 in single precision: each colour byte within one level of the
// reference's, alpha bytes of the destination untouched. False for an even or asymmetric weight
// row, or weights outside 0..1. With `takeAlpha` the destination is a finished render instead:
// each pixel takes the source's alpha, and colour 0 where that is 0.
bool gaussianBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                          bool takeAlpha = false);
// gaussianBlurARGB at step d > 1: its taps lie on the sampled grid, so the step-d blur is the
// step-1 blur of the grid gathered into a small picture, within one level as above; only the
// sampled pixels of the destination are written.
bool gaussianBlurARGBFastSampled(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                                 int d);
// fast_blur_argb: the same bytes. False when source and destination overlap.
bool boxBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                     int rx);
// fast_blur_argb's bytes at the pixels (x, y) with y in `rows` and x in `cols` only (each strictly
// ascending, inside the picture); the rest of the destination is not written. A preview reads its
// blurred copy only at its sampled pixels: this costs about two reads of the source rows whatever
// the radius, instead of the whole blur. False when the lists are not so, when source and
// destination overlap, or when the window's sums would not fit in an int.
bool boxBlurARGBAt(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry, int rx,
                   const std::vector<int>& rows, const std::vector<int>& cols);
// fast_blur_ed_argb: the same bytes, on every core, without a copy of the source or a full-size
// plane of sums. False when the picture is narrower than 2 pixels, when source and destination
// overlap, or when the window's sums would not fit in an int.
bool edgeBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                      int rx);
// colsum[i] += enter[i] − leave[i] for i < n (leave may be nothing): the running column sums of
// the box and edge blurs, eight lanes at a time with `avx2`.
void slideColumnSums(int* colsum, const uint8_t* enter, const uint8_t* leave, int n, bool avx2);
// The widest vector instructions the blurs may use, for tests: 2 AVX-512, 1 AVX2, 0 none (each
// gives the same bytes); capped at what the processor has. Not for use while a blur runs.
void limitBlurVectorWidth(int level);
