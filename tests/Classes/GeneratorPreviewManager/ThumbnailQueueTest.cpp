/*
 * Pushes fake step effects and custom presets into a PostProcessesManager and checks which entries
 * are queued, in what order they render and what picture they end up with. Effects and presets
 * have separate queues. The tests switch generation off to inspect a queue at rest, then switch it
 * on and spin the event loop until both queues are empty. A source picture has to be set before
 * anything is pushed. PostProcess keeps static state, so the fixture clears it around each test.
 */
#include "ChainTestSupport.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Presets/CustomPresetsManager.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace ChainTest;

namespace {

// An entry whose thumbnail is a picture of the application (the photo frames).
class BundlePreviewEffect : public StepEffect {
public:
    BundlePreviewEffect()
        : StepEffect("Bundle", false)
    {
    }
    // Reporting a picture of its own is what keeps this entry out of the queue, even though it has
    // no thumbnail yet.
    bool has_custom_preview_file() override { return true; }
    QString custom_preview_file() override { return QStringLiteral("no-such-preview"); }
};

class ThumbnailQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        PostProcess::global_clean();
        // This is static too, so a value set by an earlier test would carry over into the renders
        // here.
        PostProcess::g_preview_quality = 0;
        // Preset steps are resolved by name, and just A and B are known here; a preset with any
        // other step name gets a null effect.
        m.setPresetStepEffectLookup([this](const QString& name) -> PostProcess* {
            for (StepEffect* e : { &a, &b })
                if (e->get_name() == name) return e;
            return nullptr;
        });
    }
    void TearDown() override
    {
        // Cancelling comes first, so that no waiting entry is started on state that has just been
        // cleared.
        m.cancelGeneratingPreview();
        PostProcess::global_clean();
    }
    bool waitUntilIdle()
    {
        return TestSupport::spinUntil([&] { return m.stackEffects().empty() && m.stackPresets().empty(); });
    }

    StepEffect a{ "A", false }, b{ "B", false }, c{ "C", false }, d{ "D", false };
    BundlePreviewEffect bundle;
    // Declared last and therefore destroyed first: the effect queue holds raw pointers to the
    // effects above, which must outlive it.
    PostProcessesManager m;
};

} // namespace

TEST_F(ThumbnailQueue, LimitThreeKeepsTheNewestAndRendersTheOldestOfThemFirst)
{
    // Without a source picture nothing is queued.
    m.pushEffectForGenerating(&a);
    m.pushPresetForGenerating(std::make_shared<CustomPreset>(QVariantList{ step("A") }, "P"));
    EXPECT_TRUE(m.stackEffects().empty());
    EXPECT_TRUE(m.stackPresets().empty());

    m.setOriginalImage(greyPicture(40, 30, 0));
    // With generation off, pushes merely pile up, so the queue can be compared before anything
    // leaves it.
    m.setGeneratingOn(false);
    m.setMaxCountEffects(3);
    for (StepEffect* e : { &a, &b, &c, &d })
        m.pushEffectForGenerating(e);
    m.pushEffectForGenerating(&c); // already queued: keeps its place
    EXPECT_EQ(m.stackEffects(), (std::vector<PostProcess*>{ &b, &c, &d }));
    // Gives a render that was wrongly scheduled the chance to run before the counts are read.
    TestSupport::drainEvents();
    EXPECT_EQ(b.runs() + c.runs() + d.runs(), 0);

    m.setGeneratingOn(true);
    ASSERT_TRUE(waitUntilIdle());
    // The fourth push went over the limit of three and dropped A, the oldest entry, so A never
    // runs.
    EXPECT_EQ(a.runs(), 0);
    ASSERT_EQ(b.runs(), 1);
    ASSERT_EQ(c.runs(), 1);
    ASSERT_EQ(d.runs(), 1);
    // The sequence numbers are compared across effects, so they show the order of the runs and not
    // just that they happened.
    EXPECT_LT(b.sequence[0], c.sequence[0]);
    EXPECT_LT(c.sequence[0], d.sequence[0]);
    EXPECT_EQ(b.seenPreviewMode, std::vector<bool>{ true });
    ASSERT_TRUE(b.previewImage());
    EXPECT_EQ(redAt(b.previewImage(), 0, 0), 127);

    // A thumbnail is never rendered twice, and an entry with a bundle picture is never queued.
    m.setGeneratingOn(false);
    m.pushEffectForGenerating(&b);
    m.pushEffectForGenerating(&bundle);
    m.pushEffectForGenerating(nullptr);
    EXPECT_TRUE(m.stackEffects().empty());
}

TEST_F(ThumbnailQueue, SwitchingBetweenEffectsAndPresetsEmptiesTheQueue)
{
    m.setOriginalImage(greyPicture(40, 30, 0));
    m.setGeneratingOn(false);
    m.pushEffectForGenerating(&a);
    m.pushEffectForGenerating(&b);
    auto p = std::make_shared<CustomPreset>(QVariantList{ step("A") }, "P");
    // The two kinds exclude each other: the first preset empties the effect queue, and pushing the
    // same preset again adds no second entry.
    m.pushPresetForGenerating(p);
    m.pushPresetForGenerating(p);
    EXPECT_TRUE(m.isForPresetsGenarating());
    EXPECT_TRUE(m.stackEffects().empty());
    EXPECT_EQ(m.stackPresets().size(), 1u);

    m.pushEffectForGenerating(&c);
    EXPECT_FALSE(m.isForPresetsGenarating());
    EXPECT_TRUE(m.stackPresets().empty());
    EXPECT_EQ(m.stackEffects(), std::vector<PostProcess*>{ &c });

    m.cleanGeneratedEffectsPresets();
    EXPECT_TRUE(m.stackEffects().empty());
}

TEST_F(ThumbnailQueue, APresetThumbnailRunsItsChainOnTheThumbnailBitmapAndSavesTheList)
{
    // The observer variable serves by its address alone, as the token for adding and removing the
    // handler.
    int listChanges = 0, observer = 0;
    auto& presets = CustomPresetsManager::sharedCustomPresetsManager();
    NotificationCenter::defaultCenter().addObserver(&observer, CustomPresetsManagerPresetsDidChangeNotification,
        &presets, [&](const Notification&) { ++listChanges; });
    // 1000 × 800 gives a 500 × 400 thumbnail.
    m.setOriginalImage(greyPicture(1000, 800, 0));
    // The live value differs from the 0.2 stored in the presets. The render has to use the stored
    // value and leave this one at 0.9 afterwards.
    a.param_1()->setValue(0.9);
    auto first = std::make_shared<CustomPreset>(QVariantList{ step("A", 0.2) }, "One step");
    auto second = std::make_shared<CustomPreset>(QVariantList{ step("A", 0.2), step("B", 0.4) }, "Two steps");
    m.pushPresetForGenerating(first);
    m.pushPresetForGenerating(second);
    ASSERT_TRUE(waitUntilIdle());
    NotificationCenter::defaultCenter().removeObserver(&observer);

    ASSERT_TRUE(first->previewImage() && second->previewImage());
    for (const auto& p : { first, second }) {
        EXPECT_EQ(p->previewImage()->pixelWidth(), 500) << p->name().toStdString();
        EXPECT_EQ(p->previewImage()->pixelHeight(), 400) << p->name().toStdString();
    }
    // The last pixel of the 500 × 400 bitmap is read, so a partly rendered one would show. 0.2 ×
    // 255 = 51, and for two steps 0.4 × 255 = 102: the second step's level replaces the first, as
    // a sum would give 153.
    EXPECT_EQ(redAt(first->previewImage(), 499, 399), 51);
    EXPECT_EQ(redAt(second->previewImage(), 499, 399), 102);
    EXPECT_EQ(b.seenPreviewMode, std::vector<bool>{ false }); // full mode on the thumbnail-sized output
    EXPECT_DOUBLE_EQ(a.param_1()->value(), 0.9);
    EXPECT_EQ(listChanges, 2);
    EXPECT_FALSE(PostProcess::g_global_pre_inited);
}

TEST_F(ThumbnailQueue, SwitchingGenerationOffAndOnRestartsTheFrontEntry)
{
    m.setOriginalImage(greyPicture(40, 30, 0));
    a.hold = true;
    m.pushEffectForGenerating(&a);
    m.pushEffectForGenerating(&b);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return a.started.load(); }));
    // Switched off while A is still held inside its run. Releasing A first could let it finish as
    // a normal render.
    m.setGeneratingOn(false);
    a.hold = false;
    TestSupport::drainEvents();
    // The interrupted run leaves no picture, and A stays at the front of the queue for another
    // try.
    EXPECT_EQ(a.previewImage(), nullptr);
    EXPECT_EQ(m.stackEffects(), (std::vector<PostProcess*>{ &a, &b }));

    m.setGeneratingOn(true);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(a.runs(), 2);
    EXPECT_TRUE(a.previewImage());
    // A's second run is compared with B's first: the restart does not let B overtake.
    EXPECT_LT(a.sequence[1], b.sequence[0]);
}
