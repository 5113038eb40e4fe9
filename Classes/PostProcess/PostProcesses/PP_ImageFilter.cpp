/*
 * Blends the picture with a bundled texture by a numbered formula or, for modes 29 to 41,
 * recolours it with curves computed from the picture alone. prepare_for_process loads the texture,
 * reads the two parameters and builds the column offsets and curve tables, so it has to run before
 * any pixel is drawn. process_pixel_x handles single pixels, while process_row_y picks a row
 * function by mode, in lanes of four where it can and scalar otherwise. The formulas exist in both
 * scalar and lane form, so a change to one must be carried to the other.
 */
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/Additional/BundleCache.h"
#include "Foundation/Bundle.h"
#include "Graphics/ImageFile.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/Additional/Lanes.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// One 255th, which takes a byte to the range 0 to 1.
constexpr float kByte = 0.003921569f;
constexpr double kPi = 3.14159265358979323846;

// The mix runs in double and is rounded to float once; the lane version of lerp keeps the same
// order so that both give equal results. t is not clamped, so an amount above 1 goes past b.
inline float lerp(float a, float b, double t) { return float(a + t * (b - a)); }
inline rgb_t lerp(rgb_t a, rgb_t b, double t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)}; }
inline float mean(rgb_t c) { return (c.r + c.g + c.b) / 3.0f; }
// The test is written as a negation so that a NaN, which fails every comparison, also ends up as
// 0.
inline float clamp01(float v) { return !(v > 0) ? 0.0f : (v > 1 ? 1.0f : v); }
inline rgb_t clamp01(rgb_t c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }
inline rgb_t mul(rgb_t a, rgb_t b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline rgb_t scale(rgb_t a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline bool nearlyWhite(rgb_t o, float limit) { return o.r > limit && o.g > limit && o.b > limit; }

// A constant expression so that the row templates can drop the texture code for these modes at
// compile time. The range has to match the cases of curve().
constexpr bool isCurveModeConst(int mode) { return mode >= 29 && mode <= 41; }
bool isCurveMode(int mode) { return isCurveModeConst(mode); }

// The cross-processing curves keep the picture's luma on a cosine S-curve and take the colour of
// the curve values, in YCbCr.
rgb_t luma(float R1, float G1, float B1, float q)
{
    // Splits the colour into brightness and two colour differences, so that the contrast below
    // acts on brightness alone.
    float Y = 0.299f * R1 + 0.587f * G1 + 0.114f * B1;
    float Cb = -0.1687f * R1 - 0.3313f * G1 + 0.5f * B1;
    float Cr = 0.5f * R1 - 0.4187f * G1 - 0.0813f * B1;
    // The S-curve holds 0, 0.5 and 1 in place and pushes the rest away from the middle: 0.25
    // becomes about 0.146.
    float S = float(0.5 * std::cos(kPi * Y - kPi) + 0.5);
    // q is the share of the original brightness that is kept. With q = 0.5 a brightness of 0.25
    // lands halfway between 0.146 and 0.25, at about 0.198.
    float Yp = S + (Y - S) * q;
    return clamp01(rgb_t{Yp + 1.402f * Cr, Yp - 0.34414f * Cb - 0.71414f * Cr, Yp + 1.772f * Cb});
}

float bell(float v, float k) // (1 − (v−1)²)·e^(−k(v−1)²)
{
    // d is 0 at v = 1, where the result peaks at 1, and 1 at v = 0, where the first factor makes
    // it 0. A larger k pulls the middle values down.
    float d = (v - 1) * (v - 1);
    return (1 - d) * std::exp(-k * d);
}

float mode30R(float r) { return bell(r, 1) + 0.1f; }
float mode30G(float g) { return 1.1f * bell(g, 3) + 0.1f; }

// Overlay of a channel over the curve value (or the other way round for mode 39).
inline float overlayCh(float base, float top)
{
    // The two arms meet at base 0.5, where both give top. The base alone picks the arm, so
    // swapping the arguments gives a different picture.
    return base < 0.5f ? 2 * base * top : 1 - 2 * (1 - base) * (1 - top);
}

// A channel of the source after the curves' contrast k.
inline float curveInput(float v, double k) { return clamp01(float((v - 0.5) * k + 0.5)); }

// The red and green curve values of modes 29 to 31, which hang on their own channel alone.
constexpr bool hasChannelCurves(int mode) { return mode >= 29 && mode <= 31; }
// Expects a mode from 29 to 31; whatever is neither 29 nor 30 gets the formula of mode 31. The
// input already carries the contrast from curveInput.
inline float redCurve(int mode, float r)
{
    if (mode == 29) return 1.1f * bell(r, 3) + 0.1f;
    if (mode == 30) return mode30R(r);
    return float(0.7 * std::cos(kPi * (0.64 * r - 0.64)) + 0.4);
}
inline float greenCurve(int mode, float g)
{
    if (mode == 29) return bell(g, 1) + 0.1f;
    if (mode == 30) return mode30G(g);
    return 0.85f * g + 0.1f;
}
// Has no cosine or exponential, so it is worked out at each pixel instead of being kept in a table
// like red and green.
inline float blueCurve(int mode, float b) { return mode == 31 ? b * b / 1.5f : 0.7f * b + 0.15f; }

// The curve value C mixed over the source by p1.
inline rgb_t curveMix(rgb_t C, rgb_t s, double p1)
{
    // Only the curve colour is clamped before the mix; p1 = 0 returns the source and p1 = 1 the
    // clamped curve colour.
    C = clamp01(C);
    return {float(C.r * p1 + s.r * (1 - p1)), float(C.g * p1 + s.g * (1 - p1)), float(C.b * p1 + s.b * (1 - p1))};
}

[[gnu::always_inline]] inline rgb_t curve(int mode, rgb_t s, double p1, double p2)
{
    // A second parameter of 0.5 gives a contrast of 1 and leaves the channels as they are. At 1
    // the contrast is 1.5 and 0.8 becomes 0.95.
    double k = p2 + 0.5;
    float r = curveInput(s.r, k), g = curveInput(s.g, k), b = curveInput(s.b, k);
    // Three quarters of the mean. Modes 35 and 36 add a quarter of the channel to it, which keeps
    // greys in place and cuts the colour differences to a quarter.
    float m = 0.75f * (r + g + b) / 3.0f;
    rgb_t C{};
    // Each result draws on all three channels. The weights sum to 1, 0.96 and -0.76, so white
    // becomes (1, 0.96, 0) and a grey always loses its blue to the clamp.
    auto cross = [&](float& cR, float& cG, float& cB) {
        cR = clamp01(0.52f * r + 1.24f * g - 0.76f * b);
        cG = clamp01(-0.52f * r + 1.46f * g + 0.02f * b);
        cB = clamp01(-1.52f * r + 1.4f * g - 0.64f * b);
    };
    switch (mode) {
    case 29:
    case 30:
    case 31: C = luma(redCurve(mode, r), greenCurve(mode, g), blueCurve(mode, b), 0.5f); break;
    case 32:
        C = {1.1f * std::pow(clamp01(r * 0.84313726f / 0.7529412f + 0.15686275f), 0.7f),
             1.1f * std::pow(std::pow(g, 0.8f), 0.7f), 1.1f * std::pow(b, 0.7f)};
        break;
    case 33:
        // The logarithm of a green of 0 is minus infinity, which the clamp turns into 0. Green
        // stays at 0 until the input reaches about 0.26.
        C = {1.1f * clamp01(std::pow(r, 0.8f)), 1.1f * clamp01(1.7f * std::log10(g) + 1), 1.1f * clamp01(0.8235294f * b)};
        break;
    case 34: {
        float a[3] = {clamp01((r - 0.12941176f) / 0.87058824f), clamp01(g / 0.85882353f),
                      clamp01((b - 0.12941176f) / 0.87058824f)};
        float c[3];
        // Each channel is averaged with its own S-curve value and raised by a tenth, so full input
        // gives 1.1 until curveMix clamps it.
        for (int i = 0; i < 3; ++i) {
            float e = float(0.5 * std::cos(kPi * a[i] - kPi) + 0.5);
            c[i] = 1.1f * (0.5f * (a[i] - e) + e);
        }
        C = {c[0], c[1], c[2]};
        break;
    }
    case 35: {
        // u and v are the distance of the muted channel from 1, so the products below are bell()
        // with k = 1.
        float u = 0.25f * r + m - 1, v = 0.25f * g + m - 1;
        C = luma((1 - u * u) * std::exp(-u * u), (1 - v * v) * std::exp(-v * v), 0.35f * (0.25f * b + m) + 0.39f, 0.1f);
        break;
    }
    case 36: {
        float bb = 0.25f * b + m;
        C = luma(0.5f * (0.25f * r + m) + 0.25f, 0.9f * (0.25f * g + m), bb * bb, 0.1f);
        break;
    }
    case 37: {
        float R1 = clamp01(mode30R(r)), G1 = clamp01(mode30G(g)), B1 = clamp01(0.7f * b + 0.15f);
        // Seven tenths of the mean plus three tenths of the channel itself: the overall brightness
        // stays, the colour differences shrink to 0.3.
        float w = 0.7f * (R1 + G1 + B1) / 3.0f;
        C = luma(R1 * 0.3f + w, G1 * 0.3f + w, B1 * 0.3f + w, 0.1f);
        break;
    }
    case 38: {
        float cR, cG, cB;
        cross(cR, cG, cB);
        // Here the source channel picks the overlay arm; mode 39 swaps the arguments, so there the
        // crossed colour picks it.
        C = {overlayCh(r, cR), overlayCh(g, cG), overlayCh(b, cB)};
        break;
    }
    case 39: {
        float cR, cG, cB;
        cross(cR, cG, cB);
        C = {overlayCh(cR, r), overlayCh(cG, g), overlayCh(cB, b)};
        break;
    }
    case 40: {
        // Starts from the source before contrast and keeps only its lightness. Hue and saturation
        // are replaced, which makes t a single tint at about 31 degrees that is then laid over the
        // contrasted channels.
        rgb_t hsl = RGBToHSL(s);
        hsl.r = 0.08611111f;
        hsl.g = 0.73f;
        rgb_t t = HSLToRGB(hsl);
        C = {0.81f * overlayCh(r, t.r) + 0.19f * r, 0.81f * overlayCh(g, t.g) + 0.19f * g,
             0.81f * overlayCh(b, t.b) + 0.19f * b};
        break;
    }
    case 41: {
        // The weights sum to 0.68, so white gives a base of 0.68. This grey picks the overlay arm
        // for all three channels at once.
        float L = clamp01(0.49f * r + 0.38f * g - 0.19f * b);
        C = {0.5f * overlayCh(L, r) + 0.5f * r, 0.5f * overlayCh(L, g) + 0.5f * g, 0.5f * overlayCh(L, b) + 0.5f * b};
        break;
    }
    // Returns before curveMix, so an unlisted mode leaves the source untouched whatever the
    // parameters are.
    default: return s;
    }
    return curveMix(C, s, p1);
}

} // namespace

PP_ImageFilter::PP_ImageFilter(void* object, const QString& name, const QString& image_name, int blend_mode, int index,
                               const QString& categorie)
    : TableEffect(object, index), m_name(name), m_img_name(image_name), m_categorie(categorie), m_bm(blend_mode)
{
    findEntry();
}

void PP_ImageFilter::on_preview_entered()
{
    PostProcess::on_preview_entered();
    m_in_preview = true;
}

void PP_ImageFilter::on_preview_exit()
{
    PostProcess::on_preview_exit();
    // process_ended keeps the texture while the preview is open, so this is where it is let go.
    m_filter.reset();
    m_in_preview = false;
}

BundleCache::Files PP_ImageFilter::textureFiles() const
{
    // The extension is what follows the last dot and the base name what precedes the first, so
    // "a.b.png" gives "a" and "png". The two names have to stay the ones readTexture tries in
    // preview mode.
    const QString ext = m_img_name.contains('.') ? m_img_name.mid(m_img_name.lastIndexOf('.') + 1) : QString();
    const QString base = m_img_name.section('.', 0, 0) + QStringLiteral("_small");
    return {{base, ext}, {base + QStringLiteral("_v"), ext}};
}

void PP_ImageFilter::loadTexture()
{
    // Full-size textures are not kept: one is as large as the picture.
    if (m_preview_mode) {
        // The key carries the preview size because the same image gives a different texture at
        // each size. The last function reports the cost as four bytes a pixel.
        m_filter = BundleCache::get<ImageEditable>(
            QStringLiteral("texture %1 %2x%3").arg(m_img_name).arg(preview_w).arg(preview_h), textureFiles(),
            [this] {
                // readTexture leaves its result in m_filter, which is then returned as the value
                // to cache.
                readTexture();
                return m_filter;
            },
            [](const ImageEditable& e) { return size_t(e.width()) * size_t(e.height()) * 4; });
        return;
    }
    readTexture();
}

void PP_ImageFilter::readTexture()
{
    const int dot = m_img_name.lastIndexOf('.');
    const QString ext = dot >= 0 ? m_img_name.mid(dot + 1) : QString();
    QString base = m_img_name.section('.', 0, 0);
    int w = m_width, h = m_height;
    if (m_preview_mode) {
        w = preview_w;
        h = preview_h;
        base += QStringLiteral("_small");
    }
    auto read = [&](const QString& name) -> ImagePtr {
        QString path = Bundle::pathForResource(name, ext);
        return path.isEmpty() ? nullptr : readImageFile(path);
    };
    // A portrait frame tries the "_v" picture first. When it is missing, the plain picture below
    // is used instead.
    if (h > w) {
        if (ImagePtr portrait = read(base + QStringLiteral("_v"))) {
            m_filter = std::make_shared<const ImageEditable>(portrait, w, h);
            return;
        }
    }
    ImagePtr image = read(base);
    if (!image) {
        // Nothing to read: an empty texture, which every sampler reads as 0.
        m_filter = std::make_shared<const ImageEditable>();
        return;
    }
    const int iw = int(image->size().width()), ih = int(image->size().height());
    // The size is handed over swapped when the picture has to lie across the frame. A 600x800
    // frame with a 1000x500 picture asks for 800x600, and the samplers then exchange x and y. A
    // square picture is never turned.
    if ((w > h && iw > ih) || iw == ih)
        m_filter = std::make_shared<const ImageEditable>(image, w, h);
    else
        m_filter = std::make_shared<const ImageEditable>(image, h, w);
}

void PP_ImageFilter::prepare_for_process(const RenderRun& run)
{
    // Outside preview the texture is rebuilt for each run at the current frame size; in preview
    // one that is already held is used again.
    if (!m_preview_mode) m_filter.reset();
    // The curve modes compute from the picture alone and need no texture.
    if (!m_filter && !isCurveMode(m_bm)) loadTexture();
    // A missing parameter leaves the value of the run before in place.
    if (const PostProcessParameter* p = run.param_1()) m_float_param1 = p->value();
    if (const PostProcessParameter* p = run.param_2()) m_float_param2 = p->value();
    // Has to come after loading, since the offsets depend on the texture's size and row length.
    findTextureColumns(run);
    // A cosine or two exponentials per pixel for what takes one of 256 values: worked out once a run.
    if (hasChannelCurves(m_bm)) {
        const double k = m_float_param2 + 0.5;
        // The contrast is folded into the tables, so they hold only for the second parameter read
        // above. blendRow indexes them directly with the picture's red and green bytes.
        for (int v = 0; v < 256; ++v) {
            m_redCurve[size_t(v)] = redCurve(m_bm, curveInput(v * kByte, k));
            m_greenCurve[size_t(v)] = greenCurve(m_bm, curveInput(v * kByte, k));
        }
    }
}

bool PP_ImageFilter::textureTransposed() const
{
    if (!m_filter) return false;
    const int64_t tw = int64_t(m_filter->width()), th = int64_t(m_filter->height());
    const int W = m_width, H = m_height;
    // True only when one is wide and the other tall. A square frame or a square texture is read
    // straight. The same test is repeated in process_pixel_x and process_row_y and has to agree
    // with this one.
    return (W > H && tw < th) || (W < H && tw > th);
}

void PP_ImageFilter::findTextureColumns(const RenderRun& run)
{
    // Cleared before any early return: with a step of 0 and no columns, process_row_y cannot match
    // its row to offsets from an earlier run and takes the scalar path.
    m_texColumns.clear();
    m_texStep = 0;
    const ImageEditable* t = isCurveMode(m_bm) ? nullptr : m_filter.get();
    if (!t || !t->data() || m_width <= 0 || m_height <= 0) return;
    // The sampler maps x across the frame's width onto the texture's width, or onto its height
    // when the texture lies across the picture; the row picks the other axis.
    const bool transposed = textureTransposed();
    const uint64_t n = transposed ? t->height() : t->width();
    // Moving one pixel right in the picture moves one pixel along the texture, or one whole row
    // down when it lies across.
    const int64_t unit = transposed ? int64_t(t->bytesPerRow) : int64_t(t->bytesPerPixel);
    const int step = std::max(1, step_x);
    // Rounded up to count the last partial step: a width of 10 with step 3 visits 0, 3, 6 and 9,
    // which is (10 + 2) / 3 = 4.
    m_texColumns.reserve(size_t((run.width + step - 1) / step));
    for (int x = 0; x < run.width; x += step) {
        // With a frame 10 wide and a texture 20 wide, x = 5 reads texel 10. A column beyond the
        // texture is stored as -1, which the lane code reads as 0.
        const int k = int(float(x) / float(m_width) * float(n));
        m_texColumns.push_back(k >= 0 && uint64_t(k) < n ? int64_t(k) * unit : -1);
    }
    m_texStep = step;
}

void PP_ImageFilter::process_ended()
{
    // In preview the texture stays for the next run, which then skips loading.
    if (!m_in_preview) m_filter.reset();
}

namespace {

// The blend formulas, inlined where the mode is a constant so that a row of one mode runs
// without a switch per pixel.
[[gnu::always_inline]] inline rgb_t blendPixel(int mode, rgb_t s, rgb_t o, float a, float offsetMean, double P1,
                                               double P2)
{
    // s is the source, o the texture colour and a its alpha, which only mode 22 uses; offsetMean
    // matters only to mode 7. Results are not clamped here, and a mode without a case returns the
    // source.
    switch (mode) {
    case 1: return lerp(s, scale(mul(s, o), 1.1f), P1);
    case 2: return lerp(s, scale(mul(s, o), 0.9f), P1);
    case 3: return {s.r * (o.r + 0.04f) * 1.6f, s.g * (o.g + 0.04f) * 1.6f, s.b * (o.b + 0.04f) * 1.6f};
    case 4: {
        // The picture becomes grey with P1 as its brightness, and P2 sets how strongly the texture
        // tints that grey.
        float g = float(mean(s) * P1);
        return {lerp(g, g * o.r, P2), lerp(g, g * o.g, P2), lerp(g, g * o.b, P2)};
    }
    case 5:
        // Where the texture is close to white it replaces the picture, untouched by P1.
        if (nearlyWhite(o, 0.96f)) return o;
        return scale(mul(s, o), float(P1));
    case 6: return nearlyWhite(o, 0.9f) ? s : o;
    case 7: return scale(o, float(offsetMean * P1));
    case 8: return {std::max(s.r - o.r, 0.0f), std::max(s.g - o.g, 0.0f), std::max(s.b - o.b, 0.0f)};
    // The texture's red serves as the opacity of all three channels: at 0.25 the result is three
    // quarters of the source plus a quarter of the texture.
    case 9: return {s.r * (1 - o.r) + o.r * o.r, s.g * (1 - o.r) + o.g * o.r, s.b * (1 - o.r) + o.b * o.r};
    case 10: return {0.6f * s.r + 0.4f * o.r, 0.6f * s.g + 0.4f * o.g, 0.6f * s.b + 0.4f * o.b};
    case 11:
        if (nearlyWhite(o, 0.96f)) return o;
        return scale(lerp(s, mul(s, o), P2), float(P1));
    case 12:
    case 13:
    case 14: {
        rgb_t t = do_saturation(s, float(P1));
        // All three channels are first darkened by the texture and by 0.8. The mode then picks the
        // one channel that is taken from the saturated source without that factor.
        rgb_t damped{o.r * 0.8f * s.r, o.g * 0.8f * s.g, o.b * 0.8f * s.b};
        rgb_t top = damped;
        if (mode == 12) top.r = o.r * t.r;
        if (mode == 13) top.g = o.g * t.g;
        if (mode == 14) top.b = o.b * t.b;
        return lerp(s, top, P2);
    }
    case 15: {
        float g = mean(s) * mean(o);
        float v = float((g - 0.5) * P1 + 0.5);
        return {v, v, v};
    }
    case 16: return lerp(s, blend_overlay(s, o), P1);
    case 17: return blend_overlay(o, s);
    // The arguments are the reverse of mode 16, and neither parameter has a say.
    case 18: return lerp(s, blend_screen(s, o), P1);
    case 19: return lerp(s, blend_soft_light(s, o), P1);
    case 20: return lerp(s, blend_hard_light(s, o), P1);
    case 22: return lerp(s, rgb_t{o.r * a + s.r * (1 - a), o.g * a + s.g * (1 - a), o.b * a + s.b * (1 - a)}, P1);
    case 23: return lerp(s, blend_hard_mix(s, o), P1);
    case 24: return {s.r + 1 - 0.5f * o.r, s.g + 1 - 0.5f * o.g, s.b + 1 - 0.5f * o.b};
    case 25: return lerp(s, rgb_t{std::max(s.r, o.r), std::max(s.g, o.g), std::max(s.b, o.b)}, P1);
    case 26: return lerp(s, blend_overlay(do_saturation(o, 0.6f), s), P1);
    case 27: {
        // Contrast is halved around the middle, so 0.2 becomes 0.35, before red is trimmed and
        // blue cut to under a quarter. P1 mixes from this toned colour, so at 0 the toning still
        // shows.
        rgb_t c{(s.r - 0.5f) * 0.5f + 0.5f, (s.g - 0.5f) * 0.5f + 0.5f, (s.b - 0.5f) * 0.5f + 0.5f};
        c.r *= 0.9882352941176471f;
        c.b *= 0.2235294117647059f;
        float m = 0.5f * mean(o);
        return lerp(c, blend_soft_light(c, rgb_t{m, m, m}), P1);
    }
    case 28: {
        // Contrast is raised by half around the middle: 0.2 becomes 0.05. P1 = 0 gives this
        // contrasted colour, not the source.
        rgb_t c{(s.r - 0.5f) * 1.5f + 0.5f, (s.g - 0.5f) * 1.5f + 0.5f, (s.b - 0.5f) * 1.5f + 0.5f};
        return lerp(c, blend_overlay(c, o), P1);
    }
    default:
        if (isCurveMode(mode)) return curve(mode, s, P1, P2);
        return s;
    }
}

} // namespace

rgb_t PP_ImageFilter::blend(int mode, rgb_t s, rgb_t o, float a, float offsetMean, double P1, double P2)
{
    return blendPixel(mode, s, o, a, offsetMean, P1, P2);
}

rgb_t PP_ImageFilter::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const int W = m_width, H = m_height;
    // A pixel outside the working picture, or a run without data, comes out as black.
    if (!run.data || x < 0 || y < 0 || x >= run.width || y >= run.height) return {};
    // The colour sits in bytes 1 to 3 of each four; byte 0 is passed over.
    const uint8_t* p = run.data + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const rgb_t s{p[1] * kByte, p[2] * kByte, p[3] * kByte};
    if (isCurveMode(m_bm)) return blend(m_bm, s, {}, 0, 0, m_float_param1, m_float_param2);

    rgb_t o{};
    float a = 0;
    if (m_filter) {
        const int64_t tw = int64_t(m_filter->width()), th = int64_t(m_filter->height());
        const bool transposed = (W > H && tw < th) || (W < H && tw > th);
        if (transposed) {
            // For a texture lying across, both the coordinates and the frame sides are exchanged,
            // so y runs along the texture's width.
            o = m_filter->get_pixel_relative_x(y, x, H, W);
            if (m_bm == 22) a = m_filter->get_alpha_relative_x(y, x, H, W);
        } else {
            o = m_filter->get_pixel_relative_x(x, y, W, H);
            if (m_bm == 22) a = m_filter->get_alpha_relative_x(x, y, W, H);
        }
    }
    float offsetMean = 0;
    if (m_bm == 7) {
        // A bright texel looks 6 pixels right and down, a dark one 6 left and up. If that lands
        // outside the picture the mean stays 0 and the pixel turns black.
        const int d = mean(o) > 0.5f ? 6 : -6;
        const int ox = x + d, oy = y + d;
        if (ox >= 0 && oy >= 0 && ox < run.width && oy < run.height) {
            const uint8_t* q = run.data + (size_t(ox) + size_t(oy) * size_t(run.width)) * 4;
            offsetMean = (q[1] * kByte + q[2] * kByte + q[3] * kByte) / 3.0f;
        }
    }
    return blend(m_bm, s, o, a, offsetMean, m_float_param1, m_float_param2);
}

namespace {

// One preview or full-size row of a blend mode M: what process_pixel_x gives at each pixel, with
// the texture's inline sampler and the blend formula inlined.
struct RowJob {
    const uint8_t* picture; // the working bitmap
    // Bounds and offsets into the picture use this size, while the texture is scaled by W and H
    // below; the two must not be exchanged.
    int gw, gh;             // its size
    int W, H;               // the effect's frame
    const ImageEditable* texture;
    bool transposed;
    double P1, P2;
    const float* redCurve; // modes 29 to 31: the red and green curve values by byte
    const float* greenCurve;
};

// What process_pixel_x reads at (x, y), a pixel inside the working bitmap: the source colour, the
// texture's colour and alpha, and the shifted source mean of mode 7.
template <int M>
[[gnu::always_inline]] inline void samplePixel(const RowJob& j, const uint8_t* row, int x, int y, rgb_t& s, rgb_t& o,
                                               float& a, float& offsetMean)
{
    // x has to be inside the row already; the callers test it and write 0 for pixels outside.
    const uint8_t* p = row + size_t(x) * 4;
    s = rgb_t{p[1] * kByte, p[2] * kByte, p[3] * kByte};
    const ImageEditable* t = j.texture;
    if constexpr (!isCurveModeConst(M)) {
        if (t && j.transposed) {
            o = t->get_pixel_relative_x(y, x, j.H, j.W);
            if constexpr (M == 22) a = t->get_alpha_relative_x(y, x, j.H, j.W);
        } else if (t) {
            o = t->get_pixel_relative_x(x, y, j.W, j.H);
            if constexpr (M == 22) a = t->get_alpha_relative_x(x, y, j.W, j.H);
        }
    }
    if constexpr (M == 7) {
        // Needs the texture colour read above, because its brightness sets the direction of the
        // shift.
        const int d = mean(o) > 0.5f ? 6 : -6;
        const int ox = x + d, oy = y + d;
        if (ox >= 0 && oy >= 0 && ox < j.gw && oy < j.gh) {
            const uint8_t* q = j.picture + (size_t(ox) + size_t(oy) * size_t(j.gw)) * 4;
            offsetMean = (q[1] * kByte + q[2] * kByte + q[3] * kByte) / 3.0f;
        }
    }
}

// Screen and hard mix work in double precision with divisions: gathering a run's colours first
// lets their formula take several pixels a vector (a quarter less time); for the other modes the
// extra pass over the arrays costs what it saves.
constexpr bool gathersRuns(int mode) { return mode == 18 || mode == 23; }
// The length of the stack arrays below. A longer row is worked off in pieces of this size.
constexpr int kRun = 64;

template <int M>
void blendRow(const RowJob& j, int y, int x0, int step, int count, float* r, float* g, float* b)
{
    const uint8_t* row = j.picture + size_t(y) * size_t(j.gw) * 4;
    if constexpr (hasChannelCurves(M)) {
        const double k = j.P2 + 0.5;
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i * step;
            if (x < 0 || x >= j.gw) {
                r[i] = g[i] = b[i] = 0;
                continue;
            }
            const uint8_t* p = row + size_t(x) * 4;
            const rgb_t s{p[1] * kByte, p[2] * kByte, p[3] * kByte};
            // Must stay the same as the case for modes 29 to 31 in curve(), down to the 0.5, with
            // the tables standing in for the red and green curves.
            const rgb_t C = luma(j.redCurve[p[1]], j.greenCurve[p[2]], blueCurve(M, curveInput(s.b, k)), 0.5f);
            const rgb_t c = curveMix(C, s, j.P1);
            r[i] = c.r;
            g[i] = c.g;
            b[i] = c.b;
        }
    } else if constexpr (!gathersRuns(M)) {
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i * step;
            if (x < 0 || x >= j.gw) {
                r[i] = g[i] = b[i] = 0;
                continue;
            }
            rgb_t s{}, o{};
            float a = 0, offsetMean = 0;
            samplePixel<M>(j, row, x, y, s, o, a, offsetMean);
            const rgb_t c = blendPixel(M, s, o, a, offsetMean, j.P1, j.P2);
            r[i] = c.r;
            g[i] = c.g;
            b[i] = c.b;
        }
    } else {
        // A row of 150 pixels is handled as 64, 64 and 22. Each piece is gathered, blended without
        // a test in the loop, then corrected at the edges.
        for (int start = 0; start < count; start += kRun) {
            const int n = std::min(kRun, count - start);
            float sr[kRun], sg[kRun], sb[kRun], orr[kRun], og[kRun], ob[kRun];
            bool outside = false;
            for (int i = 0; i < n; ++i) {
                const int x = x0 + (start + i) * step;
                rgb_t s{}, o{};
                float a = 0, offsetMean = 0;
                // A pixel outside keeps zero colours so that the blend loop needs no test; its
                // result is overwritten with 0 afterwards.
                if (x < 0 || x >= j.gw)
                    outside = true;
                else
                    samplePixel<M>(j, row, x, y, s, o, a, offsetMean);
                sr[i] = s.r, sg[i] = s.g, sb[i] = s.b;
                orr[i] = o.r, og[i] = o.g, ob[i] = o.b;
            }
            float *R = r + start, *G = g + start, *B = b + start;
            for (int i = 0; i < n; ++i) {
                // Alpha and shifted mean are passed as 0 because modes 18 and 23 do not read them.
                // A mode that needs either cannot simply be added to gathersRuns.
                const rgb_t c = blendPixel(M, rgb_t{sr[i], sg[i], sb[i]}, rgb_t{orr[i], og[i], ob[i]}, 0, 0, j.P1, j.P2);
                R[i] = c.r;
                G[i] = c.g;
                B[i] = c.b;
            }
            if (outside)
                for (int i = 0; i < n; ++i) {
                    const int x = x0 + (start + i) * step;
                    if (x < 0 || x >= j.gw) R[i] = G[i] = B[i] = 0;
                }
        }
    }
}

using BlendRowFn = void (*)(const RowJob&, int, int, int, int, float*, float*, float*);

template <int... M>
constexpr std::array<BlendRowFn, sizeof...(M)> blendRows(std::integer_sequence<int, M...>)
{
    return {&blendRow<M>...};
}

// Covers modes 0 to 41 with the mode as index. A higher mode needs this length and that of kRows
// raised together, since process_row_y checks its range against this table only and then indexes
// both.
constexpr auto kBlendRows = blendRows(std::make_integer_sequence<int, 42>());

// The texture modes of most entries four pixels at a time (Lanes.h): the same operations in the
// same precisions as blendPixel, each branch computed on both sides and selected.
constexpr bool hasLanes(int mode)
{
    return mode == 1 || mode == 4 || (mode >= 11 && mode <= 16) || mode == 18 || mode == 28;
}

struct LaneJob {
    const RenderRun* run;
    const uint8_t* texture;  // the texture's row (or column) of this picture row, or nothing
    // Bounds every texel read, so it has to shrink whenever the texture pointer moves forward.
    size_t textureBytes;     // what the texture holds past that pointer
    const int64_t* columns;  // the texture's part of each pixel's offset, −1 outside it
    double P1, P2;
};

namespace lane {
using namespace lanes;

// lerp(float a, float b, double t): a + t·(b − a) in double, rounded once.
inline f4 lerp(f4 a, f4 b, d4 t) { return narrow(wide(a) + t * wide(b - a)); }
inline f4 mean(f4 r, f4 g, f4 b) { return (r + g + b) / 3.0f; }
inline f4 overlay(f4 x, f4 y)
{
    // Both arms are computed in double and rounded before the choice, which is made per lane by
    // the first argument.
    const d4 X = wide(x), Y = wide(y);
    return select(x < 0.5f, narrow(2.0 * X * Y), narrow(1.0 - 2.0 * (1.0 - X) * (1.0 - Y)));
}
inline f4 screen(f4 x, f4 y) { return narrow(1.0 - (1.0 - wide(x)) * (1.0 - wide(y))); }

template <int M>
[[gnu::always_inline]] inline void blend(const LaneJob& j, f4 R, f4 G, f4 B, f4 oR, f4 oG, f4 oB, f4& r, f4& g, f4& b)
{
    const d4 P1 = splatd(j.P1), P2 = splatd(j.P2);
    if constexpr (M == 1) {
        r = lerp(R, R * oR * 1.1f, P1), g = lerp(G, G * oG * 1.1f, P1), b = lerp(B, B * oB * 1.1f, P1);
    } else if constexpr (M == 4) {
        const f4 m = narrow(wide(mean(R, G, B)) * P1);
        r = lerp(m, m * oR, P2), g = lerp(m, m * oG, P2), b = lerp(m, m * oB, P2);
    } else if constexpr (M == 11) {
        // A lane counts as white only when all three channels pass, as in nearlyWhite.
        const i4 white = (oR > 0.96f) & (oG > 0.96f) & (oB > 0.96f);
        const f4 k = splat(float(j.P1));
        r = select(white, oR, lerp(R, R * oR, P2) * k);
        g = select(white, oG, lerp(G, G * oG, P2) * k);
        b = select(white, oB, lerp(B, B * oB, P2) * k);
    } else if constexpr (M >= 12 && M <= 14) {
        const f4 sat = splat(float(j.P1));
        // Saturation is written out here: a factor of 0 gives this grey, 1 gives the channel back,
        // and more pushes it further from grey.
        const f4 grey = narrow(0.33 * wide(R) + 0.59 * wide(G) + 0.11 * wide(B));
        const f4 tR = M == 12 ? oR * (grey + (R - grey) * sat) : oR * 0.8f * R;
        const f4 tG = M == 13 ? oG * (grey + (G - grey) * sat) : oG * 0.8f * G;
        const f4 tB = M == 14 ? oB * (grey + (B - grey) * sat) : oB * 0.8f * B;
        r = lerp(R, tR, P2), g = lerp(G, tG, P2), b = lerp(B, tB, P2);
    } else if constexpr (M == 15) {
        const f4 v = narrow((wide(mean(R, G, B) * mean(oR, oG, oB)) - 0.5) * P1 + 0.5);
        r = g = b = v;
    } else if constexpr (M == 16) {
        r = lerp(R, overlay(R, oR), P1), g = lerp(G, overlay(G, oG), P1), b = lerp(B, overlay(B, oB), P1);
    } else if constexpr (M == 18) {
        r = lerp(R, screen(R, oR), P1), g = lerp(G, screen(G, oG), P1), b = lerp(B, screen(B, oB), P1);
    } else if constexpr (M == 28) {
        const f4 cR = (R - 0.5f) * 1.5f + 0.5f, cG = (G - 0.5f) * 1.5f + 0.5f, cB = (B - 0.5f) * 1.5f + 0.5f;
        r = lerp(cR, overlay(cR, oR), P1), g = lerp(cG, overlay(cG, oG), P1), b = lerp(cB, overlay(cB, oB), P1);
    }
}

// Pixels i .. i+3 of row y, all inside the picture; the rest of the row goes through blendRow.
template <int M>
[[gnu::always_inline]] inline void blendRow(const LaneJob* job, int y, int step, int count, float* r, float* g, float* b)
{
    const LaneJob& j = *job;
    const f4 kB = splat(kByte);
    int i = 0;
    // Stops at the last full block of four; the caller draws the one to three pixels that may be
    // left.
    for (; i + 4 <= count; i += 4) {
        // Starts at column 0 whatever row is drawn, which is why process_row_y takes this path
        // only for x0 = 0.
        const Pixels s = load(*j.run, y, 0, step, i);
        i4 t{0, 0, 0, 0};
        if (j.texture)
            for (int k = 0; k < 4; ++k) {
                const int64_t off = j.columns[i + k];
                // A column outside the texture, or a texel that would run past its end, leaves the
                // lane at 0, so the texture reads as black there.
                if (off < 0 || size_t(off) + 4 > j.textureBytes) continue;
                int32_t v;
                // Copied as bytes because the offset need not be aligned for a 32-bit read.
                std::memcpy(&v, j.texture + off, 4);
                t[k] = v;
            }
        // The texture holds red in the lowest byte, then green and blue, unlike the picture, whose
        // colour starts at byte 1.
        const f4 oR = __builtin_convertvector(t & 0xff, f4) * kB, oG = __builtin_convertvector((t >> 8) & 0xff, f4) * kB,
                 oB = __builtin_convertvector((t >> 16) & 0xff, f4) * kB;
        f4 R, G, B;
        blend<M>(j, s.r, s.g, s.b, oR, oG, oB, R, G, B);
        store(r, g, b, i, R, G, B);
    }
}

template <int M>
void dispatchRow(const LaneJob& j, int y, int step, int count, float* r, float* g, float* b)
{
    dispatch<blendRow<M>>(&j, y, step, count, r, g, b);
}

using RowFn = void (*)(const LaneJob&, int, int, int, float*, float*, float*);
template <int... M>
constexpr std::array<RowFn, sizeof...(M)> rows(std::integer_sequence<int, M...>)
{
    // A null entry marks a mode without a lane version, and process_row_y tests for it before
    // calling.
    return {(hasLanes(M) ? &dispatchRow<M> : nullptr)...};
}
constexpr auto kRows = rows(std::make_integer_sequence<int, 42>());
} // namespace lane

} // namespace

void PP_ImageFilter::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    // A row outside the picture or a mode without a table entry goes to the base class, which
    // keeps the table lookups below in range.
    if (!run.data || y < 0 || y >= run.height || m_bm < 0 || m_bm >= int(kBlendRows.size())) {
        PostProcess::process_row_y(run, y, pass, x0, step, count, r, g, b);
        return;
    }
    const ImageEditable* t = isCurveMode(m_bm) ? nullptr : m_filter.get();
    const int W = m_width, H = m_height;
    bool transposed = false;
    if (t) {
        const int64_t tw = int64_t(t->width()), th = int64_t(t->height());
        transposed = (W > H && tw < th) || (W < H && tw > th);
    }
    const RowJob job{run.data, run.width, run.height, W, H, t, transposed, m_float_param1, m_float_param2,
                     m_redCurve.data(), m_greenCurve.data()};
    // The vectorised modes on rows the run's column offsets were found for; what is left of a row
    // after its blocks of four, pixel by pixel.
    if (lane::kRows[size_t(m_bm)] && t && x0 == 0 && step == m_texStep && size_t(count) <= m_texColumns.size() &&
        int64_t(count - 1) * step < run.width) {
        const uint8_t* texture = t->data();
        size_t bytes = t->byteCount();
        // The picture row's part of the offset: the texture row (or, lying across, its column).
        const uint64_t n = transposed ? t->width() : t->height();
        // Scales the row as the column offsets are scaled: row 300 of a 600-high frame with 400
        // texture rows gives 200.
        const int k = int(float(y) / float(H) * float(n));
        if (k >= 0 && uint64_t(k) < n) {
            // The offset along the other axis comes from m_texColumns. Across the picture the row
            // picks a texture column, so it advances by pixels while the columns advance by
            // texture rows.
            const size_t off = size_t(k) * size_t(transposed ? t->bytesPerPixel : t->bytesPerRow);
            bytes = off <= bytes ? bytes - off : 0;
            texture += off;
        } else {
            // With no pointer the lane code leaves the texture at 0 and still blends, just as a
            // missed column does.
            texture = nullptr;
        }
        const LaneJob lanesJob{&run, texture, bytes, m_texColumns.data(), m_float_param1, m_float_param2};
        lane::kRows[size_t(m_bm)](lanesJob, y, step, count, r, g, b);
        // Rounds down to a multiple of four: a count of 10 gives 8 here, and the scalar function
        // draws the last two from x = 8 * step.
        const int done = count & ~3;
        if (done < count) kBlendRows[size_t(m_bm)](job, y, done * step, step, count - done, r + done, g + done, b + done);
        return;
    }
    // Handles the curve modes, modes without lanes, a missing texture, and rows whose start, step
    // or length does not fit the stored columns.
    kBlendRows[size_t(m_bm)](job, y, x0, step, count, r, g, b);
}

std::unique_ptr<PostProcess> makeImageFilter(const EffectEntry& e, int index)
{
    // The entry's variant becomes the blend mode and its resource the texture's file name.
    return std::make_unique<PP_ImageFilter>(nullptr, QString::fromUtf8(e.name), QString::fromUtf8(e.resource), e.variant,
                                            index, QString::fromUtf8(e.category));
}
