#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>
#include <immintrin.h>

void PP_Explosion::prepare_for_process(const RenderRun& run)
{
    m_blur_scale = run.param_1()->value();
    // A larger "Radius" widens the sharp zone around the centre.
    m_canter_radius = run.param_2()->get_inverted_value();
}

rgb_t PP_Explosion::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    if (!run.data) return {};
    const int W = run.width, H = run.height;
    const QPointF centre = run.newEffectCenter();
    const double dx = x - centre.x(), dy = y - centre.y();
    const int d = int(std::sqrt(dx * dx + dy * dy));
    // The centre has no direction to streak in: it keeps its own colour.
    if (d == 0) return formula::sourcePixel(run, x, y);
    const double r = double(d) / std::max(W, H);
    const double k = std::clamp(r * r * m_canter_radius, 0.0, 1.0);
    const double step = m_blur_scale * k;
    const double ux = dx / d, uy = dy / d;
    float sr = 0, sg = 0, sb = 0;
    int count = 0;
    for (int i = 0; i < 35; ++i) {
        const int sx = int(x - i * ux * step), sy = int(y - i * uy * step);
        const uint8_t* p = formula::pixelBytes(run, sx, sy);
        if (!p) continue;
        sr += p[1] * formula::kByte;
        sg += p[2] * formula::kByte;
        sb += p[3] * formula::kByte;
        ++count;
    }
    if (count == 0) return {};
    return {sr / count, sg / count, sb / count};
}

namespace {

// Four pixels of a row at once, each lane doing the per-pixel function's own double and float
// operations in the same order (no fused multiply-add: the target has none), so the bytes are
// the same. The 35 samples of four pixels are read together. False when a lane is the centre,
// which takes the per-pixel function.
__attribute__((target("avx2"))) bool streakFour(const RenderRun& run, const int xs[4], int y, double cx, double cy, double blurScale,
                                                 double centreRadius, float* r, float* g, float* b)
{
    const int W = run.width, H = run.height;
    const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs)));
    const __m256d yd = _mm256_set1_pd(double(y));
    const __m256d dx = _mm256_sub_pd(x, _mm256_set1_pd(cx));
    const __m256d dy = _mm256_sub_pd(yd, _mm256_set1_pd(cy));
    const __m128i d = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128()))) return false;
    const __m256d dd = _mm256_cvtepi32_pd(d);
    const __m256d rr = _mm256_div_pd(dd, _mm256_set1_pd(double(std::max(W, H))));
    __m256d k = _mm256_mul_pd(_mm256_mul_pd(rr, rr), _mm256_set1_pd(centreRadius));
    // std::clamp(k, 0, 1): the bound when k is beyond it, else k.
    k = _mm256_blendv_pd(k, _mm256_setzero_pd(), _mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_LT_OQ));
    k = _mm256_blendv_pd(k, _mm256_set1_pd(1.0), _mm256_cmp_pd(_mm256_set1_pd(1.0), k, _CMP_LT_OQ));
    const __m256d step = _mm256_mul_pd(_mm256_set1_pd(blurScale), k);
    const __m256d ux = _mm256_div_pd(dx, dd), uy = _mm256_div_pd(dy, dd);
    const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi32(W), h = _mm_set1_epi32(H), low = _mm_set1_epi32(0xff);
    const __m128 kByte = _mm_set1_ps(formula::kByte);
    const int* base = reinterpret_cast<const int*>(run.data);
    __m128 sr = _mm_setzero_ps(), sg = _mm_setzero_ps(), sb = _mm_setzero_ps();
    __m128i count = _mm_setzero_si128();
    for (int i = 0; i < 35; ++i) {
        const __m256d id = _mm256_set1_pd(double(i));
        const __m128i sx = _mm256_cvttpd_epi32(_mm256_sub_pd(x, _mm256_mul_pd(_mm256_mul_pd(id, ux), step)));
        const __m128i sy = _mm256_cvttpd_epi32(_mm256_sub_pd(yd, _mm256_mul_pd(_mm256_mul_pd(id, uy), step)));
        // 0 <= sx < W and 0 <= sy < H.
        const __m128i inside = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(sx, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(w, sx)),
            _mm_and_si128(_mm_cmpgt_epi32(sy, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(h, sy)));
        if (_mm_testz_si128(inside, inside)) continue;
        // Four loads rather than a gather instruction, which some processors run slowly.
        alignas(16) int at[4], in[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(_mm_mullo_epi32(sy, w), sx));
        _mm_store_si128(reinterpret_cast<__m128i*>(in), inside);
        const __m128i px = _mm_setr_epi32(in[0] ? base[at[0]] : 0, in[1] ? base[at[1]] : 0, in[2] ? base[at[2]] : 0,
                                          in[3] ? base[at[3]] : 0);
        const __m128 on = _mm_castsi128_ps(inside);
        const __m128 pr = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), low)), kByte);
        const __m128 pg = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), low)), kByte);
        const __m128 pb = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(px, 24)), kByte);
        sr = _mm_blendv_ps(sr, _mm_add_ps(sr, pr), on);
        sg = _mm_blendv_ps(sg, _mm_add_ps(sg, pg), on);
        sb = _mm_blendv_ps(sb, _mm_add_ps(sb, pb), on);
        count = _mm_sub_epi32(count, inside);
    }
    const __m128 n = _mm_cvtepi32_ps(count);
    const __m128 none = _mm_castsi128_ps(_mm_cmpeq_epi32(count, zero));
    _mm_storeu_ps(r, _mm_andnot_ps(none, _mm_div_ps(sr, n)));
    _mm_storeu_ps(g, _mm_andnot_ps(none, _mm_div_ps(sg, n)));
    _mm_storeu_ps(b, _mm_andnot_ps(none, _mm_div_ps(sb, n)));
    return true;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

void PP_Explosion::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                                 float* b)
{
    int i = 0;
    // The four lanes index pixels with 32-bit offsets into rows without padding.
    if (run.data && run.bytesPerRow == run.width * 4 && hasAvx2() &&
        int64_t(run.width) * run.height < (int64_t(1) << 31)) {
        const QPointF centre = run.newEffectCenter();
        for (; i + 4 <= count; i += 4) {
            const int xs[4] = {x0 + i * step, x0 + (i + 1) * step, x0 + (i + 2) * step, x0 + (i + 3) * step};
            if (streakFour(run, xs, y, centre.x(), centre.y(), m_blur_scale, m_canter_radius, r + i, g + i, b + i)) continue;
            for (int j = i; j < i + 4; ++j) {
                const rgb_t c = PP_Explosion::process_pixel_x(run, x0 + j * step, y, pass);
                r[j] = c.r;
                g[j] = c.g;
                b[j] = c.b;
            }
        }
    }
    for (; i < count; ++i) {
        const rgb_t c = PP_Explosion::process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}
