/*
 * Feeds small pictures to the colour-stroke, edge and movie-look effects and compares the
 * resulting bytes with values computed from their formulas. The single-pixel tables go through
 * checkOnePixel, which builds an effect from the factory in the case, sets its sliders, renders
 * and reads the pixel back. Effects that depend on neighbours also get wider pictures: a row with
 * one hard edge, a busy 16 × 16 pattern and a flat 9 × 9 square. A case builds its own effect, so
 * slider values cannot carry over from one entry to the next.
 */
#include "FormulaFixtures.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"
#include "PostProcess/PostProcesses/PP_CS.h"
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/PP_KNR_Avatar.h"
#include "PostProcess/PostProcesses/PP_KNR_BWComics.h"
#include "PostProcess/PostProcesses/PP_KNR_ColorComics.h"
#include "PostProcess/PostProcesses/PP_KNR_Predator.h"
#include "PostProcess/PostProcesses/PP_KNR_SinCity.h"
#include "PostProcess/PostProcesses/PP_KNR_Sparta.h"
#include "PostProcess/PostProcesses/PP_KNR_Twilight.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
struct PixelCase {
    const char* label;
    // A factory rather than an object, so a table can mix effect types and a case starts from an
    // effect nobody has touched.
    std::function<std::unique_ptr<PostProcess>()> make;
    double p1, p2; // below 0: the default
    Rgb in, out;
};

// The trace label names the failing case, since the expectation itself is the same line for the
// whole table. The ASSERT returns from this helper only: a null render skips the remaining cases
// but does not stop the calling test.
void checkOnePixel(const std::vector<PixelCase>& cases)
{
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto e = c.make();
        setSliders(*e, c.p1, c.p2);
        ImagePtr out = render(*e, pictureOf({c.in}, 1, 1));
        ASSERT_TRUE(out);
        EXPECT_EQ(pixelAt(out, 0, 0), c.out);
    }
}

// The number is captured by value because the factory is called long after this function has
// returned. The type is set while the pointer is still a T; std::function then converts it to the
// base pointer.
template <class T>
std::function<std::unique_ptr<PostProcess>()> variant(int v)
{
    return [v] {
        auto e = std::make_unique<T>();
        e->set_type(v);
        return e;
    };
}

// Counterpart of variant for effects used without choosing a type. It has the same return type, so
// both kinds fit the same case table.
template <class T>
std::function<std::unique_ptr<PostProcess>()> plain()
{
    return [] { return std::make_unique<T>(); };
}

// One channel along the first row of a render.
std::vector<int> firstRow(const ImagePtr& img)
{
    std::vector<int> row;
    // Channel 0 is enough here, because the row cases feed only black and white pixels.
    for (int x = 0; x < img->pixelWidth(); ++x) row.push_back(pixelAt(img, x, 0)[0]);
    return row;
}
}

// Bytes worked out by hand in single precision; the driver clamps and truncates value × 255.
TEST(ColourStrokes, KeyColourFormulas)
{
    // Types 0 to 5 select the keys red, green, blue, yellow, magenta and cyan, and 6 lies past the
    // last one. The red factory is shared by the cases that vary the sliders: the first is the
    // saturation, the second the width of the colour range. Orange (255, 128, 0) is grey at the
    // default width and keeps colour at 1.4.
    const auto red = variant<PP_CS>(0);
    checkOnePixel({
        {"pure red keeps its colour", red, -1, -1, {255, 0, 0}, {255, 0, 0}},
        {"white is far from red: grey 1 pushed to 1.2", red, -1, -1, {255, 255, 255}, {255, 255, 255}},
        {"mid-grey lies just inside the red range", red, -1, -1, {128, 128, 128}, {127, 127, 127}},
        {"an orange lies 1.0 from red: grey", red, -1, -1, {255, 128, 0}, {161, 161, 161}},
        {"a wider colour range keeps the orange", red, -1, 1.4, {255, 128, 0}, {220, 145, 68}},
        {"and more saturation makes it vivid", red, 4.0, 1.4, {255, 128, 0}, {255, 127, 0}},
        {"a dark red fades half way", red, -1, -1, {128, 0, 0}, {117, 0, 0}},
        {"a brick red under red", red, -1, -1, {200, 60, 50}, {242, 20, 4}},
        {"the same brick red under cyan is grey", variant<PP_CS>(5), -1, -1, {200, 60, 50}, {90, 90, 90}},
        {"green key", variant<PP_CS>(1), -1, -1, {0, 255, 0}, {0, 255, 0}},
        {"blue key", variant<PP_CS>(2), -1, -1, {0, 0, 255}, {0, 0, 255}},
        {"a bluish colour under blue", variant<PP_CS>(2), -1, -1, {60, 80, 220}, {28, 58, 255}},
        {"yellow key", variant<PP_CS>(3), -1, -1, {255, 255, 0}, {255, 255, 0}},
        {"magenta key", variant<PP_CS>(4), -1, -1, {255, 0, 255}, {255, 0, 255}},
        {"cyan key", variant<PP_CS>(5), -1, -1, {0, 255, 255}, {0, 255, 255}},
        {"beyond the keys the picture is unchanged", variant<PP_CS>(6), -1, -1, {200, 60, 50}, {200, 60, 50}},
    });
}

TEST(EdgeEffects, ReliefFormulas)
{
    // These two variants serve both tables: the flat pixels show the background term alone, the
    // rows add the relief. On a flat picture the neighbour difference is 0, so bumpmapping leaves
    // 0.5 × 255 = 127.5, cut to 127, and engraving of 200 leaves 200 × 0.5 = 100.
    const auto engraving = variant<PP_Edges>(2), bump = variant<PP_Edges>(4);
    checkOnePixel({
        {"bumpmapping on a flat picture is the background", bump, -1, -1, {200, 60, 50}, {127, 127, 127}},
        {"engraving on a flat picture is the picture × background", engraving, -1, 0.5, {200, 200, 200},
         {100, 100, 100}},
        // the variants kept outside the browser, on a flat picture
        // (a colour's box mean may differ from it by a float rounding, which the fourth power shows)
        {"dark contours on white: white without contours", variant<PP_Edges>(0), -1, -1, {0, 0, 0},
         {255, 255, 255}},
        {"color contours on black: black without contours", variant<PP_Edges>(1), -1, -1, {200, 60, 50}, {0, 0, 0}},
        {"art contours: black without contrast", variant<PP_Edges>(3), -1, -1, {200, 60, 50}, {0, 0, 0}},
        {"bumpmapping 2: the background", variant<PP_Edges>(5), -1, 0.3, {200, 60, 50}, {76, 76, 76}},
        {"unknown variants are black", variant<PP_Edges>(6), -1, -1, {200, 60, 50}, {0, 0, 0}},
    });

    // One hard vertical edge and the expected first row. Only the first slider varies; the second
    // is held at 0.5 for these cases.
    struct RowCase {
        const char* label;
        std::function<std::unique_ptr<PostProcess>()> make;
        double amount;
        bool whiteLeft;
        std::vector<int> row;
    };
    // Bumpmapping with distance 2 and black on the left: x = 2 gives grey(0) − grey(4) + 0.5 =
    // −0.5, clamped to 0, while x = 6 compares two white pixels and stays at 127. Engraving with
    // white on the left: x = 3 gives 0.5 + 4 and x = 4 gives 0 + 4, both clamped to 255. The
    // amounts 2.9 and 1.9 must repeat the rows of 2 and 1.
    const std::vector<RowCase> rows = {
        // grey(x − 2) − grey(x + 2) + 0.5 with the edge repeated beyond the picture
        {"bumpmapping darkens within 2 of a black-to-white edge", bump, 2.0, false, {127, 127, 0, 0, 0, 0, 127, 127}},
        {"a fraction of the distance is dropped", bump, 2.9, false, {127, 127, 0, 0, 0, 0, 127, 127}},
        // 0.5·c + (left − right) × 4 at the edge, the flat sides keep 0.5·c
        {"engraving lights a white-to-black edge", engraving, 1.0, true, {127, 127, 127, 255, 255, 0, 0, 0}},
        {"amount 1.9 behaves as 1", engraving, 1.9, true, {127, 127, 127, 255, 255, 0, 0, 0}},
        {"engraving darkens a black-to-white edge", engraving, 1.0, false, {0, 0, 0, 0, 0, 127, 127, 127}},
    };
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.label);
        // The rows are identical, so there is no vertical difference and only the edge between x =
        // 3 and x = 4 can show.
        const ImagePtr src = pictureOf(8, 3, [&](int x, int) {
            // Equality flips the sides: with whiteLeft false, x = 5 compares false with false and
            // is white.
            const bool white = (x < 4) == c.whiteLeft;
            return white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        });
        auto e = c.make();
        setSliders(*e, c.amount, 0.5);
        ImagePtr out = render(*e, src);
        ASSERT_TRUE(out);
        EXPECT_EQ(firstRow(out), c.row);
    }
}

TEST(MovieLooks, PixelFormulas)
{
    // The glow in the note below follows from contrast about 0.5: (0 − 0.5) × 1.5 + 0.5 = −0.25,
    // times 0.1 is −0.025. The sliders stay at their defaults in these cases, so a changed default
    // breaks the bytes just as a changed formula does.
    checkOnePixel({
        // one pixel has no neighbour inside, so the glow is mean(contrast(black, 1.5)) × 0.1 = −0.025
        {"alien skin keeps a grey grey", plain<PP_KNR_Avatar>(), -1, -1, {100, 100, 100}, {84, 84, 84}},
        {"alien skin turns red to cyan", plain<PP_KNR_Avatar>(), -1, -1, {255, 0, 0}, {0, 255, 255}},
        {"b&w comics on a flat colour", plain<PP_KNR_BWComics>(), -1, -1, {200, 100, 50}, {117, 117, 117}},
        {"color comics on a flat colour", plain<PP_KNR_ColorComics>(), -1, -1, {200, 100, 50}, {176, 111, 79}},
        {"predator: black is half-bright blue", plain<PP_KNR_Predator>(), -1, -1, {0, 0, 0}, {0, 0, 127}},
        {"predator: a dark grey is blue", plain<PP_KNR_Predator>(), -1, -1, {90, 90, 90}, {0, 0, 159}},
        {"predator: mid-grey is cyan", plain<PP_KNR_Predator>(), -1, -1, {128, 128, 128}, {0, 187, 187}},
        {"predator: white is full red", plain<PP_KNR_Predator>(), -1, -1, {255, 255, 255}, {255, 0, 0}},
        {"b&w&red: pure red stays red (t = 1.62)", plain<PP_KNR_SinCity>(), -1, -1, {255, 0, 0}, {255, 0, 0}},
        {"b&w&red: a brick red keeps part of its colour", plain<PP_KNR_SinCity>(), -1, -1, {200, 60, 50},
         {244, 43, 29}},
        {"b&w&red: green turns grey", plain<PP_KNR_SinCity>(), -1, -1, {60, 200, 50}, {120, 120, 120}},
        {"b&w&red: mid-grey", plain<PP_KNR_SinCity>(), -1, -1, {128, 128, 128}, {179, 179, 179}},
        {"sparta overlays bronze", plain<PP_KNR_Sparta>(), -1, -1, {200, 100, 50}, {199, 102, 0}},
        {"sparta on mid-grey", plain<PP_KNR_Sparta>(), -1, -1, {128, 128, 128}, {161, 125, 58}},
        {"twilight burns toward blue", plain<PP_KNR_Twilight>(), -1, -1, {200, 100, 50}, {139, 115, 97}},
    });
}

TEST(MovieLooks, ComicsInkTheEdgesInLevels)
{
    // The & 255 makes the channels wrap, so neighbours jump by very different amounts: along row 0
    // red goes from 222 at x = 6 to 3 at x = 7. That gives the ink edges of many strengths.
    const ImagePtr src = pictureOf(16, 16, [](int x, int y) {
        return Rgb{(x * 37 + y * 11) & 255, (x * x + 3 * y) & 255, (y * 53) & 255};
    });
    PP_KNR_BWComics bw;
    // The run is made by hand so that inkLevel can be asked directly, before colour is mixed in.
    const RenderRun run = bw.makeRun(src, RunMode::FullSize);
    std::set<int> levels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // With 3 levels the ink is a whole number of thirds, so three times the value must be
            // an integer.
            const float q = inkLevel(run, x, y, 3) * 3;
            EXPECT_FLOAT_EQ(q, std::round(q));
            levels.insert(int(std::round(q)));
            EXPECT_FLOAT_EQ(inkLevel(run, x, y, 0), std::floor(inkLevel(run, x, y, 1))); // no division by 0
        }
    // Constant ink would pass the checks above, so at least two different levels have to occur.
    EXPECT_GT(levels.size(), 1u);

    ImagePtr out = render(bw, src);
    ASSERT_TRUE(out);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgb p = pixelAt(out, x, y);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        }
}

TEST(MovieLooks, GlowAtTheBorderComesFromTheNeighboursInside)
{
    // A flat picture: every pixel, corners included, averages only neighbours of the same colour.
    for (auto make : {plain<PP_KNR_Avatar>(), plain<PP_KNR_Twilight>()}) {
        auto e = make();
        ImagePtr out = render(*e, flat(9, 9, {100, 140, 180}));
        ASSERT_TRUE(out);
        // The centre (4, 4) lies farthest from the border and serves as the reference. If places
        // outside the picture were averaged in as black, border pixels would differ from it.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_EQ(pixelAt(out, x, y), pixelAt(out, 4, 4)) << x << "," << y;
    }
}
