/*
 * Describes the effect variants that can be built but have no place in the catalogue, in the same
 * row type as the catalogue tables. The rows give such a variant its name, sliders and rendering
 * flags. Most classes have a final row that catches the variant numbers not listed elsewhere. The
 * blend rows at the end do the same for the modes of makeImageFilter.
 */
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/PostProcesses/PP_Blur.h"
#include "PostProcess/PostProcesses/PP_BrushStrokes.h"
#include "PostProcess/PostProcesses/PP_CS.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_ColorTemperature.h"
#include "PostProcess/PostProcesses/PP_Edges.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle1.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle2.h"
#include "PostProcess/PostProcesses/PP_Effects_Bundle3.h"
#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include "PostProcess/PostProcesses/PP_GaussianBlur.h"
#include "PostProcess/PostProcesses/PP_Hue.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "PostProcess/PostProcesses/PP_LensFilter.h"

// Variants the browser does not show. Each class answers these rows for its own variant numbers
// beyond the catalogue's, and the rows marked kOtherVariants for every number without a row.
namespace {
// Stands in the position column, where a catalogue row has its place number.
constexpr int kOff = EffectEntry::kNotInCatalogue;
// Stands in the variant column. It has to stay distinct from real variant numbers, or a catch-all
// row would pass for one specific variant.
constexpr int kOther = EffectEntry::kOtherVariants;
constexpr RenderPath kRows = RenderPath::Rows;
// Same ranges as Sepia Glow and Yellow Glow in the glow table, used here for Pink Glow.
constexpr SliderSpec kGlowBrightness{"Brightness", 0.1, 1, 0.7}, kGlowAmount{"Glow Amount", 0.1, 1, 0.6};
// Serves both PP_Blur rows and matches the range of the vertical and horizontal blurs, so the
// slider is the same for any variant of that class.
constexpr SliderSpec kBlurAmount{"Amount", 0.05, 1, 0.5};
// Shared by PP_ColorModify variants 5 to 8; its catch-all row has no sliders.
constexpr SliderSpec kColourScale{"Scale", 1.5, 3, 2};
// kEdgeAmount goes with PP_Edges variants 0 and 1, which differ in their second slider.
// kBumpAmount goes with variant 5.
constexpr SliderSpec kEdgeAmount{"Amount", 2, 8, 3}, kBumpAmount{"Amount", 1, 5, 2};
// Together with kBumpAmount this repeats the ranges of Dark Engraving, which is variant 2 of the
// same class.
constexpr SliderSpec kBumpBackground{"Background", 0, 0.7, 0.5};
// Used by the catch-all rows of both lens classes, and equal to the range in the colour lens
// table.
constexpr SliderSpec kLensContrast{"Contrast", -0.4, 0.4, 0};
// For the PP_Mosaic1 catch-all. Variant 1 has the same range but starts at 130 instead of 40, so
// it spells out its own slider.
constexpr SliderSpec kPixelization{"Pixelization", 10, 300, 40};
// A texture blend names itself; its mode's row gives its sliders.
constexpr SliderSpec kBlendAmount{"Amount", 0.1, 2, 1}, kCurveAmount{"Amount", double(0.1f), 1, 1};
// Paired with kCurveAmount for modes 32, 33, 34, 37, 38, 40 and 41. The cross processed table
// gives the same two ranges to modes 29, 30, 31, 35, 36 and 39. The double(0.1f) in kCurveAmount
// yields the same widened value as the long literal there, which a plain 0.1 would not.
constexpr SliderSpec kCurveContrast{"Contrast", 0, 1, 0.5};

// A row is identified by its class and variant, since the name "none" repeats. For PP_FalseMirror,
// variants 0 to 6 are in the distortion table and 7 is Fish Eye here, while a number without a row
// gets "none" and no sliders. A catch-all can differ from its class's catalogue rows: for
// PP_BrushStrokes it uses Columns, not Rows. The blend rows have null for name and category, so
// code that reads those fields must allow for null.
constexpr EffectEntry kEntries[] = {
    // position, name, category, slider 1, slider 2, colour only, movable centre, path, class, variant
    {kOff, "Pink Glow", "Glow", kGlowBrightness, kGlowAmount, false, false, kRows, makeEntry<PP_Bloom1>, 5},
    {kOff, "none", "Glow", {}, {}, false, false, kRows, makeEntry<PP_Bloom1>, kOther},
    {kOff, "Blur", "Blur", kBlurAmount, {}, false, false, kRows, makeEntry<PP_Blur>, 0},
    {kOff, "none", "Blur", kBlurAmount, {}, false, false, kRows, makeEntry<PP_Blur>, kOther},
    {kOff, "None", "None", {}, {}, false, false, RenderPath::Columns, makeEntry<PP_BrushStrokes>, kOther},
    {kOff, "CS", "Color Strokes", {"Saturation", 1.7, 4, 2.1}, {"Color Range", 0.6, 1.4, 1}, false, false, kRows,
     makeEntry<PP_CS>, kOther},
    {kOff, "none", "none", kColourScale, {}, true, false, kRows, makeEntry<PP_ColorModify>, 5},
    {kOff, "none", "none", kColourScale, {}, true, false, kRows, makeEntry<PP_ColorModify>, 6},
    {kOff, "none", "none", kColourScale, {}, true, false, kRows, makeEntry<PP_ColorModify>, 7},
    {kOff, "none", "none", kColourScale, {}, true, false, kRows, makeEntry<PP_ColorModify>, 8},
    {kOff, "none", "none", {}, {}, true, false, kRows, makeEntry<PP_ColorModify>, kOther},
    {kOff, "none", "Color Temperature", {"Amount", 0.1, 2, 1}, {}, true, false, kRows, makeEntry<PP_ColorTemperature>,
     kOther},
    {kOff, "Dark Contours on White", "Trash", kEdgeAmount, {"Contrast", 0.2, 2, 1}, false, false, kRows,
     makeEntry<PP_Edges>, 0},
    {kOff, "Color Contours on Black", "Trash", kEdgeAmount, {"Brightness", 2, 20, 8}, false, false, kRows,
     makeEntry<PP_Edges>, 1},
    {kOff, "Art Contours", "Trash", {"Brightness", 3, 25, 7}, {}, false, false, kRows, makeEntry<PP_Edges>, 3},
    {kOff, "Bumpmapping 2", "SFX", kBumpAmount, kBumpBackground, false, false, kRows, makeEntry<PP_Edges>, 5},
    {kOff, "none", "none", {}, {}, false, false, kRows, makeEntry<PP_Edges>, kOther},
    {kOff, "Stencil Poster", "Grunge", {"Contrast", 1, 20, 10}, {"Brightness", 0, 0.4, 0}, true, false, kRows,
     makeEntry<PP_Effects_Bundle1>, 3},
    {kOff, "PP_NV1", "Test", {}, {}, false, false, RenderPath::Columns, makeEntry<PP_Effects_Bundle2>, kOther},
    {kOff, "tmp", "Groovy Lo-Fi", {}, {}, true, false, kRows, makeEntry<PP_Effects_Bundle3>, kOther},
    {kOff, "Fish Eye", "Distortion", {}, {}, false, false, kRows, makeEntry<PP_FalseMirror>, 7},
    {kOff, "none", "Distortion", {}, {}, false, false, kRows, makeEntry<PP_FalseMirror>, kOther},
    {kOff, "none", "Blur", {"Amount", 1, 25, 12}, {"Radius", 0.01, 1, 0.01}, false, false, kRows,
     makeEntry<PP_GaussianBlur>, kOther},
    {kOff, "none", "Hue", {}, {}, true, false, kRows, makeEntry<PP_Hue>, kOther},
    {kOff, "Lenses Light", "Color Lenses", kLensContrast, {}, false, false, kRows, makeEntry<PP_LensFilter>, kOther},
    {kOff, "Lenses Mono", "Color Lenses", kLensContrast, {}, false, false, kRows, makeEntry<PP_LensFilter_Hard>,
     kOther},
    {kOff, "Linocut 2", "Art", {"Inner Radius", 0, 20, 3}, {"Outer Radius", 7, 200, 10}, false, false, kRows,
     makeEntry<PP_Linocut>, kOther},
    {kOff, "Pixelate 1", "Art", {"Pixelization", 10, 300, 130}, {}, false, false, kRows, makeEntry<PP_Mosaic1>, 1},
    {kOff, "Pixelate 3", "Art", kPixelization, {}, false, false, kRows, makeEntry<PP_Mosaic1>, kOther},
    // The blend modes no entry uses.
    {kOff, nullptr, nullptr, {"Amount", 0.5, 1.5, 1}, {}, true, false, kRows, makeImageFilter, 2},
    {kOff, nullptr, nullptr, {"Brightness", 1, 3, 1.3}, {}, true, false, kRows, makeImageFilter, 5},
    {kOff, nullptr, nullptr, {"Brightness", 1, 3, 1.2}, {}, true, false, kRows, makeImageFilter, 7},
    {kOff, nullptr, nullptr, kBlendAmount, {}, true, false, kRows, makeImageFilter, 20},
    {kOff, nullptr, nullptr, {"Amount", 0.2, 1, 1}, {}, true, false, kRows, makeImageFilter, 22},
    {kOff, nullptr, nullptr, {"Amount", 0.4, 1, 1}, {}, true, false, kRows, makeImageFilter, 25},
    {kOff, nullptr, nullptr, kBlendAmount, {}, true, false, kRows, makeImageFilter, 26},
    {kOff, nullptr, nullptr, kBlendAmount, {}, true, false, kRows, makeImageFilter, 27},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 32},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 33},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 34},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 37},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 38},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 40},
    {kOff, nullptr, nullptr, kCurveAmount, kCurveContrast, true, false, kRows, makeImageFilter, 41},
    {kOff, nullptr, nullptr, {}, {}, true, false, kRows, makeImageFilter, kOther},
};
} // namespace

std::span<const EffectEntry> offCatalogueEntries()
{
    // The span takes its length from the array, so a new row needs no count to be updated. It
    // stays valid for the whole run because kEntries has static storage.
    return kEntries;
}
