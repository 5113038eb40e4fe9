#pragma once
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <cstdint>
#include <vector>

// "Blur", "Radial Blur" and "Tilt-Shift": a two-pass Gaussian (vertical into a scratch texture,
// then horizontal) through the shared kernel table. The zone variants keep a disc or a band about
// the effect centre sharp and blur more strongly with the distance from it.
//
// "Blur" stands on the pixel library's separable Gaussian: at full size it writes the render's
// output itself, in a preview it runs once in the preparation step into the scratch texture.
// "Tilt-Shift" and "Radial Blur" run both passes over whole rows, runs of pixels of one radius
// side by side, with the same sums in the same order as the per-pixel routines of the shared
// table, so the result is their bytes: at full size straight into the output, in a preview into
// the scratch texture in the preparation step.
class PP_GaussianBlur : public TableEffect<PP_GaussianBlur> {
public:
    using TableEffect::TableEffect;
    ~PP_GaussianBlur() override;
    // Once both passes ran whole in the preparation step, one visit delivers the texture.
    unsigned passes() override { return m_rows_done ? 1 : 2; }
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    void process_ended() override;
    bool render_full_size(const RenderRun& run, uint8_t* out) override;

    // Values of the run, fixed by prepare_for_process.
    uint64_t currentRadius() const { return _currentRadius; }
    uint64_t radiusFromCenter() const { return _radiusFromCenter; }
    uint64_t blurWidth() const { return _blurWidth; }
    // The blur radius of pixel (x, y), 1..100, or 0 where the pixel stays sharp.
    uint64_t radiusAt(int x, int y) const;

private:
    uint64_t radiusAtDistance(int64_t d) const; // "Radial Blur", d whole pixels from the centre
    // The radii of `count` pixels a step apart along row y.
    void radiiOfRow(int y, int step, int* radii, int count) const;
    // Both passes over whole rows into `into` (the scratch texture, or the output when
    // `finishAlpha` also gives it the picture's alpha); false when cancelled.
    bool blurPasses(const RenderRun& run, uint8_t* into, bool finishAlpha);

    Texture* mp_tex = nullptr;
    uint64_t _currentRadius = 1;
    uint64_t _radiusFromCenter = 0;
    uint64_t _blurWidth = 1;
    double m_zone = 0.01; // the Radius slider
    int m_cx = 0, m_cy = 0;
    std::vector<uint8_t> m_radiusByDistance; // "Radial Blur": the radius by whole-pixel distance
    bool m_rows_done = false;
    bool m_into_output = false; // a full-size render: the blur writes the output itself
};
