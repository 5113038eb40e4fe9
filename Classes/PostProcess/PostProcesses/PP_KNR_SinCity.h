#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "B&W&Red Comics": a hard grey picture where only clearly red areas keep their colour.
class PP_KNR_SinCity : public TableEffect<PP_KNR_SinCity, RowLoop<PP_KNR_SinCity>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_contrast = 0;
    double m_saturation = 0;
};
