#include "FormulaFixtures.h"
#include "PixelProbe.h"
#include "PostProcess/PostProcesses/PP_ArtFilter3.h"
#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
#include <gtest/gtest.h>
#include <cstdlib>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
std::unique_ptr<PostProcess> bloom(int variant)
{
    auto e = std::make_unique<PP_Bloom1>();
    e->set_type(variant);
    return e;
}

struct GlowCase {
    const char* label;
    std::function<std::unique_ptr<PostProcess>()> make;
    double p1, p2;
    Rgb in, out;
    int tolerance; // where the Gaussian passes' float sums may each round a flat colour one byte down
};

// The whole working bitmap as it stands.
std::vector<uint8_t> workingBitmap()
{
    return {PostProcess::gp_data,
            PostProcess::gp_data + size_t(PostProcess::g_width) * size_t(PostProcess::g_height) * 4};
}
}

// Flat 5 × 4 pictures: blurs and edge maps of a flat colour are known, so the formulas show alone.
TEST(GlowEffects, FormulasOnFlatPictures)
{
    auto neon = [] { return std::make_unique<PP_ArtFilter3>(); };
    const std::vector<GlowCase> cases = {
        // L = ((s − 0.5)·2 + 0.5) saturated ×2, × 0.6; glow = 100/255 × 0.76
        {"vivid colour on grey 100", [] { return bloom(0); }, 0.6, 0.76, {100, 100, 100}, {118, 118, 118}, 2},
        {"vivid colour on black", [] { return bloom(0); }, 0.6, 0.76, {0, 0, 0}, {0, 0, 0}, 0},
        // grey × 0.7 + 2 × 40/255 × 0.4
        {"grayscale glow", [] { return bloom(1); }, 0.7, 0.4, {40, 40, 40}, {60, 60, 60}, 2},
        // no edges, no glow: ((s − 0.5)·1.5 + 0.5) × 0.7
        {"glowing edges without edges", [] { return bloom(2); }, 0.7, 0.6, {100, 100, 100}, {60, 60, 60}, 0},
        // base 0.48 plus the sepia tint; blue gets only 0.3 + 1/255 × 1.68
        {"sepia glow on white", [] { return bloom(3); }, 0.7, 0.6, {255, 255, 255}, {255, 255, 200}, 0},
        // base −0.2 plus 0.3 in every channel
        {"yellow glow on black", [] { return bloom(4); }, 0.7, 0.6, {0, 0, 0}, {25, 25, 25}, 0},
        {"neon light without edges is black", neon, 3.4, 0.7, {200, 150, 100}, {0, 0, 0}, 0},
    };
    for (const GlowCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto e = c.make();
        setSliders(*e, c.p1, c.p2);
        ImagePtr out = render(*e, flat(5, 4, c.in));
        ASSERT_TRUE(out);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const Rgb p = pixelAt(out, x, y);
                for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], c.out[ch], c.tolerance) << x << "," << y;
            }
    }
}

TEST(GlowEffects, EdgesLightUpAlongAnEdgeOnly)
{
    // A bright half on black: "Neon Light" keeps the bright side's colour near the edge only, and
    // "Glowing Edges" adds its glow there.
    const ImagePtr src = pictureOf(40, 20, [](int x, int) { return x < 20 ? Rgb{0, 0, 0} : Rgb{200, 180, 60}; });
    PP_ArtFilter3 neon;
    ImagePtr n = render(neon, src);
    auto glow = bloom(2);
    ImagePtr g = render(*glow, src);
    ImagePtr plain = render(*glow, flat(40, 20, {200, 180, 60}));
    ASSERT_TRUE(n && g && plain);
    EXPECT_EQ(pixelAt(n, 35, 10), (Rgb{0, 0, 0}));
    const Rgb lit = pixelAt(n, 20, 10);
    EXPECT_GT(lit[0], 0);
    EXPECT_GE(lit[0], lit[1]); // the picture's own colour order
    EXPECT_GE(lit[1], lit[2]);
    EXPECT_GT(pixelAt(g, 20, 10)[2], pixelAt(plain, 20, 10)[2]);
    EXPECT_EQ(pixelAt(g, 35, 10), pixelAt(plain, 35, 10));
}

// The edge maps must leave the picture alone: a preview followed by a full render in the same
// working bitmap gives the bytes of a fresh full render.
TEST(GlowEffects, EdgeMapsLeaveThePictureUntouched)
{
    const ImagePtr src = pictureOf(1000, 980, [](int x, int y) { // previewed at step 2
        return Rgb{(x / 7) % 2 ? 220 : 30, (y * 3) & 255, ((x + y) / 5) % 2 ? 200 : 10};
    });
    std::vector<std::unique_ptr<PostProcess>> effects;
    effects.push_back(std::make_unique<PP_ArtFilter3>());
    effects.push_back(bloom(2));
    for (auto& e : effects) {
        SCOPED_TRACE(qPrintable(e->get_name()));
        ImagePtr fresh = render(*e, src);
        ASSERT_TRUE(fresh);

        PostProcess::global_clean();
        ASSERT_TRUE(PostProcess::global_pre_init(src));
        const std::vector<uint8_t> before = workingBitmap();
        e->prepare(src);
        e->set_silent_mode(true);
        e->set_preview_mode(true);
        e->process();
        EXPECT_EQ(workingBitmap(), before);
        e->prepare(src);
        e->set_preview_mode(false);
        e->process();
        ImagePtr after = PostProcess::resultImageFromCurrentDataType(0);
        PostProcess::global_clean();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->pixels(), fresh->pixels());
    }
}

// A preview whose width is not a multiple of its step: the horizontal pass must read only
// columns the vertical pass wrote, so a flat picture stays flat up to its right edge.
TEST(GlowEffects, BloomPreviewOfAFlatPictureStaysFlat)
{
    const int quality = PostProcess::g_preview_quality;
    PostProcess::g_preview_quality = 0;
    const ImagePtr src = flat(1500, 964, {180, 120, 90}); // step 2, last column 1499 never visited
    for (int v : {0, 3}) {
        auto e = bloom(v);
        ImagePtr out = renderPreview(*e, src);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->pixelWidth(), 750);
        const Rgb first = pixelAt(out, 0, 0);
        for (int y = 0; y < out->pixelHeight(); y += 7)
            for (int x = 0; x < out->pixelWidth(); ++x) ASSERT_EQ(pixelAt(out, x, y), first) << x << "," << y;
    }
    PostProcess::g_preview_quality = quality;
}

// The blur variants run their Gaussian over whole rows before the render: the bytes of the two
// per-pixel passes, at full size (clamped taps at every edge) and in a thumbnail whose taps lie a
// step apart.
TEST(GlowEffects, BloomRowBlurGivesTheBytesOfThePerPixelPasses)
{
    auto busy = [](int x, int y) { return Rgb{(x * 37 + y * 11) & 255, (x * y) & 255, (y * 53) & 255}; };
    const ImagePtr small = pictureOf(437, 129, busy); // radius 4 at full size
    const ImagePtr big = pictureOf(1300, 1100, busy);
    for (int v : {0, 1, 3, 4, 5}) {
        for (const bool thumbnail : {false, true}) {
            SCOPED_TRACE(testing::Message() << "variant " << v << (thumbnail ? " thumbnail" : " full size"));
            auto e = bloom(v);
            auto run = [&](bool rowsFirst) {
                PP_Bloom1::s_blur_rows_first = rowsFirst;
                const ImagePtr out = thumbnail ? renderPreview(*e, big, true) : render(*e, small);
                PP_Bloom1::s_blur_rows_first = true;
                return out;
            };
            const ImagePtr passes = run(false), rows = run(true);
            ASSERT_TRUE(passes && rows);
            EXPECT_TRUE(passes->pixels() == rows->pixels());
        }
    }
}

TEST(GlowEffects, BloomRadiusFollowsTheRenderedWidth)
{
    struct Case {
        int w, h;
        bool preview;
        int quality;
        uint64_t radius;
    };
    const int quality = PostProcess::g_preview_quality;
    for (const Case& c : {Case{199, 3, false, 0, 1}, Case{250, 3, false, 0, 2}, Case{10000, 1, false, 0, 100},
                          Case{12000, 1, false, 0, 100}, Case{4000, 3000, true, 1, 8}}) {
        SCOPED_TRACE(c.w);
        PostProcess::g_preview_quality = c.quality;
        PP_Bloom1 e;
        PixelProbe::Probe probe(e, flat(c.w, c.h, {1, 2, 3}), c.preview ? RunMode::Preview : RunMode::FullSize);
        EXPECT_EQ(e.currentRadius(), c.radius);
    }
    PostProcess::g_preview_quality = quality;
}

TEST(BoxBlur, RadiusFollowsTheShortSideAndAmount)
{
    struct Case {
        int w, h;
        double amount;
        int radius;
    };
    for (const Case& c : {Case{100, 100, 0.05, 1}, Case{3000, 2000, 0.5, 30}, Case{3000, 2000, 1.0, 333},
                          Case{2000, 3000, 0.05, 16}, Case{1, 1, 1.0, 1},
                          // past the slider's end nothing is left to divide by: the whole picture
                          Case{300, 200, 1.05, 300}, Case{300, 200, 2.0, 300}}) {
        SCOPED_TRACE(c.amount);
        PostProcessParameter p("Amount", 0.05, 1.0, 0.5);
        p.setValue(c.amount);
        EXPECT_EQ(PP_Blur::boxRadius(c.w, c.h, p.get_inverted_value()), c.radius) << c.w << "x" << c.h;
    }
}

TEST(BoxBlur, AxisMeansRepeatTheEdges)
{
    struct Case {
        const char* label;
        int variant, w, h;
        std::vector<int> in, out; // one channel along the blurred axis
    };
    // Radius 1 on these small pictures: means of three, the edge pixel repeated beyond the edge.
    const std::vector<Case> cases = {
        {"vertical, a bright row in the middle", 2, 1, 5, {0, 0, 255, 0, 0}, {0, 85, 85, 85, 0}},
        {"vertical, weighted toward the edge row", 2, 1, 5, {255, 0, 0, 0, 0}, {170, 85, 0, 0, 0}},
        {"horizontal, a bright column", 1, 5, 1, {0, 0, 255, 0, 0}, {0, 85, 85, 85, 0}},
        {"horizontal, at the right edge", 1, 5, 1, {0, 0, 0, 90, 30}, {0, 0, 30, 40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Rgb> px;
        for (int v : c.in) px.push_back({v, v / 2, 255 - v});
        PP_Blur e;
        e.set_type(c.variant);
        e.param_1()->setValue(0.05);
        ImagePtr out = render(e, pictureOf(px, c.w, c.h));
        ASSERT_TRUE(out);
        for (size_t i = 0; i < c.out.size(); ++i) {
            const Rgb p = c.variant == 2 ? pixelAt(out, 0, int(i)) : pixelAt(out, int(i), 0);
            EXPECT_EQ(p[0], c.out[i]) << i;
            EXPECT_NEAR(p[2], 255 - c.out[i], 1) << i;
        }
    }
}

TEST(BoxBlur, StripesAlongTheAxisStayUnchanged)
{
    const ImagePtr vertical = pictureOf(12, 9, [](int x, int) { return Rgb{x * 20, 255 - x * 20, 77}; });
    const ImagePtr horizontal = pictureOf(9, 12, [](int, int y) { return Rgb{y * 20, 255 - y * 20, 77}; });
    PP_Blur v, h;
    v.set_type(2);
    h.set_type(1);
    v.param_1()->setValue(1.0);
    h.param_1()->setValue(1.0);
    ImagePtr a = render(v, vertical), b = render(h, horizontal);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels(), vertical->pixels());
    EXPECT_EQ(b->pixels(), horizontal->pixels());
    // and across the stripes they do blur
    PP_Blur across;
    across.set_type(1);
    across.param_1()->setValue(1.0);
    ImagePtr c = render(across, vertical);
    ASSERT_TRUE(c);
    EXPECT_NE(c->pixels(), vertical->pixels());
}

TEST(BoxBlur, PreviewReadsTheFullSizeBlur)
{
    const ImagePtr src = pictureOf(1300, 980, [](int x, int y) { return Rgb{(x * 13) & 255, (y * 7) & 255, 40}; });
    const int quality = PostProcess::g_preview_quality;
    PostProcess::g_preview_quality = 0;
    PP_Blur e;
    e.set_type(2);
    ImagePtr full = render(e, src);
    ImagePtr preview = renderPreview(e, src); // step 2
    PostProcess::g_preview_quality = quality;
    ASSERT_TRUE(full && preview);
    for (int y = 0; y < preview->pixelHeight(); y += 37)
        for (int x = 0; x < preview->pixelWidth(); x += 29) EXPECT_EQ(pixelAt(preview, x, y), pixelAt(full, 2 * x, 2 * y));
}

TEST(BoxBlur, GaussianVariantOnAPictureTooNarrowForItsRadius)
{
    // 20 pixels wide at Amount 1 rounds the radius to 0; it is raised to 1, a real blur.
    PP_Blur e;
    e.set_type(0);
    e.param_1()->setValue(1.0);
    EXPECT_NE(e.gaussianMatrixForRadius(1), nullptr);
    const ImagePtr src = pictureOf(20, 6, [](int x, int) { return x == 10 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
    ImagePtr out = render(e, src);
    ASSERT_TRUE(out);
    EXPECT_LT(pixelAt(out, 10, 3)[0], 255);
    EXPECT_GT(pixelAt(out, 9, 3)[0], 0);
    EXPECT_GT(pixelAt(out, 10, 2)[0], 0);
    EXPECT_EQ(pixelAt(out, 2, 3)[0], 0);
}
