#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/SampledGrid.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include <cstdio>

namespace {
// A tint colour × k, plus 0.3, per channel.
rgb_t tinted(double r, double g, double b, double k)
{
    return {float(r * k + 0.3), float(g * k + 0.3), float(b * k + 0.3)};
}
}

PP_Bloom1::~PP_Bloom1()
{
    tex_free(mp_tex);
}

void PP_Bloom1::prepare_for_process(const RenderRun& run)
{
    if (const PostProcessParameter* p = run.param_1()) m_float_param1 = p->value();
    if (const PostProcessParameter* p = run.param_2()) m_float_param2 = p->value();
    tex_free(mp_tex);
    mp_tex = nullptr;
    m_rows_done = false;
    m_grid = 1;
    if (m_type != 2) {
        const int w = m_preview_mode ? preview_w : m_width;
        _currentRadius = uint64_t(std::clamp(w / 100, 1, GaussianBlur::kMaxPassRadius));
        const int grid = sampled::gridStep(m_preview_mode, step_x);
        if (s_blur_rows_first && grid > 1 && grid == step_y && blurGrid(run, grid)) return;
    }
    mp_tex = tex_create_empty(m_width, m_height, 4);
    if (!mp_tex->data) std::fputs("Memory not allocated!\n", stderr);
    if (m_type == 2) {
        const int r = std::max(1, int(double(float(std::min(m_width, m_height))) / 100.0));
        // The edge map reads the working bitmap only, so a preview leaves the picture as it was.
        if (mp_tex->data)
            fast_blur_ed_argb(run.data, mp_tex->data, mp_tex->width, mp_tex->height, m_width * 4, m_width * 4, r, r,
                               BlurReads::grid(mp_tex->width, mp_tex->height, sampled::gridStep(m_preview_mode, step_x),
                                               sampled::gridStep(m_preview_mode, step_y)));
    } else if (mp_tex->data && s_blur_rows_first) {
        // Both Gaussian passes over whole rows now, on every core, with the per-pixel passes'
        // sums: the render then only reads the texture, one pass, row by row.
        const int r = int(_currentRadius);
        m_rows_done = GaussianBlur::sharedGaussianBlur().gaussianBlurPassesForRows(
            run.data, mp_tex->data, m_width, m_height, step_x, [r](int) { return r; }, [this] { return isCancelled(); });
    }
}

bool PP_Bloom1::blurGrid(const RenderRun& run, int grid)
{
    // The passes at step `grid` tap only the grid's pixels, and clamp a tap below the picture to
    // row H − grid: the grid gathered into a small picture, with that row as one more row at its
    // foot, blurred at step 1 gives the same sums.
    const int W = m_width, H = m_height;
    const int cols = (W + grid - 1) / grid, rows = (H + grid - 1) / grid;
    const int lastRow = std::max(0, H - grid);
    std::vector<uint8_t> picture(size_t(cols) * size_t(rows + 1) * 4);
    Parallel::forRanges(rows + 1, Parallel::grainFor(rows + 1), [&](int64_t t0, int64_t t1) {
        for (int64_t t = t0; t < t1; ++t) {
            const int y = t < rows ? int(t) * grid : lastRow;
            const uint8_t* s = run.data + size_t(y) * size_t(W) * 4;
            uint8_t* d = picture.data() + size_t(t) * size_t(cols) * 4;
            for (int j = 0; j < cols; ++j) std::memcpy(d + size_t(j) * 4, s + size_t(j) * grid * 4, 4);
        }
    });
    Texture* t = tex_create_empty(cols, rows + 1, 4);
    const int r = int(_currentRadius);
    if (!t->data || !GaussianBlur::sharedGaussianBlur().gaussianBlurPassesForRows(
                        picture.data(), t->data, cols, rows + 1, 1, [r](int) { return r; },
                        [this] { return isCancelled(); })) {
        tex_free(t);
        return false;
    }
    mp_tex = t;
    m_grid = grid;
    m_rows_done = true;
    return true;
}

rgb_t PP_Bloom1::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    const bool haveTexture = mp_tex && mp_tex->data;
    const int radius = int(_currentRadius);
    if (pass == 0 && m_type != 2 && !m_rows_done) {
        // The second pass reads only columns this pass wrote: the shared blur clamps its taps to
        // the last column visited at this step.
        if (haveTexture)
            GaussianBlur::sharedGaussianBlur().gaussianBlurFirstPassForData(run.data, mp_tex, radius, step_x, x, y);
        return {}; // the second pass writes every pixel again
    }
    rgb_t b{};
    if (m_type != 2 && haveTexture) {
        if (m_rows_done) // the second pass's answer, kept as its bytes
            b = texel(mp_tex->data + (size_t(x / m_grid) + size_t(y / m_grid) * size_t(mp_tex->width)) * 4);
        else
            b = GaussianBlur::sharedGaussianBlur().gaussianBlurSecondPassForTexture(mp_tex, radius, step_x, x, y);
    }
    return shade(run, x, y, b);
}

inline rgb_t PP_Bloom1::texel(const uint8_t* t)
{
    return {float(t[1]) / 255.0f, float(t[2]) / 255.0f, float(t[3]) / 255.0f};
}

inline rgb_t PP_Bloom1::shade(const RenderRun& run, int x, int y, const rgb_t& b) const
{
    const bool haveTexture = mp_tex && mp_tex->data;
    const float m = (b.g + b.r + b.b) / 3;
    const double P1 = m_float_param1, P2 = m_float_param2;
    const rgb_t s = formula::sourcePixel(run, x, y);
    rgb_t L, G;
    switch (m_type) {
    case 0:
        L = formula::scaled(do_saturation(formula::contrast(s, 2.0), 2.0f), P1);
        G = formula::scaled(b, P2);
        break;
    case 1: {
        const float g = float(formula::greyOfBytes(formula::pixelBytes(run, x, y)) * P1), glow = float(2.0 * m * P2);
        L = {g, g, g};
        G = {glow, glow, glow};
        break;
    }
    case 2: {
        L = formula::scaled(formula::contrast(s, 1.5), P1);
        G = {};
        if (haveTexture) {
            const uint8_t* t = mp_tex->data + (size_t(x) + size_t(y) * size_t(mp_tex->width)) * 4;
            G = {float((1 - t[1] / 255.0f) * 2.0 * P2), float((1 - t[2] / 255.0f) * 2.0 * P2),
                 float((1 - t[3] / 255.0f) * 2.0 * P2)};
        }
        break;
    }
    case 3:
    case 4:
    case 5: {
        const float v = float(formula::greyOfBytes(formula::pixelBytes(run, x, y)) * P1 * 0.7);
        const float l = float((v - 0.5) * (m_type == 3 ? 2.0 : 1.4) + 0.5);
        L = {l, l, l};
        if (m_type == 3) G = tinted(99 / 255.0, 44 / 255.0, 1 / 255.0, m * P2 * 2.8);
        else if (m_type == 4) G = tinted(1.0, 158 / 255.0, 0.0, m * P2 * 1.6);
        else G = tinted(245 / 255.0, 36 / 255.0, 144 / 255.0, m * P2 * 1.6);
        break;
    }
    default: L = G = {}; break;
    }
    return blend_add(L, G);
}

__attribute__((flatten)) void PP_Bloom1::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r,
                                                       float* g, float* b)
{
    if (!m_rows_done || m_type == 2 || !mp_tex || !mp_tex->data || step != m_grid || x0 % m_grid || y % m_grid) {
        rows::loop(*this, run, y, pass, x0, step, count, r, g, b);
        return;
    }
    // The blurred texels of a row lie side by side: walk them instead of dividing twice a pixel.
    const uint8_t* t = mp_tex->data + (size_t(x0 / m_grid) + size_t(y / m_grid) * size_t(mp_tex->width)) * 4;
    for (int i = 0; i < count; ++i, t += 4) {
        const rgb_t c = shade(run, x0 + i * step, y, texel(t));
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

void PP_Bloom1::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}
