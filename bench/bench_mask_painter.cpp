// The mask painter on a 24-megapixel picture: each event of a 200-event brush stroke (radius 100
// points at the fitted zoom) updates the mask and the display, timed one by one for the median
// and the 99th percentile (goal: 16 ms); and Apply's mask blend, as the full-size render of an
// effect with a painted mask against the same render without one. Anchor: a warm copy of the
// picture.
#include "Anchors.h"
#include "BenchSupport.h"
#include "CIPainter/CIMicroPaintView.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include <QApplication>
#include <algorithm>
#include <chrono>

namespace {

struct Setup {
    ImagePtr picture = BenchSupport::gradientPicture(BenchSupport::kWidth, BenchSupport::kHeight);
    ImagePtr front = BenchSupport::gradientPicture(BenchSupport::kWidth, BenchSupport::kHeight);
    QWidget window;
    CIMicroPaintView* painter = nullptr;
    Setup()
    {
        window.resize(1440, 900);
        painter = new CIMicroPaintView(QRect(0, 0, 1440, 900), front, picture, &window);
        window.show();
        painter->viewBoundsDidChange(painter->rect());
        painter->zoomToFitRect(QRectF(), false);
        painter->setBrushSize(200);
        QCoreApplication::processEvents();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}

// One stroke of 200 events, each moved by one dab spacing, sweeping back and forth across the
// picture so that every dab lands on it; the first event is the mouse-down.
void BrushStroke(benchmark::State& state)
{
    Setup& s = setup();
    CIMicroPaintView& v = *s.painter;
    const double r1 = 2 * (v.brushSize() / 2) / v.scale();
    const double step = std::max(1, int(r1) / 5);
    const QSize ws = v.workingSize();
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        QPointF p(r1, ws.height() / 2.0);
        double dir = 1;
        for (int i = 0; i < 200; ++i) {
            if (i > 0) {
                if (p.x() + dir * step > ws.width() - r1 || p.x() + dir * step < r1) dir = -dir;
                p += QPointF(dir * step, (i % 20 < 10 ? 0.4 : -0.4) * step);
            }
            const auto t0 = std::chrono::steady_clock::now();
            if (i == 0) v.strokeBegin(p);
            else v.strokeTo(p);
            QCoreApplication::processEvents();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        v.strokeEnd();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["max_ms"] = ms.back();
    state.counters["dab_radius_px"] = r1;
    state.counters["working_width"] = ws.width();
}

struct ApplySetup {
    PostProcessesManager manager;
    PP_BlackAndWhite effect;
    CIImagePtr mask;
    ApplySetup()
    {
        Setup& s = setup();
        manager.setOriginalImage(s.picture);
        s.painter->invertMask();
        mask = s.painter->originalSizeMask();
    }
};

ApplySetup& applySetup()
{
    static ApplySetup a;
    return a;
}

void ApplyWithoutMask(benchmark::State& state)
{
    ApplySetup& a = applySetup();
    a.manager.setMask(nullptr);
    for (auto _ : state) BenchSupport::renderOnce(a.manager, &a.effect, false);
}

void ApplyWithMask(benchmark::State& state)
{
    ApplySetup& a = applySetup();
    a.manager.setMask(a.mask);
    for (auto _ : state) BenchSupport::renderOnce(a.manager, &a.effect, false);
    a.manager.setMask(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("WarmCopy", WarmCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BrushStroke200", BrushStroke)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ApplyWithoutMask", ApplyWithoutMask)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ApplyWithMask", ApplyWithMask)->Unit(benchmark::kMillisecond);
    Anchors::compare("ApplyWithoutMask", "WarmCopy");
    Anchors::compare("ApplyWithMask", "WarmCopy");
    Anchors::compare("ApplyWithMask", "ApplyWithoutMask");
    return Anchors::run(argc, argv);
}
