#pragma once
// Per-pixel building blocks of the effects: blend modes on float colours (the lower layer is
// always the first operand), colour-space conversions, saturation, and neighbourhood kernels
// that read a run's pixels.
//
// Precision is part of the look: squares of single channels are single precision, the rest of a
// blend is computed in double and rounded to float once at the end. Nothing here clamps unless
// it says so, because the render driver clamps every channel of an effect's answer.
#include "PostProcess/Additional/rgb.h"
#include "PostProcess/RenderRun.h"
#include "PostProcess/Additional/Lanes.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class Image;

// ---------------------------------------------------------------- scalar helpers

inline double smoothstep(double edge0, double edge1, double x)
{
    if (x < edge0) return 0;
    if (x >= edge1) return 1;
    double t = (x - edge0) / (edge1 - edge0);
    return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- blend modes

namespace pixel_detail {
template <class F>
inline rgb_t perChannel(rgb_t a, rgb_t b, F f)
{
    return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b)};
}
}

inline rgb_t blend_darken(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) { return std::min(x, y); });
}

inline rgb_t blend_lighten(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) { return std::max(x, y); });
}

inline rgb_t blend_difference(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) { return std::fabs(x - y); });
}

inline rgb_t blend_add(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) { return x + y; });
}

inline rgb_t blend_screen(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) { return float(1.0 - (1.0 - x) * (1.0 - y)); });
}

inline rgb_t blend_overlay(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) {
        return x < 0.5f ? float(2.0 * x * y) : float(1.0 - 2.0 * (1.0 - x) * (1.0 - y));
    });
}

inline rgb_t blend_soft_light(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) {
        if (y < 0.5f) return float(2.0 * x * y + double(x * x) * (1.0 - 2.0 * y));
        return float(2.0 * x * (1.0 - y) + std::sqrt(double(x)) * (2.0 * y - 1.0));
    });
}

// The soft-light formula with the operands exchanged; kept because looks were tuned on it.
inline rgb_t blend_hard_light(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) {
        if (x < 0.5f) return float(2.0 * x * y + double(y * y) * (1.0 - 2.0 * x));
        return float(2.0 * y * (1.0 - x) + std::sqrt(double(y)) * (2.0 * x - 1.0));
    });
}

// The classic hard light.
inline rgb_t blend_hard_light2(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) {
        if (y > 0.5f) return float(1.0 - (1.0 - 2.0 * (y - 0.5)) * (1.0 - x));
        return float(2.0 * x * y);
    });
}

inline rgb_t blend_linear_light(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, [](float x, float y) {
        if (y < 0.5f) return float(std::max(0.0, x + 2.0 * y - 1.0));
        return float(std::min(1.0, x + 2.0 * (y - 0.5)));
    });
}

inline float blend_color_burn_channel(float x, float y)
{
    if (y == 0) return 0;
    return float(std::max(0.0, 1.0 - (1.0 - x) / y));
}

inline float blend_color_dodge_channel(float x, float y)
{
    if (y == 1) return 1;
    return float(std::min(1.0, x / (1.0 - y)));
}

inline rgb_t blend_color_burn(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, blend_color_burn_channel);
}

inline rgb_t blend_color_dodge(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, blend_color_dodge_channel);
}

inline float blend_vivid_light_channel(float x, float y)
{
    if (y < 0.5f) {
        double t = 2.0 * y;
        if (t == 0) return 0;
        return float(std::max(0.0, 1.0 - (1.0 - x) / t));
    }
    double t = 2.0 * (y - 0.5);
    if (t == 1) return 1;
    return float(std::min(1.0, x / (1.0 - t)));
}

inline rgb_t blend_vivid_light(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b, blend_vivid_light_channel);
}

inline rgb_t blend_hard_mix(rgb_t a, rgb_t b)
{
    return pixel_detail::perChannel(a, b,
                                    [](float x, float y) { return blend_vivid_light_channel(x, y) < 0.5f ? 0.0f : 1.0f; });
}

inline rgb_t blend_alpha(rgb_t a, rgb_t b, float k)
{
    return pixel_detail::perChannel(a, b, [k](float x, float y) { return float(double(x) * k + double(y) * (1.0 - k)); });
}

// HLS hue and saturation of a with the HLS lightness of b.
rgb_t blend_luminocity(rgb_t a, rgb_t b);

// ---------------------------------------------------------------- colour spaces

// Hue, saturation and lightness packed into r, g, b, each 0..1.
// Inline: per-pixel formulas convert every pixel.
inline rgb_t RGBToHSL(rgb_t c)
{
    float mx = std::max(c.r, std::max(c.g, c.b));
    float mn = std::min(c.r, std::min(c.g, c.b));
    float l = (mx + mn) / 2;
    float d = mx - mn;
    if (d == 0) return {0, 0, l};
    float s = l < 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
    // Only the two terms of the hue's sector are worked out: each costs two double divisions.
    auto term = [&](float v) { return float(((double(mx) - v) / 6 + double(d) / 2) / d); };
    float h;
    if (c.r == mx)
        h = term(c.b) - term(c.g);
    else if (c.g == mx)
        h = float(1.0 / 3 + term(c.r) - term(c.b));
    else
        h = float(2.0 / 3 + term(c.g) - term(c.r));
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    return {h, s, l};
}

inline float HueToRGB(float m1, float m2, float t)
{
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    if (6 * t < 1) return m1 + (m2 - m1) * 6 * t;
    if (2 * t < 1) return m2;
    if (3 * t < 2) return float(m1 + (m2 - m1) * (2.0 / 3 - t) * 6);
    return m1;
}

inline rgb_t HSLToRGB(rgb_t hsl)
{
    float h = hsl.r, s = hsl.g, l = hsl.b;
    if (s == 0) return {l, l, l};
    float m2 = l < 0.5f ? l * (1 + s) : (l + s) - s * l;
    float m1 = 2 * l - m2;
    return {HueToRGB(m1, m2, float(h + 1.0 / 3)), HueToRGB(m1, m2, h), HueToRGB(m1, m2, float(h - 1.0 / 3))};
}


// HLS over 8-bit channels; they answer 1 whatever happens.
int Color_RgbToHls(unsigned r, unsigned g, unsigned b, float* hue, float* lightness, float* saturation);
int Color_HlsToRgb(unsigned* r, unsigned* g, unsigned* b, float hue, float lightness, float saturation);
int Color_HueToRgb(float* out, float m1, float m2, float t);

// s = 1 keeps the colour, 0 gives grey, above 1 saturates. The grey weights add up to 1.03.
inline rgb_t do_saturation(rgb_t c, float s)
{
    float grey = float(0.33 * c.r + 0.59 * c.g + 0.11 * c.b);
    return {grey + (c.r - grey) * s, grey + (c.g - grey) * s, grey + (c.b - grey) * s};
}

// ---------------------------------------------------------------- kernels over the working bitmap

// Mean of the eight neighbours r pixels away; those outside the bitmap are skipped (black when
// none is inside).
rgb_t do_blur(const SourcePixels& src, int x, int y, float r);

// do_blur over one picture row, for row loops: the rows r above, at and r below row y are found
// once, and mean(x) answers do_blur_data(data, width, height, x, y, r) for any x of the row (the
// same taps in the same order, so the same bytes).
struct BlurRing {
    const uint8_t* rows[3] = {nullptr, nullptr, nullptr}; // null outside the bitmap
    int width = 0;
    float r = 0;
    size_t bpp = 4;

    BlurRing() = default;
    BlurRing(const uint8_t* data, int width_, int height, int y, float r_) : width(width_), r(r_)
    {
        if (!data) return;
        for (int j = 0; j < 3; ++j) {
            const int sy = int(float(j - 1) * r + float(y));
            if (sy >= 0 && sy < height) rows[j] = data + size_t(sy) * size_t(width) * bpp;
        }
    }
    // The ring of a run's pixels.
    static BlurRing ofBitmap(const SourcePixels& src, int y, float r)
    {
        if (src.empty()) return {};
        return BlurRing(src.data, src.width, src.height, y, r);
    }

    rgb_t mean(int x) const
    {
        // The channels of a tap are summed side by side, each lane as the channel on its own.
        const lanes::f4 kByte = lanes::splat(0.003921569f);
        const int sx[3] = {int(float(-1) * r + float(x)), int(float(0) * r + float(x)), int(float(1) * r + float(x))};
        lanes::f4 sum = lanes::splat(0);
        int count = 0;
        for (int j = 0; j < 3; ++j) {
            if (!rows[j]) continue;
            for (int i = 0; i < 3; ++i) {
                if (i == 1 && j == 1) continue;
                if (sx[i] < 0 || sx[i] >= width) continue;
                sum += lanes::bytes(rows[j] + size_t(sx[i]) * bpp) * kByte;
                ++count;
            }
        }
        if (count == 0) return {};
        const float k = 1.0f / float(count);
        return {sum[1] * k, sum[2] * k, sum[3] * k};
    }
};
// The same over any 4-byte-per-pixel buffer of width × height pixels.
rgb_t do_blur_data(const uint8_t* data, int width, int height, int x, int y, float r);
// Mean of the 2r × 2r block from (x − r, y − r), edges repeated; r ≤ 0 answers the pixel itself.
rgb_t do_blur2(const SourcePixels& src, int x, int y, int r);
// Mean of every step-th pixel of the block around (x, y), in integers; black when no sample lies
// inside the bitmap.
rgb_t do_blur3(const SourcePixels& src, int x, int y, int r, int step);
// Sobel edge strength 0..1 of the eight samples r pixels away, optionally jittered by factors
// between lo and hi drawn from the `random` stream.
float do_edge_detection(const SourcePixels& src, int x, int y, bool jitter, float r, float lo, float hi);

// do_edge_detection without jitter over one picture row of the working bitmap, for row loops:
// the clamped rows r above, at and r below row y are found once, and strength(x) answers
// do_edge_detection(x, y, false, r, ...) for any x of the row.
struct EdgeRing {
    const uint8_t* rows[3] = {nullptr, nullptr, nullptr}; // all null: no bitmap, strength 0
    int width = 0;
    float r = 0;

    EdgeRing(const SourcePixels& src, int y, float r_) : r(r_)
    {
        if (src.empty()) return;
        width = src.width;
        for (int j = 0; j < 3; ++j) rows[j] = src.at(0, std::clamp(int(float(j - 1) * r + float(y)), 0, src.height - 1));
    }

    float strength(int x) const
    {
        if (!rows[0]) return 0;
        const size_t bpp = 4;
        int sx[3];
        for (int i = 0; i < 3; ++i) sx[i] = std::clamp(int(float(i - 1) * r + float(x)), 0, width - 1);
        int s[8], n = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                if (i == 1 && j == 1) continue;
                const uint8_t* p = rows[j] + size_t(sx[i]) * bpp;
                s[n++] = (p[1] + p[2] + p[3]) / 3;
            }
        const int gx = (s[2] + 2 * s[4] + s[7]) - (s[0] + 2 * s[3] + s[5]);
        const int gy = (s[5] + 2 * s[6] + s[7]) - (s[0] + 2 * s[1] + s[2]);
        const float v = std::sqrt(float(gx * gx + gy * gy)) * 0.003921569f;
        return std::clamp(v, 0.0f, 1.0f);
    }
};
float do_test_edge_detection(const SourcePixels& src, int x, int y, bool jitter, float r, float lo, float hi);
rgb_t get_blur_pixel(const SourcePixels& src, int x, int y);
rgb_t get_flat(const SourcePixels& src, int x0, int y0, int x1, int y1, bool want_max);

struct region_info_t {
    float mean_r = 0, mean_g = 0, mean_b = 0;
    float var_r = 0, var_g = 0, var_b = 0;
};
void get_region_info(const SourcePixels& src, region_info_t* out, int x0, int y0, int x1, int y1);
rgb_t do_kuwahara(const SourcePixels& src, int x, int y);
rgb_t do_sharpen(const SourcePixels& src, int x, int y);

// A copy of the image's bytes (A, R, G, B, stride width × 4).
std::vector<uint8_t> CopyImagePixels(const Image& image);
