#pragma once
// Tone effects that no part of the editor creates: a brightness scale, a pass-through test
// effect and the "Art Quad" poster grids. Their pixel functions depend only on the position and on
// values fixed before the pass, so they render row-parallel.
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

class PP_BrighterImage : public RowLoop<PP_BrighterImage> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Brightness"); }
    QString get_categorie() override { return QStringLiteral("Trash"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }

private:
    double m_brightness = 1.4;
};

class PP_Eff1 : public RowLoop<PP_Eff1> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Test1"); }
    QString get_categorie() override { return QStringLiteral("Test"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }
    int sepiaHue() const { return sepiaH; }
    int sepiaSaturation() const { return sepiaS; }

private:
    int sepiaH = 0, sepiaS = 0;
};

// Variants 0..9: "Art Quad 1" .. "Art Quad 10".
class PP_ArtQuad : public RowLoop<PP_ArtQuad> {
public:
    using RowLoop::RowLoop;
    QString get_name() override;
    QString get_categorie() override { return QStringLiteral("Art Quads"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    float m_width_px = 10.0f;
};

// Integer HSV: red, green, blue 0..255 in; hue 0..359 (−1 for a grey), saturation and value
// 0..255 out.
void getHsv2(int r, int g, int b, int* h, int* s, int* v);
// The inverse, packed as 0xRRGGBB.
uint32_t hsvToRGB2(int h, int s, int v);
// Three floats as a colour.
rgb_t make_pixel(float r, float g, float b);
