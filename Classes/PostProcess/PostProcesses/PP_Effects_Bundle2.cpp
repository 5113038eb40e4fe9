/*
 * Recolours the picture pixel by pixel in one of four ways, chosen by m_type. prepare_for_process
 * must run first, because it stores the two slider values that process_pixel_x reads. Types other
 * than 0 go on to tint, which depends on the pixel alone. Type 0 also draws random numbers, so
 * render_full_size handles it with a callback that repeats the same pattern of draws.
 */
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "Foundation/Random.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/Additional/RandomColumns.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"

using formula::byteColour;
using formula::contrast;

namespace {
// The negated test sends NaN to 0 as well, since every comparison with NaN is false.
inline float clamp01(float v) { return !(v > 0) ? 0.0f : (v > 1 ? 1.0f : v); }
inline rgb_t clamp01(rgb_t c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }
inline rgb_t mul(rgb_t a, rgb_t b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline rgb_t plus(rgb_t a, float k) { return {a.r + k, a.g + k, a.b + k}; }
}

void PP_Effects_Bundle2::prepare_for_process(const RenderRun& run)
{
    m_prm1 = run.param_1() ? float(run.param_1()->value()) : 0.0f;
    m_prm2 = run.param_2() ? float(run.param_2()->value()) : 0.0f;
}

rgb_t PP_Effects_Bundle2::tint(int type, rgb_t s, float gr, float P1, float P2)
{
    switch (type) {
    case 1: { // "Sanibel" blends the unclamped contrast
        const rgb_t r = blend_overlay(plus(contrast(s, P1), P2), byteColour(0, 31, 129));
        return mul(r, byteColour(252, 247, 183));
    }
    case 2: {
        // Contrast pivots on mid grey: with P1 = 2, a grey of 0.6 becomes 0.7, and 0.9 becomes
        // 1.3, which is clamped to 1.
        const float h = clamp01(float((gr - 0.5) * P1 + 0.5));
        return blend_hard_light2({h, h, h}, byteColour(230, 154, 95));
    }
    case 3: {
        const rgb_t r = blend_overlay(clamp01(plus(contrast(s, P1), P2)), byteColour(146, 0, 52));
        return mul(r, byteColour(254, 252, 222));
    }
    default: return {};
    }
}

rgb_t PP_Effects_Bundle2::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = formula::pixelBytes(run, x, y);
    const rgb_t s = p ? rgb_t{p[1] * formula::kByte, p[2] * formula::kByte, p[3] * formula::kByte} : rgb_t{};
    const float gr = formula::greyOfBytes(p);
    if (m_type != 0) return tint(m_type, s, gr, m_prm1, m_prm2);
    const float g = gr * m_prm1;
    const rgb_t r = blend_color_burn({g, g, g}, byteColour(60, 168, 32));
    // About 7 pixels in 41 stay free of grain; the others are scaled by 0.82..1.6.
    if (lvrand::random() % 41 < 7) return r;
    // A remainder of 2500 gives 0.5 * 0.78 + 0.82 = 1.21.
    const float k = float((lvrand::random() % 5001) / 5000.0 * 0.78 + 0.82);
    return {r.r * k, r.g * k, r.b * k};
}


bool PP_Effects_Bundle2::render_full_size(const RenderRun& run, uint8_t* out)
{
    // The other types draw no random numbers, so this declines them before touching out.
    if (m_type != 0) return false;
    // The first callback must consume exactly as many values per pixel as process_pixel_x does; if
    // the draws there change, change it too, or columns start at the wrong place in the stream.
    renderColumnsDrawingRandom(
        run, out,
        [](RandomStream& stream, int h) {
            // What each pixel of a column draws: one value, and a second unless the first spares it.
            for (int y = 0; y < h; ++y)
                if (stream.next() % 41 >= 7) stream.next();
        },
        [this, &run](int x, int y) { return PP_Effects_Bundle2::process_pixel_x(run, x, y, 0); },
        [this](long percent) {
            // Progress is reported only when it rises, so repeated or late lower percentages are
            // dropped.
            if (percent <= m_prev_precent) return;
            m_precent = m_prev_precent = percent;
            call_progress_callback();
        });
    return true;
}
