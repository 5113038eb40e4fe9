#include "PostProcess/Additional/Halftone.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/FloodFill.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const float kByte = 1.0f / 255.0f;
// Screen angles of the red, green and blue dots.
const float angles[3] = {0.2617994f, 1.3089969f, 0.0f};

// Marks the region's pixels with 1 in byte 0 and sums the source colour under them.
class CPixelProcessorAveragedCollect : public CPixelProcessorBase {
public:
    CPixelProcessorAveragedCollect(uint8_t* marker, int width, int height, int bypr, const uint8_t* src, int src_bypr)
        : CPixelProcessorBase(marker, width, height, bypr), m_src(src), m_src_bypr(src_bypr)
    {
    }
    void putPixel(int x, int y, uint32_t)
    {
        if (!inside(x, y)) return;
        m_buffer[size_t(y) * size_t(m_bypr) + size_t(x) * 4] = 1;
        const uint8_t* s = m_src + size_t(y) * size_t(m_src_bypr) + size_t(x) * 4;
        sum_r += s[1];
        sum_g += s[2];
        sum_b += s[3];
        ++count;
    }
    uint64_t sum_r = 0, sum_g = 0, sum_b = 0, count = 0;

private:
    const uint8_t* m_src;
    int m_src_bypr;
};

// Darkens the byte at p of a dot of radius s and level L, d (in radii) from its centre.
inline void inkDot(uint8_t* p, float L, float d, float s)
{
    if (!(L >= d)) return;
    const float e = (L - d) * s;
    const float f = e <= 2.0f ? 1.0f - e / 2.0f : 0.0f;
    *p = halftone_stored(float(*p) * kByte * f);
}

// A dot of a whole number of pixels in radius h: every position it reads is its centre plus a
// whole offset, exactly, and the distance of each from the centre is the same float in every
// dot (`d`, n × n, worked out by paintDot's operations): only the sums and the darkening remain.
struct WholeDot {
    explicit WholeDot(float s) : n(int(2.0f * s)), h(int(s)), d(size_t(n) * size_t(n))
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float dx = s - float(i), dy = s - float(j);
                d[size_t(j) * size_t(n) + size_t(i)] = std::sqrt(dx * dx + dy * dy) / s;
            }
    }
    // Sizes where float(p) + i − s is exact for every position p of a picture.
    static bool fits(float s) { return s == std::floor(s) && s <= 4096.0f; }
    int n, h;
    std::vector<float> d;
};

void paintWholeDot(const uint8_t* src, uint8_t* dst, int width, int height, int ch, int px, int py, float s,
                   const WholeDot& w, int y0, int y1)
{
    const size_t bypr = size_t(width) * 4;
    const int top = py - w.h, left = px - w.h;
    const int r0 = std::max(top, 0), r1 = std::min(top + w.n, height);
    const int c0 = std::max(left, 0), c1 = std::min(left + w.n, width);
    int sum = 0, count = 0;
    for (int row = r0; row < r1; ++row)
        for (int col = c0; col < c1; ++col) sum += src[row * bypr + size_t(col) * 4 + ch];
    count = std::max(0, r1 - r0) * std::max(0, c1 - c0);
    if (count == 0) return;
    const int m = sum / count;
    const float L = (255.0f - float(m) / 2.0f) / 255.0f;
    for (int row = std::max(r0, y0), end = std::min(r1, y1); row < end; ++row) {
        const float* dr = w.d.data() + size_t(row - top) * size_t(w.n);
        for (int col = c0; col < c1; ++col) {
            const float d = dr[col - left];
            inkDot(dst + row * bypr + size_t(col) * 4 + ch, L, d, s);
        }
    }
}

// A dot whose positions are all exact in float: s has so few fraction bits that float(p) + i − s
// is exact for every position p about the picture, so the distance of the dot's pixel (i, j) from
// its centre is the same float in every dot (`d`, n × n, worked out by paintDot's operations on
// the exact differences). Only the rows and columns, n of each, are worked out per dot.
struct ExactDot {
    ExactDot(float s, int width, int height)
    {
        const float cell = 2.0f * s;
        while (float(n) < cell) ++n;
        // The fraction bits of s, and whether the largest position with them still fits a float.
        int bits = 0;
        while (bits < 24 && std::ldexp(double(s), bits) != std::floor(std::ldexp(double(s), bits))) ++bits;
        const double reach = double(std::max(width, height)) + 3.0 * double(s) + 2.0;
        exact = bits < 24 && std::ldexp(reach, bits) < double(1 << 24);
        if (!exact) return;
        d.resize(size_t(n) * size_t(n));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float dx = s - float(i), dy = s - float(j);
                d[size_t(j) * size_t(n) + size_t(i)] = std::sqrt(dx * dx + dy * dy) / s;
            }
    }
    int n = 0;
    bool exact = false;
    std::vector<float> d;
};

// One dot of a screen: the mean of its channel under the cell, then the pixels of rows y0..y1
// within the dot's radius darkened. The distances come from the table of an exact dot, else each
// is worked out; `at` holds 2n ints of scratch.
void paintDot(const uint8_t* src, uint8_t* dst, int width, int height, int ch, int px, int py, float s,
              const ExactDot& t, int* at, int y0, int y1)
{
    const float half = s;
    const int n = t.n;
    const size_t bypr = size_t(width) * 4;
    int* rows = at;
    int* cols = at + n;
    for (int j = 0; j < n; ++j) rows[j] = int(float(py) + float(j) - half);
    for (int i = 0; i < n; ++i) cols[i] = int(float(px) + float(i) - half);
    int sum = 0, count = 0;
    for (int j = 0; j < n; ++j) {
        const int row = rows[j];
        if (row < 0 || row >= height) continue;
        for (int i = 0; i < n; ++i) {
            const int col = cols[i];
            if (col < 0 || col >= width) continue;
            sum += src[row * bypr + size_t(col) * 4 + ch];
            ++count;
        }
    }
    if (count == 0) return;
    const int m = sum / count;
    const float L = (255.0f - float(m) / 2.0f) / 255.0f;
    for (int j = 0; j < n; ++j) {
        const int row = rows[j];
        if (row < y0 || row >= y1) continue;
        const float* dr = t.exact ? t.d.data() + size_t(j) * size_t(n) : nullptr;
        for (int i = 0; i < n; ++i) {
            const int col = cols[i];
            if (col < 0 || col >= width) continue;
            float d;
            if (dr) {
                d = dr[i];
            } else {
                const float dx = float(px) - (float(px) + float(i) - half), dy = float(py) - (float(py) + float(j) - half);
                d = std::sqrt(dx * dx + dy * dy) / s;
            }
            inkDot(dst + row * bypr + size_t(col) * 4 + ch, L, d, s);
        }
    }
}

// One channel's screen of color_halftone on rows y0..y1: the dots of the rotated grid whose
// centres fall within s of the picture. Along a line of the grid both centre coordinates only
// grow (cos and sin of every screen angle are at least 0, and rounding and truncation keep the
// order), so the dots inside are one run of the line, found by halving instead of testing every
// position.
void halftoneScreen(const uint8_t* src, uint8_t* dst, int width, int height, int c, float s,
                    const std::vector<float>& at, int y0, int y1)
{
    const float cell = 2.0f * s;
    const float ca = std::cos(angles[c]), sa = std::sin(angles[c]);
    const int ch = c + 1;
    const bool whole = WholeDot::fits(s);
    const WholeDot dot(whole ? s : 0.0f);
    const ExactDot exact(whole ? 0.0f : s, width, height);
    std::vector<int> scratch(size_t(2) * size_t(exact.n));
    for (const float v : at) {
        auto pxAt = [&](float u) { return int(u * ca - v * sa); };
        auto pyAt = [&](float u) { return int(u * sa + v * ca); };
        // First position with both coordinates reaching the picture and the dot reaching row
        // y0, first past them or past row y1 (a dot spans fewer than cell + 1 rows about py).
        const float top = float(y0) - cell - 2.0f, bottom = float(y1) + cell + 2.0f;
        const auto first = std::partition_point(at.begin(), at.end(), [&](float u) {
            return pxAt(u) < -s || pyAt(u) < -s || pyAt(u) < top;
        });
        const auto last = std::partition_point(first, at.end(), [&](float u) {
            return !(pxAt(u) >= width + s || pyAt(u) >= height + s || pyAt(u) >= bottom);
        });
        for (auto it = first; it != last; ++it) {
            const int px = pxAt(*it), py = pyAt(*it);
            if (px < -s || px >= width + s || py >= height + s || py < -s) continue;
            if (whole) paintWholeDot(src, dst, width, height, ch, px, py, s, dot, y0, y1);
            else paintDot(src, dst, width, height, ch, px, py, s, exact, scratch.data(), y0, y1);
        }
    }
}

} // namespace

void color_halftone(const uint8_t* src, uint8_t* dst, int width, int height, float size)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    const float s = size < 1.0f ? 1.0f : size;
    const float cell = 2.0f * s, step = 0.75f * cell;
    const float D = std::sqrt(float(int64_t(width) * width + int64_t(height) * height));
    const size_t bypr = size_t(width) * 4;
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* d = dst + size_t(y) * bypr;
            for (int x = 0; x < width; ++x) d[x * 4 + 1] = d[x * 4 + 2] = d[x * 4 + 3] = 255;
        }
    });
    // The screen positions u (and v) run through the same floats, added step by step, on every
    // line of every screen.
    std::vector<float> at;
    for (float u = -D; u < D; u += step) at.push_back(u);
    // Each screen writes only its own channel's byte, and each band of rows only its own rows,
    // still in the order of the dots (they overlap, and each darkens what the one before left):
    // screens and bands run side by side.
    const int bands = int(std::min<int64_t>(height, 4 * Parallel::threadCount()));
    Parallel::forRanges(int64_t(3) * bands, 1, [&](int64_t j0, int64_t j1) {
        for (int64_t j = j0; j < j1; ++j) {
            const int band = int(j % bands);
            halftoneScreen(src, dst, width, height, int(j / bands), s, at, int(int64_t(height) * band / bands),
                           int(int64_t(height) * (band + 1) / bands));
        }
    });
}

void flood_fill_average(const uint8_t* src, uint8_t* marker, int width, int height, int src_bypr, int marker_bypr, int x,
                        int y)
{
    CPixelProcessorAveragedCollect collect(marker, width, height, marker_bypr, src, src_bypr);
    const uint32_t seed = collect.getPixel(x, y);
    // The collecting fill marks with 1; its nominal value only has to differ from the seed's.
    auto first = std::make_unique<CFloodFill<CPixelProcessorAveragedCollect>>(collect, x, y, seed | 1u);
    first->process();
    if (collect.count == 0) return;
    const uint32_t r = uint32_t(collect.sum_r / collect.count), g = uint32_t(collect.sum_g / collect.count),
                   b = uint32_t(collect.sum_b / collect.count);
    const uint8_t bytes[4] = {2, uint8_t(r), uint8_t(g), uint8_t(b)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    CPixelProcessorBase paint(marker, width, height, marker_bypr);
    auto second = std::make_unique<CFloodFill<CPixelProcessorBase>>(paint, x, y, value);
    second->process();
}

void smart_posterize(const uint8_t* src, uint8_t* dst, int width, int height, int step, int blur, int contrast)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    if (step < 1) step = 1;
    const size_t bypr = size_t(width) * 4;
    fast_blur_argb(src, dst, width, height, int(bypr), int(bypr), blur - 1, blur - 1);
    // Each pixel on its own, bands of rows on every core.
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* p = dst + size_t(y) * bypr;
            for (int x = 0; x < width; ++x, p += 4) {
                for (int c = 1; c <= 3; ++c) {
                    int v = ((int(p[c]) - 128) * contrast + 32768) >> 8;
                    v = std::clamp(v, 0, 255);
                    p[c] = uint8_t(v - v % step);
                }
                p[0] = 0;
            }
        }
    });
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dst[y * bypr + size_t(x) * 4] == 0)
                flood_fill_average(src, dst, width, height, int(bypr), int(bypr), x, y);
}
