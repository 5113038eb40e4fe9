#include "QuillmereViewController/QuillmereEngineLink.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"

namespace {
// The render service and the presets manager, as the editor uses them when a picture is installed.
class ServicesEngineLink : public QuillmereEngineLink {
public:
    ImagePtr originalImage() override { return service()->originalImage(); }
    void setOriginalImage(const ImagePtr& image) override { service()->setOriginalImage(image); }
    void clearAllPreviews() override
    {
        CustomPresetsManager::sharedCustomPresetsManager().resetAllPreviewImages();
        for (PostProcess* p : service()->postProcesses()) p->setPreviewImage(nullptr);
        service()->cleanGeneratedEffectsPresets();
    }
    void dropMask() override { service()->setMask(nullptr); }
    void clearRecentMask() override { service()->setRecentMask(nullptr); }
    void cancelGeneratingImage() override { service()->cancelGeneratingImage(); }
    void resetNonFrameParametrs() override
    {
        for (PostProcess* p : service()->nonFrameProcesses()) p->resetParametrs();
    }
    void resetAllParametrs() override
    {
        for (PostProcess* p : service()->postProcesses()) p->resetParametrs();
    }
    void rebuildWorkingBitmaps() override
    {
        service()->setGeneratingOn(false);
        PostProcess::global_clean();
        service()->setGeneratingOn(true);
    }
    void setUndoManager(UndoManager* undoManager) override
    {
        service()->setUndoManager(undoManager);
        CustomPresetsManager::sharedCustomPresetsManager().setUndoManager(undoManager);
    }
    void clearAppliedHistory() override
    {
        CustomPresetsManager::sharedCustomPresetsManager().setCurrentPostProcessesAndPresetsArray(std::nullopt);
    }

private:
    static PostProcessesManager* service() { return PostProcessesManager::sharedPostProcessesManager(); }
};

QuillmereEngineLink*& current()
{
    static ServicesEngineLink base;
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
