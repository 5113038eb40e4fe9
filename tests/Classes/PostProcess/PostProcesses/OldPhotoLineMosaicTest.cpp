#include "BuiltBundle.h"
#include "PixelProbe.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_OldCamera.h"
#include <gtest/gtest.h>

using namespace FormulaFixtures;
using namespace PixelProbe;

namespace {
using Row = std::vector<Rgb>;

Row rowOf(const ImagePtr& img, int y)
{
    Row r;
    for (int x = 0; x < img->pixelWidth(); ++x) r.push_back(EffectRender::pixelAt(img, x, y));
    return r;
}

Rgb grey(int v)
{
    return {v, v, v};
}
}

// The middle of the vignette is white, so a centre pixel shows the formula alone.
TEST(OldPhoto, FormulaUnderTheWhiteMiddleOfTheVignette)
{
    useBuiltBundle();
    struct Case {
        double contrast, brightness;
        Rgb in;
        rgb_t out;
    } cases[] = {
        {1.2, 0.5, grey(128), {1.1834f, 0.6311f, 0.2547f}},
        {1.2, 0.5, grey(0), {0.28f, -0.2723f, -0.6487f}},
        {1.2, 0, {200, 30, 90}, {0, 0, 0}},
        {1, 1, {255, 0, 0}, {3 * (0.299f + 0.2867f), 3 * (0.299f - 0.0815f), 3 * (0.299f - 0.3325f)}},
    };
    for (const Case& c : cases) {
        PP_OldCamera e;
        setSliders(e, c.contrast, c.brightness);
        Probe probe(e, flat(41, 31, c.in));
        expectColour(probe.at(20, 15), c.out, 0.02f);
    }
}

// A portrait picture reads the overlay with rows and columns exchanged: on a flat picture its
// render is the landscape render transposed.
TEST(OldPhoto, PortraitReadsTheOverlayTransposed)
{
    useBuiltBundle();
    PP_OldCamera e;
    const ImagePtr land = EffectRender::render(e, flat(60, 30, grey(150)));
    const ImagePtr port = EffectRender::render(e, flat(30, 60, grey(150)));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(EffectRender::pixelAt(port, x, y), EffectRender::pixelAt(land, y, x)) << x << "," << y;
    // The corners are darker than the middle.
    EXPECT_LT(EffectRender::pixelAt(land, 0, 0)[0], EffectRender::pixelAt(land, 30, 15)[0] - 40);
}

TEST(OldPhoto, OverlayLivesWhileThePreviewIsOpen)
{
    useBuiltBundle();
    const ImagePtr src = flat(1300, 1000, grey(120));
    const PostProcess::BufferGeometry g = PostProcess::bufferGeometry(1300, 1000);
    ASSERT_LT(g.previewWidth, 1300);
    PP_OldCamera e;
    e.on_preview_entered();
    ASSERT_TRUE(renderPreview(e, src));
    const ImageEditable* first = e.overlay();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), uint64_t(g.previewWidth));
    ASSERT_TRUE(renderPreview(e, src));
    EXPECT_EQ(e.overlay(), first); // loaded once for both previews
    ASSERT_TRUE(EffectRender::render(e, src));
    ASSERT_NE(e.overlay(), nullptr);
    EXPECT_EQ(e.overlay()->width(), 1300u); // Apply builds the full-size one and keeps it
    e.on_preview_exit();
    EXPECT_EQ(e.overlay(), nullptr);
    ASSERT_TRUE(EffectRender::render(e, src));
    EXPECT_EQ(e.overlay(), nullptr); // outside the preview nothing is kept
}

TEST(BlockMosaic, BlocksFollowPixelizationAlongTheLongerSide)
{
    PP_Mosaic1 pixelate;
    pixelate.set_type(2);
    setSliders(pixelate, 20);
    {
        // 400 / 20 = blocks of 20: output (39, 45) shows source (20, 40).
        const ImagePtr src = pictureOf(400, 300, [](int x, int y) { return Rgb{x & 255, y & 255, (x + y) & 255}; });
        Probe probe(pixelate, src);
        EXPECT_EQ(pixelate.blockSize(), 20);
        expectColour(probe.at(39, 45), {20 / 255.0f, 40 / 255.0f, 60 / 255.0f}, 1e-6f);
        expectColour(probe.at(40, 45), {40 / 255.0f, 40 / 255.0f, 80 / 255.0f}, 1e-6f);
    }
    // At 300 blocks a 200-pixel picture gets blocks of 0, made 1: the picture is unchanged.
    setSliders(pixelate, 300);
    const ImagePtr small = pictureOf(200, 150, [](int x, int y) { return Rgb{x, y, (x * y) & 255}; });
    const ImagePtr out = EffectRender::render(pixelate, small);
    for (int y : {0, 77, 149}) EXPECT_EQ(rowOf(out, y), rowOf(small, y));
}

TEST(BlockMosaic, SeamsDarkenOnlyBorderPixelsBetweenDifferentBlocks)
{
    PP_Mosaic1 mosaic;
    mosaic.set_type(0);
    setSliders(mosaic, 10); // 40 / 10: blocks of 4
    // Left half black, right half white: the seam is the last column of the black blocks and the
    // first of the white ones.
    const ImagePtr halves = pictureOf(40, 20, [](int x, int) { return x < 20 ? grey(0) : grey(255); });
    const Row row = rowOf(EffectRender::render(mosaic, halves), 9);
    EXPECT_EQ(row[17], grey(0));
    EXPECT_EQ(row[20], grey(0));
    EXPECT_EQ(row[21], grey(255));
    EXPECT_EQ(row[23], grey(255));
    EXPECT_EQ(row[24], grey(255)); // white beside white: no seam
    // A uniform picture keeps its colour; so does the last column, whose right-hand neighbours
    // snap to column 40, outside the picture.
    const ImagePtr uniform = flat(40, 20, {90, 140, 30});
    EXPECT_EQ(rowOf(EffectRender::render(mosaic, uniform), 5), rowOf(uniform, 5));
    Probe probe(mosaic, halves);
    EXPECT_EQ(do_mosaic_edge_detection(probe.run(), 39, 9, 4), 0.0f);
    EXPECT_EQ(do_mosaic_edge_detection(probe.run(), 19, 9, 4), 1.0f);
    EXPECT_EQ(do_mosaic_edge_detection(probe.run(), 18, 9, 4), 0.0f);
    EXPECT_EQ(do_mosaic_edge_detection(probe.run(), 0, 9, 4), 0.0f); // the left neighbours fall outside
}

TEST(Mirrors, HalvesAndQuartersMirrorAboutTheMiddle)
{
    const Row five = {grey(10), grey(20), grey(30), grey(40), grey(50)};
    const Row four = {grey(10), grey(20), grey(30), grey(40)};
    PP_SimmetryVertical vertical;
    EXPECT_EQ(rowOf(EffectRender::render(vertical, pictureOf(five, 5, 1)), 0),
              (Row{grey(10), grey(20), grey(30), grey(20), grey(10)}));
    EXPECT_EQ(rowOf(EffectRender::render(vertical, pictureOf(four, 4, 1)), 0),
              (Row{grey(10), grey(20), grey(30), grey(20)}));
    PP_SimmetryHorizontal horizontal;
    const ImagePtr column = EffectRender::render(horizontal, pictureOf(five, 1, 5));
    Row down;
    for (int y = 0; y < 5; ++y) down.push_back(EffectRender::pixelAt(column, 0, y));
    EXPECT_EQ(down, (Row{grey(10), grey(20), grey(30), grey(20), grey(10)}));
    // Quad on 4 × 4 (value 10·x + y): rows 2 and 3 repeat rows 2 and 1, columns likewise.
    PP_SimmetryQuad quad;
    const ImagePtr q = EffectRender::render(quad, pictureOf(4, 4, [](int x, int y) { return grey(100 + 10 * x + y); }));
    const int xs[4] = {0, 1, 2, 1}, ys[4] = {0, 1, 2, 1};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(EffectRender::pixelAt(q, x, y), grey(100 + 10 * xs[x] + ys[y])) << x << "," << y;
}

TEST(Linocut, WhiteWhereTheSmallBlurIsDarker)
{
    PP_Linocut e;
    setSliders(e, 1, 20);
    EXPECT_EQ(rowOf(EffectRender::render(e, flat(30, 20, {120, 40, 200})), 10), Row(30, grey(0)));
    // A dark square on white: its middle is darker in the small blur than in the large one.
    const ImagePtr square = pictureOf(60, 60, [](int x, int y) {
        return (x >= 25 && x < 35 && y >= 25 && y < 35) ? grey(0) : grey(255);
    });
    const ImagePtr out = EffectRender::render(e, square);
    EXPECT_EQ(EffectRender::pixelAt(out, 31, 31), grey(255));
    EXPECT_EQ(EffectRender::pixelAt(out, 3, 3), grey(0));
    // Just outside the square the small blur is lighter: black.
    EXPECT_EQ(EffectRender::pixelAt(out, 31, 40), grey(0));
}

// A thumbnail blurs its copies only where its sampled pixels read them (the bilinear taps one
// pixel up and left), and shows exactly those pixels of the full render.
TEST(Linocut, ThumbnailShowsTheFullRendersPixels)
{
    PP_Linocut e;
    setSliders(e, 3, 40);
    const ImagePtr picture = pictureOf(1650, 1240, [](int x, int y) {
        const int v = (x / 37 + y / 23) % 2 ? 40 : 210;
        return Rgb{v, (v + x) & 255, (v + 3 * y) & 255};
    });
    const ImagePtr full = EffectRender::render(e, picture);
    const ImagePtr thumb = renderPreview(e, picture, true);
    const int step = 1240 / 400;
    ASSERT_EQ(thumb->pixelWidth(), (1650 + step - 1) / step);
    int white = 0;
    for (int y = 0; y < thumb->pixelHeight(); ++y)
        for (int x = 0; x < thumb->pixelWidth(); ++x) {
            ASSERT_EQ(EffectRender::pixelAt(thumb, x, y), EffectRender::pixelAt(full, x * step, y * step)) << x << "," << y;
            white += EffectRender::pixelAt(thumb, x, y)[0] == 255;
        }
    EXPECT_GT(white, 1000); // the picture draws lines, not a blank sheet
}

TEST(PencilPaint, TintLightenAndEdges)
{
    const float k = 1.0f / 255;
    {
        PP_PencilPaint e;
        setSliders(e, 3, 1); // no lightening
        expectColour(answerFor(e, {100, 150, 200}), {0.9098f * 100 * k, 0.8471f * 150 * k, 0.6980f * 200 * k});
        setSliders(e, 3, 0.3);
        expectColour(answerFor(e, {0, 0, 0}), {0.7f, 0.7f, 0.7f});
    }
    // Across a black/white edge both effects draw dark lines; flat areas stay light.
    const ImagePtr edge = pictureOf(30, 10, [](int x, int) { return x < 15 ? grey(0) : grey(255); });
    PP_PencilPaint2 lines;
    setSliders(lines, 1); // distance 3
    const Row row = rowOf(EffectRender::render(lines, edge), 5);
    EXPECT_EQ(row[2], grey(255));
    EXPECT_EQ(row[15], grey(0));
    EXPECT_EQ(row[26], grey(255));
    PP_PencilPaint paint;
    const Row painted = rowOf(EffectRender::render(paint, edge), 5);
    EXPECT_EQ(painted[15], grey(0));
    EXPECT_GT(painted[26][0], 200);
}
