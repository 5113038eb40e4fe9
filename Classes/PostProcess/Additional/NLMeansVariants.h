#pragma once
// Reference forms of non-local-means noise reduction (research routines no effect calls). Unlike
// the denoiser of the Adjust filter they search the full window around each pixel, clipped to the
// picture, and compare patches shrunk near the edges so that both stay inside; no zero border is
// needed. Planes are W × H values on the 0..255 scale, row by row.
//
// Pairs are weighted by their patch distance D (mean squared difference) as in `denoise`: 1 below
// 2σ², falling linearly to 0 at 2σ² + k × the standard deviation of D. A position that gathers no
// weight keeps its input.
#include <cstdint>

// One plane. With `use_kernel` and a `kernel` of (2 × patch + 1)² weights (row by row; normalised
// on a copy) patch positions count by their weight. With `block`, every similar patch adds all of
// its pixels to all positions of the current patch (block aggregation); otherwise only the centre
// gathers. The result is 0.85 × the denoised value + 0.15 × the input.
void nlmeans(int patch, int search, int use_kernel, float* kernel, int block, float k, float sigma, float* in,
             float* out, int W, int H);

// Three planes compared together (D is the mean of the three planes' distances, σ² the mean of
// the three squared noise levels); otherwise as the one-plane form.
void nlmeans_org(int patch, int search, int use_kernel, float* kernel, int block, float k, float sigma_r,
                 float sigma_g, float sigma_b, float* in_r, float* in_g, float* in_b, float* out_r, float* out_g,
                 float* out_b, int W, int H);

// Block aggregation with distances taken offset by offset from running sums, and no input mixed
// back: the one-plane form's denoised value, found another way.
void nlmeans_sliding_window(int patch, int search, float k, float sigma, float* in, float* out, int W, int H);

// One byte plane with whole-number accumulators: weights are 1 or 0 (the falling part truncates
// to 0), each centre gathers the rounded mean of its similar pixels. Prints the pairs examined
// ("all_n") and those below the upper threshold ("use_n").
void nlmeans_int(int patch, int search, float k, float sigma, const uint8_t* in, uint8_t* out, int W, int H);
