/*
 * Blurs the picture with one radius throughout, or with a radius that grows away from a sharp disc
 * or band. prepare_for_process fixes the radii and then chooses the route. At full size it only
 * sets m_into_output, and render_full_size later blurs straight into the output. In a preview it
 * fills mp_tex at once, and the row and pixel methods merely read it back. If that filling was
 * cancelled, m_rows_done stays false and process_pixel_x offers the two passes pixel by pixel.
 * process_ended drops the texture.
 */
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr uint64_t kMaxRadius = 100;

// The lower bound of 1 keeps 0 reserved for pixels inside the sharp zone.
uint64_t limitRadius(uint64_t r)
{
    return std::clamp<uint64_t>(r, 1, kMaxRadius);
}
}

PP_GaussianBlur::~PP_GaussianBlur()
{
    tex_free(mp_tex);
}

void PP_GaussianBlur::prepare_for_process(const RenderRun& run)
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    m_rows_done = false;
    m_into_output = false;
    const int W = m_width, H = m_height;
    if (m_type == 1 || m_type == 2) {
        m_zone = run.param_2()->value();
        const uint64_t M = m_type == 2 ? uint64_t(H) : uint64_t(std::max(W, H));
        // For the disc, a 1000 × 600 picture with the slider at 0.5 gives M = 1000, a sharp radius
        // of 250 and a falloff of 500 - 250 = 250 pixels. The band uses the height instead: 150
        // and 150.
        _radiusFromCenter = uint64_t(double(run.param_2()->value()) * double(M) * 0.5);
        // At Radius 1 the sharp zone reaches the edge and leaves no falloff to divide by; a width
        // of one pixel gives the pixels beyond it (off-centre positions) the strongest blur.
        const uint64_t half = M / 2;
        _blurWidth = half > _radiusFromCenter ? half - _radiusFromCenter : 1;
        const QPointF c = run.newEffectCenter();
        m_cx = int(c.x());
        m_cy = int(c.y());
    }
    // The radius follows the width being shown: an amount of 10 means 20 pixels at width 2000 but
    // 5 in a preview 500 wide.
    const int base = m_preview_mode ? preview_w : W;
    const float amount = float(double(base) * run.param_1()->value() / 1000.0);
    // Negative amounts are raised to 0 before the conversion, because a negative float has no
    // valid unsigned value.
    _currentRadius = uint64_t(std::max(0.0f, amount));
    if (_currentRadius == 0) _currentRadius = 1;
    if (_currentRadius > kMaxRadius) _currentRadius = kMaxRadius;
    GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(kMaxRadius);
    if (m_type == 1) {
        // A pixel's radius follows from its whole-pixel distance to the centre: one table of them.
        const double fx = std::max(m_cx, W - m_cx) + 1.0, fy = std::max(m_cy, H - m_cy) + 1.0;
        // Sized for the corner farthest from the centre, with a margin. The entries fit a byte
        // because no radius exceeds 100, and they need the zone, falloff and current radius set
        // above.
        m_radiusByDistance.resize(size_t(std::sqrt(fx * fx + fy * fy)) + 2);
        for (size_t d = 0; d < m_radiusByDistance.size(); ++d)
            m_radiusByDistance[d] = uint8_t(radiusAtDistance(int64_t(d)));
    }
    if (!m_preview_mode) {
        // The whole render goes straight into the output (render_full_size).
        m_into_output = true;
        return;
    }
    mp_tex = tex_create_empty(W, H, 4);
    if (!mp_tex || !mp_tex->data) {
        std::fputs("Memory not allocated!\n", stderr);
        tex_free(mp_tex);
        mp_tex = nullptr;
    }
    if (!mp_tex) return;
    if (m_type == 0) {
        // One radius over the whole picture: the pixel library's separable Gaussian, taps a step
        // apart in a preview, with the kernel of the shared table.
        const int r = int(_currentRadius);
        const float* w = GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r));
        gaussianBlurARGB(run.data, mp_tex->data, W, H, w, 2 * r + 1, std::max(1, step_x));
        // A cancelled blur may have left the texture half filled, so it must not be marked as
        // finished.
        m_rows_done = !isCancelled();
    } else {
        m_rows_done = blurPasses(run, mp_tex->data, false);
    }
}

bool PP_GaussianBlur::blurPasses(const RenderRun& run, uint8_t* into, bool finishAlpha)
{
    const int step = std::max(1, step_x);
    return GaussianBlur::sharedGaussianBlur().gaussianBlurPassesForPixels(
        run.data, into, m_width, m_height, step,
        [this, step](int y, int* radii, int count) { radiiOfRow(y, step, radii, count); },
        [this] { return isCancelled(); }, finishAlpha);
}

void PP_GaussianBlur::radiiOfRow(int y, int step, int* radii, int count) const
{
    if (m_type != 1) {
        // Without the disc the radius doesn't change along a row, so column 0 stands for all of
        // them.
        std::fill(radii, radii + count, int(radiusAt(0, y)));
        return;
    }
    const float dy = float(double(m_cy) - y);
    for (int j = 0; j < count; ++j) {
        const float dx = float(double(m_cx) - double(j) * step);
        // Uses the same float steps and truncation as radiusAt, so the row route and the pixel
        // route agree on every radius.
        const size_t d = size_t(int64_t(std::sqrt(dx * dx + dy * dy)));
        radii[j] = d < m_radiusByDistance.size() ? m_radiusByDistance[d] : int(radiusAtDistance(int64_t(d)));
    }
}

bool PP_GaussianBlur::render_full_size(const RenderRun& run, uint8_t* out)
{
    // False means that preparation did not choose the direct route; once it did, the answer is
    // true even if the blur was cancelled.
    if (!m_into_output) return false;
    if (m_type != 0) {
        // Both passes into the output: the vertical one fills its colour bytes, the horizontal one
        // runs over them in place.
        blurPasses(run, out, true);
        return true;
    }
    const int W = m_width, H = m_height, r = int(_currentRadius);
    const float* w = GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r));
    gaussianBlurARGB(run.data, out, W, H, w, 2 * r + 1, 1, true);
    return true;
}

uint64_t PP_GaussianBlur::radiusAt(int x, int y) const
{
    if (m_type == 1) {
        const float dx = float(double(m_cx) - x), dy = float(double(m_cy) - y);
        return radiusAtDistance(int64_t(std::sqrt(dx * dx + dy * dy)));
    }
    if (m_type == 2) {
        const int64_t d = std::llabs(int64_t(double(m_cy) - y));
        if (d <= int64_t(_radiusFromCenter)) return 0;
        const double t = double(d - int64_t(_radiusFromCenter)) / double(_blurWidth);
        // Grows with the square of the distance: with a falloff of 150 and a radius of 40, a row
        // 75 pixels beyond the band gets 0.25 × 40 = 10.
        const double r = t * t * double(_currentRadius);
        return r >= double(kMaxRadius) ? kMaxRadius : limitRadius(uint64_t(r));
    }
    return _currentRadius;
}

uint64_t PP_GaussianBlur::radiusAtDistance(int64_t d) const
{
    if (d <= int64_t(_radiusFromCenter)) return 0;
    const float ratio = float(double(d - int64_t(_radiusFromCenter)) / double(_blurWidth));
    // The zone slider also bends the curve: at 0.5 the exponent is 1.5, so a quarter of the way
    // out gives 0.125, or radius 5 of 40.
    const float p = std::pow(ratio, float(m_zone + 1));
    const double r = double(p) * double(_currentRadius);
    // Beyond the falloff the ratio exceeds 1 and the power can grow large, so the limit is tested
    // before converting to an integer.
    return r >= double(kMaxRadius) ? kMaxRadius : limitRadius(uint64_t(r));
}

rgb_t PP_GaussianBlur::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    // Without a scratch texture (no memory) the picture shows unchanged.
    if (!mp_tex) return formula::sourcePixel(run, x, y);
    uint8_t* t = mp_tex->data + (size_t(y) * size_t(mp_tex->width) + size_t(x)) * 4;
    if (m_rows_done) return {float(t[1]) / 255.0f, float(t[2]) / 255.0f, float(t[3]) / 255.0f};
    const uint64_t r = radiusAt(x, y);
    GaussianBlur& G = GaussianBlur::sharedGaussianBlur();
    if (pass == 0) {
        if (r) {
            G.gaussianBlurFirstPassForData(run.data, mp_tex, int(r), step_x, x, y);
        } else {
            const uint8_t* s = run.data + (size_t(y) * size_t(run.width) + size_t(x)) * 4;
            // Sharp pixels must be copied too: the second pass of blurred neighbours reads them
            // from the texture, and so does their own final read.
            std::copy_n(s + 1, 3, t + 1);
        }
        return {};
    }
    if (r) return G.gaussianBlurSecondPassForTexture(mp_tex, int(r), step_x, x, y);
    return {float(t[1]) / 255.0f, float(t[2]) / 255.0f, float(t[3]) / 255.0f};
}

void PP_GaussianBlur::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    if (!mp_tex || !m_rows_done) {
        PostProcess::process_row_y(run, y, pass, x0, step, count, r, g, b);
        return;
    }
    // Holds the same quotients as the division in process_pixel_x, so both ways of reading the
    // texture give identical floats.
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = float(i) / 255.0f;
        return t;
    }();
    const uint8_t* t = mp_tex->data + (size_t(y) * size_t(mp_tex->width) + size_t(x0)) * 4;
    const size_t stride = size_t(step) * 4;
    for (int i = 0; i < count; ++i, t += stride) {
        r[i] = unit[t[1]];
        g[i] = unit[t[2]];
        b[i] = unit[t[3]];
    }
}

void PP_GaussianBlur::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    // Without the texture the flag would be stale; clearing it also returns passes() to 2.
    m_rows_done = false;
}
