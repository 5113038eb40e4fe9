/*
 * Scatters pixels by copying each from a random spot nearby and scaling its brightness at random.
 * Preparation turns the parameters into a radius and a brightness range, and noisePixel does the
 * work for both the single-pixel call and the whole-picture render. Results depend on the order of
 * the random draws.
 */
#include "PostProcess/PostProcesses/PP_ArtNoise.h"
#include "Foundation/Random.h"
#include "PostProcess/Additional/RandomColumns.h"
#include <algorithm>

void PP_ArtNoise::prepare_for_process(const RenderRun& run)
{
    // Counts 500ths of the shorter side: a value of 5 on a picture 1000 pixels high gives a radius
    // of 10.
    m_noise_radius = int32_t(run.param_1()->value());
    m_gamma_range = run.param_2()->value();
    // Measured on the full picture, so a preview shows the same grain as the render.
    m_radius = int32_t(double(float(std::min(m_width, m_height))) * (m_noise_radius / 500.0));
    m_low = float(1.0 - m_gamma_range);
    m_high = float(1.0 + m_gamma_range);
}

rgb_t PP_ArtNoise::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    po = noisePixel(run, x, y);
    return po;
}

rgb_t PP_ArtNoise::noisePixel(const RenderRun& run, int x, int y) const
{
    const int32_t R = m_radius;
    // The number of offsets from -R to R. With R = 8 the span is 17, so a remainder of 0 to 16
    // becomes -8 to 8; with R = 0 the offset is 0, but both draws are still used up.
    const int32_t span = 2 * R + 1;
    // Drawn in this order: x offset, y offset, brightness.
    const int32_t a = lvrand::random();
    const int32_t b = lvrand::random();
    const int dx = int(a % span) - R, dy = int(b % span) - R;
    // Off the edge, an axis keeps the pixel's own coordinate.
    const int sx = (x + dx >= 0 && x + dx < m_width) ? x + dx : x;
    const int sy = (y + dy >= 0 && y + dy < m_height) ? y + dy : y;
    const uint8_t* p = run.data + (size_t(sx) + size_t(sy) * size_t(run.width)) * 4;
    const float k = 0.003921569f;
    rgb_t c{p[1] * k, p[2] * k, p[3] * k};
    // Gives 0 to 5000, both ends included. With a range of 0.8 to 1.2, a draw of 2500 gives a
    // factor of 1.0.
    const int32_t n = lvrand::random() % 5001;
    const float f = float(n) / 5000.0f * (m_high - m_low) + m_low;
    c.r *= f;
    c.g *= f;
    c.b *= f;
    return c;
}

bool PP_ArtNoise::render_full_size(const RenderRun& run, uint8_t* out)
{
    // The 3 must match the number of draws noisePixel makes for a pixel.
    renderColumnsDrawingRandom(
        run, out, 3, [this, &run](int x, int y) { return noisePixel(run, x, y); },
        [this](long percent) {
            if (percent <= m_prev_precent) return;
            m_precent = m_prev_precent = percent;
            call_progress_callback();
        });
    return true;
}
