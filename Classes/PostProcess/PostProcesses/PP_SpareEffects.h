#pragma once
// Effect classes that belong to the library but that no part of the editor creates: they never
// appear in the browser. All but the radial blur work from the working bitmap pixel by pixel; the
// radial blur prepares its whole picture first. Every one depends only on the position and on
// values fixed before the pass, so all render row-parallel.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

class PP_LessColors : public RowLoop<PP_LessColors> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Less Colors"); }
    QString get_categorie() override { return QStringLiteral("Image Correction"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    double m_saturation = 0.5;
};

class PP_MoreColors : public RowLoop<PP_MoreColors> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Saturation"); }
    QString get_categorie() override { return QStringLiteral("Trash"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    double m_saturation = 2.2;
};

class PP_MoreContrast : public RowLoop<PP_MoreContrast> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Contrast"); }
    QString get_categorie() override { return QStringLiteral("Trash"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    double m_contrast = 1.5;
};

// Brightens pixels whose surroundings are dark.
class PP_NightVision : public RowLoop<PP_NightVision> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Night Vision"); }
    QString get_categorie() override { return QStringLiteral("Image Correction"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    float m_param1v = 5.0f;
};

class PP_Normalize : public RowLoop<PP_Normalize> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Normalize"); }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }
};

// A test stub: answers black.
class PP_NV1 : public RowLoop<PP_NV1> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("PP_NV1"); }
    QString get_categorie() override { return QStringLiteral("Test"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    double m_contrast = 1.2, m_gamma_range = 0.22;
};

// Variants: 0 "Radial Blur" around the effect centre, 1 "Tilt-Shift" around the centre's row,
// 2 "Upper Tilt-Shift" from the top row, 3 "Lower Tilt-Shift" from the bottom row.
class PP_RadialBlur : public RowLoop<PP_RadialBlur> {
public:
    using RowLoop::RowLoop;
    ~PP_RadialBlur() override;
    QString get_name() override;
    QString get_categorie() override { return QStringLiteral("Blur"); }
    bool isCenterSupported() override { return m_type == 0 || m_type == 1; }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;
    bool is_row_parallel() override { return true; }

private:
    Texture* mp_tex = nullptr;
};

// The median by grey of the 10 × 10 window.
class PP_TestScanner : public RowLoop<PP_TestScanner> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Test Scanner"); }
    QString get_categorie() override { return QStringLiteral("Test Scanner"); }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }
};

// Black and white cut: white where the inner box mean is at least the outer one.
class PP_LinocutInv : public RowLoop<PP_LinocutInv> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Linocut 2"); }
    QString get_categorie() override { return QStringLiteral("Art"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool is_row_parallel() override { return true; }

private:
    int m_inner_radius = 1, m_outer_radius = 3;
};
