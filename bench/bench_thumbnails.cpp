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
    for (auto _ : state) {
        state.PauseTiming();
        PostProcessesManager m;
        m.setMaxCountEffects(1000);
        state.ResumeTiming();
        count = renderStrip(m, picture());
    }
    state.counters["thumbnails"] = double(count);
}
BENCHMARK(AllThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

void AllThumbnailsAgain(benchmark::State& state)
{
    PostProcessesManager m;
    m.setMaxCountEffects(1000);
    renderStrip(m, picture());
    const ImagePtr applied = BenchSupport::gradientPicture(kWidth, kHeight);
    int64_t count = 0;
    for (auto _ : state) count = renderStrip(m, applied);
    state.counters["thumbnails"] = double(count);
}
BENCHMARK(AllThumbnailsAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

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
