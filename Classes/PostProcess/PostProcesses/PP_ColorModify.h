#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <array>
#include "PostProcess/PostProcesses/RowLoop.h"

// Five mixed looks behind one class, picked by the variant number: "Color Reprint",
// "Abstract Contours", "B&W Magazine", "Amsterdam", "Hippie"; variants 5 to 8 are unnamed colour
// subtractions kept outside the browser.
class PP_ColorModify : public TableEffect<PP_ColorModify, RowLoop<PP_ColorModify>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // Its sixteen draws a pixel in the column visit's order, with the sampling on every core.
    bool render_full_size(const RenderRun& run, uint8_t* out) override;
    // Previews and thumbnails the same way, on their grid.
    bool render_sampled(const RenderRun& run, uint8_t* out) override { return render_full_size(run, out); }

private:
    double m_float_param1 = 0;
    double m_float_param2 = 0;
    // "Color Reprint": the reprinted channel of each byte, and the same lifted for dark pixels.
    std::array<float, 256> m_reprint{}, m_reprint_lifted{};
};
