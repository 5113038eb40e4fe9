#pragma once
// What the editor window asks of the render service, the effects and the presets manager,
// gathered in one place so that the window can run with the services it finds and a test can
// stand in for them.
#include "Graphics/Image.h"
#include "Presets/CustomPreset.h"
#include <QString>

class PostProcess;
class UndoManager;

class QuillmereEngineLink {
public:
    virtual ~QuillmereEngineLink() = default;
    // The input of every render: the picture without its frame.
    virtual ImagePtr originalImage() = 0;
    virtual void setOriginalImage(const ImagePtr& image) = 0;
    // Thumbnails of presets and effects, and the record of what was generated.
    virtual void clearAllPreviews() = 0;
    virtual void dropMask() = 0;
    virtual void clearRecentMask() = 0;
    virtual void cancelGeneratingImage() = 0;
    virtual void resetNonFrameParametrs() = 0;
    virtual void resetAllParametrs() = 0;
    // Generation off, the working bitmaps freed, generation on.
    virtual void rebuildWorkingBitmaps() = 0;
    // The working bitmaps freed; the next render builds them anew.
    virtual void freeWorkingBitmaps() = 0;
    // The one undo manager of the document, for the render service and the presets manager.
    virtual void setUndoManager(UndoManager* undoManager) = 0;
    virtual void clearAppliedHistory() = 0;
    // The applied-effects history records an applied effect or preset.
    virtual void pushEffect(PostProcess* effect) = 0;
    virtual void pushPreset(const CustomPresetPtr& preset) = 0;
    // The user's presets: how many, and their backup written or read back.
    virtual int64_t presetsCount() = 0;
    virtual bool savePresetsAtPath(const QString& path) = 0;
    virtual bool restorePresetsFromPath(const QString& path) = 0;

    // The link the editor uses unless a test gives it another.
    static QuillmereEngineLink* shared();
    static void setShared(QuillmereEngineLink* link);
};
