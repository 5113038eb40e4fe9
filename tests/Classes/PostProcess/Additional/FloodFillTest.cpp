#include "PostProcess/Additional/FloodFill.h"
#include "PostProcess/Additional/Halftone.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace {

struct Buffer {
    Buffer(int w, int h) : w(w), h(h), px(size_t(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return px.data() + (size_t(y) * w + x) * 4; }
    int w, h;
    std::vector<uint8_t> px;
};

// Reference: a plain 4-connected breadth-first fill of equal 32-bit pixels.
std::set<std::pair<int, int>> regionOf(Buffer& b, int sx, int sy)
{
    CPixelProcessorBase pp(b.px.data(), b.w, b.h, b.w * 4);
    const uint32_t ov = pp.getPixel(sx, sy);
    std::set<std::pair<int, int>> seen{{sx, sy}};
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto& o : d) {
            int nx = x + o[0], ny = y + o[1];
            if (pp.inside(nx, ny) && pp.getPixel(nx, ny) == ov && seen.insert({nx, ny}).second) todo.push_back({nx, ny});
        }
    }
    return seen;
}

} // namespace

// A spiral-ish maze with pockets that open leftward and rightward, upward and downward: the fill
// must reach exactly what a breadth-first search reaches.
TEST(FloodFill, FillsExactlyTheFourConnectedRegion)
{
    Buffer b(23, 17);
    const char* rows[] = {
        ".......................", ".#####################.", ".#...................#.", ".#.#################.#.",
        ".#.#...............#.#.", ".#.#.#############.#.#.", ".#.#.#...........#.#.#.", ".#.#.#.#########.#.#.#.",
        ".#.#.#.#.......#.#.#.#.", ".#.#.#.#.#####.#.#.#.#.", ".#...#...#...#...#...#.", ".#########.#.#########.",
        "..........#.#..........", "#.########...########.#", "#.#......#####......#.#", "#.#.################.#.",
        "#...#..............#..."};
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.at(x, y)[1] = rows[y][x] == '#' ? 9 : 0;
    for (auto seed : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {11, 12}, {5, 14}, {8, 8}}) {
        Buffer c = b;
        const auto expected = regionOf(c, seed.first, seed.second);
        const uint32_t value = 0xAB000001;
        flood_fill(c.px.data(), c.w, c.h, c.w * 4, seed.first, seed.second, value);
        CPixelProcessorBase pp(c.px.data(), c.w, c.h, c.w * 4);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(pp.getPixel(x, y) == value, expected.count({x, y}) == 1)
                    << "seed " << seed.first << "," << seed.second << " at " << x << "," << y;
    }
}

TEST(FloodFill, SeedOutsideOrValueAlreadyThereChangesNothing)
{
    Buffer b(8, 8);
    const auto before = b.px;
    flood_fill(b.px.data(), b.w, b.h, b.w * 4, -1, 3, 5);
    flood_fill(b.px.data(), b.w, b.h, b.w * 4, 3, 8, 5);
    flood_fill(b.px.data(), b.w, b.h, b.w * 4, 3, 3, 0); // would never finish if it refilled
    EXPECT_EQ(b.px, before);
}

// Coordinates past the old 16-bit limit: a thin picture 40,000 pixels wide fills completely.
TEST(FloodFill, WidePicturesFillToTheirLastColumn)
{
    Buffer b(40000, 2);
    flood_fill(b.px.data(), b.w, b.h, b.w * 4, 39990, 1, 7);
    EXPECT_EQ(b.at(0, 0)[0], 7);
    EXPECT_EQ(b.at(39999, 1)[0], 7);
    EXPECT_EQ(b.at(32768, 0)[0], 7);
}

TEST(DrawLineAlpha, EightConnectedWithBothEndsAndClipped)
{
    struct Case {
        int x1, y1, x2, y2;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 9, 3}, {9, 3, 0, 0}, {2, 9, 5, 0}, {4, 4, 4, 4}, {-5, 2, 14, 6}}) {
        Buffer b(10, 10);
        draw_line_alpha(b.px.data(), b.w, b.h, b.w * 4, c.x1, c.y1, c.x2, c.y2, 255);
        std::vector<std::pair<int, int>> on;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) {
                EXPECT_EQ(b.at(x, y)[1] + b.at(x, y)[2] + b.at(x, y)[3], 0); // only byte 0 is written
                if (b.at(x, y)[0] == 255) on.push_back({x, y});
            }
        auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < 10 && y < 10; };
        if (inside(c.x1, c.y1)) {
            EXPECT_EQ(b.at(c.x1, c.y1)[0], 255);
        }
        if (inside(c.x2, c.y2)) {
            EXPECT_EQ(b.at(c.x2, c.y2)[0], 255);
        }
        // One pixel per step along the longer axis, inside the picture.
        const int longer = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        if (inside(c.x1, c.y1) && inside(c.x2, c.y2)) {
            EXPECT_EQ(int(on.size()), longer + 1);
        } else {
            EXPECT_LT(int(on.size()), longer + 1);
        }
    }
}

// Every pixel ends up painted (marker 2) and carries the mean source colour of the pixels painted
// with that colour, that is, of its region.
TEST(SmartPosterize, RegionsCarryTheMeanOfTheirSource)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> src(size_t(w) * h * 4), dst(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = src.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = x < 20 ? uint8_t(10 + (x + y) % 3 * 5) : 220;
            p[2] = y < 15 ? 30 : uint8_t(180 + x % 2);
            p[3] = uint8_t(x * 6);
        }
    for (int step : {128, 64, 1}) {
        SCOPED_TRACE(step);
        smart_posterize(src.data(), dst.data(), w, h, step, 10, 256);
        std::map<uint32_t, std::array<uint64_t, 4>> sums;
        for (size_t i = 0; i < dst.size(); i += 4) {
            ASSERT_EQ(dst[i], 2);
            const uint32_t key = dst[i + 1] | dst[i + 2] << 8 | dst[i + 3] << 16;
            auto& s = sums[key];
            for (int c = 0; c < 3; ++c) s[c] += src[i + 1 + c];
            s[3]++;
        }
        EXPECT_GE(sums.size(), 2u);
        for (const auto& [key, s] : sums) {
            EXPECT_EQ(key & 255, s[0] / s[3]);
            EXPECT_EQ(key >> 8 & 255, s[1] / s[3]);
            EXPECT_EQ(key >> 16 & 255, s[2] / s[3]);
        }
    }
}

namespace {
// Share of pixels whose channel `c` is below 255 after the halftone of a flat picture.
double inkedShare(uint8_t value, float size, int c)
{
    const int w = 60, h = 50;
    std::vector<uint8_t> src(size_t(w) * h * 4, value), dst(src.size(), 0);
    color_halftone(src.data(), dst.data(), w, h, size);
    int inked = 0;
    for (size_t i = 0; i < dst.size(); i += 4) inked += dst[i + 1 + c] < 255;
    return double(inked) / (w * h);
}
}

TEST(ColorHalftone, DotsGrowAsTheChannelDarkens)
{
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const double white = inkedShare(255, 4.0f, c), black = inkedShare(0, 4.0f, c);
        EXPECT_GT(white, 0.05); // half-radius dots even on white
        EXPECT_GT(black, white * 2.5);
        // Size 0 is raised to one pixel: still dots, not an empty sheet.
        EXPECT_GT(inkedShare(0, 0.0f, c), 0.1);
        EXPECT_DOUBLE_EQ(inkedShare(0, 0.0f, c), inkedShare(0, 1.0f, c));
    }
}
