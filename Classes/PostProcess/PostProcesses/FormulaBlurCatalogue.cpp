/*
 * Builds a list that pairs catalogue positions with factories for the colour, glow, blur, stroke,
 * edge and movie-look effects. Nothing is constructed while the list is built; an effect comes
 * into being when its row's make is called.
 */
#include "PostProcess/PostProcesses/FormulaBlurCatalogue.h"
#include "PostProcess/PostProcesses/PP_ArtFilter3.h"
#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
#include "PostProcess/PostProcesses/PP_CS.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_ColorTemperature.h"
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/PP_KNR_Avatar.h"
#include "PostProcess/PostProcesses/PP_KNR_BWComics.h"
#include "PostProcess/PostProcesses/PP_KNR_ColorComics.h"
#include "PostProcess/PostProcesses/PP_KNR_Predator.h"
#include "PostProcess/PostProcesses/PP_KNR_SinCity.h"
#include "PostProcess/PostProcesses/PP_KNR_Sparta.h"
#include "PostProcess/PostProcesses/PP_KNR_Twilight.h"

namespace {
// Wraps class T in a factory. A negative variant means the class has none, and set_type is then
// left out.
template <class T>
CatalogueRow variantRow(int position, int variant)
{
    // The variant is captured by value, since the factory outlives this call. The index comes from
    // the caller at make time and is not checked against the row's position.
    return {position, [variant](int index) -> std::unique_ptr<PostProcess> {
                auto e = std::make_unique<T>(nullptr, index);
                // Set after construction, so the override of the finished class runs; in a
                // TableEffect class that looks the table row up again.
                if (variant >= 0) e->set_type(variant);
                return e;
            }};
}
}

std::vector<CatalogueRow> formulaBlurCatalogueRows()
{
    // Positions and variants do not always rise together: PP_Blur has variant 1 at 50 and 2 at 49,
    // and PP_CS has 4 at 171 and 5 at 170. Pairs that also stand in a family table must agree with
    // it, as PP_Edges 99 with variant 4 does with Bumpmapping.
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
        variantRow<PP_CS>(166, 0),
        variantRow<PP_CS>(167, 1),
        variantRow<PP_CS>(168, 2),
        variantRow<PP_CS>(169, 3),
        variantRow<PP_CS>(171, 4),
        variantRow<PP_CS>(170, 5),
        variantRow<PP_Edges>(98, 2),
        variantRow<PP_Edges>(99, 4),
        variantRow<PP_KNR_Twilight>(159, -1),
        variantRow<PP_KNR_Sparta>(160, -1),
        variantRow<PP_KNR_Predator>(161, -1),
        variantRow<PP_KNR_ColorComics>(162, -1),
        variantRow<PP_KNR_BWComics>(163, -1),
        variantRow<PP_KNR_SinCity>(164, -1),
        variantRow<PP_KNR_Avatar>(165, -1),
    };
}
