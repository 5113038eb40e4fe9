/*
 * Computes several unrelated colour looks, chosen by m_type, from one source pixel and two slider
 * values. prepare_for_process stores the sliders and, for variant 0, fills the two tables that
 * process_pixel_x looks up. Variant 1 draws random numbers for each pixel, so render_full_size
 * renders it in a fixed column order and declines the other variants.
 */
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/JitteredEdges.h"
#include "PostProcess/Additional/RandomColumns.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"

namespace {
// Colours subtracted by the unnamed variants 5 to 8.
constexpr rgb_t kSubtracted[] = {formula::byteColour(24, 1, 102), formula::byteColour(126, 1, 1),
                                 formula::byteColour(1, 106, 119), formula::byteColour(12, 127, 1)};
}

void PP_ColorModify::prepare_for_process(const RenderRun& run)
{
    // A missing parameter leaves the member at its previous value.
    if (const PostProcessParameter* p = run.param_1()) m_float_param1 = p->value();
    if (const PostProcessParameter* p = run.param_2()) m_float_param2 = p->value();
    // "Color Reprint" treats each channel on its own until the darkness test, so its channel
    // values are looked up by byte instead of computed once a pixel.
    if (m_type == 0)
        for (int v = 0; v < 256; ++v) {
            const float x = v * formula::kByte;
            const rgb_t s{x, x, x};
            // The three channels of s are equal, so reading r alone is enough for a table entry.
            const rgb_t a = blend_overlay(s, s), b = blend_overlay(a, a), c = blend_overlay(b, b);
            m_reprint[size_t(v)] = float(c.r + 0.5 * s.r);
            m_reprint_lifted[size_t(v)] = float(m_reprint[size_t(v)] + 0.2 * s.r);
        }
}

rgb_t PP_ColorModify::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float p1 = float(m_float_param1);
    switch (m_type) {
    case 0: {
        // The picture's bytes (black outside it) pick the tabled channel values.
        const uint8_t* q = formula::pixelBytes(run, x, y);
        const size_t r = q ? q[1] : 0, g = q ? q[2] : 0, b = q ? q[3] : 0;
        rgb_t S{m_reprint[r], m_reprint[g], m_reprint[b]};
        // The darkness test needs the mean of all three channels, so it stays outside the tables.
        // Below 0.3 all three switch together to the entries lifted by 0.2 of the source.
        if ((S.r + S.g + S.b) / 3 < 0.3f) S = {m_reprint_lifted[r], m_reprint_lifted[g], m_reprint_lifted[b]};
        return {s.r + (S.r - s.r) * p1, s.g + (S.g - s.g) * p1, s.b + (S.b - s.b) * p1};
    }
    case 1: {
        const float e = do_edge_detection(run, x, y, true, 3.0f, 0.2f, p1);
        return {e, e, e};
    }
    case 2:
    case 3:
    case 4: {
        const double k = m_type == 4 ? 1.26 : 1.24;
        // With p1 = 1.5 and k = 1.24, a channel of 0.8 becomes (0.3 x 1.5 + 0.5) x 1.24 = 1.178;
        // nothing is clamped before saturation.
        const rgb_t c{float(((s.r - 0.5f) * p1 + 0.5f) * k), float(((s.g - 0.5f) * p1 + 0.5f) * k),
                      float(((s.b - 0.5f) * p1 + 0.5f) * k)};
        return do_saturation(c, m_type == 2 ? 0.0f : float(m_float_param2));
    }
    case 5:
    case 6:
    case 7:
    case 8: {
        // The offset of 5 maps variants 5 to 8 onto entries 0 to 3. Variant 5 at amount 0.5 takes
        // 0.2 off blue, half of 102 / 255.
        const rgb_t k = kSubtracted[m_type - 5];
        return {float(s.r - k.r * m_float_param1), float(s.g - k.g * m_float_param1),
                float(s.b - k.b * m_float_param1)};
    }
    default: return {};
    }
}

bool PP_ColorModify::render_full_size(const RenderRun& run, uint8_t* out)
{
    // Returning false leaves out untouched.
    if (m_type != 1) return false;
    const auto progress = [this](long percent) {
        // Equal or lower percentages are dropped, so the callback sees only rising values.
        if (percent <= m_prev_precent) return;
        m_precent = m_prev_precent = percent;
        call_progress_callback();
    };
    // The constants 3.0 and 0.2 match those in process_pixel_x, which the fallback below calls;
    // change them in both places.
    if (renderJitteredEdgeColumns(run, out, 3.0f, 0.2f, float(m_float_param1), progress)) return true;
    // Eight jittered neighbours, two draws each.
    renderColumnsDrawingRandom(
        run, out, 16, [this, &run](int x, int y) { return PP_ColorModify::process_pixel_x(run, x, y, 0); }, progress);
    return true;
}
