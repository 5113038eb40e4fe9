// The thumbnail queue of the render service, as far as effect thumbnails go.
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include <algorithm>

void PostProcessesManager::setGeneratingOn(bool on)
{
    if (on == _isGeneratingOn) return;
    _isGeneratingOn = on;
    cancelRunInFlight();
    startGeneratingPreviewsIfNeaded();
}

void PostProcessesManager::pushEffectForGenerating(PostProcess* effect)
{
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
    std::erase_if(_stackPresets, [preset](const std::shared_ptr<CustomPreset>& p) { return p.get() == preset; });
}

void PostProcessesManager::startGeneratingPreviewsIfNeaded()
{
    if (_progress || !_isGeneratingOn || !_originalImage) return;
    if (_isForPresetsGenarating || _stackEffects.empty()) return;
    cancelRunInFlight();
    if (_currentPP) {
        _currentPP->freeMemory();
        _currentPP->on_preview_exit();
    }
    PostProcess* e = _stackEffects.front();
    _currentPP = e;
    e->prepare(_originalImage);
    e->set_preview_mode(true);
    e->setIsSmallPreview(true);
    e->set_silent_mode(true);
    observeEndProcess(e);
    startRun(e);
}
