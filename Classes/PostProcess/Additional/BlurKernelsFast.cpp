// The whole-picture blurs of A, R, G, B buffers on every core, four channels at a time, with the
// reference's bytes. The Gaussian sums in double precision like the reference, symmetric taps
// first: a float weight times a sum of two bytes is exact in a double, and so is the sum of a row
// of such products (their magnitudes lie within a few powers of two), so the order of the taps
// cannot change the truncated result. The box blur keeps the reference's integer sums. Each is
// written once with the compiler's vector types and built twice, for plain x86-64 and for
// processors with AVX2 (the build keeps ISO floating point: no fused multiply-add is formed).
#include "PostProcess/Additional/BlurKernelsFast.h"
#include "Foundation/Parallel.h"
#include "Graphics/PixelBuffer.h"
#include <algorithm>
#include <immintrin.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The generic vector code of the plain build passes 32-byte vectors between inline functions; GCC
// warns that AVX would pass them differently, which cannot matter inside this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef uint8_t v4b __attribute__((vector_size(4)));
typedef double v4d __attribute__((vector_size(32)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef uint8_t v32b __attribute__((vector_size(32)));

inline int mirrorTap(int p, int mirrored, int n)
{
    if (p >= 0 && p < n) return p;
    return std::clamp(mirrored, 0, n - 1);
}

template <class V>
inline V loadu(const void* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void storeu(void* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// One pixel's four bytes as doubles, and back: truncated toward zero and kept within 0..255, as
// the reference stores its sums.
inline v4d pixelToDoubles(const uint8_t* p)
{
    return __builtin_convertvector(loadu<v4b>(p), v4d);
}

inline v4b doublesToPixel(v4d v)
{
    v4i i = __builtin_convertvector(v, v4i);
    i = i < 0 ? 0 : i;
    i = i > 255 ? 255 : i;
    return __builtin_convertvector(i, v4b);
}

constexpr int kTile = 4; // pixels, one v4d accumulator each

// Horizontal pass of one row into `out`; `line` is scratch of width × 4 doubles. Taps outside the
// row are mirrored about the output pixel as the reference does.
#define GAUSS_ROW_BODY                                                                                               \
    for (int i = 0; i < width; ++i) storeu(line + size_t(i) * 4, pixelToDoubles(row + size_t(i) * 4));              \
    const int inner0 = std::min(e, width), inner1 = std::max(inner0, width - e);                                     \
    auto border = [&](int x) {                                                                                       \
        v4d acc = loadu<v4d>(line + size_t(x) * 4) * double(w[e]);                                                   \
        for (int k = 1; k <= e; ++k) {                                                                               \
            const int a = mirrorTap(x - k, x + k, width), b = mirrorTap(x + k, x - k, width);                        \
            acc += (loadu<v4d>(line + size_t(a) * 4) + loadu<v4d>(line + size_t(b) * 4)) * double(w[e + k]);         \
        }                                                                                                            \
        storeu(out + size_t(x) * 4, doublesToPixel(acc));                                                            \
    };                                                                                                               \
    for (int x = 0; x < inner0; ++x) border(x);                                                                      \
    int x = inner0;                                                                                                  \
    for (; x + kTile <= inner1; x += kTile) {                                                                        \
        const double* c0 = line + size_t(x) * 4;                                                                     \
        v4d acc[kTile];                                                                                              \
        for (int t = 0; t < kTile; ++t) acc[t] = loadu<v4d>(c0 + 4 * t) * double(w[e]);                              \
        for (int k = 1; k <= e; ++k) {                                                                               \
            const double wk = w[e + k];                                                                              \
            const double* l = c0 - 4 * k;                                                                            \
            const double* r = c0 + 4 * k;                                                                            \
            for (int t = 0; t < kTile; ++t) acc[t] += (loadu<v4d>(l + 4 * t) + loadu<v4d>(r + 4 * t)) * wk;          \
        }                                                                                                            \
        for (int t = 0; t < kTile; ++t) storeu(out + size_t(x + t) * 4, doublesToPixel(acc[t]));                     \
    }                                                                                                                \
    for (; x < width; ++x) border(x);

// Vertical pass of one row: up[k] and down[k] are the mirrored scratch rows of tap pair k. The
// pair is added in integers first (exact), then weighted.
#define GAUSS_COLUMN_BODY                                                                                            \
    int x = 0;                                                                                                       \
    for (; x + kTile <= width; x += kTile) {                                                                         \
        const size_t o = size_t(x) * 4;                                                                              \
        v4d acc[kTile];                                                                                              \
        for (int t = 0; t < kTile; ++t) acc[t] = pixelToDoubles(centre + o + 4 * t) * double(w[e]);                  \
        for (int k = 1; k <= e; ++k) {                                                                               \
            const double wk = w[e + k];                                                                              \
            const uint8_t* a = up[k] + o;                                                                            \
            const uint8_t* b = down[k] + o;                                                                          \
            for (int t = 0; t < kTile; ++t)                                                                          \
                acc[t] += __builtin_convertvector(__builtin_convertvector(loadu<v4b>(a + 4 * t), v4i) +              \
                                                      __builtin_convertvector(loadu<v4b>(b + 4 * t), v4i),           \
                                                  v4d) *                                                             \
                          wk;                                                                                        \
        }                                                                                                            \
        for (int t = 0; t < kTile; ++t) storeu(tmp + o + 4 * t, doublesToPixel(acc[t]));                             \
    }                                                                                                                \
    for (; x < width; ++x) {                                                                                         \
        const size_t o = size_t(x) * 4;                                                                              \
        v4d acc = pixelToDoubles(centre + o) * double(w[e]);                                                         \
        for (int k = 1; k <= e; ++k)                                                                                 \
            acc += (pixelToDoubles(up[k] + o) + pixelToDoubles(down[k] + o)) * double(w[e + k]);                     \
        storeu(tmp + o, doublesToPixel(acc));                                                                        \
    }                                                                                                                \
    /* Colour bytes only: the destination keeps its alpha. */                                                        \
    const int n4 = width * 4;                                                                                        \
    const v32b alpha = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,                                      \
                        255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};                                     \
    int i = 0;                                                                                                       \
    for (; i + 32 <= n4; i += 32)                                                                                    \
        storeu(dst + i, (loadu<v32b>(dst + i) & alpha) | (loadu<v32b>(tmp + i) & ~alpha));                           \
    for (; i < n4; ++i)                                                                                              \
        if (i % 4) dst[i] = tmp[i];

void gaussRowPlain(const uint8_t* row, double* line, uint8_t* out, int width, const float* w, int e)
{
    GAUSS_ROW_BODY
}
void gaussColumnPlain(const uint8_t* centre, const uint8_t* const* up, const uint8_t* const* down, uint8_t* tmp,
                      uint8_t* dst, int width, const float* w, int e)
{
    GAUSS_COLUMN_BODY
}

// The same two passes with AVX2 instructions named: the generic vector code widens bytes one lane
// at a time there.
__attribute__((target("avx2"))) inline __m256d pixelAvx2(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

__attribute__((target("avx2"))) inline void storePixelAvx2(uint8_t* p, __m256d v)
{
    __m128i i = _mm256_cvttpd_epi32(v);
    i = _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(255));
    i = _mm_packus_epi16(_mm_packus_epi32(i, i), i);
    const int32_t out = _mm_cvtsi128_si32(i);
    std::memcpy(p, &out, 4);
}

// The sum of the same pixel of two rows, exact in integers, as doubles.
__attribute__((target("avx2"))) inline __m256d pairAt(const uint8_t* a, const uint8_t* b)
{
    int32_t va, vb;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    const __m128i sum = _mm_add_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(va)), _mm_cvtepu8_epi32(_mm_cvtsi32_si128(vb)));
    return _mm256_cvtepi32_pd(sum);
}

// A pixel near the row's ends, where taps are mirrored.
__attribute__((target("avx2"))) void gaussBorderAvx2(const double* line, uint8_t* out, int width, const float* w,
                                                     int e, int x)
{
    __m256d acc = _mm256_mul_pd(_mm256_loadu_pd(line + size_t(x) * 4), _mm256_set1_pd(w[e]));
    for (int k = 1; k <= e; ++k) {
        const int a = mirrorTap(x - k, x + k, width), b = mirrorTap(x + k, x - k, width);
        const __m256d pair = _mm256_add_pd(_mm256_loadu_pd(line + size_t(a) * 4), _mm256_loadu_pd(line + size_t(b) * 4));
        acc = _mm256_add_pd(acc, _mm256_mul_pd(pair, _mm256_set1_pd(w[e + k])));
    }
    storePixelAvx2(out + size_t(x) * 4, acc);
}

__attribute__((target("avx2"))) void gaussRowAvx2(const uint8_t* row, double* line, uint8_t* out, int width,
                                                  const float* w, int e)
{
    for (int i = 0; i < width; ++i) _mm256_storeu_pd(line + size_t(i) * 4, pixelAvx2(row + size_t(i) * 4));
    const int inner0 = std::min(e, width), inner1 = std::max(inner0, width - e);
    const __m256d wc = _mm256_set1_pd(w[e]);
    for (int x = 0; x < inner0; ++x) gaussBorderAvx2(line, out, width, w, e, x);
    int x = inner0;
    for (; x + kTile <= inner1; x += kTile) {
        const double* c0 = line + size_t(x) * 4;
        __m256d acc[kTile];
        for (int t = 0; t < kTile; ++t) acc[t] = _mm256_mul_pd(_mm256_loadu_pd(c0 + 4 * t), wc);
        for (int k = 1; k <= e; ++k) {
            const __m256d wk = _mm256_set1_pd(w[e + k]);
            const double* l = c0 - 4 * k;
            const double* r = c0 + 4 * k;
            for (int t = 0; t < kTile; ++t)
                acc[t] = _mm256_add_pd(acc[t], _mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(l + 4 * t),
                                                                           _mm256_loadu_pd(r + 4 * t)), wk));
        }
        for (int t = 0; t < kTile; ++t) storePixelAvx2(out + size_t(x + t) * 4, acc[t]);
    }
    for (; x < width; ++x) gaussBorderAvx2(line, out, width, w, e, x);
}

__attribute__((target("avx2"))) void gaussColumnAvx2(const uint8_t* centre, const uint8_t* const* up,
                                                     const uint8_t* const* down, uint8_t* tmp, uint8_t* dst,
                                                     int width, const float* w, int e)
{
    const __m256d wc = _mm256_set1_pd(w[e]);
    int x = 0;
    for (; x + kTile <= width; x += kTile) {
        const size_t o = size_t(x) * 4;
        __m256d acc[kTile];
        for (int t = 0; t < kTile; ++t) acc[t] = _mm256_mul_pd(pixelAvx2(centre + o + 4 * t), wc);
        for (int k = 1; k <= e; ++k) {
            const __m256d wk = _mm256_set1_pd(w[e + k]);
            const uint8_t* a = up[k] + o;
            const uint8_t* b = down[k] + o;
            for (int t = 0; t < kTile; ++t) acc[t] = _mm256_add_pd(acc[t], _mm256_mul_pd(pairAt(a + 4 * t, b + 4 * t), wk));
        }
        for (int t = 0; t < kTile; ++t) storePixelAvx2(tmp + o + 4 * t, acc[t]);
    }
    for (; x < width; ++x) {
        const size_t o = size_t(x) * 4;
        __m256d acc = _mm256_mul_pd(pixelAvx2(centre + o), wc);
        for (int k = 1; k <= e; ++k)
            acc = _mm256_add_pd(acc, _mm256_mul_pd(pairAt(up[k] + o, down[k] + o), _mm256_set1_pd(w[e + k])));
        storePixelAvx2(tmp + o, acc);
    }
    // Colour bytes only: the destination keeps its alpha.
    const int n4 = width * 4;
    const __m256i alpha = _mm256_set1_epi32(0xff);
    int i = 0;
    for (; i + 32 <= n4; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tmp + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(t, d, alpha));
    }
    for (; i < n4; ++i)
        if (i % 4) dst[i] = tmp[i];
}

// The Gaussian's scratch picture, kept for the next call: fresh memory costs a page fault per
// page, a tenth of a blur at small radii.
std::mutex s_scratchLock;
std::shared_ptr<uint8_t> s_scratch;
size_t s_scratchBytes = 0;

std::shared_ptr<uint8_t> takeScratch(size_t bytes, size_t& capacity)
{
    {
        std::lock_guard l(s_scratchLock);
        if (s_scratch && s_scratchBytes >= bytes) {
            capacity = s_scratchBytes;
            s_scratchBytes = 0;
            return std::move(s_scratch);
        }
    }
    capacity = bytes;
    return makePixelBuffer(bytes);
}

void giveBackScratch(std::shared_ptr<uint8_t> buffer, size_t capacity)
{
    std::lock_guard l(s_scratchLock);
    if (capacity >= s_scratchBytes) {
        s_scratch = std::move(buffer);
        s_scratchBytes = capacity;
    }
}

bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

} // namespace

bool gaussianBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n)
{
    if (!src || !dst || !weights || n < 1 || n % 2 == 0 || width <= 0 || height <= 0) return false;
    const int e = (n - 1) / 2;
    // Exactness needs the products' magnitudes close together: 8 bits of pixel, 8 of tap count and
    // 24 of weight leave 13 bits for the spread of the weights within a double's 53.
    float lo = weights[0], hi = weights[0];
    for (int i = 0; i < n; ++i) {
        if (weights[i] != weights[n - 1 - i] || !(weights[i] > 0.0f)) return false;
        lo = std::min(lo, weights[i]);
        hi = std::max(hi, weights[i]);
    }
    if (n > 255 || hi > lo * 4096.0f) return false;
    const float* w = weights;
    const bool avx2 = hasAvx2();
    const size_t rowBytes = size_t(width) * 4;
    size_t capacity = 0;
    std::shared_ptr<uint8_t> scratch = takeScratch(rowBytes * size_t(height), capacity);
    if (!scratch) return false;
    uint8_t* s = scratch.get();

    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        std::vector<double> line(rowBytes);
        for (int64_t y = y0; y < y1; ++y)
            (avx2 ? gaussRowAvx2 : gaussRowPlain)(src + size_t(y) * rowBytes, line.data(), s + size_t(y) * rowBytes,
                                                  width, w, e);
    });

    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        std::vector<const uint8_t*> upRows(size_t(e) + 1), downRows(size_t(e) + 1);
        std::vector<uint8_t> tmp(rowBytes);
        for (int64_t y = y0; y < y1; ++y) {
            const int yi = int(y);
            for (int k = 1; k <= e; ++k) {
                upRows[size_t(k)] = s + size_t(mirrorTap(yi - k, yi + k, height)) * rowBytes;
                downRows[size_t(k)] = s + size_t(mirrorTap(yi + k, yi - k, height)) * rowBytes;
            }
            (avx2 ? gaussColumnAvx2 : gaussColumnPlain)(s + size_t(y) * rowBytes, upRows.data(), downRows.data(),
                                                        tmp.data(), dst + size_t(y) * rowBytes, width, w, e);
        }
    });
    giveBackScratch(std::move(scratch), capacity);
    return true;
}

// ---------------------------------------------------------------- box blur

namespace {

// Rows y0..y1 of the box blur, with column sums started afresh at y0: the reference's running
// sums give exactly the window sums, so a band that starts its own gives the same bytes.
#define BOX_BAND_BODY                                                                                                \
    const int n4 = width * 4;                                                                                        \
    auto srcRow = [&](int y) { return src + size_t(std::clamp(y, 0, height - 1)) * size_t(src_bypr); };              \
    std::fill(colsum, colsum + n4, 0);                                                                               \
    for (int k = -ry; k <= ry; ++k) {                                                                                \
        const uint8_t* r = srcRow(y0 + k);                                                                           \
        for (int i = 0; i < n4; ++i) colsum[i] += r[i];                                                              \
    }                                                                                                                \
    const v4d inv = v4d{} + 1.0 / double(divisor);                                                                   \
    for (int y = y0; y < y1; ++y) {                                                                                  \
        v4i total{};                                                                                                 \
        for (int k = -rx; k <= rx; ++k) total += loadu<v4i>(colsum + size_t(std::clamp(k, 0, width - 1)) * 4);        \
        uint8_t* out = dst + size_t(y) * size_t(dst_bypr);                                                           \
        for (int x = 0; x < width; ++x) {                                                                            \
            /* total / divisor exactly: the product is within 1e-13 of the quotient, and a quotient */               \
            /* that is not whole lies at least 1 / divisor below the next integer. */                                \
            const v4i q = __builtin_convertvector(__builtin_convertvector(total, v4d) * inv + 1e-9, v4i);            \
            uint8_t* o = out + size_t(x) * 4;                                                                        \
            o[1] = uint8_t(q[1]);                                                                                    \
            o[2] = uint8_t(q[2]);                                                                                    \
            o[3] = uint8_t(q[3]);                                                                                    \
            total += loadu<v4i>(colsum + size_t(std::min(x + rx + 1, width - 1)) * 4) -                               \
                     loadu<v4i>(colsum + size_t(std::max(x - rx, 0)) * 4);                                            \
        }                                                                                                            \
        const uint8_t* enter = srcRow(y + ry + 1);                                                                   \
        const uint8_t* leave = srcRow(y - ry);                                                                       \
        for (int i = 0; i < n4; ++i) colsum[i] += int(enter[i]) - int(leave[i]);                                     \
    }

__attribute__((target("avx2"))) void boxBandAvx2(const uint8_t* src, uint8_t* dst, int width, int height,
                                                 int src_bypr, int dst_bypr, int ry, int rx, int divisor, int* colsum,
                                                 int y0, int y1)
{
    BOX_BAND_BODY
}
void boxBandPlain(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry, int rx,
                  int divisor, int* colsum, int y0, int y1)
{
    BOX_BAND_BODY
}

} // namespace

bool boxBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                     int rx)
{
    if (!src || !dst || width <= 0 || height <= 0 || src_bypr < width * 4 || dst_bypr < width * 4) return false;
    ry = std::max(0, ry);
    rx = std::max(0, rx);
    const int64_t divisor = int64_t(2 * ry + 1) * int64_t(2 * rx + 1);
    if (divisor > 100000000) return false; // beyond the exactness argument of the division
    // The reference reads source rows after it wrote destination rows: in place it differs.
    const uint8_t* srcEnd = src + size_t(height - 1) * size_t(src_bypr) + size_t(width) * 4;
    const uint8_t* dstEnd = dst + size_t(height - 1) * size_t(dst_bypr) + size_t(width) * 4;
    if (src < dstEnd && dst < srcEnd) return false;
    const bool avx2 = hasAvx2();
    // Each band pays (2·ry + 1) rows to start its sums; keep bands several times taller.
    const int64_t grain = std::max<int64_t>(Parallel::grainFor(height), std::min<int64_t>(height, 4 * (2 * ry + 1)));
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        std::vector<int> colsum(size_t(width) * 4);
        (avx2 ? boxBandAvx2 : boxBandPlain)(src, dst, width, height, src_bypr, dst_bypr, ry, rx, int(divisor),
                                            colsum.data(), int(y0), int(y1));
    });
    return true;
}
