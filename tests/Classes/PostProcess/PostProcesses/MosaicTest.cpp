#include "Foundation/Random.h"
#include "PostProcess/Additional/FloodFill.h"
#include "PostProcess/Additional/VoronoiDiagramGenerator.h"
#include "PostProcess/PostProcesses/PP_Mosaic.h"
#include "FormulaFixtures.h"
#include <gtest/gtest.h>
#include <algorithm>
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

// The mosaic built step by step as written: seed points, the diagram with its bucket-list queue,
// every line drawn in list order, then the scan that flood-fills each pixel still 0.
std::vector<uint8_t> buildStepByStep(const std::vector<uint8_t>& src, int w, int h, int c)
{
    std::vector<uint8_t> tex(size_t(w) * h * 4, 0);
    std::vector<float> xs, ys;
    const int g = -((c - 1) / 2);
    for (int y0 = 0; y0 < h; y0 += c)
        for (int x0 = 0; x0 < w; x0 += c) {
            const int x = std::clamp(x0 + g + int(lvrand::rand() % (c - 1)), 0, w - 1);
            const int y = std::clamp(y0 + g + int(lvrand::rand() % (c - 1)), 0, h - 1);
            xs.push_back(float(x));
            ys.push_back(float(y));
        }
    VoronoiDiagramGenerator vdg;
    vdg.setHeapQueue(false);
    vdg.generateVoronoi(xs.data(), ys.data(), int(xs.size()), 0, float(w), 0, float(h), 0, false);
    for (const GraphEdge* e = vdg.voronoiEdges(); e; e = e->next)
        draw_line_alpha(tex.data(), w, h, w * 4, int(e->x1), int(e->y1), int(e->x2), int(e->y2), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 4;
            if (tex[i] != 0) continue;
            const uint8_t bytes[4] = {0xFE, src[i + 1], src[i + 2], src[i + 3]};
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            flood_fill(tex.data(), w, h, w * 4, x, y, value);
        }
    return tex;
}

} // namespace

// The mosaic builder (its diagram, lines and fill shared among the cores) gives the bytes of the
// step-by-step build from the same random draws, at the thumbnail's cell size and others.
TEST(Mosaic, BuildGivesTheBytesOfTheStepByStepBuild)
{
    struct Case { int w, h, cell; };
    for (const Case c : {Case{161, 103, 9}, Case{100, 75, 4}, Case{49, 130, 2}, Case{200, 150, 54}}) {
        const auto src = argb(c.w, c.h);
        lvrand::reseed(7);
        const auto fast = build(src, c.w, c.h, c.cell);
        lvrand::reseed(7);
        EXPECT_EQ(fast, buildStepByStep(src, c.w, c.h, c.cell)) << c.w << "x" << c.h << " cell " << c.cell;
    }
}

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

// A preview's mosaic holds the full mosaic's pixels at the sampled columns and rows, from the same
// random draws: cells small and large (regions too large for one fill take the full build).
TEST(Mosaic, SampledMosaicIsTheFullMosaicAtTheSamples)
{
    struct Case { int w, h, cell, step; };
    for (const Case c : {Case{161, 103, 9, 7}, Case{100, 75, 4, 3}, Case{200, 150, 54, 13}, Case{130, 200, 54, 5},
                         Case{6, 5, 9, 2}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cell " << c.cell << " step " << c.step);
        const auto src = argb(c.w, c.h);
        lvrand::reseed(3);
        const auto full = build(src, c.w, c.h, c.cell);
        const int cols = (c.w + c.step - 1) / c.step, rows = (c.h + c.step - 1) / c.step;
        lvrand::reseed(3);
        Texture* t = tex_create_empty(cols, rows, 4);
        PP_Mosaic::process_sampled(t, src.data(), c.w, c.h, c.cell, c.step);
        for (int r = 0; r < rows; ++r)
            for (int q = 0; q < cols; ++q)
                ASSERT_EQ(std::memcmp(t->data + (size_t(r) * cols + q) * 4,
                                      full.data() + (size_t(r) * c.step * c.w + size_t(q) * c.step) * 4, 4),
                          0)
                    << q * c.step << "," << r * c.step;
        tex_free(t);
        // Both drew the same numbers.
        const auto next = lvrand::rand();
        lvrand::reseed(3);
        build(src, c.w, c.h, c.cell);
        EXPECT_EQ(next, lvrand::rand());
    }
}

// The whole mosaic kept as runs of rows has the texture's colours, from the same random draws;
// with regions too large for one fill it is the texture itself.
TEST(Mosaic, WholeMosaicAsRunsIsTheTexture)
{
    struct Case { int w, h, cell; };
    for (const Case c : {Case{161, 103, 9}, Case{100, 75, 4}, Case{200, 150, 54}, Case{6, 5, 9}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cell " << c.cell);
        const auto src = argb(c.w, c.h);
        lvrand::reseed(5);
        const auto full = build(src, c.w, c.h, c.cell);
        lvrand::reseed(5);
        std::unique_ptr<MaskRegions> regions;
        Texture* tex = nullptr;
        PP_Mosaic::whole_mosaic(src.data(), c.w, c.h, c.cell, regions, tex);
        ASSERT_TRUE(regions || tex);
        if (tex) {
            EXPECT_EQ(std::memcmp(tex->data, full.data(), full.size()), 0);
            tex_free(tex);
            continue;
        }
        for (int y = 0; y < c.h; ++y) {
            std::vector<uint8_t> row(size_t(c.w) * 4, 0);
            for (int i = regions->rowStart[size_t(y)]; i < regions->rowStart[size_t(y) + 1]; ++i)
                for (int x = regions->runs->data[i].x0; x <= regions->runs->data[i].x1; ++x) {
                    const uint8_t* p = src.data() + size_t(regions->first->data[i]) * 4;
                    uint8_t* o = row.data() + size_t(x) * 4;
                    o[0] = 0xFE;
                    o[1] = p[1];
                    o[2] = p[2];
                    o[3] = p[3];
                }
            for (int x = 0; x < c.w; ++x) {
                uint8_t* o = row.data() + size_t(x) * 4;
                if (o[0] == 0) o[0] = 255; // a line
            }
            ASSERT_EQ(std::memcmp(row.data(), full.data() + size_t(y) * c.w * 4, row.size()), 0) << "row " << y;
        }
    }
}
