/*
 * Lists the stencil and grunge effects, all built by PP_Effects_Bundle1 with identical sliders and
 * flags, so a row differs from its neighbour by position, name and variant alone.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"

namespace {
// The variants skip 3, which the off-catalogue table describes as Stencil Poster. Up to variant 2
// the position is 37 plus the variant, and from variant 4 on it is 36 plus the variant: Stencil
// Poster Green is 39, Grunge Rays Sepia is 40. Closing the gap would shift later names onto the
// wrong effect. Variants from 12 up belong to the Groovy Lo-Fi table. Brightness starts at its
// minimum of 0.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {37, "Stencil Poster Red", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 0},
    {38, "Stencil Poster Blue", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 1},
    {39, "Stencil Poster Green", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 2},
    {40, "Grunge Rays Sepia", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 4},
    {41, "Grunge Rays Blue", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 5},
    {42, "Grunge Rays Green", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 6},
    {43, "Grunge Rays", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 7},
    {44, "Stencil Graffiti Black", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 8},
    {45, "Stencil Graffiti Red", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 9},
    {46, "Stencil Graffiti Green", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 10},
    {47, "Stencil Graffiti Blue", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 11},
};
} // namespace

std::span<const EffectEntry> grungeFamily()
{
    return kEntries;
}
