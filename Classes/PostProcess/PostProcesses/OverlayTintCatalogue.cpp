/*
 * Builds the catalogue rows of effects that mostly come in numbered variants. Each row holds a
 * position and a factory; the factory makes the effect and then selects its variant, so one class
 * can fill many positions. The rows are not appended in order of position.
 */
#include "PostProcess/PostProcesses/OverlayTintCatalogue.h"
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include "PostProcess/PostProcesses/PP_Hue.h"

namespace {
template <class T>
CatalogueRow variantRow(int position, int variant)
{
    return {position, [variant](int index) -> std::unique_ptr<PostProcess> {
                auto e = std::make_unique<T>(nullptr, index);
                // Variant 0 is a real choice, so a negative number is what leaves the type as the
                // constructor set it.
                if (variant >= 0) e->set_type(variant);
                return e;
            }};
}

// Consecutive positions from `first` for the variants first_variant, first_variant + 1, ...
template <class T>
void addRun(std::vector<CatalogueRow>& rows, int first, int firstVariant, int count)
{
    // Position and variant advance together: first 90, firstVariant 0 and count 7 give positions
    // 90 to 96 with variants 0 to 6.
    for (int i = 0; i < count; ++i) rows.push_back(variantRow<T>(first + i, firstVariant + i));
}
}

std::vector<CatalogueRow> overlayTintCatalogueRows()
{
    std::vector<CatalogueRow> rows;
    addRun<PP_BrushStrokes>(rows, 53, 0, 2);
    addRun<PP_Hue>(rows, 90, 0, 7);
    rows.push_back(variantRow<PP_Explosion>(63, -1));
    addRun<PP_FalseMirror>(rows, 78, 0, 7);
    addRun<PP_Effects_Bundle1>(rows, 22, 12, 7);
    addRun<PP_Effects_Bundle1>(rows, 37, 0, 3);
    // Starts at variant 4: variant 3 of this class gets no row here.
    addRun<PP_Effects_Bundle1>(rows, 40, 4, 8);
    addRun<PP_Effects_Bundle2>(rows, 30, 0, 4);
    addRun<PP_Effects_Bundle3>(rows, 34, 0, 3);
    addRun<PP_Effects_Bundle3>(rows, 18, 3, 2);
    addRun<PP_Effects_Bundle3>(rows, 14, 5, 1);
    addRun<PP_Effects_Bundle3>(rows, 13, 6, 1);
    return rows;
}
