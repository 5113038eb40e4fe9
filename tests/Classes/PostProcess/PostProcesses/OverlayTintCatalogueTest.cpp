/*
 * Checks a group of catalogue entries against a hand-written table, then checks the pictures they
 * read and whether they render. The first test finds each expected entry by position in the whole
 * catalogue, makes its effect and compares the labels and sliders. The second asks the built
 * bundle for the overlay and brush files. The third swaps in a small fixture bundle and renders
 * the group's rows at both slider ends. The bundle has to be chosen before an effect is rendered,
 * because the pictures are looked up there.
 */
#include "BuiltBundle.h"
#include "FormulaFixtures.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "Foundation/Bundle.h"
#include "PostProcess/PostProcesses/OverlayTintCatalogue.h"
#include "support/FixtureBundle.h"
#include <QFile>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

using namespace FormulaFixtures;

namespace {
// Expected range and default of one slider. A null name, which is what {} gives, means that the
// effect must have no slider in that place.
struct Slider {
    const char* name = nullptr;
    double min = 0, max = 0, def = 0;
};
// One expected row: s1 is compared with param_1() and s2 with param_2(), so their order matters.
struct Entry {
    int position;
    const char* name;
    const char* category;
    Slider s1, s2;
};

// Shared by the seven Hue entries, so a change here moves the expectation for all of them.
const Slider kHueAmount{"Amount", 0.1, 2.0, 1.0};
const Slider kGrungeContrast{"Contrast", 1, 20, 10};
const Slider kGrungeBrightness{"Brightness", 0, 0.4, 0};
// Shared by Sanibel and Griffin only; other entries with a Contrast slider spell out their own
// ranges.
const Slider kTintContrast{"Contrast", 1, 3, 1.2};
const Slider kTintBrightness{"Brightness", 0, 0.5, 0.2};

// The order is free, since entries are found by position, but the number of entries must equal
// that of overlayTintCatalogueRows(). A new catalogue row therefore needs a line here too.
const std::vector<Entry> kEntries = {
    {53, "Brush Strokes", "Art", {"Scale", 0.4, 2.5, 0.5}, {"Contrast", 0.5, 3.0, 1.0}},
    {54, "Brush Strokes Vivid", "Art", {"Scale", 0.4, 2.5, 0.5}, {}},
    {90, "Hue Blue", "Hue", kHueAmount, {}},
    {91, "Hue Green", "Hue", kHueAmount, {}},
    {92, "Hue Pink", "Hue", kHueAmount, {}},
    {93, "Hue Turquoise", "Hue", kHueAmount, {}},
    {94, "Hue Purple", "Hue", kHueAmount, {}},
    {95, "Hue Yellow", "Hue", kHueAmount, {}},
    {96, "Hue Red", "Hue", kHueAmount, {}},
    {63, "Explosion", "Blur", {"Amount", 2, 10, 5}, {"Radius", 1, 10, 5}},
    {78, "False Mirror 1", "Distortion", {"Distortion", 0.6, 2.0, 1.0}, {"Frequency", 0.5, 1.5, 1.0}},
    {79, "False Mirror 2", "Distortion", {"Distortion", 0.5, 1.4, 1.0}, {}},
    {80, "False Mirror 3", "Distortion", {"Distortion", 0.6, 2.0, 1.0}, {"Frequency", 0.5, 1.5, 1.0}},
    {81, "False Mirror 4", "Distortion", {"Distortion", 0.3, 3.0, 1.0}, {}},
    {82, "Rippled Glass 1", "Distortion", {"Distortion", 0.3, 4.0, 2.0}, {"Frequency", 0.2, 4.0, 2.0}},
    {83, "Rippled Glass 2", "Distortion", {"Distortion", 0.3, 3.5, 2.2}, {"Frequency", 0.2, 4.0, 3.0}},
    {84, "Rippled Glass Dotted", "Distortion", {"Distortion", 1.5, 4.0, 2.5}, {"Frequency", 2.0, 5.0, 3.0}},
    {37, "Stencil Poster Red", "Grunge", kGrungeContrast, kGrungeBrightness},
    {38, "Stencil Poster Blue", "Grunge", kGrungeContrast, kGrungeBrightness},
    {39, "Stencil Poster Green", "Grunge", kGrungeContrast, kGrungeBrightness},
    {40, "Grunge Rays Sepia", "Grunge", kGrungeContrast, kGrungeBrightness},
    {41, "Grunge Rays Blue", "Grunge", kGrungeContrast, kGrungeBrightness},
    {42, "Grunge Rays Green", "Grunge", kGrungeContrast, kGrungeBrightness},
    {43, "Grunge Rays", "Grunge", kGrungeContrast, kGrungeBrightness},
    {44, "Stencil Graffiti Black", "Grunge", kGrungeContrast, kGrungeBrightness},
    {45, "Stencil Graffiti Red", "Grunge", kGrungeContrast, kGrungeBrightness},
    {46, "Stencil Graffiti Green", "Grunge", kGrungeContrast, kGrungeBrightness},
    {47, "Stencil Graffiti Blue", "Grunge", kGrungeContrast, kGrungeBrightness},
    {22, "Derby", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.25}, {"Overlay", 0.5, 0.9, 0.755}},
    {23, "Turin", "Groovy Lo-Fi", {"Contrast", 1, 3, 2}, {}},
    {24, "Napa", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.7}, {"Color", 0.2, 0.9, 0.4}},
    {25, "Ancona", "Groovy Lo-Fi", {"Contrast", 1, 3, 2.2}, {"Brightness", 1, 3, 2}},
    {26, "Bilbao", "Groovy Lo-Fi", {"Amount", 1, 3, 1.4}, {}},
    {27, "Ensley", "Groovy Lo-Fi", {"Contrast", 1, 8, 2.4}, {"Brightness", 0.2, 1.5, 0.5}},
    {28, "Lantana", "Groovy Lo-Fi", {"Contrast", 1.5, 4, 2.5}, {}},
    {30, "Night Vision Cam", "SFX", {"Brightness", 1, 3, 1.5}, {}},
    {31, "Sanibel", "Groovy Lo-Fi", kTintContrast, kTintBrightness},
    {32, "Mars", "Photo Styles", {"Contrast", 1, 10, 4}, {}},
    {33, "Griffin", "Groovy Lo-Fi", kTintContrast, kTintBrightness},
    {34, "Kenai", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 1.3}, {"Color", 0.1, 0.9, 0.5}},
    {35, "Noir Blue", "Photo Styles", {"Contrast", 1.2, 2.5, 1.3}, {"Color", 0.1, 0.9, 0.5}},
    {36, "Conley", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 2.25}, {"Color", 0.1, 0.9, 0.575}},
    {18, "Noir Red", "Photo Styles", {"Contrast", 1.2, 2.7, 2.0}, {"Color", 0.15, 0.6, 0.5}},
    {19, "Noir Sepia", "Photo Styles", {"Contrast", 0.7, 2.0, 1.0}, {"Color", 0.05, 0.5, 0.3}},
    {14, "Tokyo", "Groovy Lo-Fi", {"Contrast", 1.0, 3.0, 1.7}, {"Color", 0.6, 2.9, 1.5}},
    {13, "Dixon", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 1.8}, {}},
};

// The overlays the entries read, each with its "_small" picture for previews and thumbnails.
const char* const kOverlays[] = {"red_poster_paper",  "grunge_rays",       "wall_texture",       "retro_1_overlayer",
                                 "retro_2_overlayer", "retro_3_overlayer", "paloroid_overlayer", "red",
                                 "lomo_overlayer",    "horror"};

// Compares one slider with its expectation. The ASSERT leaves only this helper, not the calling
// test, so a missing first slider is reported without a null dereference and the second is still
// checked. The doubles must agree almost to the last bit: a bound that had passed through float,
// such as 0.1f for 0.1, would fail.
void expectSlider(PostProcessParameter* p, const Slider& s)
{
    if (!s.name) {
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), s.name);
    EXPECT_DOUBLE_EQ(p->min_value(), s.min);
    EXPECT_DOUBLE_EQ(p->max_value(), s.max);
    EXPECT_DOUBLE_EQ(p->default_value(), s.def);
}
}

TEST(OverlayTintCatalogue, EntriesSitAtTheirPositionsWithTheirSliders)
{
    // Holds addresses of rows, so the container behind catalogueRows() must outlive the loop that
    // fills the map. If two rows share a position, the later one replaces the earlier.
    std::map<int, const CatalogueRow*> byPosition;
    for (const CatalogueRow& r : catalogueRows()) byPosition[r.position] = &r;
    // The loop below finds missing or altered entries; this count finds a row that was added
    // without an expectation.
    EXPECT_EQ(overlayTintCatalogueRows().size(), kEntries.size());
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        // Stops before the lookup below, where operator[] would insert a null pointer for an
        // absent position and then dereference it.
        ASSERT_EQ(byPosition.count(e.position), 1u);
        // The position is handed to the factory and must come back from get_index().
        auto effect = byPosition[e.position]->make(e.position);
        EXPECT_EQ(effect->get_index(), e.position);
        EXPECT_EQ(effect->get_name(), e.name);
        EXPECT_EQ(effect->get_categorie(), e.category);
        expectSlider(effect->param_1(), e.s1);
        expectSlider(effect->param_2(), e.s2);
    }
}

TEST(OverlayTintCatalogue, TheBundleHoldsEveryOverlayAndBrush)
{
    useBuiltBundle();
    for (const char* name : kOverlays) {
        // An empty path means that the resource was not found. The full picture and its "_small"
        // partner are asked for separately, so the message names the overlay while the line tells
        // which of the two is absent.
        EXPECT_FALSE(Bundle::pathForResource(QString::fromUtf8(name), "jpg").isEmpty()) << name;
        EXPECT_FALSE(Bundle::pathForResource(QString::fromUtf8(name) + "_small", "jpg").isEmpty()) << name;
    }
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(Bundle::pathForResource(QStringLiteral("brushStroke%1").arg(i), "png").isEmpty()) << i;
}

// Every entry renders at full size, as a preview and as a thumbnail, on pictures down to one
// pixel, in both orientations, with its sliders at both ends, reading nothing out of bounds. The
// overlays are tiny stand-ins (landscape and portrait), so that the loop stays quick.
TEST(OverlayTintCatalogue, EveryEntryRendersOnTinyPicturesAtSliderEnds)
{
    useBuiltBundle();
    // Taken while the built bundle is still in use: the fixture takes its place next, and the real
    // brush files have to be copied from here.
    const QString brushes = Bundle::resourcesPath();
    FixtureBundle bundle;
    for (const char* name : kOverlays) {
        // The full overlay is 5 × 3 and the small one 2 × 3, so both orientations are read
        // whichever size a run picks.
        bundle.write(QString::fromUtf8(name) + ".png", 5, 3, 120, 130, 140);
        bundle.write(QString::fromUtf8(name) + "_small.png", 2, 3, 120, 130, 140);
    }
    for (int i = 1; i <= 4; ++i) {
        const QString file = QStringLiteral("brushStroke%1.png").arg(i);
        // QFile::copy answers false when the source is missing or the target already exists;
        // stopping here keeps a setup failure from looking like a rendering one.
        ASSERT_TRUE(QFile::copy(brushes + "/" + file, bundle.path() + "/" + file));
    }
    // The sizes run from a single pixel to a strip of 701 × 5. The factors keep channels within 0
    // to 255, for example 28 · 8 = 224 in the last row of the third picture; the long strip needs
    // the mask, as x = 37 gives 259 and wraps to 3.
    const std::vector<ImagePtr> pictures = {
        flat(1, 1, {200, 30, 90}),
        pictureOf(3, 2, [](int x, int y) { return Rgb{x * 120, y * 200, 60}; }),
        pictureOf(5, 29, [](int x, int y) { return Rgb{x * 50, y * 8, 128}; }),
        pictureOf(701, 5, [](int x, int y) { return Rgb{(x * 7) & 255, y * 50, 128}; }),
    };
    for (const CatalogueRow& row : overlayTintCatalogueRows()) {
        // One instance serves all 24 renders of its row, so state left by one picture size or mode
        // meets the next.
        auto e = row.make(row.position);
        SCOPED_TRACE(qPrintable(e->get_name()));
        // Both sliders move together: first both at their minimum, then both at their maximum.
        // Entries without a slider return null and are skipped.
        for (int end = 0; end < 2; ++end) {
            if (auto* p = e->param_1()) p->setValue(end ? p->max_value() : p->min_value());
            if (auto* p = e->param_2()) p->setValue(end ? p->max_value() : p->min_value());
            for (const ImagePtr& src : pictures) {
                ImagePtr full = EffectRender::render(*e, src);
                ASSERT_TRUE(full);
                EXPECT_EQ(full->pixelWidth(), src->pixelWidth());
                ASSERT_TRUE(renderPreview(*e, src));
                ASSERT_TRUE(renderPreview(*e, src, true));
            }
        }
    }
}
