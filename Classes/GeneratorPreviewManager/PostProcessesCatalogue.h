#pragma once
// The fixed list of effect instances the browser shows and every render request names, gathered
// from the rows every effect family gives.
#include "PostProcess/PostProcesses/CatalogueRow.h"
#include <vector>

// The rows in position order.
const std::vector<CatalogueRow>& catalogueRows();
