#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Four tints computed from the picture alone: a night-vision look with grain and three colour
// casts.
class PP_Effects_Bundle2 : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override;
    QString get_categorie() override;
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
    // The night-vision grain draws from the `random` stream pixel by pixel.
    bool is_row_parallel() override { return m_type >= 1 && m_type <= 3; }

    // The colour casts of types 1 to 3 on picture colour s with grey gr.
    static rgb_t tint(int type, rgb_t s, float gr, float P1, float P2);

private:
    float m_prm1 = 0;
    float m_prm2 = 0;
};
