/*
 * Turns each pixel into a contrast-adjusted luminance with one fixed tint and multiplies it by an
 * overlay image. prepare_for_process must run first: it loads the overlay, decides its orientation
 * and reads the sliders that process_pixel_x uses. m_preview_mode tells which size a render needs,
 * while m_in_preview tells whether the overlay outlives the render.
 */
#include "PostProcess/PostProcesses/PP_OldCamera.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"

void PP_OldCamera::setup_overlays()
{
    if (m_preview_mode) m_filter = ImageEditable::kept_overlay(QStringLiteral("Vignette2_small"), preview_w, preview_h);
    else m_filter = ImageEditable::setup_overlay(QStringLiteral("Vignette2"), m_width, m_height);
}

void PP_OldCamera::on_preview_entered()
{
    PostProcess::on_preview_entered();
    m_in_preview = true;
}

void PP_OldCamera::on_preview_exit()
{
    PostProcess::on_preview_exit();
    m_in_preview = false;
    m_filter.reset();
}

void PP_OldCamera::prepare_for_process(const RenderRun& run)
{
    if (!m_preview_mode) m_filter.reset();
    if (!m_filter) setup_overlays();
    const int64_t ow = int64_t(m_filter->width()), oh = int64_t(m_filter->height());
    // An overlay lying the other way from the picture is read with its axes swapped: in a 600 ×
    // 800 picture, pixel (150, 400) is looked up as (400, 150) of 800 × 600. Square pictures or
    // overlays are never swapped.
    m_transposed = (m_width > m_height && ow < oh) || (m_width < m_height && ow > oh);
    YIQMatrix = init_matrix(0.299f, 0.587f, 0.114f, 0, 0.596f, -0.275f, -0.321f, 0, 0.212f, -0.523f, 0.311f, 0, 0, 0, 0, 0);
    inverseYIQ = init_matrix(1, 0.95568806f, 0.6198581f, 0, 1, -0.2715818f, -0.6468738f, 0, 1, -1.1081773f, 1.7050645f, 0,
                             0, 0, 0, 0);
    m_contrast = run.param_1()->value();
    m_vignette = run.param_2()->value();
}

rgb_t PP_OldCamera::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t o = m_transposed ? m_filter->get_pixel_relative_x(y, x, m_height, m_width)
                                 : m_filter->get_pixel_relative_x(x, y, m_width, m_height);
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float k = float(m_contrast);
    const vec_t c{(s.r - 0.5f) * k + 0.5f, (s.g - 0.5f) * k + 0.5f, (s.b - 0.5f) * k + 0.5f};
    const vec_t yiq = matr4_rdot(c, YIQMatrix);
    // Only the luminance survives. Mid grey 0.5 becomes about (0.79, 0.42, 0.17) before the
    // overlay is applied.
    const vec_t rgb = matr4_rdot(vec_t{yiq.x, 0.3f, 0}, inverseYIQ);
    const double B = m_vignette;
    return {float(o.r * B * 3 * rgb.x), float(o.g * B * 3 * rgb.y), float(o.b * B * 3 * rgb.z)};
}

void PP_OldCamera::process_ended()
{
    if (!m_in_preview) m_filter.reset();
}
