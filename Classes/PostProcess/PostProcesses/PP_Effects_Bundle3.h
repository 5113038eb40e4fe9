#pragma once
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <memory>
#include <vector>
#include "PostProcess/PostProcesses/RowLoop.h"

// Seven lomo and noir looks that mix the picture with a box-blurred copy of itself and a bundle
// overlay ("lomo_overlayer" or "horror"). While the browser previews the look, the overlay and
// the copy are kept from one preview to the next; a full render rebuilds both.
class PP_Effects_Bundle3 : public TableEffect<PP_Effects_Bundle3, RowLoop<PP_Effects_Bundle3>> {
public:
    using TableEffect::TableEffect;
    ~PP_Effects_Bundle3() override;
    void setup_overlays();
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // process_pixel_x along a row, the overlay's bilinear axis of the row found once and those of
    // the columns looked up in a table made once per render.
    __attribute__((flatten)) void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r,
                                                float* g, float* b) override;
    void process_ended() override;
    void on_preview_entered() override;
    void on_preview_exit() override;

    // The look of a variant from the picture's colour s and grey gs, the blurred copy's pixel
    // bytes b (A, R, G, B; nothing reads as black) and the overlay's colour o.
    static rgb_t look(int type, rgb_t s, float gs, const uint8_t* b, rgb_t o, float P1, float P2);
    static QString overlayName(int type);
    static int blurDivisor(int type);

    const ImageEditable* overlay() const { return m_filter.get(); }
    const Texture* blurredCopy() const { return mp_tex.get(); }

private:
    struct TexFree {
        void operator()(Texture* t) const { tex_free(t); }
    };
    void freeBoth();

    std::unique_ptr<Texture, TexFree> mp_tex;
    std::shared_ptr<const ImageEditable> m_filter;
    float m_prm1 = 0;
    float m_prm2 = 0;
    bool m_in_preview = false;
    // The overlay's axis that follows the picture's x, for every x (empty without an overlay).
    std::vector<ImageEditable::Tap> m_overlay_columns;
    bool m_overlay_transposed = false;
    int m_tex_step = 1; // a preview's blurred copy holds only the pixels of its sampling step
};
