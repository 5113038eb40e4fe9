// Render times users feel: a full-size render and a Normal-quality preview of "Grayscale" and
// "Noise" on a 24-megapixel picture, and a preview delivered through a painted mask (the masked
// preview less the plain one is the cost of the blend).
#include "BenchSupport.h"
#include "CoreImage/CIImage.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

CIImagePtr circleMask(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            const uint8_t v = dx * dx + dy * dy < (h / 3.0) * (h / 3.0) ? 255 : 0;
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = p[2] = p[3] = v;
        }
    return CIImage::imageWithImage(Image::fromPixels(std::move(px), w, h));
}

class WaitingDelegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess*, const ImagePtr& result,
                                               const ImagePtr&, bool) override
    {
        last = result;
        done = true;
    }
    PostProcess* currentFrameEffect() override { return nullptr; }
    double frameParametr() override { return 0; }
    UndoManager* undoManager() override { return nullptr; }
    bool done = false;
    ImagePtr last;
};

struct Setup {
    PostProcessesManager manager;
    ImagePtr picture = BenchSupport::gradientPicture(kWidth, kHeight);
    CIImagePtr mask = circleMask(kWidth / 4, kHeight / 4);
    Setup()
    {
        PostProcess::g_preview_quality = 1; // Normal
        manager.setOriginalImage(picture);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Renders once through the service and waits for the delivery.
void renderOnce(PostProcessesManager& m, PostProcess* effect, bool preview)
{
    WaitingDelegate d;
    m.generateImageForPostProcess(effect, preview, &d);
    while (!d.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(d.last);
    m.setDelegate(nullptr);
}

void render(benchmark::State& state, const char* name, bool preview, bool masked)
{
    Setup& s = setup();
    s.manager.setMask(masked ? s.mask : nullptr);
    PostProcess* e = s.manager.postProcessWithName(name);
    renderOnce(s.manager, e, preview); // builds the working bitmap and, when masked, the background
    for (auto _ : state) renderOnce(s.manager, e, preview);
    s.manager.setMask(nullptr);
}

} // namespace

BENCHMARK_CAPTURE(render, FullSize_Grayscale, "Grayscale", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, FullSize_Noise, "Noise", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Grayscale, "Grayscale", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Noise, "Noise", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Grayscale_Masked, "Grayscale", true, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
