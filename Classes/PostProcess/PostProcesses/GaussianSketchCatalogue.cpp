#include "PostProcess/PostProcesses/GaussianSketchCatalogue.h"
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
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
    std::vector<CatalogueRow> rows = {
        entry<PP_GaussianBlur>(48, 0),
        entry<PP_GaussianBlur>(51, 1),
        entry<PP_GaussianBlur>(52, 2),
        entry<PP_BWGrained>(2),
        entry<PP_XRay>(29),
        entry<PP_Invert>(57),
        entry<PP_Solarization>(109),
        entry<PP_Tritone>(110),
        entry<PP_Tritone2>(111),
        entry<PP_Sepia>(112),
    };
    return rows;
}
