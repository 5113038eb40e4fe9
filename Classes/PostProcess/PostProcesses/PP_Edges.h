#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Relief and contour looks from differences of the picture at a fixed distance around each
// pixel: "Dark Engraving" and "Bumpmapping" in the browser, four further variants outside it.
class PP_Edges : public TableEffect<PP_Edges, RowLoop<PP_Edges>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_float_param1 = 0;
    double m_float_param2 = 0;
};
