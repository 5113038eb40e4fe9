#pragma once
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Neon Light": the picture's edges in their own colours, brightened, on black.
class PP_ArtFilter3 : public TableEffect<PP_ArtFilter3, RowLoop<PP_ArtFilter3>> {
public:
    using TableEffect::TableEffect;
    ~PP_ArtFilter3() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;

    // The box radius of the edge map's blur for a w × h picture at the Blur value.
    static int edgeBlurRadius(int w, int h, double blur);

private:
    double m_scale = 0;
    double m_scale2 = 0;
    Texture* mp_tex = nullptr;
};
