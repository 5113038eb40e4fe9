/*
 * Recolours a picture pixel by pixel. Each look first copies the run's sliders into its fields in
 * the preparation step, and the pixel step then reads the source pixel, applies its formula and
 * returns float channels. Those fields are only read while pixels are computed, so preparation has
 * to come first. The sepia look also fills a colour table there, using the two integer colour
 * conversions. Only the grained look limits its result to 0..1 here; the contrast steps of the
 * others can leave that range.
 */
#include "PostProcess/PostProcesses/ToningEffects.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "Foundation/Random.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>

using formula::sourcePixel;

void getHsv(unsigned r, unsigned g, unsigned b, int* h, int* s, int* v)
{
    if (!h || !s || !v) return;
    const unsigned mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *v = int(mx);
    // Black has no hue, and the saturation below divides by the maximum.
    if (mx == 0) {
        *s = 0;
        *h = -1;
        return;
    }
    const int d = int(mx - mn);
    *s = (d * 510 + int(mx)) / (2 * int(mx));
    // Greys stop here, because the hue formulas divide by d, which is 0 for them.
    if (*s == 0) {
        *h = -1;
        return;
    }
    const int R = int(r), G = int(g), B = int(b);
    // The largest channel picks the base angle: 240 for blue, 120 for green, 0 for red. When the
    // difference is negative, d is added and the base drops by 60, which keeps the numerator
    // positive so that adding d rounds to nearest. The reference 162, 128, 101 gives 3301 / 122 =
    // 27. The last case can round up to 360, as 255, 0, 1 does.
    if (std::max(r, g) < b) {
        *h = R > G ? ((R - G) * 120 + d) / (2 * d) + 240 : ((R - G + d) * 120 + d) / (2 * d) + 180;
    } else if (g > r) {
        *h = B > R ? ((B - R) * 120 + d) / (2 * d) + 120 : ((B - R + d) * 120 + d) / (2 * d) + 60;
    } else {
        *h = G >= B ? ((G - B) * 120 + d) / (2 * d) : ((G - B + d) * 120 + d) / (2 * d) + 300;
    }
}

int32_t hsvToRGB(int h, int s, int v)
{
    if (h < -1 || s > 255 || v > 255) return 0;
    auto pack = [](int r, int g, int b) { return int32_t((r & 255) | (g & 255) << 8 | (b & 255) << 16); };
    if (s == 0 || h == -1) return pack(v, v, v);
    // getHsv can answer 360, which would otherwise land in a seventh sector.
    if (h >= 360) h %= 360;
    // n is the 60° sector, 0 to 5, and f the degrees into it. In every sector one channel is v,
    // one is the minimum p and the third moves between them: falling (q) in odd sectors, rising
    // (t) in even ones.
    const int n = h / 60, f = h % 60;
    const int p = ((255 - s) * 2 * v + 255) / 510;
    if (n & 1) {
        const int q = ((15300 - f * s) * 2 * v + 15300) / 30600;
        switch (n) {
        case 1: return pack(q, v, p);
        case 3: return pack(p, q, v);
        default: return pack(v, p, q);
        }
    }
    // 15300 is 60 × 255, the full scale of degrees times saturation. Hue 27, saturation 96, value
    // 162 give p = 101 and t = 128, so the reference colour comes back exactly.
    const int t = ((15300 - (60 - f) * s) * 2 * v + 15300) / 30600;
    switch (n) {
    case 0: return pack(v, t, p);
    case 2: return pack(p, v, t);
    default: return pack(t, p, v);
    }
}

// ---- Sepia

void PP_Sepia::prepare_for_process(const RenderRun& run)
{
    int v = 0;
    getHsv(162, 128, 101, &sepiaH, &sepiaS, &v);
    m_amount = float(run.param_1()->value());
    // A pixel's value is a byte; its colour is looked up instead of converted once a pixel.
    for (int V = 0; V < 256; ++V) m_sepia[size_t(V)] = sepiaOfValue(V);
}

rgb_t PP_Sepia::sepiaOfValue(int V) const
{
    // Only the value varies; a V above 255 makes hsvToRGB answer black.
    const int32_t c = hsvToRGB(sepiaH, sepiaS, V);
    return {float((c & 255) / 255.0), float((c >> 8 & 255) / 255.0), float((c >> 16 & 255) / 255.0)};
}

rgb_t PP_Sepia::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    const float lum = float(0.3 * s.r + 0.59 * s.g + 0.11 * s.b);
    const int V = int(lum * 255.0);
    // The range test guards the table index; a value outside it is converted directly.
    const rgb_t c = V >= 0 && V < 256 ? m_sepia[size_t(V)] : sepiaOfValue(V);
    return {s.r + (c.r - s.r) * m_amount, s.g + (c.g - s.g) * m_amount, s.b + (c.b - s.b) * m_amount};
}

// ---- Tritones

void PP_Tritone::setColours()
{
    m_shadow_color = {1, 0, 0};
    m_mid_color = {0, 1, 0};
    m_hi_color = {0, 0, 1};
}

void PP_Tritone2::setColours()
{
    m_shadow_color = {0.6f, 0, 0};
    m_mid_color = {1, 1, 1};
    m_hi_color = {0, 0, 0.5f};
}

void PP_Tritone::prepare_for_process(const RenderRun& run)
{
    // A virtual call, so a derived tritone changes only its colours and shares the rest.
    setColours();
    m_contrast = run.param_1()->value();
}

rgb_t PP_Tritone::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    const float k = float(m_contrast);
    const rgb_t c{(s.r - 0.5f) * k + 0.5f, (s.g - 0.5f) * k + 0.5f, (s.b - 0.5f) * k + 0.5f};
    // L is measured after the contrast and is not limited, so t can leave 0..1 and the blend then
    // runs past the end colours.
    const float L = (c.r + c.g + c.b) / 3;
    // The colour is built in a local rather than an instance scratch field, so rows can run at once.
    if (L <= 0.5f) {
        // Each half of the range is stretched to 0..1: L = 0.25 gives t = 0.5, midway from shadow
        // to middle. At L = 0.5 both branches give the middle colour, so there is no jump.
        const float t = 2 * L;
        return {m_shadow_color.r + (m_mid_color.r - m_shadow_color.r) * t,
                m_shadow_color.g + (m_mid_color.g - m_shadow_color.g) * t,
                m_shadow_color.b + (m_mid_color.b - m_shadow_color.b) * t};
    }
    const float t = float((L - 0.5) * 2);
    return {m_mid_color.r + (m_hi_color.r - m_mid_color.r) * t, m_mid_color.g + (m_hi_color.g - m_mid_color.g) * t,
            m_mid_color.b + (m_hi_color.b - m_mid_color.b) * t};
}

// ---- X-ray

void PP_XRay::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
    m_overbright = run.param_2()->value();
}

rgb_t PP_XRay::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    const float Li = 1 - float((s.g + s.r + s.b) * (1.0 / 3.0));
    const float k = float(m_contrast);
    // The tint is scaled before the contrast, so the contrast also spreads the channels apart.
    // With contrast 4 and overbright 1, black gives red 0.608 → 0.931 and blue 0.914 → 2.155,
    // while white gives −1.5 in all three.
    auto channel = [&](float tint) {
        const float v = float(double(tint * Li) * m_overbright);
        return (v - 0.5f) * k + 0.5f;
    };
    return {channel(0.60784316f), channel(0.7411765f), channel(0.9137255f)};
}

// ---- Solarize and Invert

void PP_Solarization::prepare_for_process(const RenderRun& run)
{
    m_k = float(run.param_1()->value());
}

rgb_t PP_Solarization::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    auto channel = [&](float c) {
        // The fold is |2c − 1|: 0 and 1 both become 1, 0.5 becomes 0 and 0.25 becomes 0.5, the
        // value the contrast leaves unchanged.
        const float u = c > 0.5f ? (c - 0.5f) * 2 : (0.5f - c) * 2;
        return (u - 0.5f) * m_k + 0.5f;
    };
    return {channel(s.r), channel(s.g), channel(s.b)};
}

void PP_Invert::prepare_for_process(const RenderRun& run)
{
    m_k = float(run.param_1()->value());
}

rgb_t PP_Invert::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    // Contrast comes before the inversion: with m_k = 2, 0.75 becomes 1 and then 0.
    auto channel = [&](float c) { return 1 - ((c - 0.5f) * m_k + 0.5f); };
    return {channel(s.r), channel(s.g), channel(s.b)};
}

// ---- B&W Grained

void PP_BWGrained::prepare_for_process(const RenderRun& run)
{
    m_grain = float(run.param_1()->value());
    m_contrast = float(run.param_2()->value());
}

rgb_t PP_BWGrained::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(run, x, y);
    // One number is drawn per call, so an extra or skipped call shifts the grain of every later
    // pixel.
    const int n = lvrand::rand() & 0xFF;
    // Grain adds between 0 and half of m_grain. The slope is m_contrast + 0.5, so a contrast of
    // 0.5 leaves the grey as it is: with both at 0.5, a grey of 0.5 ends between 0.5 and 0.75.
    const float v = float(n) * m_grain / 255 * 0.5f + (((s.r + s.g + s.b) / 3 - 0.5f) * (m_contrast + 0.5f) + 0.5f);
    const float c = std::clamp(v, 0.0f, 1.0f);
    return {c, c, c};
}
