#pragma once
// Catalogue rows of the overlay bundles, the tint and lomo looks, the zoom blur and mirror
// distortions, the brush strokes and the hue shifts.
#include "PostProcess/PostProcesses/CatalogueRow.h"

std::vector<CatalogueRow> overlayTintCatalogueRows();
