#pragma once
// One row of the effect catalogue: its position and a factory. Each effect family hands the
// render service the rows of its entries.
#include <functional>
#include <memory>

class PostProcess;

struct CatalogueRow {
    int position;
    // Makes the instance with its catalogue index (the position) and, for variant families, its
    // variant number already set.
    std::function<std::unique_ptr<PostProcess>(int index)> make;
};

// Number of positions of the full list, frames included.
inline constexpr int kCatalogueSize = 213;
