/*
 * Gathers the family tables into one list and finds the row that describes a given effect.
 * TableEffect calls the search when an effect is made and again when its variant is set, then
 * answers from the row it keeps.
 */
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/Catalogue/Families.h"

const std::vector<EffectFamily>& effectFamilies()
{
    // Built once, on the first call. The order matters to findEffectEntry(), which returns the
    // first match.
    static const std::vector<EffectFamily> families = {
        {"Vintage", vintageFamily()},
        {"SFX", sfxFamily()},
        {"Black&White", blackAndWhiteFamily()},
        {"Art", artFamily()},
        {"Cross Processed", crossProcessedFamily()},
        {"Groovy Lo-Fi", groovyLoFiFamily()},
        {"Photo Styles", photoStylesFamily()},
        {"Glow", glowFamily()},
        {"Grunge", grungeFamily()},
        {"Blur", blurFamily()},
        {"Color Fantasy", colorFantasyFamily()},
        {"Sketch", sketchFamily()},
        {"Symmetry", symmetryFamily()},
        {"Distortion", distortionFamily()},
        {"Hue", hueFamily()},
        {"Color Temperature", colorTemperatureFamily()},
        {"Vignettes", vignettesFamily()},
        {"Color Lenses", colorLensesFamily()},
        {"Kinora", kinoraFamily()},
        {"Color Strokes", colorStrokesFamily()},
    };
    return families;
}

const EffectEntry* findEffectEntry(EffectMaker make, int type)
{
    const EffectEntry* other = nullptr;
    auto scan = [&](std::span<const EffectEntry> rows) -> const EffectEntry* {
        for (const EffectEntry& e : rows) {
            if (e.make != make) continue;
            // For PP_Mosaic1 and type 2, Mosaic 1 with variant 0 is passed over and Pixelate is
            // returned. The result points into the table itself, not at a copy.
            if (e.variant == type || e.variant == EffectEntry::kNoVariant) return &e;
            if (e.variant == EffectEntry::kOtherVariants && !other) other = &e;
        }
        return nullptr;
    };
    for (const EffectFamily& family : effectFamilies())
        if (const EffectEntry* e = scan(family.entries)) return e;
    if (const EffectEntry* e = scan(offCatalogueEntries())) return e;
    // The catch-all row counts only after every table has failed to give a direct match.
    return other;
}
