#pragma once
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <vector>
#include "PostProcess/PostProcesses/RowLoop.h"

// "Horizontal Blur" and "Vertical Blur": a box blur along one axis whose length follows the
// picture's short side and Amount; variant 0 is a Gaussian "Blur" kept outside the browser. The
// whole blur is made at full size before the pixel loop, which only reads it back.
class PP_Blur : public TableEffect<PP_Blur, RowLoop<PP_Blur>> {
public:
    using TableEffect::TableEffect;
    ~PP_Blur() override;
    void set_type(int type) override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;

    // The 2r + 1 Gaussian weights of radius r from this instance's table, which only grows.
    const float* gaussianMatrixForRadius(uint64_t r);
    // The box radius of the axis blurs for a w × h picture at the slider's inverted value a.
    static int boxRadius(int w, int h, float a);

private:
    Texture* mp_tex = nullptr;
    std::vector<float> _kernelMatrix;
    uint64_t _maxRadius = 0;
};
