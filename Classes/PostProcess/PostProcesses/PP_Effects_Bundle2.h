#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Four tints computed from the picture alone: a night-vision look with grain and three colour
// casts.
class PP_Effects_Bundle2 : public TableEffect<PP_Effects_Bundle2, RowLoop<PP_Effects_Bundle2>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // The night-vision grain draws from the `random` stream pixel by pixel; at full size it runs
    // in bands of columns, each from its place in the stream.
    bool render_full_size(const RenderRun& run, uint8_t* out) override;
    // Previews and thumbnails the same way, on their grid.
    bool render_sampled(const RenderRun& run, uint8_t* out) override { return render_full_size(run, out); }

    // The colour casts of types 1 to 3 on picture colour s with grey gr.
    static rgb_t tint(int type, rgb_t s, float gr, float P1, float P2);

private:
    float m_prm1 = 0;
    float m_prm2 = 0;
};
