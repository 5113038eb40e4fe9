/*
 * Paints the whole picture once into a static buffer, then serves each output pixel from that
 * buffer with the variant's colour step. prepare_for_process has to run first, since it fills both
 * the buffer and the 256-entry contrast table that process_row_y reads. process_pixel_x computes
 * the contrast directly and covers the cases the row version hands back to the base class.
 * process_ended releases the buffer.
 */
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/OilPaint.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <array>
#include <cstdio>

float PP_BrushStrokes::brushSize(int w, int h, double scale)
{
    // The size follows the shorter side: a 1280 x 640 picture at scale 1 gives 0.7, and at scale 2
    // gives 1.4.
    return float(std::min(w, h) * 0.7 / 640.0 * scale);
}

void PP_BrushStrokes::prepare_for_process(const RenderRun& run)
{
    const int W = run.width, H = run.height;
    // The old painting is released before the new one is allocated, so two never exist together,
    // and an empty run leaves the pointer null.
    gp_tmp_buf.reset();
    if (run.data && W > 0 && H > 0) {
        const size_t bytes = size_t(W) * size_t(H) * 4;
        // A buffer kept from the last painting has its pages already; the colour bytes are all painted.
        gp_tmp_buf.reset(allocatePixelBuffer(bytes));
        if (!gp_tmp_buf) std::fprintf(stderr, "Brush strokes: no memory for a %d x %d painting\n", W, H);
    }
    if (gp_tmp_buf) {
        // The brush pictures live only while the strokes are painted.
        std::array<ImageEditable, 4> brushes;
        // The records only borrow the pixel pointers of brushes, so brushes has to outlive the
        // painting call.
        std::array<image_t, 4> records;
        for (int i = 0; i < 4; ++i) {
            brushes[size_t(i)].init_with_image(imageNamed(QStringLiteral("brushStroke%1.png").arg(i + 1)));
            const ImageEditable& b = brushes[size_t(i)];
            records[size_t(i)] = {const_cast<uint8_t*>(b.data()), int(b.width()), int(b.height()), int(b.width()) * 4};
        }
        const double scale = run.param_1() ? run.param_1()->value() : 1.0;
        // A preview reads the painting only on its sampled grid: only that grid is painted, with
        // every stroke drawn as before.
        const int sx = m_preview_mode ? std::max(1, step_x) : 1, sy = m_preview_mode ? std::max(1, step_y) : 1;
        oil_paint_filter_sampled(run.data, gp_tmp_buf.get(), W, H, W * 4, W * 4, brushSize(W, H, scale), records.data(),
                                 4, sx, sy);
    }
    if (m_type == 0) m_contrast = float(run.param_2()->value());
    // Bytes have 256 possible values, so contrast is worked out once for each. This has to follow
    // the update of m_contrast, which variant 0 uses.
    for (int v = 0; v < 256; ++v) {
        const float c = v * formula::kByte;
        m_level[size_t(v)] = formula::contrast({c, c, c}, m_type == 0 ? double(m_contrast) : 2.0).r;
    }
}

rgb_t PP_BrushStrokes::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* buf = gp_tmp_buf.get();
    // Without a painting (no memory for it) the picture shows through unpainted.
    if (!buf) return formula::sourcePixel(run, x, y);
    if (x < 0 || y < 0 || x >= run.width || y >= run.height) return {};
    const uint8_t* p = buf + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const rgb_t c{p[1] * formula::kByte, p[2] * formula::kByte, p[3] * formula::kByte};
    switch (m_type) {
    case 0: return formula::contrast(c, m_contrast);
    case 1: return do_saturation(formula::contrast(c, 2.0), 3.0f);
    default: return c;
    }
}

void PP_BrushStrokes::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r,
                                    float* g, float* b)
{
    const uint8_t* buf = gp_tmp_buf.get();
    // Only variants 0 and 1 match the tabled contrast; other cases go through the base class.
    if (!buf || m_type < 0 || m_type > 1 || y < 0 || y >= run.height) {
        PostProcess::process_row_y(run, y, pass, x0, step, count, r, g, b);
        return;
    }
    const uint8_t* row = buf + size_t(y) * size_t(run.width) * 4;
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i * step;
        if (x < 0 || x >= run.width) {
            // Columns outside the picture come out black, as in process_pixel_x.
            r[i] = g[i] = b[i] = 0;
            continue;
        }
        const uint8_t* p = row + size_t(x) * 4;
        const rgb_t c{m_level[p[1]], m_level[p[2]], m_level[p[3]]};
        // Saturation mixes the three channels, so it cannot be folded into the one-channel table.
        const rgb_t v = m_type == 0 ? c : do_saturation(c, 3.0f);
        r[i] = v.r;
        g[i] = v.g;
        b[i] = v.b;
    }
}

void PP_BrushStrokes::process_ended()
{
    gp_tmp_buf.reset();
}
