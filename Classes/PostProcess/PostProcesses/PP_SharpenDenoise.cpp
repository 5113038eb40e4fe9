/*
 * Sharpens, denoises or oil-paints a picture in two stages. Each effect's prepare_for_process
 * computes a whole texture, process_pixel_x then reads it, and process_ended frees it. Without
 * source data or memory for the texture, the pixel pass falls back to the source colour.
 * Preparation has to finish before any pixel is asked for, since the pixel pass does not build the
 * texture itself.
 */
#include "PostProcess/PostProcesses/PP_SharpenDenoise.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/ImageAlgorithms.h"
#include "PostProcess/Additional/NLMeans.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

namespace {

rgb_t texel(const Texture* t, int x, int y)
{
    // Coordinates outside the texture give the default colour instead of reading past the buffer.
    if (!t || !t->data || x < 0 || y < 0 || x >= t->width || y >= t->height) return {};
    const uint8_t* p = t->data + (size_t(y) * t->width + x) * 4;
    return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// The texture, or nothing when its memory cannot be had.
Texture* makeTexture(int w, int h)
{
    Texture* t = tex_create_empty(w, h, 4);
    // The Texture object exists even when its pixel memory does not, so it has to be freed before
    // null is returned.
    if (t->data) return t;
    tex_free(t);
    return nullptr;
}

// Last percentage passed on, shared by all PP_Denoise objects; progress_callback stays quiet while
// the whole number is unchanged.
int g_last_denoise_effect_percent = 0;

int denoiseEffectProgress(float fraction, void* context)
{
    return static_cast<PP_Denoise*>(context)->progress_callback(fraction) ? 1 : 0;
}

} // namespace

// ---- "Sharpen"

PP_Sharpen::~PP_Sharpen()
{
    tex_free(mp_tex);
}

PostProcessParameter* PP_Sharpen::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Radius"), 1.0, 5.0, 1.0);
}

PostProcessParameter* PP_Sharpen::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Amount"), 0.0, 15.0, 1.0);
}

const std::vector<float>& PP_Sharpen::gaussianMatrixForRadius(int r)
{
    // The table covers radii up to _maxRadius and is rebuilt only for a larger one. Growing it
    // changes the row length, so offsets worked out earlier no longer hold.
    if (r > _maxRadius) {
        _kernelMatrix = ::gaussianMatrixForRadius(r);
        _maxRadius = r;
    }
    return _kernelMatrix;
}

void PP_Sharpen::prepare_for_process(const RenderRun& run)
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    m_amount = float(run.param_2()->value());
    if (!run.data) return;
    mp_tex = makeTexture(m_width, m_height);
    if (!mp_tex) return;
    const int r = std::max(1, int(std::lround(run.param_1()->value())));
    const std::vector<float>& k = gaussianMatrixForRadius(r);
    // Each radius has a row of 4 * (2 * _maxRadius + 1) floats. With _maxRadius 5 and r = 2 the
    // kernel starts at float 44 and has 5 taps. _maxRadius must be read after the table call,
    // which may raise it.
    gaussianBlurARGB(run.data, mp_tex->data, m_width, m_height, k.data() + size_t(r - 1) * 4 * (2 * _maxRadius + 1),
                     2 * r + 1, std::max(1, step_x));
}

rgb_t PP_Sharpen::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const rgb_t c = formula::sourcePixel(run, x, y);
    if (!mp_tex) return c;
    const rgb_t b = texel(mp_tex, x, y);
    // Adds the difference from the blur: 0.6 over a blurred 0.5 gives 0.7 at amount 1. At amount
    // 15 it would be 2.1, hence the clamp.
    auto one = [this](float v, float bl) { return std::clamp(v + m_amount * (v - bl), 0.0f, 1.0f); };
    return {one(c.r, b.r), one(c.g, b.g), one(c.b, b.b)};
}

void PP_Sharpen::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}

// ---- "Denoise"

PP_Denoise::~PP_Denoise()
{
    tex_free(mp_tex);
}

PostProcessParameter* PP_Denoise::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 0.0, 10.0, 1.0);
}

bool PP_Denoise::progress_callback(float fraction)
{
    const int percent = int(std::trunc(fraction * 100.0f));
    if (percent != g_last_denoise_effect_percent) {
        g_last_denoise_effect_percent = percent;
        m_precent = percent;
        call_progress_callback();
    }
    // False once the render is cancelled, which denoiseEffectProgress hands to the filter as 0.
    return !isCancelled();
}

void PP_Denoise::prepare_for_process(const RenderRun& run)
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    if (!run.data) return;
    const int w = m_preview_mode ? preview_w : m_width, h = m_preview_mode ? preview_h : m_height;
    mp_tex = makeTexture(w, h);
    if (!mp_tex) return;
    // Reads the full-size source but writes at the texture's size, which is smaller in a preview.
    // Strides are in bytes.
    denoise(run.data, m_width, m_height, m_width * 4, mp_tex->data, w, h, w * 4, 1.5f, float(run.param_1()->value()),
            denoiseEffectProgress, this);
}

rgb_t PP_Denoise::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    if (!mp_tex) return formula::sourcePixel(run, x, y);
    // Scales picture coordinates to the texture: x = 3999 of 4000 reads column 399 of 400. The
    // 64-bit product cannot overflow on large pictures.
    return texel(mp_tex, int((int64_t(x) * mp_tex->width) / m_width), int((int64_t(y) * mp_tex->height) / m_height));
}

void PP_Denoise::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}

// ---- "Oilify"

PP_Oilify::~PP_Oilify()
{
    tex_free(mp_tex);
}

PostProcessParameter* PP_Oilify::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Size"), 0.0, 1.0, double(0.2f));
}

void PP_Oilify::prepare_for_process(const RenderRun& run)
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    if (!run.data) return;
    const bool preview = m_preview_mode && preview_w > 0 && preview_h > 0;
    const int w = preview ? preview_w : m_width, h = preview ? preview_h : m_height;
    // Declared outside the branch because src may point into it until oilify has finished.
    std::vector<uint8_t> copy;
    const uint8_t* src = run.data;
    if (preview) {
        copy.resize(size_t(w) * h * 4);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                // Takes the nearest source pixel for each preview pixel, so the filter works on
                // the small picture only.
                const uint8_t* s = run.data + (size_t((int64_t(i) * m_height) / h) * m_width + size_t((int64_t(j) * m_width) / w)) * 4;
                std::copy(s, s + 4, copy.data() + (size_t(i) * w + j) * 4);
            }
        src = copy.data();
    }
    mp_tex = makeTexture(w, h);
    if (!mp_tex) return;
    // The slider's 0 to 1 becomes 0 to 50, so the default 0.2 gives 10.
    oilify(src, mp_tex->data, w, h, float(run.param_1()->value() * 50.0));
}

rgb_t PP_Oilify::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    if (!mp_tex) return formula::sourcePixel(run, x, y);
    // If the preview had no usable size the texture is full size, and this scaling then returns x
    // and y unchanged.
    if (m_preview_mode)
        return texel(mp_tex, int((int64_t(x) * mp_tex->width) / m_width), int((int64_t(y) * mp_tex->height) / m_height));
    return texel(mp_tex, x, y);
}

void PP_Oilify::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}
