/*
 * Lists the cross processing effects, all built by makeImageFilter from a blend mode and a picture
 * file. The rows form two groups: the first varies the mode over one picture, and the second
 * varies the picture under one mode.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"

namespace {
// Positions 7 to 12 use Crosspro-5.jpg with a different mode each and have a Contrast slider.
// Positions 134 to 138 use mode 16 with pictures 1 to 5 and have Amount alone. Crystal River
// shares its picture with the first group, so a picture name does not identify an effect without
// its mode. The long 0.1 is a float widened to double.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {7, "Atlantic Beach", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 29, "Crosspro-5.jpg"},
    {8, "Sonoma", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 30, "Crosspro-5.jpg"},
    {9, "Lindale", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 31, "Crosspro-5.jpg"},
    {10, "Socorro", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 35, "Crosspro-5.jpg"},
    {11, "Daytona", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 36, "Crosspro-5.jpg"},
    {12, "Altamonte", "Cross Processed", {"Amount", 0.10000000149011612, 1, 1}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Rows, makeImageFilter, 39, "Crosspro-5.jpg"},
    {134, "Lauderdale", "Cross Processed", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "Crosspro-1.jpg"},
    {135, "Glendale", "Cross Processed", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "Crosspro-2.jpg"},
    {136, "Midway", "Cross Processed", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "Crosspro-3.jpg"},
    {137, "Pacific", "Cross Processed", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "Crosspro-4.jpg"},
    {138, "Crystal River", "Cross Processed", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "Crosspro-5.jpg"},
};
} // namespace

std::span<const EffectEntry> crossProcessedFamily()
{
    return kEntries;
}
