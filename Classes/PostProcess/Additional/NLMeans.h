#pragma once
// Non-local-means noise reduction: every output pixel is a weighted mean of the pixels below and
// above it within seven rows, each weighted by how alike the 3 × 3 patches around the two are.
//
// Pictures are in the working layout (bytes A, R, G, B). Planes are W × H floats on the 0..255
// scale with the picture at columns and rows 8 .. size + 7 and a zero border of 8 around it.
#include <cmath>
#include <cstdint>

struct rec_t {
    float r, g, b, w; // red, green and blue sums, weight sum
};

// The weight of a pair of patches at distance d: 1 below lo (twice the noise variance), falling
// linearly to 0 at hi, which lies the spread factor times the distance's standard deviation
// higher (white noise over `planes` planes of (2 × patch + 1)² positions). With hi ≤ lo the ramp
// is a step.
struct nlm_weight_ramp {
    float lo, hi, slope;

    static nlm_weight_ramp make(float sigma2, int patch, float k, int planes)
    {
        const float lo = 2.0f * sigma2;
        const float side = float(2 * patch + 1);
        const float hi = lo + k * std::sqrt(8.0f * sigma2 * sigma2 / (float(planes) * side * side));
        return {lo, hi, hi > lo ? 1.0f / (hi - lo) : 0.0f};
    }
    float operator()(float d) const
    {
        const float w = d < lo ? 1.0f : (hi - d) * slope;
        return d < hi ? w : 0.0f;
    }
};

// Answers nonzero to go on, 0 to stop.
using nlmeans_callback = int (*)(float fraction, void* context);

// Resamples the source (nearest) to the destination size, denoises it and writes the red, green
// and blue bytes of the destination (alpha is left as it is). `k` spreads the weight ramp;
// `strength` sets the noise level (10 × strength on the 0..255 scale).
void denoise(const uint8_t* src, int src_w, int src_h, int src_bypr, uint8_t* dst, int dst_w, int dst_h,
             int dst_bypr, float k, float strength, nlmeans_callback callback, void* context);

void nlmeans(int patch, int search, float k, float sigma_r, float sigma_g, float sigma_b, float* in_r, float* in_g,
             float* in_b, float* out_r, float* out_g, float* out_b, int W, int H, nlmeans_callback callback,
             void* context);

// Fills the sums of every picture position. The work is split into fixed bands of rows, each
// summed whole by one thread in a fixed order, so the result does not depend on the number of
// threads. The callback is asked after each unit of work by one thread at a time, any of the band
// threads, each of which answers the calling thread's worker cancel flag; answering 0 stops every
// band where it stands and keeps the sums made so far.
void compute_weights(rec_t* rec, int patch, int search, float k, float sigma_r, float sigma_g, float sigma_b,
                     float* in_r, float* in_g, float* in_b, float* out_r, float* out_g, float* out_b, int W, int H,
                     nlmeans_callback callback, void* context);

// Mean squared difference of the patches around (x, y) and (x2, y2), centre left out.
float l2_distance(float* plane, int x, int y, int x2, int y2, int patch, int bypr);

// Threads the denoiser may use; 0 (the default) means one per core. For tests.
void nlmeans_set_thread_count(int count);
