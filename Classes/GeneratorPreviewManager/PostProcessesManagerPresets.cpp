// Preset chains of the render service.
#include "GeneratorPreviewManager/PostProcessesManager.h"

uint64_t PostProcessesManager::presetStepCount() const
{
    // Presets do not render as chains yet, so no request has steps.
    return 0;
}
