/*
 * Declares an effect with one parameter in which a pixel's result depends on its own source colour
 * alone.
 */
#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// A plain gamma curve. Not a catalogue entry.
class PP_Gamma : public RowLoop<PP_Gamma> {
public:
    using RowLoop::RowLoop;
    QString get_name() override { return QStringLiteral("Gamma"); }
    QString get_categorie() override { return QStringLiteral("Trash"); }
    PostProcessParameter* param_1() override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    bool this_filter_is_simply_color_modify() override { return true; }
    // process_pixel_x carries nothing over from one pixel to another, so rows need no order.
    bool is_row_parallel() override { return true; }
};
