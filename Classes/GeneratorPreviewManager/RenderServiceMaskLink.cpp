/*
 * Forwards mask calls to the shared render service through one replaceable global link, which
 * shared() hands out and setShared() swaps.
 */
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"

namespace {
class ServiceMaskLink : public RenderServiceMaskLink {
public:
    CIImagePtr mask() override { return service()->mask(); }
    void setMask(const CIImagePtr& mask) override { service()->setMask(mask); }
    CIImagePtr recentMask() override { return service()->recentMask(); }
    bool hideMask() override { return service()->hideMask(); }
    void setHideMask(bool hide) override { service()->setHideMask(hide); }

private:
    static PostProcessesManager* service() { return PostProcessesManager::sharedPostProcessesManager(); }
};

RenderServiceMaskLink*& current()
{
    static ServiceMaskLink base;
    static RenderServiceMaskLink* link = &base;
    return link;
}
}

RenderServiceMaskLink* RenderServiceMaskLink::shared()
{
    return current();
}

void RenderServiceMaskLink::setShared(RenderServiceMaskLink* link)
{
    // Initialised on the first call, before the assignment below, so it captures the service's
    // link and not a replacement. Links are not owned: a replacement must outlive its use here.
    static RenderServiceMaskLink* base = current();
    current() = link ? link : base;
}
