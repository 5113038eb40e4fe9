#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/Additional/Lanes.h"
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

// The four lanes' per-pixel set-up of streakFour: direction and step of each streak in double,
// as the per-pixel function works them out.
struct Streaks {
    __m256d x, y, ux, uy, step;
};

__attribute__((target("avx2"))) bool streakSetUp(const int xs[4], int y, int W, int H, double cx, double cy, double blurScale,
                                                 double centreRadius, Streaks& s)
{
    s.x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs)));
    s.y = _mm256_set1_pd(double(y));
    const __m256d dx = _mm256_sub_pd(s.x, _mm256_set1_pd(cx));
    const __m256d dy = _mm256_sub_pd(s.y, _mm256_set1_pd(cy));
    const __m128i d = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128()))) return false;
    const __m256d dd = _mm256_cvtepi32_pd(d);
    const __m256d rr = _mm256_div_pd(dd, _mm256_set1_pd(double(std::max(W, H))));
    __m256d k = _mm256_mul_pd(_mm256_mul_pd(rr, rr), _mm256_set1_pd(centreRadius));
    k = _mm256_blendv_pd(k, _mm256_setzero_pd(), _mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_LT_OQ));
    k = _mm256_blendv_pd(k, _mm256_set1_pd(1.0), _mm256_cmp_pd(_mm256_set1_pd(1.0), k, _CMP_LT_OQ));
    s.step = _mm256_mul_pd(_mm256_set1_pd(blurScale), k);
    s.ux = _mm256_div_pd(dx, dd);
    s.uy = _mm256_div_pd(dy, dd);
    return true;
}

// Sample i of four streaks: (int)(x − i·ux·step), (int)(y − i·uy·step).
__attribute__((target("avx2"))) inline void streakSample(const Streaks& s, __m256d id, __m128i& sx, __m128i& sy)
{
    sx = _mm256_cvttpd_epi32(_mm256_sub_pd(s.x, _mm256_mul_pd(_mm256_mul_pd(id, s.ux), s.step)));
    sy = _mm256_cvttpd_epi32(_mm256_sub_pd(s.y, _mm256_mul_pd(_mm256_mul_pd(id, s.uy), s.step)));
}

// Four pixels of a row at once, each lane doing the per-pixel function's own double and float
// operations in the same order (no fused multiply-add: the target has none), so the bytes are
// the same. The 35 samples of four pixels are read together. False when a lane is the centre,
// which takes the per-pixel function.
__attribute__((target("avx2"))) bool streakFour(const RenderRun& run, const int xs[4], int y, double cx, double cy, double blurScale,
                                                 double centreRadius, float* r, float* g, float* b)
{
    const int W = run.width, H = run.height;
    Streaks st;
    if (!streakSetUp(xs, y, W, H, cx, cy, blurScale, centreRadius, st)) return false;
    const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi32(W), h = _mm_set1_epi32(H), low = _mm_set1_epi32(0xff);
    const __m128 kByte = _mm_set1_ps(formula::kByte);
    const int* base = reinterpret_cast<const int*>(run.data);
    __m128 sr = _mm_setzero_ps(), sg = _mm_setzero_ps(), sb = _mm_setzero_ps();
    __m128i count = _mm_setzero_si128();
    for (int i = 0; i < 35; ++i) {
        __m128i sx, sy;
        streakSample(st, _mm256_set1_pd(double(i)), sx, sy);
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

// Eight pixels whose 35 samples all lie inside the picture: the samples of the eight are read
// together (plain loads, quicker than a gather instruction here) and summed without masks. A streak runs monotonically from its pixel (inside) to its last
// sample, since each rounding step keeps the order, so it is inside when that last sample is.
// False, with nothing written, when a lane is the centre or some streak leaves the picture.
__attribute__((target("avx2"))) bool streakEightInside(const RenderRun& run, const int xs[8], int y, double cx, double cy,
                                                        double blurScale, double centreRadius, float* r, float* g, float* b)
{
    const int W = run.width, H = run.height;
    Streaks lo, hi;
    if (!streakSetUp(xs, y, W, H, cx, cy, blurScale, centreRadius, lo) ||
        !streakSetUp(xs + 4, y, W, H, cx, cy, blurScale, centreRadius, hi))
        return false;
    const __m256d last = _mm256_set1_pd(34.0);
    __m128i sx0, sy0, sx1, sy1;
    streakSample(lo, last, sx0, sy0);
    streakSample(hi, last, sx1, sy1);
    const __m256i ex = _mm256_set_m128i(sx1, sx0), ey = _mm256_set_m128i(sy1, sy0);
    const __m256i outside = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), ex), _mm256_cmpgt_epi32(ex, _mm256_set1_epi32(W - 1))),
        _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), ey), _mm256_cmpgt_epi32(ey, _mm256_set1_epi32(H - 1))));
    if (!_mm256_testz_si256(outside, outside)) return false;
    const int* base = reinterpret_cast<const int*>(run.data);
    const __m256i w = _mm256_set1_epi32(W), low = _mm256_set1_epi32(0xff);
    const __m256 kByte = _mm256_set1_ps(formula::kByte);
    __m256 sr = _mm256_setzero_ps(), sg = _mm256_setzero_ps(), sb = _mm256_setzero_ps();
    for (int i = 0; i < 35; ++i) {
        const __m256d id = _mm256_set1_pd(double(i));
        streakSample(lo, id, sx0, sy0);
        streakSample(hi, id, sx1, sy1);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set_m128i(sy1, sy0), w), _mm256_set_m128i(sx1, sx0));
        alignas(32) int a[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), at);
        const __m256i px = _mm256_setr_epi32(base[a[0]], base[a[1]], base[a[2]], base[a[3]], base[a[4]], base[a[5]], base[a[6]], base[a[7]]);
        sr = _mm256_add_ps(sr, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), low)), kByte));
        sg = _mm256_add_ps(sg, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), low)), kByte));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24)), kByte));
    }
    const __m256 n = _mm256_set1_ps(35.0f);
    _mm256_storeu_ps(r, _mm256_div_ps(sr, n));
    _mm256_storeu_ps(g, _mm256_div_ps(sg, n));
    _mm256_storeu_ps(b, _mm256_div_ps(sb, n));
    return true;
}

} // namespace

void PP_Explosion::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                                 float* b)
{
    int i = 0;
    // The four lanes index pixels with 32-bit offsets into rows without padding.
    if (run.data && run.bytesPerRow == run.width * 4 && lanes::hasAvx2() &&
        int64_t(run.width) * run.height < (int64_t(1) << 31)) {
        const QPointF centre = run.newEffectCenter();
        auto four = [&](int i) {
            const int xs[4] = {x0 + i * step, x0 + (i + 1) * step, x0 + (i + 2) * step, x0 + (i + 3) * step};
            if (streakFour(run, xs, y, centre.x(), centre.y(), m_blur_scale, m_canter_radius, r + i, g + i, b + i)) return;
            for (int j = i; j < i + 4; ++j) {
                const rgb_t c = PP_Explosion::process_pixel_x(run, x0 + j * step, y, pass);
                r[j] = c.r;
                g[j] = c.g;
                b[j] = c.b;
            }
        };
        for (; i + 8 <= count; i += 8) {
            int xs[8];
            for (int k = 0; k < 8; ++k) xs[k] = x0 + (i + k) * step;
            if (streakEightInside(run, xs, y, centre.x(), centre.y(), m_blur_scale, m_canter_radius, r + i, g + i, b + i))
                continue;
            four(i);
            four(i + 4);
        }
        for (; i + 4 <= count; i += 4) four(i);
    }
    for (; i < count; ++i) {
        const rgb_t c = PP_Explosion::process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

