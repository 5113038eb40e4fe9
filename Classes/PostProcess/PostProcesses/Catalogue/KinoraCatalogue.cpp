/*
 * Lists the film and comic looks, where each row builds a class of its own and the class alone
 * identifies the effect.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_KNR_Avatar.h"
#include "PostProcess/PostProcesses/PP_KNR_BWComics.h"
#include "PostProcess/PostProcesses/PP_KNR_ColorComics.h"
#include "PostProcess/PostProcesses/PP_KNR_SinCity.h"
#include "PostProcess/PostProcesses/PP_KNR_Sparta.h"
#include "PostProcess/PostProcesses/PP_KNR_Twilight.h"

namespace {
// No row gives a variant, so that column keeps the default from EffectEntry. The slider ranges are
// set per effect: Color Comics starts Posterize at 12 in a range from 3 to 16, while Alien Skin
// has a single Contrast slider. Positions go from 160 straight to 162.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {159, "Twilight", "Kinora", {"Brightness", 1, 2, 1.15}, {}, false, false, RenderPath::Rows, makeEntry<PP_KNR_Twilight>},
    {160, "Sparta", "Kinora", {"Contrast", 1.2, 2, 1.35}, {"Brightness", 1, 2, 1.2}, false, false, RenderPath::Rows, makeEntry<PP_KNR_Sparta>},
    {162, "Color Comics", "Kinora", {"Posterize", 3, 16, 12}, {"Contrast", 1.2, 3, 1.3}, false, false, RenderPath::Rows, makeEntry<PP_KNR_ColorComics>},
    {163, "B&W Comics", "Kinora", {"Contrast", 1.5, 3, 2.5}, {}, false, false, RenderPath::Rows, makeEntry<PP_KNR_BWComics>},
    {164, "B&W&Red Comics", "Kinora", {"Contrast", 1, 3, 1.7}, {"Saturation", 1, 3, 2}, false, false, RenderPath::Rows, makeEntry<PP_KNR_SinCity>},
    {165, "Alien Skin", "Kinora", {"Contrast", 1.1, 2, 1.35}, {}, false, false, RenderPath::Rows, makeEntry<PP_KNR_Avatar>},
};
} // namespace

std::span<const EffectEntry> kinoraFamily()
{
    return kEntries;
}
