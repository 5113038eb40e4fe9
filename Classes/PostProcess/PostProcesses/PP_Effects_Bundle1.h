#pragma once
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <memory>
#include "PostProcess/PostProcesses/RowLoop.h"

// Eighteen looks that grade the picture and blend it with a bundle overlay: stencil posters,
// grunge rays and stencil graffiti multiplied by a paper, ray or wall picture, and seven retro
// looks. The overlay is scaled to the picture (the "_small" picture in previews and thumbnails)
// and kept from one preview to the next; a full render loads it afresh.
class PP_Effects_Bundle1 : public TableEffect<PP_Effects_Bundle1, RowLoop<PP_Effects_Bundle1>> {
public:
    using TableEffect::TableEffect;
    ~PP_Effects_Bundle1() override;
    // Only the variants of the overlay table: any other number is refused and the effect keeps
    // the variant it had, so that no run reads an overlay that was never loaded.
    void set_type(int type) override;
    void setup_overlays();
    void on_preview_entered() override;
    void on_preview_exit() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_ended() override;

    static constexpr int kVariantCount = 19;
    static QString overlayName(int type);
    // The look of a variant from the picture's colour s, its grey gr and the overlay's colour o.
    static rgb_t look(int type, rgb_t s, float gr, rgb_t o, float P1, float P2);

    const ImageEditable* overlay() const { return m_filter.get(); }

private:
    std::shared_ptr<const ImageEditable> m_filter;
    float m_prm1 = 0;
    float m_prm2 = 0;
    bool m_in_preview = false;
};
