/*
 * Lists six stroke effects built by a single class, PP_CS, with identical sliders, so the variant
 * number alone selects the colour.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_CS.h"

namespace {
// The variants do not follow the positions to the end: Cyan at 170 is variant 5 and Magenta at 171
// is variant 4. Renumbering them in sequence would swap the two colours under their names. Both
// sliders start inside their range.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {166, "Red Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 0},
    {167, "Green Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 1},
    {168, "Blue Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 2},
    {169, "Yellow Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 3},
    {170, "Cyan Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 5},
    {171, "Magenta Stroke", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, RenderPath::Rows, makeEntry<PP_CS>, 4},
};
} // namespace

std::span<const EffectEntry> colorStrokesFamily()
{
    return kEntries;
}
