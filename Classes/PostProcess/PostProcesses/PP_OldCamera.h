#pragma once
#include "PostProcess/Additional/Geometry.h"
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <memory>
#include "PostProcess/PostProcesses/RowLoop.h"

// "Old Photo": more contrast, the pixel's luminance under one warm tint (YIQ with a fixed
// chroma), multiplied by a vignette overlay. The overlay is kept from one preview render to the
// next while the effect is previewed; a full-size render always builds the full-size one.
class PP_OldCamera : public TableEffect<PP_OldCamera, RowLoop<PP_OldCamera>> {
public:
    using TableEffect::TableEffect;
    void setup_overlays();
    void on_preview_entered() override;
    void on_preview_exit() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;

    const ImageEditable* overlay() const { return m_filter.get(); }

private:
    std::shared_ptr<const ImageEditable> m_filter;
    bool m_in_preview = false;
    bool m_transposed = false;
    Matrix4 YIQMatrix, inverseYIQ;
    double m_contrast = 1.2, m_vignette = 0.5;
};
