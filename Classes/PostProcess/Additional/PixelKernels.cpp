/*
 * Turns pixel coordinates into colours or edge strengths, and converts colours between RGB and
 * HLS. A kernel picks sample positions around (x, y), reads bytes 1 to 3 of each 4-byte pixel,
 * scales them by 1/255 and combines them; byte 0 is never used. Border handling differs by kernel
 * and shows in the result: some repeat the edge pixel, some skip outside samples, some count them
 * as black. The only state kept between calls is a per-thread jitter table, but jittered kernels
 * also advance the `random` stream, so the order in which pixels are visited affects the picture.
 */
#include "PostProcess/Additional/PixelKernels.h"
#include "Foundation/Random.h"
#include "Graphics/Image.h"
#include "PostProcess/PostProcess.h"
#include <array>

namespace {

constexpr float kByte = 0.003921569f; // 1/255

// Neighbour offsets in the order every kernel walks them; the centre is not among them.
constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Callers rule out an empty picture first: with a width of 0, hi would be -1 and so would the
// resulting index.
int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The jitter factor between lo and hi of one `random` draw. Its 5001 values for the range last
// asked are worked out once a thread: the jittered kernels ask sixteen a pixel, always with the
// range of their run.
float jitterFactor(float lo, float hi)
{
    struct Factors {
        float lo = 0, hi = 0;
        bool made = false;
        std::array<float, 5001> value;
    };
    // `made` tells a table never filled from one built for the range 0 to 0, which the initial lo
    // and hi would match.
    thread_local Factors f;
    if (!f.made || !(f.lo == lo && f.hi == hi)) {
        for (int k = 0; k <= 5000; ++k) f.value[size_t(k)] = float(k) / 5000.0f * (hi - lo) + lo;
        f.lo = lo;
        f.hi = hi;
        f.made = true;
    }
    // The remainder runs from 0 to 5000, so both ends of the range can occur. With lo 0.5 and hi
    // 1.5, a remainder of 2500 gives 0.5 · 1 + 0.5 = 1.
    const int32_t n = lvrand::random();
    return f.value[size_t(n % 5001)];
}

// The eight sample positions of the edge kernels, jittered or not.
void edgeSamples(int x, int y, bool jitter, float r, float lo, float hi, int sx[8], int sy[8])
{
    for (int i = 0; i < 8; ++i) {
        float dx = float(kOffsets[i][0]) * r, dy = float(kOffsets[i][1]) * r;
        if (jitter) {
            // Two separate statements fix the draw order, x before y. A factor is drawn even where
            // the offset is 0 and cannot move the sample, so a pixel takes sixteen draws whatever
            // the offsets.
            float fx = jitterFactor(lo, hi);
            float fy = jitterFactor(lo, hi);
            sx[i] = int(fx * dx + float(x));
            sy[i] = int(fy * dy + float(y));
        } else {
            // The cast truncates toward zero: x = 10 with r = 1.5 samples columns 8 and 11, while
            // x = 0 gives -1 on the left.
            sx[i] = int(dx + float(x));
            sy[i] = int(dy + float(y));
        }
    }
}

} // namespace

// ---------------------------------------------------------------- colour spaces

int Color_RgbToHls(unsigned r, unsigned g, unsigned b, float* hue, float* lightness, float* saturation)
{
    float rf = float(r) / 255.0f, gf = float(g) / 255.0f, bf = float(b) / 255.0f;
    float mx = std::max(rf, std::max(gf, bf));
    float mn = std::min(rf, std::min(gf, bf));
    float l = (mx + mn) / 2;
    float h = 0, s = 0;
    if (mx != mn) {
        float d = mx - mn;
        s = l < 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
        if (rf == mx)
            h = (gf - bf) / d;
        else if (gf == mx)
            h = 2 + (bf - rf) / d;
        else
            h = 4 + (rf - gf) / d;
        h /= 6;
        // Reds leaning to blue come out negative and wrap: (255, 0, 128) gives about -0.084,
        // stored as 0.916.
        if (h < 0) h += 1;
    }
    if (hue) *hue = h;
    if (lightness) *lightness = l;
    if (saturation) *saturation = s;
    return 1;
}

// Gives one channel between m1 (lowest) and m2 (highest): rising over the first sixth of the hue
// circle, flat to one half, falling to two thirds, then m1. t is wrapped only once, enough for a
// hue of 0..1 shifted by a third. The 2/3 is single precision here but double in HueToRGB, so
// their last bits can differ.
int Color_HueToRgb(float* out, float m1, float m2, float t)
{
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    float v;
    if (6 * t < 1)
        v = m1 + (m2 - m1) * 6 * t;
    else if (2 * t < 1)
        v = m2;
    else if (3 * t < 2)
        v = m1 + (m2 - m1) * (2.0f / 3 - t) * 6;
    else
        v = m1;
    if (out) *out = v;
    return 1;
}

int Color_HlsToRgb(unsigned* r, unsigned* g, unsigned* b, float hue, float lightness, float saturation)
{
    float fr, fg, fb;
    if (saturation == 0) {
        fr = fg = fb = lightness;
    } else {
        // m2 is the highest channel and m1 its mirror about the lightness. Hue 0, lightness 0.5,
        // saturation 1 give m2 = 1 and m1 = 0, so red, a third ahead, lands on the flat top.
        float m2 = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
        float m1 = 2 * lightness - m2;
        Color_HueToRgb(&fr, m1, m2, hue + 1.0f / 3);
        Color_HueToRgb(&fg, m1, m2, hue);
        Color_HueToRgb(&fb, m1, m2, hue - 1.0f / 3);
    }
    // Channels slightly below 0 from rounding must not wrap around as unsigned values.
    auto toByte = [](float v) { return unsigned(std::clamp(int(v * 255), 0, 255)); };
    if (r) *r = toByte(fr);
    if (g) *g = toByte(fg);
    if (b) *b = toByte(fb);
    return 1;
}

// Works through 8-bit channels, so inputs are clamped to 0..1 and truncated first, and the answer
// comes in steps of 1/255.
rgb_t blend_luminocity(rgb_t a, rgb_t b)
{
    auto byte = [](float v) { return unsigned(std::clamp(int(double(v) * 255), 0, 255)); };
    float ha, la, sa, hb, lb, sb;
    Color_RgbToHls(byte(a.r), byte(a.g), byte(a.b), &ha, &la, &sa);
    Color_RgbToHls(byte(b.r), byte(b.g), byte(b.b), &hb, &lb, &sb);
    unsigned r, g, bl;
    Color_HlsToRgb(&r, &g, &bl, ha, lb, sa);
    return {float(r) / 255.0f, float(g) / 255.0f, float(bl) / 255.0f};
}

// ---------------------------------------------------------------- kernels

rgb_t do_blur(const SourcePixels& src, int x, int y, float r)
{
    return BlurRing::ofBitmap(src, y, r).mean(x);
}

rgb_t do_blur_data(const uint8_t* data, int width, int height, int x, int y, float r)
{
    return BlurRing(data, width, height, y, r).mean(x);
}

rgb_t do_blur2(const SourcePixels& src, int x, int y, int r)
{
    if (!!src.empty()) return {};
    const int w = src.width, h = src.height;
    if (r <= 0) {
        // An empty window: the nearest sound answer is the pixel itself.
        const uint8_t* p = src.at(clampi(x, 0, w - 1), clampi(y, 0, h - 1));
        return {p[1] * kByte, p[2] * kByte, p[3] * kByte};
    }
    float sr = 0, sg = 0, sb = 0;
    // The window is half open: r = 2 covers y − 2 to y + 1, four rows. Clamping repeats edge
    // pixels rather than dropping them, so the sample count is always 4r² and the fixed divisor
    // below holds.
    for (int yy = y - r; yy < y + r; ++yy) {
        int cy = clampi(yy, 0, h - 1);
        for (int xx = x - r; xx < x + r; ++xx) {
            const uint8_t* p = src.at(clampi(xx, 0, w - 1), cy);
            sr += p[1] * kByte;
            sg += p[2] * kByte;
            sb += p[3] * kByte;
        }
    }
    float k = 1.0f / float(4 * r * r);
    return {sr * k, sg * k, sb * k};
}

rgb_t do_blur3(const SourcePixels& src, int x, int y, int r, int step)
{
    if (!!src.empty()) return {};
    if (step < 1) step = 1; // a step of 0 would never leave the window
    int sr = 0, sg = 0, sb = 0, count = 0;
    for (int yy = y - r; yy < y + r; yy += step) {
        for (int xx = x - r; xx < x + r; xx += step) {
            if (!src.contains(xx, yy)) continue;
            const uint8_t* p = src.at(xx, yy);
            sr += p[1];
            sg += p[2];
            sb += p[3];
            ++count;
        }
    }
    // Also reached when r ≤ 0, since the loops then never run; do_blur2 answers the pixel itself
    // in that case.
    if (count == 0) return {};
    // The division by count is an integer one, dropping the fraction before scaling: a sum of 10
    // over 4 samples counts as 2.
    return {float((sr / count) * (1.0 / 255)), float((sg / count) * (1.0 / 255)), float((sb / count) * (1.0 / 255))};
}

float do_edge_detection(const SourcePixels& src, int x, int y, bool jitter, float r, float lo, float hi)
{
    if (!jitter) return EdgeRing(src, y, r).strength(x);
    int sx[8], sy[8];
    // Drawn before the empty check, so an empty picture uses up as many random numbers as a full
    // one.
    edgeSamples(x, y, jitter, r, lo, hi, sx, sy);
    if (!!src.empty()) return 0;
    const int w = src.width, h = src.height;
    int s[8];
    for (int i = 0; i < 8; ++i) {
        const uint8_t* p = src.at(clampi(sx[i], 0, w - 1), clampi(sy[i], 0, h - 1));
        s[i] = (p[1] + p[2] + p[3]) / 3;
    }
    // Samples are numbered 0 1 2 above, 3 and 4 beside, 5 6 7 below. gx is the right column minus
    // the left, gy the bottom row minus the top. A vertical step of 10 levels gives gx = 40 and a
    // strength of about 0.157; steps of 64 levels or more saturate at 1.
    int gx = (s[2] + 2 * s[4] + s[7]) - (s[0] + 2 * s[3] + s[5]);
    int gy = (s[5] + 2 * s[6] + s[7]) - (s[0] + 2 * s[1] + s[2]);
    float v = std::sqrt(float(gx * gx + gy * gy)) * kByte;
    return std::clamp(v, 0.0f, 1.0f);
}

// Differs from do_edge_detection in weighting the middle samples 5 instead of 2, keeping the grey
// mean's fraction, and taking samples outside the picture as black, so a bright border reads as an
// edge.
float do_test_edge_detection(const SourcePixels& src, int x, int y, bool jitter, float r, float lo, float hi)
{
    int sx[8], sy[8];
    edgeSamples(x, y, jitter, r, lo, hi, sx, sy);
    if (!!src.empty()) return 0;
    float s[8];
    for (int i = 0; i < 8; ++i) {
        if (!src.contains(sx[i], sy[i])) {
            s[i] = 0;
            continue;
        }
        const uint8_t* p = src.at(sx[i], sy[i]);
        s[i] = float(p[1] + p[2] + p[3]) * kByte / 3;
    }
    float g1 = (5 * s[6] + s[5] + s[7]) - (5 * s[1] + s[0] + s[2]);
    float g2 = (5 * s[4] + s[2] + s[7]) - (5 * s[3] + s[0] + s[5]);
    return std::clamp(std::sqrt(g1 * g1 + g2 * g2), 0.0f, 1.0f);
}

rgb_t get_blur_pixel(const SourcePixels& src, int x, int y)
{
    static constexpr int kTaps[5][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {0, 0}};
    float sr = 0, sg = 0, sb = 0;
    if (!src.empty()) {
        for (const auto& t : kTaps) {
            int sx = x + t[0], sy = y + t[1];
            if (!src.contains(sx, sy)) continue;
            const uint8_t* p = src.at(sx, sy);
            sr += p[1] * kByte;
            sg += p[2] * kByte;
            sb += p[3] * kByte;
        }
    }
    // Divides by 5 even when taps were skipped, so borders darken: a corner of a white picture has
    // three taps inside and answers 0.6.
    return {sr / 5, sg / 5, sb / 5};
}

// Finds the extreme of each channel on its own, so the answer may be a colour no pixel has.
// Corners may come in either order and the far edges are excluded. An empty rectangle or picture
// answers the start value, black for the maximum and white for the minimum.
rgb_t get_flat(const SourcePixels& src, int x0, int y0, int x1, int y1, bool want_max)
{
    float start = want_max ? 0.0f : 1.0f;
    rgb_t out{start, start, start};
    if (!!src.empty()) return out;
    const int w = src.width, h = src.height;
    for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x) {
            const uint8_t* p = src.at(clampi(x, 0, w - 1), clampi(y, 0, h - 1));
            float r = p[1] * kByte, g = p[2] * kByte, b = p[3] * kByte;
            if (want_max) {
                out.r = std::max(out.r, r);
                out.g = std::max(out.g, g);
                out.b = std::max(out.b, b);
            } else {
                out.r = std::min(out.r, r);
                out.g = std::min(out.g, g);
                out.b = std::min(out.b, b);
            }
        }
    }
    return out;
}

void get_region_info(const SourcePixels& src, region_info_t* out, int x0, int y0, int x1, int y1)
{
    if (!out) return;
    *out = region_info_t{};
    double s[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    int n = 0;
    const bool have = !src.empty();
    for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x) {
            // Pixels outside the picture still count, adding nothing to the sums, so they weigh as
            // black.
            ++n;
            if (!have || !src.contains(x, y)) continue;
            const uint8_t* p = src.at(x, y);
            for (int c = 0; c < 3; ++c) {
                double v = p[c + 1] * kByte;
                s[c] += v;
                sq[c] += v * v;
            }
        }
    }
    if (n == 0) return;
    out->mean_r = float(s[0] / n);
    out->mean_g = float(s[1] / n);
    out->mean_b = float(s[2] / n);
    // This equals the sum of squared deviations, n times the usual variance: values 0 and 1 give
    // (2 · 1 − 1) / 2 = 0.5. Such figures compare fairly only between regions of equal size.
    out->var_r = float((n * sq[0] - s[0] * s[0]) / n);
    out->var_g = float((n * sq[1] - s[1] * s[1]) / n);
    out->var_b = float((n * sq[2] - s[2] * s[2]) / n);
}

// Smooths while keeping edges: of four 3 × 3 blocks around the pixel, each channel takes the mean
// of the one where it varies least. Channels choose separately, so they may come from different
// blocks.
rgb_t do_kuwahara(const SourcePixels& src, int x, int y)
{
    const int quads[4][4] = {
        {x - 3, y - 3, x, y}, {x - 3, y, x, y + 3}, {x, y, x + 3, y + 3}, {x, y - 3, x + 3, y}};
    float best[3] = {1e9f, 1e9f, 1e9f};
    float result[3] = {0, 0, 0};
    for (const auto& q : quads) {
        region_info_t info;
        get_region_info(src, &info, q[0], q[1], q[2], q[3]);
        const float mean[3] = {info.mean_r, info.mean_g, info.mean_b};
        const float var[3] = {info.var_r, info.var_g, info.var_b};
        for (int c = 0; c < 3; ++c) {
            // The strict comparison leaves ties with the earlier block, so the order of `quads`
            // matters.
            if (var[c] < best[c]) {
                best[c] = var[c];
                result[c] = mean[c];
            }
        }
    }
    return {result[0], result[1], result[2]};
}

// Answers the detail alone, not a sharpened picture: inside the picture it is the centre minus the
// mean of its eight neighbours, 0 on flat areas and negative where the centre is darker. Missing
// neighbours are not made up for, so a flat white corner gives (8 − 3) / 8 = 0.625.
rgb_t do_sharpen(const SourcePixels& src, int x, int y)
{
    float sr = 0, sg = 0, sb = 0;
    if (!src.empty()) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int sx = x + dx, sy = y + dy;
                if (!src.contains(sx, sy)) continue;
                float wgt = (dx == 0 && dy == 0) ? 8.0f : -1.0f;
                const uint8_t* p = src.at(sx, sy);
                sr += wgt * p[1] * kByte;
                sg += wgt * p[2] * kByte;
                sb += wgt * p[3] * kByte;
            }
        }
    }
    return {sr * 0.125f, sg * 0.125f, sb * 0.125f};
}

std::vector<uint8_t> CopyImagePixels(const Image& image)
{
    return image.pixels();
}
