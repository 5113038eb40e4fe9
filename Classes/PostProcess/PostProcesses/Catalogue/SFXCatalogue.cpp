/*
 * Lists the SFX effects in one constant table that effectFamilies() gathers through the span.
 * PP_Mosaic1 has two rows here, told apart by variant: 0 for Mosaic 1, 2 for Pixelate.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_ArtNoise.h"
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_KNR_Predator.h"
#include "PostProcess/PostProcesses/PP_Looks3DAged.h"
#include "PostProcess/PostProcesses/PP_Mosaic.h"
#include "PostProcess/PostProcesses/ToningEffects.h"

namespace {
// Night Vision Cam and Noise take the one-worker column path; a row may use Rows only if each
// pixel depends on nothing but its place and the preparation. Variant 0 is a real number and
// reaches set_type, while a row that leaves the field out gets kNoVariant and makeEntry skips the
// call.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {1, "3D Effect", "SFX", {"Amount", 0, 1, 0.5}, {}, true, false, RenderPath::Rows, makeEntry<PP_3DEffect>},
    {6, "Mosaic 2", "SFX", {"Size", 0, 1, 0.10000000149011612}, {}, true, false, RenderPath::Rows, makeEntry<PP_Mosaic>},
    {29, "X-ray", "SFX", {"Contrast", 0.5, 5, 4}, {"Brightness", 0.3, 2, 1}, true, false, RenderPath::Rows, makeEntry<PP_XRay>},
    {30, "Night Vision Cam", "SFX", {"Brightness", 1, 3, 1.5}, {}, false, false, RenderPath::Columns, makeEntry<PP_Effects_Bundle2>, 0},
    {62, "Mosaic 1", "SFX", {"Pixelization", 10, 300, 182}, {}, false, false, RenderPath::Rows, makeEntry<PP_Mosaic1>, 0},
    {76, "Noise", "SFX", {"Amount", 1, 40, 4.8}, {"Gamma", 0, 0.6, 0.2}, false, false, RenderPath::Columns, makeEntry<PP_ArtNoise>},
    {99, "Bumpmapping", "SFX", {"Amount", 1, 5, 2}, {"Background", 0, 0.7, 0.5}, false, false, RenderPath::Rows, makeEntry<PP_Edges>, 4},
    {133, "Pixelate", "SFX", {"Pixelization", 10, 300, 200}, {}, false, false, RenderPath::Rows, makeEntry<PP_Mosaic1>, 2},
    {161, "Predator Vision", "SFX", {}, {}, false, false, RenderPath::Rows, makeEntry<PP_KNR_Predator>},
};
} // namespace

std::span<const EffectEntry> sfxFamily()
{
    return kEntries;
}
