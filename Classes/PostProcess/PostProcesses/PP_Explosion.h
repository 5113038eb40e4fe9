#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Explosion": a zoom blur toward the effect centre that the user drags; the streaks grow with
// the square of the distance from it.
class PP_Explosion : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Explosion"); }
    QString get_categorie() override { return QStringLiteral("Blur"); }
    bool isCenterSupported() override { return true; }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    // The pixel's sum is kept on the stack, not in a field, so rows may run in parallel.
    bool is_row_parallel() override { return true; }

private:
    double m_blur_scale = 0;
    double m_canter_radius = 0;
};
