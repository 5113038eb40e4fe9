#include "CoreImage/CIImage.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Graphics/PixelBuffer.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace {

using Rgb = std::array<int, 3>;

// Builds an opaque picture of one colour. A pixel is four bytes with alpha first, then red, green
// and blue, which is the order servicePixelAt relies on when it skips byte 0.
ImagePtr solidPicture(int w, int h, Rgb c)
{
    std::vector<uint8_t> px;
    px.reserve(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {255, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return Image::fromPixels(std::move(px), w, h);
}

// White on the left half (the effect shows), black on the right (the source shows).
CIImagePtr halfMask(int w, int h)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division sets the border: at width 40, columns 0 to 19 are white and 20 to
            // 39 black, so the tests probe x = 5 for the effect and x = 35 for the source.
            const uint8_t v = x < w / 2 ? 255 : 0;
            px.insert(px.end(), {255, v, v, v});
        }
    return CIImage::imageWithImage(Image::fromPixels(std::move(px), w, h));
}

// Returns red, green and blue without alpha. The offset assumes rows packed without padding, and x
// and y must lie inside the picture because nothing checks them.
Rgb servicePixelAt(const ImagePtr& img, int x, int y)
{
    const uint8_t* p = img->data() + (size_t(x) + size_t(y) * img->pixelWidth()) * 4;
    return {p[1], p[2], p[3]};
}

// An effect that paints every pixel one grey level per run and counts its preview hooks.
class SpyEffect : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Spy"); }
    // The grey depends on the run count, so a picture identifies its run: the first run gives 0.1
    // and reads back as 25, the second gives 0.2 and reads back as 51.
    void prepare_for_process(const RenderRun&) override { m_level = float(++runs) * 0.1f; }
    rgb_t process_pixel_x(const RenderRun&, int, int, int) override
    {
        // Sleeping at each pixel keeps a run going long enough for a test to cancel it midway.
        if (slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return {m_level, m_level, m_level};
    }
    void process_ended() override { ended = true; }
    // The base hook still runs after the count, so the effect enters its preview as any other
    // would.
    void on_preview_entered() override { ++entered; PostProcess::on_preview_entered(); }
    void on_preview_exit() override { ++exited; }

    std::atomic<int> runs{0};
    // Set from process_ended, which lets a test see that a run is over without pumping events and
    // so without delivering its result.
    std::atomic<bool> ended{false};
    std::atomic<bool> slow{false};
    int entered = 0, exited = 0;

private:
    float m_level = 0;
};

// Frame-like: a custom function that paints the whole picture with a grey given by its first
// parameter, reports progress and can be held back until released.
class TestFrame : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Test Frame"); }
    bool isFrame() override { return true; }
    bool has_custom_process_function() override { return true; }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Width", 0.0, 10.0, 1.0); }
    ImagePtr custom_process_function() override
    {
        // The parameter is read before started is raised. A test that has seen started therefore
        // knows this run already holds its value, and restoring the parameter afterwards cannot
        // change the grey.
        seenParam = param_1()->value();
        started = true;
        // The hold also ends on cancellation; without that check, cancelling a held frame would
        // leave this loop spinning. A holdAbove of 0 turns the width condition off.
        while ((hold || (holdAbove && m_img && m_img->pixelWidth() > holdAbove)) && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Three fixed steps give the service known numbers to rescale when the frame is only the
        // second stage of a render.
        for (long p : {0L, 50L, 100L}) {
            m_precent = p;
            call_progress_callback();
        }
        if (!m_img) return nullptr;
        // Grey is twenty times the parameter: the default 1.0 gives 20, 4.0 gives 80 and 5.0 gives
        // 100. The range ends at 10.0, which gives 200, so the value fits a byte.
        const int v = int(seenParam * 20);
        return solidPicture(m_img->pixelWidth(), m_img->pixelHeight(), {v, v, v});
    }

    std::atomic<bool> hold{false};
    // Held back only when drawn around a picture wider than this.
    std::atomic<int> holdAbove{0};
    std::atomic<bool> started{false};
    // Starts at -1, outside the parameter's range, so a frame that never ran cannot be mistaken
    // for one that saw a real value.
    std::atomic<double> seenParam{-1};
};

// An effect that cannot have the memory it asks for, in its preparation or at one pixel.
class GreedyEffect : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Greedy"); }
    void prepare_for_process(const RenderRun&) override
    {
        if (inPreparation) throw std::bad_alloc();
    }
    rgb_t process_pixel_x(const RenderRun&, int x, int y, int) override
    {
        // One failing pixel is enough to test a failure partway through a picture. The picture
        // must be at least 4 wide and 3 high for it to be reached, which the 40 × 30 source is.
        if (x == 3 && y == 2) throw std::bad_alloc();
        return {0.5f, 0.5f, 0.5f};
    }
    bool inPreparation = false;
};

// One delivery as the delegate received it. For an effect drawn with a frame, before holds the
// effect's own unframed picture; in the unframed deliveries checked here it is null.
struct Finish {
    PostProcess* effect;
    ImagePtr result, before;
    bool preview;
};

// Keeps deliveries in arrival order for later checks. It also plays the editor's part by naming
// the frame to draw around an effect and the value to draw it with; with frame left null, effects
// come back unframed.
class RecordingDelegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess* effect, const ImagePtr& result,
                                               const ImagePtr& before, bool isPreview) override
    {
        finishes.push_back({effect, result, before, isPreview});
    }
    void postProcessesManagerDidChangedProgress(PostProcessesManager*, int64_t percent) override
    {
        progress.push_back(percent);
    }
    void postProcessesManagerShowFramePreview(PostProcessesManager*, PostProcess*, const ImagePtr& image) override
    {
        framePreviews.push_back(image);
    }
    PostProcess* currentFrameEffect() override { return frame; }
    double frameParametr() override { return frameValue; }
    // This manager is separate from the fixture's, so the undo tests can tell that steps land in
    // the one given to the service.
    UndoManager* undoManager() override { return &undo; }

    std::vector<Finish> finishes;
    std::vector<int64_t> progress;
    std::vector<ImagePtr> framePreviews;
    PostProcess* frame = nullptr;
    double frameValue = 5.0;
    UndoManager undo;
};

class RenderService : public ::testing::Test {
protected:
    void SetUp() override
    {
        PostProcess::global_clean();
        // The preview sizes expected below depend on this quality, such as step 2 for a 1700 ×
        // 1300 picture.
        PostProcess::g_preview_quality = 1;
        // Red, green and blue all differ, so a pixel with equal channels must come from an effect
        // and 200, 100, 50 means the source shows through.
        source = solidPicture(40, 30, {200, 100, 50});
        m.setOriginalImage(source);
        m.setUndoManager(&undo);
    }
    void TearDown() override
    {
        // Cancelling comes first, while the effects and the delegate still exist, so that no
        // preview is left working on them when the fixture is destroyed.
        m.cancelGeneratingPreview();
        PostProcess::global_clean();
    }
    // Generous deadlines: the suite runs with sanitizers on machines that may be busy.
    static constexpr int kDeadline = 60000;
    // The count is a total since the test began, so a second request waits for 2. It returns as
    // soon as the total is reached, so a test that must rule out further deliveries drains events
    // and checks the size.
    bool waitForFinishes(size_t n)
    {
        return TestSupport::spinUntil([&] { return d.finishes.size() >= n; }, kDeadline);
    }

    // Declared before the service, so that they outlive its last cancel.
    SpyEffect e;
    TestFrame frame;
    UndoManager undo;
    PostProcessesManager m;
    RecordingDelegate d;
    ImagePtr source;
};

} // namespace

TEST_F(RenderService, PreviewIsDeliveredAndReviewingTheSameEffectSkipsTheHooks)
{
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_EQ(d.finishes[0].effect, &e);
    EXPECT_TRUE(d.finishes[0].preview);
    EXPECT_EQ(d.finishes[0].before, nullptr);
    ASSERT_TRUE(d.finishes[0].result);
    EXPECT_EQ(servicePixelAt(d.finishes[0].result, 3, 3), (Rgb{25, 25, 25}));
    EXPECT_EQ(e.entered, 1);

    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    // Asking for the same effect again renders again, as the grey of 51 below proves, but neither
    // leaves nor re-enters its preview.
    EXPECT_EQ(e.entered, 1);
    EXPECT_EQ(e.exited, 0);
    EXPECT_EQ(servicePixelAt(d.finishes[1].result, 3, 3), (Rgb{51, 51, 51}));
    EXPECT_TRUE(m.isGeneratingOn()); // a delivered preview lets thumbnails run again
}

TEST_F(RenderService, FramedFullSizeRenderSplitsProgressAndNamesTheEffect)
{
    // The frame's own value differs from the delegate's 5.0, so the checks can tell which was
    // used: 2.0 would paint 40, while 5.0 paints 100. Afterwards the frame must be back at 2.0.
    frame.param_1()->setValue(2.0);
    d.frame = &frame;
    d.frameValue = 5.0;
    m.generateImageForPostProcess(&e, false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    TestSupport::drainEvents();

    ASSERT_EQ(d.finishes.size(), 1u);
    const Finish& f = d.finishes[0];
    EXPECT_EQ(f.effect, &e);
    EXPECT_FALSE(f.preview);
    ASSERT_TRUE(f.result && f.before);
    EXPECT_EQ(servicePixelAt(f.result, 0, 0), (Rgb{100, 100, 100})); // framed with the delegate's value
    EXPECT_EQ(servicePixelAt(f.before, 0, 0), (Rgb{25, 25, 25}));    // the effect's own picture
    EXPECT_DOUBLE_EQ(frame.seenParam, 5.0);
    EXPECT_DOUBLE_EQ(frame.param_1()->value(), 2.0);

    ASSERT_FALSE(d.progress.empty());
    EXPECT_EQ(d.progress.front(), 0);
    EXPECT_EQ(d.progress.back(), 100);
    for (size_t i = 1; i < d.progress.size(); ++i) EXPECT_GE(d.progress[i], d.progress[i - 1]);
    // The effect fills 0 to 80 and the frame the remaining 20, so the frame's own 50 appears as 80
    // + 50 / 5 = 90.
    EXPECT_TRUE(std::find(d.progress.begin(), d.progress.end(), 80) != d.progress.end());
    EXPECT_TRUE(std::find(d.progress.begin(), d.progress.end(), 90) != d.progress.end());
}

TEST_F(RenderService, FrameRequestedDirectlyIsNeitherFramedAgainNorMasked)
{
    // The delegate names the same frame that is requested. The result must keep the frame's own
    // parameter, 1.0 and thus grey 20; framing it again with the delegate's 5.0 would give 100.
    d.frame = &frame;
    m.setMask(halfMask(40, 30));
    m.generateImageForPostProcess(&frame, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    TestSupport::drainEvents();
    ASSERT_EQ(d.finishes.size(), 1u);
    EXPECT_EQ(d.finishes[0].effect, &frame);
    EXPECT_EQ(d.finishes[0].before, nullptr);
    EXPECT_EQ(servicePixelAt(d.finishes[0].result, 35, 5), (Rgb{20, 20, 20})); // right half not blended back
}

TEST_F(RenderService, MaskBlendsAndHidingItReturnsTheUnmaskedResultWithUndo)
{
    PostProcess* grey = m.postProcessWithName("Grayscale");
    ASSERT_NE(grey, nullptr);
    m.setMask(halfMask(40, 30));
    m.generateImageForPostProcess(grey, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    const ImagePtr masked = d.finishes[0].result;
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->pixelWidth(), 40);
    const Rgb effect = servicePixelAt(masked, 5, 5);
    EXPECT_EQ(effect[0], effect[2]);                         // grey where the mask is white
    EXPECT_EQ(servicePixelAt(masked, 35, 5), (Rgb{200, 100, 50})); // the source where it is black

    int hideChanges = 0;
    NotificationCenter::defaultCenter().addObserver(this, kPostProcessesManagerHideMaskDidChange, nullptr,
                                                    [&](const Notification&) { ++hideChanges; });
    // Drops the step that setMask registered, so the single undo below takes back the hiding and
    // not the mask.
    undo.removeAllActions();
    m.setHideMask(true);
    EXPECT_EQ(hideChanges, 1);
    m.generateImageForPostProcess(grey, true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    const Rgb right = servicePixelAt(d.finishes[1].result, 35, 5);
    EXPECT_EQ(right[0], right[2]); // the effect everywhere

    TestSupport::drainEvents(); // closes the undo group of this turn
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_FALSE(m.hideMask());
    // Undo goes through the same announcement as the direct change, hence the second count.
    EXPECT_EQ(hideChanges, 2);
    // The observer captures a local counter by reference, so it has to be removed before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(RenderService, MaskChangesRegisterOneUndoStepWithTheServicesUndoManager)
{
    int stackChanges = 0;
    NotificationCenter::defaultCenter().addObserver(this, kUndoManagerStackChanged, nullptr,
                                                    [&](const Notification&) { ++stackChanges; });
    const CIImagePtr first = halfMask(40, 30), second = halfMask(20, 15);
    m.setDelegate(nullptr); // the editor clears it after every delivery
    m.setMask(first);
    // Setting the mask already in place registers nothing, so the stack changes once for the two
    // calls.
    m.setMask(first);
    EXPECT_EQ(stackChanges, 1);
    // Ends the current undo group. Without it both masks would fall into one group, and the first
    // undo would go straight back to no mask.
    TestSupport::drainEvents();
    m.setMask(second);
    EXPECT_EQ(m.recentMask(), first);
    TestSupport::drainEvents();

    undo.undo();
    EXPECT_EQ(m.mask(), first);
    undo.undo();
    EXPECT_EQ(m.mask(), nullptr);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(m.mask(), first);

    // Without an undo manager nothing is registered, but the change is still announced.
    m.setUndoManager(nullptr);
    stackChanges = 0;
    m.setMask(second);
    m.setHideMask(true);
    EXPECT_EQ(stackChanges, 2);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(RenderService, NewMaskClearsEveryNonFrameThumbnailAndTheBackgrounds)
{
    const ImagePtr thumb = solidPicture(2, 2, {1, 2, 3});
    // Filling the thumbnails first gives the later null checks their meaning: an empty slot can
    // then only come from setting the mask.
    for (PostProcess* e : m.nonFrameProcesses()) e->setPreviewImage(thumb);
    m.setMask(halfMask(40, 30));
    for (PostProcess* e : m.nonFrameProcesses()) EXPECT_EQ(e->previewImage(), nullptr) << qPrintable(e->get_name());
}

TEST_F(RenderService, ResultsOfTwoPixelSizesGetSeparateBackgroundsThatGoWithTheSource)
{
    // 1000 × 800 at Normal quality: the preview has the full size, the thumbnail half of it.
    const ImagePtr big = solidPicture(1000, 800, {10, 200, 10});
    m.setOriginalImage(big);
    // The mask is smaller than both results, so a background belongs to the size of a result and
    // not to that of the mask.
    m.setMask(halfMask(100, 80));
    PostProcess* grey = m.postProcessWithName("Grayscale");
    m.generateImageForPostProcess(grey, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_EQ(d.finishes[0].result->pixelWidth(), 1000);

    PostProcess* poster = m.postProcessWithName("Posterize");
    // Clears any earlier thumbnail; otherwise the wait below could end before the requested one
    // was made.
    poster->setPreviewImage(nullptr);
    m.pushEffectForGenerating(poster);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return poster->previewImage() != nullptr; }, kDeadline));
    EXPECT_EQ(poster->previewImage()->pixelWidth(), 500);
    EXPECT_TRUE(m.maskCashedProperties().contains("{1000, 800}"));
    EXPECT_TRUE(m.maskCashedProperties().contains("{500, 400}"));
    EXPECT_EQ(m.maskCashedProperties().size(), 2);

    m.setOriginalImage(source);
    EXPECT_TRUE(m.maskCashedProperties().isEmpty());
}

TEST_F(RenderService, SynchronousFramingRestoresTheFramesParameter)
{
    frame.param_1()->setValue(3.0);
    // The picture is returned directly, with no events to pump. The value 4.0 applies to this call
    // only: it paints 4 × 20 = 80, and the frame then has its 3.0 back.
    const ImagePtr out = m.getFramedImageForPPFrame(&frame, 4.0, source);
    ASSERT_TRUE(out);
    EXPECT_EQ(servicePixelAt(out, 0, 0), (Rgb{80, 80, 80}));
    EXPECT_DOUBLE_EQ(frame.seenParam, 4.0);
    EXPECT_DOUBLE_EQ(frame.param_1()->value(), 3.0);
    EXPECT_TRUE(m.isGeneratingOn());
}

TEST_F(RenderService, StaleResultOfAnEarlierRunIsDropped)
{
    m.generateImageForPostProcess(&e, true, &d);
    // Let the first run finish and queue its "EndProcess" without delivering it.
    while (!e.ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    { std::lock_guard wait(e.lock()); }
    // The first run's end is queued but undelivered, since no events have been pumped since it
    // started. This request must make it obsolete: one finish with grey 51 is correct, while a 25
    // would be the stale picture.
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    TestSupport::drainEvents();
    ASSERT_EQ(d.finishes.size(), 1u);
    EXPECT_EQ(servicePixelAt(d.finishes[0].result, 0, 0), (Rgb{51, 51, 51})); // the second run's picture
}

TEST_F(RenderService, CancelledFrameStageRestoresTheFrameAndForgetsTheEarlierEffect)
{
    frame.param_1()->setValue(2.0);
    frame.hold = true;
    d.frame = &frame;
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return frame.started.load(); }, kDeadline));
    // While the frame stage runs, the frame carries the delegate's value. Cancelling puts 2.0 back
    // before it returns, as the check follows with no events pumped.
    EXPECT_DOUBLE_EQ(frame.param_1()->value(), 5.0);
    m.cancelGeneratingImage();
    EXPECT_DOUBLE_EQ(frame.param_1()->value(), 2.0);

    // The next, unframed request reports its own effect.
    d.frame = nullptr;
    PostProcess* grey = m.postProcessWithName("Grayscale");
    m.generateImageForPostProcess(grey, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    // A leftover from the cancelled framed request would show here as the earlier effect's name or
    // as a non-null before picture.
    EXPECT_EQ(d.finishes[0].effect, grey);
    EXPECT_EQ(d.finishes[0].before, nullptr);
}

TEST_F(RenderService, RunThatCannotRenderIsReportedWithoutAResult)
{
    // With no source there is nothing to render, yet the delegate still gets a finish with a null
    // result, so a caller waiting for an answer is not left hanging. The effect also stays
    // current.
    m.setOriginalImage(nullptr);
    m.generateImageForPostProcess(&e, false, &d);
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_EQ(d.finishes[0].effect, &e);
    EXPECT_EQ(d.finishes[0].result, nullptr);
    EXPECT_EQ(m.currentPostProcess(), &e);
}

TEST_F(RenderService, CancellingForgetsAnEffectOutsideTheCatalogue)
{
    e.slow = true; // outside the catalogue
    m.generateImageForPostProcess(&e, true, &d);
    m.cancelGeneratingImage();
    // An effect the catalogue does not own may be destroyed by its owner, so the service must not
    // keep pointing at it after a cancel. The catalogue's Grayscale, by contrast, stays current
    // below.
    EXPECT_EQ(m.currentPostProcess(), nullptr);
    PostProcess* grey = m.postProcessWithName("Grayscale");
    m.generateImageForPostProcess(grey, false, &d);
    m.cancelGeneratingImage();
    EXPECT_EQ(m.currentPostProcess(), grey);
    TestSupport::drainEvents();
    EXPECT_TRUE(d.finishes.empty());
}

// Memory a render cannot have, on the worker, fails that render with nothing to show, and the next
// render runs as usual.
TEST_F(RenderService, ARenderThatRunsOutOfMemoryFailsAndTheNextOneRuns)
{
    GreedyEffect greedy;
    size_t expected = 0;
    for (bool inPreparation : {true, false})
        for (bool preview : {true, false}) {
            // Labels a failure by its case: 11 and 10 fail in preparation as preview and full
            // size, 1 and 0 at the pixel.
            SCOPED_TRACE(int(inPreparation) * 10 + int(preview));
            greedy.inPreparation = inPreparation;
            m.generateImageForPostProcess(&greedy, preview, &d);
            ASSERT_TRUE(waitForFinishes(++expected));
            EXPECT_EQ(d.finishes.back().effect, &greedy);
            EXPECT_EQ(d.finishes.back().result, nullptr);
        }
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(++expected));
    ASSERT_TRUE(d.finishes.back().result);
    // Grey 25 is the spy's first run, so the failed renders left nothing behind that reached this
    // one.
    EXPECT_EQ(servicePixelAt(d.finishes.back().result, 3, 3), (Rgb{25, 25, 25}));
    // The greedy effect is local and is destroyed before TearDown cancels anything, so the service
    // is stopped while it still exists.
    m.cancelGeneratingPreview();
}

TEST_F(RenderService, AFramePreviewIsShownAroundTheReducedPictureThenDeliveredAtFullSize)
{
    // 1700 × 1300 at Normal quality has preview step 2; a 40 × 30 picture (step 1) gets one run.
    const ImagePtr large = solidPicture(1700, 1300, {200, 100, 50});
    m.setOriginalImage(large);
    m.generateImageForPostProcess(&frame, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    ASSERT_EQ(d.framePreviews.size(), 1u);
    // Step 2 halves both sides: 1700 × 1300 becomes 850 × 650. This reduced picture arrives
    // through the frame preview callback and is not counted as a finish.
    EXPECT_EQ(d.framePreviews[0]->pixelWidth(), 850);
    EXPECT_EQ(d.framePreviews[0]->pixelHeight(), 650);
    ASSERT_TRUE(d.finishes[0].result);
    EXPECT_TRUE(d.finishes[0].preview);
    EXPECT_EQ(d.finishes[0].result->pixelWidth(), 1700);
    EXPECT_EQ(d.finishes[0].result->pixelHeight(), 1300);
    EXPECT_TRUE(m.isGeneratingOn());

    // Another request while the full-size frame is drawn replaces it: only its own result comes.
    frame.holdAbove = 1000;
    m.generateImageForPostProcess(&frame, true, &d);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return d.framePreviews.size() == 2; }, kDeadline));
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(2));
    TestSupport::drainEvents();
    ASSERT_EQ(d.finishes.size(), 2u);
    EXPECT_EQ(d.finishes[1].effect, &e);

    m.setOriginalImage(source);
    m.generateImageForPostProcess(&frame, true, &d);
    ASSERT_TRUE(waitForFinishes(3));
    // The small picture needs no reduced stage, so the count stays at the two previews from
    // before. At 40 wide it is also below the hold limit.
    EXPECT_EQ(d.framePreviews.size(), 2u);
    EXPECT_EQ(d.finishes[2].result->pixelWidth(), 40);
}

// Spare full-size buffers kept between renders go back once the service has had no run for a
// while.
TEST_F(RenderService, KeptBuffersAreGivenBackOnceTheServiceIsIdle)
{
    const size_t large = size_t(8) << 20;
    // Allocating 8 MiB and returning it at once leaves a spare buffer, so the final zero shows a
    // real release and not a pool that was empty throughout.
    releasePixelBuffer(allocatePixelBuffer(large));
    ASSERT_GE(sparePixelBufferBytes(), large);
    // Read before the render, so the wait below ends only on a release that happens after this
    // point.
    const uint64_t before = m.idleReleases();
    m.generateImageForPostProcess(&e, true, &d);
    ASSERT_TRUE(waitForFinishes(1));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return m.idleReleases() > before; }, kDeadline));
    EXPECT_EQ(sparePixelBufferBytes(), 0u);
}
