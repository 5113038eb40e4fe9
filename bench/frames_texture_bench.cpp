// Full-size cost of a photo frame and of a texture blend entry on a 24-megapixel picture, each
// against a plain copy of the picture in the same process as the reference.
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "Graphics/BitmapContext.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

ImagePtr bigPicture()
{
    // Built on the first call and kept, so all benchmarks here work on the same picture.
    static ImagePtr picture = BenchSupport::gradientPicture(6000, 4000);
    return picture;
}

std::unique_ptr<PostProcess> entry(const QString& name)
{
    // Makes each catalogue effect in turn just to ask its name, and returns the first match. The
    // name must match exactly; without a match the result is null.
    for (const CatalogueRow& row : catalogueRows()) {
        auto e = row.make(row.position);
        if (e->get_name() == name) return e;
    }
    return nullptr;
}

void ReferenceCopy(benchmark::State& state)
{
    ImagePtr picture = bigPicture();
    for (auto _ : state) {
        // The bitmap is made anew in each round, so the reference time includes allocation as well
        // as the copy.
        auto ctx = CreateARGBBitmapContext(picture->pixelWidth(), picture->pixelHeight());
        ctx->drawImage(*picture, QRectF(0, 0, picture->pixelWidth(), picture->pixelHeight()));
        benchmark::DoNotOptimize(ctx->data());
        // Freed by hand in each round; at 6000 × 4000 × 4 bytes, every buffer left behind would
        // hold 96 MB.
        std::free(ctx->data());
    }
}
BENCHMARK(ReferenceCopy)->Unit(benchmark::kMillisecond);

void ClassicFrameFullSize(benchmark::State& state)
{
    // The catalogue search stays outside the loop, so only preparing, drawing and freeing the
    // frame are timed.
    auto frame = entry(QStringLiteral("Classic Frame 3"));
    frame->set_silent_mode(true);
    for (auto _ : state) {
        frame->prepare(bigPicture());
        benchmark::DoNotOptimize(frame->custom_process_function());
        frame->freeMemory();
    }
}
BENCHMARK(ClassicFrameFullSize)->Unit(benchmark::kMillisecond);

void VignetteFullSize(benchmark::State& state)
{
    auto vignette = entry(QStringLiteral("Vignette 1"));
    vignette->set_silent_mode(true);
    for (auto _ : state) {
        // Runs before each round so that none starts with shared state left by the one before; its
        // own cost is therefore in the measured time.
        PostProcess::global_clean();
        vignette->prepare(bigPicture());
        // Turns preview mode off before processing, since the full-size render is what is
        // measured.
        vignette->set_preview_mode(false);
        vignette->process();
    }
    PostProcess::global_clean();
}
BENCHMARK(VignetteFullSize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES"))
        qputenv("LUMIVANE_RESOURCES", QDir(QCoreApplication::applicationDirPath() + "/../Resources").absolutePath().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
