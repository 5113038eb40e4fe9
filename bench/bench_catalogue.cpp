// Every catalogue entry, effects and frames, on a 24-megapixel picture: a Normal preview (the
// median of three after a first one) and a full-size render through the render service, each with
// its wall time, processor time over wall time (how many cores it kept busy), its ratio to a warm
// copy of the picture timed in the same run, and the full-size render's peak resident memory above
// the process before it, in pictures. Then the medians and the fifteen slowest of each kind, and
// what the process holds above the idle service with the picture open once every entry has run.
//
// $LUMIVANE_BENCH_ENTRIES (names joined by commas) restricts the run to those entries;
// texture and overlay entries read the built bundle ($LUMIVANE_RESOURCES, as scripts/bench sets).
// $LUMIVANE_BENCH_PREVIEWS=N times N Normal previews per entry (3 unless set) and, with
// $LUMIVANE_BENCH_NO_FULL=1, no full-size render, for profiling the previews alone. With
// $LUMIVANE_BENCH_THUMBNAILS=1 the preview columns time strip thumbnails instead, rendered by the
// service's thumbnail queue.
#include "Anchors.h"
#include "BenchSupport.h"
#include "ResidentMemory.h"
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

using ResidentMemory::resetPeak;
using ResidentMemory::statusKiB;

double processSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
    double ms = 0, cpuPerWall = 0;
};

Timing timeRender(PostProcessesManager& m, PostProcess* e, bool preview)
{
    QElapsedTimer t;
    const double c0 = processSeconds();
    t.start();
    BenchSupport::renderOnce(m, e, preview);
    const double wall = double(t.nsecsElapsed()) * 1e-9;
    const Timing timing{wall * 1e3, (processSeconds() - c0) / std::max(wall, 1e-9)};
    // A frame's preview is timed to what the canvas shows first; the full-size drawing that
    // follows it is not part of the next figure.
    if (preview) m.cancelGeneratingPreview();
    return timing;
}

// A strip thumbnail through the service's queue, timed until the entry holds it (nothing for an
// entry that shows a picture from the bundle instead).
Timing timeThumbnail(PostProcessesManager& m, PostProcess* e)
{
    if (e->has_custom_preview_file()) return {};
    e->setPreviewImage(nullptr);
    QElapsedTimer t;
    const double c0 = processSeconds();
    t.start();
    m.pushEffectForGenerating(e);
    while (!e->previewImage()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wall = double(t.nsecsElapsed()) * 1e-9;
    return {wall * 1e3, (processSeconds() - c0) / std::max(wall, 1e-9)};
}

// A warm copy of the picture, the median of five.
double copyMs(const ImagePtr& picture)
{
    std::vector<uint8_t> dst(picture->byteCount(), 1);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        std::memcpy(dst.data(), picture->data(), picture->byteCount());
        benchmark::DoNotOptimize(dst.data());
        ms.push_back(double(t.nsecsElapsed()) * 1e-6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

struct Row {
    QString name;
    const char* path;
    Timing preview, full;
    double peakPictures = 0;
};

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void EveryEntry(benchmark::State& state)
{
    BenchSupport::Service& s = BenchSupport::service();
    PostProcessesManager& m = s.manager;
    const double pictureKiB = double(s.picture->byteCount()) / 1024.0;
    QStringList only;
    if (const char* env = std::getenv("LUMIVANE_BENCH_ENTRIES")) only = QString::fromUtf8(env).split(',');
    const char* previewsEnv = std::getenv("LUMIVANE_BENCH_PREVIEWS");
    const int previewCount = std::max(1, previewsEnv ? std::atoi(previewsEnv) : 3);
    const char* noFullEnv = std::getenv("LUMIVANE_BENCH_NO_FULL");
    const bool noFull = noFullEnv && std::atoi(noFullEnv) != 0;
    const char* thumbnailsEnv = std::getenv("LUMIVANE_BENCH_THUMBNAILS");
    const bool thumbnails = thumbnailsEnv && std::atoi(thumbnailsEnv) != 0;

    std::vector<Row> rows;
    std::vector<double> copies;
    long idleKiB = 0, busyKiB = 0, heldKiB = 0;
    for (auto _ : state) {
        rows.clear();
        copies = {copyMs(s.picture)};
        // The idle service with the picture open: the working bitmap is built by a first render.
        m.setOriginalImage(nullptr);
        m.setOriginalImage(s.picture);
        PostProcess* grey = m.postProcessWithName("Grayscale");
        BenchSupport::renderOnce(m, grey, true);
        idleKiB = statusKiB("VmRSS:");
        for (PostProcess* e : m.postProcesses()) {
            if (!only.isEmpty() && !only.contains(e->get_name())) continue;
            for (PostProcessParameter* p : {e->param_1(), e->param_2()})
                if (p) p->setValue(p->default_value());
            Row r;
            r.name = e->get_name();
            r.path = e->isFrame() || e->has_custom_process_function() ? "custom"
                     : e->has_ci_process_function()                   ? "ci"
                     : e->is_row_parallel()                           ? "rows"
                                                                      : "serial";
            BenchSupport::renderOnce(m, e, true);
            m.cancelGeneratingPreview();
            std::vector<Timing> previews;
            for (int i = 0; i < previewCount; ++i)
                previews.push_back(thumbnails ? timeThumbnail(m, e) : timeRender(m, e, true));
            std::sort(previews.begin(), previews.end(), [](const Timing& a, const Timing& b) { return a.ms < b.ms; });
            r.preview = previews[previews.size() / 2];
            if (noFull) {
                rows.push_back(r);
                std::fprintf(stderr, ".");
                continue;
            }
            // The full-size render from the picture as opened, as Apply renders it.
            const long before = statusKiB("VmRSS:");
            resetPeak();
            r.full = timeRender(m, e, false);
            r.peakPictures = double(statusKiB("VmHWM:") - before) / pictureKiB;
            // The render became the working bitmap: the next entry starts from the picture again.
            m.setOriginalImage(nullptr);
            m.setOriginalImage(s.picture);
            rows.push_back(r);
            if (rows.size() % 20 == 0) copies.push_back(copyMs(s.picture));
            std::fprintf(stderr, ".");
        }
        copies.push_back(copyMs(s.picture));
        BenchSupport::renderOnce(m, grey, true);
        busyKiB = statusKiB("VmRSS:") - idleKiB;
        // What the service keeps once it has been idle for a while.
        const uint64_t releases = m.idleReleases();
        QElapsedTimer waited;
        waited.start();
        while (m.idleReleases() == releases && waited.elapsed() < 4 * PostProcessesManager::kIdleReleaseMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        heldKiB = statusKiB("VmRSS:") - idleKiB;
    }
    const double copy = median(copies);

    std::printf("\nwarm copy of the picture: %.2f ms (median of %zu)\n", copy, copies.size());
    std::printf("%-28s %-6s | %9s %6s %8s | %9s %6s %8s %7s\n", "entry", "path", "full ms", "cpu/w", "x copy",
                "prev ms", "cpu/w", "x copy", "peak x");
    for (const Row& r : rows)
        std::printf("%-28s %-6s | %9.1f %6.2f %8.1f | %9.1f %6.2f %8.2f %7.2f\n", qPrintable(r.name), r.path, r.full.ms,
                    r.full.cpuPerWall, r.full.ms / copy, r.preview.ms, r.preview.cpuPerWall, r.preview.ms / copy,
                    r.peakPictures);

    std::vector<double> full, prev, peak;
    for (const Row& r : rows) {
        full.push_back(r.full.ms / copy);
        prev.push_back(r.preview.ms / copy);
        peak.push_back(r.peakPictures);
    }
    auto count = [](const std::vector<double>& v, double over) {
        return std::count_if(v.begin(), v.end(), [&](double x) { return x > over; });
    };
    std::printf("\n%zu entries; full size: median %.1fx the copy, %ld over 100x; Normal preview: median %.2fx, "
                "%ld over 20x, %ld over 1x; peak of the full-size render: median %.2f, max %.2f pictures, "
                "%ld over 2\n",
                rows.size(), median(full), long(count(full, 100)), median(prev), long(count(prev, 20)),
                long(count(prev, 1)), median(peak), peak.empty() ? 0.0 : *std::max_element(peak.begin(), peak.end()),
                long(count(peak, 2)));
    int oneCore = 0;
    for (const Row& r : rows)
        if (!std::strcmp(r.path, "rows") && r.full.cpuPerWall < 1.8) ++oneCore;
    std::printf("row-parallel entries under 1.8 processor/wall at full size: %d\n", oneCore);
    std::printf("held after every entry above the idle service with the picture open: %.2f pictures right after "
                "the last render, %.2f once idle\n",
                double(busyKiB) / pictureKiB, double(heldKiB) / pictureKiB);

    auto worst = [&](const char* title, auto key) {
        std::vector<const Row*> order;
        for (const Row& r : rows) order.push_back(&r);
        std::sort(order.begin(), order.end(), [&](const Row* a, const Row* b) { return key(*a) > key(*b); });
        std::printf("\nworst 15, %s:\n", title);
        for (size_t i = 0; i < order.size() && i < 15; ++i)
            std::printf("  %9.1f ms %8.1fx  cpu/w %4.2f  %s\n", key(*order[i]) * copy, key(*order[i]),
                        std::strcmp(title, "full size") ? order[i]->preview.cpuPerWall : order[i]->full.cpuPerWall,
                        qPrintable(order[i]->name));
    };
    worst("full size", [&](const Row& r) { return r.full.ms / copy; });
    worst("Normal preview", [&](const Row& r) { return r.preview.ms / copy; });
    std::fflush(stdout);
    state.counters["entries"] = double(rows.size());
    state.counters["copy_ms"] = copy;
}
BENCHMARK(EveryEntry)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Anchors::run(argc, argv);
}
