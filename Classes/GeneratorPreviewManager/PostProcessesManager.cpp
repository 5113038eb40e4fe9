#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/IdleMemory.h"
#include "Graphics/BitmapContext.h"
#include "Presets/CustomPresetsManager.h"
#include <algorithm>

namespace {
// Presets name their effects; the presets manager sits below the render service and finds them
// in the shared catalogue through this look-up, installed when the program starts.
[[maybe_unused]] const bool s_presetLookupInstalled = [] {
    CustomPresetsManager::setEffectLookup([](const QString& name) {
        return PostProcessesManager::sharedPostProcessesManager()->postProcessWithName(name);
    });
    return true;
}();
}

PostProcessesManager* PostProcessesManager::sharedPostProcessesManager()
{
    static PostProcessesManager* instance = new PostProcessesManager();
    return instance;
}

PostProcessesManager::PostProcessesManager()
{
    initializePostProcesses();
}

PostProcessesManager::~PostProcessesManager()
{
    // The worker must not outlive the effects it runs.
    cancelRunInFlight();
    m_idleRelease.cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (_undoManager) _undoManager->removeAllActionsWithTarget(this);
}

// ---------------------------------------------------------------- catalogue

void PostProcessesManager::initializePostProcesses()
{
    _postProcesses.clear();
    m_postProcessesView.clear();
    // The kernel tables exist before any effect runs.
    GaussianBlur::sharedGaussianBlur();
    for (const CatalogueRow& r : catalogueRows()) {
        _postProcesses.push_back(r.make(r.position));
        _postProcesses.back()->ci_init();
        m_postProcessesView.push_back(_postProcesses.back().get());
    }
    loadFavorites();
}

std::vector<PostProcess*> PostProcessesManager::nonFrameProcesses() const
{
    std::vector<PostProcess*> out;
    out.reserve(20);
    for (PostProcess* e : m_postProcessesView)
        if (!e->isFrame()) out.push_back(e);
    return out;
}

PostProcess* PostProcessesManager::postProcessWithName(const QString& name) const
{
    const qsizetype dot = name.indexOf('.');
    const QString key = dot >= 0 ? name.mid(dot + 1) : name;
    for (PostProcess* e : m_postProcessesView)
        if (e->get_name() == key) return e;
    return nullptr;
}

void PostProcessesManager::loadFavorites()
{
    auto& d = UserDefaults::standard();
    for (PostProcess* e : m_postProcessesView) e->set_fav(d.boolForKey(e->get_name() + "_fav", false));
}

// ---------------------------------------------------------------- requests

void PostProcessesManager::setOriginalImage(const ImagePtr& image)
{
    if (image == _originalImage) return;
    cancelRunInFlight();
    setGeneratingOn(false);
    PostProcess::global_clean();
    _originalImage = image;
    m_framePreviewSource.reset();
    // Backgrounds of the mask blend are scaled from the source image: they go with it.
    _maskCashedProperties.clear();
    setGeneratingOn(true);
}

void PostProcessesManager::clearFrameStage()
{
    _beforeFrameResult.reset();
    _beforeFrameProcess = nullptr;
}

void PostProcessesManager::switchToEffect(PostProcess* effect, bool isPreview, PostProcessesManagerDelegate* delegate)
{
    setGeneratingOn(false);
    _delegate = delegate;
    cancelRunInFlight();
    // Re-previewing the effect already previewed keeps its preview-time resources.
    if (!(_isPreviewMode && effect == _currentPP)) {
        if (_currentPP) _currentPP->on_preview_exit();
        if (isPreview) effect->on_preview_entered();
    }
    if (_currentPP) _currentPP->freeMemory();
    _isPreviewMode = isPreview;
    _currentPP = effect;
    _currentPreset = nullptr;
}

void PostProcessesManager::generateImageForPostProcess(PostProcess* effect, bool isPreview,
                                                       PostProcessesManagerDelegate* delegate)
{
    if (!effect) return;
    switchToEffect(effect, isPreview, delegate);
    _generatingFrame = false;
    clearFrameStage();
    ImagePtr source = _originalImage;
    if (isPreview && effect->isFrame()) {
        source = framePreviewSource();
        m_reducedFramePreviewInFlight = source != _originalImage;
    }
    effect->prepare(source);
    effect->set_preview_mode(isPreview);
    effect->set_silent_mode(isPreview);
    effect->setIsSmallPreview(false);
    observeEndProcess(effect);
    if (!isPreview) {
        _needAdditionalProgress = _delegate && _delegate->currentFrameEffect() && !effect->isFrame();
        observeProgress();
    }
    startRun(effect);
}

void PostProcessesManager::generateImageForImage(const ImagePtr& image, PostProcess* frame, bool isPreview,
                                                 PostProcessesManagerDelegate* delegate)
{
    if (!frame) return;
    switchToEffect(frame, isPreview, delegate);
    _generatingFrame = true;
    frame->prepare(image);
    frame->set_preview_mode(isPreview);
    frame->set_silent_mode(isPreview);
    if (isPreview) frame->setIsSmallPreview(false);
    observeEndProcess(frame);
    if (!isPreview) observeProgress();
    startRun(frame);
    m_frameStageInFlight = true;
}

ImagePtr PostProcessesManager::framePreviewSource()
{
    // A frame's border scales with the picture it is drawn around, so a frame around the picture
    // reduced to the preview's size looks as it does at full size, for a small part of the work
    // (the whole picture drawn into a new canvas at full size is most of a frame's cost).
    if (!_originalImage) return nullptr;
    const int w = _originalImage->pixelWidth(), h = _originalImage->pixelHeight();
    if (w <= 0 || h <= 0) return _originalImage;
    const int step = PostProcess::bufferGeometry(w, h).previewStep;
    if (step <= 1) return _originalImage;
    const bool same = !m_framePreviewOriginal.owner_before(_originalImage) &&
                      !_originalImage.owner_before(m_framePreviewOriginal) && !m_framePreviewOriginal.expired();
    if (!m_framePreviewSource || !same || step != m_framePreviewStep) {
        const int rw = (w + step - 1) / step, rh = (h + step - 1) / step;
        // Keeps the picture's proportion of points to pixels.
        const QSizeF points(_originalImage->size().width() * rw / w, _originalImage->size().height() * rh / h);
        m_framePreviewSource =
            Image::fromPixels(resampleARGB(_originalImage->data(), w, h, rw, rh), rw, rh, points);
        m_framePreviewOriginal = _originalImage;
        m_framePreviewStep = step;
    }
    return m_framePreviewSource ? m_framePreviewSource : _originalImage;
}

void PostProcessesManager::startFullSizeFramePreview(PostProcess* frame)
{
    // The reduced run has ended or is ending: wait for it as for any run replaced.
    cancelRunInFlight();
    _currentPP = frame;
    frame->prepare(_originalImage);
    frame->set_preview_mode(true);
    frame->set_silent_mode(true);
    frame->setIsSmallPreview(false);
    observeEndProcess(frame);
    startRun(frame);
}

void PostProcessesManager::startRun(PostProcess* effect)
{
    m_currentRunTag = ++m_lastRunTag;
    effect->setRunTag(m_currentRunTag);
    // Everything the run reads is fixed here, on the main thread: sliders moved meanwhile change
    // the next run, never this one.
    std::shared_ptr<const RenderRun> run = effect->makeWorkingBitmapRun();
    _progress = WorkerThread::start([effect, run] { effect->process(*run); });
    scheduleIdleRelease();
}

void PostProcessesManager::scheduleIdleRelease()
{
    m_idleRelease.cancel();
    m_idleRelease = DelayedCall::after(kIdleReleaseMs, [this] { idleReleaseDue(); });
}

void PostProcessesManager::idleReleaseDue()
{
    const bool inFlight = _progress && !_progress->finished;
    if (inFlight || m_idleSawRun) {
        // The period starts again when the run is seen to have ended.
        m_idleSawRun = inFlight;
        scheduleIdleRelease();
        return;
    }
    release_idle_memory();
    ++m_idleReleases;
}

void PostProcessesManager::observeEndProcess(PostProcess* effect)
{
    NotificationCenter::defaultCenter().addObserver(this, kEndProcessNotification, effect,
                                                    [this](const Notification& n) { processFinish(n); });
}

void PostProcessesManager::observeProgress()
{
    NotificationCenter::defaultCenter().removeObserver(this, kProgressChangedNotification);
    NotificationCenter::defaultCenter().addObserver(this, kProgressChangedNotification, nullptr,
                                                    [this](const Notification& n) { progressDidChange(n); });
}

bool PostProcessesManager::isCurrentRun(const Notification& n) const
{
    if (!_currentPP || n.sender != _currentPP || m_currentRunTag == 0) return false;
    const uint64_t tag = n.object.canConvert<RunResult>() ? n.object.value<RunResult>().tag
                                                           : n.userInfo.value(kRunTagKey).toULongLong();
    return tag == m_currentRunTag;
}

void PostProcessesManager::cancelRunInFlight()
{
    if (!_progress) return;
    _progress->cancelled = true;
    // The run stops within a pixel of seeing the flag; waiting for the thread itself to end also
    // covers a thread cancelled before its body began.
    _progress->waitFinished();
    if (_currentPP) _currentPP->freeMemory();
    _progress.reset();
    m_currentRunTag = 0;
    auto& nc = NotificationCenter::defaultCenter();
    nc.removeObserver(this, kEndProcessNotification);
    nc.removeObserver(this, kProgressChangedNotification);
    // A preset step stopped midway leaves its effect as the user set it.
    restorePresetStepEffect();
    // A later preset step has replaced the working bitmap with a small one.
    if (_currentPreset && _generatingIndex != 0) PostProcess::global_clean();
    _generatingIndex = 0;
    m_reducedFramePreviewInFlight = false;
    if (m_frameStageInFlight) {
        // A frame stage stopped before delivery: give the frame back its own parameter and forget
        // what went into it, so that no later request reports the earlier effect.
        m_frameStageInFlight = false;
        if (_currentPP && _currentPP->param_1()) _currentPP->param_1()->setValue(_savedParam1);
        _generatingFrame = false;
        clearFrameStage();
    }
}

void PostProcessesManager::cancelGeneratingPreview()
{
    cancelRunInFlight();
}

void PostProcessesManager::cancelGeneratingImage()
{
    cancelRunInFlight();
    clearFrameStage();
    setGeneratingOn(true);
    const auto& all = m_postProcessesView;
    if (_currentPP && std::find(all.begin(), all.end(), _currentPP) == all.end()) _currentPP = nullptr;
}

// ---------------------------------------------------------------- delivery

void PostProcessesManager::processFinish(const Notification& n)
{
    if (!isCurrentRun(n)) return;
    const bool frameStage = m_frameStageInFlight;
    m_frameStageInFlight = false;
    const RunResult run = n.object.value<RunResult>();
    if (run.failed) {
        m_frameStageInFlight = frameStage;
        runFailed();
        return;
    }

    ImagePtr result = run.image;
    // An own function that made no picture leaves its result in the working bitmap.
    if (!result && run.ownFunction) result = PostProcess::resultImageFromCurrentDataType(0);
    if (result && !_currentPP->isFrame() && _mask && !_generateWithoutMask && !_hideMask)
        result = maskedImage(result);

    if (_isGeneratingOn) {
        // A thumbnail.
        PostProcess* e = _currentPP;
        removeFromStack(e);
        e->setPreviewImage(result);
        cancelRunInFlight();
        _currentPP = nullptr;
    } else if (_currentPreset) {
        // The frame stage that follows a preset.
        if (_generatingFrame && _currentPP->param_1()) _currentPP->param_1()->setValue(_savedParam1);
        // Switching thumbnails on may start a queued preset in its place, which would drop the last
        // hold on this one while the delegate still has to hear of it.
        const std::shared_ptr<CustomPreset> hold = m_presetInFlight;
        CustomPreset* preset = _currentPreset;
        if (_isPreviewMode) {
            _currentPP->setPreviewImage(result);
            removePresetFromStack(preset);
        }
        _currentPreset = nullptr;
        const ImagePtr before = _beforeFrameResult;
        const bool preview = _isPreviewMode;
        // Cleared before the call: the delegate may start the next request from inside it.
        _beforeFrameResult.reset();
        _generatingFrame = false;
        if (preview) setGeneratingOn(true);
        if (_delegate) _delegate->postProcessesManagerFinishPreset(this, preset, result, before, preview);
    } else if (m_reducedFramePreviewInFlight && _isPreviewMode && _currentPP->isFrame() && !_generatingFrame) {
        m_reducedFramePreviewInFlight = false;
        PostProcess* frame = _currentPP;
        const uint64_t tag = m_currentRunTag;
        if (_delegate) _delegate->postProcessesManagerShowFramePreview(this, frame, result);
        // A frame's preview becomes the picture: it is drawn again around the picture at full
        // size, unless the client has asked for something else meanwhile.
        if (m_currentRunTag == tag) startFullSizeFramePreview(frame);
        return;
    } else if (_currentPP->isFrame() || !_delegate || !_delegate->currentFrameEffect()) {
        // The final result.
        PostProcess* reported = _beforeFrameProcess ? _beforeFrameProcess : _currentPP;
        if (_generatingFrame && _currentPP->param_1()) _currentPP->param_1()->setValue(_savedParam1);
        const ImagePtr before = _beforeFrameResult;
        const bool preview = _isPreviewMode;
        clearFrameStage();
        _generatingFrame = false;
        if (preview) setGeneratingOn(true);
        if (_delegate) _delegate->postProcessesManagerFinishPostProcess(this, reported, result, before, preview);
    } else {
        // An effect result on its way into the chosen frame.
        if (_isPreviewMode) {
            // The preview doubles as the effect's thumbnail.
            _currentPP->setPreviewImage(result);
            removeFromStack(_currentPP);
        }
        _beforeFrameResult = result;
        _beforeFrameProcess = _currentPP;
        PostProcess* frame = _delegate->currentFrameEffect();
        if (PostProcessParameter* p = frame->param_1()) {
            _savedParam1 = p->value();
            p->setValue(_delegate->frameParametr());
        }
        generateImageForImage(result, frame, _isPreviewMode, _delegate);
    }
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::runFailed()
{
    // Nothing could be rendered: drop the run and say so rather than leave the client waiting.
    const bool thumbnail = _isGeneratingOn;
    const bool preview = _isPreviewMode;
    PostProcess* failed = _currentPP;
    PostProcess* reported = _beforeFrameProcess ? _beforeFrameProcess : _currentPP;
    const std::shared_ptr<CustomPreset> hold = m_presetInFlight;
    CustomPreset* preset = _currentPreset;
    cancelRunInFlight();
    clearFrameStage();
    _generatingFrame = false;
    if (thumbnail) {
        removeFromStack(failed);
        _currentPP = nullptr;
    } else {
        _currentPreset = nullptr;
        if (preview) setGeneratingOn(true);
        if (_delegate) {
            if (preset)
                _delegate->postProcessesManagerFinishPreset(this, preset, nullptr, nullptr, preview);
            else
                _delegate->postProcessesManagerFinishPostProcess(this, reported, nullptr, nullptr, preview);
        }
    }
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::progressDidChange(const Notification& n)
{
    if (!isCurrentRun(n) || !n.object.isValid() || !_delegate) return;
    const int64_t P = n.object.toLongLong();
    int64_t percent = P;
    const uint64_t steps = presetStepCount();
    if (_needAdditionalProgress && _generatingFrame) {
        percent = int64_t(double(P) * 0.2 + 80.0);
    } else if (_currentPreset && steps > 0) {
        const float S = 100.0f / float(steps);
        percent = int64_t(double(_generatingIndex) * S + double(P) * S / 100.0);
        if (_needAdditionalProgress) percent = int64_t(double(percent) * 0.8);
    } else if (_needAdditionalProgress) {
        percent = int64_t(double(P) * 0.8);
    }
    _delegate->postProcessesManagerDidChangedProgress(this, percent);
}

// ---------------------------------------------------------------- synchronous framing

ImagePtr PostProcessesManager::getFramedImageForPPFrame(PostProcess* frame, double frameParametr,
                                                       const ImagePtr& image)
{
    if (!frame) return nullptr;
    // A render still running would be cancelled by the generation switch at the end anyway; stop
    // it first so that the frame's parameter never changes under a running render.
    cancelRunInFlight();
    setGeneratingOn(false);
    PostProcessParameter* p = frame->param_1();
    const double saved = p ? p->value() : 0.0;
    if (p) p->setValue(frameParametr);
    frame->set_preview_mode(false);
    frame->setIsSmallPreview(false);
    frame->prepare(image);
    ImagePtr out;
    {
        std::lock_guard lock(frame->lock());
        out = frame->custom_process_function();
    }
    frame->freeMemory();
    if (p) p->setValue(saved);
    setGeneratingOn(true);
    return out;
}
