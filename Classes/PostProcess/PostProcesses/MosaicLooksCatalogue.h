#pragma once
// Catalogue rows of the cell, halftone and 3D/Aged looks.
#include "PostProcess/PostProcesses/CatalogueRow.h"

std::vector<CatalogueRow> mosaicLooksCatalogueRows();
