#pragma once
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include <cstdint>

// "Blur", "Radial Blur" and "Tilt-Shift": a two-pass Gaussian (vertical into a scratch texture,
// then horizontal) through the shared kernel table. The zone variants keep a disc or a band about
// the effect centre sharp and blur more strongly with the distance from it.
//
// "Blur" stands on the pixel library's separable Gaussian: at full size it writes the render's
// output itself, in a preview it runs once in the preparation step into the scratch texture.
// "Tilt-Shift" changes its radius only from row to row: both passes run over whole rows in the
// preparation step, with the same sums in the same order as the per-pixel routines of the shared
// table, so the result is their bytes. "Radial Blur" changes its radius from pixel to pixel and
// runs the per-pixel passes; pass 0 writes only its own texture pixel and pass 1 only reads, and
// the driver finishes a pass before the next, so rows may be rendered in parallel.
class PP_GaussianBlur : public PostProcess {
public:
    using PostProcess::PostProcess;
    ~PP_GaussianBlur() override;
    void set_type(int type) override { PostProcess::set_type(type); }
    QString get_name() override;
    QString get_categorie() override { return QStringLiteral("Blur"); }
    bool isCenterSupported() override { return m_type == 1 || m_type == 2; }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    // Once both passes ran whole in the preparation step, one visit delivers the texture.
    unsigned passes() override { return m_rows_done ? 1 : 2; }
    void prepare_for_process() override;
    rgb_t process_pixel_x(int x, int y, int pass) override;
    void process_row_y(int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    void process_ended() override;
    bool is_row_parallel() override { return true; }
    bool render_full_size(uint8_t* out) override;

    // Values of the run, fixed by prepare_for_process.
    uint64_t currentRadius() const { return _currentRadius; }
    uint64_t radiusFromCenter() const { return _radiusFromCenter; }
    uint64_t blurWidth() const { return _blurWidth; }
    // The blur radius of pixel (x, y), 1..100, or 0 where the pixel stays sharp.
    uint64_t radiusAt(int x, int y) const;

private:
    // Both passes over whole rows, for the variant whose radius depends on the row alone.
    void blurRows();

    Texture* mp_tex = nullptr;
    uint64_t _currentRadius = 1;
    uint64_t _radiusFromCenter = 0;
    uint64_t _blurWidth = 1;
    double m_zone = 0.01; // the Radius slider
    int m_cx = 0, m_cy = 0;
    bool m_rows_done = false;
    bool m_into_output = false; // a full-size "Blur": the Gaussian writes the output itself
};
