#pragma once
// The one render service: the effect catalogue, render requests on a worker thread, delivery
// through the painted mask and the chosen frame, progress, mask state with undo, the thumbnail
// queue and preset chains. Everything here runs on the main thread; the only other thread is the
// worker running an effect's process().
#include "CoreImage/CIImage.h"
#include "Foundation/MainQueue.h"
#include "Foundation/WorkerThread.h"
#include "Graphics/Image.h"
#include <QHash>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CustomPreset;
class PostProcess;
class PostProcessesManager;
class UndoManager;
struct Notification;

// What the service needs of its client. The three result and progress calls are optional (the
// defaults ignore them); the last three must be answered.
class PostProcessesManagerDelegate {
public:
    virtual ~PostProcessesManagerDelegate() = default;

    // The result of an effect request; `beforeFrameResult` is the picture that went into the
    // chosen frame, or nothing. A missing `resultImage` means the run could not render at all.
    virtual void postProcessesManagerFinishPostProcess(PostProcessesManager* manager, PostProcess* effect,
                                                       const ImagePtr& resultImage,
                                                       const ImagePtr& beforeFrameResult, bool isPreview)
    {
        (void)manager, (void)effect, (void)resultImage, (void)beforeFrameResult, (void)isPreview;
    }
    // The result of a preset request, with the same conventions.
    virtual void postProcessesManagerFinishPreset(PostProcessesManager* manager, CustomPreset* preset,
                                                  const ImagePtr& resultImage, const ImagePtr& beforeFrameResult,
                                                  bool isPreview)
    {
        (void)manager, (void)preset, (void)resultImage, (void)beforeFrameResult, (void)isPreview;
    }
    // A frame's preview drawn around the picture reduced to the preview's size, for the canvas to
    // show at once; the frame drawn at full size follows as the preview's result.
    virtual void postProcessesManagerShowFramePreview(PostProcessesManager* manager, PostProcess* frame,
                                                      const ImagePtr& image)
    {
        (void)manager, (void)frame, (void)image;
    }
    // Progress of a full-size request, 0..100.
    virtual void postProcessesManagerDidChangedProgress(PostProcessesManager* manager, int64_t percent)
    {
        (void)manager, (void)percent;
    }

    // The photo frame the user has put on the picture, or nothing.
    virtual PostProcess* currentFrameEffect() = 0;
    // The value the chosen frame's first parameter takes while the frame renders.
    virtual double frameParametr() = 0;
    // The document's undo manager.
    virtual UndoManager* undoManager() = 0;
};

class PostProcessesManager {
public:
    static PostProcessesManager* sharedPostProcessesManager();

    // Milliseconds without a run after which kept memory is given back.
    static constexpr int kIdleReleaseMs = 2000;
    // How many times kept memory has been given back.
    uint64_t idleReleases() const { return m_idleReleases; }

    // Builds the catalogue. Tests make their own instances; the program uses the shared one.
    PostProcessesManager();
    ~PostProcessesManager();
    PostProcessesManager(const PostProcessesManager&) = delete;
    PostProcessesManager& operator=(const PostProcessesManager&) = delete;

    // ---- Catalogue.
    // Every entry in catalogue order, frames included; an entry's get_index is its position.
    const std::vector<PostProcess*>& postProcesses() const { return m_postProcessesView; }
    std::vector<PostProcess*> nonFrameProcesses() const;
    // Whatever stands up to and including the first "." is ignored; the rest must equal an
    // entry's get_name exactly.
    PostProcess* postProcessWithName(const QString& name) const;
    void loadFavorites();
    void initializePostProcesses();

    // ---- Requests and delivery.
    ImagePtr originalImage() const { return _originalImage; }
    void setOriginalImage(const ImagePtr& image);
    void generateImageForPostProcess(PostProcess* effect, bool isPreview, PostProcessesManagerDelegate* delegate);
    // Runs `frame` on `image`; used after an effect result when a frame is chosen, and by presets.
    void generateImageForImage(const ImagePtr& image, PostProcess* frame, bool isPreview,
                               PostProcessesManagerDelegate* delegate);
    void cancelGeneratingPreview();
    void cancelGeneratingImage();
    // Frames `image` on the calling thread: no notification, delegate call or mask blend.
    ImagePtr getFramedImageForPPFrame(PostProcess* frame, double frameParametr, const ImagePtr& image);
    CIImagePtr scaledImageFromImage(const CIImagePtr& image, double scale) const;

    // ---- Mask state.
    CIImagePtr mask() const { return _mask; }
    void setMask(const CIImagePtr& mask);
    CIImagePtr recentMask() const { return _recentMask; }
    void setRecentMask(const CIImagePtr& mask) { _recentMask = mask; }
    bool hideMask() const { return _hideMask; }
    void setHideMask(bool hide);
    bool generateWithoutMask() const { return _generateWithoutMask; }
    void setGenerateWithoutMask(bool on) { _generateWithoutMask = on; }
    // Backgrounds of the mask blend by result pixel size ("{w, h}").
    const QHash<QString, CIImagePtr>& maskCashedProperties() const { return _maskCashedProperties; }

    PostProcessesManagerDelegate* delegate() const { return _delegate; }
    void setDelegate(PostProcessesManagerDelegate* d) { _delegate = d; }
    // The document's undo manager; mask and hide-mask changes register their undo with it.
    UndoManager* undoManager() const { return _undoManager; }
    void setUndoManager(UndoManager* u);
    PostProcess* superFilter() const { return m_superFilter; }
    void setSuperFilter(PostProcess* f) { m_superFilter = f; }
    // The effect of the run in flight or the last run.
    PostProcess* currentPostProcess() const { return _currentPP; }

    // ---- Thumbnail queue.
    void pushEffectForGenerating(PostProcess* effect);
    uint64_t maxCountEffects() const { return _maxCountEffects; }
    void setMaxCountEffects(uint64_t n);
    uint64_t maxCountPresets() const { return _maxCountPresets; }
    void setMaxCountPresets(uint64_t n);
    void cleanGeneratedEffectsPresets();
    bool isGeneratingOn() const { return _isGeneratingOn; }
    void setGeneratingOn(bool on);
    const std::vector<PostProcess*>& stackEffects() const { return _stackEffects; }
    void checkMaxCount();
    void startGeneratingPreviewsIfNeaded();
    void pushPresetForGenerating(const std::shared_ptr<CustomPreset>& preset);
    const std::vector<std::shared_ptr<CustomPreset>>& stackPresets() const { return _stackPresets; }
    bool isForPresetsGenarating() const { return _isForPresetsGenarating; }

    // ---- Preset chains.
    void generateImageForPreset(const std::shared_ptr<CustomPreset>& preset, bool isPreview,
                                PostProcessesManagerDelegate* delegate);
    // Drives the chain one step on: restores the previous step's effect, then starts the next
    // step or finishes.
    void previewGeneretingForSelectedPreset();
    // The preset being rendered, or the last one rendered.
    CustomPreset* currentPreset() const { return _currentPreset; }
    // How a step finds its effect by name; the catalogue unless replaced.
    void setPresetStepEffectLookup(std::function<PostProcess*(const QString&)> lookup);

private:
    // Request machinery shared by effect requests, frame stages, thumbnails and preset steps.
    void processFinish(const Notification& n);
    void progressDidChange(const Notification& n);
    // The start of every request: thumbnails off, the run in flight cancelled, preview hooks
    // sent, `effect` made current.
    void switchToEffect(PostProcess* effect, bool isPreview, PostProcessesManagerDelegate* delegate);
    // Stops the run in flight and waits for it (the worker holds the effect's lock for its run).
    void cancelRunInFlight();
    // Tags the run and starts `effect`'s process() on a new worker thread.
    void startRun(PostProcess* effect);
    // Whether an "EndProcess" belongs to the run in flight and not to an earlier one.
    bool isCurrentRun(const Notification& n) const;
    void observeEndProcess(PostProcess* effect);
    void observeProgress();
    void runFailed();
    // Forgets the picture and effect that went into a frame stage.
    void clearFrameStage();
    // Once no run has been in flight for a while, what was kept only to start the next render
    // sooner goes back to the system (release_idle_memory).
    void scheduleIdleRelease();
    void idleReleaseDue();
    ImagePtr maskedImage(const ImagePtr& result);
    void removeFromStack(PostProcess* effect);
    void removePresetFromStack(CustomPreset* preset);
    // Steps of the preset being rendered (0 when none).
    uint64_t presetStepCount() const;
    void beginPresetChain(const std::shared_ptr<CustomPreset>& preset, int32_t kind);
    void processDoneGeneratePresetStep(const Notification& n);
    void finishPresetChain();
    void presetChainFailed();
    // Gives the effect of the last preset step back the values the step put aside.
    void restorePresetStepEffect();
    // What a frame's preview and thumbnail are drawn over: the original picture reduced by the
    // preview step, made once per picture and preview quality (the original itself at step 1).
    ImagePtr framePreviewSource();
    // Draws the frame of a preview request again, now around the original picture.
    void startFullSizeFramePreview(PostProcess* frame);

    PostProcessesManagerDelegate* _delegate = nullptr;
    std::vector<std::unique_ptr<PostProcess>> _postProcesses;
    std::vector<PostProcess*> m_postProcessesView;
    ImagePtr _originalImage;
    ImagePtr _imagePreviewSource;
    uint64_t _maxCountEffects = 7, _maxCountPresets = 7;
    bool _isGeneratingOn = false;
    bool _isForPresetsGenarating = false;
    bool _isPreviewMode = false;
    // The thumbnail queue holds effects, or presets while _isForPresetsGenarating is set.
    std::vector<PostProcess*> _stackEffects;
    std::vector<std::shared_ptr<CustomPreset>> _stackPresets;
    std::shared_ptr<WorkerThread::State> _progress;
    PostProcess* _currentPP = nullptr;
    CustomPreset* _currentPreset = nullptr;
    uint64_t _generatingIndex = 0;
    double _savedParam1 = 0, _savedParam2 = 0;
    QPointF _savedEffectCenter;
    int32_t _imageGeneratingWithPresetType = 0;
    PostProcess* m_superFilter = nullptr;
    bool _generatingFrame = false;
    bool _needAdditionalProgress = false;
    ImagePtr _beforeFrameResult;
    PostProcess* _beforeFrameProcess = nullptr;
    CIImagePtr _recentMask;
    CIImagePtr _mask;
    QHash<QString, CIImagePtr> _maskCashedProperties;
    bool _generateWithoutMask = false;
    bool _hideMask = false;
    UndoManager* _undoManager = nullptr;

    DelayedCall m_idleRelease;
    // A run was in flight when the idle release was last due: it waits one more period.
    bool m_idleSawRun = false;
    uint64_t m_idleReleases = 0;

    // Runs are tagged so that a result still queued from an earlier run is never taken for the
    // current one; 0 means no run is current.
    uint64_t m_lastRunTag = 0;
    uint64_t m_currentRunTag = 0;
    // A frame stage has started and not delivered: a cancel restores the frame's parameter.
    bool m_frameStageInFlight = false;

    // The preset chain keeps its preset alive while it renders, even if the list drops it.
    std::shared_ptr<CustomPreset> m_presetInFlight;
    // The effect holding a preset step's values; its own are in _savedParam1/2 and _savedEffectCenter.
    PostProcess* m_presetStepEffect = nullptr;
    // Steps of the chain that have run (steps naming no catalogue effect are skipped).
    uint64_t m_presetStepsRun = 0;
    std::function<PostProcess*(const QString&)> m_presetStepLookup;
    // The reduced picture of framePreviewSource, the original it came from and its step.
    ImagePtr m_framePreviewSource;
    std::weak_ptr<const Image> m_framePreviewOriginal;
    int m_framePreviewStep = 0;
    // The run in flight draws a frame's preview around the reduced picture; the full-size one follows.
    bool m_reducedFramePreviewInFlight = false;
};
