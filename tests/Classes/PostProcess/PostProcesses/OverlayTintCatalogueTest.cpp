#include "BuiltBundle.h"
#include "FormulaFixtures.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/OverlayTintCatalogue.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>

using namespace FormulaFixtures;

namespace {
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

const Slider kHueAmount{"Amount", 0.1, 2.0, 1.0};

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
};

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
    std::map<int, const CatalogueRow*> byPosition;
    for (const CatalogueRow& r : catalogueRows()) byPosition[r.position] = &r;
    EXPECT_EQ(overlayTintCatalogueRows().size(), kEntries.size());
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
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
// pixel, in both orientations, with its sliders at both ends, reading nothing out of bounds.
TEST(OverlayTintCatalogue, EveryEntryRendersOnTinyPicturesAtSliderEnds)
{
    useBuiltBundle();
    const std::vector<ImagePtr> pictures = {
        flat(1, 1, {200, 30, 90}),
        pictureOf(3, 2, [](int x, int y) { return Rgb{x * 120, y * 200, 60}; }),
        pictureOf(5, 29, [](int x, int y) { return Rgb{x * 50, y * 8, 128}; }),
        pictureOf(701, 5, [](int x, int y) { return Rgb{(x * 7) & 255, y * 50, 128}; }),
    };
    for (const CatalogueRow& row : overlayTintCatalogueRows()) {
        auto e = row.make(row.position);
        SCOPED_TRACE(qPrintable(e->get_name()));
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
