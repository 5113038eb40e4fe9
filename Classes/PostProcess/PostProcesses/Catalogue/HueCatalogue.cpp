/*
 * Lists seven hue effects built by PP_Hue with one shared Amount range, the variant selecting the
 * hue.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_Hue.h"

namespace {
// Position is 90 plus the variant, so Hue Purple, variant 4, sits at 94. Other PP_Hue variants
// fall to an off-catalogue row that has no sliders, so a new hue needs its own row to get Amount.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {90, "Hue Blue", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 0},
    {91, "Hue Green", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 1},
    {92, "Hue Pink", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 2},
    {93, "Hue Turquoise", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 3},
    {94, "Hue Purple", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 4},
    {95, "Hue Yellow", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 5},
    {96, "Hue Red", "Hue", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Hue>, 6},
};
} // namespace

std::span<const EffectEntry> hueFamily()
{
    return kEntries;
}
