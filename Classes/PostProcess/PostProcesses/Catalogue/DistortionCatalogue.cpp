/*
 * Lists the mirror and rippled glass effects, all built by PP_FalseMirror, where the variant picks
 * the distortion and the row fits the sliders to it.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_FalseMirror.h"

namespace {
// Position is 78 plus the variant, so Rippled Glass 1, variant 4, sits at 82. Variants 1 and 3
// have no Frequency slider. Variant 7 has its row in the off-catalogue table, so the next free
// number is not 7.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {78, "False Mirror 1", "Distortion", {"Distortion", 0.6, 2, 1}, {"Frequency", 0.5, 1.5, 1}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 0},
    {79, "False Mirror 2", "Distortion", {"Distortion", 0.5, 1.4, 1}, {}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 1},
    {80, "False Mirror 3", "Distortion", {"Distortion", 0.6, 2, 1}, {"Frequency", 0.5, 1.5, 1}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 2},
    {81, "False Mirror 4", "Distortion", {"Distortion", 0.3, 3, 1}, {}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 3},
    {82, "Rippled Glass 1", "Distortion", {"Distortion", 0.3, 4, 2}, {"Frequency", 0.2, 4, 2}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 4},
    {83, "Rippled Glass 2", "Distortion", {"Distortion", 0.3, 3.5, 2.2}, {"Frequency", 0.2, 4, 3}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 5},
    {84, "Rippled Glass Dotted", "Distortion", {"Distortion", 1.5, 4, 2.5}, {"Frequency", 2, 5, 3}, false, false, RenderPath::Rows, makeEntry<PP_FalseMirror>, 6},
};
} // namespace

std::span<const EffectEntry> distortionFamily()
{
    return kEntries;
}
