#pragma once
// "3D Effect" and "Aged": per-pixel looks straight from the working bitmap. Both read only the
// pixel's position and values fixed before the pass, so they render row-parallel.
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Red shifted sideways against green and blue, like a red/cyan stereo picture.
class PP_3DEffect : public TableEffect<PP_3DEffect, RowLoop<PP_3DEffect>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    float m_amount = 0.0f;
};

// A vignetted grey with a warm cast and adjustable contrast.
class PP_Aged : public TableEffect<PP_Aged, RowLoop<PP_Aged>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_contrast = 0.0;
};

// Bytes 0, 1, 2 of the picture at (u, v) (0..1, wrapping), bilinear, each / 255.
void get_pixel_bilinear_rgba(const uint8_t* data, int width, int height, float u, float v, float out[3]);
