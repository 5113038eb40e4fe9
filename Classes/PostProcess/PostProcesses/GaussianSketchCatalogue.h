#pragma once
// Catalogue rows of the Gaussian blurs, sketches, toning looks, lens filters, the old photo and
// the line, mosaic and mirror effects.
#include "PostProcess/PostProcesses/CatalogueRow.h"

std::vector<CatalogueRow> gaussianSketchCatalogueRows();
