/*
 * Gives the six sketch effects their catalogue rows. Each has its own class and no variant, so
 * findEffectEntry() accepts the row whatever type number it is asked for.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/SketchEffects.h"

namespace {
// A second row for one of these classes would never be found by that search, because the first
// already matches every type. The Brightness sliders run from about -0.3 to 0.3 around a default
// of 0.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {64, "Pencil Sketch", "Sketch", {"Edges", 1, 20, 5}, {"Contrast", 1, 3, 2}, true, false, RenderPath::Rows, makeEntry<PP_SketchA>},
    {65, "Color Pencil Sketch", "Sketch", {"Edges", 1, 10, 1}, {"Contrast", 1, 5, 2}, true, false, RenderPath::Rows, makeEntry<PP_SketchB>},
    {66, "Pen Sketch", "Sketch", {"Contrast", 1, 8, 4.5}, {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}, true, false, RenderPath::Rows, makeEntry<PP_SketchC>},
    {67, "Charcoal Sketch", "Sketch", {"Contrast", 1, 8, 4.5}, {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}, true, false, RenderPath::Rows, makeEntry<PP_SketchD>},
    {68, "Color Charcoal Sketch", "Sketch", {"Contrast", 1, 8, 4.5}, {"Brightness", -0.30000001192092896, 0.30000001192092896, 0}, true, false, RenderPath::Rows, makeEntry<PP_SketchE>},
    {69, "Old Sketch", "Sketch", {"Edges", 1, 20, 5}, {"Contrast", 1, 3, 2}, true, false, RenderPath::Rows, makeEntry<PP_SketchF>},
};
} // namespace

std::span<const EffectEntry> sketchFamily()
{
    return kEntries;
}
