/*
 * Supplies the rows for the effects filed under Art as one constant table, handed out through
 * artFamily(). A row ties a position and display name to slider ranges, rendering flags and the
 * function that builds the effect. Several classes serve more than one effect, so the variant
 * number at the end of a row tells those effects apart.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_ArtFilter4.h"
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/PP_Halftone.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"

namespace {
// A slider reads label, minimum, maximum, default: Posterize runs from 2 to 8 and starts at 5. An
// empty {} is for effects with a single slider. 0.10000000149011612 is the float 0.1f widened to
// double, and rounding it to 0.1 would change the default slightly. PP_ColorModify variants 0 and
// 1 are here, while 2 belongs to the black and white table.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {3, "Color Halftone", "Art", {"Size", 0, 0.3, 0.10000000149011612}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorHalftone>},
    {4, "Gray Halftone", "Art", {"Size", 0, 0.3, 0.10000000149011612}, {}, true, false, RenderPath::Rows, makeEntry<PP_GrayHalftone>},
    {5, "Comix Halftone", "Art", {"Colors", 0, 1, 0.5}, {"Size", 0, 1, 0.30000001192092896}, true, false, RenderPath::Rows, makeEntry<PP_ComixHalftone>},
    {53, "Brush Strokes", "Art", {"Scale", 0.4, 2.5, 0.5}, {"Contrast", 0.5, 3, 1}, false, false, RenderPath::Rows, makeEntry<PP_BrushStrokes>, 0},
    {54, "Brush Strokes Vivid", "Art", {"Scale", 0.4, 2.5, 0.5}, {}, false, false, RenderPath::Rows, makeEntry<PP_BrushStrokes>, 1},
    {55, "Pencil Paint", "Art", {"Edges", 1, 7, 3}, {"Amount", 0.3, 1, 0.6}, false, false, RenderPath::Rows, makeEntry<PP_PencilPaint>},
    {56, "Pencil Paint 2", "Art", {"Edges", 1, 3, 1}, {}, false, false, RenderPath::Rows, makeEntry<PP_PencilPaint2>},
    {59, "Posterize", "Art", {"Amount", 2, 8, 5}, {}, false, false, RenderPath::Rows, makeEntry<PP_ArtFilter4>},
    {98, "Dark Engraving", "Art", {"Amount", 1, 5, 2}, {"Background", 0, 0.7, 0.5}, false, false, RenderPath::Rows, makeEntry<PP_Edges>, 2},
    {100, "Color Reprint", "Art", {"Amount", 0.7, 2, 1}, {}, true, false, RenderPath::Rows, makeEntry<PP_ColorModify>, 0},
    {105, "Overburn Reprint", "Art", {"Amount", 0.1, 1, 1}, {}, true, false, RenderPath::Rows, makeImageFilter, 23, "pf_overburn_reprint.jpg"},
    {108, "Abstract Contours", "Art", {"Scale", 2, 20, 4}, {}, false, false, RenderPath::Columns, makeEntry<PP_ColorModify>, 1},
    {132, "Linocut", "Art", {"Inner Radius", 0, 20, 3}, {"Outer Radius", 7, 200, 10}, false, false, RenderPath::Rows, makeEntry<PP_Linocut>, 0},
};
} // namespace

std::span<const EffectEntry> artFamily()
{
    return kEntries;
}
