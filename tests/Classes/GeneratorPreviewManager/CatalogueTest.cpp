/*
 * Checks the effect catalogue that a PostProcessesManager builds: positions, names, the list
 * without frames, saved favourites, and the class and variant behind each position. The tests
 * compare the manager's effects with catalogueRows() or with a table written out here by hand, so
 * a wrong row in the catalogue can't confirm itself. An effect's own index is the key throughout,
 * not its place in the list, because the catalogue may have gaps. Most tests build their own
 * manager, and the favourites test must set the defaults before it does.
 */
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

// Strictly rising indexes rule out duplicates as well as disorder, and kCatalogueSize is an upper
// bound that no index reaches. Gaps are allowed, so all[i] need not have index i.
TEST(Catalogue, EveryEntrySitsAtItsOwnPosition)
{
    PostProcessesManager m;
    const auto& all = m.postProcesses();
    ASSERT_FALSE(all.empty());
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(all.size(), catalogueRows().size());
    int previous = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->get_index(), catalogueRows()[i].position);
        EXPECT_GT(all[i]->get_index(), previous);
        EXPECT_LT(all[i]->get_index(), kCatalogueSize);
        previous = all[i]->get_index();
    }
}

TEST(Catalogue, ToneEntriesAtTheirPositions)
{
    PostProcessesManager m;
    const std::vector<std::pair<int, QString>> expected = {
        {59, "Posterize"}, {60, "Grayscale"}, {76, "Noise"}, {77, "Burnt Colors"}, {97, "Black and White"}};
    for (const auto& [position, name] : expected) {
        PostProcess* e = m.postProcessWithName(name);
        ASSERT_NE(e, nullptr) << qPrintable(name);
        EXPECT_EQ(e->get_index(), position) << qPrintable(name);
    }
}

TEST(Catalogue, LookUpByName)
{
    PostProcessesManager m;
    PostProcess* noise = m.postProcessWithName("Noise");
    ASSERT_NE(noise, nullptr);
    // Cutting "com." leaves "example.Noise", which is no effect's name. "preset.Noise" and
    // ".Noise" both come down to "Noise", the latter by losing an empty prefix. What remains must
    // match exactly, including case and trailing spaces.
    EXPECT_EQ(m.postProcessWithName("com.example.Noise"), nullptr); // only up to the first "." goes
    EXPECT_EQ(m.postProcessWithName("preset.Noise"), noise);
    EXPECT_EQ(m.postProcessWithName(".Noise"), noise);
    EXPECT_EQ(m.postProcessWithName("noise"), nullptr);
    EXPECT_EQ(m.postProcessWithName("Noise "), nullptr);
    EXPECT_EQ(m.postProcessWithName("No such effect"), nullptr);
}

TEST(Catalogue, NonFrameListKeepsOrderAndLeavesFramesOut)
{
    // Positions 172 to 212 are the photo frames; every other entry is an effect.
    constexpr int kFirstFrame = 172;
    PostProcessesManager m;
    int effects = 0;
    // The comparison adds 1 for an effect and 0 for a frame.
    for (const CatalogueRow& r : catalogueRows()) effects += r.position < kFirstFrame;
    const std::vector<PostProcess*> list = m.nonFrameProcesses();
    ASSERT_EQ(int(list.size()), effects);
    // Positions 0 to 171 make 172 effects, a count that holds only once the catalogue has no gaps.
    if (int(catalogueRows().size()) == kCatalogueSize) EXPECT_EQ(list.size(), 172u);
    int previous = -1;
    for (PostProcess* e : list) {
        EXPECT_LT(e->get_index(), kFirstFrame) << qPrintable(e->get_name());
        EXPECT_GT(e->get_index(), previous);
        previous = e->get_index();
    }
}

TEST(Catalogue, FavouritesLoadFromTheDefaults)
{
    auto& d = UserDefaults::standard();
    // The key is the effect's name followed by "_fav". Both keys are settled before the manager
    // exists, so a value left by an earlier run can't decide the outcome; a missing key reads as
    // not a favourite.
    d.setObject(true, "Black and White_fav");
    d.removeObjectForKey("Grayscale_fav");
    PostProcessesManager m;
    EXPECT_TRUE(m.postProcessWithName("Black and White")->favorite());
    EXPECT_FALSE(m.postProcessWithName("Grayscale")->favorite());
    // The defaults outlive the test, so the key is taken out again.
    d.removeObjectForKey("Black and White_fav");
}

namespace {
// One run of catalogue positions: first..last hold `cls`, with variants firstVariant,
// firstVariant + 1, ... (−1: the row sends no variant).
struct Run {
    int first, last;
    const char* cls;
    int firstVariant;
};

// Spreads the runs over one entry per position, holding the class name and the variant. The second
// value has three meanings: -2 for a position nobody filled, -1 for a row whose variant isn't
// checked, and 0 or more for the expected type(). The runs leave out 139 to 158, where two classes
// alternate: 139 is soft 0, 140 hard 0, 141 soft 1, and so on to 158, hard 9.
std::vector<std::pair<QString, int>> expectedCatalogue()
{
    const std::vector<Run> runs = {
        {0, 0, "PP_Aged", -1}, {1, 1, "PP_3DEffect", -1}, {2, 2, "PP_BWGrained", -1},
        {3, 3, "PP_ColorHalftone", -1}, {4, 4, "PP_GrayHalftone", -1}, {5, 5, "PP_ComixHalftone", -1},
        {6, 6, "PP_Mosaic", -1}, {7, 12, "PP_ImageFilter", -1}, {13, 13, "PP_Effects_Bundle3", 6},
        {14, 14, "PP_Effects_Bundle3", 5}, {15, 17, "PP_ImageFilter", -1}, {18, 19, "PP_Effects_Bundle3", 3},
        {20, 21, "PP_Bloom1", 3}, {22, 28, "PP_Effects_Bundle1", 12}, {29, 29, "PP_XRay", -1},
        {30, 33, "PP_Effects_Bundle2", 0}, {34, 36, "PP_Effects_Bundle3", 0}, {37, 39, "PP_Effects_Bundle1", 0},
        {40, 47, "PP_Effects_Bundle1", 4}, {48, 48, "PP_GaussianBlur", 0}, {49, 49, "PP_Blur", 2},
        {50, 50, "PP_Blur", 1}, {51, 52, "PP_GaussianBlur", 1}, {53, 54, "PP_BrushStrokes", 0},
        {55, 55, "PP_PencilPaint", -1}, {56, 56, "PP_PencilPaint2", -1}, {57, 57, "PP_Invert", -1},
        {58, 58, "PP_ArtFilter3", -1}, {59, 59, "PP_ArtFilter4", -1}, {60, 60, "PP_BlackAndWhite", -1},
        {61, 61, "PP_OldCamera", -1}, {62, 62, "PP_Mosaic1", 0}, {63, 63, "PP_Explosion", -1},
        {64, 64, "PP_SketchA", -1}, {65, 65, "PP_SketchB", -1}, {66, 66, "PP_SketchC", -1},
        {67, 67, "PP_SketchD", -1}, {68, 68, "PP_SketchE", -1}, {69, 69, "PP_SketchF", -1},
        {70, 70, "PP_SimmetryVertical", -1}, {71, 71, "PP_SimmetryHorizontal", -1}, {72, 72, "PP_SimmetryQuad", -1},
        {73, 75, "PP_Bloom1", 0}, {76, 76, "PP_ArtNoise", -1}, {77, 77, "PP_BurntColors", -1},
        {78, 84, "PP_FalseMirror", 0}, {85, 89, "PP_ImageFilter", -1}, {90, 96, "PP_Hue", 0},
        {97, 97, "PP_BW", -1}, {98, 98, "PP_Edges", 2}, {99, 99, "PP_Edges", 4}, {100, 100, "PP_ColorModify", 0},
        {101, 107, "PP_ImageFilter", -1}, {108, 108, "PP_ColorModify", 1}, {109, 109, "PP_Solarization", -1},
        {110, 110, "PP_Tritone", -1}, {111, 111, "PP_Tritone2", -1}, {112, 112, "PP_Sepia", -1},
        {113, 118, "PP_ColorTemperature", 0}, {119, 121, "PP_ColorModify", 2}, {122, 131, "PP_ImageFilter", -1},
        {132, 132, "PP_Linocut", 0}, {133, 133, "PP_Mosaic1", 2}, {134, 138, "PP_ImageFilter", -1},
        {159, 159, "PP_KNR_Twilight", -1}, {160, 160, "PP_KNR_Sparta", -1}, {161, 161, "PP_KNR_Predator", -1},
        {162, 162, "PP_KNR_ColorComics", -1}, {163, 163, "PP_KNR_BWComics", -1}, {164, 164, "PP_KNR_SinCity", -1},
        {165, 165, "PP_KNR_Avatar", -1}, {166, 169, "PP_CS", 0}, {170, 170, "PP_CS", 5}, {171, 171, "PP_CS", 4},
        {172, 212, "PP_OV_Frame", -1},
    };
    std::vector<std::pair<QString, int>> table(kCatalogueSize, {QString(), -2});
    // The variant grows with the distance from the start of the run: in 22 to 28, which starts at
    // 12, position 25 gets 12 + (25 - 22) = 15. A run marked -1 keeps -1 for its whole length.
    for (const Run& r : runs)
        for (int p = r.first; p <= r.last; ++p)
            table[size_t(p)] = {QString::fromLatin1(r.cls), r.firstVariant < 0 ? -1 : r.firstVariant + (p - r.first)};
    // 139..158: the lens filters, soft and hard alternating, variants 0..9.
    for (int i = 0; i < 20; ++i)
        table[size_t(139 + i)] = {i % 2 ? QStringLiteral("PP_LensFilter_Hard") : QStringLiteral("PP_LensFilter"), i / 2};
    return table;
}

// Positions whose classes other effect issues are still building (overlay bundles, Gaussian blur,
// sketches, pencil, mirrors, toning and lens filters). Every other position must be filled; a
// position that arrives later is checked against the table like the rest.
const std::set<int>& positionsStillToCome()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::set<int> s = [] {
        std::set<int> p = {2, 13, 14, 18, 19, 48, 51, 52, 55, 56, 57, 61, 62, 109, 110, 111, 112, 132, 133};
        for (int i = 22; i <= 47; ++i) p.insert(i);
        for (int i = 64; i <= 72; ++i) p.insert(i);
        for (int i = 139; i <= 158; ++i) p.insert(i);
        return p;
    }();
    return s;
}
} // namespace

TEST(Catalogue, All213EntriesAtTheirPositions)
{
    const auto table = expectedCatalogue();
    // A hole in the table would otherwise look like a wrong class, so the test stops here and
    // names the position.
    for (size_t i = 0; i < table.size(); ++i) ASSERT_NE(table[i].second, -2) << "position " << i << " not in the table";
    PostProcessesManager m;
    std::set<int> present;
    for (PostProcess* e : m.postProcesses()) {
        const int p = e->get_index();
        // The range is checked with fatal asserts because p indexes the table just below.
        ASSERT_GE(p, 0);
        ASSERT_LT(p, kCatalogueSize);
        present.insert(p);
        EXPECT_EQ(e->className(), table[size_t(p)].first) << "position " << p;
        // Rows with -1 have just their class compared.
        if (table[size_t(p)].second >= 0) {
            EXPECT_EQ(e->type(), table[size_t(p)].second) << "position " << p;
        }
    }
    for (int p = 0; p < kCatalogueSize; ++p)
        if (!present.count(p)) {
            // A gap passes only if it is listed. A listed position that is already filled isn't an
            // error, so the list needn't shrink at the same moment as the catalogue grows.
            EXPECT_TRUE(positionsStillToCome().count(p)) << "position " << p << " is missing";
        }
}
