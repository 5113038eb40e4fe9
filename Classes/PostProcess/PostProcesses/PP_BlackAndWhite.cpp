/*
 * Turns each pixel into a weighted grey and stretches it about 0.5 by the contrast. The formula
 * exists twice, for one pixel and for four at once, and a row mixes both, so a change to one must
 * be made in the other.
 */
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

void PP_BlackAndWhite::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
}

rgb_t PP_BlackAndWhite::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = run.data + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const float k = 0.003921569f;
    const float r = p[1] * k, g = p[2] * k, b = p[3] * k;
    // The weights add up to 1.03, which brightens white a little past the top; the driver clamps.
    const float l = float(0.33 * r + 0.59 * g + 0.11 * b);
    // Mid-grey stays put while the rest moves away from it: at contrast 2, black gives -0.5 and
    // 0.75 gives 1.0.
    const float v = (l - 0.5f) * float(m_contrast) + 0.5f;
    return {v, v, v};
}

// The same formula four pixels at a time, in the same precisions (the weighting in double), so the
// bytes match the per-pixel function.
void PP_BlackAndWhite::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    const float contrast = float(m_contrast);
    // Shared by both loops: the second carries on where the first stopped.
    int i = 0;
#ifdef __SSE2__
    {
        const uint8_t* row = run.data + (size_t(y) * size_t(run.width) + size_t(x0)) * 4;
        // Bytes between two sampled pixels, which lie `step` columns apart.
        const size_t stride = size_t(std::max(1, step)) * 4;
        const __m128 k = _mm_set1_ps(0.003921569f), half = _mm_set1_ps(0.5f), c = _mm_set1_ps(contrast);
        const __m128d wr = _mm_set1_pd(0.33), wg = _mm_set1_pd(0.59), wb = _mm_set1_pd(0.11);
        const __m128i lowByte = _mm_set1_epi32(0xff);
        auto channel = [&](__m128i px, int shift) {
            return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, shift), lowByte)), k);
        };
        // Converts only the two lower lanes to double and returns two floats in the lower half, so
        // four pixels take two calls. The sums run in the scalar order, red plus green and then
        // blue, because another order could round differently.
        auto weigh = [&](__m128 R, __m128 G, __m128 B) {
            return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(_mm_mul_pd(wr, _mm_cvtps_pd(R)), _mm_mul_pd(wg, _mm_cvtps_pd(G))),
                                           _mm_mul_pd(wb, _mm_cvtps_pd(B))));
        };
        for (; i + 4 <= count; i += 4) {
            int32_t q[4];
            // Sampled pixels need not be adjacent, so each is fetched on its own; memcpy asks for
            // no alignment.
            for (int k = 0; k < 4; ++k) std::memcpy(&q[k], row + size_t(i + k) * stride, 4);
            const __m128i px = _mm_setr_epi32(q[0], q[1], q[2], q[3]);
            // On this little-endian platform byte 1 of a pixel sits at bits 8 to 15, so the shifts
            // pick bytes 1, 2 and 3 and skip byte 0.
            const __m128 R = channel(px, 8), G = channel(px, 16), B = channel(px, 24);
            const __m128 lo = weigh(R, G, B);
            // Moves the upper two pixels down to where `weigh` reads them.
            const __m128 hi = weigh(_mm_movehl_ps(R, R), _mm_movehl_ps(G, G), _mm_movehl_ps(B, B));
            const __m128 l = _mm_movelh_ps(lo, hi);
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(l, half), c), half);
            _mm_storeu_ps(r + i, v);
            _mm_storeu_ps(g + i, v);
            _mm_storeu_ps(b + i, v);
        }
    }
#endif
    // Finishes the last zero to three pixels, or the whole row without SSE2: a count of 10 leaves
    // two here.
    for (; i < count; ++i) {
        const rgb_t v = process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = v.r;
        g[i] = v.g;
        b[i] = v.b;
    }
}
