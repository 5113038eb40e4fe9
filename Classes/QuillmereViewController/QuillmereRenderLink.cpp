/*
 * Forwards the editor's render requests to the render service and hands the answers back to the
 * controller that asked last. Each request stores its client, raises a counter and passes this
 * link along as the service's delegate; callbacks then go to that stored client. One replaceable
 * pointer holds the link in use, so callers of shared() pick up a change on their next call.
 */
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QPointer>

namespace {
// The render service, with the editor as the client its results are handed to.
class ServiceRenderLink : public QuillmereRenderLink, public PostProcessesManagerDelegate {
public:
    void generateImageForPostProcess(PostProcess* effect, bool isPreview, QuillmereViewController* client) override
    {
        m_client = client;
        ++m_requests;
        service()->generateImageForPostProcess(effect, isPreview, this);
    }
    void generateImageForPreset(const CustomPresetPtr& preset, bool isPreview, QuillmereViewController* client) override
    {
        m_client = client;
        m_preset = preset;
        ++m_requests;
        service()->generateImageForPreset(preset, isPreview, this);
    }
    // Example: request 4 is being delivered and its handler starts request 5. m_deliveredRequest
    // is 4 and m_requests is 5, so a clearClient() later in that handler returns early and the
    // delegate stays set for request 5.
    void clearClient(QuillmereViewController* client) override
    {
        // A request made while a result was being handled keeps its delivery.
        if (m_delivering && m_requests != m_deliveredRequest) return;
        if (client != m_client) return;
        if (service()->delegate() == this) service()->setDelegate(nullptr);
    }
    void cancelGeneratingImage() override { service()->cancelGeneratingImage(); }
    ImagePtr getFramedImageForPPFrame(PostProcess* frame, double frameParametr, const ImagePtr& image) override
    {
        return service()->getFramedImageForPPFrame(frame, frameParametr, image);
    }
    bool hasMask() override { return service()->mask() != nullptr; }
    void setGenerateWithoutMask(bool on) override { service()->setGenerateWithoutMask(on); }

    // ---- Delegate of the service.
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess* effect, const ImagePtr& resultImage,
                                               const ImagePtr& beforeFrameResult, bool isPreview) override
    {
        deliver([&](QuillmereViewController* c) {
            c->postProcessesManagerFinishPostProcess(effect, resultImage, beforeFrameResult, isPreview);
        });
    }
    // A preset at another address than the requested one is wrapped in a pointer that shares
    // ownership with nothing, so it neither deletes the preset nor keeps it alive.
    void postProcessesManagerFinishPreset(PostProcessesManager*, CustomPreset* preset, const ImagePtr& resultImage,
                                          const ImagePtr& beforeFrameResult, bool isPreview) override
    {
        // The service names the preset by address; the editor holds it shared.
        CustomPresetPtr shared = m_preset.get() == preset ? m_preset : CustomPresetPtr(CustomPresetPtr(), preset);
        deliver([&](QuillmereViewController* c) {
            c->postProcessesManagerFinishPreset(shared, resultImage, beforeFrameResult, isPreview);
        });
    }
    void postProcessesManagerDidChangedProgress(PostProcessesManager*, int64_t percent) override
    {
        if (m_client) m_client->postProcessesManagerDidChangedProgress(percent);
    }
    PostProcess* currentFrameEffect() override { return m_client ? m_client->currentFrameEffect() : nullptr; }
    double frameParametr() override { return m_client ? m_client->frameParametr() : 0; }
    UndoManager* undoManager() override { return m_client ? m_client->undoManager() : nullptr; }

private:
    static PostProcessesManager* service() { return PostProcessesManager::sharedPostProcessesManager(); }
    // Drops the result when the client is gone. The outer values are saved and put back because a
    // handler may cause another delivery before it returns, and clearClient() must then still see
    // the state of the outer one.
    template <class F> void deliver(F&& f)
    {
        if (!m_client) return;
        const bool outer = m_delivering;
        const uint64_t outerRequest = m_deliveredRequest;
        m_delivering = true;
        m_deliveredRequest = m_requests;
        f(m_client.data());
        m_delivering = outer;
        m_deliveredRequest = outerRequest;
    }

    // Becomes null by itself when the controller is destroyed, which the callbacks test before
    // using it.
    QPointer<QuillmereViewController> m_client;
    CustomPresetPtr m_preset;
    uint64_t m_requests = 0;
    uint64_t m_deliveredRequest = 0;
    bool m_delivering = false;
};

QuillmereRenderLink*& current()
{
    static ServiceRenderLink base;
    static QuillmereRenderLink* link = &base;
    return link;
}
}

QuillmereRenderLink* QuillmereRenderLink::shared()
{
    return current();
}

void QuillmereRenderLink::setShared(QuillmereRenderLink* link)
{
    // Initialised on the first call, before the assignment below, so it keeps the built-in link
    // for later null arguments.
    static QuillmereRenderLink* base = current();
    current() = link ? link : base;
}
