#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Predator Vision": brightness shown as five bands of a heat palette.
class PP_KNR_Predator : public TableEffect<PP_KNR_Predator, RowLoop<PP_KNR_Predator>> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
};
