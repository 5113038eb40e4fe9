/*
 * Lists six temperature effects from cold to hot, all built by PP_ColorTemperature with one Amount
 * slider and told apart by variant.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ColorTemperature.h"

namespace {
// Position is 113 plus the variant, so Warm, variant 3, sits at 116. Amount starts at 1 in a range
// from 0.1 to 2. The off-catalogue row for other variants of this class repeats the same range.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {113, "Cold Blue", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 0},
    {114, "Cool Blue", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 1},
    {115, "Cool", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 2},
    {116, "Warm", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 3},
    {117, "Warm Yellow", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 4},
    {118, "Hot Yellow", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorTemperature>, 5},
};
} // namespace

std::span<const EffectEntry> colorTemperatureFamily()
{
    return kEntries;
}
