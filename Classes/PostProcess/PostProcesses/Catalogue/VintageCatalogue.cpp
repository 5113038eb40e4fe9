/*
 * Holds the Vintage family's rows, a mix of effects with their own class and pictures blended by
 * makeImageFilter. Its span is the first in effectFamilies(), so its rows are also the first that
 * findEffectEntry() tries.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/PostProcesses/PP_Looks3DAged.h"
#include "PostProcess/PostProcesses/PP_OldCamera.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
// Rows 85 to 89 use one texture and differ by mode, 11 to 15, and by sliders. Old TV's Amount
// starts at its minimum, so it can only be raised. Aged, Old Photo and Sepia leave the variant
// out, so their single row answers for every type number of their class.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {0, "Aged", "Vintage", {"Contrast", -0.75, 0.5, -0.25}, {}, true, false, RenderPath::Rows, makeEntry<PP_Aged>},
    {61, "Old Photo", "Vintage", {"Contrast", 0.4, 2, 1.2}, {"Brightness", 0, 1, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_OldCamera>},
    {85, "Vintage", "Vintage", {"Brightness", 1, 3, 1.3}, {"Amount", 0.4, 1.6, 1}, true, false, RenderPath::Rows, makeImageFilter, 11, "pf_vintage_2.jpg"},
    {86, "Vintage Red", "Vintage", {"Saturation", 2, 5, 3}, {"Amount", 0.4, 1.6, 1}, true, false, RenderPath::Rows, makeImageFilter, 12, "pf_vintage_2.jpg"},
    {87, "Vintage Green", "Vintage", {"Saturation", 2, 5, 3}, {"Amount", 0.4, 1.6, 1}, true, false, RenderPath::Rows, makeImageFilter, 13, "pf_vintage_2.jpg"},
    {88, "Vintage Blue", "Vintage", {"Saturation", 2, 5, 3}, {"Amount", 0.4, 1.6, 1}, true, false, RenderPath::Rows, makeImageFilter, 14, "pf_vintage_2.jpg"},
    {89, "Vintage Grayscale", "Vintage", {"Contrast", 0.7, 1.5, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 15, "pf_vintage_2.jpg"},
    {106, "Ancient Canvas", "Vintage", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "pf_ancient_canvas1.jpg"},
    {107, "Old TV", "Vintage", {"Brightness", 1, 3, 1.2}, {"Amount", 1, 2, 1}, true, false, RenderPath::Rows, makeImageFilter, 4, "pf_oldtv1.jpg"},
    {112, "Sepia", "Vintage", {"Amount", 0, 1.1, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Sepia>},
};
} // namespace

std::span<const EffectEntry> vintageFamily()
{
    return kEntries;
}
