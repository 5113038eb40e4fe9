// The canvas on a 24-megapixel picture: one zoom step and one pan frame, each with the redraw it
// causes, timed one by one on the main thread for the median and the 99th percentile (goal:
// 16 ms) once the canvas holds the picture's full-size copies; and the full-size quarter turn,
// mirror and crop, each against a warm copy of the picture's bytes measured in the same run.
#include "Anchors.h"
#include "BenchSupport.h"
#include "Graphics/ImageTransform.h"
#include "QDImageView/QDImageView.h"
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

struct Setup {
    ImagePtr picture = BenchSupport::gradientPicture(BenchSupport::kWidth, BenchSupport::kHeight);
    QDImageView view;
    double installMs = 0, copiesMs = 0;
    Setup()
    {
        view.resize(1440, 900);
        view.show();
        const auto t0 = std::chrono::steady_clock::now();
        view.setImage(picture, false);
        // The full-size copies are made on a worker and installed from the event loop: until
        // they are, the view draws a reduced stand-in, and the steps below would time that.
        installMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        while (view.isPreparingImage()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        copiesMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        view.repaint();
        QCoreApplication::processEvents();
        if (view.imagePyramid().base().size() != QSize(picture->pixelWidth(), picture->pixelHeight()))
            std::fprintf(stderr, "the canvas does not hold the full-size picture\n");
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void report(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}

template <class F> double timed(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}

// From fitted to actual size and back, each step followed by the redraw it causes.
void ZoomStep(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<double> ms;
    for (auto _ : state) {
        s.view.zoomToFitAnimated(false);
        while (s.view.canZoomIn())
            ms.push_back(timed([&] {
                s.view.zoomInAnimated(false);
                s.view.repaint();
            }));
        while (s.view.canZoomOut() && s.view.scale() > 0.1)
            ms.push_back(timed([&] {
                s.view.zoomOutAnimated(false);
                s.view.repaint();
            }));
    }
    state.counters["install_ms"] = s.installMs;
    state.counters["copies_ms"] = s.copiesMs;
    report(state, ms);
}

// Panning at actual size (the most pixels on screen from the largest copy) and when fitted.
void PanFrame(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<double> ms;
    for (auto _ : state) {
        for (bool actual : {true, false}) {
            if (actual) s.view.zoomToActualSizeAnimated(false);
            else s.view.zoomToFitAnimated(false);
            for (int i = 0; i < 100; ++i)
                ms.push_back(timed([&] {
                    s.view.scrollBy(QPointF(i % 50 < 25 ? -15 : 15, i % 20 < 10 ? -9 : 9));
                    s.view.repaint();
                }));
        }
    }
    report(state, ms);
}

void Rotate90(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    for (auto _ : state) benchmark::DoNotOptimize(ImageTransform::rotateQuarter(*p, true));
}

void FlipHorizontal(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    for (auto _ : state) benchmark::DoNotOptimize(ImageTransform::flip(*p, true));
}

void Crop(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    ImageTransformGeometry g;
    g.cropFromCentre = QRectF(-2400, -1600, 4800, 3200);
    for (auto _ : state) benchmark::DoNotOptimize(ImageTransform::apply(*p, g));
}

void CropTurned5Degrees(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    ImageTransformGeometry g;
    g.angle = 5;
    g.cropFromCentre = QRectF(-2400, -1600, 4800, 3200);
    for (auto _ : state) benchmark::DoNotOptimize(ImageTransform::apply(*p, g));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("WarmCopy", WarmCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ZoomStep", ZoomStep)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("PanFrame", PanFrame)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("Rotate90", Rotate90)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FlipHorizontal", FlipHorizontal)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Crop", Crop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CropTurned5Degrees", CropTurned5Degrees)->Unit(benchmark::kMillisecond);
    Anchors::compare("Rotate90", "WarmCopy");
    Anchors::compare("FlipHorizontal", "WarmCopy");
    Anchors::compare("Crop", "WarmCopy");
    Anchors::compare("CropTurned5Degrees", "WarmCopy");
    return Anchors::run(argc, argv);
}
