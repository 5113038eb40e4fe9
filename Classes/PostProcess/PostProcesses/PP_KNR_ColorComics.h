#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Color Comics": softened colours with their edges inked in a few levels.
class PP_KNR_ColorComics : public TableEffect<PP_KNR_ColorComics> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

private:
    int32_t m_posterize = 1;
    double m_contrast = 0;
};
