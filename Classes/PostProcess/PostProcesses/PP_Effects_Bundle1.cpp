/*
 * Combines each source pixel with an overlay picture, using a blend recipe chosen by the variant.
 * prepare_for_process makes sure m_filter holds an overlay and reads the sliders, then
 * process_pixel_x gathers the source colour, its grey and the overlay colour and passes them to
 * look. The overlay's lifetime depends on the preview state: a full render reloads it, while
 * between on_preview_entered and on_preview_exit it survives process_ended.
 */
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/OverlaySupport.h"
#include <cstdio>

using formula::byteColour;
using formula::contrast;

namespace {
// The overlay picture of each variant.
constexpr const char* kOverlays[PP_Effects_Bundle1::kVariantCount] = {
    "red_poster_paper", "red_poster_paper", "red_poster_paper", "red_poster_paper", "grunge_rays",
    "grunge_rays", "grunge_rays", "grunge_rays", "wall_texture", "wall_texture",
    "wall_texture", "wall_texture", "retro_1_overlayer", "paloroid_overlayer", "retro_3_overlayer",
    "retro_2_overlayer", "retro_2_overlayer", "retro_1_overlayer", "red",
};
// Guards the indexing of kOverlays, which has one entry for each variant.
bool known(int type) { return type >= 0 && type < PP_Effects_Bundle1::kVariantCount; }

// Indexed directly by variants 0 to 7.
constexpr rgb_t kPosterTints[8] = {
    byteColour(230, 154, 95), byteColour(95, 154, 230), byteColour(154, 230, 95), byteColour(215, 215, 215),
    byteColour(191, 152, 109), byteColour(91, 152, 209), byteColour(91, 205, 109), byteColour(189, 189, 189)};
// Indexed by the variant minus 9, for variants 9 to 11.
constexpr rgb_t kGraffitiKeys[3] = {byteColour(255, 10, 10), byteColour(10, 255, 10), byteColour(10, 10, 255)};

// Written as a negated test so that NaN also becomes 0.
inline float clamp01(float v) { return !(v > 0) ? 0.0f : (v > 1 ? 1.0f : v); }
inline rgb_t clamp01(rgb_t c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }
inline rgb_t mul(rgb_t a, rgb_t b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline rgb_t grey(float v) { return {v, v, v}; }
// Multiplies in double and rounds to float once per channel.
inline rgb_t scaledD(rgb_t c, double k) { return {float(c.r * k), float(c.g * k), float(c.b * k)}; }
}

PP_Effects_Bundle1::~PP_Effects_Bundle1() = default;

void PP_Effects_Bundle1::set_type(int type)
{
    // An unknown number is refused before it reaches m_type, so the earlier variant stays in use.
    if (!known(type)) {
        std::fprintf(stderr, "Overlay bundle: no variant %d, keeping %d\n", type, m_type);
        return;
    }
    TableEffect::set_type(type);
}

QString PP_Effects_Bundle1::overlayName(int type)
{
    return known(type) ? QString::fromUtf8(kOverlays[type]) : QString();
}

void PP_Effects_Bundle1::setup_overlays()
{
    const QString name = overlayName(m_type);
    if (name.isEmpty()) return;
    // A preview takes the "_small" picture at preview size, while a full render asks for the size
    // of the working picture.
    if (m_preview_mode)
        m_filter = ImageEditable::kept_overlay(name + QStringLiteral("_small"), preview_w, preview_h);
    else
        m_filter = ImageEditable::setup_overlay(name, m_width, m_height);
}

void PP_Effects_Bundle1::on_preview_entered()
{
    PostProcess::on_preview_entered();
    // While this is set, process_ended keeps the overlay, so repeated preview renders need not
    // load it again.
    m_in_preview = true;
}

void PP_Effects_Bundle1::on_preview_exit()
{
    PostProcess::on_preview_exit();
    m_filter.reset();
    m_in_preview = false;
}

void PP_Effects_Bundle1::prepare_for_process(const RenderRun& run)
{
    // A full render always loads the full-size overlay afresh.
    if (!m_preview_mode) m_filter.reset();
    if (!m_filter) setup_overlays();
    // A missing parameter counts as 0.
    m_prm1 = run.param_1() ? float(run.param_1()->value()) : 0.0f;
    m_prm2 = run.param_2() ? float(run.param_2()->value()) : 0.0f;
}

void PP_Effects_Bundle1::process_ended()
{
    if (!m_in_preview) m_filter.reset();
}

// The result depends only on the arguments: s is the source colour, gr its grey, o the overlay
// colour, and P1 and P2 the sliders.
rgb_t PP_Effects_Bundle1::look(int type, rgb_t s, float gr, rgb_t o, float P1, float P2)
{
    if (type >= 0 && type <= 7) {
        // P2 shifts the grey before P1 sets the contrast, and the clamp brings the value into 0 to
        // 1 before the hard light. The final multiplication makes a black overlay pixel, or a
        // missing overlay, give black.
        const rgb_t t = clamp01(contrast(grey(gr + P2), P1));
        return mul(blend_hard_light2(t, kPosterTints[type]), o);
    }
    if (type >= 8 && type <= 11) {
        const float v = gr + P2;
        // Variant 8 stays grey; 9, 10 and 11 screen the grey with the red, green and blue keys.
        const rgb_t c = type == 8 ? grey(v) : blend_screen(grey(v), kGraffitiKeys[type - 9]);
        return mul(clamp01(contrast(c, P1)), o);
    }
    switch (type) {
    case 12: { // "Derby"
        const rgb_t c = clamp01(contrast(scaledD(do_saturation(s, 0.5f), 0.7), P1));
        const rgb_t b = byteColour(40, 0, 222);
        const rgb_t d = blend_add(c, b);
        // P2 sets the mix between the contrasted colour and its copy with blue added.
        return blend_overlay(blend_alpha(c, d, P2), o);
    }
    case 13: return blend_screen(contrast(s, P1), o); // "Turin" blends before any clamp
    case 14: { // "Napa"
        const rgb_t c = clamp01(contrast(s, P1));
        // The warm multiply goes in at half strength, and z then serves both as the base of the
        // soft light and as the colour P2 mixes it with.
        const rgb_t z = clamp01(blend_alpha(c, mul(c, byteColour(247, 241, 186)), 0.5f));
        const rgb_t q = blend_soft_light(z, byteColour(70, 15, 255));
        return blend_screen(blend_alpha(z, q, P2), o);
    }
    case 15: { // "Ancona"
        // Contrast comes before the P2 scaling here; "Ensley" scales first, so its contrast acts
        // on values already scaled.
        const rgb_t c = formula::scaled(contrast(s, P1), P2);
        return blend_hard_light(clamp01(do_saturation(c, 0.5f)), o);
    }
    case 16: // "Bilbao"
        // P1 scales the overlay here, not the picture.
        return blend_overlay(clamp01(do_saturation(s, 0.5f)), formula::scaled(o, P1));
    case 17: { // "Ensley"
        const rgb_t c = contrast(formula::scaled(do_saturation(s, 0.7f), P2), P1);
        return blend_alpha(c, blend_screen(c, o), 0.2f);
    }
    case 18: { // "Lantana"
        const rgb_t h = blend_hard_light(clamp01(contrast(s, P1)), byteColour(204, 116, 104));
        return blend_screen(h, o);
    }
    default: return {};
    }
}

rgb_t PP_Effects_Bundle1::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = formula::pixelBytes(run, x, y);
    // pixelBytes can return null, in which case the source colour is black.
    const rgb_t s = p ? rgb_t{p[1] * formula::kByte, p[2] * formula::kByte, p[3] * formula::kByte} : rgb_t{};
    // The overlay has its own size, so the picture's size is passed along with the position.
    const rgb_t o = m_filter ? overlay::nearest(*m_filter, x, y, m_width, m_height) : rgb_t{};
    return look(m_type, s, formula::greyOfBytes(p), o, m_prm1, m_prm2);
}
