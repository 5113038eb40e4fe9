/*
 * Computes two looks from the bitmap's bytes and offers a separate bilinear sampler that works
 * only on its arguments. Each effect stores its slider value before the pass and reads it per
 * pixel. Bytes 1 to 3 serve as red, green and blue, and a null pixel pointer counts as 0.
 */
#include "PostProcess/PostProcesses/PP_Looks3DAged.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

namespace {
const float kByte = 1.0f / 255.0f;
}

// ---- "3D Effect"

void PP_3DEffect::prepare_for_process(const RenderRun& run)
{
    m_amount = float(run.param_1()->value() * 20.0);
}

rgb_t PP_3DEffect::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    int xs = int(float(x) + m_amount);
    // Past the right edge the last column repeats: at width 100, 105 becomes 99.
    if (xs >= m_width) xs = m_width - 1;
    const uint8_t* p = formula::pixelBytes(run, x, y);
    const uint8_t* q = formula::pixelBytes(run, xs, y);
    return {q ? q[1] * kByte : 0.0f, p ? p[2] * kByte : 0.0f, p ? p[3] * kByte : 0.0f};
}

// ---- "Aged"

void PP_Aged::prepare_for_process(const RenderRun& run)
{
    // Read once here rather than per pixel, so that the bands of a parallel render never touch
    // the slider object.
    m_contrast = run.param_1()->value();
}

rgb_t PP_Aged::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const int W = m_width, H = m_height;
    const uint8_t* p = formula::pixelBytes(run, x, y);
    const float g = p ? (p[1] * kByte + p[2] * kByte + p[3] * kByte) / 3.0f : 0.0f;
    float dy = float(H / 2) - float(y);
    float dx = float(W / 2) - float(x);
    // Shrinks the longer axis so the vignette follows the picture's shape: at 200 by 100, a dx of
    // 100 becomes 50.
    if (W > H)
        dx = dx * float(H) / float(W);
    else
        dy = dy * float(W) / float(H);
    const float d = std::sqrt(dx * dx + dy * dy);
    // Brightness is 1.1 in the centre, about 0.42 at the middle of an edge and 0.14 in a corner.
    float v = d * -0.75f / (float(std::min(W, H)) * 1.1f * 0.5f) + 1.1f;
    v = std::max(v, 0.1f);
    const float e = g * v - 0.5f;
    const float c = std::clamp(float((m_contrast + 1.0) * e + 0.5), 0.0f, 1.0f);
    // The warm cast is added after the clamp, so red and green can reach 1.1.
    return {c + 0.1f, c + 0.1f, c};
}

void get_pixel_bilinear_rgba(const uint8_t* data, int width, int height, float u, float v, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!data || width < 2 || height < 2 || !std::isfinite(u) || !std::isfinite(v)) return;
    // Coordinates past 1 wrap; the loop of the original form would not end for huge values.
    if (u >= 1.0f) u -= std::floor(u);
    if (v >= 1.0f) v -= std::floor(v);
    const float fx = u * float(width), fy = v * float(height);
    int cx = int(std::floor(fx)), cy = int(std::floor(fy));
    // Stopping at width − 2 keeps the right neighbour inside the row. At width 4 and u 0.95, fx is
    // 3.8 and cx 2, and ax is held at 1, the last column.
    cx = std::clamp(cx, 0, width - 2);
    cy = std::clamp(cy, 0, height - 2);
    const float ax = std::clamp(fx - float(cx), 0.0f, 1.0f), ay = std::clamp(fy - float(cy), 0.0f, 1.0f);
    const uint8_t* p00 = data + (size_t(cy) * width + cx) * 4;
    const uint8_t* p10 = p00 + 4;
    const uint8_t* p01 = p00 + size_t(width) * 4;
    const uint8_t* p11 = p01 + 4;
    for (int c = 0; c < 3; ++c) {
        const float top = p00[c] + (p10[c] - p00[c]) * ax, bottom = p01[c] + (p11[c] - p01[c]) * ax;
        out[c] = (top + (bottom - top) * ay) / 255.0f;
    }
}
