// Preview (Normal quality) and full-size render of one entry of each family of the Gaussian blur,
// sketch, toning, lens, old photo and line, mosaic and mirror effects on a 24-megapixel picture,
// through the render service as the editor asks for them. Anchors: a warm copy of the picture,
// and where OpenCV is installed its GaussianBlur of the same radius and sigma as "Blur" at
// radius 10 and 50 (Amount set so that 6000 × Amount / 1000 is the radius).
#include "Anchors.h"
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/PostProcess.h"
#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using BenchSupport::kHeight;
using BenchSupport::kWidth;
using BenchSupport::renderOnce;

void render(benchmark::State& state, const char* name, bool preview)
{
    BenchSupport::renderEntry(state, name, preview);
}

// "Blur" at full size with a radius of r taps.
void blurAtRadius(benchmark::State& state, int r)
{
    BenchSupport::Service& s = BenchSupport::service();
    PostProcess* e = s.manager.postProcessWithName("Blur");
    e->param_1()->setValue(r * 1000.0 / kWidth + 1e-6);
    renderOnce(s.manager, e, false);
    for (auto _ : state) renderOnce(s.manager, e, false);
    e->param_1()->setValue(e->param_1()->default_value());
}

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = BenchSupport::service().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

// The pixel library's Gaussian that "Blur" stands on, alone, at the same radius.
void LibraryGaussian(benchmark::State& state, int r)
{
    const ImagePtr& p = BenchSupport::service().picture;
    std::vector<uint8_t> out(p->byteCount());
    const float* w = GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r));
    for (auto _ : state) {
        gaussianBlurARGB(p->data(), out.data(), kWidth, kHeight, w, 2 * r + 1, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK_CAPTURE(LibraryGaussian, Radius10, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryGaussian, Radius50, 50)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(blurAtRadius, Radius10, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blurAtRadius, Radius50, 50)->Unit(benchmark::kMillisecond);

#ifdef LUMIVANE_HAVE_OPENCV
// The kernel table's radius-r row is exp(−k² / (0.6267 r²)) normalised: sigma = r · √0.31333.
void OpenCVGaussian(benchmark::State& state, int r)
{
    const ImagePtr& p = BenchSupport::service().picture;
    cv::Mat in(p->pixelHeight(), p->pixelWidth(), CV_8UC4, const_cast<uint8_t*>(p->data()));
    cv::Mat out(in.size(), in.type());
    const double sigma = r * std::sqrt(2.5066282746310002 * 0.25 / 2);
    for (auto _ : state) {
        cv::GaussianBlur(in, out, cv::Size(2 * r + 1, 2 * r + 1), sigma, sigma, cv::BORDER_REFLECT);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK_CAPTURE(OpenCVGaussian, Radius10, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCVGaussian, Radius50, 50)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// One entry per family: Gaussian blurs, sketches, toning, lens filters, old photo, mosaics.
#define FAMILY(tag, name)                                                                                     \
    BENCHMARK_CAPTURE(render, FullSize_##tag, name, false)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_CAPTURE(render, PreviewNormal_##tag, name, true)->Unit(benchmark::kMillisecond);
FAMILY(TiltShift, "Tilt-Shift")
FAMILY(PencilSketch, "Pencil Sketch")
FAMILY(Sepia, "Sepia")
FAMILY(RedLense, "Red Lense")
FAMILY(OldPhoto, "Old Photo")
FAMILY(Mosaic1, "Mosaic 1")

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES"))
        qputenv("LUMIVANE_RESOURCES", QDir(QCoreApplication::applicationDirPath() + "/../Resources").absolutePath().toUtf8());
    for (const char* tag : {"TiltShift", "PencilSketch", "Sepia", "RedLense", "OldPhoto", "Mosaic1"}) {
        Anchors::compare(std::string("render/FullSize_") + tag, "WarmCopy");
        Anchors::compare(std::string("render/PreviewNormal_") + tag, "WarmCopy");
    }
    Anchors::compare("blurAtRadius/Radius10", "LibraryGaussian/Radius10", "about 1");
    Anchors::compare("blurAtRadius/Radius50", "LibraryGaussian/Radius50", "about 1");
    Anchors::compare("blurAtRadius/Radius10", "OpenCVGaussian/Radius10", "at most 1");
    Anchors::compare("blurAtRadius/Radius50", "OpenCVGaussian/Radius50", "at most 1");
    return Anchors::run(argc, argv);
}
