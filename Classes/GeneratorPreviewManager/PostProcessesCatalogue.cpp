#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/PP_ArtFilter4.h"
#include "PostProcess/PostProcesses/PP_ArtNoise.h"
#include "PostProcess/PostProcesses/PP_BW.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "PostProcess/PostProcesses/FormulaBlurCatalogue.h"
#include "PostProcess/PostProcesses/OverlayTintCatalogue.h"
#include "PostProcess/PostProcesses/MosaicLooksCatalogue.h"
#include "PostProcess/PostProcesses/GaussianSketchCatalogue.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include <algorithm>

namespace {

// An ordinary entry: init:index:, then set_type: when the row names a variant.
template <class T>
CatalogueRow row(int position, int variant = -1)
{
    return {position, [variant](int index) -> std::unique_ptr<PostProcess> {
                auto e = std::make_unique<T>(nullptr, index);
                if (variant >= 0) e->set_type(variant);
                return e;
            }};
}

std::vector<CatalogueRow> buildRows()
{
    std::vector<CatalogueRow> rows = {
        row<PP_ArtFilter4>(59),
        row<PP_BlackAndWhite>(60),
        row<PP_ArtNoise>(76),
        row<PP_BurntColors>(77),
        row<PP_BW>(97),
    };
    for (CatalogueRow& r : imageFilterCatalogueRows()) rows.push_back(std::move(r));
    for (CatalogueRow& r : frameCatalogueRows()) rows.push_back(std::move(r));
    for (CatalogueRow& r : formulaBlurCatalogueRows()) rows.push_back(std::move(r));
    for (CatalogueRow& r : overlayTintCatalogueRows()) rows.push_back(std::move(r));
    for (CatalogueRow& r : mosaicLooksCatalogueRows()) rows.push_back(std::move(r));
    for (CatalogueRow& r : gaussianSketchCatalogueRows()) rows.push_back(std::move(r));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CatalogueRow& a, const CatalogueRow& b) { return a.position < b.position; });
    return rows;
}

} // namespace

const std::vector<CatalogueRow>& catalogueRows()
{
    static const std::vector<CatalogueRow> rows = buildRows();
    return rows;
}
