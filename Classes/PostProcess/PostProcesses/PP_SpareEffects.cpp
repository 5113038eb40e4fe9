/*
 * Small effects that turn one source pixel, or a window around it, into one output colour. The
 * framework calls prepare_for_process first, which copies slider values into members;
 * process_pixel_x then only reads those members, so rows can run at the same time. PP_RadialBlur
 * takes a different path: its preparation blurs the whole picture into a texture, the pixel pass
 * looks the result up, and process_ended releases it. Source bitmaps hold four bytes per pixel in
 * A, R, G, B order.
 */
#include "PostProcess/PostProcesses/PP_SpareEffects.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/Geometry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// 1/255 in single precision, taking a colour byte to the range 0 to 1.
const float kByte = 0.003921569f;

}

// ---- Saturation and contrast

PostProcessParameter* PP_LessColors::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Saturation"), 0.0, 2.5, 0.5);
}
void PP_LessColors::prepare_for_process(const RenderRun& run)
{
    m_saturation = run.param_1()->value();
}
rgb_t PP_LessColors::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    return do_saturation(formula::sourcePixel(run, x, y), float(m_saturation));
}

PostProcessParameter* PP_MoreColors::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Saturation"), 0.0, 3.0, 2.2);
}
void PP_MoreColors::prepare_for_process(const RenderRun& run)
{
    m_saturation = run.param_1()->value();
}
rgb_t PP_MoreColors::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    return do_saturation(formula::sourcePixel(run, x, y), float(m_saturation));
}

PostProcessParameter* PP_MoreContrast::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 0.4, 2.0, 1.5);
}
void PP_MoreContrast::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
}
rgb_t PP_MoreContrast::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float k = float(m_contrast);
    // Stretches each channel around mid grey, so 0.5 stays put whatever the slider says. The
    // result is not limited here: with k = 1.5 an input of 0.9 becomes 1.1.
    return {(s.r - 0.5f) * k + 0.5f, (s.g - 0.5f) * k + 0.5f, (s.b - 0.5f) * k + 0.5f};
}

// ---- "Night Vision"

PostProcessParameter* PP_NightVision::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 1.0, 10.0, 5.0);
}
void PP_NightVision::prepare_for_process(const RenderRun& run)
{
    m_param1v = float(run.param_1()->value());
}
rgb_t PP_NightVision::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    rgb_t c = formula::sourcePixel(run, x, y);
    c = {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
    const rgb_t m = do_blur3(run, x, y, 4, 1);
    // The decision rests on the mean grey of the blurred surroundings, not on the pixel itself, so
    // a bright dot in a dark area is lifted as well.
    const float g = std::clamp(float(double(m.r + m.g + m.b) * (1.0 / 3.0)), 0.0f, 1.0f);
    if (g <= 0.4f) {
        const float sq = (g - 0.5f) * (g - 0.5f);
        // The gain grows with the square of the distance from 0.5. At amount 5, surroundings of
        // 0.1 give 5 * 3 * 0.16 + 1 = 3.4, while 0.4 gives 1.15; anything brighter than 0.4 is
        // left as it is.
        const double f = double(m_param1v) * 3.0 * double(sq) + 1.0;
        c = {float(c.r * f), float(c.g * f), float(c.b * f)};
    }
    return c;
}

// ---- "Normalize", "PP_NV1"

rgb_t PP_Normalize::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    return formula::sourcePixel(run, x, y);
}

PostProcessParameter* PP_NV1::param_1()
{
    return makeParam(m_param_1, QStringLiteral("br"), 0.0, 0.5, 0.22);
}
PostProcessParameter* PP_NV1::param_2()
{
    return makeParam(m_param_2, QStringLiteral("contr"), 1.0, 2.0, 1.2);
}
void PP_NV1::prepare_for_process(const RenderRun& run)
{
    m_gamma_range = run.param_1()->value();
    m_contrast = run.param_2()->value();
}
rgb_t PP_NV1::process_pixel_x(const RenderRun&, int, int, int)
{
    return {0, 0, 0};
}

// ---- Radial blur and tilt-shift

PP_RadialBlur::~PP_RadialBlur()
{
    tex_free(mp_tex);
}

QString PP_RadialBlur::get_name()
{
    switch (m_type) {
    case 0: return QStringLiteral("Radial Blur");
    case 1: return QStringLiteral("Tilt-Shift");
    case 2: return QStringLiteral("Upper Tilt-Shift");
    case 3: return QStringLiteral("Lower Tilt-Shift");
    default: return QStringLiteral("AAAProblem!");
    }
}

PostProcessParameter* PP_RadialBlur::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 0.0, 0.5, m_type == 0 ? 0.45 : 0.32);
}

PostProcessParameter* PP_RadialBlur::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Range"), 0.005, 0.5, 0.04);
}

// Rebuilds the blurred picture for this run. The old texture goes first, and mp_tex stays null
// when there is no source data or no memory for the pixels, which process_pixel_x takes as the
// sign to show the source.
void PP_RadialBlur::prepare_for_process(const RenderRun& run)
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    if (!run.data) return;
    const int W = m_width, H = m_height;
    mp_tex = tex_create_empty(W, H, 4);
    if (!mp_tex->data) {
        tex_free(mp_tex);
        mp_tex = nullptr;
        return;
    }
    const double a = run.param_1()->get_inverted_value();
    // Below 0.02 the divisor is held at about 1, the value 0.02 * 50 reaches anyway, so it never
    // nears zero and there is no jump at the limit. For a shorter side of 1000, a = 0.1 gives n =
    // 250 / 5 = 50, and small a gives 250.
    const double div = a < 0.02 ? 0.9999999776482582 : a * 50.0;
    const int n = std::max(1, int(double(0.25f * float(std::min(W, H))) / div));
    const int e = int(double(std::max(W, H)) * run.param_2()->value());
    const QPointF c = run.newEffectCenter();
    switch (m_type) {
    case 0: blur_radial_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, int(c.x()), int(c.y()), n, e); break;
    case 1: blur_vertical_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, int(c.y()), n, e); break;
    case 2: blur_vertical_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, 0, n, e); break;
    // Takes variant 3 and also any type outside 0 to 3, the ones get_name answers with its default
    // text.
    default: blur_vertical_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, H, n, e); break;
    }
}

rgb_t PP_RadialBlur::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    if (!mp_tex || x < 0 || y < 0 || x >= mp_tex->width || y >= mp_tex->height) return formula::sourcePixel(run, x, y);
    // Byte 0 of each pixel is alpha, so colour starts at p[1].
    const uint8_t* p = mp_tex->data + (size_t(y) * mp_tex->width + x) * 4;
    return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void PP_RadialBlur::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}

// ---- "Test Scanner"

namespace {
struct GreyEntry {
    float r, g, b, grey;
};
// Ascending order by grey for qsort. Entries of equal grey compare as 0, and qsort does not
// promise which of them comes first.
int _cmp(const void* a, const void* b)
{
    const float ga = static_cast<const GreyEntry*>(a)->grey, gb = static_cast<const GreyEntry*>(b)->grey;
    return ga > gb ? 1 : (ga < gb ? -1 : 0);
}
}

rgb_t PP_TestScanner::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    // The loops cover x - 5 to x + 4 and the same in y, which fills exactly 100 entries. Positions
    // outside the picture count as black instead of being skipped, so the fixed middle index stays
    // valid; at the top left corner at least 75 entries are black and the answer is black.
    GreyEntry window[100];
    int n = 0;
    for (int yy = y - 5; yy < y + 5; ++yy)
        for (int xx = x - 5; xx < x + 5; ++xx) {
            GreyEntry& e = window[n++];
            if (!run.data || xx < 0 || yy < 0 || xx >= run.width || yy >= run.height) {
                e = {0, 0, 0, 0};
                continue;
            }
            const uint8_t* p = run.data + (size_t(yy) * run.width + xx) * 4;
            e.r = p[1] * kByte;
            e.g = p[2] * kByte;
            e.b = p[3] * kByte;
            e.grey = float(double(float(double(p[1] + p[2] + p[3]) * (1.0 / 255))) * (1.0 / 3.0));
        }
    std::qsort(window, 100, sizeof(GreyEntry), _cmp);
    // With 100 sorted entries the middle falls between 49 and 50; the upper one is taken. Its own
    // colour is returned, so no new colour is mixed.
    return {window[50].r, window[50].g, window[50].b};
}

// ---- "Linocut 2"

PostProcessParameter* PP_LinocutInv::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Inner Radius"), 1.0, 3.0, 1.5);
}
PostProcessParameter* PP_LinocutInv::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Outer Radius"), 3.0, 12.0, 3.2);
}
void PP_LinocutInv::prepare_for_process(const RenderRun& run)
{
    // Radii are cut to whole pixels: the defaults 1.5 and 3.2 become 1 and 3.
    m_inner_radius = int(run.param_1()->value());
    m_outer_radius = int(run.param_2()->value());
}
rgb_t PP_LinocutInv::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const rgb_t a = do_blur2(run, x, y, m_inner_radius), b = do_blur2(run, x, y, m_outer_radius);
    const float ma = (a.r + a.g + a.b) / 3.0f, mb = (b.r + b.g + b.b) / 3.0f;
    return ma >= mb ? rgb_t{1, 1, 1} : rgb_t{0, 0, 0};
}
