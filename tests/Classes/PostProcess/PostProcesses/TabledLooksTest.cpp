// Looks that look their per-byte values up in tables built in preparation: on a picture with every
// byte value in every channel, each pixel has the bytes of the formula computed straight.
#include "FormulaFixtures.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/ToningEffects.h"
#include <gtest/gtest.h>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
// 1/255 in single precision, for turning input bytes into channel values.
constexpr float kByte = 0.003921569f;

// The driver's conversion of a channel value.
int toByte(float v)
{
    // The negated test also sends NaN to 0, which the plain v < 0 would let through to the integer
    // conversion. Values are truncated, not rounded: 0.5 gives 127.
    return !(v >= 0) ? 0 : (v > 1 ? 255 : int(v * 255.0f));
}

Rgb colourAt(int x, int y)
{
    // The factors 1, 7 and −1 are odd, so along a row of 256 pixels each channel takes every byte
    // value exactly once. The y terms shift the channels against each other, giving new
    // combinations in each row.
    return {x, (x * 7 + y * 37) % 256, (255 - x + y * 91) % 256};
}

template <class Formula>
void expectFormula(PostProcess& e, Formula formula)
{
    const int w = 256, h = 6;
    ImagePtr out = render(e, pictureOf(w, h, colourAt));
    ASSERT_TRUE(out);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb in = colourAt(x, y);
            const rgb_t v = formula(rgb_t{in[0] * kByte, in[1] * kByte, in[2] * kByte});
            const Rgb want{toByte(v.r), toByte(v.g), toByte(v.b)};
            // The counter is raised only on a mismatch, and only the first three are printed, so a
            // broken table does not flood the log.
            if (pixelAt(out, x, y) != want && ++wrong <= 3)
                ADD_FAILURE() << "at " << x << "," << y << " got " << pixelAt(out, x, y)[0] << " " << pixelAt(out, x, y)[1]
                              << " " << pixelAt(out, x, y)[2] << ", formula " << want[0] << " " << want[1] << " " << want[2];
        }
    EXPECT_EQ(wrong, 0);
}
} // namespace

TEST(TabledLooks, ColorReprintGivesTheBytesOfItsFormula)
{
    PP_ColorModify e;
    e.set_type(0);
    setSliders(e, 1.3);
    const float p1 = 1.3f;
    expectFormula(e, [&](rgb_t s) {
        const rgb_t a = blend_overlay(s, s), b = blend_overlay(a, a), c = blend_overlay(b, b);
        rgb_t S{float(c.r + 0.5 * s.r), float(c.g + 0.5 * s.g), float(c.b + 0.5 * s.b)};
        // The extra fifth of the source is added only when the mean is below 0.3. The double
        // constants matter: the sums are formed in double and then narrowed, and other rounding
        // could move a byte.
        if ((S.r + S.g + S.b) / 3 < 0.3f) S = {float(S.r + 0.2 * s.r), float(S.g + 0.2 * s.g), float(S.b + 0.2 * s.b)};
        return rgb_t{s.r + (S.r - s.r) * p1, s.g + (S.g - s.g) * p1, s.b + (S.b - s.b) * p1};
    });
}

TEST(TabledLooks, SepiaGivesTheBytesOfItsFormula)
{
    PP_Sepia e;
    setSliders(e, 0.8);
    const float amount = 0.8f;
    int H = 0, S = 0, V = 0;
    // Only hue and saturation of this tone are used; the value comes from each pixel's luminance.
    getHsv(162, 128, 101, &H, &S, &V);
    expectFormula(e, [&](rgb_t s) {
        const float lum = float(0.3 * s.r + 0.59 * s.g + 0.11 * s.b);
        // The luminance is cut to a whole byte before the lookup, and the packed result has red in
        // its lowest byte.
        const int32_t c = hsvToRGB(H, S, int(lum * 255.0));
        const float cr = float((c & 255) / 255.0), cg = float((c >> 8 & 255) / 255.0), cb = float((c >> 16 & 255) / 255.0);
        return rgb_t{s.r + (cr - s.r) * amount, s.g + (cg - s.g) * amount, s.b + (cb - s.b) * amount};
    });
}
