/*
 * Lists the strong recolouring effects, all colour only and all on the Rows path. Some rows build
 * a dedicated class through makeEntry, while the others go through makeImageFilter, which needs a
 * blend mode and a picture file in the last two columns.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
// The two Rainbow Palettes and Color Explosion share blend mode 16 and the same slider, so the
// picture file is all that sets their output apart. Color Sunlight Spots uses mode 19 and starts
// at 1 instead of 1.44.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {57, "Invert Image", "Color Fantasy", {"Contrast", 0.5, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Invert>},
    {77, "Burnt Colors", "Color Fantasy", {"Amount", 0.3, 1.5, 1}, {"Brightnes", 0, 0.5, 0}, true, false, RenderPath::Rows, makeEntry<PP_BurntColors>},
    {101, "Rainbow Palette 1", "Color Fantasy", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "pf_render_palette1.jpg"},
    {102, "Rainbow Palette 2", "Color Fantasy", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "pf_render_palette2.jpg"},
    {103, "Color Explosion", "Color Fantasy", {"Amount", 0.1, 2, 1.44}, {}, true, false, RenderPath::Rows, makeImageFilter, 16, "pf_color_explosion.jpg"},
    {104, "Color Sunlight Spots", "Color Fantasy", {"Amount", 0.1, 2, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 19, "pf_color_sunlight_spots.jpg"},
    {109, "Solarize", "Color Fantasy", {"Contrast", 0.5, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Solarization>},
    {110, "Tritone", "Color Fantasy", {"Depth", 0.1, 3, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Tritone>},
    {111, "Tritone 2", "Color Fantasy", {"Contrast", 0.1, 3, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_Tritone2>},
};
} // namespace

std::span<const EffectEntry> colorFantasyFamily()
{
    return kEntries;
}
