#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include <gtest/gtest.h>

TEST(Catalogue, EveryEntrySitsAtItsOwnPosition)
{
    PostProcessesManager m;
    const auto& all = m.postProcesses();
    ASSERT_FALSE(all.empty());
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
    for (const CatalogueRow& r : catalogueRows()) effects += r.position < kFirstFrame;
    const std::vector<PostProcess*> list = m.nonFrameProcesses();
    ASSERT_EQ(int(list.size()), effects);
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
    d.setObject(true, "Black and White_fav");
    d.removeObjectForKey("Grayscale_fav");
    PostProcessesManager m;
    EXPECT_TRUE(m.postProcessWithName("Black and White")->favorite());
    EXPECT_FALSE(m.postProcessWithName("Grayscale")->favorite());
    d.removeObjectForKey("Black and White_fav");
}
