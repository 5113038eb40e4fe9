/*
 * Passes the editor's requests on to two shared services, the render service and the presets
 * manager, and keeps track of which link object answers them. The forwarding object holds no state
 * of its own and looks the services up at each call. One pointer, read by shared() and written by
 * setShared(), names the link in use; it starts at the built-in forwarder.
 */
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
        presets().resetAllPreviewImages();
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
        // Generation is off while the bitmaps are freed. It is on afterwards, even if it was off
        // before the call.
        service()->setGeneratingOn(false);
        PostProcess::global_clean();
        service()->setGeneratingOn(true);
    }
    void freeWorkingBitmaps() override { PostProcess::global_clean(); }
    void setUndoManager(UndoManager* undoManager) override
    {
        service()->setUndoManager(undoManager);
        presets().setUndoManager(undoManager);
    }
    void clearAppliedHistory() override { presets().setCurrentPostProcessesAndPresetsArray(std::nullopt); }
    void pushEffect(PostProcess* effect) override { presets().pushEffect(effect); }
    void pushPreset(const CustomPresetPtr& preset) override { presets().pushPreset(preset); }
    int64_t presetsCount() override { return presets().presetsCount(); }
    bool savePresetsAtPath(const QString& path) override { return presets().savePresetsAtPaht(path); }
    bool restorePresetsFromPath(const QString& path) override { return presets().restorePresetsFromPath(path); }

private:
    static PostProcessesManager* service() { return PostProcessesManager::sharedPostProcessesManager(); }
    static CustomPresetsManager& presets() { return CustomPresetsManager::sharedCustomPresetsManager(); }
};

// Returns the pointer by reference so that setShared() can assign through it. Both statics are
// made on the first call, whatever the order in which other globals start.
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
    // Captured on the first call, before the assignment below, so it holds the built-in link.
    // After setShared(a) and setShared(b), setShared(nullptr) brings back the built-in link, not
    // a. The link is not owned: it must outlive its use.
    static QuillmereEngineLink* base = current();
    current() = link ? link : base;
}
