#pragma once
// Halftone and posterize looks. Each builds its whole result once in prepare_for_process (on a
// reduced copy of the picture in preview mode) and the per-pixel pass only reads it back, so they
// render row-parallel.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// What the four looks share: the texture they prepare, and reading it back.
class HalftoneLook : public RowLoop<HalftoneLook> {
public:
    using RowLoop::RowLoop;
    ~HalftoneLook() override { releaseTexture(); }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override { releaseTexture(); }
    bool this_filter_is_simply_color_modify() override { return true; }
    bool is_row_parallel() override { return true; }

protected:
    // False, with no texture, when the memory cannot be had.
    bool makeTexture(int width, int height);
    void releaseTexture();
    // The halftone of the working copy overlaid on its colour (or, with `grey`, on its grey).
    void prepareOverlaidHalftone(const RenderRun& run, bool grey);
    Texture* mp_tex = nullptr;
};

class PP_ColorHalftone : public TableEffect<PP_ColorHalftone, HalftoneLook> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override { prepareOverlaidHalftone(run, false); }
};

class PP_GrayHalftone : public TableEffect<PP_GrayHalftone, HalftoneLook> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override { prepareOverlaidHalftone(run, true); }
};

class PP_ComixHalftone : public TableEffect<PP_ComixHalftone, HalftoneLook> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
};

// Not in the catalogue.
class PP_SmartPosterize : public HalftoneLook {
public:
    using HalftoneLook::HalftoneLook;
    QString get_name() override { return QStringLiteral("Smart Posterize"); }
    QString get_categorie() override { return QStringLiteral("Hidden"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    void prepare_for_process(const RenderRun& run) override;
};
