/*
 * Lists ten lens colours, each in two forms, and returns the table as a span. A colour keeps one
 * variant number across both forms, and the class decides which form is built: PP_LensFilter for
 * the plain one, PP_LensFilter_Hard for the one named Mono. The same Contrast slider is used
 * throughout.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_LensFilter.h"

namespace {
// Rows come in pairs, so for variant v the plain lens sits at position 139 + 2v and the Mono lens
// at 140 + 2v. Orange is variant 6, which gives 151 and 152. A new colour therefore needs the same
// new variant number in both classes. Contrast starts at 0, the middle of its range from -0.4 to
// 0.4, so it can move equally far either way.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {139, "Red Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 0},
    {140, "Red Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 0},
    {141, "Green Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 1},
    {142, "Green Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 1},
    {143, "Blue Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 2},
    {144, "Blue Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 2},
    {145, "Lilac Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 3},
    {146, "Lilac Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 3},
    {147, "Violet Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 4},
    {148, "Violet Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 4},
    {149, "Pink Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 5},
    {150, "Pink Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 5},
    {151, "Orange Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 6},
    {152, "Orange Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 6},
    {153, "Yellow Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 7},
    {154, "Yellow Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 7},
    {155, "Light Green Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 8},
    {156, "Light Green Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 8},
    {157, "Turquoise Lense", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter>, 9},
    {158, "Turquoise Lense Mono", "Color Lenses", {"Contrast", -0.4, 0.4, 0}, {}, false, false, RenderPath::Rows, makeEntry<PP_LensFilter_Hard>, 9},
};
} // namespace

// Variant numbers without a row here are answered by the two lens rows in the off-catalogue table,
// which repeat this slider range.
std::span<const EffectEntry> colorLensesFamily()
{
    return kEntries;
}
