/*
 * Lists six effects as catalogue rows, each pairing a fixed position with a factory that builds
 * its effect only when called.
 */
#include "PostProcess/PostProcesses/MosaicLooksCatalogue.h"
#include "PostProcess/PostProcesses/PP_Halftone.h"
#include "PostProcess/PostProcesses/PP_Looks3DAged.h"
#include "PostProcess/PostProcesses/PP_Mosaic.h"

namespace {
template <class T>
CatalogueRow plainRow(int position)
{
    // The index the caller passes goes to the constructor and is independent of `position`.
    return {position, [](int index) -> std::unique_ptr<PostProcess> { return std::make_unique<T>(nullptr, index); }};
}
}

std::vector<CatalogueRow> mosaicLooksCatalogueRows()
{
    return {
        plainRow<PP_Aged>(0),
        plainRow<PP_3DEffect>(1),
        plainRow<PP_ColorHalftone>(3),
        plainRow<PP_GrayHalftone>(4),
        plainRow<PP_ComixHalftone>(5),
        plainRow<PP_Mosaic>(6),
    };
}
