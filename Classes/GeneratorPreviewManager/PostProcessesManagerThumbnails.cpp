// The thumbnail queue of the render service: effect and preset thumbnails rendered in the
// background, one at a time, whenever no editor render runs.
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPreset.h"
#include <algorithm>

// Each real change of the switch cancels the run in flight, switching on included. The start call
// then returns at once if generation is now off. A repeated value changes nothing, so it leaves a
// running render alone.
void PostProcessesManager::setGeneratingOn(bool on)
{
    if (on == _isGeneratingOn) return;
    _isGeneratingOn = on;
    cancelRunInFlight();
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::pushEffectForGenerating(PostProcess* effect)
{
    // One kind of thumbnail is queued at a time. Changing kind drops the waiting presets even if
    // the effect itself is then turned away below. The run is cancelled only while generation is
    // on, because generateImageForPreset switches it off before starting an editor render.
    if (_isForPresetsGenarating) {
        if (_isGeneratingOn) {
            cancelRunInFlight();
            _currentPP = nullptr;
            _currentPreset = nullptr;
        }
        _stackPresets.clear();
    }
    _isForPresetsGenarating = false;
    if (!effect || effect->has_custom_preview_file() || effect->previewImage() || !_originalImage) return;
    if (std::find(_stackEffects.begin(), _stackEffects.end(), effect) != _stackEffects.end()) return;
    _stackEffects.push_back(effect);
    // Trimming comes before starting: with a limit of 3 and A, B, C queued, pushing D drops A and
    // leaves B at the front.
    checkMaxCount();
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::setMaxCountEffects(uint64_t n)
{
    _maxCountEffects = n;
    checkMaxCount();
}

void PostProcessesManager::setMaxCountPresets(uint64_t n)
{
    _maxCountPresets = n;
    checkMaxCount();
}

void PostProcessesManager::checkMaxCount()
{
    // The oldest requests fall off the front; the browser asks again when it shows them again.
    if (_isForPresetsGenarating) {
        while (_stackPresets.size() > _maxCountPresets) _stackPresets.erase(_stackPresets.begin());
    } else {
        while (_stackEffects.size() > _maxCountEffects) _stackEffects.erase(_stackEffects.begin());
    }
}

// Empties both queues but does not cancel a run in flight.
void PostProcessesManager::cleanGeneratedEffectsPresets()
{
    _stackEffects.clear();
    _stackPresets.clear();
}

void PostProcessesManager::removeFromStack(PostProcess* effect)
{
    std::erase(_stackEffects, effect);
}

void PostProcessesManager::removePresetFromStack(CustomPreset* preset)
{
    // Matched by raw pointer, since the chain tracks its preset that way. The erased entry may be
    // a last owner, so finishPresetChain holds its own shared pointer across this call.
    std::erase_if(_stackPresets, [preset](const std::shared_ptr<CustomPreset>& p) { return p.get() == preset; });
}

void PostProcessesManager::pushPresetForGenerating(const std::shared_ptr<CustomPreset>& preset)
{
    if (!_isForPresetsGenarating) {
        if (_isGeneratingOn) {
            cancelRunInFlight();
            _currentPP = nullptr;
            _currentPreset = nullptr;
        }
        _stackEffects.clear();
    }
    _isForPresetsGenarating = true;
    if (!preset || preset->previewImage() || !_originalImage) return;
    if (std::find(_stackPresets.begin(), _stackPresets.end(), preset) != _stackPresets.end()) return;
    _stackPresets.push_back(preset);
    checkMaxCount();
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::startGeneratingPreviewsIfNeaded()
{
    // A live _progress means a run is still going, so callers may ask at any time without starting
    // a second one.
    if (_progress || !_isGeneratingOn || !_originalImage) return;
    if (_isForPresetsGenarating) {
        if (_stackPresets.empty()) return;
        cancelRunInFlight();
        // The preset stays at the front while it renders; the end of its chain removes it.
        beginPresetChain(_stackPresets.front(), 0);
        previewGeneretingForSelectedPreset();
        return;
    }
    if (_stackEffects.empty()) return;
    cancelRunInFlight();
    if (_currentPP) {
        _currentPP->freeMemory();
        _currentPP->on_preview_exit();
    }
    PostProcess* e = _stackEffects.front();
    _currentPP = e;
    e->prepare(e->isFrame() ? framePreviewSource() : _originalImage);
    e->set_preview_mode(true);
    e->setIsSmallPreview(true);
    e->set_silent_mode(true);
    // Observed before the run starts, so that its end notification cannot arrive unheard.
    observeEndProcess(e);
    startRun(e);
}
