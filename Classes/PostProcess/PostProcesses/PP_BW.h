#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Black and White": a hard, bright grey picture; the driver's clamp does the thresholding.
class PP_BW : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Black and White"); }
    QString get_categorie() override { return QStringLiteral("Black&White"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    // Row by row on every core: the formula reads only the pixel and values fixed in preparation.
    bool is_row_parallel() override { return true; }
    bool this_filter_is_simply_color_modify() override { return true; }

private:
    double m_contrast = 4.0;
    double m_overbright = 3.0;
};
