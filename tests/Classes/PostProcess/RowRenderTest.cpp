// The row-by-row render on every core against the column-by-column visit on one thread.
#include "Foundation/Random.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Parallel.h"
#include "Foundation/WorkerThread.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "Graphics/PixelBuffer.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/Additional/Lanes.h"
#include "Classes/PostProcess/PostProcesses/BuiltBundle.h"
#include "support/Photograph.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// One run of `e` on `source`: full size, preview or thumbnail; answers the output bytes.
std::vector<uint8_t> renderOnce(PostProcess& e, const ImagePtr& source, int mode, bool rows)
{
    PostProcess::g_rows_in_parallel = rows;
    // Effects that draw their random numbers in the preparation step (the mosaic's seed points)
    // must start both paths from the same draws.
    lvrand::reseed();
    const RunMode modes[3] = {RunMode::FullSize, RunMode::Preview, RunMode::Thumbnail};
    ImagePtr out = e.render(e.makeRun(source, modes[mode])).image;
    PostProcess::g_rows_in_parallel = true;
    return out ? out->pixels() : std::vector<uint8_t>{};
}

// An opaque picture of random colour bytes.
ImagePtr randomColours(int w, int h, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        px[i] = i % 4 == 0 ? 255 : uint8_t(seed >> 24);
    }
    return Image::fromPixels(std::move(px), w, h);
}

class RowProbe : public PostProcess {
public:
    bool is_row_parallel() override { return true; }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override
    {
        (void)pass;
        if (x == 0) {
            std::lock_guard l(m);
            threads.insert(std::this_thread::get_id());
            if (cancelled) ++rowsAfterCancel;
            if (y == cancelAtRow) {
                cancelled = true;
                WorkerThread::current()->cancelled = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const uint8_t* p = run.data + (size_t(x) + size_t(y) * run.width) * 4;
        return {p[3] / 255.0f, p[2] / 255.0f, p[1] / 255.0f};
    }
    void process_ended() override { ended = true; }

    std::mutex m;
    std::set<std::thread::id> threads;
    int cancelAtRow = -1;
    bool cancelled = false;
    int rowsAfterCancel = 0;
    bool ended = false;
};

} // namespace

TEST(RowRender, EveryRowParallelEntryGivesTheBytesOfTheColumnVisit)
{
    useBuiltBundle();
    // Every entry in a preview at step 1, which visits every pixel; the entry stays in preview, so
    // a texture is read once for both paths. Full size, and a thumbnail at step 2 where rows and
    // columns are skipped, for a few kinds of formula (the vectorised grey among them).
    const ImagePtr small = photograph(131, 97);
    const ImagePtr large = photograph(1001, 803);
    // A portrait picture reads a landscape texture across (transposed).
    const ImagePtr portrait = photograph(97, 131);
    const std::set<QString> stepped = {"Grayscale", "Black and White", "Vignette 1", "Lauderdale", "Atlantic Beach",
                                       "Hue Green", "Stencil Poster Red", "Stencil Graffiti Red", "Sepia",
                                       "Color Reprint", "Mosaic 1", "Dixon", "Kenai", "Linocut", "Alien Skin"};
    int checked = 0;
    for (const CatalogueRow& row : catalogueRows()) {
        std::unique_ptr<PostProcess> e = row.make(row.position);
        if (!e->is_row_parallel()) continue;
        ++checked;
        std::vector<std::pair<const ImagePtr*, int>> runs = {{&small, 1}};
        if (stepped.count(e->get_name())) runs.insert(runs.end(), {{&small, 0}, {&large, 2}, {&portrait, 1}});
        e->on_preview_entered();
        for (const auto& [picture, mode] : runs) {
            const std::vector<uint8_t> columns = renderOnce(*e, *picture, mode, false);
            const std::vector<uint8_t> rows = renderOnce(*e, *picture, mode, true);
            ASSERT_FALSE(columns.empty());
            ASSERT_TRUE(columns == rows) << qPrintable(e->get_name()) << " in mode " << mode;
        }
        e->on_preview_exit();
    }
    EXPECT_GT(checked, 0);
}

// Photograph-sized pictures at full size and as a preview: long rows leave room for the vector
// blocks of a row entry, and random colour bytes reach the roundings where a formula compiled two
// ways could part (optimised builds vectorise the per-pixel function differently from the row).
TEST(RowRender, EveryRowParallelEntryOnPhotographsGivesTheBytesOfTheColumnVisit)
{
    useBuiltBundle();
    const ImagePtr pictures[] = {photograph(451, 300), randomColours(451, 300, 3)};
    std::vector<QString> differ;
    for (const CatalogueRow& row : catalogueRows()) {
        std::unique_ptr<PostProcess> e = row.make(row.position);
        if (!e->is_row_parallel()) continue;
        for (const ImagePtr& picture : pictures)
            for (int mode : {0, 1}) {
                if (mode == 1) e->on_preview_entered();
                const std::vector<uint8_t> columns = renderOnce(*e, picture, mode, false);
                const std::vector<uint8_t> rows = renderOnce(*e, picture, mode, true);
                ASSERT_FALSE(columns.empty()) << qPrintable(e->get_name());
                size_t n = 0, first = 0;
                for (size_t i = 0; i < columns.size() && i < rows.size(); ++i)
                    if (columns[i] != rows[i] && !n++) first = i;
                if (n || columns.size() != rows.size())
                    differ.push_back(QStringLiteral("%1 (mode %2): %3 bytes, the first at pixel %4 byte %5: %6 by columns, %7 by rows")
                                         .arg(e->get_name()).arg(mode).arg(n).arg(first / 4).arg(first % 4)
                                         .arg(columns[first]).arg(rows[first]));
                if (mode == 1) e->on_preview_exit();
            }
    }
    EXPECT_TRUE(differ.empty()) << qPrintable(QStringList(differ.begin(), differ.end()).join('\n'));
}

// Row functions built for AVX-512, AVX2 and the base instruction set give the bytes of the
// column visit either way: the texture blends on landscape and portrait pictures (the texture read
// across) and at a preview's step, the hue turns and the displaced bilinear reads.
TEST(RowRender, VectorRowsGiveTheColumnBytesWithAndWithoutAvx2)
{
    useBuiltBundle();
    const ImagePtr landscape = randomColours(203, 131, 7);
    const ImagePtr portrait = photograph(97, 131);
    const std::set<QString> names = {"Vignette 1", "Old TV", "Vintage", "Vintage Red", "Vintage Green", "Vintage Blue",
                                     "Vintage Grayscale", "Lauderdale", "Vignette White 1", "Monterey", "Hue Red",
                                     "Hue Blue", "False Mirror 1", "False Mirror 2", "Rippled Glass Dotted"};
    const bool avx2 = lanes::g_avx2, avx512 = lanes::g_avx512;
    int checked = 0;
    for (const CatalogueRow& row : catalogueRows()) {
        std::unique_ptr<PostProcess> e = row.make(row.position);
        if (!names.count(e->get_name())) continue;
        ++checked;
        // The base build, AVX2, AVX-512, as far as the processor has them.
        for (const int level : {0, 1, 2}) {
            lanes::g_avx2 = level >= 1 && avx2;
            lanes::g_avx512 = level >= 2 && avx512;
            for (const ImagePtr* picture : {&landscape, &portrait})
                for (int mode : {0, 1, 2}) {
                    if (mode) e->on_preview_entered();
                    const std::vector<uint8_t> columns = renderOnce(*e, *picture, mode, false);
                    const std::vector<uint8_t> rows = renderOnce(*e, *picture, mode, true);
                    ASSERT_FALSE(columns.empty());
                    EXPECT_TRUE(columns == rows) << qPrintable(e->get_name()) << " mode " << mode << " level " << level;
                    if (mode) e->on_preview_exit();
                }
        }
    }
    lanes::g_avx2 = avx2;
    lanes::g_avx512 = avx512;
    EXPECT_EQ(checked, int(names.size()));
}

// The renders of the entries that draw random numbers for every pixel (Night Vision Cam one or
// two, as its draws decide) run in bands of columns on every core, at full size and on a preview's
// grid; each pixel must still get the draws of the column visit on one thread, and the stream
// must go on from where that visit leaves it.
TEST(RowRender, RandomEntriesDrawAsTheColumnVisit)
{
    useBuiltBundle();
    const ImagePtr picture = photograph(157, 61);
    const int w = picture->pixelWidth(), h = picture->pixelHeight();
    // A full-size run, and a preview run on every third column and row.
    auto runOf = [&](PostProcess& e, int step) {
        RenderRun run = e.makeRun(picture, step == 1 ? RunMode::FullSize : RunMode::Preview);
        if (step > 1) {
            run.step = step;
            run.outWidth = (w + step - 1) / step;
            run.outHeight = (h + step - 1) / step;
            run.ownOutput = makePixelBuffer(size_t(run.outWidth) * size_t(run.outHeight) * 4);
            run.outBuffer = run.ownOutput.get();
        }
        return run;
    };
    int checked = 0;
    for (const CatalogueRow& row : catalogueRows()) {
        std::unique_ptr<PostProcess> e = row.make(row.position);
        if (e->get_name() != "Noise" && e->get_name() != "Abstract Contours" && e->get_name() != "Night Vision Cam")
            continue;
        ++checked;
        for (const int step : {1, 3}) {
            SCOPED_TRACE(testing::Message() << qPrintable(e->get_name()) << " step " << step);
            // The visit by hand, twice in a row (the second continues the first's draws), with the
            // driver's byte rule.
            lvrand::reseed();
            std::vector<uint8_t> visited[2];
            for (auto& out : visited) {
                const RenderRun run = runOf(*e, step);
                const int outWidth = step == 1 ? w : run.outWidth;
                e->adoptRun(run);
                e->prepare_for_process(run);
                out.assign(size_t(outWidth) * size_t((h + step - 1) / step) * 4, 0);
                auto byte = [](float v) { return !(v >= 0.0f) ? uint8_t(0) : v > 1.0f ? uint8_t(255) : uint8_t(v * 255.0f); };
                for (int x = 0; x < w; x += step)
                    for (int y = 0; y < h; y += step) {
                        const rgb_t c = e->process_pixel_x(run, x, y, 0);
                        uint8_t* d = out.data() + (size_t(x / step) + size_t(y / step) * outWidth) * 4;
                        const uint8_t a = run.at(x, y)[0];
                        d[0] = a;
                        if (a) {
                            d[1] = byte(c.r);
                            d[2] = byte(c.g);
                            d[3] = byte(c.b);
                        }
                    }
                e->process_ended();
            }
            const int32_t nextAfterVisit = lvrand::random();

            lvrand::reseed();
            for (const auto& expected : visited) {
                ImagePtr out = e->render(runOf(*e, step)).image;
                ASSERT_TRUE(out);
                EXPECT_TRUE(out->pixels() == expected);
            }
            EXPECT_EQ(lvrand::random(), nextAfterVisit);
        }
    }
    EXPECT_EQ(checked, 3);
}

TEST(RowRender, RunsOnEveryCoreAndReportsProgressFromFinishedRows)
{
    RowProbe e;
    std::vector<long> progress;
    int token;
    NotificationCenter::defaultCenter().addObserver(&token, kProgressChangedNotification, nullptr,
                                                    [&](const Notification& n) { progress.push_back(long(n.object.toLongLong())); });
    RenderRun run = e.makeRun(photograph(40, 96), RunMode::FullSize);
    run.silent = false;
    e.render(run);
    TestSupport::spinUntil([&] { return !progress.empty() && progress.back() == 100; }, 5000);
    NotificationCenter::defaultCenter().removeObserver(&token);

    if (Parallel::threadCount() > 1)
        EXPECT_GT(e.threads.size(), 1u);
    else
        EXPECT_EQ(e.threads.size(), 1u);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(RowRender, CancelStopsEveryBandWithinOneRow)
{
    RowProbe e;
    e.cancelAtRow = 10;
    const ImagePtr source = photograph(40, 400);
    PostProcess::global_clean();
    e.prepare(source);
    e.set_preview_mode(false);
    e.set_silent_mode(true);
    bool cancelledPosted = false;
    int token;
    NotificationCenter::defaultCenter().addObserver(&token, kProcessCancelledNotification, nullptr,
                                                    [&](const Notification&) { cancelledPosted = true; });
    auto state = WorkerThread::start([&] { e.process(); });
    ASSERT_TRUE(TestSupport::spinUntil([&] { return state->finished.load() && cancelledPosted; }, 10000));
    NotificationCenter::defaultCenter().removeObserver(&token);

    // A band that had begun a row when the flag went up finishes that row, and begins no other.
    EXPECT_LT(e.rowsAfterCancel, Parallel::threadCount());
    EXPECT_TRUE(e.ended);
    // The working bitmap is still the picture.
    ASSERT_NE(PostProcess::gp_data, nullptr);
    EXPECT_EQ(std::memcmp(PostProcess::gp_data, source->data(), source->byteCount()), 0);
    PostProcess::global_clean();
}
