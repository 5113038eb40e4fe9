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
    PostProcessesManager m;
    std::vector<PostProcess*> expected;
    for (PostProcess* e : m.postProcesses())
        if (!e->isFrame()) expected.push_back(e);
    EXPECT_EQ(m.nonFrameProcesses(), expected);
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
