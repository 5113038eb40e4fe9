#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Twilight": softened colours burnt toward a cold blue, with a soft glow.
class PP_KNR_Twilight : public TableEffect<PP_KNR_Twilight, RowLoop<PP_KNR_Twilight>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // process_pixel_x along a row, with the rows of the glow found once.
    __attribute__((flatten)) void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r,
                                                float* g, float* b) override;

private:
    double m_overbright = 0;
};
