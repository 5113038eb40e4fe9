#pragma once
// The fixed list of effect instances the browser shows and every render request names. Each row
// has its catalogue position and a factory; an effect class adds its entries by adding rows.
#include <functional>
#include <memory>
#include <vector>

class PostProcess;

struct CatalogueRow {
    int position;
    // Makes the instance with its catalogue index (the position) and, for variant families, its
    // variant number already set.
    std::function<std::unique_ptr<PostProcess>(int index)> make;
};

// Number of positions of the full list, frames included.
inline constexpr int kCatalogueSize = 213;

// The rows in position order.
const std::vector<CatalogueRow>& catalogueRows();
