/*
 * These sketch effects redraw a picture from its brightness, using scanned stroke, paper or grain
 * textures. Preparation loads the textures, works out one texture coordinate per picture column
 * and copies the parameters into members. Rendering then gathers what a row shares, such as source
 * pointer and texture lines, and runs one formula per pixel on it. Single-pixel and row entries
 * use the same formula, so a change there reaches both. The pencil and pen effects also compare
 * each pixel with a blurred surrounding to darken edges, which the charcoal ones do not. Textures
 * are released when processing ends.
 */
#include "PostProcess/PostProcesses/SketchEffects.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>


namespace {
// The byte levels 250, 200, 60 and 150 divided by 255.
constexpr float k250 = 0.98039216f, k200 = 0.78431374f, k60 = 0.23529412f, k150 = 0.5882353f;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Byte 0 is the lowest eight bits of the packed texel.
int byteOf(uint32_t packed, int c)
{
    return int(packed >> (8 * c) & 255);
}

// Eight tones of μ, with contrast about 0.5 at a quarter strength, kept in 0..1.
float posterisedTone(float mu, double contrast)
{
    // The mask keeps the top three bits, leaving 0, 32, up to 224. A brightness of 0.9 is byte
    // 229, which becomes 224, or 0.878; with contrast 2 the next line turns that into 0.689.
    const float q = float(int(mu * 255.0f) & 0xE0) / 255.0f;
    const float l = float(contrast * (q - 0.5) * 0.25 + 0.5);
    return std::clamp(l, 0.0f, 1.0f);
}
}

// ---- shared

SketchBase::~SketchBase()
{
    // Inside this destructor the call reaches SketchBase's own version; members of derived effects
    // have already been destroyed by then.
    freeTextures();
}

// The column axes go together with the textures because they were computed for those textures'
// sizes.
void SketchBase::freeTextures()
{
    for (auto* t : {&m_scrapes1, &m_scrapes2, &m_scrapes3, &m_tex, &m_scrapesT[0], &m_scrapesT[1], &m_scrapesT[2]}) t->reset();
    for (auto& a : m_strokeAxes) a = {};
}

void SketchBase::process_ended()
{
    freeTextures();
}

// Precomputes the horizontal texture coordinate of every picture column. It runs from 0 towards
// scale, so 2.5 lays the texture two and a half times across the picture whatever its width;
// m_width must be set before this is called.
std::vector<texrows::Axis> SketchBase::axesOverWidth(int n, float scale) const
{
    const int w = m_width;
    return texrows::wrappedAxes(n, w, [&](int x) { return scale * float(x) / float(w); });
}

// Loads the strokes for dark, middle and light tones in the order strokeAt indexes them. Callers
// must load any texture of their own afterwards, since this starts by freeing everything.
void SketchBase::loadStrokes(const char* dark, const char* middle, const char* light, float scale, bool across)
{
    // Without this, transposed copies from an earlier run would stay behind when across is false.
    freeTextures();
    const char* names[3] = {dark, middle, light};
    std::shared_ptr<const Texture>* kept[3] = {&m_scrapes1, &m_scrapes2, &m_scrapes3};
    m_strokeScale = scale;
    m_strokesAcross = across;
    for (int i = 0; i < 3; ++i) {
        *kept[i] = tex_kept_from_file(QString::fromLatin1(names[i]));
        const Texture* t = kept[i]->get();
        if (across) m_scrapesT[i] = texrows::keptTransposed(QString::fromLatin1(names[i]));
        // With across set, the picture's x runs along the texture's height, so the axis is built
        // for that size. A texture that failed to load gets size 0.
        m_strokeAxes[i] = axesOverWidth(t ? (across ? t->height : t->width) : 0, scale);
    }
}

// Collects everything that is constant along row y, so the per-pixel formula does no row lookups.
// A row outside the picture leaves src unset, and source() then answers a default colour.
SketchBase::Row SketchBase::rowAt(const RenderRun& run, int y, int rho) const
{
    Row row;
    if (run.data && y >= 0 && y < run.height && run.width > 0)
        row.src = run.data + size_t(y) * size_t(run.width) * 4;
    row.ring = BlurRing::ofBitmap(run, y, float(rho));
    // The strokes repeat m_strokeScale times down the height too, the counterpart of the column
    // axes.
    const float c = m_strokeScale * float(y) / float(m_height);
    const Texture* t[3] = {m_scrapes1.get(), m_scrapes2.get(), m_scrapes3.get()};
    for (int i = 0; i < 3; ++i)
        row.strokes[i] = m_strokesAcross ? texrows::columnLine(t[i], m_scrapesT[i].get(), c) : texrows::rowLine(t[i], c);
    return row;
}

// Each pixel takes four bytes, with red, green and blue in bytes 1 to 3.
rgb_t SketchBase::source(const RenderRun& run, const uint8_t* src, int x)
{
    if (!src || x < 0 || x >= run.width) return {};
    const uint8_t* p = src + size_t(x) * 4;
    return {p[1] * formula::kByte, p[2] * formula::kByte, p[3] * formula::kByte};
}

// Chooses the stroke texture by brightness: below 60/255 the dark one, below 150/255 the middle
// one, otherwise the light one. A brightness of 0.4 therefore takes the middle one. A missing
// texture answers 0, which reads as full black ink.
uint32_t SketchBase::strokeAt(const Row& row, float mu, int x) const
{
    const int i = mu < k60 ? 0 : (mu < k150 ? 1 : 2);
    if (!row.strokes[i].at0) return 0;
    return row.strokes[i].sample(m_strokeAxes[i][size_t(x)], 0);
}

int SketchBase::edgeDistance(double edges) const
{
    // The product is truncated, so 0.75 would become 0; the lower bound keeps a radius of at least
    // one pixel.
    return std::max(1, int(double(getEdgesScale()) * edges));
}

// Gives 1 where the pixel is at least as bright as its blurred surrounding and falls four times as
// fast as the brightness difference below that. With a pixel mean of 0.4 against 0.5, the sums are
// 1.2 and 1.5 and the result is 0.6. A difference of 0.25 already reaches 0.
float SketchBase::edgeTerm(const Row& row, int x, float sum)
{
    const rgb_t b = row.ring.mean(x);
    const float beta = b.r + b.g + b.b;
    return clamp01(1 + std::min(0.0f, (sum - beta) * 4 * 0.33333334f));
}

// ---- Pencil Sketch and Old Sketch

void PP_SketchA::prepare_for_process(const RenderRun& run)
{
    loadStrokes("Scpaper-crs_2x.jpg", "Scpaper-obl_2x.jpg", "Scpaper-vert2_2x.jpg", 2.5f, false);
    m_contrast = float(run.param_2()->value());
    m_rho = edgeDistance(run.param_1()->value());
}

// Averages the edge term with the brightness and multiplies by the stroke, so flat white areas
// show the stroke texture alone.
float PP_SketchA::pencil(const RenderRun& run, const Row& row, int x) const
{
    const rgb_t s = source(run, row.src, x);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(row, mu, x);
    // Contrast pivots on 250/255, so near-white paper hardly moves while strokes darken. A stroke
    // byte of 200 at contrast 2 goes from 0.784 to 0.588.
    const float k = clamp01((float(byteOf(stroke, 0)) / 255 - k250) * m_contrast + k250);
    const float e = edgeTerm(row, x, sum);
    return (e + mu) * k * 0.5f;
}

rgb_t PP_SketchA::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const float v = pencil(run, rowAt(run, y, m_rho), x);
    return {v, v, v};
}

// Builds the row data once for all its pixels, where process_pixel_x has to rebuild it on every
// call.
__attribute__((flatten)) void PP_SketchA::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const Row row = rowAt(run, y, m_rho);
    rows::each(x0, step, count, r, g, b, [&](int x) {
        const float v = pencil(run, row, x);
        return rgb_t{v, v, v};
    });
}

void PP_SketchF::freeTextures()
{
    PP_SketchA::freeTextures();
    m_paperT.reset();
    m_paperAxes = {};
}

void PP_SketchF::prepare_for_process(const RenderRun& run)
{
    // This has to come first: it ends up in freeTextures, which would drop m_tex if the paper were
    // already loaded.
    PP_SketchA::prepare_for_process(run);
    m_tex = tex_kept_from_file(QStringLiteral("pf_old_paper.jpg"));
    m_paperT = texrows::keptTransposed(QStringLiteral("pf_old_paper.jpg"));
    // The paper is read with its axes exchanged, hence its height along the picture's width.
    m_paperAxes = axesOverWidth(m_tex ? m_tex->height : 0, 1.0f);
}

texrows::Line PP_SketchF::paperLine(int y) const
{
    // One sheet over the whole picture, read with rows and columns exchanged.
    return texrows::columnLine(m_tex.get(), m_paperT.get(), float(y) / float(m_height));
}

// The paper colour multiplies the pencil grey: a paper byte of 230 under a grey of 0.5 gives
// 0.451. Without a paper texture the result is black.
rgb_t PP_SketchF::oldSketch(const RenderRun& run, const Row& row, const texrows::Line& paper, int x) const
{
    const float v = pencil(run, row, x);
    const uint32_t p = paper.at0 ? paper.sample(m_paperAxes[size_t(x)], 0) : 0;
    return {float(byteOf(p, 0)) / 255 * v, float(byteOf(p, 1)) / 255 * v, float(byteOf(p, 2)) / 255 * v};
}

rgb_t PP_SketchF::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return oldSketch(run, rowAt(run, y, m_rho), paperLine(y), x);
}

__attribute__((flatten)) void PP_SketchF::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const Row row = rowAt(run, y, m_rho);
    const texrows::Line paper = paperLine(y);
    rows::each(x0, step, count, r, g, b, [&](int x) { return oldSketch(run, row, paper, x); });
}

// ---- Color Pencil Sketch

void PP_SketchB::freeTextures()
{
    SketchBase::freeTextures();
    m_gradient.reset();
}

void PP_SketchB::prepare_for_process(const RenderRun& run)
{
    // The strokes run across: u along the picture's y, v along its x.
    loadStrokes("Scpaper-crs1_2x.jpg", "Scpaper-obl1_2x.jpg", "Scpaper-vert21_2x.jpg", 2.5f, true);
    m_gradient = std::make_unique<ImageEditable>(imageNamed(QStringLiteral("gradient.png")));
    m_k = float(run.param_2()->get_inverted_value());
    m_rho = edgeDistance(run.param_1()->value());
}

rgb_t PP_SketchB::colorPencil(const RenderRun& run, const Row& row, int x) const
{
    const rgb_t s = source(run, row.src, x);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(row, mu, x);

    // The tone curve is the red of the gradient's first row, n pixels in. The index is kept inside
    // that row: a narrower gradient reads its last pixel rather than the rows after it (or memory
    // past a small picture), and a missing one leaves the colour as it is.
    rgb_t c = s;
    const int n = int(mu * 255.0f);
    const uint64_t gw = m_gradient ? m_gradient->width() : 0;
    // Besides the gradient checks, n above 0 guards the division below; a black pixel simply keeps
    // its colour.
    if (n > 0 && gw > 0 && m_gradient->height() > 0) {
        const uint64_t i = std::min<uint64_t>(uint64_t(n), gw - 1);
        // The ratio of the curve's output to its input scales all three channels alike, which
        // keeps the hue until a channel clips. An n of 100 with a curve value of 150 multiplies
        // each channel by 1.5.
        const float m = float(m_gradient->data()[4 * i]) / float(n);
        c = {clamp01(s.r * m), clamp01(s.g * m), clamp01(s.b * m)};
    }
    const float e = edgeTerm(row, x, sum);
    auto channel = [&](float cc, int S) {
        // w is the share of picture colour against white, and darker strokes raise it. With m_k at
        // 2, a stroke byte of 100 gives full colour and 255 only about 0.35, while 200 gives 0.784
        // for any m_k.
        const float w = clamp01((k200 - float(S) / 255) * m_k + k200);
        return (w * cc + (1 - w)) * e;
    };
    return {channel(c.r, byteOf(stroke, 0)), channel(c.g, byteOf(stroke, 1)), channel(c.b, byteOf(stroke, 2))};
}

rgb_t PP_SketchB::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return colorPencil(run, rowAt(run, y, m_rho), x);
}

__attribute__((flatten)) void PP_SketchB::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const Row row = rowAt(run, y, m_rho);
    rows::each(x0, step, count, r, g, b, [&](int x) { return colorPencil(run, row, x); });
}

// ---- Pen Sketch

void PP_SketchC::prepare_for_process(const RenderRun& run)
{
    loadStrokes("Scpaper-crs_2x.jpg", "Scpaper-obl_2x.jpg", "Scpaper-vert2_2x.jpg", 3.0f, false);
    m_contrast = float(run.param_1()->value());
    m_brightness = float(run.param_2()->value());
    // The edge radius has no parameter here; it follows the edge scale alone.
    m_rho = std::max(1, int(getEdgesScale() * 5.0f));
}

rgb_t PP_SketchC::pen(const RenderRun& run, const Row& row, int x) const
{
    const rgb_t s = source(run, row.src, x);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(row, mu, x);
    const int S = byteOf(stroke, 0) + byteOf(stroke, 1) + byteOf(stroke, 2);
    // The factor is 1/765, which turns the sum of three bytes into their mean in 0 to 1.
    const float p = clamp01((float(S) * 0.0013071896f - k250) * 2 + k250);
    const float g = clamp01(m_contrast * (mu - 0.5f) * 0.25f + 0.5f);
    const float e = edgeTerm(row, x, sum);
    const float F = p * ((e + g) * 0.5f);
    const float F2 = F * F;
    const double twoF = 2.0 * F;
    // Each channel follows a curve from 0 to 1 that bends by its ink byte, since the square's
    // factor is 1 - 2 * ink / 255. At F = 0.5 red gives 0.285, green 0.309 and blue 0.495, so
    // mid-tones turn blue while black and white stay neutral before the brightness is added.
    auto ramp = [&](double square, int ink) { return clamp01(float(square * F2 + twoF * ink / 255.0) + m_brightness); };
    return {ramp(0.8588235294117648, 18), ramp(0.7647058823529411, 30), ramp(0.019607843137254943, 125)};
}

rgb_t PP_SketchC::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return pen(run, rowAt(run, y, m_rho), x);
}

__attribute__((flatten)) void PP_SketchC::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const Row row = rowAt(run, y, m_rho);
    rows::each(x0, step, count, r, g, b, [&](int x) { return pen(run, row, x); });
}

// ---- Charcoal sketches

void PP_SketchD::prepare_for_process(const RenderRun& run)
{
    freeTextures();
    m_tex = tex_kept_from_file(QStringLiteral("Scetch_black.jpg"));
    // A scale of 1 stretches one grain sheet over the whole picture.
    m_grainAxes = axesOverWidth(m_tex ? m_tex->width : 0, 1.0f);
    m_contrast = run.param_1()->value();
    m_brightness = run.param_2()->value();
}

PP_SketchD::CharcoalRow PP_SketchD::charcoalRow(const RenderRun& run, int y) const
{
    CharcoalRow row;
    if (run.data && y >= 0 && y < run.height && run.width > 0)
        row.src = run.data + size_t(y) * size_t(run.width) * 4;
    row.grain = texrows::rowLine(m_tex.get(), float(y) / float(m_height));
    return row;
}

// Adds grain, posterised tone and brightness without limiting the sum, so callers must clamp it. A
// missing grain texture contributes 0, leaving the tone and brightness.
rgb_t PP_SketchD::charcoal(const RenderRun& run, const CharcoalRow& row, int x) const
{
    const rgb_t s = source(run, row.src, x);
    const float l = posterisedTone((s.r + s.g + s.b) / 3, m_contrast);
    const uint32_t T = row.grain.at0 ? row.grain.sample(m_grainAxes[size_t(x)], 0) : 0;
    auto channel = [&](int c) { return float(double(float(byteOf(T, c)) / 255 + l) + m_brightness); };
    return {channel(0), channel(1), channel(2)};
}

rgb_t PP_SketchD::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t t = charcoal(run, charcoalRow(run, y), x);
    return {clamp01(t.r), clamp01(t.g), clamp01(t.b)};
}

__attribute__((flatten)) void PP_SketchD::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const CharcoalRow row = charcoalRow(run, y);
    rows::each(x0, step, count, r, g, b, [&](int x) {
        const rgb_t t = charcoal(run, row, x);
        return rgb_t{clamp01(t.r), clamp01(t.g), clamp01(t.b)};
    });
}

rgb_t PP_SketchE::colorCharcoal(const RenderRun& run, const CharcoalRow& row, int x) const
{
    const rgb_t t = charcoal(run, row, x);
    // Negative charcoal values are cut before the blend, but values above 1 enter it as they are;
    // only the blended result is capped at 1.
    const rgb_t c = blend_soft_light({std::max(0.0f, t.r), std::max(0.0f, t.g), std::max(0.0f, t.b)}, source(run, row.src, x));
    return {std::min(1.0f, c.r), std::min(1.0f, c.g), std::min(1.0f, c.b)};
}

rgb_t PP_SketchE::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return colorCharcoal(run, charcoalRow(run, y), x);
}

// The charcoal row is shared by all pixels of y, and its source pointer serves both the tone and
// the colour blended in.
__attribute__((flatten)) void PP_SketchE::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const CharcoalRow row = charcoalRow(run, y);
    rows::each(x0, step, count, r, g, b, [&](int x) { return colorCharcoal(run, row, x); });
}
