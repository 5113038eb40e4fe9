/*
 * Describes ten vignettes that are all made by makeImageFilter and share one Amount range. The
 * rows differ in blend mode, 1 for the first five and 18 for the white ones, and in the texture
 * named last.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"

namespace {
// Maker and mode do not identify a row here: findEffectEntry() asked for mode 1 stops at Ancient
// Canvas, since the Vintage family is searched earlier. Position and texture do.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {122, "Vignette 1", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "Vignette1.jpg"},
    {123, "Vignette 2", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "Vignette2.jpg"},
    {124, "Vignette 3", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "Vignette3.jpg"},
    {125, "Vignette 4", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "Vignette4.jpg"},
    {126, "Vignette 5", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 1, "Vignette5.jpg"},
    {127, "Vignette White 1", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 18, "VignetteWhite1.jpg"},
    {128, "Vignette White 2", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 18, "VignetteWhite2.jpg"},
    {129, "Vignette White 3", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 18, "VignetteWhite3.jpg"},
    {130, "Vignette White 4", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 18, "VignetteWhite4.jpg"},
    {131, "Vignette White 5", "Vignettes", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 18, "VignetteWhite5.jpg"},
};
} // namespace

std::span<const EffectEntry> vignettesFamily()
{
    // The array has static storage, so the span stays valid for the whole run.
    return kEntries;
}
