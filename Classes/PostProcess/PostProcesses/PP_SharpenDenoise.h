#pragma once
// Unsharp mask, noise reduction and the oil-paint look: effects no part of the editor creates.
// Each prepares its whole picture first and the per-pixel pass only reads it back, so all render
// row-parallel.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include <vector>
#include "PostProcess/PostProcesses/RowLoop.h"

class PP_Sharpen : public RowLoop<PP_Sharpen> {
public:
    using RowLoop::RowLoop;
    ~PP_Sharpen() override;
    QString get_name() override { return QStringLiteral("Sharpen"); }
    QString get_categorie() override { return QStringLiteral("Blur"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    // Normalised Gaussian rows for radii 1..r, kept until a larger radius is asked for.
    const std::vector<float>& gaussianMatrixForRadius(int r);
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }

private:
    Texture* mp_tex = nullptr;
    std::vector<float> _kernelMatrix;
    int _maxRadius = 0;
    float m_amount = 1.0f;
};

class PP_Denoise : public RowLoop<PP_Denoise> {
public:
    using RowLoop::RowLoop;
    ~PP_Denoise() override;
    QString get_name() override { return QStringLiteral("Denoise"); }
    QString get_categorie() override { return QStringLiteral("Denoise"); }
    PostProcessParameter* param_1() override;
    bool progress_callback(float fraction);
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }

private:
    Texture* mp_tex = nullptr;
};

class PP_Oilify : public RowLoop<PP_Oilify> {
public:
    using RowLoop::RowLoop;
    ~PP_Oilify() override;
    QString get_name() override { return QStringLiteral("Oilify"); }
    QString get_categorie() override { return QStringLiteral("_research"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }

private:
    Texture* mp_tex = nullptr;
};
