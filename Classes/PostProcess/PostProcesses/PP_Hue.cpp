/*
 * Turns each pixel's hue by an amount the variant number picks from a table, then mixes the turned
 * colour back over the source. prepare_for_process has to run first, because it sets the mix
 * amount that both drawing paths read. process_pixel_x does the work with branches and hueRow
 * repeats it in lanes with selects, so a change to one formula has to be made in the other as
 * well.
 */
#include "PostProcess/PostProcesses/PP_Hue.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/Additional/Lanes.h"

namespace {
// How far each variant turns the hue: Blue, Green, Pink, Turquoise, Purple, Yellow, Red.
constexpr float kShifts[] = {0.6f, 0.3f, 0.9f, 0.5f, 0.75f, 0.15f, -0.05f};
// Follows the table's length, so a shift added to the table is accepted by known() without another
// edit.
constexpr int kCount = int(sizeof(kShifts) / sizeof(kShifts[0]));
bool known(int type) { return type >= 0 && type < kCount; }
}

float PP_Hue::hueShift(int type)
{
    return known(type) ? kShifts[type] : 0.0f;
}

void PP_Hue::prepare_for_process(const RenderRun& run)
{
    // Without a first parameter the amount is 0 and the mix returns the source colour.
    const PostProcessParameter* p = run.param_1();
    m_amount = p ? p->value() : 0.0;
    m_saturation = m_amount;
}

rgb_t PP_Hue::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    rgb_t hsl = RGBToHSL(s);
    // "Hue Red" may leave a hue slightly below 0; the conversion wraps it.
    hsl.r += hueShift(m_type);
    // One subtraction is enough because every shift is below 1: a hue of 0.7 turned by 0.6 gives
    // 1.3 and comes back as 0.3.
    if (hsl.r > 1) hsl.r -= 1;
    const rgb_t c = HSLToRGB(hsl);
    return {float(s.r + (c.r - s.r) * m_amount), float(s.g + (c.g - s.g) * m_amount),
            float(s.b + (c.b - s.b) * m_amount)};
}

namespace {
// RGBToHSL, the turn, HSLToRGB and the mix of process_pixel_x four or eight pixels at a time (F)
// in the same precisions, each branch computed on both sides and selected.
template <class F>
[[gnu::always_inline]] inline void hueRow(PP_Hue* self, float turn, double mix, const RenderRun* in, int y, int pass, int x0,
                                          int step, int count, float* r, float* g, float* b)
{
    using namespace lanes;
    using D = WideOf<F>;
    PP_Hue& e = *self;
    const RenderRun& run = *in;
    const F shift = all<F>(turn), zero = all<F>(0), half = all<F>(0.5f);
    const D amount = allWide<F>(mix);
    auto hueToRGB = [&](F m1, F m2, F t) {
        // t is the hue plus or minus a third, so a single step brings it back into 0 to 1.
        t = select(t < 0, t + 1, select(t > 1, t - 1, t));
        const F rising = m1 + (m2 - m1) * 6 * t;
        const F falling = narrow(wide(m1) + wide(m2 - m1) * (2.0 / 3 - wide(t)) * 6);
        return select(6 * t < 1, rising, select(2 * t < 1, m2, select(3 * t < 2, falling, m1)));
    };
    rowOf<F>(e, run, y, pass, x0, step, count, r, g, b, [&](int i) {
        const PixelsOf<F> px = loadOf<F>(run, y, x0, step, i);
        const F R = px.r, G = px.g, B = px.b;
        const F mx = max(R, max(G, B));
        const F mn = min(R, min(G, B));
        const F l = (mx + mn) / 2;
        const F d = mx - mn;
        const auto grey = d == 0;
        // Both divisions run for grey lanes too, where black divides 0 by 0; the outer select
        // throws that result away.
        const F s = select(grey, zero, select(l < half, d / (mx + mn), d / (2 - mx - mn)));
        const D wd = wide(d), wmx = wide(mx);
        const F dR = narrow(((wmx - wide(R)) / 6 + wd / 2) / wd);
        const F dG = narrow(((wmx - wide(G)) / 6 + wd / 2) / wd);
        const F dB = narrow(((wmx - wide(B)) / 6 + wd / 2) / wd);
        // The channel holding the maximum picks the third of the circle. Pure green has dR = dB =
        // 2/3, which gives 1/3 + 2/3 - 2/3 = 1/3.
        F h = select(R == mx, dB - dG,
                     select(G == mx, narrow(1.0 / 3 + wide(dR) - wide(dB)), narrow(2.0 / 3 + wide(dG) - wide(dR))));
        h = select(h < 0, h + 1, select(h > 1, h - 1, h));
        h = select(grey, zero, h) + shift;
        h = select(h > 1, h - 1, h);
        const F m2 = select(l < half, l * (1 + s), (l + s) - s * l);
        const F m1 = 2 * l - m2;
        const auto flat = s == 0;
        const F cr = select(flat, l, hueToRGB(m1, m2, narrow(wide(h) + 1.0 / 3)));
        const F cg = select(flat, l, hueToRGB(m1, m2, h));
        const F cb = select(flat, l, hueToRGB(m1, m2, narrow(wide(h) - 1.0 / 3)));
        storeOf(r, g, b, i, narrow(wide(R) + wide(cr - R) * amount), narrow(wide(G) + wide(cg - G) * amount),
                narrow(wide(B) + wide(cb - B) * amount));
    });
}
} // namespace

void PP_Hue::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    // The shift is looked up once for the row and handed to whichever lane width is dispatched.
    lanes::dispatchWide<hueRow<lanes::f8>, hueRow<lanes::f4>>(this, hueShift(m_type), m_amount, &run, y, pass, x0, step,
                                                              count, r, g, b);
}
