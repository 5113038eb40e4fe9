// Preset chains of the render service: a preset renders as its steps one after another, each
// step's output the next one's input. Previews and thumbnails run the first step in preview mode
// and the later ones in full mode on that small output.
#include "Foundation/NotificationCenter.h"
#include "Additional/NotificationNames.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

enum PresetRunKind : int32_t { kPresetThumbnail = 0, kPresetPreview = 1, kPresetFullSize = 2 };

// A step value as the effect may take it: finite, and inside the parameter's range.
bool stepValue(const QVariantMap& step, const QString& key, double min, double max, double* out)
{
    if (!step.contains(key)) return false;
    const double v = double(step.value(key).toFloat());
    if (!std::isfinite(v)) return false;
    *out = min <= max ? std::clamp(v, min, max) : v;
    return true;
}

} // namespace

uint64_t PostProcessesManager::presetStepCount() const
{
    return _currentPreset ? uint64_t(_currentPreset->ppStackArray().size()) : 0;
}

void PostProcessesManager::setPresetStepEffectLookup(std::function<PostProcess*(const QString&)> lookup)
{
    m_presetStepLookup = std::move(lookup);
}

void PostProcessesManager::generateImageForPreset(
    const std::shared_ptr<CustomPreset>& preset, bool isPreview, PostProcessesManagerDelegate* delegate)
{
    if (!preset) return;
    setGeneratingOn(false);
    _delegate = delegate;
    cancelRunInFlight();
    if (_currentPP) {
        _currentPP->on_preview_exit();
        _currentPP->freeMemory();
    }
    _currentPP = nullptr;
    _generatingFrame = false;
    clearFrameStage();
    _isPreviewMode = isPreview;
    beginPresetChain(preset, isPreview ? kPresetPreview : kPresetFullSize);
    if (!isPreview) {
        _needAdditionalProgress = _delegate && _delegate->currentFrameEffect();
        observeProgress();
    }
    previewGeneretingForSelectedPreset();
}

void PostProcessesManager::beginPresetChain(const std::shared_ptr<CustomPreset>& preset, int32_t kind)
{
    m_presetInFlight = preset;
    _currentPreset = preset.get();
    _generatingIndex = 0;
    _imageGeneratingWithPresetType = kind;
    _imagePreviewSource = _originalImage;
    m_presetStepsRun = 0;
}

void PostProcessesManager::restorePresetStepEffect()
{
    PostProcess* e = m_presetStepEffect;
    if (!e) return;
    m_presetStepEffect = nullptr;
    if (PostProcessParameter* p = e->param_1()) p->setValue(_savedParam1);
    if (PostProcessParameter* p = e->param_2()) p->setValue(_savedParam2);
    if (e->isCenterSupported()) e->setEffectCenter(_savedEffectCenter);
}

void PostProcessesManager::previewGeneretingForSelectedPreset()
{
    restorePresetStepEffect();
    CustomPreset* preset = _currentPreset;
    if (!preset) return;
    const QVariantList& steps = preset->ppStackArray();
    while (_generatingIndex < uint64_t(steps.size())) {
        const QVariantMap step = steps[qsizetype(_generatingIndex)].toMap();
        const QString name = step.value(CustomPresetEffectNameKey).toString();
        PostProcess* e = m_presetStepLookup ? m_presetStepLookup(name) : postProcessWithName(name);
        if (!e) {
            // A preset from elsewhere may name an effect this catalogue lacks: the rest still renders.
            std::fprintf(stderr, "Preset \"%s\": no effect named \"%s\"; the step is skipped\n",
                preset->name().toLocal8Bit().constData(), name.toLocal8Bit().constData());
            ++_generatingIndex;
            continue;
        }
        if (_currentPP) _currentPP->freeMemory();
        _currentPP = e;

        // Everything the step may change is put aside, so that the effect gets back exactly what
        // the user had, whichever values the step carries.
        PostProcessParameter* p1 = e->param_1();
        PostProcessParameter* p2 = e->param_2();
        _savedParam1 = p1 ? p1->value() : 0.0;
        _savedParam2 = p2 ? p2->value() : 0.0;
        _savedEffectCenter = e->effectCenter();
        m_presetStepEffect = e;
        double v = 0, x = 0, y = 0;
        if (p1 && stepValue(step, CustomPresetParam1NumberValueKey, p1->min_value(), p1->max_value(), &v))
            p1->setValue(v);
        if (p2 && stepValue(step, CustomPresetParam2NumberValueKey, p2->min_value(), p2->max_value(), &v))
            p2->setValue(v);
        if (e->isCenterSupported() && stepValue(step, CustomPresetCenterEffectXValueKey, 0.0, 1.0, &x)
            && stepValue(step, CustomPresetCenterEffectYValueKey, 0.0, 1.0, &y))
            e->setEffectCenter(QPointF(x, y));

        // The mode is set for every step: an effect whose last run took its own or the Core Image
        // function may still carry that run's preview flag.
        const int32_t kind = _imageGeneratingWithPresetType;
        if (kind == kPresetFullSize) {
            e->set_preview_mode(false);
            e->setIsSmallPreview(false);
            e->prepare(_imagePreviewSource);
            e->set_silent_mode(false);
        } else if (m_presetStepsRun == 0) {
            e->set_preview_mode(true);
            e->setIsSmallPreview(kind == kPresetThumbnail);
            e->prepare(_imagePreviewSource);
            e->set_silent_mode(true);
        } else {
            // Later steps run in full mode on the previous step's small output.
            e->set_preview_mode(false);
            e->setIsSmallPreview(false);
            if (!_imagePreviewSource) {
                if (kind == kPresetPreview)
                    PostProcess::updateContextForPreviewData();
                else
                    PostProcess::updateContextForSmallPreviewData();
            }
            e->prepare(_imagePreviewSource);
            e->set_silent_mode(true);
        }
        NotificationCenter::defaultCenter().addObserver(
            this, kEndProcessNotification, e, [this](const Notification& n) { processDoneGeneratePresetStep(n); });
        ++m_presetStepsRun;
        startRun(e);
        return;
    }
    finishPresetChain();
}

void PostProcessesManager::processDoneGeneratePresetStep(const Notification& n)
{
    if (!isCurrentRun(n)) return;
    // The worker has posted its result and only has its last release to do.
    if (_progress) {
        _progress->waitFinished();
        _progress.reset();
    }
    m_currentRunTag = 0;
    NotificationCenter::defaultCenter().removeObserver(this, kEndProcessNotification, _currentPP);
    const RunResult run = n.object.value<RunResult>();
    if (run.failed) {
        presetChainFailed();
        return;
    }
    ++_generatingIndex;
    _imagePreviewSource.reset();
    // A per-pixel step leaves its output in the working bitmap or its buffers for the next step.
    if (ImagePtr img = run.ownFunction ? run.image : nullptr) {
        // The next step's working bitmap is built from this picture.
        _imagePreviewSource = img;
        PostProcess::global_clean();
    }
    previewGeneretingForSelectedPreset();
}

void PostProcessesManager::finishPresetChain()
{
    auto& nc = NotificationCenter::defaultCenter();
    nc.removeObserver(this, kEndProcessNotification);
    const int32_t kind = _imageGeneratingWithPresetType;
    if (!_imagePreviewSource) {
        int type = 0;
        if (m_presetStepsRun == 1 && kind == kPresetPreview) type = 1;
        if (m_presetStepsRun == 1 && kind == kPresetThumbnail) type = 2;
        _imagePreviewSource = PostProcess::resultImageFromCurrentDataType(type);
    }
    _generatingIndex = 0;
    const std::shared_ptr<CustomPreset> hold = m_presetInFlight;
    CustomPreset* preset = _currentPreset;
    const ImagePtr result = _imagePreviewSource;
    _imagePreviewSource.reset();

    if (kind == kPresetThumbnail) {
        preset->setPreviewImage(result);
        removePresetFromStack(preset);
        PostProcess::global_clean();
        CustomPresetsManager::sharedCustomPresetsManager().savePresets();
    } else {
        const bool preview = kind == kPresetPreview;
        cancelRunInFlight();
        PostProcess::global_clean();
        nc.removeObserver(this, kProgressChangedNotification);
        PostProcess* frame = _delegate ? _delegate->currentFrameEffect() : nullptr;
        if (frame && result) {
            if (preview) {
                preset->setPreviewImage(result);
                removePresetFromStack(preset);
            }
            if (PostProcessParameter* p = frame->param_1()) {
                _savedParam1 = p->value();
                p->setValue(_delegate->frameParametr());
            }
            generateImageForImage(result, frame, preview, _delegate);
            _beforeFrameResult = result;
            _beforeFrameProcess = nullptr;
            // The frame stage is delivered as this preset's result.
            _currentPreset = preset;
        } else {
            // Thumbnails resume before the delegate hears of the result: it may start the next
            // request at once, which switching generation on afterwards would cancel.
            if (preview) {
                preset->setPreviewImage(result);
                removePresetFromStack(preset);
                setGeneratingOn(true);
            }
            if (_delegate) _delegate->postProcessesManagerFinishPreset(this, preset, result, nullptr, preview);
        }
    }
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::presetChainFailed()
{
    // A step could not render at all (no working bitmap, no memory): the chain ends without a
    // result, and a thumbnail leaves the queue so that it is not tried over and over.
    restorePresetStepEffect();
    const int32_t kind = _imageGeneratingWithPresetType;
    const std::shared_ptr<CustomPreset> hold = m_presetInFlight;
    CustomPreset* preset = _currentPreset;
    _generatingIndex = 0;
    _imagePreviewSource.reset();
    PostProcess::global_clean();
    NotificationCenter::defaultCenter().removeObserver(this, kProgressChangedNotification);
    removePresetFromStack(preset);
    _currentPreset = nullptr;
    if (kind != kPresetThumbnail) {
        const bool preview = kind == kPresetPreview;
        if (preview) setGeneratingOn(true);
        if (_delegate) _delegate->postProcessesManagerFinishPreset(this, preset, nullptr, nullptr, preview);
    }
    startGeneratingPreviewsIfNeaded();
}
