/*
 * Checks one group of catalogue effects against a hand-written table, then renders each of them
 * under extreme conditions. The first test looks up every expected entry by position in the whole
 * catalogue, builds the effect through its row and compares identity, centre support and sliders.
 * The second walks the group's own rows, so a row added there is rendered without touching the
 * table, while the size check in the first test fails until the table lists it too.
 */
#include "FormulaFixtures.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/GaussianSketchCatalogue.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace FormulaFixtures;

namespace {
// A null name means the effect has no such slider, so its parameter pointer must be null; the
// numbers are then ignored.
struct Slider {
    const char* name = nullptr;
    double min = 0, max = 0, def = 0;
};
struct Entry {
    int position;
    const char* name;
    const char* category;
    Slider s1, s2;
    bool centre = false;
};

// The long Brightness limits are 0.3 in single precision widened to double. They are spelled out
// because EXPECT_DOUBLE_EQ tolerates only a few units in the last place, and a plain 0.3 would not
// match.
const std::vector<Entry> kEntries = {
    {48, "Blur", "Blur", {"Amount", 1, 25, 12}, {}},
    {51, "Radial Blur", "Blur", {"Amount", 1, 25, 12}, {"Radius", 0.01, 1, 0.01}, true},
    {52, "Tilt-Shift", "Blur", {"Amount", 1, 25, 12}, {"Radius", 0.01, 1, 0.01}, true},
    {64, "Pencil Sketch", "Sketch", {"Edges", 1, 20, 5}, {"Contrast", 1, 3, 2}},
    {65, "Color Pencil Sketch", "Sketch", {"Edges", 1, 10, 1}, {"Contrast", 1, 5, 2}},
    {66, "Pen Sketch", "Sketch", {"Contrast", 1, 8, 4.5}, {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}},
    {67, "Charcoal Sketch", "Sketch", {"Contrast", 1, 8, 4.5}, {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}},
    {68, "Color Charcoal Sketch", "Sketch", {"Contrast", 1, 8, 4.5},
     {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}},
    {69, "Old Sketch", "Sketch", {"Edges", 1, 20, 5}, {"Contrast", 1, 3, 2}},
    {112, "Sepia", "Vintage", {"Amount", 0, 1.1, 1}, {}},
    {110, "Tritone", "Color Fantasy", {"Depth", 0.1, 3, 1}, {}},
    {111, "Tritone 2", "Color Fantasy", {"Contrast", 0.1, 3, 1}, {}},
    {29, "X-ray", "SFX", {"Contrast", 0.5, 5, 4}, {"Brightness", 0.3, 2, 1}},
    {109, "Solarize", "Color Fantasy", {"Contrast", 0.5, 2, 1}, {}},
    {57, "Invert Image", "Color Fantasy", {"Contrast", 0.5, 2, 1}, {}},
    {2, "B&W Grained", "Black&White", {"Grain", 0, 1, 0.5}, {"Contrast", 0, 1, 0.5}},
    {61, "Old Photo", "Vintage", {"Contrast", 0.4, 2, 1.2}, {"Brightness", 0, 1, 0.5}},
    {132, "Linocut", "Art", {"Inner Radius", 0, 20, 3}, {"Outer Radius", 7, 200, 10}},
    {62, "Mosaic 1", "SFX", {"Pixelization", 10, 300, 182}, {}},
    {133, "Pixelate", "SFX", {"Pixelization", 10, 300, 200}, {}},
    {55, "Pencil Paint", "Art", {"Edges", 1, 7, 3}, {"Amount", 0.3, 1, 0.6}},
    {56, "Pencil Paint 2", "Art", {"Edges", 1, 3, 1}, {}},
    {70, "Symmetry Vertical", "Symmetry", {}, {}},
    {71, "Symmetry Horizontal", "Symmetry", {}, {}},
    {72, "Symmetry Quad", "Symmetry", {}, {}},
};

// Adds the twenty lens entries, two for each colour, to the 25 fixed ones, giving 45 in all.
std::vector<Entry> allEntries()
{
    std::vector<Entry> all = kEntries;
    const char* colours[10] = {"Red", "Green", "Blue", "Lilac", "Violet", "Pink", "Orange", "Yellow", "Light Green",
                               "Turquoise"};
    // Entry keeps bare char pointers, so the strings must outlive this call. A further call clears
    // them and leaves the names in an earlier result dangling.
    static std::vector<std::string> names;
    names.clear();
    for (int t = 0; t < 10; ++t) {
        names.push_back(std::string(colours[t]) + " Lense");
        names.push_back(std::string(colours[t]) + " Lense Mono");
    }
    // A separate loop, because growing the vector can move its strings and invalidate pointers
    // already taken. Positions alternate plain and mono: Red is 139 and 140, Turquoise (t = 9) is
    // 157 and 158.
    for (int t = 0; t < 10; ++t)
        for (int mono = 0; mono < 2; ++mono)
            all.push_back({139 + 2 * t + mono, names[size_t(2 * t + mono)].c_str(), "Color Lenses",
                           {"Contrast", -0.4, 0.4, 0}, {}});
    return all;
}

// The ASSERT leaves only this helper, so the caller goes on to the next slider or entry.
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

TEST(GaussianSketchCatalogue, EntriesSitAtTheirPositionsWithTheirSliders)
{
    std::map<int, const CatalogueRow*> byPosition;
    for (const CatalogueRow& r : catalogueRows()) byPosition[r.position] = &r;
    const std::vector<Entry> entries = allEntries();
    // Catches rows in the group that the table does not list; the loop below would never look at
    // those.
    EXPECT_EQ(gaussianSketchCatalogueRows().size(), entries.size());
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // Must stop the test here: on an absent position, operator[] below would insert a null row
        // pointer and then dereference it.
        ASSERT_EQ(byPosition.count(e.position), 1u);
        auto effect = byPosition[e.position]->make(e.position);
        EXPECT_EQ(effect->get_index(), e.position);
        EXPECT_EQ(effect->get_name(), e.name);
        EXPECT_EQ(effect->get_categorie(), e.category);
        EXPECT_EQ(effect->isCenterSupported(), e.centre);
        expectSlider(effect->param_1(), e.s1);
        expectSlider(effect->param_2(), e.s2);
    }
}

// Every entry renders at full size, as a preview and as a thumbnail, on pictures down to one
// pixel and with its sliders at both ends, without reading or dividing out of bounds.
TEST(GaussianSketchCatalogue, EveryEntryRendersOnTinyPicturesAtSliderEnds)
{
    // A single pixel, a tiny block, a long row and a tall column, so that a blur radius or block
    // size can exceed one side while the other is large.
    const std::vector<ImagePtr> pictures = {
        flat(1, 1, {200, 30, 90}),
        pictureOf(3, 2, [](int x, int y) { return Rgb{x * 120, y * 200, 60}; }),
        pictureOf(701, 5, [](int x, int y) { return Rgb{(x * 7) & 255, y * 50, 128}; }),
        pictureOf(4, 303, [](int x, int y) { return Rgb{x * 60, (y * 3) & 255, 200}; }),
    };
    for (const CatalogueRow& row : gaussianSketchCatalogueRows()) {
        auto e = row.make(row.position);
        SCOPED_TRACE(qPrintable(e->get_name()));
        // Both sliders go to the same end together: pass 0 uses the minima, pass 1 the maxima.
        // Effects without sliders, such as the symmetries, return null parameters and just render
        // with both centres.
        for (int end = 0; end < 2; ++end) {
            if (auto* p = e->param_1()) p->setValue(end ? p->max_value() : p->min_value());
            if (auto* p = e->param_2()) p->setValue(end ? p->max_value() : p->min_value());
            // An off-centre centre puts pixels beyond the sharp zone even at the largest zone.
            e->setEffectCenter(end ? QPointF(0.0, 1.0) : QPointF(0.5, 0.5));
            // One effect object serves all the pictures, so anything it keeps from the 701 × 5 run
            // meets the 4 × 303 picture next.
            for (const ImagePtr& src : pictures) {
                ImagePtr full = EffectRender::render(*e, src);
                ASSERT_TRUE(full);
                // Only the full render must keep the source width; the previews are merely
                // required to exist, since they may be sampled at a step.
                EXPECT_EQ(full->pixelWidth(), src->pixelWidth());
                ASSERT_TRUE(renderPreview(*e, src));
                ASSERT_TRUE(renderPreview(*e, src, true));
            }
        }
    }
}
