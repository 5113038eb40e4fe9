#pragma once
// What the editor window asks of the render service for previews and full-size renders of the
// selected effect, preset or frame. Results come back on the main thread through the window
// controller's postProcessesManager... calls; a test gives the window a link of its own.
#include "Graphics/Image.h"
#include "Presets/CustomPreset.h"

class PostProcess;
class QuillmereViewController;

class QuillmereRenderLink {
public:
    virtual ~QuillmereRenderLink() = default;
    virtual void generateImageForPostProcess(PostProcess* effect, bool isPreview, QuillmereViewController* client) = 0;
    virtual void generateImageForPreset(const CustomPresetPtr& preset, bool isPreview,
                                        QuillmereViewController* client) = 0;
    // No further results reach `client` (the service's delegate is cleared).
    virtual void clearClient(QuillmereViewController* client) = 0;
    virtual void cancelGeneratingImage() = 0;
    // `image` with `frame` drawn over it at `frameParametr`, synchronously.
    virtual ImagePtr getFramedImageForPPFrame(PostProcess* frame, double frameParametr, const ImagePtr& image) = 0;
    virtual bool hasMask() = 0;
    virtual void setGenerateWithoutMask(bool on) = 0;

    static QuillmereRenderLink* shared();
    // Nothing restores the program's own link.
    static void setShared(QuillmereRenderLink* link);
};
