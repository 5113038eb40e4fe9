// Preview latency of the Adjust tool on a 24-megapixel picture at Normal preview quality: each of
// the twelve adjustments, and noise reduction, moved off its default and rendered through the
// render service as a slider move asks for it. Anchor: a warm copy of the picture.
#include "Anchors.h"
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <string>

namespace {

// The render service of the shared set-up and the Adjust filter the editor renders through it.
struct Setup {
    BenchSupport::Service& service = BenchSupport::service();
    PostProcessesManager& manager = service.manager;
    ImagePtr& picture = service.picture;
    PP_SuperFilter filter;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void previewOnce(Setup& s)
{
    BenchSupport::renderOnce(s.manager, &s.filter, true);
}

// One control moved to three quarters of its range, as a slider move writes it.
void adjustment(benchmark::State& state, int index)
{
    Setup& s = setup();
    for (PostProcessParameter* p : s.filter.params()) p->setValue(p->default_value());
    PostProcessParameter* p = s.filter.params()[size_t(index)];
    p->setValue(p->min_value() + (p->max_value() - p->min_value()) * 0.75);
    previewOnce(s); // builds the working bitmap and the filter's masks
    for (auto _ : state) previewOnce(s);
    p->setValue(p->default_value());
}

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

struct Control {
    const char* name;
    int index;
};
const Control kControls[] = {
    {"Red", PP_SuperFilter::kRed},
    {"Green", PP_SuperFilter::kGreen},
    {"Blue", PP_SuperFilter::kBlue},
    {"Contrast", PP_SuperFilter::kContrast},
    {"Saturation", PP_SuperFilter::kSaturation},
    {"Hue", PP_SuperFilter::kHue},
    {"Temperature", PP_SuperFilter::kColorTemperature},
    {"Shadows", PP_SuperFilter::kShadowAmount},
    {"Highlights", PP_SuperFilter::kHighlightAmount},
    {"Brightness", PP_SuperFilter::kBrightness},
    {"Sharpen", PP_SuperFilter::kSharpenAmount},
    {"Exposure", PP_SuperFilter::kExposure},
    {"NoiseReduction", PP_SuperFilter::kNoiseAmount},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const Control& c : kControls) {
        benchmark::RegisterBenchmark((std::string("PreviewNormal/") + c.name).c_str(), adjustment, c.index)
            ->Unit(benchmark::kMillisecond);
        Anchors::compare(std::string("PreviewNormal/") + c.name, "WarmCopy");
    }
    return Anchors::run(argc, argv);
}
