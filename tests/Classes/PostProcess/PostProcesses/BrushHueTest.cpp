#include "BuiltBundle.h"
#include "Foundation/Random.h"
#include "FormulaFixtures.h"
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/OilPaint.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/PostProcesses/PP_Gamma.h"
#include "PostProcess/PostProcesses/PP_Hue.h"
#include <gtest/gtest.h>
#include <array>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
void expectNear(const Rgb& got, const Rgb& want, int tolerance = 1)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], tolerance) << "channel " << k;
}

std::unique_ptr<PP_Hue> hue(int type, double amount)
{
    auto e = std::make_unique<PP_Hue>();
    e->set_type(type);
    setSliders(*e, amount);
    return e;
}

// The stroke renderer run directly on the picture with the four bundle brushes, from the same
// state of the `rand` stream as the effect's run.
std::vector<uint8_t> paintedReference(const ImagePtr& src, double scale, uint32_t seed)
{
    const int w = int(src->pixelWidth()), h = int(src->pixelHeight());
    std::array<ImageEditable, 4> brushes;
    std::array<image_t, 4> records;
    for (int i = 0; i < 4; ++i) {
        brushes[size_t(i)].init_with_image(imageNamed(QStringLiteral("brushStroke%1.png").arg(i + 1)));
        const ImageEditable& b = brushes[size_t(i)];
        EXPECT_GT(b.width(), 0u) << "brush " << i + 1 << " is missing from the bundle";
        records[size_t(i)] = {const_cast<uint8_t*>(b.data()), int(b.width()), int(b.height()), int(b.width()) * 4};
    }
    std::vector<uint8_t> dst(size_t(w) * h * 4, 0);
    lvrand::reseed(seed);
    oil_paint_filter(src->data(), dst.data(), w, h, w * 4, w * 4, PP_BrushStrokes::brushSize(w, h, scale),
                     records.data(), 4);
    return dst;
}

uint8_t toByte(float v)
{
    return !(v >= 0) ? 0 : (v > 1 ? 255 : uint8_t(v * 255.0f));
}
} // namespace

// Hand-worked HSL rotations of pure red (hue 0, saturation 1, lightness 0.5).
TEST(Hue, RotationsOfRed)
{
    struct Case {
        int type;
        double amount;
        Rgb out;
    } cases[] = {
        {3, 1.0, {0, 255, 255}},   // Turquoise: hue 0.5 is cyan
        {0, 2.0, {0, 204, 255}},   // Blue at 2: red + 2 × ((0, 0.4, 1) − red) overshoots, clamped
        {1, 0.5, {153, 127, 0}},   // Green at half: halfway to (0.2, 1, 0)
        {6, 1.0, {255, 0, 76}},    // Red: hue −0.05 wraps to a bluish red (1, 0, 0.3)
        {9, 2.0, {255, 0, 0}},     // not a variant: no rotation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        expectNear(pixelAt(render(*hue(c.type, c.amount), flat(2, 2, {255, 0, 0})), 1, 1), c.out);
    }
}

TEST(Hue, GreyStaysGreyUnderEveryVariant)
{
    for (int type = 0; type < 7; ++type)
        for (int v : {0, 77, 200, 255})
            EXPECT_EQ(pixelAt(render(*hue(type, 2.0), flat(1, 1, {v, v, v})), 0, 0), (Rgb{v, v, v})) << type;
}

TEST(Gamma, CurvePerChannel)
{
    PP_Gamma g;
    const ImagePtr src = pictureOf({{128, 64, 200}}, 1, 1);
    setSliders(g, 0.5); // squares
    EXPECT_EQ(pixelAt(render(g, src), 0, 0), (Rgb{64, 16, 156}));
    setSliders(g, 1.9);
    expectNear(pixelAt(render(g, src), 0, 0), {177, 123, 224});
}

TEST(BrushStrokes, BrushSizeFollowsTheShortSide)
{
    EXPECT_FLOAT_EQ(PP_BrushStrokes::brushSize(900, 640, 1.0), 0.7f);
    EXPECT_FLOAT_EQ(PP_BrushStrokes::brushSize(640, 2000, 2.5), 1.75f);
}

// Each variant's step applied to the painting, pixel by pixel, against the renderer run by hand;
// the scratch painting is gone after the run.
TEST(BrushStrokes, StepsOverThePainting)
{
    useBuiltBundle();
    const ImagePtr src = pictureOf(160, 96, [](int x, int y) {
        return Rgb{(x * 5 + y) & 255, (y * 7) & 255, ((x ^ y) * 3) & 255};
    });
    const double scale = 2.5;
    const std::vector<uint8_t> painted = paintedReference(src, scale, 5);
    struct Case {
        int type;
        double contrast;
    } cases[] = {{0, 1.0}, {0, 2.6}, {1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PP_BrushStrokes e;
        e.set_type(c.type);
        setSliders(e, scale, c.contrast);
        lvrand::reseed(5);
        ImagePtr out = render(e, src);
        EXPECT_EQ(PP_BrushStrokes::paintedPicture(), nullptr);
        ASSERT_TRUE(out);
        int mismatches = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 160; ++x) {
                const uint8_t* p = painted.data() + (size_t(y) * 160 + x) * 4;
                rgb_t v{p[1] * 0.003921569f, p[2] * 0.003921569f, p[3] * 0.003921569f};
                if (c.type == 0) {
                    v = {float((v.r - 0.5) * c.contrast + 0.5), float((v.g - 0.5) * c.contrast + 0.5),
                         float((v.b - 0.5) * c.contrast + 0.5)};
                } else {
                    v = do_saturation({float((v.r - 0.5) * 2.0 + 0.5), float((v.g - 0.5) * 2.0 + 0.5),
                                       float((v.b - 0.5) * 2.0 + 0.5)}, 3.0f);
                }
                const Rgb want{toByte(v.r), toByte(v.g), toByte(v.b)};
                if (pixelAt(out, x, y) != want && ++mismatches < 4)
                    ADD_FAILURE() << "at " << x << "," << y;
            }
        EXPECT_EQ(mismatches, 0);
    }
    // The painting is not just the picture: the strokes moved colour around.
    int differ = 0;
    for (size_t i = 0; i < painted.size(); i += 4)
        if (painted[i + 1] != src->data()[i + 1]) ++differ;
    EXPECT_GT(differ, 1000);
}

TEST(BrushStrokes, ReproducibleUnderAFixedSeed)
{
    useBuiltBundle();
    const ImagePtr src = pictureOf(120, 80, [](int x, int y) { return Rgb{x * 2, y * 3, (x * y) & 255}; });
    PP_BrushStrokes e;
    e.set_type(1);
    setSliders(e, 2.0);
    auto bytes = [](const ImagePtr& img) {
        return std::vector<uint8_t>(img->data(), img->data() + img->pixelWidth() * img->pixelHeight() * 4);
    };
    lvrand::reseed(11);
    const auto first = bytes(render(e, src));
    const auto second = bytes(render(e, src)); // the stream went on: other strokes
    lvrand::reseed(11);
    const auto again = bytes(render(e, src));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, second);
}

// A thumbnail paints only its sampled pixels, with every stroke drawn: it shows exactly those
// pixels of the full render from the same random draws.
TEST(BrushStrokes, ThumbnailShowsTheFullRendersPixels)
{
    useBuiltBundle();
    const ImagePtr picture = pictureOf(1300, 1210, [](int x, int y) {
        const int v = (x / 31 + y / 17) % 2 ? 30 : 220;
        return Rgb{v, (v + x) & 255, (v + 3 * y) & 255};
    });
    for (int type : {0, 1}) {
        PP_BrushStrokes e;
        e.set_type(type);
        lvrand::reseed(9);
        const ImagePtr full = render(e, picture);
        lvrand::reseed(9);
        const ImagePtr thumb = renderPreview(e, picture, true);
        ASSERT_TRUE(full && thumb);
        const int step = (1300 + thumb->pixelWidth() - 1) / thumb->pixelWidth();
        ASSERT_GT(step, 1);
        for (int y = 0; y < thumb->pixelHeight(); ++y)
            for (int x = 0; x < thumb->pixelWidth(); ++x)
                ASSERT_EQ(EffectRender::pixelAt(thumb, x, y), EffectRender::pixelAt(full, x * step, y * step))
                    << "type " << type << " at " << x << "," << y;
    }
}
