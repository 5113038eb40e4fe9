#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Slider values the key-colour routines read: the saturation given to colours near the key, and
// the scale of the distance within which a colour counts as near.
struct cs_settings_t {
    float saturation = 1.0f;
    float tolerance_scale = 1.0f;
};

// The "Color Strokes" entries: the picture turns grey except near one key colour, which keeps
// its colour, saturated, fading to grey with the distance to the key; then contrast × 1.4.
rgb_t get_pixel_cs_red(const RenderRun& run, int x, int y, const cs_settings_t& cs);
rgb_t get_pixel_cs_green(const RenderRun& run, int x, int y, const cs_settings_t& cs);
rgb_t get_pixel_cs_blue(const RenderRun& run, int x, int y, const cs_settings_t& cs);
rgb_t get_pixel_cs_yellow(const RenderRun& run, int x, int y, const cs_settings_t& cs);
rgb_t get_pixel_cs_magenta(const RenderRun& run, int x, int y, const cs_settings_t& cs);
rgb_t get_pixel_cs_cyan(const RenderRun& run, int x, int y, const cs_settings_t& cs);

class PP_CS : public TableEffect<PP_CS, RowLoop<PP_CS>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_saturation = 0;
    cs_settings_t m_cs;
};
