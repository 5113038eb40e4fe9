#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

PostProcessParameter* PP_Explosion::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 2, 10, 5);
}

PostProcessParameter* PP_Explosion::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Radius"), 1, 10, 5);
}

void PP_Explosion::prepare_for_process()
{
    m_blur_scale = param_1()->value();
    // A larger "Radius" widens the sharp zone around the centre.
    m_canter_radius = param_2()->get_inverted_value();
}

// The streak of (x, y): 35 taps from the pixel toward the centre, `step` apart along the unit
// direction (ux, uy); d == 0 at the centre itself, which has no direction.
struct PP_Explosion::Streak {
    Streak(const PP_Explosion& e, const QPointF& centre, int x, int y)
    {
        const double dx = x - centre.x(), dy = y - centre.y();
        d = int(std::sqrt(dx * dx + dy * dy));
        if (d == 0) return;
        const double r = double(d) / std::max(g_width, g_height);
        const double k = std::clamp(r * r * e.m_canter_radius, 0.0, 1.0);
        step = e.m_blur_scale * k;
        ux = dx / d;
        uy = dy / d;
    }
    int tapX(int x, int i) const { return int(x - i * ux * step); }
    int tapY(int y, int i) const { return int(y - i * uy * step); }
    int d = 0;
    double step = 0, ux = 0, uy = 0;
};

inline rgb_t PP_Explosion::streakAt(const QPointF& centre, int x, int y) const
{
    if (!gp_data) return {};
    const Streak s(*this, centre, x, y);
    // The centre has no direction to streak in: it keeps its own colour.
    if (s.d == 0) return formula::sourcePixel(x, y);
    float sr = 0, sg = 0, sb = 0;
    int count = 0;
    for (int i = 0; i < 35; ++i) {
        const uint8_t* p = formula::pixelBytes(s.tapX(x, i), s.tapY(y, i));
        if (!p) continue;
        sr += p[1] * formula::kByte;
        sg += p[2] * formula::kByte;
        sb += p[3] * formula::kByte;
        ++count;
    }
    if (count == 0) return {};
    return {sr / count, sg / count, sb / count};
}

rgb_t PP_Explosion::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    return streakAt(newEffectCenter(), x, y);
}

__attribute__((flatten)) void PP_Explosion::process_row_y(int y, int pass, int x0, int step, int count, float* r,
                                                         float* g, float* b)
{
    (void)pass;
    const QPointF centre = newEffectCenter();
    // A streak's taps lie rows apart, most of them in rows nothing else reads: each pixel asks
    // for the taps of the pixel a few ahead, so that their loads overlap its own sums.
    constexpr int kAhead = 3;
    auto prefetch = [&](int x) {
        const Streak s(*this, centre, x, y);
        if (s.d == 0) return;
        for (int i = 0; i < 35; ++i)
            if (const uint8_t* p = formula::pixelBytes(s.tapX(x, i), s.tapY(y, i))) __builtin_prefetch(p);
    };
    for (int i = 0; i < std::min(kAhead, count); ++i) prefetch(x0 + i * step);
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count) prefetch(x0 + (i + kAhead) * step);
        const rgb_t c = streakAt(centre, x0 + i * step, y);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}
