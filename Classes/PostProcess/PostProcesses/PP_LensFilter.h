#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Red Lense" … "Turquoise Lense": a coloured glass in front of the lens, variants 0 to 9, over
// the contrasted picture. Contrast moves about its default of 1.35.
class PP_LensFilter : public TableEffect<PP_LensFilter, RowLoop<PP_LensFilter>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

    // The glass colour of variant t; numbers beyond the table take its last row.
    static rgb_t lensColour(int t);

protected:
    // The contrasted source pixel.
    rgb_t contrasted(const RenderRun& run, int x, int y) const;
    float m_k = 1.35f;
};

// "Red Lense Mono" … "Turquoise Lense Mono": the same glass over the grey picture.
class PP_LensFilter_Hard : public TableEffect<PP_LensFilter_Hard, RowLoop<PP_LensFilter_Hard, PP_LensFilter>> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
};
