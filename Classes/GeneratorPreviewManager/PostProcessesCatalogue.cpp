/*
 * Merges effect and frame entries into one position-sorted list, built on the first call and
 * shared by later ones.
 */
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include <algorithm>

namespace {

std::vector<CatalogueRow> buildRows()
{
    // Each maker captures its table entry by reference, so the tables must outlive the list; a
    // negative position keeps an effect out.
    std::vector<CatalogueRow> rows;
    for (const EffectFamily& family : effectFamilies())
        for (const EffectEntry& e : family.entries)
            if (e.position >= 0)
                rows.push_back({e.position, [&e](int index) { return e.make(e, index); }});
    for (const FrameEntry& f : frameEntries()) rows.push_back({f.position, [&f](int index) { return makeFrame(f, index); }});
    // Rows with equal positions stay as gathered, effects before frames.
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
