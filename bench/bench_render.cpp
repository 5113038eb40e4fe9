// Render times users feel: a full-size render and a Normal-quality preview of "Grayscale" and
// "Noise" on a 24-megapixel picture, and a preview delivered through a painted mask (the masked
// preview less the plain one is the cost of the blend). Anchors: a warm copy of the picture and
// libvips' colour matrix (the same grey weights) on the same picture.
#include "Anchors.h"
#include "BenchSupport.h"
#include "ResidentMemory.h"
#include "CoreImage/CIImage.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include <QCoreApplication>
#include <algorithm>
#include <vector>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using BenchSupport::kHeight;
using BenchSupport::kWidth;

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

using BenchSupport::renderOnce;

// The render service of the shared set-up, and a circle mask a quarter of the picture's size.
struct Setup {
    BenchSupport::Service& service = BenchSupport::service();
    PostProcessesManager& manager = service.manager;
    ImagePtr& picture = service.picture;
    CIImagePtr mask = circleMask(kWidth / 4, kHeight / 4);
};

Setup& setup()
{
    static Setup s;
    return s;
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

// Peak resident memory of one full-size render through the service above the process at rest
// with the picture open, in multiples of the picture's bytes: after the picture was installed
// (the render builds the working bitmap) and after a render of it (buffers exist and are reused).
void FullSizePeakMemory(benchmark::State& state)
{
    Setup& s = setup();
    PostProcess* e = s.manager.postProcessWithName("Grayscale");
    auto peakOfOneRender = [&] {
        return ResidentMemory::peakBytesOf([&] { renderOnce(s.manager, e, false); }) / double(s.picture->byteCount());
    };
    double installed = 0, again = 0;
    for (auto _ : state) {
        s.manager.setOriginalImage(s.picture);
        installed = peakOfOneRender();
        again = peakOfOneRender();
    }
    state.counters["after_install_x"] = installed;
    state.counters["after_render_x"] = again;
}
BENCHMARK(FullSizePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}

#ifdef LUMIVANE_HAVE_VIPS
// The grey weights as a colour matrix over the four bands (alpha kept), cast back to bytes.
void VipsRecomb(benchmark::State& state)
{
    const ImagePtr& p = setup().picture;
    VipsImage* in = vips_image_new_from_memory(p->data(), p->byteCount(), p->pixelWidth(), p->pixelHeight(), 4,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* m = vips_image_new_matrixv(4, 4, 1.0, 0.0, 0.0, 0.0, 0.0, 0.33, 0.59, 0.11, 0.0, 0.33, 0.59, 0.11,
                                          0.0, 0.33, 0.59, 0.11);
    for (auto _ : state) {
        VipsImage *grey = nullptr, *bytes = nullptr;
        vips_recomb(in, &grey, m, nullptr);
        vips_cast_uchar(grey, &bytes, nullptr);
        size_t size = 0;
        void* out = vips_image_write_to_memory(bytes, &size);
        benchmark::DoNotOptimize(out);
        g_free(out);
        g_object_unref(bytes);
        g_object_unref(grey);
    }
    g_object_unref(m);
    g_object_unref(in);
}
BENCHMARK(VipsRecomb)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

} // namespace

// A slider move in the effect panel: the parameter changes, then the preview is asked for and
// delivered to the window, as the panel's action does; the figure is the median over 50 moves.
static void sliderMoves(benchmark::State& state, const char* name)
{
    Setup& s = setup();
    s.manager.setMask(nullptr);
    PostProcess* e = s.manager.postProcessWithName(name);
    PostProcessParameter* p = e->param_1();
    renderOnce(s.manager, e, true);
    for (auto _ : state) {
        std::vector<double> seconds;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            if (p) p->setValue(p->min_value() + (p->max_value() - p->min_value()) * ((i * 7) % 10) / 10.0);
            renderOnce(s.manager, e, true);
            seconds.push_back(double(t.nsecsElapsed()) * 1e-9);
        }
        std::sort(seconds.begin(), seconds.end());
        state.SetIterationTime(seconds[seconds.size() / 2]);
    }
    if (p) p->setValue(p->default_value());
}

BENCHMARK_CAPTURE(sliderMoves, Grayscale, "Grayscale")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sliderMoves, Noise, "Noise")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(render, FullSize_Grayscale, "Grayscale", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, FullSize_Noise, "Noise", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Grayscale, "Grayscale", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Noise, "Noise", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, PreviewNormal_Grayscale_Masked, "Grayscale", true, true)->Unit(benchmark::kMillisecond);

// The Normal preview of every effect entry at its defaults (the median of three after a first
// render), those that take the row-parallel path apart from the rest; the entries over 5 ms are
// listed with their time.
void NormalPreviewOfEveryEntry(benchmark::State& state)
{
    Setup& s = setup();
    s.manager.setMask(nullptr);
    struct Row {
        double ms;
        bool rows;
        QString name;
    };
    std::vector<Row> rows;
    for (auto _ : state) {
        rows.clear();
        for (PostProcess* e : s.manager.nonFrameProcesses()) {
            renderOnce(s.manager, e, true);
            std::vector<double> ms;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer t;
                t.start();
                renderOnce(s.manager, e, true);
                ms.push_back(double(t.nsecsElapsed()) * 1e-6);
            }
            std::sort(ms.begin(), ms.end());
            rows.push_back({ms[1], e->is_row_parallel(), e->get_name()});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ms > b.ms; });
    for (const bool parallel : {true, false}) {
        int n = 0, over = 0;
        double worst = 0;
        for (const Row& r : rows)
            if (r.rows == parallel) {
                ++n;
                over += r.ms > 5.0;
                worst = std::max(worst, r.ms);
            }
        std::printf("\n%s path: %d entries, %d over 5 ms, slowest %.1f ms\n",
                    parallel ? "row-parallel" : "serial (column by column)", n, over, worst);
        for (const Row& r : rows)
            if (r.rows == parallel && r.ms > 5.0) std::printf("  %8.1f ms  %s\n", r.ms, qPrintable(r.name));
    }
    state.counters["entries"] = double(rows.size());
}
BENCHMARK(NormalPreviewOfEveryEntry)->Iterations(1)->Unit(benchmark::kMillisecond);

// One entry's Normal preview or full-size render again and again, for a profiler: the entry
// named by $LUMIVANE_BENCH_ENTRY.
void renderNamedEntry(benchmark::State& state, bool preview)
{
    const QByteArray name = qgetenv("LUMIVANE_BENCH_ENTRY");
    if (name.isEmpty()) {
        state.SkipWithError("no entry named by LUMIVANE_BENCH_ENTRY");
        return;
    }
    BenchSupport::renderEntry(state, name.constData(), preview);
}
BENCHMARK_CAPTURE(renderNamedEntry, PreviewNormalOfEntry, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderNamedEntry, FullSizeOfEntry, false)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Anchors::compare("render/FullSize_Grayscale", "WarmCopy", "<= 10");
    Anchors::compare("render/FullSize_Grayscale", "VipsRecomb", "<= 1/7");
    Anchors::compare("render/PreviewNormal_Grayscale", "WarmCopy");
    Anchors::compare("render/FullSize_Noise", "WarmCopy");
    Anchors::compare("sliderMoves/Grayscale/iterations:1/manual_time", "render/PreviewNormal_Grayscale");
    Anchors::compare("sliderMoves/Noise/iterations:1/manual_time", "render/PreviewNormal_Noise");
    return Anchors::run(argc, argv);
}
