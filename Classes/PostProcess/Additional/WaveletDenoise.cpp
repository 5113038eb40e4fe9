/*
 * Removes noise from a picture by turning each colour plane into wavelet bands, zeroing the small
 * coefficients and transforming back, averaged over four shifted transforms. The layers build on
 * each other: one-dimensional filtering splits a line into a low and a high band, the line helpers
 * run it over the rows and columns of a region, and the 2-D transforms repeat that in place on
 * smaller regions. An inverse works out the region sizes anew, so it needs the same size, level
 * count and filters as the forward call. The dual-tree transforms run the same code four times
 * with different filters.
 */
#include "PostProcess/Additional/WaveletDenoise.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

// ---- Storage

namespace {

void report_null(const char* name, int error)
{
    std::printf("%10s: NULL pointer\n", name);
    std::printf("%s\n", std::strerror(error));
}

// Byte size of n elements, or 0 when it is negative or cannot be represented.
size_t byte_size(int64_t n, size_t element)
{
    if (n < 0 || uint64_t(n) > uint64_t(PTRDIFF_MAX) / element) return 0;
    return size_t(n) * element;
}

template <class T>
T* allocate_1d(const char* name, int n, bool zero)
{
    const size_t bytes = byte_size(n, sizeof(T));
    // byte_size also gives 0 for an empty array, so that counts as an error only when n is not 0.
    // An empty array still asks for one byte, to get a pointer that is not null.
    if (n != 0 && !bytes) {
        report_null(name, ENOMEM);
        return nullptr;
    }
    void* p = zero ? std::calloc(std::max<size_t>(bytes, 1), 1) : std::malloc(std::max<size_t>(bytes, 1));
    if (!p) report_null(name, errno);
    return static_cast<T*>(p);
}

// Row pointers into one block; the block is row 0's pointer.
template <class T>
T** allocate_2d(const char* name, int rows, int cols, bool zero)
{
    const size_t bytes = byte_size(int64_t(rows) * int64_t(cols), sizeof(T));
    // The signs are tested apart from the product, because −2 rows of −3 columns would multiply to
    // an acceptable 6.
    if (rows < 0 || cols < 0 || (int64_t(rows) * cols > 0 && !bytes)) {
        report_null(name, ENOMEM);
        return nullptr;
    }
    T** a = static_cast<T**>(std::malloc(sizeof(T*) * size_t(std::max(rows, 1))));
    T* block = static_cast<T*>(zero ? std::calloc(std::max<size_t>(bytes, 1), 1) : std::malloc(std::max<size_t>(bytes, 1)));
    // One of the two requests may have succeeded. std::free accepts the null one, so both can be
    // released without asking which.
    if (!a || !block) {
        std::free(a);
        std::free(block);
        report_null(name, ENOMEM);
        return nullptr;
    }
    // Even 0 rows get one row pointer, because free_2d finds the block through a[0]. With 4
    // columns, a[2] is block + 8.
    for (int r = 0; r < std::max(rows, 1); ++r) a[r] = block + size_t(r) * size_t(cols);
    return a;
}

template <class T>
void free_2d(T** a)
{
    if (!a) return;
    // The block goes first, since its address is stored in the pointer array. Callers must leave
    // a[0] as it was: after swapping it with another row, this would free an address inside the
    // block.
    std::free(a[0]);
    std::free(a);
}

// Frees the storage on every way out of a function, which is why the early returns below need no
// clean-up.
struct Free2D {
    void operator()(float** a) const { free_2d_float(a); }
};
using Plane = std::unique_ptr<float*, Free2D>;

Plane make_plane(int rows, int cols) { return Plane(allocate_2d_float(rows, cols, false)); }

void copy_plane(float** from, float** to, int rows, int cols)
{
    for (int r = 0; r < rows; ++r) std::memcpy(to[r], from[r], sizeof(float) * size_t(cols));
}

} // namespace

float** allocate_2d_float(int rows, int cols, bool zero) { return allocate_2d<float>("allocate_2d_float", rows, cols, zero); }
double** allocate_2d_double(int rows, int cols, bool zero) { return allocate_2d<double>("allocate_2d_double", rows, cols, zero); }
int** allocate_2d_int(int rows, int cols, bool zero) { return allocate_2d<int>("allocate_2d_int", rows, cols, zero); }
float* allocate_1d_float(int n, bool zero) { return allocate_1d<float>("allocate_1d_float", n, zero); }
double* allocate_1d_double(int n, bool zero) { return allocate_1d<double>("allocate_1d_double", n, zero); }
int* allocate_1d_int(int n, bool zero) { return allocate_1d<int>("allocate_1d_int", n, zero); }
unsigned char* allocate_1d_uchar(int n, bool zero) { return allocate_1d<unsigned char>("allocate_1d_uchar", n, zero); }
void free_2d_float(float** a) { free_2d(a); }
void free_2d_double(double** a) { free_2d(a); }
void free_2d_int(int** a) { free_2d(a); }

// ---- Filter pairs

namespace {

constexpr double kSqrt2 = 1.41421356237309504880;

// These four tables belong together. Each synthesis filter is the analysis filter of the other
// band with every second sign flipped, which cancels the aliasing left by dropping samples.
// Changing one table alone breaks the reconstruction.
const double k97Lo[9] = {0.026748757410810,  -0.016864118442875, -0.078223266528990, 0.266864118442875, 0.602949018236360,
                         0.266864118442875,  -0.078223266528990, -0.016864118442875, 0.026748757410810};
const double k97Hi[7] = {0.091271763114250,  -0.057543526228500, -0.591271763114250, 1.115087052457000,
                         -0.591271763114250, -0.057543526228500, 0.091271763114250};
const double k97LoSyn[7] = {-0.091271763114250, -0.057543526228500, 0.591271763114250, 1.115087052457000,
                            0.591271763114250,  -0.057543526228500, -0.091271763114250};
const double k97HiSyn[9] = {0.026748757410810,  0.016864118442875, -0.078223266528990, -0.266864118442875, 0.602949018236360,
                            -0.266864118442875, -0.078223266528990, 0.016864118442875, 0.026748757410810};
const double kHaar[2] = {1.0 / kSqrt2, 1.0 / kSqrt2};
const double kDaub8[8] = {0.2303778133088964,  0.7148465705529154, 0.6308807679298587,  -0.0279837694168599,
                          -0.1870348117190931, 0.0308413818355607, 0.0328830116668852, -0.0105974017850690};
const double kQShift[10] = {0.03516384, 0, -0.08832942, 0.23389032, 0.76027237, 0.58751830, 0, -0.11430184, 0, 0};

wav_taps taps(const double* c, int n, int origin, double scale, bool reversed)
{
    wav_taps t{};
    t.n = n;
    // Reversal moves tap j to n − 1 − j, so the origin moves with it: 8 taps with origin 3 become
    // reversed taps with origin 4.
    t.origin = reversed ? n - 1 - origin : origin;
    for (int j = 0; j < n; ++j) t.c[j] = float((reversed ? c[n - 1 - j] : c[j]) * scale);
    return t;
}

// An orthogonal pair from its low pass: the high pass is the alternating flip, and synthesis runs
// each analysis filter backwards.
wav_filter orthogonal(const double* lo, int n, int origin, bool reversed)
{
    // The work arrays are sized by kWavMaxTaps, so a longer low pass needs that constant raised
    // first.
    double c[kWavMaxTaps], h[kWavMaxTaps];
    for (int j = 0; j < n; ++j) c[j] = reversed ? lo[n - 1 - j] : lo[j];
    const int o = reversed ? n - 1 - origin : origin;
    // For Haar, c = (0.707, 0.707) gives h = (0.707, −0.707). The samples 5 and 3 then become
    // 5.657 in the low band and 1.414 in the high band, and synthesis returns 0.707 × (5.657 ±
    // 1.414), which is 5 and 3.
    for (int j = 0; j < n; ++j) h[j] = (j % 2 ? -1.0 : 1.0) * c[n - 1 - j];
    wav_filter f{};
    f.lo = taps(c, n, o, 1.0, false);
    f.hi = taps(h, n, n - 1 - o, 1.0, false);
    f.lo_syn = taps(c, n, o, 1.0, true);
    f.hi_syn = taps(h, n, n - 1 - o, 1.0, true);
    f.periodic = true;
    return f;
}

float tap_sum(const wav_taps& t)
{
    double s = 0;
    for (int j = 0; j < t.n; ++j) s += t.c[j];
    return float(s);
}

} // namespace

bool choose_filter(char code, int phase, wav_filter& out)
{
    // `out` is written only on success, so a refused code or phase leaves the caller's filter as
    // it was.
    if (phase != 0 && phase != 1) return false;
    wav_filter f{};
    switch (code) {
    case 'h':
        f = orthogonal(kHaar, 2, 0, false);
        break;
    case 'b':
    case 'j':
        // The low-pass table sums to 1, so this factor sets the gain to √2. Each band's analysis
        // and synthesis factors multiply to 1, and a change to one must be matched in its partner.
        f.lo = taps(k97Lo, 9, 4, kSqrt2, false);
        f.hi = taps(k97Hi, 7, 3, 1.0 / kSqrt2, false);
        f.lo_syn = taps(k97LoSyn, 7, 3, 1.0 / kSqrt2, false);
        f.hi_syn = taps(k97HiSyn, 9, 4, kSqrt2, false);
        f.periodic = false;
        break;
    case 'd':
        f = orthogonal(kDaub8, 8, 3, false);
        break;
    case 'q':
        // The twin differs by time reversal, which is what gives the second tree its half-sample
        // delay; the sampling itself stays put.
        f = orthogonal(kQShift, 10, 4, phase == 1);
        f.gain = tap_sum(f.lo);
        // `phase` has already been used to pick the twin. Both twins take their low band from the
        // even samples.
        f.phase = 0;
        out = f;
        return true;
    default:
        return false;
    }
    f.phase = phase;
    f.gain = tap_sum(f.lo);
    out = f;
    return true;
}

// ---- Signals

namespace {

int mod(int i, int n)
{
    // The % operator keeps the sign of i, so −3 % 5 is −3, and adding n brings it to index 2.
    const int m = i % n;
    return m < 0 ? m + n : m;
}

// Index into a length-n signal for position i of its mirrored extension.
int mirror_index(int i, int n, int phase)
{
    // With one sample the period in phase 0 would be 0, and the remainder could not be computed.
    if (n == 1) return 0;
    // For four samples, position −1 reads index 1, 0 and 1 in phases 0, 1 and 2, and position 4
    // reads index 2, 3 and 3.
    switch (phase) {
    case 0: { // x[−1] = x[1]
        const int j = mod(i, 2 * (n - 1));
        return j < n ? j : 2 * (n - 1) - j;
    }
    case 1: { // x[−1] = x[0]
        const int j = mod(i, 2 * n);
        return j < n ? j : 2 * n - 1 - j;
    }
    default: { // whole sample at the left, half sample at the right
        const int j = mod(i, 2 * n - 1);
        return j < n ? j : 2 * n - 1 - j;
    }
    }
}

// The part of the signal the filters see: periodic pairs leave an odd last sample out.
int filtered_length(int n, const wav_filter& f) { return f.periodic ? n & ~1 : n; }

// Extended copy of x[0..m) with room for every tap's reach.
void extend(const float* x, int m, const wav_filter& f, float* ext)
{
    // Both forms keep even positions even: the periodic one because m is even, the mirrored one
    // because phase 0 sends −1 to 1. Synthesis relies on this, since the zeros between band
    // samples must stay between them in the extension too.
    if (f.periodic)
        extend_periodic(x, m, kWavMaxTaps, ext);
    else
        extend_mirror(x, m, kWavMaxTaps, 0, ext);
}

float apply(const wav_taps& t, const float* ext, int pos)
{
    float s = 0.0f;
    // ext[kWavMaxTaps] is sample 0. Nine taps with origin 4 at position 0 read samples −4 to 4.
    // With at most 10 taps and an origin inside them, no read leaves the margin.
    const float* p = ext + kWavMaxTaps + pos - t.origin;
    for (int j = 0; j < t.n; ++j) s += t.c[j] * p[j];
    return s;
}

} // namespace

void extend_periodic(const float* x, int n, int ext, float* out)
{
    if (n <= 0) return;
    // The index wraps as often as needed, so the margin may be longer than the signal itself.
    for (int i = -ext; i < n + ext; ++i) out[i + ext] = x[mod(i, n)];
}

bool extend_mirror(const float* x, int n, int ext, int phase, float* out)
{
    if (phase < 0 || phase > 2) {
        std::printf("extend_mirror: illegal phase\n");
        return false;
    }
    // An empty signal has nothing to mirror. It counts as success, with nothing written.
    if (n <= 0) return true;
    for (int i = -ext; i < n + ext; ++i) out[i + ext] = x[mirror_index(i, n, phase)];
    return true;
}

int wav_low_count(int n, const wav_filter& f)
{
    if (n < 2) return n;
    const int m = filtered_length(n, f);
    // Five mirrored samples give 3 low ones in phase 0 (positions 0, 2, 4) and 2 in phase 1
    // (positions 1, 3). A periodic pair splits four of them into 2 and 2 and adds the fifth to the
    // low band, which makes 3.
    return (m + 1 - f.phase) / 2 + (n - m);
}

void filter_n_decimate(const float* x, int n, float* lo, float* hi, const wav_filter& f)
{
    // A single sample is passed through unscaled and `hi` is not touched. The inverse treats it
    // the same way.
    if (n < 2) {
        if (n == 1) lo[0] = x[0];
        return;
    }
    const int m = filtered_length(n, f);
    std::vector<float> ext(size_t(m) + 2 * kWavMaxTaps);
    extend(x, m, f, ext.data());
    int li = 0, hi_i = 0;
    for (int t = 0; t < m; ++t) {
        // Each position is filtered for one band only, the one that keeps it, so the two bands
        // together hold as many samples as the signal.
        if ((t & 1) == f.phase)
            lo[li++] = apply(f.lo, ext.data(), t);
        else
            hi[hi_i++] = apply(f.hi, ext.data(), t);
    }
    // The carried sample gets the low-pass gain, to match the scale of its neighbours in the band.
    // x is still read here, after the bands are written, so it must not share storage with them.
    if (m < n) lo[li] = x[n - 1] * f.gain;
}

void upsample_n_filter(const float* lo, const float* hi, int n, float* x, const wav_filter& f)
{
    if (n < 2) {
        if (n == 1) x[0] = lo[0];
        return;
    }
    const int m = filtered_length(n, f);
    // The bands back at their own samples, zeros between.
    std::vector<float> ulo(size_t(m), 0.0f), uhi(size_t(m), 0.0f);
    // The samples must be taken in the order filter_n_decimate stored them, so the parity test has
    // to be the same as there.
    int li = 0, hi_i = 0;
    for (int t = 0; t < m; ++t) {
        if ((t & 1) == f.phase)
            ulo[size_t(t)] = lo[li++];
        else
            uhi[size_t(t)] = hi[hi_i++];
    }
    std::vector<float> elo(size_t(m) + 2 * kWavMaxTaps), ehi(elo.size());
    extend(ulo.data(), m, f, elo.data());
    extend(uhi.data(), m, f, ehi.data());
    for (int t = 0; t < m; ++t) x[t] = apply(f.lo_syn, elo.data(), t) + apply(f.hi_syn, ehi.data(), t);
    // Undoes the gain given to the carried sample. `lo` is read after most of x has been written,
    // so the two must be separate storage.
    if (m < n) x[n - 1] = lo[li] / f.gain;
}

// ---- 2-D levels

namespace {

// One level along a line of `n` samples reached through `at(i)`.
template <class At>
void decimate_line(At at, int n, const wav_filter& f, std::vector<float>& line, std::vector<float>& out)
{
    // The line is copied out and back because filtering needs adjacent samples and separate
    // output. Both buffers belong to the caller and are reused from line to line, which saves an
    // allocation for each.
    line.resize(size_t(n));
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i) line[size_t(i)] = at(i);
    const int lc = wav_low_count(n, f);
    filter_n_decimate(line.data(), n, out.data(), out.data() + lc, f);
    for (int i = 0; i < n; ++i) at(i) = out[size_t(i)];
}

template <class At>
void upsample_line(At at, int n, const wav_filter& f, std::vector<float>& line, std::vector<float>& out)
{
    line.resize(size_t(n));
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i) line[size_t(i)] = at(i);
    const int lc = wav_low_count(n, f);
    upsample_n_filter(line.data(), line.data() + lc, n, out.data(), f);
    for (int i = 0; i < n; ++i) at(i) = out[size_t(i)];
}

} // namespace

void filt_n_dec_all_rows(float** a, int r0, int c0, int rows, int cols, const wav_filter& f)
{
    std::vector<float> line, out;
    // The lambda returns a reference, so the same accessor serves for reading the line and for
    // writing the bands back.
    for (int r = r0; r < r0 + rows; ++r) decimate_line([&](int i) -> float& { return a[r][c0 + i]; }, cols, f, line, out);
}

void filt_n_dec_all_cols(float** a, int r0, int c0, int rows, int cols, const wav_filter& f)
{
    std::vector<float> line, out;
    for (int c = c0; c < c0 + cols; ++c) decimate_line([&](int i) -> float& { return a[r0 + i][c]; }, rows, f, line, out);
}

void ups_n_filt_all_rows(float** a, int r0, int c0, int rows, int cols, const wav_filter& f)
{
    std::vector<float> line, out;
    for (int r = r0; r < r0 + rows; ++r) upsample_line([&](int i) -> float& { return a[r][c0 + i]; }, cols, f, line, out);
}

void ups_n_filt_all_cols(float** a, int r0, int c0, int rows, int cols, const wav_filter& f)
{
    std::vector<float> line, out;
    for (int c = c0; c < c0 + cols; ++c) upsample_line([&](int i) -> float& { return a[r0 + i][c]; }, rows, f, line, out);
}

// ---- 2-D transforms

namespace {

// A row filter runs along a row and so shortens the column count, while a column filter shortens
// the row count. Level 0 is the finest.
const wav_filter& row_filter(const wav_filter_set& f, int level) { return level == 0 ? f.row_first : f.row_rest; }
const wav_filter& col_filter(const wav_filter_set& f, int level) { return level == 0 ? f.col_first : f.col_rest; }

// The region sizes level by level, finest first, for as many levels as split anything.
std::vector<std::pair<int, int>> level_sizes(int rows, int cols, int levels, const wav_filter_set& f)
{
    // With mirrored filters in phase 0, 100 × 60 and four levels give 100 × 60, 50 × 30, 25 × 15,
    // 13 × 8 and 7 × 4. The last entry is the remaining low-low band, so there is one entry more
    // than there are levels.
    std::vector<std::pair<int, int>> sizes;
    for (int l = 0; l < levels && (rows > 1 || cols > 1); ++l) {
        sizes.push_back({rows, cols});
        const int next_rows = wav_low_count(rows, col_filter(f, l));
        cols = wav_low_count(cols, row_filter(f, l));
        rows = next_rows;
    }
    sizes.push_back({rows, cols});
    return sizes;
}

void split(float** a, int r0, int c0, int rows, int cols, const wav_filter_set& f, int level)
{
    filt_n_dec_all_rows(a, r0, c0, rows, cols, row_filter(f, level));
    filt_n_dec_all_cols(a, r0, c0, rows, cols, col_filter(f, level));
}

void merge(float** a, int r0, int c0, int rows, int cols, const wav_filter_set& f, int level)
{
    // Undoes `split` with its last step first: columns, then rows.
    ups_n_filt_all_cols(a, r0, c0, rows, cols, col_filter(f, level));
    ups_n_filt_all_rows(a, r0, c0, rows, cols, row_filter(f, level));
}

void packet(float** a, int r0, int c0, int rows, int cols, int level, int levels, const wav_filter_set& f, bool inverse)
{
    // Both sides must be below 2 to stop here. A band that is one sample wide is still split along
    // its longer side.
    if (level >= levels || (rows < 2 && cols < 2)) return;
    // Going forward, a region is split before its four parts are visited. The inverse merges it
    // only after they are restored, because merging needs the bands of this level complete.
    if (!inverse) split(a, r0, c0, rows, cols, f, level);
    const int lr = wav_low_count(rows, col_filter(f, level));
    const int lc = wav_low_count(cols, row_filter(f, level));
    packet(a, r0, c0, lr, lc, level + 1, levels, f, inverse);
    // Levels count from 0. Up to level 5 all four bands go on, so two levels give 16 bands, and
    // from level 6 only the low-low band does.
    if (level < 6) {
        packet(a, r0, c0 + lc, lr, cols - lc, level + 1, levels, f, inverse);
        packet(a, r0 + lr, c0, rows - lr, lc, level + 1, levels, f, inverse);
        packet(a, r0 + lr, c0 + lc, rows - lr, cols - lc, level + 1, levels, f, inverse);
    }
    if (inverse) merge(a, r0, c0, rows, cols, f, level);
}

} // namespace

void wav2d_inpl(float** a, int rows, int cols, int levels, const wav_filter_set& f, bool inverse)
{
    const auto sizes = level_sizes(rows, cols, levels, f);
    // May be less than `levels` when the low-low band shrinks to a single sample early.
    const int used = int(sizes.size()) - 1;
    if (!inverse) {
        for (int l = 0; l < used; ++l) split(a, 0, 0, sizes[size_t(l)].first, sizes[size_t(l)].second, f, l);
    } else {
        // The inverse starts at the coarsest level, because each merge produces the low-low band
        // that the next finer one needs.
        for (int l = used - 1; l >= 0; --l) merge(a, 0, 0, sizes[size_t(l)].first, sizes[size_t(l)].second, f, l);
    }
}

void wav2d_low_size(int rows, int cols, int levels, const wav_filter_set& f, int* low_rows, int* low_cols)
{
    const auto last = level_sizes(rows, cols, levels, f).back();
    *low_rows = last.first;
    *low_cols = last.second;
}

void wavpack2d_inpl(float** a, int rows, int cols, int levels, const wav_filter_set& f, bool inverse)
{
    packet(a, 0, 0, rows, cols, 0, levels, f, inverse);
}

// ---- Dual tree

namespace {

wav_filter_set tree_filters(int tree)
{
    // In each direction a tree that shifts the finest level uses the plain Q-shift filter
    // afterwards, and one that does not shift uses the reversed twin. Trees 0 and 3 thus differ in
    // every setting, as do trees 1 and 2. The results go unchecked because these codes and phases
    // are all valid.
    wav_filter_set s{};
    choose_filter('b', (tree == 0 || tree == 1) ? 1 : 0, s.row_first);
    choose_filter('b', (tree == 0 || tree == 2) ? 1 : 0, s.col_first);
    choose_filter('q', (tree == 2 || tree == 3) ? 1 : 0, s.row_rest);
    choose_filter('q', (tree == 1 || tree == 3) ? 1 : 0, s.col_rest);
    return s;
}

using Transform = void (*)(float**, int, int, int, const wav_filter_set&, bool);

bool dual_tree_forw(Transform transform, float** in, int rows, int cols, int levels, float** out[4])
{
    for (int t = 0; t < 4; ++t) {
        // The input is copied again for each tree, so it must not be one of the `out` planes: tree
        // 1 would then start from the coefficients of tree 0.
        copy_plane(in, out[t], rows, cols);
        transform(out[t], rows, cols, levels, tree_filters(t), false);
    }
    // Sums and differences of the trees whose filters mirror each other.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // All four values are read before any is replaced. With t0 = 5 and t3 = 3, planes 0
            // and 1 receive 8 and 2.
            const float t0 = out[0][r][c], t1 = out[1][r][c], t2 = out[2][r][c], t3 = out[3][r][c];
            out[0][r][c] = t0 + t3;
            out[1][r][c] = t0 - t3;
            out[2][r][c] = t1 + t2;
            out[3][r][c] = t1 - t2;
        }
    return true;
}

bool dual_tree_inv(Transform transform, float** in[4], int rows, int cols, int levels, float** out)
{
    Plane tree = make_plane(rows, cols);
    // This plane must start at zero, since the four trees are added into it.
    Plane sum(allocate_2d_float(rows, cols, true));
    if (!tree || !sum) return false;
    for (int t = 0; t < 4; ++t) {
        float** a = tree.get();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const float s03 = in[0][r][c], d03 = in[1][r][c], s12 = in[2][r][c], d12 = in[3][r][c];
                // Half the sum and half the difference give the trees back: 8 and 2 return 5 for
                // tree 0 and 3 for tree 3. The last case is tree 2.
                a[r][c] = t == 0 ? (s03 + d03) * 0.5f : t == 3 ? (s03 - d03) * 0.5f : t == 1 ? (s12 + d12) * 0.5f : (s12 - d12) * 0.5f;
            }
        transform(a, rows, cols, levels, tree_filters(t), true);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) sum.get()[r][c] += a[r][c];
    }
    // Each tree rebuilds the whole picture by itself, so the result is their mean. `out` is
    // written only now, after the last read of `in`, so it may be one of the input planes.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out[r][c] = sum.get()[r][c] * 0.25f;
    return true;
}

} // namespace

bool complex_wav_forw(float** in, int rows, int cols, int levels, float** out[4])
{
    return dual_tree_forw(wav2d_inpl, in, rows, cols, levels, out);
}

bool complex_wav_inv(float** in[4], int rows, int cols, int levels, float** out)
{
    return dual_tree_inv(wav2d_inpl, in, rows, cols, levels, out);
}

bool complex_wav_pack_forw(float** in, int rows, int cols, int levels, float** out[4])
{
    return dual_tree_forw(wavpack2d_inpl, in, rows, cols, levels, out);
}

bool complex_wav_pack_inv(float** in[4], int rows, int cols, int levels, float** out)
{
    return dual_tree_inv(wavpack2d_inpl, in, rows, cols, levels, out);
}

// ---- Thresholds

int hard_threshold(float** a, int rows, int cols, float T)
{
    // Values that are already 0 are counted too when T is 0 or more, so the result is the number
    // of zeros written and not the number of changes.
    int zeroed = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (std::fabs(a[r][c]) <= T) {
                a[r][c] = 0.0f;
                ++zeroed;
            }
    return zeroed;
}

int hard_threshold_complex(float** re, float** im, int rows, int cols, float T)
{
    int zeroed = 0;
    // Squares are compared to save a root. A coefficient (3, 4) with T = 5 gives 25 < 25 and
    // stays, whereas hard_threshold zeroes a plain 5 at the same threshold.
    const float t2 = T * T;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (re[r][c] * re[r][c] + im[r][c] * im[r][c] < t2) {
                re[r][c] = 0.0f;
                im[r][c] = 0.0f;
                ++zeroed;
            }
    return zeroed;
}

void round_and_clip_to_0_255(float** a, int rows, int cols)
{
    // Limiting comes first, so the value is never negative and cutting off after adding 0.5 rounds
    // to the nearest: 127.5 becomes 128. The top value 255.5 is cut to 255, so the result still
    // fits a byte.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) a[r][c] = std::trunc(std::clamp(a[r][c], 0.0f, 255.0f) + 0.5f);
}

// ---- Denoisers

bool wavelet_denoise(float** plane, int rows, int cols, float T)
{
    // One level multiplies a flat area by √2 along each direction, so by 2. After four full levels
    // a flat grey of 10 stands as 160 in the coarsest band.
    constexpr int levels = 4;
    std::printf("Wavelet denoising\n");
    std::printf("filter: biorthogonal 9/7, %d levels, 4 shifts\n", levels);
    std::printf("threshold: %f\n", double(T));
    if (!plane || rows <= 0 || cols <= 0) return false;
    Plane work = make_plane(rows, cols);
    Plane sum(allocate_2d_float(rows, cols, true));
    if (!work || !sum) return false;
    for (int row_shift = 0; row_shift < 2; ++row_shift) {
        for (int col_shift = 0; col_shift < 2; ++col_shift) {
            wav_filter_set f{};
            choose_filter('b', row_shift, f.row_first);
            choose_filter('b', col_shift, f.col_first);
            // The shift applies to the finest level only, and the further levels use the same
            // sampling in all four passes.
            choose_filter('b', 0, f.row_rest);
            choose_filter('b', 0, f.col_rest);
            float** a = work.get();
            // Every pass starts from the untouched plane, because the transform overwrites its
            // input. The plane itself is not written until the mean is ready.
            copy_plane(plane, a, rows, cols);
            wav2d_inpl(a, rows, cols, levels, f, false);
            // The coarsest band holds the local means; zeroing it would turn every region darker
            // than the threshold black, so it is kept.
            int lr = 0, lc = 0;
            // This is asked anew for each shift, since an odd side splits differently: 101 rows
            // leave 51 low rows unshifted but 50 shifted.
            wav2d_low_size(rows, cols, levels, f, &lr, &lc);
            std::vector<float> coarse(size_t(lr) * size_t(lc));
            for (int r = 0; r < lr; ++r) std::copy(a[r], a[r] + lc, coarse.begin() + long(r) * lc);
            hard_threshold(a, rows, cols, T);
            // The saved band goes back before the inverse runs, so the threshold affects the
            // detail bands only.
            for (int r = 0; r < lr; ++r) std::copy(coarse.begin() + long(r) * lc, coarse.begin() + long(r + 1) * lc, a[r]);
            wav2d_inpl(a, rows, cols, levels, f, true);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) sum.get()[r][c] += a[r][c];
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) plane[r][c] = sum.get()[r][c] * 0.25f;
    round_and_clip_to_0_255(plane, rows, cols);
    return true;
}

bool denoise_wav(const uint8_t* src, int width, int height, int src_bypr, uint8_t* dst, int dst_bypr, float T)
{
    std::printf("Noise reduction image: %ux%u\n", unsigned(width), unsigned(height));
    if (!src || !dst || width <= 0 || height <= 0) return false;
    // Planes are indexed by row and then column, so the height comes first.
    Plane planes[3] = {make_plane(height, width), make_plane(height, width), make_plane(height, width)};
    for (const Plane& p : planes)
        if (!p) return false;
    for (int y = 0; y < height; ++y) {
        // Pixels are four bytes apart and the channels are bytes 1 to 3. Rows are found by the
        // byte pitch, which may be larger than the width needs.
        const uint8_t* row = src + size_t(y) * size_t(src_bypr);
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) planes[ch].get()[y][x] = row[size_t(x) * 4 + 1 + size_t(ch)];
    }
    const std::clock_t started = std::clock();
    // The destination is written only after all three planes have succeeded, so a failure leaves
    // it as it was. The source has been read completely by then, so both may be the same picture
    // if their pitches match.
    for (const Plane& p : planes)
        if (!wavelet_denoise(p.get(), height, width, T)) return false;
    std::printf("time: %f\n", double(std::clock() - started) / 1000000.0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * size_t(dst_bypr);
        // wavelet_denoise leaves whole numbers from 0 to 255, so the conversion to a byte loses
        // nothing.
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) row[size_t(x) * 4 + 1 + size_t(ch)] = uint8_t(planes[ch].get()[y][x]);
    }
    return true;
}
