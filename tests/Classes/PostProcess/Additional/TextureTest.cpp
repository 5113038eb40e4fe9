/*
 * Pins down the texture constructors, samplers and box blur, then the pictures that the file
 * loaders and ImageEditable take from a resources folder. Textures built by hand hold a few known
 * bytes, so an expected value can be worked out on paper. Byte order decides which sampler fits:
 * argbTexture puts alpha first and red second, while a texture read from a file holds R, G, B, A
 * and goes to the _rgba samplers. In the bundle tests a FixtureBundle must exist and hold its
 * pictures before one is asked for by name. Raw textures go back through tex_free, shared ones
 * through their shared_ptr.
 */
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/Texture.h"
#include "Graphics/BitmapContext.h"
#include "support/FixtureBundle.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

namespace {

// Takes one red per pixel, row by row. The iterator is not checked against the end, so `reds` must
// hold at least w * h values. Red lands in byte 1, which the samplers without _rgba return in
// their low byte. The caller frees the result with tex_free.
Texture* argbTexture(int w, int h, std::initializer_list<uint8_t> reds)
{
    Texture* t = tex_create_empty(w, h, 4);
    auto it = reds.begin();
    for (int i = 0; i < w * h; ++i, ++it) {
        uint8_t* p = t->data + i * 4;
        p[0] = 255;
        p[1] = *it;
        p[2] = 0;
        p[3] = 0;
    }
    return t;
}

} // namespace

TEST(Texture, ResampledCopyIsAtLeastTenPixelsAndRepeatsBlocks)
{
    std::vector<uint8_t> src(5 * 5 * 4);
    for (int i = 0; i < 25; ++i) {
        src[i * 4] = 200;
        src[i * 4 + 1] = uint8_t(i);
    }
    Texture* t = tex_create(5, 5, src.data(), 4, 1, 1);
    // These sizes are asserted, not just expected, because the loop below indexes a 10 by 10
    // buffer.
    ASSERT_EQ(t->width, 10);
    ASSERT_EQ(t->height, 10);
    // Five pixels stretched to ten make each source pixel a 2 by 2 block. At x = 7, y = 4 the
    // source is column 3 of row 2, so the value is 2 * 5 + 3 = 13.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(t->data[(y * 10 + x) * 4 + 1], (y / 2) * 5 + x / 2) << x << "," << y;

    Texture* inv = tex_create_inv(5, 5, src.data(), 4, 1, 1);
    // Inversion is 255 minus the byte: 200 gives 55, and the 0 stored as the first red gives 255.
    EXPECT_EQ(inv->data[0], 55) << "alpha is inverted too";
    EXPECT_EQ(inv->data[1], 255);
    tex_free(t);
    tex_free(inv);
}

TEST(Texture, WrappingSamplerTilesAndClampsNegatives)
{
    Texture* t = tex_create_empty(4, 1, 4);
    const uint8_t reds[4] = {0, 100, 200, 40};
    for (int i = 0; i < 4; ++i) {
        t->data[i * 4] = reds[i];
        t->data[i * 4 + 1] = t->data[i * 4 + 2] = t->data[i * 4 + 3] = 0;
    }
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(t, 1.25f, 0), tex_get_pixel_bilinear_rgba(t, 0.25f, 0));
    // u is scaled by the width, so 0.25 * 4 is exactly column 1. Below, 0.375 * 4 = 1.5 lies half
    // way between 100 and 200.
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(t, 0.25f, 0) & 0xFF, 100u);
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(t, 0.375f, 0) & 0xFF, 150u);
    // A negative u is clamped to 0 and not wrapped: wrapping -0.5 would land on column 2 and read
    // 200.
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(t, -0.5f, 0), tex_get_pixel_bilinear_rgba(t, 0, 0));
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(t, 1e30f, 0), tex_get_pixel_bilinear_rgba(t, 0, 0)) << "huge u ends";
    tex_free(t);
}

TEST(Texture, LastColumnExtrapolatesButIsClampedToAByte)
{
    // Reds 0, 200, 250: at u = 1 the slope of the last two columns continues to 300.
    Texture* t = argbTexture(3, 1, {0, 200, 250});
    EXPECT_EQ(tex_get_pixel_bilinear(t, 1, 0) & 0xFF, 255u);
    // 0.5 * 3 = 1.5, half way between 200 and 250. By the same scaling u = 1 is position 3, two
    // steps past column 1: 200 + 2 * 50 = 300 before the clamp.
    EXPECT_EQ(tex_get_pixel_bilinear(t, 0.5f, 0) & 0xFF, 225u);
    EXPECT_EQ(tex_get_pixel_bilinear(t, 0.5f, 0) >> 24, 0u) << "bilinear leaves the top byte 0";
    tex_free(t);
}

TEST(Texture, SamplersOnTinyAndEmptyTextures)
{
    Texture* one = argbTexture(1, 1, {77});
    EXPECT_EQ(tex_get_pixel_bilinear(one, 0.9f, 0.9f), 77u);
    EXPECT_EQ(tex_get_pixel_bilinear_argb(one, 0.5f, 0.5f), 77u);
    // The nearest sampler fills the top byte with 255, whereas the bilinear ones above leave it 0
    // for the same pixel.
    EXPECT_EQ(tex_get_pixel_nearest(one, 1, 1), 0xFF000000u | 77u);
    Texture* thin = argbTexture(3, 1, {10, 20, 30});
    EXPECT_EQ(tex_get_pixel_nearest(thin, 1, 1) & 0xFF, 30u) << "u = 1 stays in the last column";
    EXPECT_EQ(tex_get_pixel_bilinear(thin, 0.5f, 0.7f) & 0xFF, 25u) << "one row reads just that row";

    // With no pixels there is nothing to index, so the samplers must answer 0 before touching
    // data. The blur answers opaque black instead, because its top byte is fixed at 255.
    Texture* empty = tex_create_empty(0, 0, 4);
    EXPECT_EQ(tex_get_pixel_bilinear(empty, 0.5f, 0.5f), 0u);
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(empty, 0.5f, 0.5f), 0u);
    EXPECT_EQ(tex_get_pixel_nearest_rgba(empty, 0.5f, 0.5f), 0u);
    EXPECT_EQ(tex_blur_pixel(empty, 0, 0, 2, 1), 0xFF000000u);
    tex_free(one);
    tex_free(thin);
    tex_free(empty);
}

TEST(Texture, BoxBlurPacksMeansInReverseOrder)
{
    Texture* t = argbTexture(2, 1, {10, 30});
    t->data[3] = 100; // byte 3 of the first pixel
    // Window x 0..1 (r = 1 around x = 1): red mean 20, byte-3 mean 50.
    EXPECT_EQ(tex_blur_pixel(t, 1, 0, 1, 1), 0xFF000000u + 50u * 65536u + 20u);
    tex_blur(t, 1, 1);
    EXPECT_EQ(t->data[4], 255);
    // The mean must come from the unblurred neighbours. Had pixel 0 already been replaced by its
    // own mean of 20, this would be (20 + 30) / 2 = 25.
    EXPECT_EQ(t->data[5], 20);
    EXPECT_EQ(t->data[7], 50);
    tex_free(t);
}

TEST(BundlePictures, TextureFromFileIsRgbaAndMissingIsEmpty)
{
    FixtureBundle bundle;
    bundle.write("paper.png", 3, 2, 10, 20, 30);
    Texture* t = tex_create_from_file("paper.png");
    ASSERT_EQ(t->width, 3);
    ASSERT_EQ(t->height, 2);
    EXPECT_EQ(t->data[0], 10);
    EXPECT_EQ(t->data[1], 20);
    EXPECT_EQ(t->data[2], 30);
    EXPECT_EQ(t->data[3], 255);
    tex_free(t);

    // A missing file still yields a texture object, of size 0 by 0, so callers can sample it
    // without a null check and must still free it.
    Texture* missing = tex_create_from_file("nothing.jpg");
    EXPECT_EQ(missing->width, 0);
    EXPECT_EQ(missing->height, 0);
    EXPECT_EQ(tex_get_pixel_bilinear_rgba(missing, 0.3f, 0.3f), 0u);
    tex_free(missing);
}

TEST(BundlePictures, OverlayPrefersJpgAndSwapsOrientation)
{
    FixtureBundle bundle;
    bundle.write("grain.jpg", 4, 2, 250, 0, 0);
    bundle.write("grain.png", 4, 2, 0, 0, 250);
    bundle.write("square.png", 3, 3, 0, 250, 0);

    auto landscape = ImageEditable::setup_overlay("grain", 8, 6);
    EXPECT_EQ(landscape->width(), 8u);
    EXPECT_EQ(landscape->height(), 6u);
    // JPEG is lossy, so the colour is tested by wide limits and not by exact bytes.
    rgb_t c = landscape->get_pixel_x(4, 3);
    EXPECT_GT(c.r, 0.9f) << "the jpg wins over the png";
    EXPECT_LT(c.b, 0.1f);

    auto portrait = ImageEditable::setup_overlay("grain", 6, 8);
    EXPECT_EQ(portrait->width(), 8u) << "portrait target: sizes exchanged";
    EXPECT_EQ(portrait->height(), 6u);

    auto square = ImageEditable::setup_overlay("square", 8, 6);
    EXPECT_EQ(square->width(), 6u) << "square picture: sizes exchanged";
    EXPECT_EQ(square->height(), 8u);

    auto own = ImageEditable::setup_overlay_e("grain");
    EXPECT_EQ(own->width(), 4u);
    EXPECT_EQ(own->height(), 2u);
}

TEST(BundlePictures, ImageEditableSamplersAndMissingPicture)
{
    FixtureBundle bundle;
    bundle.write("dot.png", 2, 2, 0, 0, 0, 255);
    auto img = ImageEditable::setup_overlay_e("dot");
    EXPECT_FLOAT_EQ(img->get_alpha_x(0, 0), 1.0f);
    EXPECT_EQ(img->get_alpha_x(2, 0), 0.0f);
    rgb_t out = img->get_pixel_x(-1, 0);
    EXPECT_EQ(out.r + out.g + out.b, 0.0f);

    auto missing = ImageEditable::setup_overlay("absent", 4, 3);
    // With no picture to compare orientation with, the 4 by 3 target is exchanged, just as for a
    // square picture.
    ASSERT_EQ(missing->width(), 3u);
    ASSERT_EQ(missing->height(), 4u);
    EXPECT_NEAR(missing->get_pixel_x(1, 1).r, 1.0f / 255, 1e-6f) << "uncovered bytes read as 1";
    auto none = ImageEditable::setup_overlay_e("absent");
    EXPECT_EQ(none->width(), 0u);
    out = none->get_pixel_u(0.5f, 0.5f);
    EXPECT_EQ(out.r, 0.0f);
    none->setWidth(100); // the setters leave the buffer alone; reads stay inside it
    out = none->get_pixel_x(50, 0);
    EXPECT_EQ(out.r, 0.0f);
}

TEST(BundlePictures, NormalisedSamplerOnOnePixelPicture)
{
    FixtureBundle bundle;
    bundle.write("one.png", 1, 1, 51, 102, 153);
    auto img = ImageEditable::setup_overlay_e("one");
    // The channels come back as fractions of 255: 51, 102 and 153 are 0.2, 0.4 and 0.6. Both
    // samplers used here must land on the only pixel, whatever the position.
    rgb_t c = img->get_pixel_u(0.7f, 0.2f);
    EXPECT_NEAR(c.r, 0.2f, 1e-5f);
    EXPECT_NEAR(c.b, 0.6f, 1e-5f);
    c = img->get_pixel_relative_x(5, 5, 10, 10);
    EXPECT_NEAR(c.g, 0.4f, 1e-5f);
}

// Papers and overlays are read once and shared by every render after; a file that changes is
// read again, and another resources folder never sees the first one's pictures.
TEST(BundlePictures, KeptPicturesAreSharedUntilTheirFileChanges)
{
    FixtureBundle bundle;
    bundle.write("paper.png", 3, 2, 10, 20, 30);
    bundle.write("grain.jpg", 4, 2, 250, 0, 0);
    const std::shared_ptr<const Texture> paper = tex_kept_from_file("paper.png");
    ASSERT_EQ(paper->width, 3);
    // Comparing shared_ptr compares addresses, so this proves that the same object is returned,
    // not an equal copy.
    EXPECT_EQ(tex_kept_from_file("paper.png"), paper);
    const auto grain = ImageEditable::kept_overlay("grain", 8, 6);
    EXPECT_EQ(ImageEditable::kept_overlay("grain", 8, 6), grain);
    EXPECT_NE(ImageEditable::kept_overlay("grain", 16, 12), grain); // another size
    EXPECT_EQ(ImageEditable::kept_overlay_e("grain")->width(), 4u);

    bundle.write("paper.png", 5, 2, 10, 20, 30);
    const std::shared_ptr<const Texture> again = tex_kept_from_file("paper.png");
    EXPECT_EQ(again->width, 5);
    EXPECT_EQ(paper->width, 3); // whoever still holds the old one keeps it whole

    // The same file name again, now 7 wide: a store keyed by the name alone would still answer 5.
    FixtureBundle other;
    other.write("paper.png", 7, 2, 10, 20, 30);
    EXPECT_EQ(tex_kept_from_file("paper.png")->width, 7);
}

// A picture is kept as it is drawn over a bitmap of the byte 1 and then turned to R, G, B, A:
// the buffer written row by row straight from the drawn rows holds those bytes, for opaque,
// translucent and empty pixels, at the picture's own size and scaled either way.
TEST(BundlePictures, ImageEditableHoldsThePictureDrawnOverOnesAsRGBA)
{
    const int sw = 37, sh = 23;
    std::vector<uint8_t> px(size_t(sw) * sh * 4);
    unsigned seed = 7;
    for (size_t i = 0; i < px.size(); i += 4) {
        // The fixed starting seed makes the picture the same on each run. The first step gives
        // 3429651764, whose top four bits are 12, so kind is 0 and the pixel is opaque.
        seed = seed * 1103515245u + 12345u;
        // Runs of opaque pixels with translucent and empty ones between them.
        const unsigned kind = (seed >> 28) % 4;
        px[i] = kind < 2 ? 255 : kind == 2 ? uint8_t(seed >> 20) : 0;
        // Colours are premultiplied, so none may exceed its alpha: the remainder by alpha + 1
        // gives 0 to alpha, and an empty pixel gets 0.
        for (int c = 1; c < 4; ++c) px[i + size_t(c)] = uint8_t((seed >> (4 * c)) % (unsigned(px[i]) + 1));
    }
    const ImagePtr picture = Image::fromPixels(std::move(px), sw, sh);
    struct Case { int w, h; bool scaled; };
    // The picture's own size goes through both constructors, since the scaling one must agree
    // there too; then come one larger and one smaller size.
    for (const Case c : {Case{sw, sh, false}, Case{sw, sh, true}, Case{91, 50, true}, Case{13, 9, true}}) {
        std::vector<uint8_t> expected(size_t(c.w) * c.h * 4, 1);
        BitmapContext ctx(expected.data(), c.w, c.h);
        ctx.setInterpolationQuality(c.scaled ? Interpolation::High : Interpolation::None);
        ctx.drawImage(*picture, QRectF(0, 0, c.w, c.h));
        // Moves the first byte of the pixel to its end, turning A, R, G, B into R, G, B, A.
        for (size_t i = 0; i < expected.size(); i += 4) std::rotate(&expected[i], &expected[i + 1], &expected[i + 4]);
        const ImageEditable kept = c.scaled ? ImageEditable(picture, c.w, c.h) : ImageEditable(picture);
        ASSERT_EQ(kept.width(), uint64_t(c.w));
        ASSERT_EQ(kept.height(), uint64_t(c.h));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept.data())) << c.w << "x" << c.h;
    }
}
