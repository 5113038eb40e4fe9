/*
 * Each key colour has a function that measures how far the source pixel lies from that key and
 * passes the distance to stroke, which blends between grey and the saturated colour.
 * prepare_for_process copies the sliders into m_cs, and process_pixel_x hands m_cs to the function
 * its variant selects.
 */
#include "PostProcess/PostProcesses/PP_CS.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <cmath>

namespace {
// Keeps the colour c (saturated) when its distance d to the key lies below k × the tolerance,
// fading to the grey of c as d grows, then applies the contrast of the strokes.
rgb_t stroke(rgb_t c, float d, double k, const cs_settings_t& cs)
{
    const float l = float(0.3 * c.r + 0.59 * c.g + 0.11 * c.b);
    const double T = cs.tolerance_scale * k;
    // Grey is the starting result, so a colour at or beyond T stays grey. Distances are never
    // negative, so a T of 0 skips the division below.
    rgb_t out{l, l, l};
    if (d < T) {
        const rgb_t t = do_saturation(c, cs.saturation);
        // With T = 0.9, a distance of 0.45 gives f = 0.5, halfway between grey and the saturated
        // colour.
        const float f = float(1 - d / T);
        out = {l + (t.r - l) * f, l + (t.g - l) * f, l + (t.b - l) * f};
    }
    return formula::contrast(out, 1.4);
}

float absDiff(float a, float b)
{
    return float(std::fabs(double(a) - double(b)));
}

float dist(float a, float b, float c)
{
    return std::sqrt(a * a + b * b + c * c);
}
}

rgb_t get_pixel_cs_red(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    // The green-blue difference pushes orange away from the key: (1, 0.5, 0) scores 0.5 + 0.5 =
    // 1.0, which is grey at tolerance 1, where T is 0.9.
    return stroke(c, absDiff(c.g, c.b) + dist(c.r - 1, c.g, c.b), 0.9, cs);
}

rgb_t get_pixel_cs_green(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    return stroke(c, absDiff(c.r, c.b) + dist(c.r, c.g - 1, c.b), 0.9, cs);
}

rgb_t get_pixel_cs_blue(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    // The difference counts only 0.35 here, so (0, 0.5, 1) scores 0.675 and keeps some colour at
    // tolerance 1.
    return stroke(c, float(dist(c.r, c.g, c.b - 1) + 0.35 * absDiff(c.g, c.r)), 0.9, cs);
}

rgb_t get_pixel_cs_yellow(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    // Pure red lies at distance 1 from yellow, beyond the 0.73 limit at tolerance 1.
    return stroke(c, dist(c.r - 1, c.g - 1, c.b), 0.73, cs);
}

rgb_t get_pixel_cs_magenta(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    return stroke(c, dist(c.r - 1, c.g, c.b - 1), 0.73, cs);
}

rgb_t get_pixel_cs_cyan(const RenderRun& run, int x, int y, const cs_settings_t& cs)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    return stroke(c, dist(c.r, c.g - 1, c.b - 1), 0.73, cs);
}

void PP_CS::prepare_for_process(const RenderRun& run)
{
    m_saturation = run.param_1()->value();
    m_cs.saturation = float(m_saturation);
    m_cs.tolerance_scale = float(run.param_2()->value());
}

rgb_t PP_CS::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    switch (m_type) {
    case 0: return get_pixel_cs_red(run, x, y, m_cs);
    case 1: return get_pixel_cs_green(run, x, y, m_cs);
    case 2: return get_pixel_cs_blue(run, x, y, m_cs);
    case 3: return get_pixel_cs_yellow(run, x, y, m_cs);
    case 4: return get_pixel_cs_magenta(run, x, y, m_cs);
    case 5: return get_pixel_cs_cyan(run, x, y, m_cs);
    default: return formula::sourcePixel(run, x, y);
    }
}
