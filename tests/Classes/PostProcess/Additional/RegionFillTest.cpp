#include "PostProcess/Additional/FloodFill.h"
#include "PostProcess/Additional/RegionFill.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Picture {
    int w, h;
    std::vector<uint8_t> px;
    uint8_t* data() { return px.data(); }
};

// A distinct value for every seed, so that each fill call of the scan shows in the bytes.
uint32_t seedValue(int x, int y)
{
    return 0xFEu | (uint32_t(x * 7919 + y * 104729) << 8);
}

// The scan: reading order, flood_fill at every pixel still 0. Answers the number of fills.
int scanFill(Picture& p)
{
    int fills = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint32_t v;
            std::memcpy(&v, p.data() + (size_t(y) * p.w + x) * 4, 4);
            if (v != 0) continue;
            flood_fill(p.data(), p.w, p.h, p.w * 4, x, y, seedValue(x, y));
            ++fills;
        }
    return fills;
}

int regionCount(const Picture& p)
{
    std::vector<char> seen(size_t(p.w) * p.h, 0);
    auto zero = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, p.px.data() + (size_t(y) * p.w + x) * 4, 4);
        return v == 0;
    };
    int regions = 0;
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (!zero(x, y) || seen[size_t(y) * p.w + x]) continue;
            ++regions;
            seen[size_t(y) * p.w + x] = 1;
            todo.push_back({x, y});
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto& o : d) {
                    const int nx = cx + o[0], ny = cy + o[1];
                    if (nx < 0 || ny < 0 || nx >= p.w || ny >= p.h || !zero(nx, ny) || seen[size_t(ny) * p.w + nx]) continue;
                    seen[size_t(ny) * p.w + nx] = 1;
                    todo.push_back({nx, ny});
                }
            }
        }
    return regions;
}

Picture lines(int w, int h, int count, unsigned seed)
{
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i)
        draw_line_alpha(p.data(), w, h, w * 4, int(rng() % unsigned(w + 10)) - 5, int(rng() % unsigned(h + 10)) - 5,
                        int(rng() % unsigned(w + 10)) - 5, int(rng() % unsigned(h + 10)) - 5, 255);
    return p;
}

} // namespace

// Every region gets the value at its first pixel in reading order, as the scan gives it: regions
// that reach across the bands the work is cut into, rings and spirals around other regions, one
// region that is the whole picture, and a picture with nothing to fill.
TEST(RegionFill, GivesTheBytesOfTheScanWithFloodFill)
{
    std::vector<Picture> cases = {lines(97, 61, 40, 1), lines(300, 700, 400, 2), lines(640, 9, 30, 3),
                                  lines(1, 50, 0, 4), lines(50, 1, 3, 5), lines(80, 80, 0, 6)};
    Picture rings{60, 60, std::vector<uint8_t>(60 * 60 * 4, 0)};
    for (int k = 2; k < 30; k += 4) {
        const int a = k, b = 59 - k;
        draw_line_alpha(rings.data(), 60, 60, 240, a, a, b, a, 255);
        draw_line_alpha(rings.data(), 60, 60, 240, b, a, b, b, 255);
        draw_line_alpha(rings.data(), 60, 60, 240, b, b, a, b, 255);
        draw_line_alpha(rings.data(), 60, 60, 240, a, b, a, a + 2, 255); // a gap joins ring to ring
    }
    cases.push_back(rings);
    Picture full{20, 30, std::vector<uint8_t>(20 * 30 * 4, 0xFF)};
    cases.push_back(full);
    for (Picture& c : cases) {
        Picture expected = c;
        scanFill(expected);
        fill_zero_regions(c.data(), c.w, c.h, c.w * 4, seedValue);
        EXPECT_EQ(c.px, expected.px) << c.w << "x" << c.h;
    }
}

// A region so ragged that flood_fill's segment stack runs full: what the full stack leaves
// behind is filled from its own first pixel, as the scan does it.
TEST(RegionFill, ARegionBeyondTheFillsStackComesOutAsTheScanLeavesIt)
{
    const int w = 1200, h = 300;
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    std::mt19937 rng(9);
    for (size_t i = 0; i < p.px.size(); i += 4)
        if (rng() % 100 < 30) p.px[i] = 255;
    Picture expected = p;
    const int regions = regionCount(p);
    ASSERT_GT(scanFill(expected), regions); // the stack did run full somewhere
    fill_zero_regions(p.data(), w, h, w * 4, seedValue);
    EXPECT_EQ(p.px, expected.px);
}

namespace {

// The line pixels of a picture (byte 0 not 0) as a mask of one bit per pixel, rows padded to
// whole words.
std::vector<uint64_t> maskOf(const Picture& p, int words)
{
    std::vector<uint64_t> mask(size_t(words) * p.h, 0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.px[(size_t(y) * p.w + x) * 4]) mask[size_t(y) * words + x / 64] |= uint64_t(1) << (x % 64);
    return mask;
}

} // namespace

// The regions read off a line mask at every step-th pixel are the regions the scan fills there:
// widths on and off a word's end, padding bits of either kind, steps from 1 up, a picture with
// no line and one that is all line.
TEST(RegionFill, SamplesOfALineMaskNameTheRegionsTheScanFills)
{
    std::vector<Picture> cases = {lines(97, 61, 40, 1), lines(128, 70, 60, 2), lines(640, 9, 30, 3),
                                  lines(1, 50, 0, 4), lines(50, 30, 0, 6)};
    cases.push_back(Picture{20, 30, std::vector<uint8_t>(20 * 30 * 4, 0xFF)});
    for (const Picture& c : cases)
        for (int step : {1, 3, 7})
            for (bool paddingSet : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " step " << step << " padding " << paddingSet);
                const int words = (c.w + 63) / 64 + 1;
                std::vector<uint64_t> mask = maskOf(c, words);
                if (paddingSet)
                    for (int y = 0; y < c.h; ++y)
                        for (int x = c.w; x < words * 64; ++x)
                            mask[size_t(y) * words + x / 64] |= uint64_t(1) << (x % 64);
                const int cols = (c.w + step - 1) / step, rows = (c.h + step - 1) / step;
                std::vector<int64_t> first(size_t(cols) * rows, -2);
                ASSERT_TRUE(sample_zero_regions(mask.data(), c.w, c.h, words, step, first.data()));
                // The scan with each region's value naming its first pixel.
                Picture filled = c;
                fill_zero_regions(filled.data(), c.w, c.h, c.w * 4,
                                  [&](int x, int y) { return 0xFEu | (uint32_t(y * c.w + x) << 8); });
                for (int r = 0; r < rows; ++r)
                    for (int q = 0; q < cols; ++q) {
                        uint32_t v;
                        std::memcpy(&v, filled.data() + (size_t(r) * step * c.w + size_t(q) * step) * 4, 4);
                        const int64_t expected = (v & 0xFF) == 0xFE ? int64_t(v >> 8) : -1;
                        ASSERT_EQ(first[size_t(r) * cols + q], expected) << q * step << "," << r * step;
                    }
            }
}

// A region that one fill could not cover whole is left to the caller.
TEST(RegionFill, SamplingRefusesARegionBeyondTheFillsStack)
{
    const Picture open = lines(120, 100, 0, 1);
    std::vector<uint64_t> mask = maskOf(open, 2);
    std::vector<int64_t> first(size_t(120) * 100);
    EXPECT_FALSE(sample_zero_regions(mask.data(), 120, 100, 2, 1, first.data()));
}
