/*
 * Builds relief and contour looks by comparing each pixel with its surroundings, either a blur, a
 * ring of eight neighbours, a small window or four grey values. prepare_for_process stores the two
 * sliders; process_pixel_x then picks the formula by m_type. Neighbour reads through Ring and grey
 * are clamped into the picture, so border pixels need no special case.
 */
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>

namespace {
using formula::clampedPixel;

float grey(const RenderRun& run, int x, int y)
{
    return formula::greyOfBytes(formula::clampedPixelBytes(run, x, y));
}

// The eight neighbours h pixels away, clamped into the picture.
struct Ring {
    rgb_t l, lt, lb, r, rt, rb, t, b;
    Ring(const RenderRun& run, int x, int y, int h)
        : l(clampedPixel(run, x - h, y)), lt(clampedPixel(run, x - h, y - h)), lb(clampedPixel(run, x - h, y + h)),
          r(clampedPixel(run, x + h, y)), rt(clampedPixel(run, x + h, y - h)), rb(clampedPixel(run, x + h, y + h)),
          t(clampedPixel(run, x, y - h)), b(clampedPixel(run, x, y + h))
    {
    }
    // Left column minus right column, and top row minus bottom row, centre rows weighted 2.
    float gx(float rgb_t::*ch) const { return (2 * l.*ch + lt.*ch + lb.*ch) - (2 * r.*ch + rt.*ch + rb.*ch); }
    // The weights of the two rows cancel, so a flat area gives 0.
    float gy(float rgb_t::*ch) const { return (2 * t.*ch + lt.*ch + rt.*ch) - (2 * b.*ch + lb.*ch + rb.*ch); }
};

// Calls f once for each channel with a pointer to that rgb_t member, so one formula serves red,
// green and blue.
template <class F>
rgb_t perChannel(F f)
{
    return {f(&rgb_t::r), f(&rgb_t::g), f(&rgb_t::b)};
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
}

void PP_Edges::prepare_for_process(const RenderRun& run)
{
    if (const PostProcessParameter* p = run.param_1()) m_float_param1 = p->value();
    if (const PostProcessParameter* p = run.param_2()) m_float_param2 = p->value();
}

rgb_t PP_Edges::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const double P1 = m_float_param1, P2 = m_float_param2;
    // The fraction is cut off: 2.9 gives 2. Below 1 the distance is 0, so Ring reads the centre
    // pixel everywhere and its differences vanish.
    const int h = int(P1);
    switch (m_type) {
    case 0:
    case 1: {
        const rgb_t b = do_blur2(run, x, y, h);
        const rgb_t c = clampedPixel(run, x, y);
        return perChannel([&](float rgb_t::*ch) {
            // Only channels brighter than their blur survive the clamp; the rest become 0.
            if (m_type == 1) return float(clamp01(c.*ch - b.*ch) * P2);
            const float d = clamp01(b.*ch - c.*ch);
            // Only channels darker than the blur count here, and the fourth power deepens them: d
            // = 0.1 gives q = 0.6561, which P2 = 2 turns into about 0.81, while a flat area gives
            // 1.5.
            const float q = (1 - d) * (1 - d) * (1 - d) * (1 - d);
            return float((q - 0.5) * P2 + 0.5);
        });
    }
    case 2: {
        const rgb_t c = clampedPixel(run, x, y);
        const Ring n(run, x, y, h);
        // P2 scales the picture itself, and the relief is added on top at full strength.
        return perChannel([&](float rgb_t::*ch) { return float(c.*ch * P2 + double(n.gx(ch) + n.gy(ch))); });
    }
    case 3: {
        const rgb_t mn = get_flat(run, x - 3, y - 3, x + 3, y + 3, false);
        const rgb_t mx = get_flat(run, x - 3, y - 3, x + 3, y + 3, true);
        return perChannel([&](float rgb_t::*ch) {
            const float d = mn.*ch - mx.*ch;
            // Squaring drops the sign of the difference, so a spread of 0.5 gives 0.25 x P1.
            return float(d * d * P1);
        });
    }
    case 4: {
        const float e = grey(run, x, y - h) - grey(run, x, y + h) + grey(run, x - h, y) - grey(run, x + h, y);
        // P2 is the level of flat areas, where the four grey values cancel out.
        const float v = float(e + P2);
        return {v, v, v};
    }
    case 5: {
        const Ring n(run, x, y, h);
        // The same relief as variant 2, but laid over the constant P2 instead of the picture.
        return perChannel([&](float rgb_t::*ch) { return float(n.gy(ch) + n.gx(ch) + P2); });
    }
    default: return {};
    }
}
