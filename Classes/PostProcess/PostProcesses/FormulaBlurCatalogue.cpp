#include "PostProcess/PostProcesses/FormulaBlurCatalogue.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_ColorTemperature.h"

namespace {
template <class T>
CatalogueRow variantRow(int position, int variant)
{
    return {position, [variant](int index) -> std::unique_ptr<PostProcess> {
                auto e = std::make_unique<T>(nullptr, index);
                if (variant >= 0) e->set_type(variant);
                return e;
            }};
}
}

std::vector<CatalogueRow> formulaBlurCatalogueRows()
{
    return {
        variantRow<PP_ColorModify>(100, 0),
        variantRow<PP_ColorModify>(108, 1),
        variantRow<PP_ColorModify>(119, 2),
        variantRow<PP_ColorModify>(120, 3),
        variantRow<PP_ColorModify>(121, 4),
        variantRow<PP_ColorTemperature>(113, 0),
        variantRow<PP_ColorTemperature>(114, 1),
        variantRow<PP_ColorTemperature>(115, 2),
        variantRow<PP_ColorTemperature>(116, 3),
        variantRow<PP_ColorTemperature>(117, 4),
        variantRow<PP_ColorTemperature>(118, 5),
    };
}
