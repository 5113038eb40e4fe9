/*
 * These are three tone effects plus integer colour conversions between RGB and HSV. Each effect
 * copies what it needs from its parameters into members in prepare_for_process, and
 * process_pixel_x then reads those members and the source picture. Preparation therefore has to
 * finish before the first pixel is asked for. The poster grid does the most work: it picks a
 * quarter, reads the picture at half size there and mixes it with that quarter's colour.
 */
#include "PostProcess/PostProcesses/PP_ToneExtras.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

// All divisions are integer and truncate. For 162, 128, 101 the spread is 61, so saturation is 255
// * 61 / 162 = 96, hue is 60 * 27 / 61 = 26 and value is 162.
void getHsv2(int r, int g, int b, int* h, int* s, int* v)
{
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int delta = mx - mn;
    *v = mx;
    *s = mx ? 255 * delta / mx : 0;
    // A grey has no hue, and returning here also keeps delta from dividing by zero below.
    if (delta == 0) {
        *h = -1;
        return;
    }
    int hue;
    if (mx == r)
        hue = 60 * (g - b) / delta;
    else if (mx == g)
        hue = 120 + 60 * (b - r) / delta;
    else
        hue = 240 + 60 * (r - g) / delta;
    // Red as the maximum with blue above green gives a negative angle: 200, 0, 100 yields -30,
    // which becomes 330.
    if (hue < 0) hue += 360;
    *h = hue % 360;
}

// Value and saturation are clamped, while any negative hue counts as grey, matching the -1 from
// getHsv2. Truncation makes the round trip inexact: hue 26, saturation 96, value 162 comes back as
// 162, 127, 101 where green started at 128.
uint32_t hsvToRGB2(int h, int s, int v)
{
    v = std::clamp(v, 0, 255);
    s = std::clamp(s, 0, 255);
    int r, g, b;
    if (h < 0 || s == 0) {
        r = g = b = v;
    } else {
        h %= 360;
        const int i = h / 60, f = h % 60;
        // p is the lowest channel, q falls and t rises across a 60 degree sector; the switch hands
        // them out by sector.
        const int p = v * (255 - s) / 255;
        const int q = v * (255 * 60 - s * f) / (255 * 60);
        const int t = v * (255 * 60 - s * (60 - f)) / (255 * 60);
        switch (i) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
        }
    }
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

rgb_t make_pixel(float r, float g, float b)
{
    return {r, g, b};
}

// ---- "Brightness"

PostProcessParameter* PP_BrighterImage::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Brightness"), 0.1, 3.0, 1.4);
}

void PP_BrighterImage::prepare_for_process(const RenderRun& run)
{
    m_brightness = run.param_1()->value();
}

rgb_t PP_BrighterImage::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const rgb_t s = formula::sourcePixel(run, x, y);
    // Nothing limits the product here: 0.8 at the default 1.4 gives 1.12.
    return {float(s.r * m_brightness), float(s.g * m_brightness), float(s.b * m_brightness)};
}

// ---- "Test1"

PostProcessParameter* PP_Eff1::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 0.0, 1.0, 1.0);
}

void PP_Eff1::prepare_for_process(const RenderRun&)
{
    int v = 0;
    getHsv2(162, 128, 101, &sepiaH, &sepiaS, &v);
}

rgb_t PP_Eff1::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    return formula::sourcePixel(run, x, y);
}

// ---- "Art Quad 1" .. "Art Quad 10"
//
// The quarters' colours and the blend per variant are our own choice: four strong poster colours
// per variant, each mixed with its quarter by one blend routine.

namespace {

enum class QuadBlend { VividLight, Darken, HardLight, Difference, Lighten, Luminosity, Posterized, Edges };

// One poster variant: how the picture is mixed, the colour of each quarter and the optional
// dividing band.
struct QuadStyle {
    QuadBlend blend;
    rgb_t colours[4]; // top left, top right, bottom left, bottom right
    int band;         // −1 none, else the band's grey level 0..2 (black, grey 0.5, white)
};

// Indexed by m_type, so the row order must match the numbers shown by get_name.
const QuadStyle kQuadStyles[10] = {
    {QuadBlend::VividLight, {{0.95f, 0.25f, 0.2f}, {1.0f, 0.85f, 0.15f}, {0.2f, 0.75f, 0.95f}, {0.85f, 0.25f, 0.8f}}, -1},
    {QuadBlend::Darken, {{0.9f, 0.4f, 0.4f}, {0.4f, 0.8f, 0.5f}, {0.4f, 0.5f, 0.9f}, {0.9f, 0.8f, 0.3f}}, 2},
    {QuadBlend::HardLight, {{0.8f, 0.2f, 0.5f}, {0.2f, 0.6f, 0.8f}, {0.9f, 0.6f, 0.1f}, {0.3f, 0.8f, 0.3f}}, 1},
    {QuadBlend::Difference, {{0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f}, {0.1f, 0.1f, 0.9f}, {0.9f, 0.9f, 0.1f}}, -1},
    {QuadBlend::Lighten, {{0.5f, 0.1f, 0.3f}, {0.1f, 0.3f, 0.5f}, {0.4f, 0.3f, 0.0f}, {0.0f, 0.4f, 0.3f}}, 2},
    {QuadBlend::Luminosity, {{1.0f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.4f}, {0.3f, 0.5f, 1.0f}, {1.0f, 0.9f, 0.3f}}, 0},
    {QuadBlend::Posterized, {{1.0f, 0.35f, 0.35f}, {1.0f, 0.9f, 0.3f}, {0.35f, 0.8f, 1.0f}, {0.7f, 0.4f, 1.0f}}, 2},
    {QuadBlend::Edges, {{0.9f, 0.2f, 0.3f}, {0.2f, 0.5f, 0.9f}, {0.2f, 0.7f, 0.3f}, {0.95f, 0.6f, 0.1f}}, 2},
    {QuadBlend::VividLight, {{0.7f, 0.85f, 0.95f}, {0.95f, 0.75f, 0.85f}, {0.8f, 0.95f, 0.7f}, {0.95f, 0.9f, 0.7f}}, 1},
    {QuadBlend::HardLight, {{0.6f, 0.0f, 0.2f}, {0.0f, 0.3f, 0.6f}, {0.0f, 0.5f, 0.2f}, {0.6f, 0.4f, 0.0f}}, 1},
};

} // namespace

QString PP_ArtQuad::get_name()
{
    if (m_type < 0 || m_type > 9) return QStringLiteral("none");
    return QStringLiteral("Art Quad %1").arg(m_type + 1);
}

PostProcessParameter* PP_ArtQuad::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Width"), 5.0, 30.0, 10.0);
}

void PP_ArtQuad::prepare_for_process(const RenderRun& run)
{
    m_width_px = float(run.param_1()->value());
}

rgb_t PP_ArtQuad::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const int W = m_width, H = m_height;
    if (W <= 0 || H <= 0) return {};
    // Variants outside 0 to 9 are named "none" but still render, as the nearest valid style.
    const QuadStyle& style = kQuadStyles[std::clamp(m_type, 0, 9)];
    if (style.band >= 0) {
        const float half = m_width_px / 2.0f;
        // The band covers both outer edges and the middle. With width 10 on 100 pixels, that is 0
        // to 4, 95 to 99 and 46 to 54.
        auto inBand = [half](int p, int size) {
            return p < half || p >= size - half || std::fabs(float(p) - float(size) / 2.0f) < half;
        };
        if (inBand(x, W) || inBand(y, H)) {
            const float g = style.band * 0.5f;
            return {g, g, g};
        }
    }
    const bool right = x >= W / 2, bottom = y >= H / 2;
    // Doubling the position fits the whole picture into each quarter by skipping every other
    // pixel. At width 100, x = 75 lies in the right half and reads column 50.
    const int sx = std::min(2 * x - (right ? W : 0), W - 1), sy = std::min(2 * y - (bottom ? H : 0), H - 1);
    const rgb_t po = formula::sourcePixel(run, sx, sy);
    const rgb_t tint = style.colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
    switch (style.blend) {
    case QuadBlend::VividLight: return blend_vivid_light(po, tint);
    case QuadBlend::Darken: return blend_darken(po, tint);
    case QuadBlend::HardLight: return blend_hard_light(po, tint);
    case QuadBlend::Difference: return blend_difference(po, tint);
    case QuadBlend::Lighten: return blend_lighten(po, tint);
    case QuadBlend::Luminosity: return blend_luminocity(tint, po);
    case QuadBlend::Posterized: {
        // Brightness drops to a multiple of a quarter, so 0.6 becomes 0.5; full tint needs a
        // weighted sum of 1.
        const float l = std::floor((0.3f * po.r + 0.59f * po.g + 0.11f * po.b) * 4.0f) / 4.0f;
        return {l * tint.r, l * tint.g, l * tint.b};
    }
    case QuadBlend::Edges: {
        // Detection runs at the sampled position, not at x and y, so the lines fit the shrunken
        // picture. A result of 0 leaves the full tint.
        const float e = 1.0f - do_edge_detection(run, sx, sy, false, 2.0f, 1.0f, 1.0f);
        return {e * tint.r, e * tint.g, e * tint.b};
    }
    }
    return po;
}
