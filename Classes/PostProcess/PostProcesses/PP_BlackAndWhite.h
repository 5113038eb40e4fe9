#pragma once
#include "PostProcess/PostProcess.h"

// "Grayscale": the weighted grey of each pixel with contrast about mid-grey.
class PP_BlackAndWhite : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Grayscale"); }
    QString get_categorie() override { return QStringLiteral("Black&White"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // Row by row on every core: the formula reads only the pixel and values fixed in preparation.
    bool is_row_parallel() override { return true; }
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    bool this_filter_is_simply_color_modify() override { return true; }

private:
    double m_contrast = 1.0;
};
