/*
 * Declares an effect that keeps its two slider values as members, set before the pass, so that the
 * pixel function has no need to read the sliders.
 */
#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Sparta": hard, bright, nearly grey colours overlaid with bronze.
class PP_KNR_Sparta : public TableEffect<PP_KNR_Sparta, RowLoop<PP_KNR_Sparta>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_contrast = 0;
    double m_overbright = 0;
};
