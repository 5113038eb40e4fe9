#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Predator Vision": brightness shown as five bands of a heat palette.
class PP_KNR_Predator : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Predator Vision"); }
    QString get_categorie() override { return QStringLiteral("SFX"); }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    bool is_row_parallel() override { return true; }
};
