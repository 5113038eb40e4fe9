#include "FormulaFixtures.h"
#include "PixelProbe.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace FormulaFixtures;

namespace {
std::unique_ptr<PP_GaussianBlur> blur(int variant, double amount, double zone = -1)
{
    auto e = std::make_unique<PP_GaussianBlur>();
    e->set_type(variant);
    setSliders(*e, amount, zone);
    return e;
}

// Runs only the preparation of a full-size or preview run on a w × h picture, so the run's
// radii can be read without rendering.
struct Prepared {
    Prepared(PP_GaussianBlur& e, int w, int h, bool preview = false)
        : effect(e), probe(e, flat(w, h, {10, 20, 30}), preview ? RunMode::Preview : RunMode::FullSize)
    {
    }
    PP_GaussianBlur& effect;
    PixelProbe::Probe probe;
};

// The plain per-pixel passes of the shared kernel table over every sampled position: the
// reference the row-wise blur must equal byte for byte.
std::vector<uint8_t> referenceBlur(const ImagePtr& src, PP_GaussianBlur& e, int step)
{
    const int W = src->pixelWidth(), H = src->pixelHeight();
    std::vector<uint8_t> data(src->data(), src->data() + size_t(W) * H * 4);
    Texture* tex = tex_create_empty(W, H, 4);
    GaussianBlur& G = GaussianBlur::sharedGaussianBlur();
    for (int x = 0; x < W; x += step)
        for (int y = 0; y < H; y += step) {
            const int r = int(e.radiusAt(x, y));
            uint8_t* t = tex->data + (size_t(y) * W + x) * 4;
            if (r) G.gaussianBlurFirstPassForData(data.data(), tex, r, step, x, y);
            else std::copy_n(data.data() + (size_t(y) * W + x) * 4 + 1, 3, t + 1);
        }
    std::vector<uint8_t> out;
    for (int y = 0; y < H; y += step)
        for (int x = 0; x < W; x += step) {
            const int r = int(e.radiusAt(x, y));
            const uint8_t* t = tex->data + (size_t(y) * W + x) * 4;
            const rgb_t c = r ? G.gaussianBlurSecondPassForTexture(tex, r, step, x, y)
                              : rgb_t{t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
            for (float v : {c.r, c.g, c.b}) out.push_back(uint8_t(v * 255.0f));
        }
    tex_free(tex);
    return out;
}

// "Blur" stands on the pixel library's Gaussian: its sampled bytes at the run's radius.
std::vector<uint8_t> libraryBlur(const ImagePtr& src, PP_GaussianBlur& e, int step)
{
    const int W = src->pixelWidth(), H = src->pixelHeight();
    const int r = int(e.currentRadius());
    std::vector<uint8_t> dst(size_t(W) * H * 4, 0);
    gaussianBlurARGB(src->data(), dst.data(), W, H, GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r)),
                     2 * r + 1, step);
    std::vector<uint8_t> out;
    for (int y = 0; y < H; y += step)
        for (int x = 0; x < W; x += step) {
            const uint8_t* p = dst.data() + (size_t(y) * W + x) * 4;
            for (int c = 1; c <= 3; ++c) out.push_back(uint8_t(float(p[c]) / 255.0f * 255.0f));
        }
    return out;
}

std::vector<uint8_t> expectedBlur(const ImagePtr& src, PP_GaussianBlur& e, int step)
{
    return e.type() == 0 ? libraryBlur(src, e, step) : referenceBlur(src, e, step);
}

std::vector<uint8_t> colourBytes(const ImagePtr& img)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x) {
            auto p = EffectRender::pixelAt(img, x, y);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

ImagePtr busyPicture(int w, int h)
{
    return pictureOf(w, h, [](int x, int y) { return Rgb{(x * 37 + y * 11) & 255, (x * y) & 255, (y * 53) & 255}; });
}
}

TEST(GaussianBlurEffect, BaseRadiusFollowsTheRenderedWidthAndAmount)
{
    struct Case {
        int w;
        double amount;
        uint64_t radius;
    } cases[] = {
        {500, 1, 1},     // 0.5 truncated to 0 becomes 1
        {6000, 25, 100}, // 150 is capped
        {1000, 12, 12},
        {1999, 5, 9},    // 9.995 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        auto e = blur(0, c.amount);
        Prepared run(*e, c.w, 2);
        EXPECT_EQ(e->currentRadius(), c.radius);
    }
}

TEST(GaussianBlurEffect, PreviewRadiusFollowsThePreviewWidth)
{
    auto e = blur(0, 12);
    const int W = 1700, H = 1000;
    const PostProcess::BufferGeometry g = PostProcess::bufferGeometry(W, H);
    Prepared run(*e, W, H, true);
    EXPECT_EQ(e->currentRadius(), uint64_t(float(g.previewWidth * 12 / 1000.0)));
}

TEST(GaussianBlurEffect, ZoneRadiiGrowWithTheDistanceFromTheCentre)
{
    {
        SCOPED_TRACE("radial, 1000 x 800, Radius 0.01");
        auto e = blur(1, 12, 0.01);
        Prepared run(*e, 1000, 800);
        EXPECT_EQ(e->radiusFromCenter(), 5u);
        EXPECT_EQ(e->blurWidth(), 495u);
        EXPECT_EQ(e->radiusAt(500 + 5, 400), 0u); // on the edge of the sharp disc
        EXPECT_EQ(e->radiusAt(500 + 3, 400 + 4), 0u);
        EXPECT_EQ(e->radiusAt(500, 400 - 6), 1u); // just outside: a radius of 0 becomes 1
        EXPECT_EQ(e->radiusAt(0, 400), 12u);      // 500 away: (495 / 495)^1.01 × 12
    }
    {
        SCOPED_TRACE("tilt-shift, 1000 high, Radius 0.5");
        auto e = blur(2, 12, 0.5);
        Prepared run(*e, 1000, 1000);
        EXPECT_EQ(e->radiusFromCenter(), 250u);
        EXPECT_EQ(e->blurWidth(), 250u);
        for (int y : {250, 500, 750}) EXPECT_EQ(e->radiusAt(7, y), 0u) << y;
        EXPECT_EQ(e->radiusAt(7, 249), 1u);
        EXPECT_EQ(e->radiusAt(7, 999), 11u); // ((499 − 250) / 250)² × 12 = 11.9
        EXPECT_EQ(e->radiusAt(0, 999), e->radiusAt(999, 999));
    }
}

// At Radius 1 the sharp zone reaches the edge and leaves no falloff width: the pixels beyond it
// (an off-centre centre) take the strongest blur instead of dividing by zero.
TEST(GaussianBlurEffect, FullSharpZoneHasNoZeroFalloff)
{
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        auto e = blur(variant, 12, 1);
        e->setEffectCenter(QPointF(0, 0));
        Prepared run(*e, 400, 301);
        EXPECT_GE(e->blurWidth(), 1u);
        EXPECT_EQ(e->radiusAt(0, 0), 0u);
        EXPECT_EQ(e->radiusAt(399, 300), 100u);
    }
}

// "Blur" gives the bytes of the pixel library's Gaussian; the row-wise blurs of "Tilt-Shift" and
// "Radial Blur" those of the plain per-pixel routines; at full size and at a preview step.
TEST(GaussianBlurEffect, RendersEqualThePerPixelPasses)
{
    const ImagePtr small = busyPicture(37, 29);
    for (int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        auto e = blur(variant, 25, 0.3);
        e->setEffectCenter(QPointF(0.3, 0.6));
        const ImagePtr out = EffectRender::render(*e, small);
        Prepared run(*e, 37, 29);
        EXPECT_EQ(colourBytes(out), expectedBlur(small, *e, 1));
    }
    // A thumbnail of a 1300-pixel square samples every third pixel; its taps lie 3 apart.
    const ImagePtr big = busyPicture(1300, 1300);
    const PostProcess::BufferGeometry g = PostProcess::bufferGeometry(1300, 1300);
    ASSERT_GT(g.thumbnailStep, 1);
    for (int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        auto e = blur(variant, 25, 0.2);
        e->setEffectCenter(QPointF(0.4, 0.7));
        const ImagePtr out = renderPreview(*e, big, true);
        std::vector<uint8_t> ref;
        {
            PixelProbe::Probe probe(*e, big, RunMode::Thumbnail);
            ref = expectedBlur(big, *e, g.thumbnailStep);
        }
        EXPECT_EQ(colourBytes(out), ref);
    }
}

TEST(GaussianBlurEffect, SharpZoneKeepsTheSourceExactly)
{
    const ImagePtr src = pictureOf(16, 12, [](int x, int y) { return Rgb{x * 16 + y, 255 - x * 9, y * 21}; });
    std::vector<Rgb> all;
    for (int v = 0; v < 256; ++v) all.push_back({v, 255 - v, (v * 7) & 255});
    const ImagePtr every = pictureOf(all, 256, 1);
    // A 256 × 1 row lies inside both sharp zones at Radius 1; the 16 × 12 picture inside the band.
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        auto e = blur(variant, 25, 1);
        for (const ImagePtr& p : variant == 1 ? std::vector<ImagePtr>{every} : std::vector<ImagePtr>{src, every}) {
            const ImagePtr out = EffectRender::render(*e, p);
            EXPECT_EQ(colourBytes(out), colourBytes(p));
        }
    }
}

// A full-size render writes its blur straight into the output: every pixel keeps the picture's
// alpha, transparent ones are all zero, the others carry the blurred bytes.
TEST(GaussianBlurEffect, FullSizeBlurKeepsTheRenderRulesForAlpha)
{
    const int w = 53, h = 31;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t a = i % 7 == 0 ? 0 : (i % 5 == 0 ? 128 : 255);
        px[size_t(i) * 4] = a;
        for (int c = 1; c < 4; ++c) px[size_t(i) * 4 + c] = uint8_t(std::min<int>(a, (i * (c + 3)) % 256));
    }
    const ImagePtr src = Image::fromPixels(px, w, h);
    for (int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        auto e = blur(variant, 25, 0.2);
        const ImagePtr out = EffectRender::render(*e, src);
        ASSERT_TRUE(out);
        Prepared run(*e, w, h);
        const std::vector<uint8_t> blurred = expectedBlur(src, *e, 1);
        for (int i = 0; i < w * h; ++i) {
            const uint8_t* o = out->data() + size_t(i) * 4;
            ASSERT_EQ(o[0], px[size_t(i) * 4]) << i;
            for (int c = 1; c < 4; ++c)
                ASSERT_EQ(o[c], o[0] ? blurred[size_t(i) * 3 + c - 1] : 0) << i << " byte " << c;
        }
    }
}
