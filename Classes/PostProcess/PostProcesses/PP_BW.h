#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Black and White": a hard, bright grey picture; the driver's clamp does the thresholding.
class PP_BW : public TableEffect<PP_BW, RowLoop<PP_BW>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_contrast = 4.0;
    double m_overbright = 3.0;
};
