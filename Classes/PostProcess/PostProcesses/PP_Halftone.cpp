#include "PostProcess/PostProcesses/PP_Halftone.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/Halftone.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "Foundation/Parallel.h"
#include <cmath>
#include <immintrin.h>
#include <vector>

namespace {

const float kByte = 1.0f / 255.0f;

// The picture the looks work on: the working bitmap itself at full size, a nearest-sampled copy
// of the preview's size in preview mode. `k` scales sizes given in full-size pixels.
struct WorkingCopy {
    WorkingCopy(const RenderRun& run, bool preview, int previewW, int previewH)
    {
        const int W = run.width, H = run.height;
        if (!preview || previewW <= 0 || previewH <= 0) {
            data = run.data;
            width = W;
            height = H;
            return;
        }
        width = previewW;
        height = previewH;
        k = float(previewW) / float(W);
        owned.resize(size_t(width) * size_t(height) * 4);
        for (int i = 0; i < height; ++i) {
            const uint8_t* srow = run.data + size_t((int64_t(i) * H) / height) * size_t(W) * 4;
            uint8_t* drow = owned.data() + size_t(i) * size_t(width) * 4;
            for (int j = 0; j < width; ++j) {
                const uint8_t* s = srow + size_t((int64_t(j) * W) / width) * 4;
                drow[j * 4 + 1] = s[1];
                drow[j * 4 + 2] = s[2];
                drow[j * 4 + 3] = s[3];
            }
        }
        data = owned.data();
    }
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    float k = 1.0f;
    std::vector<uint8_t> owned;
};

// f(byte offset of each pixel) for every pixel of a width × height picture, bands of rows on
// every core (each pixel on its own).
template <class F>
void forPixels(int width, int height, const F& f)
{
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (size_t i = size_t(y0) * size_t(width) * 4, n = size_t(y1) * size_t(width) * 4; i < n; i += 4) f(i);
    });
}

// Posterize step from the "Colors" slider: 128 levels apart at 0, none at 1.
int posterizeStep(double colors)
{
    const long step = std::lround((1.0 - colors) * 128.0);
    return step < 1 ? 1 : int(step);
}

// One channel (byte `shift` / 8 of each pixel) of eight pixels as floats.
__attribute__((target("avx2"))) inline __m256 channel8(__m256i px, int shift)
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(px, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xff)));
}

// darkenEdges on eight pixels of row y from x on, whose eight neighbours at the whole distance
// `radius` all lie inside the picture: the same float steps, eight pixels a lane each.
__attribute__((target("avx2"))) void darkenEight(const BlurRing& ring, const uint8_t* source, uint8_t* target, int x,
                                                 int radius, float factor)
{
    const __m256 kByte = _mm256_set1_ps(0.003921569f);
    __m256 sum[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1) continue;
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ring.rows[j] + size_t(x + (i - 1) * radius) * 4));
            for (int c = 0; c < 3; ++c) sum[c] = _mm256_add_ps(sum[c], _mm256_mul_ps(channel8(px, 8 * (c + 1)), kByte));
        }
    const __m256 k = _mm256_set1_ps(1.0f / 8.0f);
    const __m256 blurred = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sum[0], k), _mm256_mul_ps(sum[1], k)), _mm256_mul_ps(sum[2], k));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + size_t(x) * 4));
    const __m256i grey = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(s, 8), _mm256_set1_epi32(0xff)),
                         _mm256_and_si256(_mm256_srli_epi32(s, 16), _mm256_set1_epi32(0xff))),
        _mm256_srli_epi32(s, 24));
    __m256 v = _mm256_mul_ps(_mm256_sub_ps(_mm256_div_ps(_mm256_cvtepi32_ps(grey), _mm256_set1_ps(255.0f)), blurred),
                             _mm256_set1_ps(factor));
    // std::min(v, 0) + 1, then std::clamp(v, 0, 1).
    v = _mm256_add_ps(_mm256_min_ps(_mm256_setzero_ps(), v), _mm256_set1_ps(1.0f));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    uint8_t* t = target + size_t(x) * 4;
    const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    __m256i out = _mm256_setzero_si256();
    for (int c = 1; c <= 3; ++c)
        out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(channel8(tv, 8 * c), v)),
                                                    _mm_cvtsi32_si128(8 * c)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t), out);
}

// Darkens `target` where the working copy is darker than the mean of its eight neighbours at
// distance `radius`; alpha becomes 0.
void darkenEdges(const WorkingCopy& wc, uint8_t* target, float radius, float factor)
{
    // Eight pixels at a time where every neighbour lies inside the picture at a whole distance,
    // where each position is exact.
    const int whole = radius == std::floor(radius) && radius >= 1.0f && radius < 4096.0f && lanes::hasAvx2() ? int(radius) : 0;
    // Each pixel reads only the working copy and writes only itself.
    Parallel::forRanges(wc.height, Parallel::grainFor(wc.height), [&](int64_t y0, int64_t y1) {
        for (int y = int(y0); y < int(y1); ++y) {
            const BlurRing ring(wc.data, wc.width, wc.height, y, radius);
            const uint8_t* row = wc.data + size_t(y) * wc.width * 4;
            uint8_t* trow = target + size_t(y) * wc.width * 4;
            int x = 0;
            auto one = [&](int x) {
                const rgb_t b = ring.mean(x);
                const uint8_t* s = row + size_t(x) * 4;
                float v = (float(s[1] + s[2] + s[3]) / 255.0f - (b.r + b.g + b.b)) * factor;
                v = std::min(v, 0.0f) + 1.0f;
                v = std::clamp(v, 0.0f, 1.0f);
                uint8_t* t = trow + size_t(x) * 4;
                t[0] = 0;
                for (int c = 1; c <= 3; ++c) t[c] = uint8_t(float(t[c]) * v);
            };
            if (whole && ring.rows[0] && ring.rows[2]) {
                for (; x < whole && x < wc.width; ++x) one(x);
                for (; x + 8 + whole <= wc.width; x += 8) darkenEight(ring, row, trow, x, whole, factor);
            }
            for (; x < wc.width; ++x) one(x);
        }
    });
}

// halftone_stored(halftone_overlay(a / 255, b / 255)) for every pair of bytes, worked out once.
uint8_t overlaidBytes(uint8_t a, uint8_t b)
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) t[size_t(i) * 256 + size_t(j)] = halftone_stored(halftone_overlay(i * kByte, j * kByte));
        return t;
    }();
    return table[size_t(a) * 256 + b];
}

} // namespace

rgb_t HalftoneLook::process_pixel_x(const RenderRun& run, int x, int y, int)
{
    const bool preview = m_preview_mode;
    const int fullWidth = m_width, fullHeight = m_height;
    if (!mp_tex || !mp_tex->data) {
        // No room for the prepared picture: show the picture unchanged rather than black.
        if (!run.data || x < 0 || y < 0 || x >= run.width || y >= run.height) return {};
        const uint8_t* p = run.data + (size_t(y) * run.width + x) * 4;
        return {p[1] * kByte, p[2] * kByte, p[3] * kByte};
    }
    int tx = x, ty = y;
    if (preview) {
        tx = int((int64_t(x) * mp_tex->width) / fullWidth);
        ty = int((int64_t(y) * mp_tex->height) / fullHeight);
    }
    if (tx < 0 || ty < 0 || tx >= mp_tex->width || ty >= mp_tex->height) return {};
    const uint8_t* p = mp_tex->data + (size_t(ty) * mp_tex->width + tx) * 4;
    return {p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void HalftoneLook::prepareOverlaidHalftone(const RenderRun& run, bool grey)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    color_halftone(wc.data, mp_tex->data, wc.width, wc.height, float(run.param_1()->value() * 20.0 * wc.k));
    forPixels(wc.width, wc.height, [&](size_t i) {
        const float g = (wc.data[i + 1] * kByte + wc.data[i + 2] * kByte + wc.data[i + 3] * kByte) / 3.0f;
        for (int c = 1; c <= 3; ++c) {
            uint8_t& t = mp_tex->data[i + c];
            t = grey ? halftone_stored(halftone_overlay(g, t * kByte)) : overlaidBytes(wc.data[i + c], t);
        }
    });
}

bool HalftoneLook::makeTexture(int width, int height)
{
    releaseTexture();
    mp_tex = tex_create_empty(width, height, 4);
    if (mp_tex->data) return true;
    releaseTexture();
    return false;
}

void HalftoneLook::releaseTexture()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}

// ---- "Color Halftone"

// ---- "Gray Halftone"

// ---- "Comix Halftone"

void PP_ComixHalftone::prepare_for_process(const RenderRun& run)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    Texture* t2 = tex_create_empty(wc.width, wc.height, 4);
    if (!t2->data) {
        tex_free(t2);
        releaseTexture();
        return;
    }
    smart_posterize(wc.data, mp_tex->data, wc.width, wc.height, posterizeStep(run.param_1()->value()), 10, 256);
    color_halftone(mp_tex->data, t2->data, wc.width, wc.height, float(run.param_2()->value() * 5.0 * wc.k));
    darkenEdges(wc, t2->data, 4.0f, 4.0f * 0.33333334f);
    forPixels(wc.width, wc.height, [&](size_t i) {
        for (int c = 1; c <= 3; ++c)
            mp_tex->data[i + c] = overlaidBytes(mp_tex->data[i + c], t2->data[i + c]);
    });
    tex_free(t2);
}

// ---- "Smart Posterize"

PostProcessParameter* PP_SmartPosterize::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Colors"), 0.0, 1.0, 0.5);
}

PostProcessParameter* PP_SmartPosterize::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Softness"), 0.0, 1.0, 0.5);
}

void PP_SmartPosterize::prepare_for_process(const RenderRun& run)
{
    releaseTexture();
    if (!run.data) return;
    WorkingCopy wc(run, m_preview_mode, preview_w, preview_h);
    if (!makeTexture(wc.width, wc.height)) return;
    const int contrast = int((run.param_2()->value() + 1.0) * 256.0);
    smart_posterize(wc.data, mp_tex->data, wc.width, wc.height, posterizeStep(run.param_1()->value()), 10, contrast);
    darkenEdges(wc, mp_tex->data, 2.0f * wc.k, 8.0f * 0.33333334f);
}
