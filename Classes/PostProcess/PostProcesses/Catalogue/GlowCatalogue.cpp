/*
 * Lists the glow effects, five of them variants of PP_Bloom1 and one, Neon Light, built by its own
 * class with a Blur slider.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ArtFilter3.h"
#include "PostProcess/PostProcesses/PP_Bloom1.h"

namespace {
// Variants 0 to 2 of PP_Bloom1 sit at positions 73 to 75, while 3 and 4 come earlier at 20 and 21,
// so neither number can be worked out from the other. Variant 5 is taken by an off-catalogue row.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {20, "Sepia Glow", "Glow", {"Brightness", 0.1, 1, 0.7}, {"Glow Amount", 0.1, 1, 0.6}, false, false, RenderPath::Rows, makeEntry<PP_Bloom1>, 3},
    {21, "Yellow Glow", "Glow", {"Brightness", 0.1, 1, 0.7}, {"Glow Amount", 0.1, 1, 0.6}, false, false, RenderPath::Rows, makeEntry<PP_Bloom1>, 4},
    {58, "Neon Light", "Glow", {"Brightness", 1, 5, 3.4}, {"Blur", 0.5, 1, 0.7}, false, false, RenderPath::Rows, makeEntry<PP_ArtFilter3>},
    {73, "Glow Vivid Color", "Glow", {"Brightness", 0.1, 1, 0.6}, {"Glow Amount", 0.1, 1, 0.76}, false, false, RenderPath::Rows, makeEntry<PP_Bloom1>, 0},
    {74, "Glow Grayscale", "Glow", {"Brightness", 0.1, 1, 0.7}, {"Glow Amount", 0.1, 1, 0.4}, false, false, RenderPath::Rows, makeEntry<PP_Bloom1>, 1},
    {75, "Glowing Edges", "Glow", {"Brightness", 0.1, 1, 0.7}, {"Glow Amount", 0.1, 1, 0.6}, false, false, RenderPath::Rows, makeEntry<PP_Bloom1>, 2},
};
} // namespace

std::span<const EffectEntry> glowFamily()
{
    return kEntries;
}
