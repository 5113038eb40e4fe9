// Preview (Normal quality) and full-size render of one entry of each formula and blur family on a
// 24-megapixel picture, through the render service as the editor asks for them. Anchors: a warm
// copy of the picture, and where OpenCV is installed its box blur and Gaussian blur of the same
// size on the same picture (the axis blur and the glow spend most of their time blurring).
#include "Anchors.h"
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include <QCoreApplication>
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

#ifdef LUMIVANE_HAVE_OPENCV
// The box of "Vertical Blur" at its default on this picture: 1 × (2 · 4000/66 + 1) = 1 × 121.
void OpenCVVerticalBox(benchmark::State& state)
{
    const ImagePtr& p = BenchSupport::service().picture;
    cv::Mat in(p->pixelHeight(), p->pixelWidth(), CV_8UC4, const_cast<uint8_t*>(p->data()));
    cv::Mat out(in.size(), in.type());
    for (auto _ : state) {
        cv::blur(in, out, cv::Size(1, 2 * 60 + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(OpenCVVerticalBox)->Unit(benchmark::kMillisecond);

// The Gaussian of the glow at full size: radius 6000/100 = 60, 121 taps each way.
void OpenCVGaussian121(benchmark::State& state)
{
    const ImagePtr& p = BenchSupport::service().picture;
    cv::Mat in(p->pixelHeight(), p->pixelWidth(), CV_8UC4, const_cast<uint8_t*>(p->data()));
    cv::Mat out(in.size(), in.type());
    for (auto _ : state) {
        cv::GaussianBlur(in, out, cv::Size(121, 121), 0, 0, cv::BORDER_REFLECT);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(OpenCVGaussian121)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// One entry per family: colour variants, glows, box blur, colour strokes, edges, movie looks.
#define FAMILY(tag, name)                                                                                     \
    BENCHMARK_CAPTURE(render, FullSize_##tag, name, false)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_CAPTURE(render, PreviewNormal_##tag, name, true)->Unit(benchmark::kMillisecond);
FAMILY(ColdBlue, "Cold Blue")
FAMILY(GlowVividColor, "Glow Vivid Color")
FAMILY(VerticalBlur, "Vertical Blur")
FAMILY(RedStroke, "Red Stroke")
FAMILY(Bumpmapping, "Bumpmapping")
FAMILY(Twilight, "Twilight")

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const char* tag : {"ColdBlue", "GlowVividColor", "VerticalBlur", "RedStroke", "Bumpmapping", "Twilight"}) {
        Anchors::compare(std::string("render/FullSize_") + tag, "WarmCopy");
        Anchors::compare(std::string("render/PreviewNormal_") + tag, "WarmCopy");
    }
    Anchors::compare("render/FullSize_VerticalBlur", "OpenCVVerticalBox");
    Anchors::compare("render/FullSize_GlowVividColor", "OpenCVGaussian121");
    return Anchors::run(argc, argv);
}
