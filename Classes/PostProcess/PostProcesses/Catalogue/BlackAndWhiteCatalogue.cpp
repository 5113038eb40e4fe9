/*
 * Lists the black and white effects and returns them as a span. The four rows build four different
 * classes, and all are marked colour only.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_BW.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
// B&W Grained is the one row here on the Columns path. PP_ColorModify also draws two Art effects
// as variants 0 and 1, so B&W Magazine must keep variant 2.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {2, "B&W Grained", "Black&White", {"Grain", 0, 1, 0.5}, {"Contrast", 0, 1, 0.5}, true, false, RenderPath::Columns, makeEntry<PP_BWGrained>},
    {60, "Grayscale", "Black&White", {"Contrast", 0.4, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_BlackAndWhite>},
    {97, "Black and White", "Black&White", {"Contrast", 0.5, 5, 4}, {"Brightness", 1, 5, 3}, true, false, RenderPath::Rows, makeEntry<PP_BW>},
    {119, "B&W Magazine", "Black&White", {"Contrast", 1.2, 3, 1.7}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorModify>, 2},
};
} // namespace

std::span<const EffectEntry> blackAndWhiteFamily()
{
    return kEntries;
}
