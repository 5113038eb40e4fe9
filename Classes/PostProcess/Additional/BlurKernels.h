#pragma once
// Whole-buffer blurs that effects run in their preparation step: a running-sum box blur whose
// cost does not depend on the radius, grey edge maps softened by it, and a separable Gaussian.
//
// Buffers are byte arrays with a row length and a pixel step in bytes; a channel routine works on
// one byte of each pixel (pass the buffer already offset to that byte). For A, R, G, B data the
// colour channels are bytes 1, 2, 3; for R, G, B, A data bytes 0, 1, 2.
//
// Each family has one entry that picks its path itself: the vector path on every core where it
// gives the same bytes, the sampled path where the caller reads only a grid, else the reference.
// Callers pass what they have; the paths themselves (BlurKernelsFast.h, EdgeBlurSampled.h) are
// for the entries and their tests.
#include <cstdint>
#include <vector>

// The pixels a caller reads of a blurred copy: every pixel (both lists empty), or only those at
// the given rows and columns (each strictly ascending, inside the picture), as a preview reads its
// grid; the others are then not written.
struct BlurReads {
    std::vector<int> rows, cols;
    bool every() const { return rows.empty() && cols.empty(); }
    // The multiples of the steps below the size: every pixel when both steps are 1.
    static BlurReads grid(int width, int height, int step_x, int step_y);
};

// Mean of the (2·ry + 1) × (2·rx + 1) window around each pixel, rows and columns beyond the
// picture repeating the edge; integer sums. `colsum` is scratch of `width` ints. Negative radii
// count as 0.
void fast_blur(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int src_step,
               int dst_step, int ry, int rx, int* colsum);
void fast_blur_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx, const BlurReads& reads = {});
void fast_blur_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx);
void fast_blur_mono(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx);

// 255 minus the Sobel strength of R + G + B, into byte 0 of each destination pixel (addressed with
// the source row length). Neighbours outside the picture take the pixel's own value.
void edges_detection_argb_to_alpha_channel(const uint8_t* src, uint8_t* dst, int width, int height, int bypr);
// The same from bytes 0, 1, 2 into byte 3 of the same buffer; the border gets 255.
void edges_detection_rgba_to_alpha_channel(uint8_t* buffer, int width, int height, int bypr);

// Grey edge map: byte 0 of the destination is the unblurred edge value, bytes 1 to 3 the same
// grey box-blurred; flat areas give 255, strong edges low values. The source is only read (the
// last column is replaced by the one before it in a private copy, so a hard picture edge does
// not count as an edge).
void fast_blur_ed_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                       int rx, const BlurReads& reads = {});
// R, G, B, A variant: blurred grey in bytes 0 to 2 of the destination.
void fast_blur_ed_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                       int rx);
// As fast_blur_ed_argb with a Gaussian (weights, count, step) in place of the box blur; the two
// radius arguments are not used.
void fast_blur_ed_argb_gaussian(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                                int ry, int rx, const float* weights, int count, int step);

// Normalised Gaussian rows for radii 1..r. The row of radius i starts at float index
// (i − 1) · 4 · (2r + 1) and holds 2i + 1 weights for the offsets −i..i. Empty for r < 1.
std::vector<float> gaussianMatrixForRadius(int r);

// Separable Gaussian of one channel: pixel (p, y) is byte (y · width + p) · step of its buffer.
// Only every d-th row and column of the destination is written. Taps beyond an edge mirror back
// into the picture (and stay at the edge when the kernel is wider than the picture).
void gaussianBlur(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                  int src_pixel_step, int dst_pixel_step, int d);
// gaussianBlur on bytes 1, 2, 3 of A, R, G, B data. It runs on every core in single precision
// where it can, each byte within one level of gaussianBlur's. With `finishAlpha` (step 1) the
// destination is a finished render: each pixel takes the source's alpha, and colour 0 where that
// is 0.
void gaussianBlurARGB(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n, int d,
                      bool finishAlpha = false);
