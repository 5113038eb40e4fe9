/*
 * Lists the Groovy Lo-Fi looks, drawn from three bundle classes that each hold many effects. The
 * class and the variant together select a look, since the same variant number can occur in more
 * than one bundle. This table holds part of each bundle, and the remaining variants are described
 * in other tables.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"

namespace {
// For PP_Effects_Bundle1 the variant is the position minus 10, so Bilbao at 26 is variant 16; its
// variants below 12 belong to the Grunge table and the off-catalogue one. Dixon and Tokyo break
// the order with variants 6 and 5 of the third bundle. The two PP_Effects_Bundle2 rows are the
// ones not marked colour only.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {13, "Dixon", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 1.8}, {}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 6},
    {14, "Tokyo", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.7}, {"Color", 0.6, 2.9, 1.5}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 5},
    {22, "Derby", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.25}, {"Overlay", 0.5, 0.9, 0.755}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 12},
    {23, "Turin", "Groovy Lo-Fi", {"Contrast", 1, 3, 2}, {}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 13},
    {24, "Napa", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.7}, {"Color", 0.2, 0.9, 0.4}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 14},
    {25, "Ancona", "Groovy Lo-Fi", {"Contrast", 1, 3, 2.2}, {"Brightness", 1, 3, 2}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 15},
    {26, "Bilbao", "Groovy Lo-Fi", {"Amount", 1, 3, 1.4}, {}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 16},
    {27, "Ensley", "Groovy Lo-Fi", {"Contrast", 1, 8, 2.4}, {"Brightness", 0.2, 1.5, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 17},
    {28, "Lantana", "Groovy Lo-Fi", {"Contrast", 1.5, 4, 2.5}, {}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle1>, 18},
    {31, "Sanibel", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.2}, {"Brightness", 0, 0.5, 0.2}, false, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle2>, 1},
    {33, "Griffin", "Groovy Lo-Fi", {"Contrast", 1, 3, 1.2}, {"Brightness", 0, 0.5, 0.2}, false, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle2>, 3},
    {34, "Kenai", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 1.3}, {"Color", 0.1, 0.9, 0.5}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 0},
    {36, "Conley", "Groovy Lo-Fi", {"Contrast", 0.7, 2.5, 2.25}, {"Color", 0.1, 0.9, 0.575}, true, false, RenderPath::Rows, makeEntry<PP_Effects_Bundle3>, 2},
};
} // namespace

std::span<const EffectEntry> groovyLoFiFamily()
{
    return kEntries;
}
