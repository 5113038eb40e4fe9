#include "Foundation/Random.h"
#include "PostProcess/PostProcesses/PP_Mosaic.h"
#include "FormulaFixtures.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {

std::vector<uint8_t> argb(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 5 + 1);
            p[2] = uint8_t(y * 7 + 1);
            p[3] = uint8_t((x * y) % 251 + 1);
        }
    return px;
}

std::vector<uint8_t> build(const std::vector<uint8_t>& src, int w, int h, int cell)
{
    Texture* t = tex_create_empty(w, h, 4);
    PP_Mosaic::process_texture(t, src.data(), w, h, cell, false);
    std::vector<uint8_t> out(t->data, t->data + size_t(w) * h * 4);
    tex_free(t);
    return out;
}

} // namespace

// Lines are black with alpha 255, everything else is filled (alpha 254), and each cell carries the
// source colour of its first pixel in reading order.
TEST(Mosaic, CellsAreFlatWithBlackOutlines)
{
    const int w = 90, h = 70;
    const auto src = argb(w, h);
    for (int cell : {2, 4, 9, 54}) {
        SCOPED_TRACE(cell);
        lvrand::reseed();
        const auto tex = build(src, w, h, cell);
        std::vector<int> region(size_t(w) * h, -1);
        int lines = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = tex.data() + (size_t(y) * w + x) * 4;
                ASSERT_TRUE(p[0] == 255 || p[0] == 254) << x << "," << y;
                if (p[0] == 255) {
                    ++lines;
                    EXPECT_EQ(p[1] | p[2] | p[3], 0);
                    continue;
                }
                if (region[size_t(y) * w + x] >= 0) continue;
                // First pixel of a new cell in reading order: its colour is the source colour here.
                EXPECT_EQ(std::memcmp(p + 1, src.data() + (size_t(y) * w + x) * 4 + 1, 3), 0) << x << "," << y;
                std::vector<std::pair<int, int>> todo{{x, y}};
                region[size_t(y) * w + x] = 1;
                while (!todo.empty()) {
                    auto [cx, cy] = todo.back();
                    todo.pop_back();
                    EXPECT_EQ(std::memcmp(tex.data() + (size_t(cy) * w + cx) * 4, p, 4), 0);
                    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                    for (auto& o : d) {
                        const int nx = cx + o[0], ny = cy + o[1];
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || region[size_t(ny) * w + nx] >= 0) continue;
                        if (tex[(size_t(ny) * w + nx) * 4] == 255) continue;
                        region[size_t(ny) * w + nx] = 1;
                        todo.push_back({nx, ny});
                    }
                }
            }
        if (cell < 54) {
            EXPECT_GT(lines, w); // an actual diagram was drawn
        }
    }
}

TEST(Mosaic, PictureSmallerThanACellIsOneRegion)
{
    const auto src = argb(6, 5);
    const auto tex = build(src, 6, 5, 9);
    for (size_t i = 0; i < tex.size(); i += 4) {
        EXPECT_EQ(tex[i], 254);
        EXPECT_EQ(std::memcmp(tex.data() + i + 1, src.data() + 1, 3), 0);
    }
}

TEST(Mosaic, EffectShowsTheMosaicAndRedrawsItEachRender)
{
    const ImagePtr src = pictureOf(48, 40, [](int x, int y) { return Rgb{x * 5, y * 6, 128}; });
    PP_Mosaic e;
    EXPECT_EQ(e.param_1()->value(), double(0.1f));
    lvrand::reseed();
    const ImagePtr a = render(e, src);
    const ImagePtr b = render(e, src);
    lvrand::reseed();
    const ImagePtr again = render(e, src);
    const size_t bytes = size_t(48) * 40 * 4;
    EXPECT_NE(std::memcmp(a->data(), b->data(), bytes), 0);
    EXPECT_EQ(std::memcmp(a->data(), again->data(), bytes), 0);
    // The result is the mosaic built from the same random draws.
    lvrand::reseed();
    Texture* t = tex_create_empty(48, 40, 4);
    PP_Mosaic::process_texture(t, src->data(), 48, 40, 9, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* p = t->data + (size_t(y) * 48 + x) * 4;
            EXPECT_EQ(pixelAt(a, x, y), (Rgb{p[1], p[2], p[3]}));
        }
    tex_free(t);
}
