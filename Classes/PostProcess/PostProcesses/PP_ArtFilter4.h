#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Posterize": each channel cut down to a few levels.
class PP_ArtFilter4 : public TableEffect<PP_ArtFilter4, RowLoop<PP_ArtFilter4>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    int32_t m_amount = 5;
};
