// Preview (Normal quality) and full-size render of one entry of each family of the overlay, tint
// and lomo bundles, the zoom blur and mirrors, and the brush strokes, on a 24-megapixel picture,
// through the render service as the editor asks for them. Anchor: a warm copy of the picture.
#include "Anchors.h"
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

void render(benchmark::State& state, const char* name, bool preview)
{
    BenchSupport::renderEntry(state, name, preview);
}

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = BenchSupport::service().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

} // namespace

#define FAMILY(tag, name)                                                                                     \
    BENCHMARK_CAPTURE(render, FullSize_##tag, name, false)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_CAPTURE(render, PreviewNormal_##tag, name, true)->Unit(benchmark::kMillisecond);
FAMILY(Derby, "Derby")
FAMILY(Kenai, "Kenai")
FAMILY(Explosion, "Explosion")
FAMILY(BrushStrokes, "Brush Strokes")

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES"))
        qputenv("LUMIVANE_RESOURCES", QDir(QCoreApplication::applicationDirPath() + "/../Resources").absolutePath().toUtf8());
    for (const char* tag : {"Derby", "Kenai", "Explosion", "BrushStrokes"}) {
        Anchors::compare(std::string("render/FullSize_") + tag, "WarmCopy");
        Anchors::compare(std::string("render/PreviewNormal_") + tag, "WarmCopy");
    }
    return Anchors::run(argc, argv);
}
