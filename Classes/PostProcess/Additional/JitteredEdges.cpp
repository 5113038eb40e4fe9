#include "PostProcess/Additional/JitteredEdges.h"
#include "Foundation/Parallel.h"
#include "Foundation/Random.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/Additional/RandomColumns.h"
#include <algorithm>
#include <immintrin.h>

namespace {

constexpr int kLanes = 8;
constexpr int kWords = 34;      // the words of a stream that decide its next draws
constexpr int kDraws = 16;      // a pixel's draws: x then y for each of eight neighbours
constexpr int kBatchRows = 8;   // rows whose draws are made in one go
constexpr float kByte = 0.003921569f;
// The neighbours in the order the edge kernel draws for them.
constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// What the edge kernel needs of a run, worked out once.
struct EdgeSetup {
    int width, height, stride; // stride in 32-bit pixels
    float dx[8], dy[8];
    float lo, span;
};

// n mod 5001 for n below 2^31: the quotient is n × ceil(2^44 / 5001) >> 44, exact in that range.
__attribute__((target("avx2"))) inline __m256i mod5001(__m256i n)
{
    const __m256i m = _mm256_set1_epi32(int(3517733663u));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), 44);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), m), 44);
    const __m256i q = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
    return _mm256_sub_epi32(n, _mm256_mullo_epi32(q, _mm256_set1_epi32(5001)));
}

// The jitter factor of one draw: (n mod 5001) / 5000 × (hi − lo) + lo, one rounding a step as the
// kernel does it (no fused multiply-add: the target has none).
__attribute__((target("avx2"))) inline __m256 factor(__m256i word, const EdgeSetup& e)
{
    const __m256i n = _mm256_srli_epi32(word, 1);
    const __m256 k = _mm256_cvtepi32_ps(mod5001(n));
    return _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(k, _mm256_set1_ps(5000.0f)), _mm256_set1_ps(e.span)),
                         _mm256_set1_ps(e.lo));
}

// The grey (R + G + B) / 3 of the pixel at the jittered neighbour, position clamped into the picture.
__attribute__((target("avx2"))) inline __m256i neighbourGrey(const int* base, __m256i fxWord, __m256i fyWord, __m256 x,
                                                             __m256 y, float dx, float dy, const EdgeSetup& e)
{
    __m256i sx = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(factor(fxWord, e), _mm256_set1_ps(dx)), x));
    __m256i sy = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(factor(fyWord, e), _mm256_set1_ps(dy)), y));
    sx = _mm256_min_epi32(_mm256_max_epi32(sx, _mm256_setzero_si256()), _mm256_set1_epi32(e.width - 1));
    sy = _mm256_min_epi32(_mm256_max_epi32(sy, _mm256_setzero_si256()), _mm256_set1_epi32(e.height - 1));
    const __m256i px = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(sy, _mm256_set1_epi32(e.stride)), sx), 4);
    const __m256i low = _mm256_set1_epi32(0xff);
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(px, 8), low),
                                                          _mm256_and_si256(_mm256_srli_epi32(px, 16), low)),
                                         _mm256_srli_epi32(px, 24));
    // sum / 3 for sums up to 765.
    return _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(43691)), 17);
}

__attribute__((target("avx2"))) inline __m256i twice(__m256i a)
{
    return _mm256_slli_epi32(a, 1);
}

// Eight grid columns from i0 on, every row: `words` holds each lane's stream at the top of its
// column (lane-interleaved) and is left at the top of the next column.
__attribute__((target("avx2"))) void edgeStrip(const RenderRun& run, const ColumnGrid& grid, const EdgeSetup& e,
                                               uint8_t* out, int i0, uint32_t* words)
{
    alignas(32) uint32_t ring[(kWords + kDraws * kBatchRows) * kLanes];
    __m256i* v = reinterpret_cast<__m256i*>(ring);
    std::copy(words, words + kWords * kLanes, ring);
    const int* base = reinterpret_cast<const int*>(run.data);
    const __m256i xi = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                          _mm256_set1_epi32(grid.step));
    const __m256 x = _mm256_cvtepi32_ps(xi);
    for (int j0 = 0; j0 < grid.rows; j0 += kBatchRows) {
        const int rows = std::min(kBatchRows, grid.rows - j0), n = rows * kDraws;
        // r[i] = r[i − 31] + r[i − 3], lane by lane.
        for (int t = 0; t < n; ++t) v[kWords + t] = _mm256_add_epi32(v[t + 3], v[t + 31]);
        for (int jj = 0; jj < rows; ++jj) {
            const int j = j0 + jj, yi = j * grid.step;
            const __m256i* d = v + kWords + jj * kDraws;
            const __m256 y = _mm256_set1_ps(float(yi));
            __m256i s[8];
            for (int i = 0; i < 8; ++i) s[i] = neighbourGrey(base, d[2 * i], d[2 * i + 1], x, y, e.dx[i], e.dy[i], e);
            const __m256i gx = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(s[2], twice(s[4])), s[7]),
                                                _mm256_add_epi32(_mm256_add_epi32(s[0], twice(s[3])), s[5]));
            const __m256i gy = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(s[5], twice(s[6])), s[7]),
                                                _mm256_add_epi32(_mm256_add_epi32(s[0], twice(s[1])), s[2]));
            const __m256i g2 = _mm256_add_epi32(_mm256_mullo_epi32(gx, gx), _mm256_mullo_epi32(gy, gy));
            __m256 strength = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(g2)), _mm256_set1_ps(kByte));
            strength = _mm256_min_ps(strength, _mm256_set1_ps(1.0f));
            const __m256i byte = _mm256_cvttps_epi32(_mm256_mul_ps(strength, _mm256_set1_ps(255.0f)));
            // The picture's alpha, and the grey in R, G and B where it is not 0.
            const __m256i a = _mm256_and_si256(
                _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_set1_epi32(yi * e.stride), xi), 4), _mm256_set1_epi32(0xff));
            const __m256i grey = _mm256_mullo_epi32(byte, _mm256_set1_epi32(0x01010100));
            const __m256i shown = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), grey);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + grid.at(i0, j)), _mm256_or_si256(a, shown));
        }
        std::copy(ring + n * kLanes, ring + (n + kWords) * kLanes, ring);
    }
    std::copy(ring, ring + kWords * kLanes, words);
}

// The columns beyond the last whole group of eight, one by one from their own streams.
void edgeColumn(const RenderRun& run, const ColumnGrid& grid, uint8_t* out, int i, RandomStream stream, float r, float lo,
                float hi)
{
    lvrand::RandomOverride drawFromColumn(stream);
    const int x = i * grid.step;
    for (int j = 0; j < grid.rows; ++j) {
        const int y = j * grid.step;
        const float e = do_edge_detection(run, x, y, true, r, lo, hi);
        uint8_t* d = out + grid.at(i, j);
        const uint8_t a = run.at(x, y)[0];
        d[0] = a;
        d[1] = d[2] = d[3] = a ? channelByte(e) : 0;
    }
}

} // namespace

bool renderJitteredEdgeColumns(const RenderRun& run, uint8_t* out, float r, float lo, float hi,
                               const std::function<void(long percent)>& progress)
{
    // The lanes address pixels with 32-bit indexes.
    if (!lanes::hasAvx2() || !out || run.empty() || run.bytesPerRow % 4 != 0 ||
        int64_t(run.bytesPerRow / 4) * run.height >= (int64_t(1) << 31))
        return false;
    EdgeSetup e{run.width, run.height, run.bytesPerRow / 4, {}, {}, lo, hi - lo};
    for (int i = 0; i < 8; ++i) {
        e.dx[i] = float(kOffsets[i][0]) * r;
        e.dy[i] = float(kOffsets[i][1]) * r;
    }
    const ColumnGrid grid(run);
    RandomStream& stream = lvrand::randomStream();
    const RandomStream start = stream;
    const uint64_t perColumn = uint64_t(grid.rows) * kDraws;
    const int strips = grid.cols / kLanes, units = strips + (grid.cols % kLanes ? 1 : 0);
    const RandomJump nextColumn(perColumn), nextStrip(perColumn * (kLanes - 1));
    ColumnProgress done(grid.cols, progress);
    Parallel::forRanges(units, Parallel::grainFor(units), [&](int64_t u0, int64_t u1) {
        // Each lane's stream at the top of its column of the first group.
        uint32_t words[kWords * kLanes], w[kWords];
        RandomStream first = start;
        first.advance(uint64_t(u0) * kLanes * perColumn);
        first.words(w);
        for (int l = 0; l < kLanes; ++l) {
            for (int k = 0; k < kWords; ++k) words[k * kLanes + l] = w[k];
            nextColumn.apply(w, 1);
        }
        for (int64_t u = u0; u < u1; ++u) {
            if (WorkerThread::currentIsCancelled()) return;
            if (u < strips) {
                edgeStrip(run, grid, e, out, int(u) * kLanes, words);
                done.columnsDone(kLanes);
                nextStrip.apply(words, kLanes);
                continue;
            }
            for (int i = int(u) * kLanes; i < grid.cols; ++i) {
                const int l = i - int(u) * kLanes;
                for (int k = 0; k < kWords; ++k) w[k] = words[k * kLanes + l];
                edgeColumn(run, grid, out, i, RandomStream::fromWords(w), r, lo, hi);
                done.columnsDone(1);
            }
        }
    });
    stream = start;
    stream.advance(uint64_t(grid.cols) * perColumn);
    return true;
}
