/*
 * Lists the blur effects, with two classes covering five of the six rows through their variant
 * numbers and PP_Explosion covering the last.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"

namespace {
// Variant order is not position order: Vertical Blur at 49 is PP_Blur variant 2 and Horizontal
// Blur at 50 is variant 1. The movable centre is set for PP_GaussianBlur variants 1 and 2 and for
// Explosion.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {48, "Blur", "Blur", {"Amount", 1, 25, 12}, {}, false, false, RenderPath::Rows, makeEntry<PP_GaussianBlur>, 0},
    {49, "Vertical Blur", "Blur", {"Amount", 0.05, 1, 0.5}, {}, false, false, RenderPath::Rows, makeEntry<PP_Blur>, 2},
    {50, "Horizontal Blur", "Blur", {"Amount", 0.05, 1, 0.5}, {}, false, false, RenderPath::Rows, makeEntry<PP_Blur>, 1},
    {51, "Radial Blur", "Blur", {"Amount", 1, 25, 12}, {"Radius", 0.01, 1, 0.01}, false, true, RenderPath::Rows, makeEntry<PP_GaussianBlur>, 1},
    {52, "Tilt-Shift", "Blur", {"Amount", 1, 25, 12}, {"Radius", 0.01, 1, 0.01}, false, true, RenderPath::Rows, makeEntry<PP_GaussianBlur>, 2},
    {63, "Explosion", "Blur", {"Amount", 2, 10, 5}, {"Radius", 1, 10, 5}, false, true, RenderPath::Rows, makeEntry<PP_Explosion>},
};
} // namespace

std::span<const EffectEntry> blurFamily()
{
    return kEntries;
}
