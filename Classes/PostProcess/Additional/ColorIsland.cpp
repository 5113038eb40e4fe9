/*
 * Splits a picture into foreground and background by letting labelled cells compete for their
 * neighbours, then overwrites the picture with the resulting mask. A new table gets the border
 * frame as background, and every call stamps a foreground disc round its seed point. Growth then
 * runs in passes until nothing changes or the pass limit is met. The table outlives the call and
 * is shared by the whole process, so filling and resetting each hold one mutex throughout.
 */
#include "PostProcess/Additional/ColorIsland.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Cell {
    float strength;
    int label; // 0 unlabelled, 1 background, 2 foreground
};

struct Table {
    int width = 0, height = 0;
    std::vector<Cell> cells;
};

Table& table()
{
    static Table t;
    return t;
}

std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void reset_color_island()
{
    std::lock_guard<std::mutex> lock(tableMutex());
    // Size 0 by 0 matches no size the fill accepts, so its next call builds a fresh table.
    table() = Table{};
}

void fill_color_island(uint8_t* pixels, int width, int height, int bypr, int seedX, int seedY, float, float, float,
                       float)
{
    if (!pixels || width <= 0 || height <= 0 || bypr < width * 4) return;
    std::lock_guard<std::mutex> lock(tableMutex());
    std::printf("%f %f\n", double(seedX), double(seedY));
    std::printf("image: %dx%d\n", width, height);
    Table& t = table();
    const size_t n = size_t(width) * size_t(height);
    if (t.width != width || t.height != height || t.cells.size() != n) {
        // A picture of another size than the kept table's starts a new table (reusing the old one
        // would read and write past it).
        t.width = width;
        t.height = height;
        t.cells.assign(n, Cell{0, 0});
        // The frame is 11 cells deep at the left and top but 10 at the right and bottom, so a
        // picture 21 wide is all background before the disc is drawn.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x <= 10 || x >= width - 10 || y <= 10 || y >= height - 10) t.cells[size_t(y) * width + x] = {1, 1};
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long long dx = x - seedX, dy = y - seedY;
            // The disc replaces whatever its cells held, frame and earlier labels included.
            if (dx * dx + dy * dy <= 100) t.cells[size_t(y) * width + x] = {1, 2};
        }
    std::printf("pixels: %d\n", int(n));

    auto colour = [&](int x, int y) { return pixels + size_t(y) * size_t(bypr) + size_t(x) * 4; };
    std::vector<int> active;
    for (size_t i = 0; i < n; ++i)
        if (t.cells[i].label == 0) active.push_back(int(i));
    std::vector<Cell> previous;
    std::vector<char> queued(n, 0);
    const int limit = width + height;
    int passes = 0;
    while (!active.empty() && passes < limit) {
        ++passes;
        // Every cell of a pass reads this copy, so the outcome does not depend on the order in
        // which active cells are visited.
        previous = t.cells;
        std::vector<int> changed;
        for (int i : active) {
            const int x = i % width, y = i / width;
            const Cell start = previous[size_t(i)];
            const uint8_t* c = colour(x, y);
            bool took = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const Cell& nb = previous[size_t(ny) * width + nx];
                    if (nb.label == 0) continue;
                    const uint8_t* o = colour(nx, ny);
                    const float dr = float(c[1]) - o[1], dg = float(c[2]) - o[2], db = float(c[3]) - o[3];
                    // Equal colours pass the strength on whole; differences of 30, 40 and 0 make a
                    // distance of 50, so a neighbour at strength 1 attacks with about 0.887.
                    const float attack = nb.strength * (1.0f - std::sqrt(dr * dr + dg * dg + db * db) / 441.67294f);
                    // The bar is the strength from before the pass, so if several neighbours clear
                    // it, the last one scanned stays.
                    if (attack > start.strength) {
                        t.cells[size_t(i)] = {attack, nb.label};
                        took = true;
                    }
                }
            if (took) changed.push_back(i);
        }
        // A cell can only change when a neighbour changed in the pass before, so the next pass
        // looks at the neighbours of this pass's changes (the changed cells alone would stop the
        // growth one ring away from the seeds).
        active.clear();
        for (int i : changed) {
            const int x = i % width, y = i / width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const int j = ny * width + nx;
                    if (!queued[size_t(j)]) {
                        queued[size_t(j)] = 1;
                        active.push_back(j);
                    }
                }
        }
        for (int j : active) queued[size_t(j)] = 0;
        std::sort(active.begin(), active.end());
        std::printf("%d\n", int(active.size()));
    }
    std::printf("iterations: %d/%d\n", passes, limit);
    // Growth reads its colours from this same buffer, so the mask can only be written once the
    // passes are over.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = t.cells[size_t(y) * width + x].label == 2 ? 255 : 0;
            uint8_t* p = colour(x, y);
            p[0] = p[1] = p[2] = p[3] = v;
        }
}
