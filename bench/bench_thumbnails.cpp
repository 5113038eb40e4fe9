// The browser's whole strip: every catalogue entry's thumbnail rendered by the service's
// thumbnail queue from a 24-megapixel picture, beside a warm copy of the picture. Texture and
// overlay entries read their bundle pictures, so the run needs the built bundle
// ($LUMIVANE_RESOURCES, which scripts/bench sets).
#include "Anchors.h"
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const ImagePtr& picture()
{
    static const ImagePtr p = BenchSupport::gradientPicture(kWidth, kHeight);
    return p;
}

// Seconds of processor time the whole process has used: on a shared machine the wall time of a
// render stretches with the other processes' load, its processor time much less.
double processSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Renders every entry's thumbnail of `source` and answers how many there were.
int64_t renderStrip(PostProcessesManager& m, const ImagePtr& source)
{
    m.setOriginalImage(source);
    m.setGeneratingOn(true);
    for (PostProcess* e : m.postProcesses()) {
        e->setPreviewImage(nullptr);
        m.pushEffectForGenerating(e);
    }
    const int64_t count = int64_t(m.stackEffects().size());
    while (!m.stackEffects().empty() || m.currentPostProcess())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m.setGeneratingOn(false);
    return count;
}

// The first strip after opening, and the strip again after an Apply (a new picture of the same
// size: the textures are already read at the thumbnail size).
void AllThumbnails(benchmark::State& state)
{
    int64_t count = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PostProcessesManager m;
        m.setMaxCountEffects(1000);
        state.ResumeTiming();
        const double c0 = processSeconds();
        count = renderStrip(m, picture());
        cpu = processSeconds() - c0;
    }
    state.counters["thumbnails"] = double(count);
    state.counters["process_cpu_s"] = cpu;
}
BENCHMARK(AllThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

void AllThumbnailsAgain(benchmark::State& state)
{
    PostProcessesManager m;
    m.setMaxCountEffects(1000);
    renderStrip(m, picture());
    const ImagePtr applied = BenchSupport::gradientPicture(kWidth, kHeight);
    int64_t count = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = processSeconds();
        count = renderStrip(m, applied);
        cpu = processSeconds() - c0;
    }
    state.counters["thumbnails"] = double(count);
    state.counters["process_cpu_s"] = cpu;
}
BENCHMARK(AllThumbnailsAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

// Where the strip's time goes: every entry's thumbnail alone through the queue, the slowest (by
// the processor time of the whole process) listed with their share of the total.
void ThumbnailsByEntry(benchmark::State& state)
{
    std::vector<std::pair<double, QString>> ms; // processor milliseconds, name
    for (auto _ : state) {
        PostProcessesManager m;
        m.setMaxCountEffects(1000);
        m.setOriginalImage(picture());
        m.setGeneratingOn(true);
        ms.clear();
        for (PostProcess* e : m.postProcesses()) {
            e->setPreviewImage(nullptr);
            const double c0 = processSeconds();
            m.pushEffectForGenerating(e);
            if (m.stackEffects().empty()) continue; // an entry with a thumbnail file of its own
            while (!m.stackEffects().empty() || m.currentPostProcess())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ms.emplace_back((processSeconds() - c0) * 1e3, e->get_name());
        }
        m.setGeneratingOn(false);
    }
    std::sort(ms.begin(), ms.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    double total = 0;
    for (const auto& [t, name] : ms) total += t;
    std::printf("\n%zu thumbnails, %.0f ms of processor time in all; the slowest:\n", ms.size(), total);
    for (size_t i = 0; i < ms.size() && i < 30; ++i)
        std::printf("  %8.1f ms  %5.1f%%  %s\n", ms[i].first, 100.0 * ms[i].first / total, qPrintable(ms[i].second));
    state.counters["thumbnails"] = double(ms.size());
}
BENCHMARK(ThumbnailsByEntry)->Iterations(1)->Unit(benchmark::kMillisecond);

// One entry's thumbnail again and again, for a profiler: the entry named by $LUMIVANE_BENCH_ENTRY.
void ThumbnailOfEntry(benchmark::State& state)
{
    const QString name = qEnvironmentVariable("LUMIVANE_BENCH_ENTRY");
    PostProcessesManager m;
    m.setMaxCountEffects(1000);
    m.setOriginalImage(picture());
    m.setGeneratingOn(true);
    PostProcess* e = m.postProcessWithName(name);
    if (!e) {
        state.SkipWithError("no entry named by LUMIVANE_BENCH_ENTRY");
        return;
    }
    for (auto _ : state) {
        e->setPreviewImage(nullptr);
        m.pushEffectForGenerating(e);
        while (!m.stackEffects().empty() || m.currentPostProcess())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m.setGeneratingOn(false);
}
BENCHMARK(ThumbnailOfEntry)->Unit(benchmark::kMillisecond);

// Not a timing: with $LUMIVANE_BENCH_DIGESTS naming a file, the first strip's thumbnails (a
// fresh process, the same picture) are written there as one "name digest" line each, so that a
// speed change can show it kept every byte (compare the files of two builds).
void ThumbnailDigests(benchmark::State& state)
{
    const QString path = qEnvironmentVariable("LUMIVANE_BENCH_DIGESTS");
    if (path.isEmpty()) {
        state.SkipWithError("set LUMIVANE_BENCH_DIGESTS to a file to write");
        return;
    }
    for (auto _ : state) {
        PostProcessesManager m;
        m.setMaxCountEffects(1000);
        renderStrip(m, picture());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot write the digests file");
            return;
        }
        for (PostProcess* e : m.postProcesses()) {
            const ImagePtr t = e->previewImage();
            const QByteArray bytes = t ? QByteArray::fromRawData(reinterpret_cast<const char*>(t->data()), qsizetype(t->byteCount()))
                                       : QByteArray();
            out.write(QStringLiteral("%1 %2x%3 %4\n")
                          .arg(e->get_name())
                          .arg(t ? t->pixelWidth() : 0)
                          .arg(t ? t->pixelHeight() : 0)
                          .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()))
                          .toUtf8());
        }
    }
}
BENCHMARK(ThumbnailDigests)->Iterations(1)->Unit(benchmark::kMillisecond);

void WarmCopy(benchmark::State& state)
{
    Anchors::warmCopy(state, picture()->data(), picture()->byteCount());
}
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Anchors::compare("AllThumbnails/iterations:1", "WarmCopy", "<= 5 s in all");
    Anchors::compare("AllThumbnailsAgain/iterations:1", "WarmCopy", "<= 5 s in all");
    return Anchors::run(argc, argv);
}
