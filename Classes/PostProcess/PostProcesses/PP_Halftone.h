#pragma once
// Halftone and posterize looks. Each builds its whole result once in prepare_for_process (on a
// reduced copy of the picture in preview mode) and the per-pixel pass only reads it back, so they
// render row-parallel.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"

// What the four looks share: the texture they prepare, and reading it back.
class HalftoneTextureReader {
protected:
    rgb_t readTexture(int x, int y, bool preview, int fullWidth, int fullHeight) const;
    // False, with no texture, when the memory cannot be had.
    bool makeTexture(int width, int height);
    void releaseTexture();
    Texture* mp_tex = nullptr;
};

class PP_ColorHalftone : public PostProcess, protected HalftoneTextureReader {
public:
    using PostProcess::PostProcess;
    ~PP_ColorHalftone() override { releaseTexture(); }
    QString get_name() override { return QStringLiteral("Color Halftone"); }
    QString get_categorie() override { return QStringLiteral("Art"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process() override;
    rgb_t process_pixel_x(int x, int y, int pass) override;
    void process_ended() override { releaseTexture(); }
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }
};

class PP_GrayHalftone : public PostProcess, protected HalftoneTextureReader {
public:
    using PostProcess::PostProcess;
    ~PP_GrayHalftone() override { releaseTexture(); }
    QString get_name() override { return QStringLiteral("Gray Halftone"); }
    QString get_categorie() override { return QStringLiteral("Art"); }
    PostProcessParameter* param_1() override;
    void prepare_for_process() override;
    rgb_t process_pixel_x(int x, int y, int pass) override;
    void process_ended() override { releaseTexture(); }
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }
};

class PP_ComixHalftone : public PostProcess, protected HalftoneTextureReader {
public:
    using PostProcess::PostProcess;
    ~PP_ComixHalftone() override { releaseTexture(); }
    QString get_name() override { return QStringLiteral("Comix Halftone"); }
    QString get_categorie() override { return QStringLiteral("Art"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process() override;
    rgb_t process_pixel_x(int x, int y, int pass) override;
    void process_ended() override { releaseTexture(); }
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }
};

// Not in the catalogue.
class PP_SmartPosterize : public PostProcess, protected HalftoneTextureReader {
public:
    using PostProcess::PostProcess;
    ~PP_SmartPosterize() override { releaseTexture(); }
    QString get_name() override { return QStringLiteral("Smart Posterize"); }
    QString get_categorie() override { return QStringLiteral("Hidden"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process() override;
    rgb_t process_pixel_x(int x, int y, int pass) override;
    void process_ended() override { releaseTexture(); }
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }
};
