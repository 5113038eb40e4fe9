#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Twilight": softened colours burnt toward a cold blue, with a soft glow.
class PP_KNR_Twilight : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Twilight"); }
    QString get_categorie() override { return QStringLiteral("Kinora"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    bool is_row_parallel() override { return true; }

private:
    double m_overbright = 0;
};
