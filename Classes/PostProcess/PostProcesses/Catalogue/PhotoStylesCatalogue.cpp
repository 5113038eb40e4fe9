/*
 * Holds the Photo Styles rows as a constant table and hands out a read-only view of it.
 * effectFamilies() gathers that view, findEffectEntry() searches it by maker and variant, and a
 * row's maker builds the effect from the row. The makeImageFilter rows carry a blend mode and a
 * texture, the makeEntry rows a variant number for set_type.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"

namespace {
// Slider numbers are minimum, maximum and default: Noir Red's Contrast runs from 1.2 to 2.7 and
// starts at 2. Lemoore and Monterey share maker and mode 28, so findEffectEntry() never gets as
// far as Monterey.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {15, "Lemoore", "Photo Styles", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 28, "pf_bubble.jpg"},
    {16, "Monterey", "Photo Styles", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 28, "pf_landscape.jpg"},
    {17, "Marine", "Photo Styles", {"Saturation", 2, 5, 3}, {"Amount", 0.4, 1.6, 1}, true, false, RenderPath::Rows, makeImageFilter, 12, "pf_marine.jpg"},
    {18, "Noir Red", "Photo Styles", {"Contrast", 1.2, 2.7, 2}, {"Color", 0.15, 0.6, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 3},
    {19, "Noir Sepia", "Photo Styles", {"Contrast", 0.7, 2, 1}, {"Color", 0.05, 0.5, 0.3}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 4},
    {32, "Mars", "Photo Styles", {"Contrast", 1, 10, 4}, {}, false, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle2>, 2},
    {35, "Noir Blue", "Photo Styles", {"Contrast", 1.2, 2.5, 1.3}, {"Color", 0.1, 0.9, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 1},
    {120, "Amsterdam", "Photo Styles", {"Contrast", 1.2, 3, 1.7}, {"Saturation", 0.1, 0.7, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_ColorModify>, 3},
    {121, "Hippie", "Photo Styles", {"Contrast", 1.2, 3, 1.7}, {"Saturation", 1, 3, 1.5}, true, false, RenderPath::Rows, makeEntry<PP_ColorModify>, 4},
};
} // namespace

std::span<const EffectEntry> photoStylesFamily()
{
    return kEntries;
}
