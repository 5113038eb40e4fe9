#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

void PP_Explosion::prepare_for_process(const RenderRun& run)
{
    m_blur_scale = run.param_1()->value();
    // A larger "Radius" widens the sharp zone around the centre.
    m_canter_radius = run.param_2()->get_inverted_value();
}

rgb_t PP_Explosion::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    if (!run.data) return {};
    const int W = run.width, H = run.height;
    const QPointF centre = run.newEffectCenter();
    const double dx = x - centre.x(), dy = y - centre.y();
    const int d = int(std::sqrt(dx * dx + dy * dy));
    // The centre has no direction to streak in: it keeps its own colour.
    if (d == 0) return formula::sourcePixel(run, x, y);
    const double r = double(d) / std::max(W, H);
    const double k = std::clamp(r * r * m_canter_radius, 0.0, 1.0);
    const double step = m_blur_scale * k;
    const double ux = dx / d, uy = dy / d;
    float sr = 0, sg = 0, sb = 0;
    int count = 0;
    for (int i = 0; i < 35; ++i) {
        const int sx = int(x - i * ux * step), sy = int(y - i * uy * step);
        const uint8_t* p = formula::pixelBytes(run, sx, sy);
        if (!p) continue;
        sr += p[1] * formula::kByte;
        sg += p[2] * formula::kByte;
        sb += p[3] * formula::kByte;
        ++count;
    }
    if (count == 0) return {};
    return {sr / count, sg / count, sb / count};
}

ROW_LOOP_BODY(PP_Explosion)
