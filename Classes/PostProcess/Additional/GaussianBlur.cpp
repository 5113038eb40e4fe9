#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <cmath>

namespace {
int passRadius(int radius)
{
    return std::clamp(radius, 1, GaussianBlur::kMaxPassRadius);
}

// Weighted sums of bytes 1, 2, 3 over the 2r + 1 taps; `tap(i)` answers the pixel of tap i.
template <class Tap>
void sumTaps(const float* weights, int r, Tap tap, float sums[3])
{
    sums[0] = sums[1] = sums[2] = 0;
    for (int i = 0; i <= 2 * r; ++i) {
        const uint8_t* p = tap(i);
        sums[0] += weights[i] * p[1];
        sums[1] += weights[i] * p[2];
        sums[2] += weights[i] * p[3];
    }
}
}

GaussianBlur& GaussianBlur::sharedGaussianBlur()
{
    static GaussianBlur sSharedGaussianBlur;
    return sSharedGaussianBlur;
}

GaussianBlur::GaussianBlur()
{
    gaussianMatrixForRadius(kMaxPassRadius);
}

const float* GaussianBlur::gaussianMatrixForRadius(uint64_t r)
{
    if (r < 1) r = 1;
    if (r > _maxRadius) {
        const uint64_t m = std::max<uint64_t>(r, 30);
        _maxRadius = m;
        _kernelMatrix.assign(size_t(10 * m * (2 * m + 1)), 0.0f);
        // Same rows as the free function, at this table's spacing.
        std::vector<float> rows = ::gaussianMatrixForRadius(int(m));
        std::copy(rows.begin(), rows.end(), _kernelMatrix.begin());
    }
    return _kernelMatrix.data() + size_t(r - 1) * 4 * size_t(2 * _maxRadius + 1);
}

void GaussianBlur::gaussianBlurFirstPassForData(const uint8_t* data, Texture* toTexture, int radius, int stepX, int X,
                                                int Y)
{
    if (!data || !toTexture || !toTexture->data) return;
    const int W = toTexture->width, H = toTexture->height;
    if (X < 0 || Y < 0 || X >= W || Y >= H) return;
    const int r = passRadius(radius);
    const int step = std::max(1, stepX);
    const float* weights = gaussianMatrixForRadius(uint64_t(r));
    const int last = std::max(0, H - step);
    float s[3];
    sumTaps(weights, r, [&](int i) {
        const int row = Y - step * r + i * step;
        return data + (size_t(row < 0 ? 0 : (row >= H ? last : row)) * size_t(W) + size_t(X)) * 4;
    }, s);
    uint8_t* out = toTexture->data + (size_t(Y) * size_t(W) + size_t(X)) * 4;
    for (int c = 0; c < 3; ++c) out[c + 1] = uint8_t(std::clamp(int(s[c]), 0, 255));
}

rgb_t GaussianBlur::gaussianBlurSecondPassForTexture(const Texture* texture, int radius, int stepX, int X, int Y)
{
    if (!texture || !texture->data) return {};
    const int W = texture->width, H = texture->height;
    if (X < 0 || Y < 0 || X >= W || Y >= H) return {};
    const int r = passRadius(radius);
    const int step = std::max(1, stepX);
    const float* weights = gaussianMatrixForRadius(uint64_t(r));
    // The last column the first pass wrote; W − step when W is a multiple of the step.
    const int last = ((W - 1) / step) * step;
    const uint8_t* row = texture->data + size_t(Y) * size_t(W) * 4;
    float s[3];
    sumTaps(weights, r, [&](int i) {
        const int col = X - step * r + i * step;
        return row + size_t(col < 0 ? 0 : (col >= W ? last : col)) * 4;
    }, s);
    auto channel = [](float v) { return float(std::clamp(int(v), 0, 255)) / 255.0f; };
    return {channel(s[0]), channel(s[1]), channel(s[2])};
}

// GCC 12's AVX-512 conversions start from an undefined vector and warn that it may be read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

#define LV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

bool hasAvx512()
{
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl");
    return yes;
}

// Pixels j·step for j in [j0, j0 + 32) of the rows around: in the vector forms below each output
// still adds its taps one after the other in tap order, a product then a sum (no fused
// multiply-add), so every sum is the float the per-pixel routine forms.
constexpr int kBlockPixels = 32; // eight vectors of four pixels

// Four pixels j, j + 1, j + 2, j + 3 (a step apart) of `row` as sixteen floats.
LV_AVX512 inline __m512 fourPixels(const uint8_t* row, int j, int step)
{
    __m128i px;
    if (step == 1) {
        px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(j) * 4));
    } else {
        int32_t q[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&q[k], row + size_t(j + k) * size_t(step) * 4, 4);
        px = _mm_setr_epi32(q[0], q[1], q[2], q[3]);
    }
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(px));
}

// Bytes 1 to 3 of four pixels j.. (a step apart) of `out`: each sum truncated, within 0..255.
LV_AVX512 inline void storeFour(uint8_t* out, int j, int step, __m512 sums)
{
    __m512i v = _mm512_cvttps_epi32(sums);
    v = _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), _mm512_set1_epi32(255));
    const __m128i bytes = _mm512_cvtepi32_epi8(v);
    if (step == 1) {
        _mm_mask_storeu_epi8(out + size_t(j) * 4, __mmask16(0xEEEE), bytes);
    } else {
        alignas(16) uint8_t b[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
        for (int k = 0; k < 4; ++k) std::memcpy(out + size_t(j + k) * size_t(step) * 4 + 1, b + 4 * k + 1, 3);
    }
}

// Sums of the pixels j0 .. j1 − 1 of a row, tap after tap, in blocks of 32 and then of 4 pixels:
// load(i, j) answers tap i of the four pixels from j. Answers the first pixel it left; the caller
// does the rest (fewer than four).
template <class Load>
LV_AVX512 int sumRangeAvx512(const float* w, int n, int j0, int j1, int step, uint8_t* out, const Load& load)
{
    for (; j0 + kBlockPixels <= j1; j0 += kBlockPixels) {
        __m512 acc[8];
        for (int t = 0; t < 8; ++t) acc[t] = _mm512_setzero_ps();
        for (int i = 0; i < n; ++i) {
            const __m512 wi = _mm512_set1_ps(w[i]);
            for (int t = 0; t < 8; ++t) acc[t] = _mm512_add_ps(acc[t], _mm512_mul_ps(wi, load(i, j0 + 4 * t)));
        }
        for (int t = 0; t < 8; ++t) storeFour(out, j0 + 4 * t, step, acc[t]);
    }
    for (; j0 + 4 <= j1; j0 += 4) {
        __m512 acc = _mm512_setzero_ps();
        for (int i = 0; i < n; ++i) acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_set1_ps(w[i]), load(i, j0)));
        storeFour(out, j0, step, acc);
    }
    return j0;
}

// The vertical pass's taps: taps[i] is the (clamped) source row of tap i.
struct RowTaps {
    const uint8_t* const* taps;
    int step;
    LV_AVX512 __m512 operator()(int i, int j) const { return fourPixels(taps[i], j, step); }
};

// The horizontal pass's taps: a line of four floats a pixel (lane 0 unused), padded with r
// clamped pixels each side.
struct LineTaps {
    const float* line;
    LV_AVX512 __m512 operator()(int i, int j) const { return _mm512_loadu_ps(line + size_t(j + i) * 4); }
};

} // namespace

bool GaussianBlur::gaussianBlurPassesForRows(const uint8_t* src, uint8_t* tex, int W, int H, int stepX,
                                             const std::function<int(int)>& radiusOfRow,
                                             const std::function<bool()>& cancelled)
{
    return gaussianBlurPassesForPixels(
        src, tex, W, H, stepX,
        [&](int y, int* radii, int cols) { std::fill(radii, radii + cols, radiusOfRow(y)); }, cancelled, false);
}

bool GaussianBlur::gaussianBlurPassesForPixels(const uint8_t* src, uint8_t* tex, int W, int H, int stepX,
                                               const std::function<void(int, int*, int)>& radiiOfRow,
                                               const std::function<bool()>& cancelled, bool finishAlpha)
{
    if (!src || !tex || W <= 0 || H <= 0) return false;
    GaussianBlur& G = *this;
    G.gaussianMatrixForRadius(uint64_t(kMaxPassRadius)); // no rebuild while the bands read it
    const int step = std::max(1, stepX);
    const int cols = (W + step - 1) / step, rows = (H + step - 1) / step;
    const int lastRow = std::max(0, H - step);
    const bool avx512 = hasAvx512();
    auto store = [&](uint8_t* out, int j, const float s[3]) {
        for (int c = 0; c < 3; ++c) out[size_t(j) * step * 4 + 1 + c] = uint8_t(std::clamp(int(s[c]), 0, 255));
    };
    // Runs of pixels of one radius along a row: `run(j0, j1, r)` for each.
    auto forRuns = [cols](const std::vector<int>& radii, auto run) {
        for (int j0 = 0; j0 < cols;) {
            const int r = radii[size_t(j0)];
            int j1 = j0 + 1;
            while (j1 < cols && radii[size_t(j1)] == r) ++j1;
            run(j0, j1, r);
            j0 = j1;
        }
    };

    // Vertical pass: the taps of a run of one radius are the same rows, so the run's pixels are
    // summed side by side; every output still adds its taps in the order of the per-pixel routine,
    // so the sums are the same floats.
    Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t begin, int64_t end) {
        std::vector<int> radii(static_cast<size_t>(cols));
        std::vector<const uint8_t*> taps;
        for (int64_t k = begin; k < end && !cancelled(); ++k) {
            const int y = int(k) * step;
            radiiOfRow(y, radii.data(), cols);
            uint8_t* out = tex + size_t(y) * size_t(W) * 4;
            const uint8_t* s = src + size_t(y) * size_t(W) * 4;
            forRuns(radii, [&](int j0, int j1, int r) {
                if (r == 0) {
                    for (int j = j0; j < j1; ++j) std::copy_n(s + size_t(j) * step * 4 + 1, 3, out + size_t(j) * step * 4 + 1);
                    return;
                }
                r = passRadius(r);
                const float* w = G.gaussianMatrixForRadius(uint64_t(r));
                taps.resize(size_t(2 * r + 1));
                for (int i = 0; i <= 2 * r; ++i) {
                    int row = y - step * r + i * step;
                    row = row < 0 ? 0 : (row >= H ? lastRow : row);
                    taps[size_t(i)] = src + size_t(row) * size_t(W) * 4;
                }
                const int done = avx512 ? sumRangeAvx512(w, 2 * r + 1, j0, j1, step, out, RowTaps{taps.data(), step}) : j0;
                for (int j = done; j < j1; ++j) {
                    float sums[3];
                    sumTaps(w, r, [&](int i) { return taps[size_t(i)] + size_t(j) * step * 4; }, sums);
                    store(out, j, sums);
                }
            });
        }
    });
    if (cancelled()) return false;

    // Horizontal pass in place, one row at a time from a copy of the row padded with its first and
    // last sampled pixels, as the per-pixel routine clamps its taps.
    constexpr int P = kMaxPassRadius;
    Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t begin, int64_t end) {
        std::vector<int> radii(static_cast<size_t>(cols));
        std::vector<float> line(size_t(cols + 2 * P) * 4);
        for (int64_t k = begin; k < end && !cancelled(); ++k) {
            const int y = int(k) * step;
            radiiOfRow(y, radii.data(), cols);
            uint8_t* row = tex + size_t(y) * size_t(W) * 4;
            if (std::any_of(radii.begin(), radii.end(), [](int r) { return r != 0; })) {
                for (int q = 0; q < cols + 2 * P; ++q) {
                    const uint8_t* p = row + size_t(std::clamp(q - P, 0, cols - 1)) * step * 4;
                    for (int c = 1; c < 4; ++c) line[size_t(4 * q + c)] = p[c];
                }
                forRuns(radii, [&](int j0, int j1, int r) {
                    if (r == 0) return;
                    r = passRadius(r);
                    const float* w = G.gaussianMatrixForRadius(uint64_t(r));
                    const float* l = line.data() + size_t(P - r) * 4; // tap i of pixel j at l[j + i]
                    const int done = avx512 ? sumRangeAvx512(w, 2 * r + 1, j0, j1, step, row, LineTaps{l}) : j0;
                    for (int j = done; j < j1; ++j) {
                        float sums[3] = {0, 0, 0};
                        for (int i = 0; i <= 2 * r; ++i)
                            for (int c = 0; c < 3; ++c) sums[c] += w[i] * l[size_t(j + i) * 4 + 1 + size_t(c)];
                        store(row, j, sums);
                    }
                });
            }
            if (finishAlpha) {
                // As the driver stores a pixel: the picture's alpha, and no colour where it is 0.
                const uint8_t* s = src + size_t(y) * size_t(W) * 4;
                for (int j = 0; j < cols; ++j) {
                    uint8_t* d = row + size_t(j) * step * 4;
                    d[0] = s[size_t(j) * step * 4];
                    if (!d[0]) d[1] = d[2] = d[3] = 0;
                }
            }
        }
    });
    return !cancelled();
}
