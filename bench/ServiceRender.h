#pragma once
// Renders through the render service as the editor asks for them, waiting for the delivery.
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace ServiceRender {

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

// Renders once and waits, sleeping between events as the editor's loop does.
inline void renderOnce(PostProcessesManager& m, PostProcess* effect, bool preview)
{
    WaitingDelegate d;
    m.generateImageForPostProcess(effect, preview, &d);
    while (!d.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    benchmark::DoNotOptimize(d.last);
    m.setDelegate(nullptr);
}

} // namespace ServiceRender
