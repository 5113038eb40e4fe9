#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// "Red Lense" … "Turquoise Lense": a coloured glass in front of the lens, variants 0 to 9, over
// the contrasted picture. Contrast moves about its default of 1.35.
class PP_LensFilter : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override;
    QString get_categorie() override { return QStringLiteral("Color Lenses"); }
    PostProcessParameter* param_1() override;
    bool is_row_parallel() override { return true; }
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL

    // The glass colour of variant t; numbers beyond the table take its last row.
    static rgb_t lensColour(int t);

protected:
    // The contrasted source pixel.
    rgb_t contrasted(const RenderRun& run, int x, int y) const;
    float m_k = 1.35f;
};

// "Red Lense Mono" … "Turquoise Lense Mono": the same glass over the grey picture.
class PP_LensFilter_Hard : public PP_LensFilter {
public:
    using PP_LensFilter::PP_LensFilter;
    QString get_name() override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    ROW_LOOP_DECL
};
