#include "PostProcess/PostProcesses/PP_Halftone.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/Halftone.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "Foundation/Parallel.h"
#include <cmath>
#include <vector>

namespace {

const float kByte = 1.0f / 255.0f;

// The picture the looks work on: the working bitmap itself at full size, a nearest-sampled copy
// of the preview's size in preview mode. `k` scales sizes given in full-size pixels.
struct WorkingCopy {
    WorkingCopy(const RenderRun& run, bool preview, int previewW, int previewH)
    {
        const int W = run.width, H = run.height;
        if (!preview || previewW <= 0 || previewH <= 0) {
            data = run.data;
            width = W;
            height = H;
            return;
        }
        width = previewW;
        height = previewH;
        k = float(previewW) / float(W);
        owned.resize(size_t(width) * size_t(height) * 4);
        for (int i = 0; i < height; ++i) {
            const uint8_t* srow = run.data + size_t((int64_t(i) * H) / height) * size_t(W) * 4;
            uint8_t* drow = owned.data() + size_t(i) * size_t(width) * 4;
            for (int j = 0; j < width; ++j) {
                const uint8_t* s = srow + size_t((int64_t(j) * W) / width) * 4;
                drow[j * 4 + 1] = s[1];
                drow[j * 4 + 2] = s[2];
                drow[j * 4 + 3] = s[3];
            }
        }
        data = owned.data();
    }
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    float k = 1.0f;
    std::vector<uint8_t> owned;
};

// f(byte offset of each pixel) for every pixel of a width × height picture, bands of rows on
// every core (each pixel on its own).
template <class F>
void forPixels(int width, int height, const F& f)
{
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (size_t i = size_t(y0) * size_t(width) * 4, n = size_t(y1) * size_t(width) * 4; i < n; i += 4) f(i);
    });
}

// Posterize step from the "Colors" slider: 128 levels apart at 0, none at 1.
int posterizeStep(double colors)
{
    const long step = std::lround((1.0 - colors) * 128.0);
    return step < 1 ? 1 : int(step);
}

// Darkens `target` where the working copy is darker than the mean of its eight neighbours at
// distance `radius`; alpha becomes 0.
void darkenEdges(const WorkingCopy& wc, uint8_t* target, float radius, float factor)
{
    // Each pixel reads only the working copy and writes only itself.
    Parallel::forRanges(wc.height, Parallel::grainFor(wc.height), [&](int64_t y0, int64_t y1) {
        for (int y = int(y0); y < int(y1); ++y) {
            const BlurRing ring(wc.data, wc.width, wc.height, y, radius);
            for (int x = 0; x < wc.width; ++x) {
                const rgb_t b = ring.mean(x);
                const uint8_t* s = wc.data + (size_t(y) * wc.width + x) * 4;
                float v = (float(s[1] + s[2] + s[3]) / 255.0f - (b.r + b.g + b.b)) * factor;
                v = std::min(v, 0.0f) + 1.0f;
                v = std::clamp(v, 0.0f, 1.0f);
                uint8_t* t = target + (size_t(y) * wc.width + x) * 4;
                t[0] = 0;
                for (int c = 1; c <= 3; ++c) t[c] = uint8_t(float(t[c]) * v);
            }
        }
    });
}

// halftone_stored(halftone_overlay(a / 255, b / 255)) for every pair of bytes, worked out once.
uint8_t overlaidBytes(uint8_t a, uint8_t b)
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) t[size_t(i) * 256 + size_t(j)] = halftone_stored(halftone_overlay(i * kByte, j * kByte));
        return t;
    }();
    return table[size_t(a) * 256 + b];
}

} // namespace

rgb_t HalftoneLook::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const bool preview = m_preview_mode;
    const int fullWidth = m_width, fullHeight = m_height;
    if (!mp_tex || !mp_tex->data) {
        // No room for the prepared picture: show the picture unchanged rather than black.
        if (!run.data || x < 0 || y < 0 || x >= run.width || y >= run.height) return {};
        const uint8_t* p = run.data + (size_t(y) * run.width + x) * 4;
        return {p[1] * kByte, p[2] * kByte, p[3] * kByte};
    }
    int tx = x, ty = y;
    if (preview) {
        tx = int((int64_t(x) * mp_tex->width) / fullWidth);
        ty = int((int64_t(y) * mp_tex->height) / fullHeight);
    }
    if (tx < 0 || ty < 0 || tx >= mp_tex->width || ty >= mp_tex->height) return {};
    const uint8_t* p = mp_tex->data + (size_t(ty) * mp_tex->width + tx) * 4;
    return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void HalftoneLook::prepareOverlaidHalftone(const RenderRun& run, bool grey)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    color_halftone(wc.data, mp_tex->data, wc.width, wc.height, float(run.param_1()->value() * 20.0 * wc.k));
    forPixels(wc.width, wc.height, [&](size_t i) {
        const float g = (wc.data[i + 1] * kByte + wc.data[i + 2] * kByte + wc.data[i + 3] * kByte) / 3.0f;
        for (int c = 1; c <= 3; ++c) {
            uint8_t& t = mp_tex->data[i + c];
            t = grey ? halftone_stored(halftone_overlay(g, t * kByte)) : overlaidBytes(wc.data[i + c], t);
        }
    });
}

bool HalftoneLook::makeTexture(int width, int height)
{
    releaseTexture();
    mp_tex = tex_create_empty(width, height, 4);
    if (mp_tex->data) return true;
    releaseTexture();
    return false;
}

void HalftoneLook::releaseTexture()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}

// ---- "Color Halftone"

// ---- "Gray Halftone"

// ---- "Comix Halftone"

void PP_ComixHalftone::prepare_for_process(const RenderRun& run)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    Texture* t2 = tex_create_empty(wc.width, wc.height, 4);
    if (!t2->data) {
        tex_free(t2);
        releaseTexture();
        return;
    }
    smart_posterize(wc.data, mp_tex->data, wc.width, wc.height, posterizeStep(run.param_1()->value()), 10, 256);
    color_halftone(mp_tex->data, t2->data, wc.width, wc.height, float(run.param_2()->value() * 5.0 * wc.k));
    darkenEdges(wc, t2->data, 4.0f, 4.0f * 0.33333334f);
    forPixels(wc.width, wc.height, [&](size_t i) {
        for (int c = 1; c <= 3; ++c)
            mp_tex->data[i + c] = overlaidBytes(mp_tex->data[i + c], t2->data[i + c]);
    });
    tex_free(t2);
}

// ---- "Smart Posterize"

PostProcessParameter* PP_SmartPosterize::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Colors"), 0.0, 1.0, 0.5);
}

PostProcessParameter* PP_SmartPosterize::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Softness"), 0.0, 1.0, 0.5);
}

void PP_SmartPosterize::prepare_for_process(const RenderRun& run)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    const int contrast = int((run.param_2()->value() + 1.0) * 256.0);
    smart_posterize(wc.data, mp_tex->data, wc.width, wc.height, posterizeStep(run.param_1()->value()), 10, contrast);
    darkenEdges(wc, mp_tex->data, 2.0f * wc.k, 8.0f * 0.33333334f);
}
