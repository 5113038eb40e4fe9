#pragma once
// What the editor's tool panels, the mask painter and the window ask of the render service's
// user mask, gathered in one place so that a test can stand in for the service.
#include "CoreImage/CIImage.h"

class RenderServiceMaskLink {
public:
    virtual ~RenderServiceMaskLink() = default;
    // The user's painted mask (nullptr: the effect covers the whole picture).
    virtual CIImagePtr mask() = 0;
    virtual void setMask(const CIImagePtr& mask) = 0;
    // The mask the user painted last, offered again by the brush panel.
    virtual CIImagePtr recentMask() = 0;
    // While hidden, the mask is kept but not applied.
    virtual bool hideMask() = 0;
    virtual void setHideMask(bool hide) = 0;

    // The link everyone uses unless a test gives another.
    static RenderServiceMaskLink* shared();
    // nullptr restores the service's own link.
    static void setShared(RenderServiceMaskLink* link);
};
