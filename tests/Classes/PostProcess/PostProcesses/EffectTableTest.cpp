#include "BuiltBundle.h"
#include "FormulaFixtures.h"
#include "Foundation/Bundle.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "support/FixtureBundle.h"
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace FormulaFixtures;

namespace {

void expectSlider(PostProcessParameter* p, const SliderSpec& s)
{
    if (!s.name) {
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), s.name);
    EXPECT_EQ(p->min_value(), s.min);
    EXPECT_EQ(p->max_value(), s.max);
    EXPECT_EQ(p->default_value(), s.def);
}

void expectAnswers(PostProcess& e, const EffectEntry& row)
{
    // A texture blend's row of a blend mode holds no name: the instance has its own.
    if (row.name) {
        EXPECT_EQ(e.get_name(), row.name);
    }
    if (row.category) {
        EXPECT_EQ(e.get_categorie(), row.category);
    }
    expectSlider(e.param_1(), row.s1);
    expectSlider(e.param_2(), row.s2);
    EXPECT_EQ(e.this_filter_is_simply_color_modify(), row.colourOnly);
    EXPECT_EQ(e.isCenterSupported(), row.movableCentre);
    EXPECT_EQ(e.is_row_parallel(), row.path == RenderPath::Rows);
    EXPECT_EQ(e.has_custom_process_function(), row.path == RenderPath::Own);
}

std::vector<std::string> familyNames()
{
    std::vector<std::string> names;
    for (const EffectFamily& f : effectFamilies()) names.push_back(f.name);
    return names;
}

// The overlay bundles and the brush strokes read bundle pictures that tiny stand-ins replace.
bool readsOverlays(const EffectEntry& row)
{
    return row.make == &makeEntry<PP_Effects_Bundle1> || row.make == &makeEntry<PP_Effects_Bundle2> ||
           row.make == &makeEntry<PP_Effects_Bundle3> || row.make == &makeEntry<PP_BrushStrokes>;
}

const char* const kOverlays[] = {"red_poster_paper",  "grunge_rays",       "wall_texture",       "retro_1_overlayer",
                                 "retro_2_overlayer", "retro_3_overlayer", "paloroid_overlayer", "red",
                                 "lomo_overlayer",    "horror"};

} // namespace

// What the browser and the effect panel show of an entry is what its row says: the catalogue
// makes each row's instance at the row's position, and the instance answers the row.
TEST(EffectTable, EveryCatalogueEntryAnswersItsRow)
{
    std::map<int, const CatalogueRow*> byPosition;
    for (const CatalogueRow& r : catalogueRows()) byPosition[r.position] = &r;
    std::map<int, int> rowsAt;
    for (const EffectFamily& family : effectFamilies())
        for (const EffectEntry& row : family.entries) {
            SCOPED_TRACE(row.name);
            // Families are the browser's categories.
            EXPECT_STREQ(row.category, family.name);
            if (row.position < 0) continue;
            ++rowsAt[row.position];
            ASSERT_EQ(byPosition.count(row.position), 1u);
            auto e = byPosition[row.position]->make(row.position);
            EXPECT_EQ(e->get_index(), row.position);
            expectAnswers(*e, row);
        }
    // Every position before the frames holds exactly one row.
    EXPECT_EQ(rowsAt.size(), 172u);
    for (const auto& [position, count] : rowsAt) {
        EXPECT_GE(position, 0);
        EXPECT_LT(position, 172);
        EXPECT_EQ(count, 1) << position;
    }
}

// A variant no entry shows answers its own row, and a variant number without a row the class's
// row for other numbers; the catalogue's own variants are not taken over by these rows.
TEST(EffectTable, VariantsOutsideTheCatalogueAnswerTheirRows)
{
    for (const EffectEntry& row : offCatalogueEntries()) {
        SCOPED_TRACE(row.name ? row.name : "blend mode");
        EXPECT_EQ(row.position, EffectEntry::kNotInCatalogue);
        EffectEntry made = row;
        // No class has a variant numbered this high.
        if (made.variant == EffectEntry::kOtherVariants) made.variant = 1000;
        auto e = row.make(made, 0);
        expectAnswers(*e, row);
    }
    struct Case {
        EffectMaker make;
        int variant;
        const char* name;
    };
    const Case cases[] = {
        {&makeEntry<PP_Mosaic1>, 1, "Pixelate 1"}, {&makeEntry<PP_Mosaic1>, 2, "Pixelate"},
        {&makeEntry<PP_Mosaic1>, 7, "Pixelate 3"}, {&makeEntry<PP_Blur>, 0, "Blur"},
        {&makeEntry<PP_Blur>, 1, "Horizontal Blur"}, {&makeEntry<PP_FalseMirror>, 7, "Fish Eye"},
        {&makeEntry<PP_FalseMirror>, 8, "none"}, {&makeEntry<PP_BrushStrokes>, 2, "None"},
    };
    for (const Case& c : cases) {
        const EffectEntry* row = findEffectEntry(c.make, c.variant);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->name, c.name);
    }
}

// A few rows against the values the browser has always shown, so that an edit of a table
// cannot pass unnoticed.
TEST(EffectTable, RowsHoldTheirEntriesValues)
{
    struct Case {
        int position;
        const char* name;
        const char* category;
        SliderSpec s1, s2;
        bool colourOnly;
        RenderPath path;
    };
    const Case cases[] = {
        {60, "Grayscale", "Black&White", {"Contrast", 0.4, 2.0, 1.0}, {}, true, RenderPath::Rows},
        {20, "Sepia Glow", "Glow", {"Brightness", 0.1, 1.0, 0.7}, {"Glow Amount", 0.1, 1.0, 0.6}, false, RenderPath::Rows},
        {140, "Red Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, RenderPath::Rows},
        {27, "Ensley", "Groovy Lo-Fi", {"Contrast", 1, 8, 2.4}, {"Brightness", 0.2, 1.5, 0.5}, true, RenderPath::Rows},
        {163, "B&W Comics", "Kinora", {"Contrast", 1.5, 3.0, 2.5}, {}, false, RenderPath::Rows},
        {7, "Atlantic Beach", "Cross Processed", {"Amount", double(0.1f), 1.0, 1.0}, {"Contrast", 0, 1, 0.5}, true,
         RenderPath::Rows},
    };
    std::map<int, const EffectEntry*> rows;
    for (const EffectFamily& family : effectFamilies())
        for (const EffectEntry& row : family.entries) rows[row.position] = &row;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rows.count(c.position), 1u);
        const EffectEntry& row = *rows[c.position];
        EXPECT_STREQ(row.name, c.name);
        EXPECT_STREQ(row.category, c.category);
        for (const auto& [got, want] : {std::pair{row.s1, c.s1}, std::pair{row.s2, c.s2}}) {
            EXPECT_EQ(got.name == nullptr, want.name == nullptr);
            if (got.name && want.name) {
                EXPECT_STREQ(got.name, want.name);
                EXPECT_EQ(got.min, want.min);
                EXPECT_EQ(got.max, want.max);
                EXPECT_EQ(got.def, want.def);
            }
        }
        EXPECT_EQ(row.colourOnly, c.colourOnly);
        EXPECT_EQ(row.path, c.path);
    }
}

TEST(EffectTable, TheBundleHoldsEveryOverlayAndBrush)
{
    useBuiltBundle();
    for (const char* name : kOverlays) {
        EXPECT_FALSE(Bundle::pathForResource(QString::fromUtf8(name), "jpg").isEmpty()) << name;
        EXPECT_FALSE(Bundle::pathForResource(QString::fromUtf8(name) + "_small", "jpg").isEmpty()) << name;
    }
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(Bundle::pathForResource(QStringLiteral("brushStroke%1").arg(i), "png").isEmpty()) << i;
}

class EffectFamilyRender : public testing::TestWithParam<std::string> {};

// Every entry of a family renders at full size, as a preview and as a thumbnail, on pictures down
// to one pixel, in both orientations, with its sliders at both ends and its centre moved, reading
// and dividing nothing out of bounds. The overlays are tiny stand-ins, so the loop stays quick.
// The blend-mode entries have tests of their own.
TEST_P(EffectFamilyRender, EveryEntryRendersOnTinyPicturesAtSliderEnds)
{
    useBuiltBundle();
    const QString builtBundle = Bundle::resourcesPath();
    const std::vector<ImagePtr> pictures = {
        flat(1, 1, {200, 30, 90}),
        pictureOf(3, 2, [](int x, int y) { return Rgb{x * 120, y * 200, 60}; }),
        pictureOf(5, 29, [](int x, int y) { return Rgb{x * 50, y * 8, 128}; }),
        pictureOf(701, 5, [](int x, int y) { return Rgb{(x * 7) & 255, y * 50, 128}; }),
        pictureOf(4, 303, [](int x, int y) { return Rgb{x * 60, (y * 3) & 255, 200}; }),
    };
    for (const EffectFamily& family : effectFamilies()) {
        if (family.name != GetParam()) continue;
        for (const EffectEntry& row : family.entries) {
            if (row.position < 0 || row.make == &makeImageFilter) continue;
            SCOPED_TRACE(row.name);
            std::optional<FixtureBundle> bundle;
            if (readsOverlays(row)) {
                bundle.emplace();
                for (const char* name : kOverlays) {
                    bundle->write(QString::fromUtf8(name) + ".png", 5, 3, 120, 130, 140);
                    bundle->write(QString::fromUtf8(name) + "_small.png", 2, 3, 120, 130, 140);
                }
                for (int i = 1; i <= 4; ++i) {
                    const QString file = QStringLiteral("brushStroke%1.png").arg(i);
                    ASSERT_TRUE(QFile::copy(builtBundle + "/" + file, bundle->path() + "/" + file));
                }
            }
            auto e = row.make(row, row.position);
            for (int end = 0; end < 2; ++end) {
                if (auto* p = e->param_1()) p->setValue(end ? p->max_value() : p->min_value());
                if (auto* p = e->param_2()) p->setValue(end ? p->max_value() : p->min_value());
                // An off-centre centre puts pixels beyond the sharp zone even at the largest zone.
                e->setEffectCenter(end ? QPointF(0.0, 1.0) : QPointF(0.5, 0.5));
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
}

INSTANTIATE_TEST_SUITE_P(Families, EffectFamilyRender, testing::ValuesIn(familyNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string id;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) id += c;
                             return id;
                         });
