#pragma once
// Catalogue rows of the cell, halftone and 3D/Aged looks.
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"

std::vector<CatalogueRow> mosaicLooksCatalogueRows();
