#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Color Comics": softened colours with their edges inked in a few levels.
class PP_KNR_ColorComics : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Color Comics"); }
    QString get_categorie() override { return QStringLiteral("Kinora"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    bool is_row_parallel() override { return true; }

private:
    int32_t m_posterize = 1;
    double m_contrast = 0;
};
