/*
 * Tests the per-pixel effect path and the static working bitmap that effects share. A test builds
 * a picture whose colours encode coordinates, runs a counting effect on a worker thread, and waits
 * until a recorder has seen the end or cancel notification before it reads any results. The
 * bitmap, its preview sizes and the preview quality are static, so the fixture cleans them around
 * each test. Within a test the recorder must exist before the run starts, and the effect must
 * outlive the worker.
 */
#include "Foundation/NotificationCenter.h"
#include "Additional/NotificationNames.h"
#include "Foundation/ScreenInfo.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include "support/TestSupport.h"
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Red holds x and green holds y, so a wrong offset shows up as a wrong colour. Both are scaled by
// alpha and wrap at 256: opaque x = 300 gives 44, and x = 10 at alpha 128 gives 1280 / 255 = 5.
ImagePtr picture(int w, int h, uint8_t alpha = 255)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = alpha;
            p[1] = uint8_t(x * alpha / 255 % 256);
            p[2] = uint8_t(y * alpha / 255 % 256);
            p[3] = 0;
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Returns one fixed colour for every pixel and records how the run called it. The switches and
// fields are set by the test before the run starts, and the counts are read after it has ended.
class TestEffect : public PostProcess {
public:
    QString get_name() override { return name; }
    unsigned passes() override { return nPasses; }
    rgb_t process_pixel_x(const RenderRun&, int x, int y, int pass) override
    {
        ++calls;
        // A preview should visit only multiples of its sampling step. The default step of 1
        // accepts every coordinate.
        if (!(x % step == 0 && y % step == 0)) offGrid = true;
        passesSeen.insert(pass);
        // Holds the worker inside this pixel until its thread is cancelled, and reached tells the
        // test that it got here. With the gate set, a run that nobody cancels never returns.
        if (gate) {
            reached = true;
            while (!WorkerThread::currentIsCancelled()) std::this_thread::yield();
        }
        return colour;
    }
    void before_pass(int) override { ++beforePasses; }
    void after_pass(int) override { ++afterPasses; }
    void process_ended() override { ended = true; }
    PostProcessParameter* param_1() override { return withParams ? makeParam(m_param_1, "Amount", 0, 1, 0.7) : nullptr; }
    PostProcessParameter* param_2() override { return withParams2 ? makeParam(m_param_2, "Size", 0, 10, 5) : nullptr; }

    QString name = "Test Effect";
    unsigned nPasses = 1;
    rgb_t colour{0.5f, 0.5f, 0.5f};
    int step = 1;
    // Atomic because the worker writes these while the test thread may be polling them. The plain
    // fields below have no such protection, so they are read only once the end has been announced.
    std::atomic<int> calls{0};
    std::atomic<bool> offGrid{false}, ended{false}, gate{false}, reached{false};
    QSet<int> passesSeen;
    int beforePasses = 0, afterPasses = 0;
    bool withParams = false, withParams2 = false;
};

// Collects the notifications of whichever effect sends them, since no sender is given. The
// handlers capture this, so a Recorder has to stay where it was built; a copy would receive
// nothing.
struct Recorder {
    std::vector<long> progress;
    int ends = 0, cancels = 0;
    Notification lastEnd;
    Recorder()
    {
        auto& nc = NotificationCenter::defaultCenter();
        nc.addObserver(this, kProgressChangedNotification, nullptr,
                       [this](const Notification& n) { progress.push_back(long(n.object.toLongLong())); });
        nc.addObserver(this, kEndProcessNotification, nullptr, [this](const Notification& n) {
            ++ends;
            lastEnd = n;
        });
        nc.addObserver(this, kProcessCancelledNotification, nullptr, [this](const Notification&) { ++cancels; });
    }
    // One call drops all three registrations, because they share this as their observer.
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(this); }
};

// A run on a worker. The effect belongs to the test, and the worker still touches it after its
// end is announced, so the run's end waits for the thread itself.
struct WorkerRun {
    // Locals are destroyed in reverse order, so a WorkerRun declared after its effect waits for
    // the thread while the effect is still alive. Dropping the returned value would make that wait
    // happen at once, inside the statement that started the run.
    std::shared_ptr<WorkerThread::State> state;
    ~WorkerRun() { state->waitFinished(); }
};

// Runs the effect on a worker as the render service does.
[[nodiscard]] WorkerRun start(TestEffect& e, const ImagePtr& img, bool preview, bool small = false)
{
    // Everything is set before the thread starts, so the worker sees a settled effect. Silence
    // follows the preview flag, which is why preview runs started here report no progress.
    e.prepare(img);
    e.set_preview_mode(preview);
    e.setIsSmallPreview(small);
    e.set_silent_mode(preview);
    return WorkerRun{WorkerThread::start([&e] { e.process(); })};
}

class PostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier build would otherwise survive, since building again keeps the first picture.
        // Quality is reset as well because tests change it and TearDown leaves it alone.
        PostProcess::global_clean();
        PostProcess::g_preview_quality = 1;
    }
    void TearDown() override { PostProcess::global_clean(); }
};

} // namespace

TEST_F(PostProcessTest, WorkedSizesForEveryQualityAndTheThumbnail)
{
    struct Row {
        int w, h;
        // The arrays are indexed by preview quality, 0 to 2. The thumbnail has single values
        // because quality must not affect it.
        int step[3], pw[3], ph[3];
        int tstep, tw, th;
    };
    // Sizes are the side divided by the step, rounded up, so that the last partial step still gets
    // a pixel. In the first row 4000 / 7 = 571.4 gives 572 thumbnail columns, and 3000 / 7 = 428.6
    // gives 429 rows.
    const Row rows[] = {
        {4000, 3000, {6, 5, 3}, {667, 800, 1334}, {500, 600, 1000}, 7, 572, 429},
        {3000, 4000, {4, 3, 2}, {750, 1000, 1500}, {1000, 1334, 2000}, 6, 500, 667},
        {4000, 2000, {4, 3, 2}, {1000, 1334, 2000}, {500, 667, 1000}, 5, 800, 400},
        {1000, 1000, {1, 1, 1}, {1000, 1000, 1000}, {1000, 1000, 1000}, 2, 500, 500},
        {1920, 1080, {2, 1, 1}, {960, 1920, 1920}, {540, 1080, 1080}, 2, 960, 540},
    };
    for (const Row& r : rows) {
        for (int q = 0; q < 3; ++q) {
            PostProcess::g_preview_quality = q;
            const auto g = PostProcess::bufferGeometry(r.w, r.h);
            EXPECT_EQ(g.previewStep, r.step[q]) << r.w << "x" << r.h << " q" << q;
            EXPECT_EQ(g.previewWidth, r.pw[q]) << r.w << "x" << r.h << " q" << q;
            EXPECT_EQ(g.previewHeight, r.ph[q]) << r.w << "x" << r.h << " q" << q;
            EXPECT_EQ(g.thumbnailStep, r.tstep);
            EXPECT_EQ(g.thumbnailWidth, r.tw);
            EXPECT_EQ(g.thumbnailHeight, r.th);
        }
    }
    // A real build takes the same sizes.
    PostProcess::g_preview_quality = 0;
    ASSERT_TRUE(PostProcess::global_pre_init(Image::fromPixels(std::vector<uint8_t>(1920 * 1080 * 4, 255), 1920, 1080)));
    EXPECT_EQ(PostProcess::g_preview_step_x, 2);
    EXPECT_EQ(PostProcess::g_preview_w, 960);
    EXPECT_EQ(PostProcess::g_preview_h, 540);
    EXPECT_EQ(PostProcess::g_small_preview_step_x, 2);
    EXPECT_EQ(PostProcess::g_small_preview_w, 960);
    PostProcess::g_preview_quality = 7; // out of range reads as Normal
    EXPECT_EQ(PostProcess::getPreviewSize(), QSizeF(800, 600));
}

TEST_F(PostProcessTest, PreviewAndThumbnailOfAnExtremeShapeStaySmall)
{
    // Sampled by its short side alone, such a picture would preview and thumbnail at full size:
    // a kilobyte file of 4 × 7327147 pixels then held a 117 MB thumbnail for every effect.
    const QSize shapes[] = {{4, 7327147}, {3, 5000000}, {1000000, 1}, {400000, 1}, {70000, 2}};
    for (const QSize& s : shapes) {
        for (int q = 0; q < 3; ++q) {
            PostProcess::g_preview_quality = q;
            const QSizeF bound = PostProcess::getPreviewSize();
            const auto g = PostProcess::bufferGeometry(s.width(), s.height());
            const double previewArea = double(g.previewWidth) * g.previewHeight;
            const double thumbnailArea = double(g.thumbnailWidth) * g.thumbnailHeight;
            // The limit is loose, at sixteen times the bound. For 800 by 600 that is 7,680,000
            // pixels, while 4 × 7327147 at full size would be 29,308,588. The one-pixel-high
            // shapes are below it even at full size, so for them the index checks below matter
            // more.
            EXPECT_LE(previewArea, 16 * bound.width() * bound.height()) << s.width() << "x" << s.height() << " q" << q;
            EXPECT_LE(thumbnailArea, 16 * 450.0 * 400.0) << s.width() << "x" << s.height();
            // Every sampled pixel still lands inside its buffer.
            EXPECT_LT((s.width() - 1) / g.previewStep, g.previewWidth);
            // The last sampled index is (side - 1) / step, which stays below the buffer size only
            // if that size was rounded up.
            EXPECT_LT((s.height() - 1) / g.previewStep, g.previewHeight);
            EXPECT_LT((s.width() - 1) / g.thumbnailStep, g.thumbnailWidth);
            EXPECT_LT((s.height() - 1) / g.thumbnailStep, g.thumbnailHeight);
        }
    }
}

TEST_F(PostProcessTest, BuildKeepsTheFirstPictureUntilCleaned)
{
    ASSERT_TRUE(PostProcess::global_pre_init(picture(8, 4)));
    // The second build reports success but changes nothing: the width stays 8 and a row stays 8 ×
    // 4 = 32 bytes. A new picture needs global_clean first.
    ASSERT_TRUE(PostProcess::global_pre_init(picture(16, 16)));
    EXPECT_EQ(PostProcess::g_width, 8);
    EXPECT_EQ(PostProcess::g_bypr, 32);
    PostProcess::global_clean();
    PostProcess::global_clean(); // cleaning twice is harmless
    EXPECT_FALSE(PostProcess::g_global_pre_inited);
    EXPECT_EQ(PostProcess::resultImageFromCurrentDataType(0), nullptr);
}

TEST_F(PostProcessTest, SwapMakesThePreviewTheWorkingBitmap)
{
    ASSERT_TRUE(PostProcess::global_pre_init(picture(2000, 1000)));
    // Read before the swap, so that the comparison does not depend on what the swap leaves in the
    // preview statics.
    const int pw = PostProcess::g_preview_w, ph = PostProcess::g_preview_h;
    ASSERT_TRUE(PostProcess::updateContextForPreviewData());
    EXPECT_EQ(PostProcess::g_width, pw);
    EXPECT_EQ(PostProcess::g_height, ph);
    EXPECT_EQ(PostProcess::gp_preview_buf, nullptr);
    // The first swap used up the preview buffer, so a second one has nothing to take and returns
    // false.
    EXPECT_FALSE(PostProcess::updateContextForPreviewData());
    ImagePtr r = PostProcess::resultImageFromCurrentDataType(1); // falls back to the working bitmap
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelWidth(), pw);
}

TEST_F(PostProcessTest, ResultImageHalvesItsPointSizeOnRetina)
{
    ASSERT_TRUE(PostProcess::global_pre_init(picture(1001, 751)));
    EXPECT_EQ(PostProcess::resultImageFromCurrentDataType(0)->size(), QSizeF(1001, 751));
    ScreenInfo::setBackingScaleFactor(2);
    ImagePtr r = PostProcess::resultImageFromCurrentDataType(0);
    // Restored before the checks because the factor is global. The image keeps its halved size
    // afterwards, so the size is fixed when the image is made: 1001 / 2 becomes 500 and 751 / 2
    // becomes 375, both rounded down.
    ScreenInfo::setBackingScaleFactor(1);
    EXPECT_EQ(r->size(), QSizeF(500, 375));
    EXPECT_EQ(r->pixelWidth(), 1001);
}

TEST_F(PostProcessTest, FullSizeRunReportsProgressAndAdoptsItsOutput)
{
    Recorder rec;
    TestEffect e;
    e.colour = {1.2f, -0.1f, 0.5f};
    WorkerRun run = start(e, picture(1000, 500), false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
    // Lets notifications that are still queued arrive, so the progress list is complete before it
    // is examined.
    TestSupport::drainEvents();
    ASSERT_GE(rec.progress.size(), 4u);
    EXPECT_EQ(rec.progress[0], 0);
    EXPECT_EQ(rec.progress[1], 0);
    EXPECT_EQ(rec.progress.back(), 100);
    // Starts at 2 because the first two reports are both 0; from there each must be larger than
    // the one before.
    for (size_t i = 2; i < rec.progress.size(); ++i) EXPECT_GT(rec.progress[i], rec.progress[i - 1]);
    EXPECT_EQ(rec.lastEnd.sender, &e);
    const RunResult result = rec.lastEnd.object.value<RunResult>();
    EXPECT_FALSE(result.failed);
    EXPECT_FALSE(result.ownFunction);
    EXPECT_EQ(e.calls, 1000 * 500);
    ImagePtr out = PostProcess::resultImageFromCurrentDataType(0);
    ASSERT_TRUE(out && result.image);
    // A finished full-size run hands over its image and also makes the same pixels the new working
    // bitmap.
    EXPECT_EQ(result.image->pixels(), out->pixels());
    const uint8_t* p = out->data() + (7 + 3 * 1000) * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255); // 1.2 clamps to 255
    EXPECT_EQ(p[2], 0);   // -0.1 clamps to 0
    EXPECT_EQ(p[3], 127); // 0.5 × 255 truncates
    // The run resets the effect when it ends: preview mode, percentage and source picture are all
    // cleared, so another run has to prepare it again.
    EXPECT_FALSE(e.isPreviewMode());
    EXPECT_EQ(e.get_complete_precent(), 0);
    EXPECT_EQ(e.sourceImage(), nullptr);
}

TEST_F(PostProcessTest, PreviewRunVisitsTheGridAndLeavesTheBitmap)
{
    Recorder rec;
    TestEffect e;
    e.step = 5;
    // Quality must be set before the build, which is when the preview step is worked out. The step
    // of 5 given to the effect has to match it, as asserted below.
    PostProcess::g_preview_quality = 0;
    ImagePtr img = Image::fromPixels(std::vector<uint8_t>(size_t(3200) * 2400 * 4, 200), 3200, 2400);
    ASSERT_TRUE(PostProcess::global_pre_init(img));
    ASSERT_EQ(PostProcess::g_preview_step_x, 5);
    std::vector<uint8_t> before(PostProcess::gp_data, PostProcess::gp_data + size_t(3200) * 2400 * 4);
    WorkerRun run = start(e, img, true);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
    TestSupport::drainEvents();
    // One call per sampled pixel: 3200 / 5 = 640 columns and 2400 / 5 = 480 rows.
    EXPECT_EQ(e.calls, 640 * 480);
    EXPECT_FALSE(e.offGrid);
    EXPECT_TRUE(rec.progress.empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), PostProcess::gp_data));
    ImagePtr prev = PostProcess::resultImageFromCurrentDataType(1);
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->pixelWidth(), 640);
    // The red byte of preview pixel (3, 2), one past its alpha. The value 0.5 × 255 = 127.5 is
    // truncated to 127.
    EXPECT_EQ(prev->data()[(3 + 2 * 640) * 4 + 1], 127);
}

// The working bitmap is the picture's own bytes, not a copy; nothing may write them through it.
TEST_F(PostProcessTest, WorkingBitmapSharesThePictureAndNeverWritesIt)
{
    ImagePtr img = picture(300, 200);
    const std::vector<uint8_t> original = img->pixels();
    ASSERT_TRUE(PostProcess::global_pre_init(img));
    EXPECT_EQ(PostProcess::gp_data, img->data());

    // Asking for a writable bitmap gives separate memory with the same contents, so the write
    // below cannot reach the picture.
    uint8_t* writable = PostProcess::writableWorkingBitmap();
    ASSERT_TRUE(writable);
    EXPECT_NE(writable, img->data());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), writable));
    std::fill_n(writable, 4, uint8_t(9));
    EXPECT_EQ(img->pixels(), original);

    Recorder rec;
    TestEffect e;
    {
        // The inner scope ends the worker before the bitmap is compared and cleaned.
        WorkerRun run = start(e, img, false);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
    }
    TestSupport::drainEvents();
    EXPECT_EQ(img->pixels(), original);
    // The run's output has become the working bitmap, so it no longer points into the picture.
    ASSERT_NE(PostProcess::gp_data, img->data());

    // Held only by the working bitmap once the caller lets it go.
    PostProcess::global_clean();
    // A bare address keeps nothing alive. Once transient is gone, the working bitmap itself must
    // be holding the picture for the read below to be valid.
    const uint8_t* held = nullptr;
    {
        ImagePtr transient = picture(64, 48);
        ASSERT_TRUE(PostProcess::global_pre_init(transient));
        held = transient->data();
    }
    EXPECT_EQ(PostProcess::gp_data, held);
    EXPECT_EQ(PostProcess::gp_data[(5 + 7 * 64) * 4 + 1], 5); // still readable
}

TEST_F(PostProcessTest, TransparentPixelsStayEmptyAndAlphaIsKept)
{
    for (uint8_t alpha : {uint8_t(0), uint8_t(128)}) {
        // Without this the second round would still work on the bitmap of the first, with alpha 0.
        PostProcess::global_clean();
        Recorder rec;
        TestEffect e;
        e.colour = {1, 1, 1};
        WorkerRun run = start(e, picture(20, 10, alpha), false);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
        ImagePtr out = PostProcess::resultImageFromCurrentDataType(0);
        // Pixel 23 is (3, 1) in a picture 20 wide. At alpha 0 the effect's white is dropped and
        // the bytes stay 0; at alpha 128 the colour is stored as 255, not scaled down by the
        // alpha.
        const uint8_t* p = out->data() + 4 * 23;
        EXPECT_EQ(p[0], alpha);
        EXPECT_EQ(p[1], alpha ? 255 : 0);
        EXPECT_EQ(p[3], alpha ? 255 : 0);
    }
}

TEST_F(PostProcessTest, NotANumberGivesZeroAndTwoPassesSeeEachPass)
{
    Recorder rec;
    TestEffect e;
    e.nPasses = 2;
    e.colour = {std::nanf(""), 0.25f, INFINITY};
    WorkerRun run = start(e, picture(30, 20), false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
    EXPECT_EQ(e.passesSeen, (QSet<int>{0, 1}));
    // before_pass runs once per pass, unlike after_pass below.
    EXPECT_EQ(e.beforePasses, 2);
    EXPECT_EQ(e.afterPasses, 60); // once per column of each pass
    ImagePtr out = PostProcess::resultImageFromCurrentDataType(0);
    const uint8_t* p = out->data();
    // Not a number becomes 0, 0.25 × 255 = 63.75 truncates to 63, and infinity clamps to 255.
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 63);
    EXPECT_EQ(p[3], 255);
}

TEST_F(PostProcessTest, CancelMidRunKeepsTheBitmapAndEndsTheEffect)
{
    Recorder rec;
    TestEffect e;
    ImagePtr img = picture(200, 100);
    ASSERT_TRUE(PostProcess::global_pre_init(img));
    uint8_t* bitmapBefore = PostProcess::gp_data;
    std::vector<uint8_t> before(bitmapBefore, bitmapBefore + 200 * 100 * 4);
    // Set before the start, so the very first pixel is held and the cancel is sure to land in the
    // middle of the run.
    e.gate = true;
    WorkerRun run = start(e, img, false);
    while (!e.reached) std::this_thread::yield();
    run.state->cancelled = true;
    { std::lock_guard wait(e.lock()); } // the service waits for a cancelled run like this
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.cancels == 1; }));
    TestSupport::drainEvents();
    // A cancelled run announces the cancel in place of an end, yet process_ended is still called.
    // The single call shows that no further pixel was computed after the held one.
    EXPECT_EQ(rec.ends, 0);
    EXPECT_TRUE(e.ended);
    EXPECT_EQ(e.calls, 1);
    // Both the address and the bytes are compared, so neither a replaced bitmap nor a partly
    // written one would pass.
    EXPECT_EQ(PostProcess::gp_data, bitmapBefore);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), PostProcess::gp_data));
}

// The editor cleans the working bitmap right after a cancel that may have restarted the thumbnail
// queue: a run already in flight keeps the pixels it reads and the buffer it writes, and its
// output does not become the working bitmap of the cleaned state.
TEST_F(PostProcessTest, CleaningWhileARunIsInFlightLeavesTheRunItsPixels)
{
    // Stops at the first pixel until released, then swaps red and blue. Pixel (5, 7) is red 5,
    // green 7, blue 0 and returns 0, 7/255, 5/255, so an untouched copy of the source cannot pass
    // for a correct result.
    struct Held : PostProcess {
        std::atomic<bool> reached{false}, released{false};
        rgb_t process_pixel_x(const RenderRun& run, int x, int y, int) override
        {
            if (x == 0 && y == 0) {
                reached = true;
                while (!released) std::this_thread::yield();
            }
            const uint8_t* p = run.at(x, y);
            return {p[3] / 255.0f, p[2] / 255.0f, p[1] / 255.0f};
        }
    };
    const ImagePtr pic = picture(64, 48);
    for (RunMode mode : {RunMode::FullSize, RunMode::Preview, RunMode::Thumbnail}) {
        SCOPED_TRACE(int(mode));
        Held e;
        // The reference image is rendered with the hold open, since this call runs on the test
        // thread and nobody else could release it.
        e.released = true;
        const ImagePtr expected = e.render(e.makeRun(pic, mode)).image;
        ASSERT_TRUE(expected);
        e.released = false;
        e.reached = false;

        Recorder rec;
        e.prepare(pic);
        e.set_preview_mode(mode != RunMode::FullSize);
        e.setIsSmallPreview(mode == RunMode::Thumbnail);
        e.set_silent_mode(true);
        // The run is made before the clean and captured by value, so the worker shares ownership
        // of it and does not depend on the static bitmap.
        const std::shared_ptr<const RenderRun> run = e.makeWorkingBitmapRun();
        WorkerRun worker{WorkerThread::start([&e, run] { e.process(*run); })};
        ASSERT_TRUE(TestSupport::spinUntil([&] { return e.reached.load(); }));
        PostProcess::global_clean();
        e.released = true;
        ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
        const RunResult result = rec.lastEnd.object.value<RunResult>();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixels(), expected->pixels());
        // The late output must not bring the cleaned state back, not even for a full-size run,
        // which would normally be adopted.
        EXPECT_FALSE(PostProcess::g_global_pre_inited);
        EXPECT_EQ(PostProcess::gp_data, nullptr);
    }
}

TEST_F(PostProcessTest, ARunThatCannotBuildStillEndsAndSaysItFailed)
{
    Recorder rec;
    TestEffect e;
    WorkerRun run = start(e, nullptr, false); // no picture: no working bitmap can be built
    ASSERT_TRUE(TestSupport::spinUntil([&] { return rec.ends == 1; }));
    EXPECT_TRUE(rec.lastEnd.object.value<RunResult>().failed);
    EXPECT_EQ(e.calls, 0);
}

TEST_F(PostProcessTest, BaseAnswersOfTheEffectInterface)
{
    ASSERT_TRUE(PostProcess::global_pre_init(picture(1001, 751)));
    TestEffect e;
    // The centre is half the bitmap size in whole pixels: 1001 / 2 = 500 and 751 / 2 = 375.
    EXPECT_EQ(e.newEffectCenter(), QPointF(500, 375));
    PostProcess base;
    EXPECT_EQ(base.get_name(), "Noname");
    EXPECT_EQ(base.get_categorie(), "Uncategorized");
    EXPECT_EQ(base.passes(), 1u);
    const RenderRun run = base.makeRun(picture(1001, 751), RunMode::FullSize);
    rgb_t c = base.process_pixel_x(run, 10, 0, 0); // pixel red 10 → 20/255
    EXPECT_NEAR(c.r, 20.0f / 255.0f, 1e-6);
    // A coordinate outside the picture gives black.
    rgb_t out = base.process_pixel_x(run, -1, 0, 0);
    EXPECT_EQ(out.r + out.g + out.b, 0);
    EXPECT_EQ(PostProcess::clampMyPixel(2, 0, 1), 1);
    float px[3] = {-1, 0.5f, 3};
    PostProcess::clapmPixel(px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 1);

    PostProcessParameter p("Size", 0.5, 1, 0.7);
    EXPECT_DOUBLE_EQ(p.value(), 0.7);
    p.setValue(0.6);
    // The value is mirrored within its range: 0.5 + 1 - 0.6 = 0.9.
    EXPECT_FLOAT_EQ(p.get_inverted_value(), 0.9f);
}

TEST_F(PostProcessTest, FavouritesAndSavedSlidersUseTheNamedKeys)
{
    auto& d = UserDefaults::standard();
    TestEffect e;
    e.name = "Neon Light";
    e.withParams = true;
    // Only the address of token is used, as the key to add and remove the observer.
    int seen = 0, token;
    NotificationCenter::defaultCenter().addObserver(&token, kPostProcessFavoriteStateDidChange, &e,
                                                    [&](const Notification&) { ++seen; });
    e.on_add_to_fav();
    EXPECT_TRUE(d.boolForKey("Neon Light_fav"));
    EXPECT_EQ(seen, 1);
    NotificationCenter::defaultCenter().removeObserver(&token);

    // Slider keys replace the space in the name with an underscore, while the favourite key above
    // keeps it.
    d.setObject(0.25, "Neon_LightPostProcessParam_1");
    d.setObject(9.0, "Neon_LightPostProcessParam_2");
    e.on_preview_entered();
    EXPECT_DOUBLE_EQ(e.param_1()->value(), 0.25);
    // The second slider appears only now, so its saved 9.0 is picked up by this load and not by
    // the earlier one.
    e.withParams2 = true;
    e.loadParametrs();
    EXPECT_DOUBLE_EQ(e.param_2()->value(), 9.0);
    // Resetting restores the default values and also deletes the saved keys, so a later load
    // cannot bring the old values back.
    e.resetParametrs();
    EXPECT_DOUBLE_EQ(e.param_1()->value(), 0.7);
    EXPECT_FALSE(d.hasKey("Neon_LightPostProcessParam_1"));
    EXPECT_FALSE(d.hasKey("Neon_LightPostProcessParam_2"));

    TestEffect none; // no first parameter: nothing is read even if a second exists
    none.name = "Neon Light";
    none.withParams2 = true;
    d.setObject(3.0, "Neon_LightPostProcessParam_2");
    none.loadParametrs();
    EXPECT_DOUBLE_EQ(none.param_2()->value(), 5.0);
}

TEST_F(PostProcessTest, ThumbnailChangeIsAnnouncedOnce)
{
    TestEffect e;
    int seen = 0, token;
    NotificationCenter::defaultCenter().addObserver(&token, kPostProcessPreviewImageDidChangeNotification, &e,
                                                    [&](const Notification&) { ++seen; });
    ImagePtr img = picture(2, 2);
    e.setPreviewImage(img);
    // Setting the same image again is no change, so observers are not told a second time.
    e.setPreviewImage(img);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(e.previewImage(), img);
    NotificationCenter::defaultCenter().removeObserver(&token);
}

TEST_F(PostProcessTest, VisibilityAndWeightsPersistPerName)
{
    auto& store = SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager();
    // The store is shared and persistent, so entries left by earlier use are cleared first. A name
    // it does not know reads as visible with weight 0.
    store.resetToDefaults();
    EXPECT_FALSE(store.isHiddenForPPName("Never Stored"));
    EXPECT_EQ(store.weightForPPName("Never Stored"), 0u);
    EXPECT_EQ(store.weightInCategoryForPPName("Never Stored"), 0u);
    TestEffect e;
    e.name = "Sepia";
    e.setWeight(4);
    e.setHidden(true);
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.dictionaryForKey("SortHidePPSupportManagerWeightDictionary").value("Sepia").toULongLong(), 4u);
    // The overall weight and the weight within a category are kept apart, so setting one leaves
    // the other empty.
    EXPECT_TRUE(d.dictionaryForKey("SortHidePPSupportManagerCategoriesWeightDictionary").isEmpty());
    EXPECT_TRUE(e.isHidden());
    store.resetToDefaults();
    // The effect asks the store each time, so a reset shows at once on an effect that already
    // exists.
    EXPECT_FALSE(e.isHidden());
    EXPECT_EQ(e.weight(), 0u);
    EXPECT_FALSE(d.hasKey("SortHidePPSupportManagerWeightDictionary"));
}
