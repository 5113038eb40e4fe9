/*
 * Checks the formula and blur effects of the catalogue in two ways. The first test compares what
 * each made effect answers (index, name, category, sliders) with a table of literals kept here, so
 * a changed value must be changed in both places to pass. It looks entries up by position in the
 * whole catalogue, while the row count is taken from the formula and blur rows alone. The second
 * test goes through those rows themselves and renders each effect on very small pictures at both
 * ends of its sliders.
 */
#include "FormulaFixtures.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/FormulaBlurCatalogue.h"
#include <gtest/gtest.h>
#include <map>

using namespace FormulaFixtures;

namespace {
// What an effect's slider must answer. A null name, which is what {} gives in the table, means the
// effect must have no such slider at all; the numbers are then not looked at.
struct Slider {
    const char* name = nullptr;
    double min = 0, max = 0, def = 0;
};
struct Entry {
    int position;
    const char* name;
    const char* category;
    Slider s1, s2;
};

// Grouped by kind and not sorted by position, so an entry's place in this list means nothing; only
// its position number finds it in the catalogue. "Predator Vision" has {} twice and so must answer
// null for both sliders.
const std::vector<Entry> kEntries = {
    {100, "Color Reprint", "Art", {"Amount", 0.7, 2.0, 1.0}, {}},
    {108, "Abstract Contours", "Art", {"Scale", 2.0, 20.0, 4.0}, {}},
    {119, "B&W Magazine", "Black&White", {"Contrast", 1.2, 3.0, 1.7}, {}},
    {120, "Amsterdam", "Photo Styles", {"Contrast", 1.2, 3.0, 1.7}, {"Saturation", 0.1, 0.7, 0.5}},
    {121, "Hippie", "Photo Styles", {"Contrast", 1.2, 3.0, 1.7}, {"Saturation", 1.0, 3.0, 1.5}},
    {113, "Cold Blue", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {114, "Cool Blue", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {115, "Cool", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {116, "Warm", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {117, "Warm Yellow", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {118, "Hot Yellow", "Color Temperature", {"Amount", 0.1, 2.0, 1.0}, {}},
    {73, "Glow Vivid Color", "Glow", {"Brightness", 0.1, 1.0, 0.6}, {"Glow Amount", 0.1, 1.0, 0.76}},
    {74, "Glow Grayscale", "Glow", {"Brightness", 0.1, 1.0, 0.7}, {"Glow Amount", 0.1, 1.0, 0.4}},
    {75, "Glowing Edges", "Glow", {"Brightness", 0.1, 1.0, 0.7}, {"Glow Amount", 0.1, 1.0, 0.6}},
    {20, "Sepia Glow", "Glow", {"Brightness", 0.1, 1.0, 0.7}, {"Glow Amount", 0.1, 1.0, 0.6}},
    {21, "Yellow Glow", "Glow", {"Brightness", 0.1, 1.0, 0.7}, {"Glow Amount", 0.1, 1.0, 0.6}},
    {58, "Neon Light", "Glow", {"Brightness", 1.0, 5.0, 3.4}, {"Blur", 0.5, 1.0, 0.7}},
    {50, "Horizontal Blur", "Blur", {"Amount", 0.05, 1.0, 0.5}, {}},
    {49, "Vertical Blur", "Blur", {"Amount", 0.05, 1.0, 0.5}, {}},
    {166, "Red Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {167, "Green Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {168, "Blue Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {169, "Yellow Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {170, "Cyan Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {171, "Magenta Stroke", "Color Strokes", {"Saturation", 1.7, 4.0, 2.1}, {"Color Range", 0.6, 1.4, 1.0}},
    {98, "Dark Engraving", "Art", {"Amount", 1.0, 5.0, 2.0}, {"Background", 0.0, 0.7, 0.5}},
    {99, "Bumpmapping", "SFX", {"Amount", 1.0, 5.0, 2.0}, {"Background", 0.0, 0.7, 0.5}},
    {159, "Twilight", "Kinora", {"Brightness", 1.0, 2.0, 1.15}, {}},
    {160, "Sparta", "Kinora", {"Contrast", 1.2, 2.0, 1.35}, {"Brightness", 1.0, 2.0, 1.2}},
    {161, "Predator Vision", "SFX", {}, {}},
    {162, "Color Comics", "Kinora", {"Posterize", 3, 16, 12}, {"Contrast", 1.2, 3.0, 1.3}},
    {163, "B&W Comics", "Kinora", {"Contrast", 1.5, 3.0, 2.5}, {}},
    {164, "B&W&Red Comics", "Kinora", {"Contrast", 1.0, 3.0, 1.7}, {"Saturation", 1.0, 3.0, 2.0}},
    {165, "Alien Skin", "Kinora", {"Contrast", 1.1, 2.0, 1.35}, {}},
};

// An ASSERT that fails here leaves only this helper: the calling test goes on with its next check,
// and its SCOPED_TRACE names the entry.
void expectSlider(PostProcessParameter* p, const Slider& s)
{
    if (!s.name) {
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), s.name);
    // Allows a difference in the last bits only (4 ULPs). A limit that has passed through float,
    // such as double(0.1f) for 0.1, is too far off and fails.
    EXPECT_DOUBLE_EQ(p->min_value(), s.min);
    EXPECT_DOUBLE_EQ(p->max_value(), s.max);
    EXPECT_DOUBLE_EQ(p->default_value(), s.def);
}
}

TEST(FormulaCatalogue, EntriesSitAtTheirPositionsWithTheirSliders)
{
    std::map<int, const CatalogueRow*> byPosition;
    for (const CatalogueRow& r : catalogueRows()) byPosition[r.position] = &r;
    // Ties the two lists together: a formula or blur row added without an entry above fails here,
    // though the loop below would never visit it.
    EXPECT_EQ(formulaBlurCatalogueRows().size(), kEntries.size());
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        // Must come before the [] below, which would insert a null row for a missing position and
        // then call through it.
        ASSERT_EQ(byPosition.count(e.position), 1u);
        auto effect = byPosition[e.position]->make(e.position);
        EXPECT_EQ(effect->get_index(), e.position);
        EXPECT_EQ(effect->get_name(), e.name);
        EXPECT_EQ(effect->get_categorie(), e.category);
        expectSlider(effect->param_1(), e.s1);
        expectSlider(effect->param_2(), e.s2);
    }
}

// Every entry renders at full size, as a preview and as a thumbnail, on pictures down to one
// pixel and with its sliders at both ends, without reading or dividing out of bounds.
TEST(FormulaCatalogue, EveryEntryRendersOnTinyPicturesAtSliderEnds)
{
    // The colours stay within a byte: the last column of the 3-pixel picture has red 2 · 120 =
    // 240. In the wide picture red wraps, from 36 · 7 = 252 to 259 & 255 = 3 at x = 37, which
    // gives hard edges as well as ramps.
    const std::vector<ImagePtr> pictures = {
        flat(1, 1, {200, 30, 90}),
        pictureOf(3, 2, [](int x, int y) { return Rgb{x * 120, y * 200, 60}; }),
        pictureOf(701, 5, [](int x, int y) { return Rgb{(x * 7) & 255, y * 50, 128}; }),
    };
    for (const CatalogueRow& row : formulaBlurCatalogueRows()) {
        // One instance serves all 18 renders of its row (two slider ends, three pictures, three
        // modes), so anything it keeps from one size or mode is still there for the next.
        auto e = row.make(row.position);
        SCOPED_TRACE(qPrintable(e->get_name()));
        // Both sliders move together: first both at minimum, then both at maximum.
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
