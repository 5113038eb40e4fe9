#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"

// Seven hue rotations in HSL space, mixed with the picture by "Amount"; the variant number picks
// the rotation.
class PP_Hue : public TableEffect<PP_Hue> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // The same formulas as process_pixel_x without branches, so that a row runs several pixels an
    // instruction.
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

    // How far a variant turns the hue (a full turn is 1); 0 for numbers without a variant.
    static float hueShift(int type);

private:
    double m_saturation = 0;
    double m_amount = 0;
};
