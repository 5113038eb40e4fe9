#include "PostProcess/PostProcesses/PP_Mosaic.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "PostProcess/Additional/FloodFill.h"
#include "PostProcess/Additional/HugeScratch.h"
#include "PostProcess/Additional/RegionFill.h"
#include "PostProcess/Additional/VoronoiDiagramGenerator.h"
#include <algorithm>
#include <cstring>
#include <vector>

PP_Mosaic::~PP_Mosaic()
{
    releaseTexture();
}

void PP_Mosaic::releaseTexture()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
    m_regions.reset();
}

void PP_Mosaic::on_preview_entered()
{
    PostProcess::on_preview_entered();
    m_in_preview = true;
}

void PP_Mosaic::on_preview_exit()
{
    PostProcess::on_preview_exit();
    m_in_preview = false;
    // Every render prepares its own mosaic: the one kept for the previews is of no further use,
    // and it is as large as the picture.
    releaseTexture();
}

void PP_Mosaic::prepare_for_process(const RenderRun& run)
{
    releaseTexture();
    if (!run.data) return;
    const int cell = int(run.param_1()->value() * 50.0 + 4.0);
    // A preview reads every step-th pixel of the mosaic only: it keeps those alone. The whole
    // picture keeps its regions as runs of rows.
    m_step = run.isPreview() ? std::max(1, run.step) : 1;
    if (m_step == 1) {
        whole_mosaic(run.data, m_width, m_height, cell, m_regions, mp_tex);
        return;
    }
    mp_tex = tex_create_empty((m_width + m_step - 1) / m_step, (m_height + m_step - 1) / m_step, 4);
    if (!mp_tex->data) {
        releaseTexture();
        return;
    }
    process_sampled(mp_tex, run.data, m_width, m_height, cell, m_step);
}

rgb_t PP_Mosaic::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const Texture* t = mp_tex;
    const uint8_t* p = nullptr;
    if (m_regions && x >= 0 && y >= 0 && x < run.width && y < run.height) {
        const MaskRegions::Run* runs = m_regions->runs->data;
        const int* begin = m_regions->rowStart.data();
        // The last run of the row that starts at or before x.
        int lo = begin[y], hi = begin[y + 1];
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (runs[mid].x0 <= x)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == begin[y] || runs[lo - 1].x1 < x) return {}; // a line
        p = run.data + size_t(m_regions->first->data[lo - 1]) * 4;
    } else if (t && t->data && x >= 0 && y >= 0 && x / m_step < t->width && y / m_step < t->height)
        p = t->data + (size_t(y / m_step) * t->width + x / m_step) * 4;
    else if (run.data && x >= 0 && y >= 0 && x < run.width && y < run.height)
        p = run.data + (size_t(y) * run.width + x) * 4; // no room for the mosaic: the picture as it was
    if (!p) return {};
    return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void PP_Mosaic::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                              float* b)
{
    if (!m_regions || step != 1 || x0 != 0 || count > run.width || y < 0 || y >= run.height) {
        TableEffect::process_row_y(run, y, pass, x0, step, count, r, g, b);
        return;
    }
    // Lines are black; every run has its region's colour.
    std::fill(r, r + count, 0.0f);
    std::fill(g, g + count, 0.0f);
    std::fill(b, b + count, 0.0f);
    const MaskRegions::Run* runs = m_regions->runs->data;
    const int64_t* first = m_regions->first->data;
    for (int i = m_regions->rowStart[size_t(y)]; i < m_regions->rowStart[size_t(y) + 1]; ++i) {
        const uint8_t* p = run.data + size_t(first[i]) * 4;
        const float cr = p[1] / 255.0f, cg = p[2] / 255.0f, cb = p[3] / 255.0f;
        for (int x = runs[i].x0, end = std::min(runs[i].x1, count - 1); x <= end; ++x) {
            r[x] = cr;
            g[x] = cg;
            b[x] = cb;
        }
    }
}

void PP_Mosaic::process_ended()
{
    if (!m_in_preview) releaseTexture();
}

namespace {

// The seed points, one per grid square in reading order, each jittered by two draws.
std::vector<float> seedPoints(int W, int H, int c)
{
    std::vector<float> points;
    points.reserve(size_t((H + c - 1) / c) * size_t((W + c - 1) / c) * 2);
    const int g = -((c - 1) / 2);
    for (int y0 = 0; y0 < H; y0 += c)
        for (int x0 = 0; x0 < W; x0 += c) {
            int x = x0 + g + int(lvrand::rand() % (c - 1));
            x = x < 0 ? 0 : (x >= W ? W - 1 : x);
            int y = y0 + g + int(lvrand::rand() % (c - 1));
            y = y < 0 ? 0 : (y >= H ? H - 1 : y);
            points.push_back(float(x));
            points.push_back(float(y));
        }
    return points;
}

struct Diagram {
    std::vector<float> segs;
    int edges = 0;
};

// Every line pixel gets the same mark whatever the order, so bands of rows draw the parts of the
// lines that cross them, each on its own core. plot(x, y) is called for the points inside the
// picture.
template <class Plot>
void drawLines(const Diagram& d, int W, int H, Plot plot)
{
    if (H <= 0) return;
    const int64_t grain = Parallel::grainFor(H);
    // Each band walks the edges that reach its rows, in the diagram's order.
    std::vector<std::vector<int>> reaching(size_t((H + grain - 1) / grain));
    for (int i = 0; i < d.edges; ++i) {
        const float* s = d.segs.data() + size_t(i) * 4;
        const int ay = int(s[1]), by = int(s[3]);
        const int top = std::max(0, std::min(ay, by)), bottom = std::min(H - 1, std::max(ay, by));
        for (int64_t b = top / grain; top <= bottom && b <= bottom / grain; ++b) reaching[size_t(b)].push_back(i);
    }
    Parallel::forRanges(H, grain, [&](int64_t y0, int64_t y1) {
        for (const int i : reaching[size_t(y0 / grain)]) {
            const float* s = d.segs.data() + size_t(i) * 4;
            const int ax = int(s[0]), ay = int(s[1]), bx = int(s[2]), by = int(s[3]);
            walk_line(ax, ay, bx, by, [&](long long x, long long y) {
                if (x >= 0 && x < W && y >= y0 && y < y1) plot(int(x), int(y));
            });
        }
    });
}

// The lines, then every region filled with the source colour at its first pixel. The texture is
// all 0 on entry.
void fillTexture(Texture* tex, const uint8_t* data, int W, int H, const Diagram& d)
{
    const size_t bypr = size_t(W) * 4;
    drawLines(d, W, H, [&](int x, int y) { tex->data[size_t(y) * bypr + size_t(x) * 4] = 255; });
    // Every pixel off the lines is still all 0 here, so the regions of zero pixels are the cells.
    fill_zero_regions(tex->data, W, H, int(bypr), [&](int x, int y) {
        const size_t i = size_t(y) * bypr + size_t(x) * 4;
        const uint8_t bytes[4] = {0xFE, data[i + 1], data[i + 2], data[i + 3]};
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    });
}

} // namespace

void PP_Mosaic::process_sampled(Texture* tex, const uint8_t* data, int width, int height, int cell_size, int step)
{
    const int W = width, H = height, s = std::max(1, step);
    const int cols = (W + s - 1) / s, rows = (H + s - 1) / s;
    if (!tex || !tex->data || !data || W <= 0 || H <= 0 || tex->width != cols || tex->height != rows) return;
    const int c = cell_size < 2 ? 2 : cell_size;
    const std::vector<float> points = seedPoints(W, H, c);
    // The lines as one bit per pixel, the regions the runs of clear bits. The mask is cleared
    // beside the diagram, on another core.
    const int words = (W + 63) / 64;
    HugeScratch<uint64_t> mask(size_t(words) * size_t(H));
    HugeScratch<int64_t> first(size_t(cols) * size_t(rows));
    if (!mask.data || !first.data) return;
    // The diagram in bands of rows on every core.
    Diagram d;
    d.segs = voronoi_process_bands(points.data(), int(points.size() / 2), &d.edges, W, H);
    std::memset(mask.data, 0, size_t(words) * size_t(H) * sizeof(uint64_t));
    drawLines(d, W, H, [&](int x, int y) { mask[size_t(y) * words + size_t(x) / 64] |= uint64_t(1) << (x & 63); });
    if (sample_zero_regions(mask.data, W, H, words, s, first.data)) {
        for (size_t i = 0, n = size_t(cols) * size_t(rows); i < n; ++i) {
            uint8_t* o = tex->data + i * 4;
            if (first[i] < 0) {
                o[0] = 255;
                o[1] = o[2] = o[3] = 0;
            } else {
                const uint8_t* p = data + size_t(first[i]) * 4;
                o[0] = 0xFE;
                o[1] = p[1];
                o[2] = p[2];
                o[3] = p[3];
            }
        }
        return;
    }
    // Regions the scan would split where its fill's stack runs full: the whole texture, as the
    // full-size render builds it, then its samples.
    Texture* full = tex_create_empty(W, H, 4);
    if (full && full->data) {
        std::memset(full->data, 0, size_t(W) * size_t(H) * 4);
        fillTexture(full, data, W, H, d);
        for (int r = 0; r < rows; ++r)
            for (int q = 0; q < cols; ++q)
                std::memcpy(tex->data + (size_t(r) * cols + q) * 4,
                            full->data + (size_t(r) * s * size_t(W) + size_t(q) * s) * 4, 4);
    }
    tex_free(full);
}

void PP_Mosaic::whole_mosaic(const uint8_t* data, int width, int height, int cell_size,
                             std::unique_ptr<MaskRegions>& regions, Texture*& tex)
{
    regions.reset();
    tex = nullptr;
    const int W = width, H = height;
    if (!data || W <= 0 || H <= 0) return;
    const int c = cell_size < 2 ? 2 : cell_size;
    const std::vector<float> points = seedPoints(W, H, c);
    const int words = (W + 63) / 64;
    Diagram d;
    {
        HugeScratch<uint64_t> mask(size_t(words) * size_t(H));
        if (mask.data) {
            d.segs = voronoi_process_bands(points.data(), int(points.size() / 2), &d.edges, W, H);
            std::memset(mask.data, 0, size_t(words) * size_t(H) * sizeof(uint64_t));
            drawLines(d, W, H,
                      [&](int x, int y) { mask[size_t(y) * words + size_t(x) / 64] |= uint64_t(1) << (x & 63); });
            regions = std::make_unique<MaskRegions>();
            if (label_mask_regions(mask.data, W, H, words, *regions)) return;
            regions.reset();
        } else {
            d.segs = voronoi_process_bands(points.data(), int(points.size() / 2), &d.edges, W, H);
        }
    }
    // Regions the scan would split where its fill's stack runs full: the texture, filled as the
    // scan fills it.
    tex = tex_create_empty(W, H, 4);
    if (!tex->data) {
        tex_free(tex);
        tex = nullptr;
        return;
    }
    std::memset(tex->data, 0, size_t(W) * size_t(H) * 4);
    fillTexture(tex, data, W, H, d);
}

void PP_Mosaic::process_texture(Texture* tex, const uint8_t* data, int width, int height, int cell_size,
                                bool fill_edges)
{
    if (!tex || !tex->data || !data || width <= 0 || height <= 0 || tex->width != width || tex->height != height) return;
    const int W = width, H = height;
    const int c = cell_size < 2 ? 2 : cell_size;
    const size_t bypr = size_t(W) * 4;
    const std::vector<float> points = seedPoints(W, H, c);

    // The diagram in bands of rows on every core, then the texture cleared the same way.
    Diagram d;
    d.segs = voronoi_process_bands(points.data(), int(points.size() / 2), &d.edges, W, H);
    Parallel::forRanges(H, Parallel::grainFor(H), [&](int64_t y0, int64_t y1) {
        std::memset(tex->data + size_t(y0) * bypr, 0, size_t(y1 - y0) * bypr);
    });
    fillTexture(tex, data, W, H, d);

    if (fill_edges) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = tex->data + size_t(y) * bypr + size_t(x) * 4;
                if (p[0] == 255) continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                        uint8_t* q = tex->data + size_t(ny) * bypr + size_t(nx) * 4;
                        if (q[0] != 255) continue;
                        q[0] = 254;
                        q[1] = p[1];
                        q[2] = p[2];
                        q[3] = p[3];
                    }
            }
    }
}
