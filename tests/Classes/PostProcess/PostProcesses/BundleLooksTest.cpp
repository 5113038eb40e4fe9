#include "FormulaFixtures.h"
#include "Foundation/Random.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "support/FixtureBundle.h"
#include <gtest/gtest.h>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {

const QStringList kOverlayNames = {"red_poster_paper",  "grunge_rays",       "wall_texture", "retro_1_overlayer",
                                   "retro_2_overlayer", "retro_3_overlayer", "paloroid_overlayer", "red",
                                   "lomo_overlayer",    "horror"};

// Every overlay the bundles read, full size and "_small", as one colour.
void writeUniformOverlays(FixtureBundle& bundle, Rgb full, Rgb small)
{
    for (const QString& name : kOverlayNames) {
        bundle.write(name + ".png", 4, 3, uint8_t(full[0]), uint8_t(full[1]), uint8_t(full[2]));
        bundle.write(name + "_small.png", 4, 3, uint8_t(small[0]), uint8_t(small[1]), uint8_t(small[2]));
    }
}

template <class T>
std::unique_ptr<T> variant(int type, double p1 = -1, double p2 = -1)
{
    auto e = std::make_unique<T>();
    e->set_type(type);
    setSliders(*e, p1, p2);
    return e;
}

void expectNear(const Rgb& got, const Rgb& want)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1) << "channel " << k;
}

// Picture (102, 153, 204) = (0.4, 0.6, 0.8), grey 0.6, under an overlay of (200, 100, 50); the
// expected bytes were worked out separately from each look's written formula. The blurred copy
// of a flat picture is the picture.
const Rgb kPicture{102, 153, 204};
const Rgb kOverlay{200, 100, 50};

struct Case {
    int type;
    double p1, p2;
    Rgb out;
};
} // namespace

TEST(OverlayBundle, EveryLookOverAUniformOverlay)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, kOverlay, kOverlay);
    // The grunge looks at Contrast 2, Brightness 0.1 (off the clamp); the others at their defaults.
    const Case cases[] = {
        {0, 2, 0.1, {196, 92, 33}},      {1, 2, 0.1, {134, 92, 49}},     {2, 2, 0.1, {184, 98, 33}},
        {3, 2, 0.1, {193, 96, 48}},      {4, 2, 0.1, {189, 91, 38}},     {5, 2, 0.1, {128, 91, 48}},
        {6, 2, 0.1, {128, 96, 38}},      {7, 2, 0.1, {189, 94, 47}},     {8, 2, 0.1, {180, 90, 45}},
        {9, 2, 0.1, {200, 92, 46}},      {10, 2, 0.1, {184, 100, 46}},   {11, 2, 0.1, {184, 92, 50}},
        {12, -1, -1, {135, 77, 127}},    {13, -1, -1, {216, 208, 255}},  {14, -1, -1, {214, 182, 235}},
        {15, -1, -1, {221, 159, 112}},   {16, -1, -1, {255, 160, 139}},  {17, -1, -1, {145, 81, 78}},
        {18, -1, -1, {239, 187, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = variant<PP_Effects_Bundle1>(c.type, c.p1, c.p2);
        expectNear(pixelAt(render(*e, flat(6, 4, kPicture)), 3, 2), c.out);
        EXPECT_EQ(e->overlay(), nullptr); // released after a full render outside a preview
    }
}

TEST(TintBundle, ColourCasts)
{
    const Case cases[] = {{1, -1, -1, {40, 168, 193}}, {2, -1, -1, {250, 234, 171}}, {3, -1, -1, {162, 161, 222}}};
    for (const Case& c : cases)
        expectNear(pixelAt(render(*variant<PP_Effects_Bundle2>(c.type), flat(3, 3, kPicture)), 1, 1), c.out);
    // "Sanibel" blends the contrast unclamped, "Griffin" clamps it first.
    const rgb_t bright{0.95f, 0.9f, 0.97f};
    EXPECT_GT(PP_Effects_Bundle2::tint(1, bright, 0.94f, 3, 0.5).r, 1.0f);
    EXPECT_LE(PP_Effects_Bundle2::tint(3, bright, 0.94f, 3, 0.5).r, 1.0f);
    // Unknown variants: black.
    auto other = variant<PP_Effects_Bundle2>(7);
    EXPECT_EQ(other->get_name(), "PP_NV1");
    EXPECT_EQ(pixelAt(render(*other, flat(2, 2, kPicture)), 0, 0), (Rgb{0, 0, 0}));
}

// About 7 pixels in 41 keep the burnt green; the rest are scaled by 0.82 to 1.6.
TEST(TintBundle, NightVisionGrain)
{
    lvrand::reseed(3);
    // Grey 0.6 at Brightness 1.5: g = 0.9, colour burn over (60, 168, 32) gives red 0.575.
    ImagePtr out = render(*variant<PP_Effects_Bundle2>(0), flat(100, 100, {153, 153, 153}));
    const float red = float(1.0 - (1.0 - 0.9) / (60 / 255.0));
    int plain = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int r = pixelAt(out, x, y)[0];
            if (r == int(red * 255)) ++plain;
            EXPECT_GE(r, int(red * 0.82f * 255) - 1);
            EXPECT_LE(r, int(red * 1.6f * 255) + 1);
        }
    EXPECT_NEAR(plain / 10000.0, 7.0 / 41, 0.03);
}

TEST(LomoBundle, EveryLookOverAUniformOverlay)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, kOverlay, kOverlay);
    const Case cases[] = {
        {0, -1, -1, {188, 106, 38}}, {1, -1, -1, {64, 32, 81}},   {2, -1, -1, {242, 112, 36}}, {3, -1, -1, {170, 17, 35}},
        {4, -1, -1, {207, 18, 36}},  {5, -1, -1, {145, 110, 111}}, {6, -1, -1, {153, 153, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = variant<PP_Effects_Bundle3>(c.type);
        expectNear(pixelAt(render(*e, flat(30, 20, kPicture)), 15, 10), c.out);
        EXPECT_EQ(e->overlay(), nullptr);
        EXPECT_EQ(e->blurredCopy(), nullptr);
    }
    auto other = variant<PP_Effects_Bundle3>(9);
    EXPECT_EQ(other->get_name(), "tmp");
    EXPECT_EQ(pixelAt(render(*other, flat(2, 2, kPicture)), 0, 0), (Rgb{0, 0, 0}));
}

// Previews and thumbnails read the "_small" overlay and keep it from one preview to the next; a
// full render loads the full-size one; leaving the preview drops it, and the next preview reads
// "_small" again.
TEST(OverlayBundle, PreviewsKeepTheSmallOverlay)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, {255, 255, 255}, {0, 0, 255});
    const ImagePtr src = flat(40, 30, {200, 200, 200});
    auto e = variant<PP_Effects_Bundle1>(8, 1, 0); // Stencil Graffiti Black: grey × overlay
    e->on_preview_entered();
    expectNear(pixelAt(renderPreview(*e, src), 5, 5), {0, 0, 200});
    const ImageEditable* first = e->overlay();
    ASSERT_NE(first, nullptr);
    expectNear(pixelAt(renderPreview(*e, src, true), 2, 2), {0, 0, 200});
    EXPECT_EQ(e->overlay(), first); // decoded once for the series
    expectNear(pixelAt(render(*e, src), 5, 5), {200, 200, 200});
    ASSERT_NE(e->overlay(), nullptr); // the full-size one stays while the preview flag is set
    e->on_preview_exit();
    EXPECT_EQ(e->overlay(), nullptr);
    e->on_preview_entered();
    expectNear(pixelAt(renderPreview(*e, src), 5, 5), {0, 0, 200});
    e->on_preview_exit();
}

TEST(LomoBundle, PreviewsKeepOverlayAndBlurredCopy)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, {255, 255, 255}, {0, 0, 0});
    const ImagePtr src = flat(40, 30, {200, 200, 200});
    auto e = variant<PP_Effects_Bundle3>(1); // Noir Blue multiplies by the overlay
    e->on_preview_entered();
    EXPECT_EQ(pixelAt(renderPreview(*e, src), 5, 5), (Rgb{0, 0, 0}));
    const ImageEditable* overlay = e->overlay();
    const Texture* copy = e->blurredCopy();
    ASSERT_TRUE(overlay && copy);
    EXPECT_EQ(copy->width, 40); // the copy is of the full picture
    renderPreview(*e, src);
    EXPECT_EQ(e->overlay(), overlay);
    EXPECT_EQ(e->blurredCopy(), copy);
    EXPECT_GT(pixelAt(render(*e, src), 5, 5)[0], 100);
    e->on_preview_exit();
    EXPECT_EQ(e->overlay(), nullptr);
    EXPECT_EQ(e->blurredCopy(), nullptr);
}

// An overlay whose left half is red and right half blue, over landscape, portrait and square
// pictures: a portrait picture reads it transposed (left to right becomes top to bottom), a
// square one squeezed without transposition.
TEST(OverlayBundle, PortraitPicturesReadTheOverlayTransposed)
{
    FixtureBundle bundle;
    for (const QString& name : kOverlayNames)
        bundle.writePixels(name + ".png", 8, 4, [](int x, int) {
            return x < 4 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
        });
    struct Orientation {
        int w, h;
        int farX, farY; // a pixel that sees the blue half
        int nearX, nearY; // one that sees the red half
    } orientations[] = {{16, 8, 15, 0, 0, 7}, {8, 16, 0, 15, 7, 0}, {10, 10, 9, 0, 0, 9}};
    for (const Orientation& o : orientations) {
        SCOPED_TRACE(testing::Message() << o.w << "x" << o.h);
        const ImagePtr white = flat(o.w, o.h, {255, 255, 255});
        // Stencil Graffiti Black multiplies white by the overlay; Noir Red on white multiplies
        // (r, g, b) by (oR, oB, oG), so blue shows in green.
        ImagePtr grunge = render(*variant<PP_Effects_Bundle1>(8, 1, 0), white);
        const Rgb far = pixelAt(grunge, o.farX, o.farY), near = pixelAt(grunge, o.nearX, o.nearY);
        EXPECT_TRUE(far[0] < 15 && far[2] > 240) << far[0] << " " << far[2];
        EXPECT_TRUE(near[0] > 240 && near[2] < 15) << near[0] << " " << near[2];
        ImagePtr lomo = render(*variant<PP_Effects_Bundle3>(3, 1.2, 0.15), white);
        EXPECT_EQ(pixelAt(lomo, o.farX, o.farY)[0], 0);
        EXPECT_GT(pixelAt(lomo, o.nearX, o.nearY)[0], 200);
    }
}

TEST(OverlayBundle, RefusesVariantsBeyondTheTable)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, kOverlay, kOverlay);
    auto e = variant<PP_Effects_Bundle1>(14);
    for (int bad : {19, 40, -1}) {
        e->set_type(bad);
        EXPECT_EQ(e->type(), 14);
        EXPECT_EQ(e->get_name(), "Napa");
    }
    expectNear(pixelAt(render(*e, flat(2, 2, kPicture)), 1, 1), {214, 182, 235});
}

// A missing overlay reads as the unfilled bitmap (every byte 1): the grunge looks render nearly
// black, and nothing fails.
TEST(OverlayBundle, MissingOverlayRendersNearlyBlack)
{
    FixtureBundle empty;
    ImagePtr out = render(*variant<PP_Effects_Bundle1>(0), flat(5, 4, {255, 255, 255}));
    const Rgb p = pixelAt(out, 2, 2);
    EXPECT_LE(std::max({p[0], p[1], p[2]}), 1);
}

// A thumbnail's blurred copy holds the whole blur's bytes at the thumbnail's own pixels, the only
// ones its look reads; a preview at another step makes its own.
TEST(LomoBundle, ThumbnailBlursOnlyItsOwnPixels)
{
    FixtureBundle bundle;
    writeUniformOverlays(bundle, {255, 255, 255}, {128, 128, 128});
    const int w = 1000, h = 860; // thumbnail step 2, preview step 1
    const ImagePtr src = pictureOf(w, h, [](int x, int y) { return Rgb{(x * 7) & 255, (y * 5) & 255, (x ^ y) & 255}; });
    std::vector<uint8_t> whole(size_t(w) * h * 4);
    const int r = std::min(w, h) / PP_Effects_Bundle3::blurDivisor(0);
    fast_blur_argb(src->data(), whole.data(), w, h, w * 4, w * 4, r, r);
    auto e = variant<PP_Effects_Bundle3>(0);
    e->on_preview_entered(); // keeps the copy to look at
    for (const bool thumbnail : {true, false}) {
        const int step = thumbnail ? 2 : 1;
        renderPreview(*e, src, thumbnail);
        const Texture* copy = e->blurredCopy();
        ASSERT_NE(copy, nullptr);
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step)
                for (int c = 1; c < 4; ++c) {
                    const size_t i = (size_t(y) * w + x) * 4 + c;
                    ASSERT_EQ(copy->data[i], whole[i]) << x << "," << y << " step " << step;
                }
    }
    e->on_preview_exit();
}
