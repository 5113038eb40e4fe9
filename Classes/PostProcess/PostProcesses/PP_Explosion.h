#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Explosion": a zoom blur toward the effect centre that the user drags; the streaks grow with
// the square of the distance from it.
class PP_Explosion : public TableEffect<PP_Explosion> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

private:
    double m_blur_scale = 0;
    double m_canter_radius = 0;
};
