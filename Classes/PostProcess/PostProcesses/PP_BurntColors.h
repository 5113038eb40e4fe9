/*
 * Declares a per-pixel effect whose two slider values are copied into members before the pixel
 * loop reads them.
 */
#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Burnt Colors": strong contrast and oversaturation, optionally lifted.
class PP_BurntColors : public TableEffect<PP_BurntColors, RowLoop<PP_BurntColors>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    // Multiplied by 3 for the contrast and by 4 for the saturation.
    double m_scale = 1.0;
    double m_brightnes = 0.0;
};
