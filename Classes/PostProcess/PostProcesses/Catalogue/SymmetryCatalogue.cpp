#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"

namespace {
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {70, "Symmetry Vertical", "Symmetry", {}, {}, false, false, RenderPath::Rows, makeEntry<PP_SimmetryVertical>},
    {71, "Symmetry Horizontal", "Symmetry", {}, {}, false, false, RenderPath::Rows, makeEntry<PP_SimmetryHorizontal>},
    {72, "Symmetry Quad", "Symmetry", {}, {}, false, false, RenderPath::Rows, makeEntry<PP_SimmetryQuad>},
};
} // namespace

std::span<const EffectEntry> symmetryFamily()
{
    return kEntries;
}
