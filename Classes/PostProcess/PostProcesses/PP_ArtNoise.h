#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"

// "Noise": each pixel taken from a random neighbour and given a random brightness.
class PP_ArtNoise : public TableEffect<PP_ArtNoise> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // Its three draws a pixel in the column visit's order, with the rest on every core.
    bool render_full_size(const RenderRun& run, uint8_t* out) override;
    // Previews and thumbnails the same way, on their grid.
    bool render_sampled(const RenderRun& run, uint8_t* out) override { return render_full_size(run, out); }

private:
    rgb_t noisePixel(const RenderRun& run, int x, int y) const;
    int32_t m_noise_radius = 4;
    double m_gamma_range = 0.2;
    rgb_t po;
    // Per run: the displacement radius in full-size pixels and the brightness range.
    int32_t m_radius = 0;
    float m_low = 1.0f, m_high = 1.0f;
};
