#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Six white-balance shifts, "Cold Blue" to "Hot Yellow": the picture multiplied by the inverse of
// a black-body light colour, normalised so that the smallest gain is 1, mixed in by Amount.
class PP_ColorTemperature : public TableEffect<PP_ColorTemperature, RowLoop<PP_ColorTemperature>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

    // The light colour (red, green, blue) of the table row a variant uses.
    static rgb_t lightColourOfVariant(int variant);
    rgb_t gains() const { return m_rgb_mult; }

private:
    rgb_t m_rgb_mult{1, 1, 1};
    double m_float_param1 = 0;
};
