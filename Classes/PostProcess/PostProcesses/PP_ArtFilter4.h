#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Posterize": each channel cut down to a few levels.
class PP_ArtFilter4 : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Posterize"); }
    QString get_categorie() override { return QStringLiteral("Art"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    // Row by row on every core: the formula reads only the pixel and values fixed in preparation.
    bool is_row_parallel() override { return true; }

private:
    int32_t m_amount = 5;
};
