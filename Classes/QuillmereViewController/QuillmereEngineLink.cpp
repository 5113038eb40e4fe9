#include "QuillmereViewController/QuillmereEngineLink.h"
#include "PostProcess/PostProcess.h"

namespace {
// Keeps the original picture and frees the process-wide working bitmaps; the services that keep
// masks, thumbnails and the applied history are reached through their own links once present.
class BaseEngineLink : public QuillmereEngineLink {
public:
    ImagePtr originalImage() override { return m_original; }
    void setOriginalImage(const ImagePtr& image) override
    {
        if (image == m_original) return;
        m_original = image;
        PostProcess::global_clean();
    }
    void clearAllPreviews() override {}
    void dropMask() override {}
    void clearRecentMask() override {}
    void cancelGeneratingImage() override {}
    void resetNonFrameParametrs() override {}
    void resetAllParametrs() override {}
    void rebuildWorkingBitmaps() override { PostProcess::global_clean(); }
    void setUndoManager(UndoManager*) override {}
    void clearAppliedHistory() override {}

private:
    ImagePtr m_original;
};

QuillmereEngineLink*& current()
{
    static BaseEngineLink base;
    static QuillmereEngineLink* link = &base;
    return link;
}
}

QuillmereEngineLink* QuillmereEngineLink::shared()
{
    return current();
}

void QuillmereEngineLink::setShared(QuillmereEngineLink* link)
{
    static QuillmereEngineLink* base = current();
    current() = link ? link : base;
}
