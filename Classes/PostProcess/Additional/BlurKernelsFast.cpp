// The whole-picture blurs of A, R, G, B buffers on every core, four channels at a time. The
// Gaussian keeps the reference's passes (horizontal, truncation to bytes, vertical) and its
// mirrored taps, in single precision: within one level of the reference's double sums. The box
// blur keeps the reference's integer sums and gives its bytes. Each is written for plain x86-64
// and for processors with AVX2, chosen at run time; the build keeps ISO floating point (no fused
// multiply-add is formed), so both give the same bytes. The Gaussian also has an AVX-512 form.
#include "PostProcess/Additional/BlurKernelsFast.h"
#include "Foundation/Parallel.h"
#include "Graphics/PixelBuffer.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The generic vector code of the plain build passes 32-byte vectors between inline functions; GCC
// warns that AVX would pass them differently, which cannot matter inside this file.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12's AVX-512 conversions start from an undefined vector and warn that it may be read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

typedef uint8_t v4b __attribute__((vector_size(4)));
typedef double v4d __attribute__((vector_size(32)));
typedef int32_t v4i __attribute__((vector_size(16)));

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

// ---------------------------------------------------------------- Gaussian

// Each output is worked out about its centre tap c: the reference's sum S = Σ w_i·p_i equals
// c + D with D = Σ_k w_k·(p_{-k} + p_{+k} − 2c) − c·δ, where δ = 1 − Σ w_i (the float weights
// rarely sum to exactly 1), and trunc(S) = c + floor(D). D is small where the picture is flat, so
// single precision keeps it exact there: flat areas and straight ramps, where a plain float sum
// would round the reference's sum just below an integer up onto it, give the reference's bytes,
// and elsewhere a byte moves by one level at most, where S lies within a float's rounding of an
// integer. Single precision carries eight lanes per AVX2 instruction. Every output is computed
// by the same operations in the same order whichever build or code path runs it.

typedef float v4f __attribute__((vector_size(16)));

inline v4f pixelToFloats(const uint8_t* p)
{
    return __builtin_convertvector(loadu<v4b>(p), v4f);
}

// c + floor(d), kept within 0..255.
inline v4b centredToPixel(v4i c, v4f d)
{
    v4i f = __builtin_convertvector(d, v4i);
    f += __builtin_convertvector(f, v4f) > d; // a true comparison is −1: truncation rounded up
    v4i i = c + f;
    i = i < 0 ? 0 : i;
    i = i > 255 ? 255 : i;
    return __builtin_convertvector(i, v4b);
}

// Horizontal pass, one output pixel of a row already widened into `line`: taps outside the row
// are mirrored about the output pixel, as the reference does.
inline v4b gaussRowPixel(const float* line, int width, const float* w, int e, float delta, int x)
{
    const v4f c = loadu<v4f>(line + size_t(x) * 4), twoC = c + c;
    v4f acc = c * -delta;
    for (int k = 1; k <= e; ++k) {
        const int a = mirrorTap(x - k, x + k, width), b = mirrorTap(x + k, x - k, width);
        acc += (loadu<v4f>(line + size_t(a) * 4) + loadu<v4f>(line + size_t(b) * 4) - twoC) * w[e + k];
    }
    return centredToPixel(__builtin_convertvector(c, v4i), acc);
}

// Vertical pass, one output pixel at byte offset o: up[k] and down[k] are the (mirrored) rows of
// tap pair k.
inline v4b gaussColumnPixel(const uint8_t* centre, const uint8_t* const* up, const uint8_t* const* down,
                            const float* w, int e, float delta, size_t o)
{
    const v4i c = __builtin_convertvector(loadu<v4b>(centre + o), v4i), twoC = c + c;
    v4f acc = __builtin_convertvector(c, v4f) * -delta;
    for (int k = 1; k <= e; ++k) {
        const v4i pair = __builtin_convertvector(loadu<v4b>(up[k] + o), v4i) +
                         __builtin_convertvector(loadu<v4b>(down[k] + o), v4i) - twoC;
        acc += __builtin_convertvector(pair, v4f) * w[e + k];
    }
    return centredToPixel(c, acc);
}

// The destination keeps its alpha bytes.
inline void storeColour(uint8_t* d, v4b p)
{
    d[1] = p[1];
    d[2] = p[2];
    d[3] = p[3];
}

void gaussRowPlain(const uint8_t* row, float* line, uint8_t* out, int width, const float* w, int e, float delta)
{
    for (int i = 0; i < width; ++i) storeu(line + size_t(i) * 4, pixelToFloats(row + size_t(i) * 4));
    for (int x = 0; x < width; ++x) storeu(out + size_t(x) * 4, gaussRowPixel(line, width, w, e, delta, x));
}

// A finished render's pixel: the alpha of `a`, and colour 0 where that is 0.
inline void storeRendered(uint8_t* d, v4b p, const uint8_t* a)
{
    d[0] = a[0];
    d[1] = a[0] ? p[1] : 0;
    d[2] = a[0] ? p[2] : 0;
    d[3] = a[0] ? p[3] : 0;
}

// `alpha`, when given, is the row whose alpha a finished render takes.
void gaussColumnPlain(const uint8_t* centre, const uint8_t* const* up, const uint8_t* const* down, uint8_t* dst,
                      const uint8_t* alpha, size_t o0, size_t o1, const float* w, int e, float delta)
{
    for (size_t o = o0; o < o1; o += 4) {
        const v4b p = gaussColumnPixel(centre, up, down, w, e, delta, o);
        if (alpha)
            storeRendered(dst + o, p, alpha + o);
        else
            storeColour(dst + o, p);
    }
}

// c + floor(d) for two pixels.
__attribute__((target("avx2"))) inline __m256i centredAvx2(__m256i c, __m256 d)
{
    return _mm256_add_epi32(c, _mm256_cvttps_epi32(_mm256_floor_ps(d)));
}

// Eight pixels of 32-bit lanes (two pixels a vector) saturated to 32 bytes in pixel order.
__attribute__((target("avx2"))) inline __m256i packPixelsAvx2(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i ab = _mm256_packus_epi32(a, b), cd = _mm256_packus_epi32(c, d);
    // Each 128-bit half now holds every other pixel: put them back in order.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Two pixels' bytes as eight 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i twoPixelsAvx2(const uint8_t* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

constexpr int kTilePixels = 8; // four vectors of two pixels

__attribute__((target("avx2"))) void gaussRowAvx2(const uint8_t* row, float* line, uint8_t* out, int width,
                                                  const float* w, int e, float delta)
{
    int i = 0;
    for (; i + 2 <= width; i += 2)
        _mm256_storeu_ps(line + size_t(i) * 4, _mm256_cvtepi32_ps(twoPixelsAvx2(row + size_t(i) * 4)));
    for (; i < width; ++i) storeu(line + size_t(i) * 4, pixelToFloats(row + size_t(i) * 4));
    const int inner0 = std::min(e, width), inner1 = std::max(inner0, width - e);
    for (int x = 0; x < inner0; ++x) storeu(out + size_t(x) * 4, gaussRowPixel(line, width, w, e, delta, x));
    const __m256 nd = _mm256_set1_ps(-delta);
    int x = inner0;
    for (; x + kTilePixels <= inner1; x += kTilePixels) {
        const float* c0 = line + size_t(x) * 4;
        __m256 c[4], twoC[4], acc[4];
        for (int t = 0; t < 4; ++t) {
            c[t] = _mm256_loadu_ps(c0 + 8 * t);
            twoC[t] = _mm256_add_ps(c[t], c[t]);
            acc[t] = _mm256_mul_ps(c[t], nd);
        }
        for (int k = 1; k <= e; ++k) {
            const __m256 wk = _mm256_set1_ps(w[e + k]);
            const float* l = c0 - 4 * k;
            const float* r = c0 + 4 * k;
            for (int t = 0; t < 4; ++t) {
                const __m256 pair = _mm256_sub_ps(_mm256_add_ps(_mm256_loadu_ps(l + 8 * t), _mm256_loadu_ps(r + 8 * t)), twoC[t]);
                acc[t] = _mm256_add_ps(acc[t], _mm256_mul_ps(pair, wk));
            }
        }
        __m256i px[4];
        for (int t = 0; t < 4; ++t) px[t] = centredAvx2(_mm256_cvttps_epi32(c[t]), acc[t]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4), packPixelsAvx2(px[0], px[1], px[2], px[3]));
    }
    for (; x < width; ++x) storeu(out + size_t(x) * 4, gaussRowPixel(line, width, w, e, delta, x));
}

__attribute__((target("avx2"))) void gaussColumnAvx2(const uint8_t* centre, const uint8_t* const* up,
                                                     const uint8_t* const* down, uint8_t* dst, const uint8_t* alphaRow,
                                                     size_t o0, size_t o1, const float* w, int e, float delta)
{
    const __m256 nd = _mm256_set1_ps(-delta);
    const __m256i alpha = _mm256_set1_epi32(0xff);
    size_t o = o0;
    for (; o + kTilePixels * 4 <= o1; o += kTilePixels * 4) {
        __m256i c[4], twoC[4];
        __m256 acc[4];
        for (int t = 0; t < 4; ++t) {
            c[t] = twoPixelsAvx2(centre + o + 8 * t);
            twoC[t] = _mm256_add_epi32(c[t], c[t]);
            acc[t] = _mm256_mul_ps(_mm256_cvtepi32_ps(c[t]), nd);
        }
        for (int k = 1; k <= e; ++k) {
            const __m256 wk = _mm256_set1_ps(w[e + k]);
            const uint8_t* a = up[k] + o;
            const uint8_t* b = down[k] + o;
            for (int t = 0; t < 4; ++t) {
                const __m256i pair =
                    _mm256_sub_epi32(_mm256_add_epi32(twoPixelsAvx2(a + 8 * t), twoPixelsAvx2(b + 8 * t)), twoC[t]);
                acc[t] = _mm256_add_ps(acc[t], _mm256_mul_ps(_mm256_cvtepi32_ps(pair), wk));
            }
        }
        __m256i px[4];
        for (int t = 0; t < 4; ++t) px[t] = centredAvx2(c[t], acc[t]);
        __m256i* d = reinterpret_cast<__m256i*>(dst + o);
        const __m256i packed = packPixelsAvx2(px[0], px[1], px[2], px[3]);
        if (alphaRow) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphaRow + o));
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(a, alpha), _mm256_setzero_si256());
            _mm256_storeu_si256(d, _mm256_andnot_si256(clear, _mm256_blendv_epi8(packed, a, alpha)));
        } else {
            _mm256_storeu_si256(d, _mm256_blendv_epi8(packed, _mm256_loadu_si256(d), alpha));
        }
    }
    gaussColumnPlain(centre, up, down, dst, alphaRow, o, o1, w, e, delta);
}

// AVX-512: the same operations in the same order as above, four pixels a vector.
#define LV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// c + floor(d) for four pixels, saturated to their 16 bytes.
LV_AVX512 inline __m128i centredBytesAvx512(__m512i c, __m512 d)
{
    const __m512i i = _mm512_add_epi32(c, _mm512_cvttps_epi32(_mm512_roundscale_ps(d, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)));
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(i, _mm512_setzero_si512()));
}

LV_AVX512 inline __m512i fourPixelsAvx512(const uint8_t* p)
{
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

constexpr int kTilePixels512 = 16; // four vectors of four pixels

LV_AVX512 void gaussRowAvx512(const uint8_t* row, float* line, uint8_t* out, int width, const float* w, int e,
                              float delta)
{
    int i = 0;
    for (; i + 4 <= width; i += 4)
        _mm512_storeu_ps(line + size_t(i) * 4, _mm512_cvtepi32_ps(fourPixelsAvx512(row + size_t(i) * 4)));
    for (; i < width; ++i) storeu(line + size_t(i) * 4, pixelToFloats(row + size_t(i) * 4));
    const int inner0 = std::min(e, width), inner1 = std::max(inner0, width - e);
    for (int x = 0; x < inner0; ++x) storeu(out + size_t(x) * 4, gaussRowPixel(line, width, w, e, delta, x));
    const __m512 nd = _mm512_set1_ps(-delta);
    int x = inner0;
    for (; x + kTilePixels512 <= inner1; x += kTilePixels512) {
        const float* c0 = line + size_t(x) * 4;
        __m512 c[4], twoC[4], acc[4];
        for (int t = 0; t < 4; ++t) {
            c[t] = _mm512_loadu_ps(c0 + 16 * t);
            twoC[t] = _mm512_add_ps(c[t], c[t]);
            acc[t] = _mm512_mul_ps(c[t], nd);
        }
        for (int k = 1; k <= e; ++k) {
            const __m512 wk = _mm512_set1_ps(w[e + k]);
            const float* l = c0 - 4 * k;
            const float* r = c0 + 4 * k;
            for (int t = 0; t < 4; ++t) {
                const __m512 pair = _mm512_sub_ps(_mm512_add_ps(_mm512_loadu_ps(l + 16 * t), _mm512_loadu_ps(r + 16 * t)), twoC[t]);
                acc[t] = _mm512_add_ps(acc[t], _mm512_mul_ps(pair, wk));
            }
        }
        for (int t = 0; t < 4; ++t)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x + 4 * t) * 4),
                             centredBytesAvx512(_mm512_cvttps_epi32(c[t]), acc[t]));
    }
    for (; x < width; ++x) storeu(out + size_t(x) * 4, gaussRowPixel(line, width, w, e, delta, x));
}

LV_AVX512 void gaussColumnAvx512(const uint8_t* centre, const uint8_t* const* up, const uint8_t* const* down,
                                 uint8_t* dst, const uint8_t* alphaRow, size_t o0, size_t o1, const float* w, int e,
                                 float delta)
{
    const __m512 nd = _mm512_set1_ps(-delta);
    const __mmask64 alphaBytes = 0x1111111111111111ull;
    size_t o = o0;
    for (; o + kTilePixels512 * 4 <= o1; o += kTilePixels512 * 4) {
        __m512i c[4], twoC[4];
        __m512 acc[4];
        for (int t = 0; t < 4; ++t) {
            c[t] = fourPixelsAvx512(centre + o + 16 * t);
            twoC[t] = _mm512_add_epi32(c[t], c[t]);
            acc[t] = _mm512_mul_ps(_mm512_cvtepi32_ps(c[t]), nd);
        }
        for (int k = 1; k <= e; ++k) {
            const __m512 wk = _mm512_set1_ps(w[e + k]);
            const uint8_t* a = up[k] + o;
            const uint8_t* b = down[k] + o;
            for (int t = 0; t < 4; ++t) {
                const __m512i pair =
                    _mm512_sub_epi32(_mm512_add_epi32(fourPixelsAvx512(a + 16 * t), fourPixelsAvx512(b + 16 * t)), twoC[t]);
                acc[t] = _mm512_add_ps(acc[t], _mm512_mul_ps(_mm512_cvtepi32_ps(pair), wk));
            }
        }
        __m512i packed = _mm512_castsi128_si512(centredBytesAvx512(c[0], acc[0]));
        packed = _mm512_inserti32x4(packed, centredBytesAvx512(c[1], acc[1]), 1);
        packed = _mm512_inserti32x4(packed, centredBytesAvx512(c[2], acc[2]), 2);
        packed = _mm512_inserti32x4(packed, centredBytesAvx512(c[3], acc[3]), 3);
        uint8_t* d = dst + o;
        if (alphaRow) {
            const __m512i a = _mm512_loadu_si512(alphaRow + o);
            const __mmask16 opaque = _mm512_test_epi32_mask(a, _mm512_set1_epi32(0xff));
            _mm512_storeu_si512(d, _mm512_maskz_mov_epi32(opaque, _mm512_mask_blend_epi8(alphaBytes, packed, a)));
        } else {
            _mm512_mask_storeu_epi8(d, ~alphaBytes, packed);
        }
    }
    gaussColumnPlain(centre, up, down, dst, alphaRow, o, o1, w, e, delta);
}

// The vertical pass walks down strips of this many bytes, so that the 2e + 1 rows a tap window
// spans stay in the core's own caches while the window slides.
constexpr size_t kStripBytes = 1024;

// The largest ring of horizontally blurred rows a band keeps (see gaussianBlurARGBFast).
constexpr size_t kMaxRingBytes = size_t(16) << 20;

// Scratch memory of a blur. A released buffer waits in the pixel-buffer pool for the next call
// (fresh memory costs a page fault per page, a tenth of a blur at small radii), where it counts
// with every other spare instead of being held beside them for good.
struct KeptBuffer {
    std::shared_ptr<uint8_t> take(size_t wanted, size_t& capacity)
    {
        capacity = wanted;
        return makePixelBuffer(wanted);
    }
    void giveBack(std::shared_ptr<uint8_t> b, size_t capacity)
    {
        (void)capacity;
        b.reset();
    }
};

// The Gaussian's scratch picture, and the sampled blur's two small pictures of the taps.
KeptBuffer s_scratch, s_sampledGrids;

std::shared_ptr<uint8_t> takeScratch(size_t bytes, size_t& capacity)
{
    return s_scratch.take(bytes, capacity);
}

void giveBackScratch(std::shared_ptr<uint8_t> buffer, size_t capacity)
{
    s_scratch.giveBack(std::move(buffer), capacity);
}

int s_widthCap = 2;

int vectorLevel()
{
    static const int level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                     __builtin_cpu_supports("avx512vl")
                                 ? 2
                                 : __builtin_cpu_supports("avx2") ? 1 : 0;
    return std::min(level, s_widthCap);
}

bool hasAvx2()
{
    return vectorLevel() >= 1;
}

} // namespace

void limitBlurVectorWidth(int level)
{
    s_widthCap = std::clamp(level, 0, 2);
}

bool gaussianBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                          bool takeAlpha)
{
    if (!src || !dst || !weights || n < 1 || n % 2 == 0 || width <= 0 || height <= 0) return false;
    const int e = (n - 1) / 2;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (weights[i] != weights[n - 1 - i] || !(weights[i] >= 0.0f) || weights[i] > 1.0f) return false;
        sum += weights[i];
    }
    const float delta = float(1.0 - sum);
    const float* w = weights;
    const int level = vectorLevel();
    const auto rowPass = level >= 2 ? gaussRowAvx512 : level == 1 ? gaussRowAvx2 : gaussRowPlain;
    const auto columnPass = level >= 2 ? gaussColumnAvx512 : level == 1 ? gaussColumnAvx2 : gaussColumnPlain;
    const size_t rowBytes = size_t(width) * 4;
    const size_t ringRows = size_t(2 * e + 1), bytes = rowBytes * size_t(height);
    if ((src + bytes <= dst || dst + bytes <= src) && ringRows * rowBytes <= kMaxRingBytes) {
        // Each band of rows keeps the horizontal pass of only the 2e + 1 rows its tap window
        // spans, in a ring that stays in the core's caches: no full-size scratch picture to write,
        // read back and fault in. The bands read source rows beyond their own, so the source must
        // stay unwritten meanwhile.
        // Every band blurs 2e rows beyond its own across: wide kernels get fewer, taller bands.
        Parallel::forRanges(height, Parallel::grainFor(height, e <= 16 ? 2 : 1), [&](int64_t y0, int64_t y1) {
            std::vector<float> line(rowBytes);
            std::unique_ptr<uint8_t[]> ring(new uint8_t[ringRows * rowBytes]);
            auto slot = [&](int r) { return ring.get() + size_t(r) % ringRows * rowBytes; };
            std::vector<const uint8_t*> up(size_t(e) + 1), down(size_t(e) + 1);
            int next = std::max(0, int(y0) - e); // the first row not yet blurred across
            for (int y = int(y0); y < int(y1); ++y) {
                for (const int last = std::min(height - 1, y + e); next <= last; ++next)
                    rowPass(src + size_t(next) * rowBytes, line.data(), slot(next), width, w, e, delta);
                for (int k = 1; k <= e; ++k) {
                    up[size_t(k)] = slot(mirrorTap(y - k, y + k, height));
                    down[size_t(k)] = slot(mirrorTap(y + k, y - k, height));
                }
                columnPass(slot(y), up.data(), down.data(), dst + size_t(y) * rowBytes,
                           takeAlpha ? src + size_t(y) * rowBytes : nullptr, 0, rowBytes, w, e, delta);
            }
        });
        return true;
    }
    size_t capacity = 0;
    std::shared_ptr<uint8_t> scratch = takeScratch(bytes, capacity);
    if (!scratch) return false;
    uint8_t* s = scratch.get();

    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        std::vector<float> line(rowBytes);
        for (int64_t y = y0; y < y1; ++y)
            rowPass(src + size_t(y) * rowBytes, line.data(), s + size_t(y) * rowBytes, width, w, e, delta);
    });

    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        std::vector<const uint8_t*> up(size_t(e) + 1), down(size_t(e) + 1);
        for (size_t o0 = 0; o0 < rowBytes; o0 += kStripBytes) {
            const size_t o1 = std::min(rowBytes, o0 + kStripBytes);
            for (int64_t y = y0; y < y1; ++y) {
                const int yi = int(y);
                for (int k = 1; k <= e; ++k) {
                    up[size_t(k)] = s + size_t(mirrorTap(yi - k, yi + k, height)) * rowBytes;
                    down[size_t(k)] = s + size_t(mirrorTap(yi + k, yi - k, height)) * rowBytes;
                }
                columnPass(s + size_t(y) * rowBytes, up.data(), down.data(), dst + size_t(y) * rowBytes,
                           takeAlpha ? src + size_t(y) * rowBytes : nullptr, o0, o1, w, e, delta);
            }
        }
    });
    giveBackScratch(std::move(scratch), capacity);
    return true;
}

bool gaussianBlurARGBFastSampled(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                                 int d)
{
    if (d <= 1) return gaussianBlurARGBFast(src, dst, width, height, weights, n);
    if (!src || !dst || width <= 0 || height <= 0) return false;
    const int cols = (width + d - 1) / d, rows = (height + d - 1) / d;
    // Every byte of both is written before it is read: the tap grid by the gathering below, the
    // blurred grid by the blur.
    const size_t gridBytes = size_t(cols) * size_t(rows) * 4;
    size_t capacity = 0;
    std::shared_ptr<uint8_t> grids = s_sampledGrids.take(2 * gridBytes, capacity);
    if (!grids) return false;
    uint8_t* grid = grids.get();
    uint8_t* blurred = grid + gridBytes;
    auto at = [&](int j, int k) { return (size_t(k) * size_t(d) * size_t(width) + size_t(j) * size_t(d)) * 4; };
    for (int k = 0; k < rows; ++k)
        for (int j = 0; j < cols; ++j) std::memcpy(&grid[(size_t(k) * size_t(cols) + size_t(j)) * 4], src + at(j, k), 4);
    const bool done = gaussianBlurARGBFast(grid, blurred, cols, rows, weights, n);
    if (done)
        for (int k = 0; k < rows; ++k)
            for (int j = 0; j < cols; ++j)
                std::memcpy(dst + at(j, k) + 1, &blurred[(size_t(k) * size_t(cols) + size_t(j)) * 4 + 1], 3);
    s_sampledGrids.giveBack(std::move(grids), capacity);
    return done;
}

// ---------------------------------------------------------------- box blur

namespace {

// colsum[i] += enter[i] − leave[i] (leave may be nothing) for n lanes.
__attribute__((target("avx2"))) void slideSumsAvx2(int* colsum, const uint8_t* enter, const uint8_t* leave, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i e = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(enter + i)));
        if (leave)
            e = _mm256_sub_epi32(e, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leave + i))));
        __m256i* c = reinterpret_cast<__m256i*>(colsum + i);
        _mm256_storeu_si256(c, _mm256_add_epi32(_mm256_loadu_si256(c), e));
    }
    for (; i < n; ++i) colsum[i] += int(enter[i]) - (leave ? int(leave[i]) : 0);
}

void slideSumsPlain(int* colsum, const uint8_t* enter, const uint8_t* leave, int n)
{
    for (int i = 0; i < n; ++i) colsum[i] += int(enter[i]) - (leave ? int(leave[i]) : 0);
}

// Rows y0..y1 of the box blur, with column sums started afresh at y0: the reference's running
// sums give exactly the window sums, so a band that starts its own gives the same bytes. Along a
// row the window slides without clamping where it lies inside the row.
#define BOX_BAND_BODY(slide)                                                                                         \
    const int n4 = width * 4;                                                                                        \
    auto srcRow = [&](int y) { return src + size_t(std::clamp(y, 0, height - 1)) * size_t(src_bypr); };              \
    std::fill(colsum, colsum + n4, 0);                                                                               \
    for (int k = -ry; k <= ry; ++k) slide(colsum, srcRow(y0 + k), nullptr, n4);                                      \
    const v4d inv = v4d{} + 1.0 / double(divisor);                                                                   \
    /* x below `inner` keeps its leaving column at 0; from `outer` on its entering one at width − 1. */             \
    const int inner = std::min(width, rx), outer = std::max(inner, width - rx - 1);                                  \
    for (int y = y0; y < y1; ++y) {                                                                                  \
        v4i total{};                                                                                                 \
        for (int k = -rx; k <= rx; ++k) total += loadu<v4i>(colsum + size_t(std::clamp(k, 0, width - 1)) * 4);        \
        uint8_t* out = dst + size_t(y) * size_t(dst_bypr);                                                           \
        auto emit = [&](int x) {                                                                                     \
            /* total / divisor exactly: the product is within 1e-13 of the quotient, and a quotient */               \
            /* that is not whole lies at least 1 / divisor below the next integer. */                                \
            const v4i q = __builtin_convertvector(__builtin_convertvector(total, v4d) * inv + 1e-9, v4i);            \
            uint8_t* o = out + size_t(x) * 4;                                                                        \
            o[1] = uint8_t(q[1]);                                                                                    \
            o[2] = uint8_t(q[2]);                                                                                    \
            o[3] = uint8_t(q[3]);                                                                                    \
        };                                                                                                           \
        int x = 0;                                                                                                   \
        for (; x < inner; ++x) {                                                                                     \
            emit(x);                                                                                                 \
            total += loadu<v4i>(colsum + size_t(std::min(x + rx + 1, width - 1)) * 4) - loadu<v4i>(colsum);          \
        }                                                                                                            \
        for (; x < outer; ++x) {                                                                                     \
            emit(x);                                                                                                 \
            total += loadu<v4i>(colsum + size_t(x + rx + 1) * 4) - loadu<v4i>(colsum + size_t(x - rx) * 4);           \
        }                                                                                                            \
        const v4i last = loadu<v4i>(colsum + size_t(width - 1) * 4);                                                 \
        for (; x < width; ++x) {                                                                                     \
            emit(x);                                                                                                 \
            total += last - loadu<v4i>(colsum + size_t(std::max(x - rx, 0)) * 4);                                    \
        }                                                                                                            \
        slide(colsum, srcRow(y + ry + 1), srcRow(y - ry), n4);                                                       \
    }

__attribute__((target("avx2"))) void boxBandAvx2(const uint8_t* src, uint8_t* dst, int width, int height,
                                                 int src_bypr, int dst_bypr, int ry, int rx, int divisor, int* colsum,
                                                 int y0, int y1)
{
    BOX_BAND_BODY(slideSumsAvx2)
}
void boxBandPlain(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry, int rx,
                  int divisor, int* colsum, int y0, int y1)
{
    BOX_BAND_BODY(slideSumsPlain)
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

// ---------------------------------------------------------------- box blur at chosen pixels

namespace {

// What the box blurs over running int sums ask of their arguments: a picture at least minWidth
// wide, rows long enough, source and destination apart, and windows whose sums fit in an int.
// Clamps the radii to 0 and answers the window's size, or 0 when the reference must run instead.
int64_t boxWindow(const uint8_t* src, const uint8_t* dst, int width, int minWidth, int height, int src_bypr,
                  int dst_bypr, int& ry, int& rx)
{
    if (!src || !dst || width < minWidth || height <= 0 || src_bypr < width * 4 || dst_bypr < width * 4) return 0;
    ry = std::max(0, ry);
    rx = std::max(0, rx);
    const int64_t divisor = int64_t(2 * ry + 1) * int64_t(2 * rx + 1);
    if (divisor * 255 > int64_t(INT32_MAX)) return 0;
    const uint8_t* srcEnd = src + size_t(height - 1) * size_t(src_bypr) + size_t(width) * 4;
    const uint8_t* dstEnd = dst + size_t(height - 1) * size_t(dst_bypr) + size_t(width) * 4;
    return src < dstEnd && dst < srcEnd ? 0 : divisor;
}

bool strictlyAscendingWithin(const std::vector<int>& v, int n)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] < 0 || v[i] >= n || (i > 0 && v[i] <= v[i - 1])) return false;
    return true;
}

} // namespace

void slideColumnSums(int* colsum, const uint8_t* enter, const uint8_t* leave, int n, bool avx2)
{
    (avx2 ? slideSumsAvx2 : slideSumsPlain)(colsum, enter, leave, n);
}

bool boxBlurARGBAt(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry, int rx,
                   const std::vector<int>& rows, const std::vector<int>& cols)
{
    const int64_t divisor = boxWindow(src, dst, width, 1, height, src_bypr, dst_bypr, ry, rx);
    if (!divisor) return false;
    if (!strictlyAscendingWithin(rows, height) || !strictlyAscendingWithin(cols, width)) return false;
    const auto slide = hasAvx2() ? slideSumsAvx2 : slideSumsPlain;
    const int n4 = width * 4;
    auto srcRow = [&](int y) { return src + size_t(std::clamp(y, 0, height - 1)) * size_t(src_bypr); };
    // Each band starts its column sums afresh: few bands, each several windows tall.
    const int64_t n = int64_t(rows.size());
    Parallel::forRanges(n, Parallel::grainFor(n, 1), [&](int64_t i0, int64_t i1) {
        std::vector<int> colsum(static_cast<size_t>(n4));
        int at = -1; // the row whose window colsum holds
        for (int64_t i = i0; i < i1; ++i) {
            const int y = rows[size_t(i)];
            // The running sums of the reference give exactly the window sums; sliding costs two
            // rows a step, starting afresh 2·ry + 1.
            if (at < 0 || 2 * int64_t(y - at) > int64_t(2 * ry + 1)) {
                std::fill(colsum.begin(), colsum.end(), 0);
                for (int k = -ry; k <= ry; ++k) slide(colsum.data(), srcRow(y + k), nullptr, n4);
            } else {
                for (; at < y; ++at) slide(colsum.data(), srcRow(at + ry + 1), srcRow(at - ry), n4);
            }
            at = y;
            uint8_t* out = dst + size_t(y) * size_t(dst_bypr);
            const int* cs = colsum.data();
            int total[4] = {0, 0, 0, 0};
            int xat = -1;
            for (const int x : cols) {
                if (xat < 0 || 2 * int64_t(x - xat) > int64_t(2 * rx + 1)) {
                    std::fill(total, total + 4, 0);
                    for (int k = -rx; k <= rx; ++k) {
                        const int* c = cs + size_t(std::clamp(x + k, 0, width - 1)) * 4;
                        for (int ch = 1; ch < 4; ++ch) total[ch] += c[ch];
                    }
                } else {
                    for (; xat < x; ++xat) {
                        const int* enter = cs + size_t(std::min(xat + rx + 1, width - 1)) * 4;
                        const int* leave = cs + size_t(std::max(xat - rx, 0)) * 4;
                        for (int ch = 1; ch < 4; ++ch) total[ch] += enter[ch] - leave[ch];
                    }
                }
                xat = x;
                uint8_t* o = out + size_t(x) * 4;
                for (int ch = 1; ch < 4; ++ch) o[ch] = uint8_t(total[ch] / int(divisor));
            }
        }
    });
    return true;
}

// ---------------------------------------------------------------- grey edge map

namespace {

// R + G + B of one source row, the last column repeating the one before it (a hard picture edge
// is no edge). The width is at least 2.
void edgeRowSums(const uint8_t* row, int width, int* out)
{
    for (int x = 0; x < width - 1; ++x) {
        const uint8_t* p = row + size_t(x) * 4;
        out[x] = p[1] + p[2] + p[3];
    }
    out[width - 1] = out[width - 2];
}

inline uint8_t edgeStrengthToByte(int gx, int gy)
{
    const int m = int(std::sqrt(float(gx * gx + gy * gy)));
    return uint8_t(255 - std::min(m, 255));
}

// The edge value at column x of the row of sums c between a (above) and b (below); a missing row,
// or a column outside the picture, takes the pixel's own sum.
inline uint8_t edgeAt(const int* a, const int* c, const int* b, int width, int x)
{
    const int cc = c[x];
    auto at = [&](const int* r, int dx) {
        const int sx = x + dx;
        return !r || sx < 0 || sx >= width ? cc : r[sx];
    };
    const int n = at(a, 0), s = at(b, 0), w = at(c, -1), e = at(c, 1);
    const int nw = at(a, -1), ne = at(a, 1), sw = at(b, -1), se = at(b, 1);
    return edgeStrengthToByte(((w - e) * 2 + nw + sw - ne - se) >> 1, ((n - s) * 2 + nw + ne - sw - se) >> 1);
}

// Edge values of rows y0..y1 into byte 0 of the destination, from three rolling rows of sums.
void edgeBand(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int y0, int y1)
{
    std::vector<int> rows(size_t(width) * 3);
    int* up = rows.data();
    int* mid = up + width;
    int* down = mid + width;
    auto sums = [&](int y, int* out) { edgeRowSums(src + size_t(y) * size_t(src_bypr), width, out); };
    if (y0 > 0) sums(y0 - 1, up);
    sums(y0, mid);
    for (int y = y0; y < y1; ++y) {
        if (y + 1 < height) sums(y + 1, down);
        const int* a = y > 0 ? up : nullptr;
        const int* b = y + 1 < height ? down : nullptr;
        uint8_t* out = dst + size_t(y) * size_t(dst_bypr);
        if (!a || !b || width < 3) {
            for (int x = 0; x < width; ++x) out[size_t(x) * 4] = edgeAt(a, mid, b, width, x);
        } else {
            out[0] = edgeAt(a, mid, b, width, 0);
            for (int x = 1; x < width - 1; ++x) {
                const int gy = ((a[x] - b[x]) * 2 + a[x - 1] + a[x + 1] - b[x - 1] - b[x + 1]) >> 1;
                const int gx = ((mid[x - 1] - mid[x + 1]) * 2 + a[x - 1] + b[x - 1] - a[x + 1] - b[x + 1]) >> 1;
                out[size_t(x) * 4] = edgeStrengthToByte(gx, gy);
            }
            out[size_t(width - 1) * 4] = edgeAt(a, mid, b, width, width - 1);
        }
        std::swap(up, mid);
        std::swap(mid, down);
    }
}

// Rows y0..y1 of the box blur of byte 0 into bytes 1, 2 and 3, column sums started afresh at y0
// (the running sums of the reference give exactly the window sums).
void edgeBlurBand(uint8_t* dst, int width, int height, int dst_bypr, int ry, int rx, int divisor, int y0, int y1)
{
    auto row = [&](int y) { return dst + size_t(std::clamp(y, 0, height - 1)) * size_t(dst_bypr); };
    std::vector<int> colsum(size_t(width), 0);
    for (int k = -ry; k <= ry; ++k) {
        const uint8_t* r = row(y0 + k);
        for (int x = 0; x < width; ++x) colsum[size_t(x)] += r[size_t(x) * 4];
    }
    const double inv = 1.0 / double(divisor);
    for (int y = y0; y < y1; ++y) {
        int total = 0;
        for (int k = -rx; k <= rx; ++k) total += colsum[size_t(std::clamp(k, 0, width - 1))];
        uint8_t* out = row(y);
        for (int x = 0; x < width; ++x) {
            // total / divisor exactly, as in the box blur above.
            const uint8_t q = uint8_t(int(double(total) * inv + 1e-9));
            uint8_t* o = out + size_t(x) * 4;
            o[1] = o[2] = o[3] = q;
            total += colsum[size_t(std::min(x + rx + 1, width - 1))] - colsum[size_t(std::max(x - rx, 0))];
        }
        const uint8_t* enter = row(y + ry + 1);
        const uint8_t* leave = row(y - ry);
        for (int x = 0; x < width; ++x) colsum[size_t(x)] += int(enter[size_t(x) * 4]) - int(leave[size_t(x) * 4]);
    }
}

} // namespace

bool edgeBlurARGBFast(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                      int rx)
{
    const int64_t divisor = boxWindow(src, dst, width, 2, height, src_bypr, dst_bypr, ry, rx);
    if (!divisor) return false;
    // Every edge value is in place before any band sums a window of them.
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        edgeBand(src, dst, width, height, src_bypr, dst_bypr, int(y0), int(y1));
    });
    const int64_t grain = std::max<int64_t>(Parallel::grainFor(height), std::min<int64_t>(height, 4 * (2 * ry + 1)));
    Parallel::forRanges(height, grain, [&](int64_t y0, int64_t y1) {
        edgeBlurBand(dst, width, height, dst_bypr, ry, rx, int(divisor), int(y0), int(y1));
    });
    return true;
}
