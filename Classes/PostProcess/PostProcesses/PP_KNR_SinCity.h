#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "B&W&Red Comics": a hard grey picture where only clearly red areas keep their colour.
class PP_KNR_SinCity : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("B&W&Red Comics"); }
    QString get_categorie() override { return QStringLiteral("Kinora"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    bool is_row_parallel() override { return true; }

private:
    double m_contrast = 0;
    double m_saturation = 0;
};
