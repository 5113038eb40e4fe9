/*
 * Computes a grey edge map and its box blur for chosen rows and columns only. The entry point
 * checks its input, then splits the requested rows into parallel bands, each with its own EdgeRows
 * cache and array of column sums. EdgeRows turns source rows into channel sums, and up to three
 * rows of sums into one row of edge values. The column sums slide down over those edge rows while
 * a running total slides across the columns. The plain and AVX2 loops must give identical bytes,
 * because the choice between them depends on the processor.
 */
#include "PostProcess/Additional/EdgeBlurSampled.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/BlurKernelsFast.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <immintrin.h>

namespace {

// The windows in edgeBlurARGBAt only move forward, and distinct rows keep parallel bands from
// writing the same output row. An empty list passes.
bool strictlyAscendingWithin(const std::vector<int>& v, int n)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] < 0 || v[i] >= n || (i > 0 && v[i] <= v[i - 1])) return false;
    return true;
}

bool useAvx2()
{
    // The processor is asked once, but the switch is read on every call, so tests can flip it in
    // between.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && edgeBlurSampledVectors;
}

// Flat areas give 255 and strong edges 0: gx 30 and gy 40 have length 50, hence 205. Each gradient
// stays within ±1530, so the sum of squares is at most 4,681,800, which a float holds exactly.
inline uint8_t edgeByte(int gx, int gy)
{
    const int m = int(std::sqrt(float(gx * gx + gy * gy)));
    return uint8_t(255 - std::min(m, 255));
}

// R + G + B of one row, the last column repeating the one before it (a hard picture edge is no
// edge); width ≥ 2.
void rowSumsPlain(const uint8_t* row, int width, int* out, int from)
{
    for (int x = from; x < width - 1; ++x) {
        const uint8_t* p = row + size_t(x) * 4;
        out[x] = p[1] + p[2] + p[3];
    }
    out[width - 1] = out[width - 2];
}

__attribute__((target("avx2"))) void rowSumsAvx2(const uint8_t* row, int width, int* out)
{
    const __m256i low = _mm256_set1_epi32(255);
    int x = 0;
    // Stopping short of the last column keeps the 32-byte load inside the row and leaves that
    // column to the plain loop, which copies its left neighbour.
    for (; x + 8 <= width - 1; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + size_t(x) * 4));
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 8), low);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 16), low);
        const __m256i b = _mm256_srli_epi32(v, 24);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi32(_mm256_add_epi32(r, g), b));
    }
    rowSumsPlain(row, width, out, x);
}

// Edge values of the interior columns [from, to) of a row with rows above (a) and below (b).
void edgeInteriorPlain(const int* a, const int* c, const int* b, uint8_t* out, int from, int to)
{
    for (int x = from; x < to; ++x) {
        // Columns x - 1 and x + 1 are read, so `from` must be at least 1 and `to` at most width -
        // 1. The shift rounds down (-3 becomes -2), so the order of subtraction matters, and
        // edgeAt keeps the same one.
        const int gy = ((a[x] - b[x]) * 2 + a[x - 1] + a[x + 1] - b[x - 1] - b[x + 1]) >> 1;
        const int gx = ((c[x - 1] - c[x + 1]) * 2 + a[x - 1] + b[x - 1] - a[x + 1] - b[x + 1]) >> 1;
        out[x] = edgeByte(gx, gy);
    }
}

__attribute__((target("avx2"))) inline __m256i ld(const int* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same eight at a time: integer sums (exact in any order), the square root correctly
// rounded and truncated as in the plain loop.
__attribute__((target("avx2"))) void edgeInteriorAvx2(const int* a, const int* c, const int* b, uint8_t* out,
                                                      int from, int to)
{
    const __m256i top = _mm256_set1_epi32(255);
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256i aw = ld(a + x - 1), ac = ld(a + x), ae = ld(a + x + 1);
        const __m256i bw = ld(b + x - 1), bc = ld(b + x), be = ld(b + x + 1);
        const __m256i cw = ld(c + x - 1), ce = ld(c + x + 1);
        __m256i gy = _mm256_slli_epi32(_mm256_sub_epi32(ac, bc), 1);
        gy = _mm256_sub_epi32(_mm256_add_epi32(gy, _mm256_add_epi32(aw, ae)), _mm256_add_epi32(bw, be));
        // An arithmetic shift, to round negative sums down as the plain loop does.
        gy = _mm256_srai_epi32(gy, 1);
        __m256i gx = _mm256_slli_epi32(_mm256_sub_epi32(cw, ce), 1);
        gx = _mm256_sub_epi32(_mm256_add_epi32(gx, _mm256_add_epi32(aw, bw)), _mm256_add_epi32(ae, be));
        gx = _mm256_srai_epi32(gx, 1);
        const __m256i sq = _mm256_add_epi32(_mm256_mullo_epi32(gx, gx), _mm256_mullo_epi32(gy, gy));
        const __m256i m = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(sq)));
        const __m256i e = _mm256_sub_epi32(top, _mm256_min_epi32(m, top));
        // Eight values 0..255 to eight bytes.
        const __m128i lo = _mm256_castsi256_si128(e), hi = _mm256_extracti128_si256(e, 1);
        const __m128i words = _mm_packus_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
    }
    edgeInteriorPlain(a, c, b, out, x, to);
}

// Rows of sums and of edge values, each computed once per band and kept while a window or the
// next edge row can still ask for it.
class EdgeRows {
public:
    EdgeRows(const uint8_t* src, int width, int height, int bypr, int keep, bool avx2)
        : m_src(src), m_width(width), m_height(height), m_bypr(bypr), m_keep(keep), m_avx2(avx2),
          m_sums(size_t(width) * 4), m_sumTags(4, -1), m_edges(size_t(width) * size_t(keep)), m_edgeTags(size_t(keep), -1)
    {
    }

    // The edge values of row y (0 ≤ y < height).
    const uint8_t* edges(int y)
    {
        // Any m_keep consecutive rows fall in different slots and can be held together; the
        // starting tag of -1 matches no row.
        const size_t slot = size_t(y % m_keep);
        uint8_t* out = m_edges.data() + slot * size_t(m_width);
        if (m_edgeTags[slot] == y) return out;
        m_edgeTags[slot] = y;
        const int* a = y > 0 ? sums(y - 1) : nullptr;
        const int* c = sums(y);
        const int* b = y + 1 < m_height ? sums(y + 1) : nullptr;
        const int W = m_width;
        if (!a || !b || W < 3) {
            for (int x = 0; x < W; ++x) out[x] = edgeAt(a, c, b, x);
            return out;
        }
        out[0] = edgeAt(a, c, b, 0);
        if (m_avx2) edgeInteriorAvx2(a, c, b, out, 1, W - 1);
        else edgeInteriorPlain(a, c, b, out, 1, W - 1);
        out[W - 1] = edgeAt(a, c, b, W - 1);
        return out;
    }

private:
    const int* sums(int y)
    {
        // An edge row needs up to three consecutive rows of sums, which fall in different slots of
        // the four, so the pointers a, c and b stay valid together.
        const size_t slot = size_t(y & 3);
        int* out = m_sums.data() + slot * size_t(m_width);
        if (m_sumTags[slot] != y) {
            m_sumTags[slot] = y;
            const uint8_t* row = m_src + size_t(y) * size_t(m_bypr);
            if (m_avx2) rowSumsAvx2(row, m_width, out);
            else rowSumsPlain(row, m_width, out, 0);
        }
        return out;
    }

    // A missing row above or below, or a column outside the picture, takes the pixel's own sum.
    uint8_t edgeAt(const int* a, const int* c, const int* b, int x) const
    {
        const int cc = c[x];
        auto at = [&](const int* r, int dx) {
            const int sx = x + dx;
            return !r || sx < 0 || sx >= m_width ? cc : r[sx];
        };
        const int n = at(a, 0), s = at(b, 0), w = at(c, -1), e = at(c, 1);
        const int nw = at(a, -1), ne = at(a, 1), sw = at(b, -1), se = at(b, 1);
        return edgeByte(((w - e) * 2 + nw + sw - ne - se) >> 1, ((n - s) * 2 + nw + ne - sw - se) >> 1);
    }

    const uint8_t* m_src;
    int m_width, m_height, m_bypr, m_keep;
    bool m_avx2;
    std::vector<int> m_sums, m_sumTags;
    std::vector<uint8_t> m_edges;
    std::vector<int> m_edgeTags;
};

// Above this the kept edge rows of a band would not stay in the caches anyway.
constexpr size_t kMaxKeptBytes = size_t(64) << 20;

} // namespace

bool edgeBlurSampledVectors = true;

bool edgeBlurARGBAt(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx, const std::vector<int>& rows, const std::vector<int>& cols)
{
    if (!src || !dst || width < 2 || height <= 0) return false;
    ry = std::max(0, ry);
    rx = std::max(0, rx);
    const int64_t divisor = (2 * int64_t(ry) + 1) * (2 * int64_t(rx) + 1);
    // A window adds up `divisor` values of at most 255, so this keeps the total within an int. The
    // limit is 8,421,504: two radii of 1450 give 8,415,801 and pass, two of 1451 give 8,427,409
    // and do not.
    if (divisor > INT_MAX / 255) return false;
    if (!strictlyAscendingWithin(rows, height) || !strictlyAscendingWithin(cols, width)) return false;
    // One step of the slide needs the window and the row entering it, 2 * ry + 2 rows in all. With
    // ry 2 and the window at row 10, rows 13 and 8 are in use at once: six slots keep them apart
    // (1 and 2), five would put both in slot 3. In a short picture, height + 1 slots already give
    // each row its own.
    const int keep = int(std::min<int64_t>(2 * int64_t(ry) + 2, height + 1));
    if (size_t(keep) * size_t(width) > kMaxKeptBytes) return false;
    const bool avx2 = useAvx2();
    const int64_t n = int64_t(rows.size());
    Parallel::forRanges(n, Parallel::grainFor(n, 1), [&](int64_t i0, int64_t i1) {
        EdgeRows edges(src, width, height, src_bypr, keep, avx2);
        auto edgeRow = [&](int y) { return edges.edges(std::clamp(y, 0, height - 1)); };
        std::vector<int> colsum(static_cast<size_t>(width));
        auto slide = [&](const uint8_t* enter, const uint8_t* leave) {
            slideColumnSums(colsum.data(), enter, leave, width, avx2);
        };
        int at = -1; // the row whose window colsum holds
        for (int64_t i = i0; i < i1; ++i) {
            const int y = rows[size_t(i)];
            // The reference's running sums are exactly the window sums; sliding costs two rows a
            // step, so a far jump starts afresh.
            if (at < 0 || 2 * int64_t(y - at) > int64_t(2 * ry + 1)) {
                // With ry 2 a fresh window costs 5 rows and a slide 2 a step, so a jump of 2 rows
                // slides and a jump of 3 starts afresh.
                std::fill(colsum.begin(), colsum.end(), 0);
                for (int k = -ry; k <= ry; ++k) slide(edgeRow(y + k), nullptr);
            } else {
                for (; at < y; ++at) slide(edgeRow(at + ry + 1), edgeRow(at - ry));
            }
            at = y;
            const uint8_t* own = edgeRow(y);
            uint8_t* out = dst + size_t(y) * size_t(dst_bypr);
            const int* cs = colsum.data();
            int total = 0, xat = -1;
            for (const int x : cols) {
                if (xat < 0 || 2 * int64_t(x - xat) > int64_t(2 * rx + 1)) {
                    total = 0;
                    for (int k = -rx; k <= rx; ++k) total += cs[std::clamp(x + k, 0, width - 1)];
                } else {
                    // The entering column can only pass the right edge and the leaving one only
                    // the left, so one bound each is enough.
                    for (; xat < x; ++xat) total += cs[std::min(xat + rx + 1, width - 1)] - cs[std::max(xat - rx, 0)];
                }
                xat = x;
                uint8_t* o = out + size_t(x) * 4;
                o[0] = own[x];
                // The division truncates: with both radii 1 the divisor is 9, and a total of 2294
                // gives 254.
                o[1] = o[2] = o[3] = uint8_t(total / int(divisor));
            }
        }
    });
    return true;
}
