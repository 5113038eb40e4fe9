#include "Graphics/BitmapContext.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <emmintrin.h>
#include <immintrin.h>
#include <mutex>
#include <new>

BitmapContext::BitmapContext(uint8_t* data, int width, int height, uint32_t bitmapInfo)
    : m_data(data), m_width(width), m_height(height), m_bitmapInfo(bitmapInfo)
{
}

std::unique_ptr<BitmapContext> CreateARGBBitmapContext(int width, int height)
{
    if (width <= 0 || height <= 0) {
        std::fputs("Context not created!\n", stderr);
        return nullptr;
    }
    size_t bytes = size_t(width) * 4 * size_t(height);
    auto* data = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!data) {
        std::fputs("Memory not allocated!\n", stderr);
        return nullptr;
    }
    return std::make_unique<BitmapContext>(data, width, height);
}

namespace {

// Weights of one output sample along one axis.
struct Taps {
    int first = 0;
    std::vector<float> w;
};

std::vector<Taps> axisTaps(int src, int dst, Interpolation q)
{
    std::vector<Taps> taps(static_cast<size_t>(dst));
    const double scale = double(src) / double(dst);
    for (int i = 0; i < dst; ++i) {
        Taps& t = taps[size_t(i)];
        if (q == Interpolation::None) {
            t.first = std::clamp(int((i + 0.5) * scale), 0, src - 1);
            t.w = {1.0f};
        } else if (scale > 1.0) {
            // Area average over the source span this output pixel covers.
            double a = i * scale, b = (i + 1) * scale;
            int s0 = int(std::floor(a)), s1 = std::min(src, int(std::ceil(b)));
            t.first = s0;
            for (int s = s0; s < s1; ++s) {
                double cover = std::min(b, double(s + 1)) - std::max(a, double(s));
                t.w.push_back(float(cover / scale));
            }
        } else {
            double c = (i + 0.5) * scale - 0.5;
            int s0 = int(std::floor(c));
            double f = c - s0;
            int a = std::clamp(s0, 0, src - 1), b = std::clamp(s0 + 1, 0, src - 1);
            if (a == b) {
                t.first = a;
                t.w = {1.0f};
            } else {
                t.first = a;
                t.w = {float(1.0 - f), float(f)};
            }
        }
    }
    return taps;
}

// The taps of one axis in flat arrays: output i reads `count[i]` samples from `first[i]` with the
// weights from `weights[offset[i]]` on.
struct FlatTaps {
    std::vector<int> first, count, offset;
    std::vector<float> weights;
};

FlatTaps flatTaps(int src, int dst, Interpolation q)
{
    const std::vector<Taps> taps = axisTaps(src, dst, q);
    FlatTaps f;
    f.first.reserve(taps.size());
    f.count.reserve(taps.size());
    f.offset.reserve(taps.size());
    for (const Taps& t : taps) {
        f.first.push_back(t.first);
        f.count.push_back(int(t.w.size()));
        f.offset.push_back(int(f.weights.size()));
        f.weights.insert(f.weights.end(), t.w.begin(), t.w.end());
    }
    return f;
}

// One pixel's four bytes as four floats.
inline __m128 pixelFloats(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(v));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// The bytes of one output pixel from its four channel sums: each rounded by adding 0.5 and
// truncating, alpha clamped to 0..255 and each colour to 0..alpha. Clamping the sums before
// truncating gives the same integers, so four pixels go at once.
inline __m128i pixelBytes(__m128 sum)
{
    const __m128 v = _mm_max_ps(_mm_add_ps(sum, _mm_set1_ps(0.5f)), _mm_setzero_ps());
    const __m128 alpha = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(255.0f))));
    const __m128 limit = _mm_move_ss(_mm_shuffle_ps(alpha, alpha, 0), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_min_ps(v, limit));
}

#define LV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// GCC 12's AVX-512 intrinsics start from an undefined vector and warn that it may be read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

bool hasAvx512()
{
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl");
    return yes;
}

// toBytes over rows, four pixels a vector: the same sums, tap by tap, and the same clamps as
// pixelBytes lane by lane. Answers how many pixels it wrote.
LV_AVX512 int toBytesAvx512(const float* w, int n, const float* const* rows, int dw, uint8_t* out)
{
    const __m512 half = _mm512_set1_ps(0.5f), zero = _mm512_setzero_ps(), k255 = _mm512_set1_ps(255.0f);
    int x = 0;
    for (; x + 4 <= dw; x += 4) {
        __m512 a = zero;
        for (int k = 0; k < n; ++k)
            a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_set1_ps(w[k]), _mm512_loadu_ps(rows[k] + size_t(x) * 4)));
        const __m512 v = _mm512_max_ps(_mm512_add_ps(a, half), zero);
        const __m512 alpha = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(_mm512_min_ps(v, k255)));
        // Each pixel's colours up to its alpha, its alpha up to 255.
        const __m512 limit = _mm512_mask_mov_ps(_mm512_shuffle_ps(alpha, alpha, 0), 0x1111, k255);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                         _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(_mm512_min_ps(v, limit))));
    }
    return x;
}

// One output row: pixel x is the sum over k < n of w[k] × rows[k][x] (four floats a pixel), added
// weight by weight from 0 as the separate passes did; with no rows, `w` holds the sums already.
void toBytes(const float* w, int n, const float* const* rows, int dw, uint8_t* out)
{
    auto sum = [&](int x) {
        if (!rows) return _mm_loadu_ps(w + size_t(x) * 4);
        __m128 a = _mm_setzero_ps();
        for (int k = 0; k < n; ++k) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(rows[k] + size_t(x) * 4)));
        return a;
    };
    int x = rows && hasAvx512() ? toBytesAvx512(w, n, rows, dw, out) : 0;
    for (; x + 4 <= dw; x += 4) {
        const __m128i lo = _mm_packs_epi32(pixelBytes(sum(x)), pixelBytes(sum(x + 1)));
        const __m128i hi = _mm_packs_epi32(pixelBytes(sum(x + 2)), pixelBytes(sum(x + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_packus_epi16(lo, hi));
    }
    for (; x < dw; ++x) {
        const __m128i p = pixelBytes(sum(x));
        const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128()));
        std::memcpy(out + size_t(x) * 4, &v, 4);
    }
}

// Both passes keep the sum of each channel in single precision, weight by weight in tap order
// (a product rounded, then a sum rounded), four channels at once: the bytes do not depend on
// how many lanes add at a time.
// Hands each output row to row(y, bytes), from several threads at once (each row once).
void resampleRows(const uint8_t* src, int sw, int sh, int dw, int dh, Interpolation q,
                  const std::function<void(int y, const uint8_t* bytes)>& row)
{
    const FlatTaps tx = flatTaps(sw, dw, q);
    const FlatTaps ty = flatTaps(sh, dh, q);
    // Output rows in bands over every core. A band runs the horizontal pass over just the source
    // rows it reads, into floats its thread keeps for the next picture (no fresh memory to fault
    // in, nothing cleared), then the vertical pass into bytes.
    // A run that would hold far more source rows than output rows (a tall overlay squeezed into
    // a picture one row high and a million wide) runs the horizontal pass again for each output
    // row's taps instead, so that memory stays a few rows of the output, whatever the shapes.
    const size_t rowFloats = size_t(dw) * 4;
    auto horizontal = [&](int sy, float* m) {
        const uint8_t* row = src + size_t(sy) * sw * 4;
        for (int x = 0; x < dw; ++x) {
            const uint8_t* p = row + size_t(tx.first[size_t(x)]) * 4;
            const float* w = tx.weights.data() + tx.offset[size_t(x)];
            const int n = tx.count[size_t(x)];
            __m128 a = _mm_setzero_ps();
            for (int k = 0; k < n; ++k, p += 4) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[k]), pixelFloats(p)));
            _mm_storeu_ps(m + size_t(x) * 4, a);
        }
    };
    Parallel::forRanges(dh, Parallel::grainFor(dh), [&](int64_t b0, int64_t b1) {
        constexpr size_t kKeptFloats = size_t(2) << 20; // at most 8 MB a thread stays
        thread_local std::vector<float> keptMid;
        // The band in runs of output rows whose source rows fit the kept floats (a picture drawn
        // near its own size reads a few source rows per output row), so that a large picture
        // never asks for fresh memory to fault in and clear; each output row's bytes do not
        // depend on the run it is in.
        std::unique_ptr<float[]> ownMid;
        std::vector<char> rowUsed;
        std::vector<float> acc(rowFloats);
        std::vector<const float*> taps;
        std::vector<uint8_t> bytes(size_t(dw) * 4);
        for (int64_t y0 = b0; y0 < b1;) {
            int64_t y1 = y0 + 1;
            int s0 = ty.first[size_t(y0)], s1 = s0 + ty.count[size_t(y0)];
            while (y1 < b1) {
                const int a = std::min(s0, ty.first[size_t(y1)]);
                const int b = std::max(s1, ty.first[size_t(y1)] + ty.count[size_t(y1)]);
                if (size_t(b - a) * rowFloats > kKeptFloats) break;
                s0 = a;
                s1 = b;
                ++y1;
            }
            const size_t need = size_t(s1 - s0) * rowFloats;
            const bool streamed = need > std::max(kKeptFloats, 4 * rowFloats * size_t(y1 - y0));
            float* mid;
            if (streamed) {
                ownMid.reset(new float[rowFloats]);
                mid = ownMid.get();
            } else if (need <= kKeptFloats) {
                if (keptMid.size() < need) keptMid.resize(need);
                mid = keptMid.data();
            } else {
                ownMid.reset(new float[need]); // every row read below is written first
                mid = ownMid.get();
            }
            if (!streamed) {
                rowUsed.assign(size_t(s1 - s0), 0);
                for (int64_t y = y0; y < y1; ++y)
                    for (int k = 0; k < ty.count[size_t(y)]; ++k) rowUsed[size_t(ty.first[size_t(y)] + k - s0)] = 1;
                for (int sy = s0; sy < s1; ++sy)
                    if (rowUsed[size_t(sy - s0)]) horizontal(sy, mid + size_t(sy - s0) * rowFloats);
            }
            for (int64_t y = y0; y < y1; ++y) {
                const int n = ty.count[size_t(y)];
                const float* w = ty.weights.data() + ty.offset[size_t(y)];
                const int first = ty.first[size_t(y)];
                if (streamed) {
                    // One source row in memory at a time: the sums go through acc, weight by weight.
                    std::fill(acc.begin(), acc.end(), 0.0f);
                    for (int k = 0; k < n; ++k) {
                        horizontal(first + k, mid);
                        const __m128 wk = _mm_set1_ps(w[k]);
                        for (size_t i = 0; i < acc.size(); i += 4)
                            _mm_storeu_ps(acc.data() + i, _mm_add_ps(_mm_loadu_ps(acc.data() + i), _mm_mul_ps(wk, _mm_loadu_ps(mid + i))));
                    }
                    toBytes(acc.data(), 1, nullptr, dw, bytes.data());
                } else {
                    taps.resize(size_t(n));
                    for (int k = 0; k < n; ++k) taps[size_t(k)] = mid + size_t(first + k - s0) * rowFloats;
                    toBytes(w, n, taps.data(), dw, bytes.data());
                }
                row(int(y), bytes.data());
            }
            y0 = y1;
        }
    });
}

std::vector<uint8_t> resample(const uint8_t* src, int sw, int sh, int dw, int dh, Interpolation q)
{
    std::vector<uint8_t> out(size_t(dw) * size_t(dh) * 4);
    if (sw == dw && sh == dh) {
        std::memcpy(out.data(), src, out.size());
        return out;
    }
    resampleRows(src, sw, sh, dw, dh, q, [&](int y, const uint8_t* bytes) {
        std::memcpy(out.data() + size_t(y) * size_t(dw) * 4, bytes, size_t(dw) * 4);
    });
    return out;
}

} // namespace

std::vector<uint8_t> resampleARGB(const uint8_t* src, int sw, int sh, int dw, int dh)
{
    return resample(src, sw, sh, dw, dh, Interpolation::High);
}

namespace {

// Where a picture lands: the rounded rectangle, or nothing for an empty or absurd one (memory
// stays bounded by refusing those).
bool targetRect(const Image& image, const QRectF& rect, int& x0, int& y0, int& dw, int& dh)
{
    x0 = int(std::lround(rect.left()));
    y0 = int(std::lround(rect.top()));
    dw = int(std::lround(rect.right())) - x0;
    dh = int(std::lround(rect.bottom())) - y0;
    if (dw <= 0 || dh <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return false;
    return int64_t(dw) * dh <= int64_t(1) << 31;
}

// The last few small copies of pictures drawn through drawSharedImage. A picture is known by its
// own shared record (a weak reference keeps that record's address from being reused), so a
// freed picture never answers for a new one.
struct ScaledCopy {
    std::weak_ptr<const Image> source;
    int width = 0, height = 0;
    Interpolation quality = Interpolation::High;
    std::shared_ptr<const std::vector<uint8_t>> pixels;
};
constexpr size_t kScaledCopies = 4;
constexpr int64_t kScaledCopyMaxPixels = int64_t(1) << 19;
std::mutex g_scaledMutex;
std::vector<ScaledCopy> g_scaledCopies; // most recent last

bool sameRecord(const std::weak_ptr<const Image>& a, const ImagePtr& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

void BitmapContext::drawImage(const Image& image, const QRectF& rect)
{
    int x0, y0, dw, dh;
    if (!targetRect(image, rect, x0, y0, dw, dh)) return;
    // A picture drawn at its own size is read as it is, without a resampled copy.
    if (dw == image.pixelWidth() && dh == image.pixelHeight()) {
        blendOver(image.data(), x0, y0, dw, dh);
        return;
    }
    // Each resampled row goes straight onto its row of the bitmap: no picture-size copy between.
    resampleRows(image.data(), image.pixelWidth(), image.pixelHeight(), dw, dh, m_quality,
                 [&](int y, const uint8_t* bytes) { blendRow(bytes, x0, y0 + y, dw); });
}

void drawnRows(const Image& image, int dw, int dh, Interpolation q, const std::function<void(int y, const uint8_t* bytes)>& row)
{
    const int sw = image.pixelWidth(), sh = image.pixelHeight();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (dw != sw || dh != sh) {
        resampleRows(image.data(), sw, sh, dw, dh, q, row);
        return;
    }
    Parallel::forRanges(dh, Parallel::grainFor(dh), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) row(int(y), image.data() + size_t(y) * size_t(image.bytesPerRow()));
    });
}

void BitmapContext::drawSharedImage(const ImagePtr& image, const QRectF& rect)
{
    int x0, y0, dw, dh;
    if (!image || !targetRect(*image, rect, x0, y0, dw, dh)) return;
    if ((dw == image->pixelWidth() && dh == image->pixelHeight()) || int64_t(dw) * dh > kScaledCopyMaxPixels) {
        drawImage(*image, rect);
        return;
    }
    std::shared_ptr<const std::vector<uint8_t>> pixels;
    {
        std::lock_guard<std::mutex> lock(g_scaledMutex);
        std::erase_if(g_scaledCopies, [](const ScaledCopy& c) { return c.source.expired(); });
        for (const ScaledCopy& c : g_scaledCopies)
            if (c.width == dw && c.height == dh && c.quality == m_quality && sameRecord(c.source, image)) pixels = c.pixels;
    }
    if (!pixels) {
        pixels = std::make_shared<const std::vector<uint8_t>>(
            resample(image->data(), image->pixelWidth(), image->pixelHeight(), dw, dh, m_quality));
        std::lock_guard<std::mutex> lock(g_scaledMutex);
        if (g_scaledCopies.size() >= kScaledCopies) g_scaledCopies.erase(g_scaledCopies.begin());
        g_scaledCopies.push_back({image, dw, dh, m_quality, pixels});
    }
    blendOver(pixels->data(), x0, y0, dw, dh);
}

void BitmapContext::blendOver(const uint8_t* scaledData, int x0, int y0, int dw, int dh)
{
    for (int y = 0; y < dh; ++y) blendRow(scaledData + size_t(y) * size_t(dw) * 4, x0, y0 + y, dw);
}

void BitmapContext::blendRow(const uint8_t* row, int x0, int y, int dw)
{
    if (y < 0 || y >= m_height) return;
    const int cx0 = std::max(0, x0), cx1 = std::min(m_width, x0 + dw);
    const uint8_t* s = row + size_t(cx0 - x0) * 4;
    uint8_t* d = m_data + (size_t(y) * m_width + cx0) * 4;
    for (int x = cx0; x < cx1; ++x, s += 4, d += 4) {
        unsigned sa = s[0];
        if (sa == 255) {
            std::memcpy(d, s, 4);
        } else if (sa != 0 || s[1] || s[2] || s[3]) {
            unsigned inv = 255 - sa;
            for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::min(255u, s[c] + (d[c] * inv + 127) / 255));
        }
    }
}

void BitmapContext::fillRect(const QRectF& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    int x0 = std::max(0, int(std::lround(rect.left()))), y0 = std::max(0, int(std::lround(rect.top())));
    int x1 = std::min(m_width, int(std::lround(rect.right()))), y1 = std::min(m_height, int(std::lround(rect.bottom())));
    if (x1 <= x0 || y1 <= y0) return;
    std::vector<uint8_t> line(size_t(x1 - x0) * 4);
    for (size_t i = 0; i < line.size(); i += 4) {
        line[i] = a;
        line[i + 1] = r;
        line[i + 2] = g;
        line[i + 3] = b;
    }
    // A whole picture's worth of rows: copied in bands on every core.
    Parallel::forRanges(y1 - y0, Parallel::grainFor(y1 - y0), [&](int64_t k0, int64_t k1) {
        for (int64_t k = k0; k < k1; ++k)
            std::memcpy(m_data + (size_t(y0 + k) * m_width + x0) * 4, line.data(), line.size());
    });
}

void BitmapContext::clear()
{
    std::memset(m_data, 0, size_t(m_width) * m_height * 4);
}

ImagePtr BitmapContext::makeImage(QSizeF pointSize) const
{
    return Image::fromARGB(m_data, m_width, m_height, m_width * 4, pointSize);
}
