/*
 * Builds position and factory pairs for the blurs, sketches, toning looks, mosaics, mirrors and
 * lens filters. Most rows are written out; the twenty lens filter rows are computed in a loop and
 * appended.
 */
#include "PostProcess/PostProcesses/GaussianSketchCatalogue.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"
#include "PostProcess/PostProcesses/PP_LensFilter.h"
#include "PostProcess/PostProcesses/PP_OldCamera.h"
#include "PostProcess/PostProcesses/SketchEffects.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
// Without a variant argument the default -1 keeps set_type from being called, so the instance
// stays as its constructor left it.
template <class T>
CatalogueRow entry(int position, int variant = -1)
{
    return {position, [variant](int index) -> std::unique_ptr<PostProcess> {
                auto e = std::make_unique<T>(nullptr, index);
                if (variant >= 0) e->set_type(variant);
                return e;
            }};
}
}

std::vector<CatalogueRow> gaussianSketchCatalogueRows()
{
    // The PP_Mosaic1 numbers, 0 at 62 and 2 at 133, must match the SFX table, because PP_Mosaic1
    // draws edges only for type 0.
    std::vector<CatalogueRow> rows = {
        entry<PP_GaussianBlur>(48, 0),
        entry<PP_GaussianBlur>(51, 1),
        entry<PP_GaussianBlur>(52, 2),
        entry<PP_SketchA>(64),
        entry<PP_SketchB>(65),
        entry<PP_SketchC>(66),
        entry<PP_SketchD>(67),
        entry<PP_SketchE>(68),
        entry<PP_SketchF>(69),
        entry<PP_BWGrained>(2),
        entry<PP_XRay>(29),
        entry<PP_Invert>(57),
        entry<PP_Solarization>(109),
        entry<PP_Tritone>(110),
        entry<PP_Tritone2>(111),
        entry<PP_Sepia>(112),
        entry<PP_OldCamera>(61),
        entry<PP_PencilPaint>(55),
        entry<PP_PencilPaint2>(56),
        entry<PP_Mosaic1>(62, 0),
        entry<PP_SimmetryVertical>(70),
        entry<PP_SimmetryHorizontal>(71),
        entry<PP_SimmetryQuad>(72),
        entry<PP_Linocut>(132, 0),
        entry<PP_Mosaic1>(133, 2),
    };
    // The lens filters alternate: the colour glass, then the same colour in grey.
    for (int t = 0; t < 10; ++t) {
        // Both classes get the same t, which keeps each pair in one colour: t = 3 fills 145 and
        // 146. The ten steps cover 139 to 158 without a gap.
        rows.push_back(entry<PP_LensFilter>(139 + 2 * t, t));
        rows.push_back(entry<PP_LensFilter_Hard>(140 + 2 * t, t));
    }
    return rows;
}
