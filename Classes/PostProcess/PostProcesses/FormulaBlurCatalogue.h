#pragma once
// Catalogue rows of the formula and blur effects: colour variants, glows, the axis blurs, colour
// strokes, edges and movie looks.
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"

std::vector<CatalogueRow> formulaBlurCatalogueRows();
