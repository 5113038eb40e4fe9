#include "PostProcess/Additional/Halftone.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/FloodFill.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const float kByte = 1.0f / 255.0f;
// Screen angles of the red, green and blue dots.
const float angles[3] = {0.2617994f, 1.3089969f, 0.0f};

// Marks the region's pixels with 1 in byte 0 and sums the source colour under them.
class CPixelProcessorAveragedCollect : public CPixelProcessorBase {
public:
    CPixelProcessorAveragedCollect(uint8_t* marker, int width, int height, int bypr, const uint8_t* src, int src_bypr)
        : CPixelProcessorBase(marker, width, height, bypr), m_src(src), m_src_bypr(src_bypr)
    {
    }
    void putPixel(int x, int y, uint32_t)
    {
        if (!inside(x, y)) return;
        m_buffer[size_t(y) * size_t(m_bypr) + size_t(x) * 4] = 1;
        const uint8_t* s = m_src + size_t(y) * size_t(m_src_bypr) + size_t(x) * 4;
        sum_r += s[1];
        sum_g += s[2];
        sum_b += s[3];
        ++count;
    }
    uint64_t sum_r = 0, sum_g = 0, sum_b = 0, count = 0;

private:
    const uint8_t* m_src;
    int m_src_bypr;
};

} // namespace

void color_halftone(const uint8_t* src, uint8_t* dst, int width, int height, float size)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    const float s = size < 1.0f ? 1.0f : size;
    const float cell = 2.0f * s, step = 0.75f * cell, half = s;
    const float D = std::sqrt(float(int64_t(width) * width + int64_t(height) * height));
    const size_t bypr = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + y * bypr;
        for (int x = 0; x < width; ++x) d[x * 4 + 1] = d[x * 4 + 2] = d[x * 4 + 3] = 255;
    }
    for (int c = 0; c < 3; ++c) {
        const float ca = std::cos(angles[c]), sa = std::sin(angles[c]);
        const int ch = c + 1;
        for (float v = -D; v < D; v += step) {
            for (float u = -D; u < D; u += step) {
                const int px = int(u * ca - v * sa), py = int(u * sa + v * ca);
                if (px < -s || px >= width + s || py >= height + s || py < -s) continue;
                int sum = 0, count = 0;
                for (int j = 0; j < cell; ++j) {
                    const int row = int(float(py) + float(j) - half);
                    if (row < 0 || row >= height) continue;
                    for (int i = 0; i < cell; ++i) {
                        const int col = int(float(px) + float(i) - half);
                        if (col < 0 || col >= width) continue;
                        sum += src[row * bypr + size_t(col) * 4 + ch];
                        ++count;
                    }
                }
                if (count == 0) continue;
                const int m = sum / count;
                const float L = (255.0f - float(m) / 2.0f) / 255.0f;
                for (int j = 0; j < cell; ++j) {
                    const float rowf = float(py) + float(j) - half;
                    const int row = int(rowf);
                    if (row < 0 || row >= height) continue;
                    for (int i = 0; i < cell; ++i) {
                        const float colf = float(px) + float(i) - half;
                        const int col = int(colf);
                        if (col < 0 || col >= width) continue;
                        const float dx = float(px) - colf, dy = float(py) - rowf;
                        const float d = std::sqrt(dx * dx + dy * dy) / s;
                        if (!(L >= d)) continue;
                        const float e = (L - d) * s;
                        const float f = e <= 2.0f ? 1.0f - e / 2.0f : 0.0f;
                        uint8_t* p = dst + row * bypr + size_t(col) * 4 + ch;
                        *p = halftone_stored(float(*p) * kByte * f);
                    }
                }
            }
        }
    }
}

void flood_fill_average(const uint8_t* src, uint8_t* marker, int width, int height, int src_bypr, int marker_bypr, int x,
                        int y)
{
    CPixelProcessorAveragedCollect collect(marker, width, height, marker_bypr, src, src_bypr);
    const uint32_t seed = collect.getPixel(x, y);
    // The collecting fill marks with 1; its nominal value only has to differ from the seed's.
    auto first = std::make_unique<CFloodFill<CPixelProcessorAveragedCollect>>(collect, x, y, seed | 1u);
    first->process();
    if (collect.count == 0) return;
    const uint32_t r = uint32_t(collect.sum_r / collect.count), g = uint32_t(collect.sum_g / collect.count),
                   b = uint32_t(collect.sum_b / collect.count);
    const uint8_t bytes[4] = {2, uint8_t(r), uint8_t(g), uint8_t(b)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    CPixelProcessorBase paint(marker, width, height, marker_bypr);
    auto second = std::make_unique<CFloodFill<CPixelProcessorBase>>(paint, x, y, value);
    second->process();
}

void smart_posterize(const uint8_t* src, uint8_t* dst, int width, int height, int step, int blur, int contrast)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    if (step < 1) step = 1;
    const size_t bypr = size_t(width) * 4;
    fast_blur_argb(src, dst, width, height, int(bypr), int(bypr), blur - 1, blur - 1);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = dst + y * bypr;
        for (int x = 0; x < width; ++x, p += 4) {
            for (int c = 1; c <= 3; ++c) {
                int v = ((int(p[c]) - 128) * contrast + 32768) >> 8;
                v = std::clamp(v, 0, 255);
                p[c] = uint8_t(v - v % step);
            }
            p[0] = 0;
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dst[y * bypr + size_t(x) * 4] == 0)
                flood_fill_average(src, dst, width, height, int(bypr), int(bypr), x, y);
}
