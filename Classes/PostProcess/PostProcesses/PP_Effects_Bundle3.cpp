/*
 * Grades each pixel from three inputs: the source, a blurred copy of the source and an overlay
 * picture. prepare_for_process gathers the copy, the overlay, the slider values and a table of
 * overlay columns, and must run before any pixel is asked for. process_row_y uses that table and
 * falls back to process_pixel_x where it cannot; both end in lookAt and lookOf, so the colour
 * formulas exist once. process_ended and on_preview_exit release the pictures.
 */
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/OverlaySupport.h"
#include <algorithm>

using formula::byteColour;
using formula::contrast;

namespace {
struct Variant {
    // A row's position in kVariants is the effect type, so reordering rows changes which overlay
    // and blur a type gets.
    bool horror; // else the lomo overlay
    // The picture's shorter side is divided by this to get the blur radius, so 6 blurs far more
    // than 20.
    int divisor;
};
constexpr Variant kVariants[] = {
    {false, 20}, {true, 20}, {false, 20}, {true, 6}, {true, 6}, {false, 20}, {false, 20},
};
constexpr int kCount = int(sizeof(kVariants) / sizeof(kVariants[0]));
// Guards every index into kVariants; the bound follows the table's length.
bool known(int type) { return type >= 0 && type < kCount; }

// a·t + b·(1 − t), the first operand weighted by t.
inline rgb_t mix(rgb_t a, rgb_t b, float t) { return blend_alpha(a, b, t); }
inline rgb_t grey(float v) { return {v, v, v}; }
}

PP_Effects_Bundle3::~PP_Effects_Bundle3() = default;

QString PP_Effects_Bundle3::overlayName(int type)
{
    if (!known(type)) return {};
    return kVariants[type].horror ? QStringLiteral("horror") : QStringLiteral("lomo_overlayer");
}

int PP_Effects_Bundle3::blurDivisor(int type)
{
    // The fallback for an unknown type is nonzero because the caller divides by it.
    return known(type) ? kVariants[type].divisor : 20;
}

void PP_Effects_Bundle3::setup_overlays()
{
    QString name = overlayName(m_type);
    if (name.isEmpty()) return;
    if (m_preview_mode) m_filter = ImageEditable::kept_overlay_e(name + QStringLiteral("_small"));
    else m_filter = ImageEditable::setup_overlay_e(name);
}

void PP_Effects_Bundle3::freeBoth()
{
    // The blurred copy is owned here and freed through tex_free, while resetting the overlay only
    // gives up this object's share of it.
    mp_tex.reset();
    m_filter.reset();
}

void PP_Effects_Bundle3::prepare_for_process(const RenderRun& run)
{
    // Dropping the overlay makes the test below succeed, which is what forces a full render to
    // rebuild both pictures.
    if (!m_preview_mode) freeBoth();
    const int step = m_preview_mode ? std::max(1, step_x) : 1;
    // A changed sampling step also forces a rebuild, since the old copy lacks the pixels of the
    // new grid. If the overlay could not be loaded, m_filter stays null and the next call tries
    // again.
    if ((!m_filter || step != m_tex_step) && known(m_type)) {
        setup_overlays();
        mp_tex.reset();
        m_tex_step = step;
        // "Tokyo" never reads the blurred copy.
        const int W = run.width, H = run.height;
        if (m_type != 5 && run.data && W > 0 && H > 0) {
            mp_tex.reset(tex_create_empty(W, H, 4));
            // A 1200 by 800 picture gets radius 40 with divisor 20 and 133 with divisor 6.
            const int r = std::min(W, H) / blurDivisor(m_type);
            // The pixel function reads the copy only at the pixel it renders.
            if (mp_tex && mp_tex->data)
                fast_blur_argb(run.data, mp_tex->data, W, H, W * 4, W * 4, r, r, BlurReads::grid(W, H, step, step));
        }
    }
    m_prm1 = run.param_1() ? float(run.param_1()->value()) : 0.0f;
    m_prm2 = run.param_2() ? float(run.param_2()->value()) : 0.0f;
    // Cleared first so that no positions from an earlier width or overlay survive when there is no
    // overlay now.
    m_overlay_columns.clear();
    if (m_filter) {
        // The picture's x is the overlay's u, or its v when the overlay is read transposed.
        m_overlay_transposed = overlay::transposed(m_width, m_height, *m_filter);
        const uint64_t n = m_overlay_transposed ? m_filter->height() : m_filter->width();
        m_overlay_columns.resize(size_t(std::max(0, m_width)));
        for (int x = 0; x < m_width; ++x) m_overlay_columns[size_t(x)] = ImageEditable::unitTap(float(x) / float(m_width), n);
    }
}

void PP_Effects_Bundle3::process_ended()
{
    // Between on_preview_entered and on_preview_exit both pictures stay for the next run; this
    // goes by m_in_preview, whereas prepare_for_process goes by m_preview_mode.
    if (!m_in_preview) freeBoth();
}

void PP_Effects_Bundle3::on_preview_entered()
{
    PostProcess::on_preview_entered();
    m_in_preview = true;
}

void PP_Effects_Bundle3::on_preview_exit()
{
    PostProcess::on_preview_exit();
    freeBoth();
    m_in_preview = false;
}

namespace {
// The body of look, with internal linkage so that row loops inline it.
rgb_t lookOf(int type, rgb_t s, float gs, const uint8_t* bp, rgb_t o, float P1, float P2)
{
    // Declared at function scope because bp may point to it until the function returns.
    const uint8_t zero[4] = {0, 0, 0, 0};
    if (!bp) bp = zero;
    const rgb_t b{bp[1] * formula::kByte, bp[2] * formula::kByte, bp[3] * formula::kByte};
    switch (type) {
    case 0:
    case 2: {
        const rgb_t d = do_saturation(contrast(mix(s, b, 0.5f), P1), 0.4f);
        const rgb_t r = type == 0 ? blend_hard_light(d, o) : blend_linear_light(d, o);
        // P2 is the weight of the blended colour: 1 leaves it as it is, and 0 gives the version
        // with red and green slightly lowered and blue removed.
        return mix(r, rgb_t{float(r.r * 225 / 255.0), float(r.g * 228 / 255.0), 0.0f}, P2);
    }
    case 5: {
        const rgb_t d = do_saturation(contrast(s, P1), 0.4f);
        const rgb_t e = do_saturation(o, P2);
        // Only overlay channels above 0.8 stay positive: 0.9 becomes 0.1, while 0.5 becomes -0.3.
        return blend_color_dodge(d, {e.r - 0.8f, e.g - 0.8f, e.b - 0.8f});
    }
    case 6: {
        const rgb_t r = blend_hard_light(contrast(mix(s, b, 0.9f), 1.5 * P1), o);
        return do_saturation(r, 0.0f);
    }
    case 1:
    case 3:
    case 4: {
        // k is the share of the sharp grey; the blurred grey gets the rest.
        const float k = type == 1 ? 0.3f : (type == 3 ? 0.5f : 0.4f);
        const rgb_t tint = type == 1 ? byteColour(48, 137, 206) : (type == 3 ? byteColour(255, 0, 0) : byteColour(99, 44, 0));
        // The byte sum is divided as an integer, so 100, 101, 101 average to 100. With blurred
        // bytes of 102 (0.4), gs = 0.8 and k = 0.5, v is 0.6; P1 = 2 then makes c 0.7.
        const float v = float((bp[1] + bp[2] + bp[3]) / 3 / 255.0 * (1 - k) + gs * k);
        const float c = float((v - 0.5) * P1 + 0.5);
        const rgb_t r = mix(grey(c), blend_vivid_light(grey(c), tint), P2);
        // The overlay's blue multiplies green and its green blue.
        const rgb_t out{r.r * o.r, r.g * o.b, r.b * o.g};
        // Doubling can push channels above 1; nothing here clamps them.
        return type == 4 ? rgb_t{out.r * 2, out.g * 2, out.b * 2} : out;
    }
    default: return {};
    }
}
}

rgb_t PP_Effects_Bundle3::look(int type, rgb_t s, float gs, const uint8_t* bp, rgb_t o, float P1, float P2)
{
    return lookOf(type, s, gs, bp, o, P1, P2);
}

namespace {
// The look at (x, y) from the overlay's colour there.
inline rgb_t lookAt(int type, const RenderRun& run, const Texture* blurred, int x, int y, rgb_t o, float P1, float P2)
{
    const uint8_t* b = nullptr;
    // Without a copy, or outside it, b stays null and lookOf takes the blurred pixel as black.
    if (blurred && x >= 0 && y >= 0 && x < blurred->width && y < blurred->height)
        b = blurred->data + (size_t(y) * size_t(blurred->width) + size_t(x)) * 4;
    const uint8_t* p = formula::pixelBytes(run, x, y);
    const rgb_t s = p ? rgb_t{p[1] * formula::kByte, p[2] * formula::kByte, p[3] * formula::kByte} : rgb_t{};
    return lookOf(type, s, formula::greyOfBytes(p), b, o, P1, P2);
}
}

rgb_t PP_Effects_Bundle3::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    if (!known(m_type)) return {};
    const int W = m_width, H = m_height;
    rgb_t o{};
    // "Dixon" reads the overlay upside down.
    if (m_filter) o = overlay::bilinear(*m_filter, x, m_type == 6 ? H - y : y, W, H);
    return lookAt(m_type, run, mp_tex.get(), x, y, o, m_prm1, m_prm2);
}

void PP_Effects_Bundle3::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                                       float* b)
{
    // The table is indexed by x up to m_width, so a size mismatch must take the per-pixel path, as
    // must a missing overlay.
    if (!known(m_type) || !m_filter || m_overlay_columns.size() != size_t(m_width)) {
        rows::loop(*this, run, y, pass, x0, step, count, r, g, b);
        return;
    }
    const ImageEditable& o = *m_filter;
    const int W = m_width, H = m_height;
    const int oy = m_type == 6 ? H - y : y;
    // The whole row shares this position. For type 6 the first row, y = 0, samples at exactly 1.0.
    const ImageEditable::Tap row = ImageEditable::unitTap(float(oy) / float(H), m_overlay_transposed ? o.width() : o.height());
    const Texture* blurred = mp_tex.get();
    rows::each(x0, step, count, r, g, b, [&](int x) {
        // Columns outside the table are left to the per-pixel function.
        if (x < 0 || x >= W) return process_pixel_x(run, x, y, pass);
        const ImageEditable::Tap& column = m_overlay_columns[size_t(x)];
        // In a transposed overlay the picture's row selects the position along the overlay's
        // width, so the two arguments trade places.
        const rgb_t c = m_overlay_transposed ? o.get_pixel_taps(row, column) : o.get_pixel_taps(column, row);
        return lookAt(m_type, run, blurred, x, y, c, m_prm1, m_prm2);
    });
}
