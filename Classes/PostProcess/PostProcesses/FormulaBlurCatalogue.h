#pragma once
// Catalogue rows of the formula and blur effects: colour variants, glows, the axis blurs, colour
// strokes, edges and movie looks.
#include "PostProcess/PostProcesses/CatalogueRow.h"

std::vector<CatalogueRow> formulaBlurCatalogueRows();
