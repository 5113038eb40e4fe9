#include "PostProcess/Additional/OilPaint.h"
#include "Foundation/Random.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/Lanes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <immintrin.h>

std::vector<std::vector<image_t>> g_brushes;

namespace {

constexpr float kByte = 0.003921569f; // 1/255

void clearBrushes()
{
    for (auto& set : g_brushes)
        for (auto& img : set) std::free(img.data);
    g_brushes.clear();
}

// A bilinear reduction of bytes 1 to 3 of the brush to W' × H'.
image_t reduced(const image_t& b, int nw, int nh)
{
    image_t out;
    out.width = std::max(0, nw);
    out.height = std::max(0, nh);
    out.bypr = out.width * 4;
    if (out.width == 0 || out.height == 0 || !b.data || b.width <= 0 || b.height <= 0) {
        out.width = out.height = out.bypr = 0;
        return out;
    }
    out.data = static_cast<uint8_t*>(std::calloc(size_t(out.bypr) * size_t(out.height), 1));
    if (!out.data) {
        out.width = out.height = out.bypr = 0;
        return out;
    }
    const float fy = float(b.height) / float(out.height), fx = float(b.width) / float(out.width);
    for (int n = 0; n < out.height; ++n) {
        const float sy = float(n) * fy;
        const int y0 = std::clamp(int(std::floor(sy)), 0, b.height - 1);
        const int y1 = y0 < b.height - 2 ? y0 + 1 : y0;
        const float wy = sy - float(y0);
        for (int i = 0; i < out.width; ++i) {
            const float sx = float(i) * fx;
            const int x0 = std::clamp(int(std::floor(sx)), 0, b.width - 1);
            const int x1 = x0 < b.width - 2 ? x0 + 1 : x0;
            const float wx = sx - float(x0);
            auto c = [&](int y, int x, int k) { return b.data[size_t(y) * size_t(b.bypr) + size_t(x) * 4 + k] * kByte; };
            uint8_t* d = out.data + size_t(n) * size_t(out.bypr) + size_t(i) * 4;
            for (int k = 1; k <= 3; ++k) {
                float v = ((c(y1, x1, k) * wx + c(y1, x0, k) * (1 - wx)) * wy +
                           (c(y0, x1, k) * wx + c(y0, x0, k) * (1 - wx)) * (1 - wy)) *
                          255;
                d[k] = uint8_t(std::clamp(int(v), 0, 255));
            }
        }
    }
    return out;
}

int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

namespace {

// One brush row stamped over `n` destination pixels, bytes 1 to 3 of each (see draw_image).
void stampRow(const uint8_t* brow, uint8_t* d, int n, const uint8_t colour[3])
{
    for (int l = 0; l < n; ++l, brow += 4, d += 4) {
        const unsigned m = brow[1];
        if (m <= 10) {
            d[1] = colour[0];
            d[2] = colour[1];
            d[3] = colour[2];
        } else if (m < 245) {
            for (int k = 0; k < 3; ++k) d[k + 1] = uint8_t((m * d[k + 1] + (255u - m) * colour[k]) >> 8);
        }
    }
}

// stampRow eight pixels at a time: the mix in 16-bit lanes (m·d + (255 − m)·c is at most 255·255),
// then paint where m <= 10 and leave where m >= 245; byte 0 of each pixel takes m = 255 so that it
// is always left.
__attribute__((target("avx2"))) inline __m256i mixFour(__m128i d8, __m128i m8, __m256i c16, __m256i full)
{
    const __m256i d16 = _mm256_cvtepu8_epi16(d8), m16 = _mm256_cvtepu8_epi16(m8);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(m16, d16), _mm256_mullo_epi16(_mm256_sub_epi16(full, m16), c16)),
                             8);
}

__attribute__((target("avx2"))) void stampRowAvx2(const uint8_t* brow, uint8_t* d, int n, const uint8_t colour[3])
{
    const __m256i spread = _mm256_setr_epi8(1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13, 1, 1, 1, 1, 5, 5, 5, 5, 9,
                                            9, 9, 9, 13, 13, 13, 13);
    const __m256i alpha = _mm256_set1_epi32(0xff);
    const __m256i c8 = _mm256_set1_epi32(int(uint32_t(colour[0]) << 8 | uint32_t(colour[1]) << 16 | uint32_t(colour[2]) << 24));
    const __m256i c16 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(c8));
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i paintBelow = _mm256_set1_epi8(10), leaveFrom = _mm256_set1_epi8(char(245));
    int l = 0;
    for (; l + 8 <= n; l += 8) {
        const __m256i m = _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(brow + 4 * l)), spread), alpha);
        const __m256i paint = _mm256_cmpeq_epi8(_mm256_min_epu8(m, paintBelow), m);
        const __m256i leave = _mm256_cmpeq_epi8(_mm256_max_epu8(m, leaveFrom), m);
        // Nothing to mix or paint in these eight: the common case at a brush's edge.
        if (_mm256_movemask_epi8(leave) == -1) continue;
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * l));
        const __m256i lo = mixFour(_mm256_castsi256_si128(dv), _mm256_castsi256_si128(m), c16, full);
        const __m256i hi = mixFour(_mm256_extracti128_si256(dv, 1), _mm256_extracti128_si256(m, 1), c16, full);
        __m256i out = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        out = _mm256_blendv_epi8(out, c8, paint);
        out = _mm256_blendv_epi8(out, dv, leave);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * l), out);
    }
    stampRow(brow + 4 * l, d + 4 * l, n - l, colour);
}

// The stamp of draw_image on the rows and columns that are multiples of sy and sx, and only on
// the destination rows in [rowBegin, rowEnd).
void drawImageOnGrid(const uint8_t* brush, uint8_t* dst, int brush_width, int brush_height, int dst_width,
                     int dst_height, int brush_bypr, int dst_bypr, int left_x, int top_y, uint8_t red, uint8_t green,
                     uint8_t blue, int sx, int sy, int rowBegin, int rowEnd)
{
    if (!brush || !dst) return;
    const uint8_t colour[3] = {red, green, blue};
    // The first row and column of the brush that land on the grid (and inside the picture or band).
    auto firstOnGrid = [](int origin, int from, int step) {
        int v = std::max(origin, from);
        const int r = v % step;
        return (r == 0 ? v : v + step - r) - origin;
    };
    rowEnd = std::min(rowEnd, dst_height);
    const int l0 = firstOnGrid(left_x, 0, sx);
    // Brush columns on the picture with step 1.
    const int run = std::min(brush_width, dst_width - left_x) - l0;
    const bool wide = sx == 1 && run >= 8 && lanes::hasAvx2();
    for (int i = firstOnGrid(top_y, std::max(rowBegin, 0), sy); i < brush_height; i += sy) {
        const int y = top_y + i;
        if (y >= rowEnd) break;
        const uint8_t* brow = brush + size_t(i) * size_t(brush_bypr);
        uint8_t* drow = dst + size_t(y) * size_t(dst_bypr);
        if (sx == 1) {
            if (run <= 0) break;
            if (wide)
                stampRowAvx2(brow + size_t(l0) * 4, drow + size_t(left_x + l0) * 4, run, colour);
            else
                stampRow(brow + size_t(l0) * 4, drow + size_t(left_x + l0) * 4, run, colour);
            continue;
        }
        for (int l = l0; l < brush_width; l += sx) {
            const int x = left_x + l;
            if (x >= dst_width) break;
            stampRow(brow + size_t(l) * 4, drow + size_t(x) * 4, 1, colour);
        }
    }
}

} // namespace

void draw_image(const uint8_t* brush, uint8_t* dst, int brush_width, int brush_height, int dst_width,
                int dst_height, int brush_bypr, int dst_bypr, int left_x, int top_y, uint8_t red, uint8_t green,
                uint8_t blue)
{
    drawImageOnGrid(brush, dst, brush_width, brush_height, dst_width, dst_height, brush_bypr, dst_bypr, left_x, top_y,
                    red, green, blue, 1, 1, 0, dst_height);
}

void oil_paint_filter(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                      float scale, const image_t* brushes, int brush_count)
{
    oil_paint_filter_sampled(src, dst, width, height, src_bypr, dst_bypr, scale, brushes, brush_count, 1, 1);
}

void oil_paint_filter_sampled(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                              float scale, const image_t* brushes, int brush_count, int step_x, int step_y)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    step_x = std::max(1, step_x);
    step_y = std::max(1, step_y);
    const int radius = int(10 * scale);
    fast_blur_argb(src, dst, width, height, src_bypr, dst_bypr, radius, radius,
                   BlurReads::grid(width, height, step_x, step_y));

    clearBrushes();
    if (!brushes || brush_count <= 0) return;
    for (int b = 0; b < brush_count; ++b) {
        std::vector<image_t> set;
        for (int k = 1; k <= 4; ++k) {
            const float f = 1.0f - 0.1f * float(k);
            const int nh = int(float(brushes[b].height) * f * scale * 0.5f);
            const int nw = int(f * float(brushes[b].width) * scale * 0.5f);
            set.push_back(reduced(brushes[b], nw, nh));
        }
        g_brushes.push_back(std::move(set));
    }
    const int sets = int(g_brushes.size());
    // The strokes are listed in drawing order first (the draws and the colours under them), then
    // painted in bands of rows on every core: each band stamps every stroke that reaches it, in
    // the same order, so each pixel sees the same stamps in the same order as one painter would.
    struct Stroke {
        const image_t* img;
        int left, top;
        uint8_t red, green, blue;
    };
    std::vector<Stroke> strokes;
    auto stamp = [&](const image_t& img, int x, int y) {
        // A reduction too small to have pixels paints nothing.
        if (!img.data || img.width <= 0 || img.height <= 0) return;
        const uint8_t* s = src + size_t(y) * size_t(src_bypr) + size_t(x) * 4;
        strokes.push_back({&img, x - (img.width >> 1), y - (img.height >> 1), s[1], s[2], s[3]});
    };

    // Small strokes on a jittered grid that runs two steps beyond the picture.
    const int smallest = g_brushes[0].back().width;
    const int t = smallest < 2 ? 1 : smallest / 2;
    const int L = std::max(4, g_brushes[0].front().width);
    const int J = L / 4;
    int n = 4;
    for (int y0 = 0; y0 <= height + 2 * t; y0 += t) {
        for (int x0 = 0; x0 <= width + 2 * t; x0 += t) {
            const auto& set = g_brushes[size_t(lvrand::rand() % sets)];
            const int jx = lvrand::rand();
            const int jy = lvrand::rand();
            const int x = clampi(x0 - jx % J, 0, width - 1);
            const int y = clampi(y0 - jy % J, 0, height - 1);
            n = int(set.size());
            stamp(set.back(), x, y);
        }
    }

    // Large strokes on cells of L pixels, the brush size following the coverage of the cell.
    const int C = L, half = C / 2;
    int v = n - 1;
    for (int r = 0; r <= height + C; r += C) {
        for (int q = 0; q <= width + C; q += C) {
            int sum = 0, count = 0;
            for (int y = r; y < std::min(r + half, height); ++y)
                for (int x = q; x < std::min(q + half, width); ++x) {
                    sum += src[size_t(y) * size_t(src_bypr) + size_t(x) * 4];
                    ++count;
                }
            const auto& set = g_brushes[size_t(lvrand::rand() % sets)];
            n = int(set.size());
            if (count != 0) v = n * sum / (count * 255);
            if (v >= n) v = n - 1;
            const int x = clampi(q + half - lvrand::rand() % half, 0, width - 1);
            const int y = clampi(r + half - lvrand::rand() % half, 0, height - 1);
            const int index = n - 1 - v;
            v = index;
            stamp(set[size_t(index)], x, y);
        }
    }
    Parallel::forRanges(height, std::max<int64_t>(16, Parallel::grainFor(height)), [&](int64_t y0, int64_t y1) {
        for (const Stroke& k : strokes) {
            if (k.top >= y1 || k.top + k.img->height <= y0) continue;
            drawImageOnGrid(k.img->data, dst, k.img->width, k.img->height, width, height, k.img->bypr, dst_bypr, k.left,
                            k.top, k.red, k.green, k.blue, step_x, step_y, int(y0), int(y1));
        }
    });
    clearBrushes();
}
