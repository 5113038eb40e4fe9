#include "BuiltBundle.h"
#include "Graphics/ImageFile.h"
#include "PixelProbe.h"
#include "PostProcess/PostProcesses/SketchEffects.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

using namespace FormulaFixtures;
using namespace PixelProbe;

namespace {
Rgb grey(int v)
{
    return {v, v, v};
}

// A bundle texture loaded the way the effects load it.
struct Paper {
    explicit Paper(const char* name) : t(tex_create_from_file(QString::fromLatin1(name))) {}
    ~Paper() { tex_free(t); }
    int byte(float u, float v, int c) const { return int(tex_get_pixel_bilinear_rgba(t, u, v) >> (8 * c) & 255); }
    Texture* t;
};

// The mean change between neighbouring columns of a grey render: over the columns in `joins`,
// and over all columns.
std::pair<double, double> columnSteps(const ImagePtr& img, const std::vector<int>& joins)
{
    const int W = img->pixelWidth(), H = img->pixelHeight();
    auto step = [&](int x) {
        double s = 0;
        for (int y = 0; y < H; ++y) s += std::abs(EffectRender::pixelAt(img, x, y)[0] - EffectRender::pixelAt(img, x - 1, y)[0]);
        return s / H;
    };
    double atJoins = 0, all = 0;
    for (int x : joins) atJoins += step(x);
    for (int x = 1; x < W; ++x) all += step(x);
    return {atJoins / double(joins.size()), all / (W - 1)};
}

ImagePtr transposed(const ImagePtr& img)
{
    const int W = img->pixelWidth(), H = img->pixelHeight();
    std::vector<Rgb> px;
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) px.push_back(EffectRender::pixelAt(img, x, y));
    return pictureOf(px, H, W);
}
}

// Dark pixels take the dark-tone strokes, middle tones the middle ones, light pixels the light
// ones; on a flat picture the edge term is 1 and the pencil grey is (1 + μ)·k/2.
TEST(Sketch, PencilStrokesFollowTheBrightness)
{
    useBuiltBundle();
    const Paper papers[3] = {Paper("Scpaper-crs_2x.jpg"), Paper("Scpaper-obl_2x.jpg"), Paper("Scpaper-vert2_2x.jpg")};
    struct Case {
        int grey, paper;
    } cases[] = {{59, 0}, {60, 1}, {149, 1}, {150, 2}};
    const int W = 64, H = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grey);
        PP_SketchA e;
        Probe probe(e, flat(W, H, grey(c.grey)));
        const float mu = c.grey / 255.0f;
        double misses[3] = {0, 0, 0};
        for (int y = 0; y < H; y += 5)
            for (int x = 0; x < W; x += 3) {
                const float got = probe.at(x, y).r;
                for (int p = 0; p < 3; ++p) {
                    const int t = papers[p].byte(2.5f * x / W, 2.5f * y / H, 0);
                    const float k = std::clamp((t / 255.0f - 250 / 255.0f) * 2 + 250 / 255.0f, 0.0f, 1.0f);
                    misses[p] += std::fabs(got - (1 + mu) * k * 0.5f);
                }
            }
        for (int p = 0; p < 3; ++p) {
            if (p == c.paper) EXPECT_LT(misses[p], 1e-3) << p;
            else EXPECT_GT(misses[p], 0.05) << p;
        }
    }
}

TEST(Sketch, EdgeDistanceGrowsWithTheWidth)
{
    struct Case {
        int width;
        double edges;
        int rho;
    } cases[] = {{1600, 5, 5}, {800, 1, 1}, {3200, 20, 40}, {100, 20, 1}};
    for (const Case& c : cases) {
        PP_SketchA e;
        Probe probe(e, flat(c.width, 1, grey(9)));
        EXPECT_EQ(e.edgeDistance(c.edges), c.rho) << c.width;
    }
}

// A pixel darker than its neighbours draws a line; the pixel beside it does not.
TEST(Sketch, DarkPixelsAmongLightOnesDrawLines)
{
    useBuiltBundle();
    PP_SketchA e;
    setSliders(e, 1, 1);
    const ImagePtr dot = pictureOf(40, 40, [](int x, int y) { return x == 20 && y == 20 ? grey(40) : grey(220); });
    Probe probe(e, dot);
    EXPECT_LT(probe.at(20, 20).r, 0.1f);
    EXPECT_GT(probe.at(10, 10).r, 0.5f);
}

TEST(Sketch, CharcoalToneOverTheGrain)
{
    useBuiltBundle();
    const Paper grain("Scetch_black.jpg");
    const int W = 50, H = 40;
    struct Case {
        double contrast, brightness;
        Rgb in;
        float tone;
    } cases[] = {
        {4, 0, {127, 128, 128}, 4 * (96 / 255.0f - 0.5f) * 0.25f + 0.5f}, // μ = 0.5: q = 96/255, l ≈ 0.376
        {8, 0.3, {0, 0, 0}, 0.3f},                                       // l = 0 below zero, lifted by 0.3
        {8, -0.3, {255, 255, 255}, 1 - 0.3f},                            // l = 1.44 kept at 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contrast);
        PP_SketchD e;
        setSliders(e, c.contrast);
        e.param_2()->setValue(c.brightness);
        Probe probe(e, flat(W, H, c.in));
        for (int y : {0, 17, 39})
            for (int x : {0, 23, 49}) {
                const float want = std::clamp(grain.byte(float(x) / W, float(y) / H, 0) / 255.0f + c.tone, 0.0f, 1.0f);
                EXPECT_NEAR(probe.at(x, y).g, want, 1e-4) << x << "," << y;
            }
    }
}

TEST(Sketch, OldSketchIsThePencilOnOldPaper)
{
    useBuiltBundle();
    const Paper paper("pf_old_paper.jpg");
    const ImagePtr src = pictureOf(30, 20, [](int x, int y) { return Rgb{x * 8, y * 12, 100}; });
    PP_SketchA pencil;
    PP_SketchF old;
    std::vector<float> grey;
    {
        Probe probe(pencil, src);
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 30; x += 4) grey.push_back(probe.at(x, y).r);
    }
    Probe probe(old, src);
    size_t i = 0;
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 4, ++i) {
            const rgb_t got = probe.at(x, y);
            // One sheet over the picture, rows and columns exchanged.
            EXPECT_NEAR(got.r, paper.byte(float(y) / 20, float(x) / 30, 0) / 255.0f * grey[i], 1e-5);
            EXPECT_NEAR(got.b, paper.byte(float(y) / 20, float(x) / 30, 2) / 255.0f * grey[i], 1e-5);
        }
}

// The tone curve is read from the gradient's first row only: a gradient narrower than the
// brightness index reads its last pixel instead of memory past the picture.
TEST(Sketch, ColourPencilReadsTheGradientWithinItsWidth)
{
    useBuiltBundle();
    const QString built = qEnvironmentVariable("LUMIVANE_RESOURCES");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"Scpaper-crs1_2x.jpg", "Scpaper-obl1_2x.jpg", "Scpaper-vert21_2x.jpg"})
        ASSERT_TRUE(QFile::copy(built + "/" + name, dir.filePath(name)));
    // Four pixels whose red is 0, 100, 150, 200.
    std::vector<uint8_t> px;
    for (int r : {0, 100, 150, 200}) px.insert(px.end(), {255, uint8_t(r), 0, 0});
    ASSERT_TRUE(writeImageFile(*Image::fromPixels(std::move(px), 4, 1), dir.filePath("gradient.png"), "public.png", {}));
    qputenv("LUMIVANE_RESOURCES", dir.path().toUtf8());

    const Paper light("Scpaper-vert21_2x.jpg");
    const int W = 30, H = 20, g = 200;
    PP_SketchB e;
    setSliders(e, 1, 3); // k = 6 − 3 = 3
    {
        Probe probe(e, flat(W, H, grey(g)));
        const int n = int(float(3 * g / 255.0f) / 3 * 255.0f);
        const float m = 200.0f / float(n); // the last pixel of the row, not index n
        for (int y : {0, 11}) {
            for (int x : {0, 17}) {
                const int S = light.byte(2.5f * y / H, 2.5f * x / W, 1);
                const float w = std::clamp((200 / 255.0f - S / 255.0f) * 3 + 200 / 255.0f, 0.0f, 1.0f);
                const float c = std::min(1.0f, g / 255.0f * m);
                EXPECT_NEAR(probe.at(x, y).g, w * c + (1 - w), 2e-3) << x << "," << y;
            }
        }
    }
    // Black is never recoloured (n = 0): its answer is the paper share 1 − w alone.
    {
        const Paper dark("Scpaper-crs1_2x.jpg");
        Probe probe(e, flat(W, H, grey(0)));
        const int S = dark.byte(2.5f * 5 / H, 2.5f * 7 / W, 0);
        const float w = std::clamp((200 / 255.0f - S / 255.0f) * 3 + 200 / 255.0f, 0.0f, 1.0f);
        EXPECT_NEAR(probe.at(7, 5).r, 1 - w, 2e-3);
    }
    qunsetenv("LUMIVANE_RESOURCES");
    useBuiltBundle();
}

// The stroke papers repeat 2.5 times across the picture: the joins between copies change the
// drawing no more than any other pair of neighbouring columns or rows.
TEST(Sketch, PapersTileWithoutSeams)
{
    useBuiltBundle();
    const int W = 500, H = 200;
    for (int level : {30, 100, 200}) {
        SCOPED_TRACE(level);
        PP_SketchA pencil;
        PP_SketchB colour;
        const ImagePtr a = EffectRender::render(pencil, flat(W, H, grey(level)));
        const ImagePtr b = EffectRender::render(colour, flat(W, H, grey(level)));
        // Pencil: copies meet at columns 200 and 400 and at rows 80 and 160; the colour pencil
        // exchanges rows and columns.
        for (auto [img, joins] : {std::pair{a, std::vector<int>{200, 400}}, std::pair{transposed(a), std::vector<int>{80, 160}},
                                  std::pair{b, std::vector<int>{200, 400}}, std::pair{transposed(b), std::vector<int>{80, 160}}}) {
            const auto [atJoins, all] = columnSteps(img, joins);
            EXPECT_LE(atJoins, 2 * all + 2) << atJoins << " vs " << all;
        }
    }
}
