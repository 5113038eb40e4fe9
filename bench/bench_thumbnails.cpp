// The browser's whole strip: every catalogue entry's thumbnail rendered by the service's
// thumbnail queue from a 24-megapixel picture, beside a warm copy of the picture. Texture and
// overlay entries read their bundle pictures, so the run needs the built bundle
// ($LUMIVANE_RESOURCES, which scripts/bench sets).
#include "Anchors.h"
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const ImagePtr& picture()
{
    static const ImagePtr p = BenchSupport::gradientPicture(kWidth, kHeight);
    return p;
}

void AllThumbnails(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PostProcessesManager m;
        m.setOriginalImage(picture());
        m.setMaxCountEffects(1000);
        state.ResumeTiming();
        m.setGeneratingOn(true);
        for (PostProcess* e : m.postProcesses()) m.pushEffectForGenerating(e);
        count = int64_t(m.stackEffects().size());
        while (!m.stackEffects().empty() || m.currentPostProcess())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["thumbnails"] = double(count);
}
BENCHMARK(AllThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    return Anchors::run(argc, argv);
}
