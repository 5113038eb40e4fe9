#include "PostProcess/PostProcesses/FormulaBlurCatalogue.h"
#include "PostProcess/PostProcesses/PP_ArtFilter3.h"
#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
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
        variantRow<PP_Bloom1>(73, 0),
        variantRow<PP_Bloom1>(74, 1),
        variantRow<PP_Bloom1>(75, 2),
        variantRow<PP_Bloom1>(20, 3),
        variantRow<PP_Bloom1>(21, 4),
        variantRow<PP_ArtFilter3>(58, -1),
        variantRow<PP_Blur>(50, 1),
        variantRow<PP_Blur>(49, 2),
    };
}
