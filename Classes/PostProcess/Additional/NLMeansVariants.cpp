#include "PostProcess/Additional/NLMeansVariants.h"
#include "PostProcess/Additional/NLMeans.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Patch offsets i0..i1 (columns) and j0..j1 (rows) that keep the patches around both centres
// inside the picture.
struct PatchRect {
    int i0, i1, j0, j1;
    int count() const { return (i1 - i0 + 1) * (j1 - j0 + 1); }
};

PatchRect shrunk_patch(int x, int y, int x2, int y2, int patch, int W, int H)
{
    return {-std::min({patch, x, x2}), std::min({patch, W - 1 - x, W - 1 - x2}), -std::min({patch, y, y2}),
            std::min({patch, H - 1 - y, H - 1 - y2})};
}

// Mean squared difference over the rectangle; Acc is the running sum's type (whole numbers for
// bytes).
template <class Acc, class T>
float patch_distance(const T* plane, int W, int x, int y, int x2, int y2, const PatchRect& p)
{
    Acc sum = 0;
    for (int j = p.j0; j <= p.j1; ++j) {
        const T* a = plane + size_t(y + j) * W + x;
        const T* b = plane + size_t(y2 + j) * W + x2;
        for (int i = p.i0; i <= p.i1; ++i) {
            const Acc d = Acc(a[i]) - Acc(b[i]);
            sum += d * d;
        }
    }
    return float(sum) / float(p.count());
}

float l2_distance(const float* plane, int W, int x, int y, int x2, int y2, const PatchRect& p)
{
    return patch_distance<float>(plane, W, x, y, x2, y2, p);
}

float l2_distance(const uint8_t* plane, int W, int x, int y, int x2, int y2, const PatchRect& p)
{
    return patch_distance<int64_t>(plane, W, x, y, x2, y2, p);
}

// The patch positions weighted by `kernel` ((2 × patch + 1)² weights); the positions cut away at
// an edge leave the sum, so the weights in use are scaled back up to one.
float weighted_l2_distance(const float* plane, int W, int x, int y, int x2, int y2, const PatchRect& p,
                           const float* kernel, int patch)
{
    const int side = 2 * patch + 1;
    float sum = 0.0f, weights = 0.0f;
    for (int j = p.j0; j <= p.j1; ++j)
        for (int i = p.i0; i <= p.i1; ++i) {
            const float w = kernel[(j + patch) * side + i + patch];
            const float d = plane[size_t(y + j) * W + x + i] - plane[size_t(y2 + j) * W + x2 + i];
            sum += w * d * d;
            weights += w;
        }
    return weights > 0.0f ? sum / weights : 0.0f;
}

// Scales the weights to a sum of one; answers false, the weights untouched, when they have no
// positive sum (the caller then compares patches unweighted rather than divide by zero).
bool normalize(float* kernel, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += kernel[i];
    if (!(sum > 0.0f)) return false;
    for (int i = 0; i < n; ++i) kernel[i] /= sum;
    return true;
}

// Weighted sums of one or more planes, and the weight each position gathered.
struct Gather {
    int W, H;
    std::vector<std::vector<double>> sums;
    std::vector<double> weights;

    Gather(int w, int h, int planes)
        : W(w), H(h), sums(size_t(planes), std::vector<double>(size_t(w) * size_t(h), 0.0)),
          weights(size_t(w) * size_t(h), 0.0)
    {
    }

    // The pair (x, y) ~ (c, r) with weight w: the centre alone, or with `block` every position of
    // the patch from the matching position of the other patch.
    void add(const float* const* in, int x, int y, int c, int r, const PatchRect& p, bool block, float w)
    {
        const PatchRect centre{0, 0, 0, 0};
        const PatchRect& area = block ? p : centre;
        for (int j = area.j0; j <= area.j1; ++j)
            for (int i = area.i0; i <= area.i1; ++i) {
                const size_t to = size_t(y + j) * W + x + i, from = size_t(r + j) * W + c + i;
                for (size_t k = 0; k < sums.size(); ++k) sums[k][to] += double(w) * in[k][from];
                weights[to] += w;
            }
    }

    // Each position's weighted mean (its input when it gathered nothing), mixed with `keep` of the
    // input.
    void finish(const float* const* in, float* const* out, float keep) const
    {
        for (size_t k = 0; k < sums.size(); ++k)
            for (size_t i = 0; i < weights.size(); ++i)
                out[k][i] = weights[i] > 0.0 ? (1.0f - keep) * float(sums[k][i] / weights[i]) + keep * in[k][i] : in[k][i];
    }
};

constexpr float kInputKept = 0.15f;

// The full-window search shared by the one- and three-plane forms.
void full_window(int patch, int search, int use_kernel, const float* kernel, int block, float k, float sigma2,
                 const float* const* in, float* const* out, int planes, int W, int H)
{
    if (W <= 0 || H <= 0 || patch < 0 || search < 0) return;
    std::vector<float> weights;
    if (use_kernel && kernel) {
        weights.assign(kernel, kernel + size_t(2 * patch + 1) * size_t(2 * patch + 1));
        if (!normalize(weights.data(), int(weights.size()))) weights.clear();
    }
    const nlm_weight_ramp ramp = nlm_weight_ramp::make(sigma2, patch, k, planes);
    Gather gather(W, H, planes);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int r = std::max(0, y - search); r <= std::min(H - 1, y + search); ++r)
                for (int c = std::max(0, x - search); c <= std::min(W - 1, x + search); ++c) {
                    const PatchRect p = shrunk_patch(x, y, c, r, patch, W, H);
                    float d = 0.0f;
                    for (int n = 0; n < planes; ++n)
                        d += weights.empty() ? l2_distance(in[n], W, x, y, c, r, p)
                                             : weighted_l2_distance(in[n], W, x, y, c, r, p, weights.data(), patch);
                    const float w = ramp(d / float(planes));
                    if (w > 0.0f) gather.add(in, x, y, c, r, p, block != 0, w);
                }
    gather.finish(in, out, kInputKept);
}

} // namespace

void nlmeans(int patch, int search, int use_kernel, float* kernel, int block, float k, float sigma, float* in,
             float* out, int W, int H)
{
    const float* planes_in[1] = {in};
    float* planes_out[1] = {out};
    full_window(patch, search, use_kernel, kernel, block, k, sigma * sigma, planes_in, planes_out, 1, W, H);
}

void nlmeans_org(int patch, int search, int use_kernel, float* kernel, int block, float k, float sigma_r,
                 float sigma_g, float sigma_b, float* in_r, float* in_g, float* in_b, float* out_r, float* out_g,
                 float* out_b, int W, int H)
{
    const float* planes_in[3] = {in_r, in_g, in_b};
    float* planes_out[3] = {out_r, out_g, out_b};
    const float sigma2 = (sigma_r * sigma_r + sigma_g * sigma_g + sigma_b * sigma_b) / 3.0f;
    full_window(patch, search, use_kernel, kernel, block, k, sigma2, planes_in, planes_out, 3, W, H);
}

void nlmeans_sliding_window(int patch, int search, float k, float sigma, float* in, float* out, int W, int H)
{
    if (W <= 0 || H <= 0 || patch < 0 || search < 0) return;
    const nlm_weight_ramp ramp = nlm_weight_ramp::make(sigma * sigma, patch, k, 1);
    const float* planes_in[1] = {in};
    float* planes_out[1] = {out};
    Gather gather(W, H, 1);
    // Running sums of the squared differences between each position and its partner at (dx, dy),
    // with a zero row and column in front.
    const size_t SW = size_t(W) + 1;
    std::vector<double> sum(SW * size_t(H + 1));
    for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int c = x + dx, r = y + dy;
                    double e = 0.0;
                    if (c >= 0 && c < W && r >= 0 && r < H) {
                        const double d = double(in[size_t(y) * W + x]) - double(in[size_t(r) * W + c]);
                        e = d * d;
                    }
                    sum[size_t(y + 1) * SW + x + 1] =
                        e + sum[size_t(y) * SW + x + 1] + sum[size_t(y + 1) * SW + x] - sum[size_t(y) * SW + x];
                }
            for (int y = std::max(0, -dy); y < std::min(H, H - dy); ++y)
                for (int x = std::max(0, -dx); x < std::min(W, W - dx); ++x) {
                    const PatchRect p = shrunk_patch(x, y, x + dx, y + dy, patch, W, H);
                    const size_t x0 = size_t(x + p.i0), x1 = size_t(x + p.i1 + 1);
                    const size_t y0 = size_t(y + p.j0), y1 = size_t(y + p.j1 + 1);
                    const double s = sum[y1 * SW + x1] - sum[y0 * SW + x1] - sum[y1 * SW + x0] + sum[y0 * SW + x0];
                    const float w = ramp(float(s / p.count()));
                    if (w > 0.0f) gather.add(planes_in, x, y, x + dx, y + dy, p, true, w);
                }
        }
    gather.finish(planes_in, planes_out, 0.0f);
}

void nlmeans_int(int patch, int search, float k, float sigma, const uint8_t* in, uint8_t* out, int W, int H)
{
    if (W <= 0 || H <= 0 || patch < 0 || search < 0) return;
    const nlm_weight_ramp ramp = nlm_weight_ramp::make(sigma * sigma, patch, k, 1);
    unsigned all_n = 0, use_n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint64_t sum = 0, count = 0;
            for (int r = std::max(0, y - search); r <= std::min(H - 1, y + search); ++r)
                for (int c = std::max(0, x - search); c <= std::min(W - 1, x + search); ++c) {
                    const float d = l2_distance(in, W, x, y, c, r, shrunk_patch(x, y, c, r, patch, W, H));
                    ++all_n;
                    if (d < ramp.hi) ++use_n;
                    const int w = int(ramp(d));
                    sum += uint64_t(w) * in[size_t(r) * W + c];
                    count += uint64_t(w);
                }
            const size_t i = size_t(y) * W + x;
            out[i] = count ? uint8_t((sum + count / 2) / count) : in[i];
        }
    std::printf("all_n: %u\n", all_n);
    std::printf("use_n: %u\n", use_n);
}
