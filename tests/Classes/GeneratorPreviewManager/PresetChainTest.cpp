/*
 * Runs presets of several effects through PostProcessesManager and checks the pictures, the
 * progress, and that the effects get the user's values back. A test builds a preset from step()
 * maps, starts it with generateImageForPreset() and waits until the delegate has the result, since
 * that comes later and not from the call itself. The manager finds a step's effect by name through
 * a lookup the fixture installs. Flat greys make results predictable: a level times 255 gives the
 * red value. Static state in PostProcess is shared by the tests, so the fixture resets it before
 * and after each one.
 */
#include "ChainTestSupport.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "Presets/CustomPresetsManager.h"
#include "support/TestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace ChainTest;

namespace {

class PresetChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        PostProcess::global_clean();
        PostProcess::g_preview_quality = 0; // 640 × 480 bound
        // Sends step names to the fixture's own effects rather than the catalogue; null stands for
        // an unknown name.
        m.setPresetStepEffectLookup([this](const QString& name) -> PostProcess* {
            for (StepEffect* e : { &grey, &add, &swirl })
                if (e->get_name() == name) return e;
            return nullptr;
        });
        // The source is black, so the sum of the levels added is the expected result.
        m.setOriginalImage(greyPicture(40, 30, 0));
    }
    void TearDown() override
    {
        // Work is stopped first, before the shared state is cleared. It also has to happen here
        // because d is declared after m and is therefore destroyed before it.
        m.cancelGeneratingPreview();
        PostProcess::global_clean();
        PostProcess::g_preview_quality = 0;
    }
    bool waitForFinishes(size_t n)
    {
        return TestSupport::spinUntil([&] { return d.finishes.size() >= n; });
    }
    static std::shared_ptr<CustomPreset> preset(QVariantList steps)
    {
        return std::make_shared<CustomPreset>(steps, "Test preset");
    }

    // Declared before the service, so that they outlive its last cancel.
    StepEffect grey{ "Grey", false };
    StepEffect add{ "Add", true };
    StepEffect swirl{ "Swirl", true, true };
    GreyFrame frame;
    PostProcessesManager m;
    Delegate d;
};

} // namespace

TEST_F(PresetChain, OneStepPreviewComesFromThePreviewBufferAndThreeStepsFromTheWorkingBitmap)
{
    // 1000 × 960 at the low bound samples every second pixel: a 500 × 480 preview.
    m.setOriginalImage(greyPicture(1000, 960, 0));

    m.generateImageForPreset(preset({ step("Grey", 0.2) }), true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    ImagePtr one = d.finishes[0].result;
    ASSERT_TRUE(one);
    EXPECT_EQ(one->pixelWidth(), 500);
    EXPECT_EQ(one->pixelHeight(), 480);
    // The last pixel of the last row, so the whole preview must have been painted: 0.2 × 255 = 51.
    EXPECT_EQ(redAt(one, 499, 479), 51);
    EXPECT_TRUE(d.finishes[0].preview);
    EXPECT_EQ(d.finishes[0].before, nullptr);

    auto three = preset({ step("Grey", 0.2), step("Add", 0.2), step("Add", 0.2) });
    m.generateImageForPreset(three, true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    ImagePtr r = d.finishes[1].result;
    ASSERT_TRUE(r);
    EXPECT_EQ(d.finishes[1].preset, three.get());
    EXPECT_EQ(r->pixelWidth(), 500);
    EXPECT_EQ(r->pixelHeight(), 480);
    // 0.2 + 0.2 + 0.2 = 0.6, and 0.6 × 255 = 153. The tolerance covers what is lost when each step
    // stores whole bytes.
    EXPECT_NEAR(redAt(r, 250, 240), 153, 1);
    // Only the first step samples the picture; the later ones run in full on its output.
    EXPECT_EQ(add.seenPreviewMode, (std::vector<bool>{ false, false }));
    // The preset holds the very image the delegate got, not an equal copy.
    EXPECT_EQ(three->previewImage(), r);
    EXPECT_TRUE(m.isGeneratingOn());
    // The next request starts again from the source picture.
    EXPECT_FALSE(PostProcess::g_global_pre_inited);
}

TEST_F(PresetChain, FullSizeRunRestoresEveryStepEffectAndReportsProgressPerStep)
{
    // The user's values differ from those in the steps, so a missing restore would show.
    add.param_1()->setValue(0.05);
    swirl.setEffectCenter({ 0.3, 0.7 });
    QVariantMap centred = step("Swirl", 0.1);
    centred.insert(CustomPresetCenterEffectXValueKey, 0.9);
    centred.insert(CustomPresetCenterEffectYValueKey, 0.1);
    m.generateImageForPreset(preset({ step("Add", 0.4), step("Swirl", 0.1), centred, step("Add", 0.1) }), false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    TestSupport::drainEvents();

    EXPECT_FALSE(d.finishes[0].preview);
    // The exact sum would be 178.5, but dropping the fraction after each step gives 102, 127, 152
    // and 177.
    EXPECT_NEAR(redAt(d.finishes[0].result, 39, 29), 177, 1); // 0.4 + 0.1 + 0.1 + 0.1
    EXPECT_DOUBLE_EQ(add.param_1()->value(), 0.05);
    // Step levels pass through a float, so the expected values are narrowed the same way to
    // compare equal.
    EXPECT_EQ(add.seenLevels, (std::vector<double>{ double(0.4f), double(0.1f) }));
    // A step without a centre runs with the user's centre; one with a centre uses it.
    ASSERT_EQ(swirl.seenCentres.size(), 2u);
    EXPECT_EQ(swirl.seenCentres[0], QPointF(0.3, 0.7));
    EXPECT_NEAR(swirl.seenCentres[1].x(), 0.9, 1e-6);
    EXPECT_EQ(swirl.effectCenter(), QPointF(0.3, 0.7));

    const auto& p = d.progress;
    // Four steps take 25 percent each, and a step's mark is where it starts. Progress may never
    // run backwards, though extra values between the marks are fine.
    for (int64_t mark : { 0, 25, 50, 75 })
        EXPECT_NE(std::find(p.begin(), p.end(), mark), p.end()) << mark;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_LE(p.back(), 100);
}

TEST_F(PresetChain, WithAFrameTheStepsFillEightyPercentAndTheFrameTheRest)
{
    d.frame = &frame;
    // The delegate's 3 would paint 60 and the user's 2 would paint 40, so the colour tells which
    // width was used.
    d.frameValue = 3.0;
    frame.param_1()->setValue(2.0);
    m.generateImageForPreset(
        preset({ step("Add", 0.1), step("Add", 0.1), step("Add", 0.1), step("Add", 0.1) }), false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    TestSupport::drainEvents();

    const auto& p = d.progress;
    // Four steps share 80 percent, 20 each. The frame's own 0, 50 and 100 are squeezed into the
    // rest: 80 + 50 × 0.2 = 90.
    for (int64_t mark : { 0, 20, 40, 60, 80, 90, 100 })
        EXPECT_NE(std::find(p.begin(), p.end(), mark), p.end()) << mark;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    ASSERT_TRUE(d.finishes[0].result && d.finishes[0].before);
    EXPECT_EQ(redAt(d.finishes[0].result, 0, 0), 60); // framed with the delegate's value
    // The picture before framing: 0.1 is 25.5, stored as 25, and four such steps make 100 rather
    // than 102.
    EXPECT_NEAR(redAt(d.finishes[0].before, 0, 0), 100, 1);
    EXPECT_DOUBLE_EQ(frame.param_1()->value(), 2.0);
}

TEST_F(PresetChain, PreviewWithAFrameGivesThePresetTheUnframedThumbnail)
{
    d.frame = &frame;
    auto p = preset({ step("Grey", 0.4) });
    m.generateImageForPreset(p, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    const PresetFinish& f = d.finishes[0];
    EXPECT_EQ(f.preset, p.get());
    ASSERT_TRUE(f.result && f.before);
    // The framed result is the delegate's default width, 5 × 20 = 100, while the unframed one is
    // 0.4 × 255 = 102. The two are close, so these checks are exact.
    EXPECT_EQ(redAt(f.result, 0, 0), 100);
    EXPECT_EQ(redAt(f.before, 0, 0), 102);
    EXPECT_EQ(p->previewImage(), f.before);
}

TEST_F(PresetChain, AStepNamingAnUnknownEffectIsSkippedAndNoStepsGiveTheSource)
{
    // A skipped step is reported on stderr by name. Each capture has to be ended by
    // GetCapturedStderr() before another can begin.
    testing::internal::CaptureStderr();
    m.generateImageForPreset(
        preset({ step("Gone", 0.9), step("Grey", 0.2), step("Missing"), step("Add", 0.2) }), false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Gone"), std::string::npos);
    ASSERT_TRUE(d.finishes[0].result);
    // 0.2 + 0.2 gives 102, so the unknown steps changed nothing and the chain went on past them.
    EXPECT_NEAR(redAt(d.finishes[0].result, 5, 5), 102, 1);

    // Only unknown steps in a preview: the first real step never came, so the source is the result.
    testing::internal::CaptureStderr();
    m.generateImageForPreset(preset({ step("Gone") }), true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.finishes[1].result, m.originalImage());
    m.generateImageForPreset(preset({}), true, &d);
    ASSERT_TRUE(waitForFinishes(3));
    EXPECT_EQ(d.finishes[2].result, m.originalImage());
}

TEST_F(PresetChain, CancellingMidStepGivesTheEffectBackTheUsersValues)
{
    swirl.param_1()->setValue(0.3);
    swirl.setEffectCenter({ 0.25, 0.75 });
    QVariantMap s = step("Swirl", 0.9);
    s.insert(CustomPresetCenterEffectXValueKey, 0.5);
    s.insert(CustomPresetCenterEffectYValueKey, 0.5);
    // Set before the run starts, so the second step is sure to stop inside its pixels; the first
    // effect isn't held.
    swirl.hold = true;
    m.generateImageForPreset(preset({ step("Grey", 0.1), s }), false, &d);
    // Waiting for started makes sure the step's values are in place, so the cancel really falls in
    // the middle of a step.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return swirl.started.load(); }));
    EXPECT_DOUBLE_EQ(swirl.param_1()->value(), double(0.9f));
    // Cancel comes before the release: the other way round, the step could finish first. The
    // values are checked without handling any events, so they must be back when the cancel
    // returns.
    m.cancelGeneratingImage();
    swirl.hold = false;
    EXPECT_DOUBLE_EQ(swirl.param_1()->value(), 0.3);
    EXPECT_EQ(swirl.effectCenter(), QPointF(0.25, 0.75));
    // Gives a result still on its way the chance to arrive and fail the check below.
    TestSupport::drainEvents();
    EXPECT_TRUE(d.finishes.empty());
}

TEST_F(PresetChain, StepValuesOutsideTheRangeAreClampedAndNotANumberIsIgnored)
{
    add.param_1()->setValue(0.05);
    QVariantMap nan = step("Add");
    // Put in by hand, because step() would leave it out: NaN >= 0 is false.
    nan.insert(CustomPresetParam1NumberValueKey, std::nan(""));
    m.generateImageForPreset(preset({ step("Grey", 7.0), nan }), false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    // 7.0 is cut to the top of the range, 1.0, while NaN leaves the user's 0.05 standing. Together
    // they pass 1, and the pixel stops at 255.
    EXPECT_EQ(grey.seenLevels, std::vector<double>{ 1.0 });
    EXPECT_EQ(add.seenLevels, std::vector<double>{ 0.05 });
    EXPECT_EQ(redAt(d.finishes[0].result, 0, 0), 255);
}

TEST_F(PresetChain, TheDelegateMayAskForTheNextPreviewWhileTakingAResult)
{
    auto first = preset({ step("Grey", 0.2) });
    auto second = preset({ step("Grey", 0.4) });
    d.onPresetFinish = [&] {
        // Asks just once; without the size check, every preview would start another.
        if (d.finishes.size() == 1) m.generateImageForPreset(second, true, &d);
    };
    m.generateImageForPreset(first, true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    EXPECT_EQ(d.finishes[1].preset, second.get());
    EXPECT_EQ(redAt(d.finishes[1].result, 0, 0), 102);
}

TEST_F(PresetChain, APresetDroppedWhileItsFramedPreviewRendersReachesTheDelegateWhole)
{
    // The frame stage's delivery turns thumbnails on, which starts the queued preset thumbnail in
    // the previewed preset's place; the previewed one must live until the delegate has it.
    d.frame = &frame;
    m.pushPresetForGenerating(preset({ step("Add", 0.1) }));
    auto previewed = std::make_shared<CustomPreset>(QVariantList{ step("Grey", 0.4) }, "Dropped preset");
    const CustomPreset* address = previewed.get();
    QString reportedName;
    // The name is read inside the callback, while the preset must still be alive. Afterwards its
    // pointer is compared but not followed.
    d.onPresetFinish = [&] { reportedName = d.finishes.back().preset->name(); };
    m.generateImageForPreset(previewed, true, &d);
    // Gives up the test's own reference while the preview is pending, so from here the manager has
    // to keep the preset alive.
    previewed.reset();
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_EQ(d.finishes[0].preset, address);
    EXPECT_EQ(reportedName, "Dropped preset");
    EXPECT_EQ(redAt(d.finishes[0].result, 0, 0), 100);
}

namespace {
// Takes the full-size result of a single effect.
class EffectDelegate : public Delegate {
public:
    ImagePtr effectResult;
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess*, const ImagePtr& result,
                                               const ImagePtr&, bool) override
    {
        effectResult = result;
    }
};
} // namespace

// What the user applied, saved as a preset, gives the same picture again from the same photo,
// whatever the sliders say by then.
TEST_F(PresetChain, APresetOfTwoAppliedEffectsRendersWhatTheyRenderedInTurn)
{
    PP_BurntColors burnt;
    PP_BlackAndWhite gray;
    // Replaces the fixture's lookup, which knows just the test effects, with one for the two real
    // ones.
    m.setPresetStepEffectLookup([&](const QString& name) -> PostProcess* {
        if (name == burnt.get_name()) return &burnt;
        if (name == gray.get_name()) return &gray;
        return nullptr;
    });
    std::vector<uint8_t> px(size_t(48) * 32 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        // i is a byte offset, so the second pixel (i = 4) gets 28, 12 and 4. The differing factors
        // and moduli give varied colours, on which a wrong setting shows better than on a flat
        // grey.
        px[i + 1] = uint8_t(i * 7 % 251);
        px[i + 2] = uint8_t(i * 3 % 241);
        px[i + 3] = uint8_t(i % 239);
    }
    const ImagePtr photo = Image::fromPixels(std::move(px), 48, 32);
    m.setOriginalImage(photo);
    CustomPresetsManager history{ QString() };
    EffectDelegate ed;

    burnt.param_1()->setValue(1.3);
    burnt.param_2()->setValue(0.2);
    m.generateImageForPostProcess(&burnt, false, &ed);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return ed.effectResult != nullptr; }));
    // Pushed while the sliders still hold the values just rendered.
    history.pushEffect(&burnt);
    // The first result becomes the source of the second effect, as when a user applies one after
    // the other. The stored result is then cleared, or the next wait would end at once.
    m.setOriginalImage(ed.effectResult);
    ed.effectResult = nullptr;
    gray.param_1()->setValue(gray.param_1()->min_value());
    m.generateImageForPostProcess(&gray, false, &ed);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return ed.effectResult != nullptr; }));
    history.pushEffect(&gray);
    const ImagePtr inTurn = ed.effectResult;

    const CustomPresetPtr both = history.createCustomPresetWithName(QStringLiteral("Both"));
    ASSERT_TRUE(both);
    ASSERT_EQ(both->ppStackArray().size(), 2);
    // Both sliders move away from the saved values, the second from its minimum to its maximum, so
    // a preset that read them would give another picture.
    burnt.param_1()->setValue(0.4);
    gray.param_1()->setValue(gray.param_1()->max_value());
    m.setOriginalImage(photo);
    m.generateImageForPreset(both, false, &ed);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !ed.finishes.empty(); }));
    ASSERT_TRUE(ed.finishes[0].result && inTurn);
    // All 48 × 32 × 4 = 6144 bytes must match with no tolerance, so the chain has to round between
    // steps just as the separate runs did.
    EXPECT_EQ(std::vector<uint8_t>(ed.finishes[0].result->data(), ed.finishes[0].result->data() + 48 * 32 * 4),
              std::vector<uint8_t>(inTurn->data(), inTurn->data() + 48 * 32 * 4));
    EXPECT_DOUBLE_EQ(burnt.param_1()->value(), 0.4) << "the user's values come back after the preset";
}
