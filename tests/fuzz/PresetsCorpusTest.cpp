/*
 * Replays the stored preset inputs through their fuzz check.
 */
#include "fuzz/Corpus.h"
#include "fuzz/FuzzTargets.h"
#include "Presets/CustomPresetsManager.h"

TEST(FuzzCorpus, PresetsInputsThatOnceFailed)
{
    // fuzzPresets replaces this process-wide lookup and leaves its own in place.
    const CustomPreset::EffectLookup catalogue = CustomPresetsManager::effectLookup();
    replayCorpus("presets", fuzzPresets);
    CustomPresetsManager::setEffectLookup(catalogue);
}
