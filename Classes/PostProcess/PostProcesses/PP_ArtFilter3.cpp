/*
 * Multiplies each pixel by the inverse of an edge map, so that edges keep their colour and flat
 * areas go dark. Preparation reads both parameters and builds the map once for the run; the pixel
 * function then only looks it up, and the end of processing releases it.
 */
#include "PostProcess/PostProcesses/PP_ArtFilter3.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/SampledGrid.h"
#include <algorithm>
#include <cstdio>

PP_ArtFilter3::~PP_ArtFilter3()
{
    tex_free(mp_tex);
}

// A larger Blur gives a smaller radius: 2000 × 1000 at 0.5 gives 1000 / 100 = 10. The result is at
// least 1, and the negated comparisons also catch NaN, so the conversion to int stays in range.
int PP_ArtFilter3::edgeBlurRadius(int w, int h, double blur)
{
    const double r = double(float(std::min(w, h))) / (blur * 200);
    // A Blur of 0 or below (set outside the slider) would divide by nothing: the widest box.
    if (!(blur > 0) || !(r < double(std::max(w, h)))) return std::max(1, std::max(w, h));
    return std::max(1, int(r));
}

void PP_ArtFilter3::prepare_for_process(const RenderRun& run)
{
    m_scale = run.param_1()->value();
    m_scale2 = run.param_2()->value();
    // Drops the map of an earlier run, in case preparation is repeated without process_ended
    // between.
    tex_free(mp_tex);
    mp_tex = tex_create_empty(m_width, m_height, 4);
    if (!mp_tex->data) {
        std::fputs("Memory not allocated!\n", stderr);
        return;
    }
    const int r = edgeBlurRadius(m_width, m_height, m_scale2);
    // The edge map reads the working bitmap only, so a preview leaves the picture as it was.
    fast_blur_ed_argb(run.data, mp_tex->data, mp_tex->width, mp_tex->height, m_width * 4, m_width * 4, r, r,
                       BlurReads::grid(mp_tex->width, mp_tex->height, sampled::gridStep(m_preview_mode, step_x),
                                       sampled::gridStep(m_preview_mode, step_y)));
}

rgb_t PP_ArtFilter3::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    if (!mp_tex || !mp_tex->data) return {};
    const rgb_t s = formula::sourcePixel(run, x, y);
    const uint8_t* t = mp_tex->data + (size_t(x) + size_t(y) * size_t(mp_tex->width)) * 4;
    // A map byte of 255 gives 0 and a byte of 0 gives the full scale; 51 at scale 2 gives (1 -
    // 0.2) * 2 = 1.6.
    auto f = [this](uint8_t v) { return float(float(1 - v / 255.0) * m_scale); };
    return {s.r * f(t[1]), s.g * f(t[2]), s.b * f(t[3])};
}

void PP_ArtFilter3::process_ended()
{
    tex_free(mp_tex);
    // The destructor frees this pointer too, so it must not keep the released address.
    mp_tex = nullptr;
}
