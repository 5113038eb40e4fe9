#include "PostProcess/PostProcesses/PP_Blur.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/SampledGrid.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

PP_Blur::~PP_Blur()
{
    tex_free(mp_tex);
}

void PP_Blur::set_type(int type)
{
    TableEffect::set_type(type);
    if (type == 0) gaussianMatrixForRadius(100);
}

const float* PP_Blur::gaussianMatrixForRadius(uint64_t r)
{
    if (r < 1) r = 1;
    if (r > _maxRadius) {
        _maxRadius = std::max<uint64_t>(r, 30);
        _kernelMatrix = ::gaussianMatrixForRadius(int(_maxRadius));
    }
    return _kernelMatrix.data() + size_t(r - 1) * 4 * size_t(2 * _maxRadius + 1);
}

int PP_Blur::boxRadius(int w, int h, float a)
{
    const double r = double(float(std::min(w, h))) / (a * 120.0);
    // An Amount at or past 1.05 (set outside the slider) leaves nothing to divide by: the widest
    // box along the axis covers the whole picture.
    if (!(a > 0) || !(r < double(std::max(w, h)))) return std::max(1, std::max(w, h));
    return std::max(1, int(r));
}

void PP_Blur::prepare_for_process(const RenderRun& run)
{
    const float a = run.param_1()->get_inverted_value();
    tex_free(mp_tex);
    mp_tex = nullptr;
    if (m_type < 0 || m_type > 2) return;
    mp_tex = tex_create_empty(m_width, m_height, 4);
    if (!mp_tex->data) {
        std::fputs("Memory not allocated!\n", stderr);
        return;
    }
    const int W = m_width, H = m_height;
    if (m_type == 0) {
        const int w = m_preview_mode ? preview_w : W;
        const float amount = float(run.param_1()->value());
        const double rho = std::lround(float(w * (amount * 15.0) / 1000.0));
        // A picture too narrow for a radius of 1 still gets the smallest Gaussian.
        const int radius = int(std::clamp(rho, 1.0, 100000.0));
        const float* row = gaussianMatrixForRadius(uint64_t(radius));
        gaussianBlurARGB(run.data, mp_tex->data, W, H, row, 2 * radius + 1, std::max(1, step_x));
        return;
    }
    const int r = boxRadius(W, H, a);
    const int ry = m_type == 2 ? r : 0, rx = m_type == 2 ? 0 : r;
    // A preview reads the blur only at its sampled pixels.
    const int step = sampled::gridStep(m_preview_mode, step_x);
    fast_blur_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, ry, rx,
                   BlurReads::grid(W, H, step, step > 1 ? step_y : 1));
}

rgb_t PP_Blur::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    // Without a blur (no memory, or a variant that has none) the picture shows unchanged.
    if (!mp_tex || !mp_tex->data) return formula::sourcePixel(run, x, y);
    const uint8_t* t = mp_tex->data + (size_t(x) + size_t(y) * size_t(mp_tex->width)) * 4;
    return {float(t[1] / 255.0), float(t[2] / 255.0), float(t[3] / 255.0)};
}

void PP_Blur::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}
