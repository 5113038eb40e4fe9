#pragma once
// Pictures, the render service set up as the editor has it, and renders the benchmark tools share.
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <vector>

namespace BenchSupport {

constexpr int kWidth = 6000, kHeight = 4000; // 24 megapixels

// A w × h opaque picture with smooth gradients in every channel.
inline ImagePtr gradientPicture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 255 / w);
            p[2] = uint8_t(y * 255 / h);
            p[3] = uint8_t((x + y) & 255);
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Renders a per-pixel effect at full size on the calling thread and answers the output.
inline ImagePtr renderPerPixel(PostProcess& e, const ImagePtr& source)
{
    PostProcess::global_clean();
    e.prepare(source);
    e.set_preview_mode(false);
    e.set_silent_mode(true);
    e.process();
    ImagePtr out = PostProcess::resultImageFromCurrentDataType(0);
    PostProcess::global_clean();
    return out;
}

class WaitingDelegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess*, const ImagePtr& result,
                                               const ImagePtr&, bool) override
    {
        last = result;
        done = true;
    }
    // What the canvas shows first of a frame's preview; its full-size drawing follows.
    void postProcessesManagerShowFramePreview(PostProcessesManager*, PostProcess*, const ImagePtr& image) override
    {
        last = image;
        done = true;
    }
    PostProcess* currentFrameEffect() override { return nullptr; }
    double frameParametr() override { return 0; }
    UndoManager* undoManager() override { return nullptr; }
    bool done = false;
    ImagePtr last;
};

// Renders once through the service and waits for the delivery, sleeping between events as the
// editor's loop does: a waiting loop that spins takes one of the two cores from the render.
inline void renderOnce(PostProcessesManager& m, PostProcess* effect, bool preview)
{
    WaitingDelegate d;
    m.generateImageForPostProcess(effect, preview, &d);
    while (!d.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    benchmark::DoNotOptimize(d.last);
    m.setDelegate(nullptr);
}

// The render service on a 24-megapixel gradient picture at Normal preview quality.
struct Service {
    PostProcessesManager manager;
    ImagePtr picture = gradientPicture(kWidth, kHeight);
    Service()
    {
        PostProcess::g_preview_quality = 1; // Normal
        manager.setOriginalImage(picture);
    }
};

inline Service& service()
{
    static Service s;
    return s;
}

// Preview or full-size render of a catalogue entry at its sliders' defaults, timed after a first
// render that builds the working bitmap.
inline void renderEntry(benchmark::State& state, const char* name, bool preview)
{
    Service& s = service();
    PostProcess* e = s.manager.postProcessWithName(name);
    if (!e) {
        state.SkipWithError("no such entry");
        return;
    }
    for (PostProcessParameter* p : {e->param_1(), e->param_2()})
        if (p) p->setValue(p->default_value());
    renderOnce(s.manager, e, preview);
    // Processor time of every thread: on a shared machine it varies less than the wall time.
    auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double before = cpuSeconds();
    for (auto _ : state) renderOnce(s.manager, e, preview);
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((cpuSeconds() - before) * 1e3 / double(state.iterations()));
}

} // namespace BenchSupport
