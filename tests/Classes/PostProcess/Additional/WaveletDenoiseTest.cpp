/*
 * Tests wavelet transforms by running them forward and back, then the parts they rest on: filter
 * pairs, signal extension, thresholds and plane allocators, and last the denoiser as a whole.
 * Planes are arrays of row pointers, wrapped in Plane so that they are released even when an
 * assertion leaves the test early. The real transforms overwrite their plane, so a copy is
 * transformed and the input kept for comparison; the dual-tree ones write to four separate planes.
 * The denoiser works on four-byte pixels whose first byte it leaves alone.
 */
#include "PostProcess/Additional/WaveletDenoise.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own a float** and release it with the function that belongs to
// allocate_2d_float, instead of delete.
struct PlaneDeleter {
    void operator()(float** a) const { free_2d_float(a); }
};
using Plane = std::unique_ptr<float*, PlaneDeleter>;

Plane randomPlane(int rows, int cols, unsigned seed)
{
    // The plane is not cleared here, so the loops have to write each cell.
    Plane p(allocate_2d_float(rows, cols, false));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> v(0.0f, 255.0f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) p.get()[r][c] = v(rng);
    return p;
}

Plane copyOf(float** a, int rows, int cols)
{
    Plane p(allocate_2d_float(rows, cols, false));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) p.get()[r][c] = a[r][c];
    return p;
}

float largestDifference(float** a, float** b, int rows, int cols)
{
    float d = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) d = std::max(d, std::fabs(a[r][c] - b[r][c]));
    return d;
}

// Uses one filter code for all four members. The phases given apply to row_first and col_first;
// row_rest and col_rest get phase 0.
wav_filter_set sameEverywhere(char code, int rowPhase, int colPhase)
{
    wav_filter_set f{};
    EXPECT_TRUE(choose_filter(code, rowPhase, f.row_first));
    EXPECT_TRUE(choose_filter(code, colPhase, f.col_first));
    EXPECT_TRUE(choose_filter(code, 0, f.row_rest));
    EXPECT_TRUE(choose_filter(code, 0, f.col_rest));
    return f;
}

// Besides even and odd sizes these hold a single row, a single column and a single sample, where a
// direction has nothing to split, and sizes far too small for eight halvings.
const std::pair<int, int> kSizes[] = {{16, 16}, {13, 11}, {37, 29}, {1, 7}, {6, 1}, {2, 3}, {1, 1}};

} // namespace

TEST(Wavelet, EveryRealTransformReconstructsItsInput)
{
    for (char code : {'h', 'b', 'j', 'd', 'q'})
        for (int phase : {0, 1})
            for (bool packets : {false, true})
                for (int levels : {1, 4, 8})
                    for (auto [rows, cols] : kSizes) {
                        SCOPED_TRACE(std::string(1, code) + " phase " + std::to_string(phase) + (packets ? " packets" : "") +
                                     " levels " + std::to_string(levels) + " size " + std::to_string(rows) + "x" +
                                     std::to_string(cols));
                        // Rows and columns get opposite phases, so swapping the two filters by
                        // mistake would not go unnoticed.
                        const wav_filter_set f = sameEverywhere(code, phase, 1 - phase);
                        Plane in = randomPlane(rows, cols, unsigned(rows * 100 + cols));
                        Plane a = copyOf(in.get(), rows, cols);
                        const auto transform = packets ? wavpack2d_inpl : wav2d_inpl;
                        transform(a.get(), rows, cols, levels, f, false);
                        // Of the sizes in use just 1x1 is left out, as a lone sample has no
                        // neighbour to be transformed with. For the rest, a transform that does
                        // nothing would otherwise pass the round trip.
                        if (rows * cols > 4) {
                            EXPECT_GT(largestDifference(a.get(), in.get(), rows, cols), 1.0f) << "the forward step did nothing";
                        }
                        // The inverse must get the same levels and filters as the forward step,
                        // since it undoes them one by one.
                        transform(a.get(), rows, cols, levels, f, true);
                        ASSERT_LT(largestDifference(a.get(), in.get(), rows, cols), 2e-3f);
                    }
}

TEST(Wavelet, DualTreeTransformsReconstructTheirInput)
{
    for (bool packets : {false, true})
        for (int levels : {1, 3, 7})
            for (auto [rows, cols] : kSizes) {
                SCOPED_TRACE(std::to_string(levels) + (packets ? " packets " : " ") + std::to_string(rows) + "x" +
                             std::to_string(cols));
                Plane in = randomPlane(rows, cols, 5);
                Plane trees[4] = {Plane(allocate_2d_float(rows, cols, false)), Plane(allocate_2d_float(rows, cols, false)),
                                  Plane(allocate_2d_float(rows, cols, false)), Plane(allocate_2d_float(rows, cols, false))};
                // The transforms want plain row pointers; `trees` keeps the ownership, so it must
                // outlive `t`.
                float** t[4] = {trees[0].get(), trees[1].get(), trees[2].get(), trees[3].get()};
                Plane out(allocate_2d_float(rows, cols, true));
                ASSERT_TRUE((packets ? complex_wav_pack_forw : complex_wav_forw)(in.get(), rows, cols, levels, t));
                ASSERT_TRUE((packets ? complex_wav_pack_inv : complex_wav_inv)(t, rows, cols, levels, out.get()));
                ASSERT_LT(largestDifference(out.get(), in.get(), rows, cols), 2e-3f);
            }
}

// A constant signal has no detail: its high band is zero and its low band carries it with the
// filter's gain, whichever the pair and the phase (the carried odd sample included).
TEST(Wavelet, FilterPairsSeparateLowFromHighFrequencies)
{
    for (char code : {'h', 'b', 'd', 'q'})
        for (int phase : {0, 1})
            for (int n : {8, 9, 20}) {
                SCOPED_TRACE(std::string(1, code) + std::to_string(phase) + " n " + std::to_string(n));
                wav_filter f{};
                ASSERT_TRUE(choose_filter(code, phase, f));
                // Both outputs are given the full length n, although the low band fills `lc` of it
                // and the high band the remaining n - lc.
                std::vector<float> x(size_t(n), 100.0f), lo(x.size()), hi(x.size());
                const int lc = wav_low_count(n, f);
                filter_n_decimate(x.data(), n, lo.data(), hi.data(), f);
                // The low gain is the square root of 2, so 100 becomes about 141.42.
                for (int i = 0; i < lc; ++i) EXPECT_NEAR(lo[size_t(i)], 100.0f * std::sqrt(2.0f), 1e-3f);
                for (int i = 0; i < n - lc; ++i) EXPECT_NEAR(hi[size_t(i)], 0.0f, 1e-3f);
            }
    wav_filter f{};
    // An unknown code and a phase outside the accepted ones are refused by the return value.
    EXPECT_FALSE(choose_filter('x', 0, f));
    EXPECT_FALSE(choose_filter('b', 2, f));
}

TEST(Wavelet, SignalExtensions)
{
    const float x[3] = {1, 2, 3};
    struct Case {
        int phase;
        std::vector<float> want;
    } cases[] = {
        {0, {3, 2, 1, 2, 3, 2, 1}},
        {1, {2, 1, 1, 2, 3, 3, 2}},
        {2, {3, 2, 1, 2, 3, 3, 2}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(7, -1);
        ASSERT_TRUE(extend_mirror(x, 3, 2, c.phase, out.data()));
        EXPECT_EQ(out, c.want) << "phase " << c.phase;
    }
    std::vector<float> out(7, -1);
    extend_periodic(x, 3, 2, out.data());
    EXPECT_EQ(out, (std::vector<float>{2, 3, 1, 2, 3, 1, 2}));
    // The -1 filling shows that a refused phase writes nothing to the output.
    std::vector<float> untouched(7, -1);
    EXPECT_FALSE(extend_mirror(x, 3, 2, 3, untouched.data()));
    EXPECT_EQ(untouched, std::vector<float>(7, -1));
}

TEST(Wavelet, Thresholds)
{
    const std::vector<float> in = {-3, -2, -1.5f, 0, 1, 2, 2.5f, 5};
    Plane a(allocate_2d_float(2, 4, false));
    for (int i = 0; i < 8; ++i) a.get()[i / 4][i % 4] = in[size_t(i)];
    // The return value is the number of samples zeroed, with the one that was 0 already included:
    // -2, -1.5, 0, 1 and 2. A magnitude equal to the threshold is zeroed here.
    EXPECT_EQ(hard_threshold(a.get(), 2, 4, 2.0f), 5);
    const float want[8] = {-3, 0, 0, 0, 0, 0, 2.5f, 5};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.get()[i / 4][i % 4], want[i]) << i;

    // (re, im) pairs against T = 2: magnitudes √2, 2, √4.5, 0, √8 and 3.
    const float re[6] = {1, 2, 1.5f, 0, -2, 0}, im[6] = {1, 0, 1.5f, 0, 2, -3};
    Plane pr(allocate_2d_float(1, 6, false)), pi(allocate_2d_float(1, 6, false));
    for (int i = 0; i < 6; ++i) {
        pr.get()[0][i] = re[i];
        pi.get()[0][i] = im[i];
    }
    // Here a magnitude equal to the threshold survives, so (2, 0) is kept and just the first and
    // fourth pairs count. (1.5, 1.5) is kept as well, although neither part reaches 2: the pair is
    // judged together, at about 2.12.
    EXPECT_EQ(hard_threshold_complex(pr.get(), pi.get(), 1, 6, 2.0f), 2);
    const bool kept[6] = {false, true, true, false, true, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pr.get()[0][i], kept[i] ? re[i] : 0.0f) << i;
        EXPECT_EQ(pi.get()[0][i], kept[i] ? im[i] : 0.0f) << i;
    }

    Plane c(allocate_2d_float(1, 6, false));
    const float raw[6] = {-3.2f, 0.49f, 0.5f, 127.5f, 254.5f, 300};
    // Halves round up, so 0.5 becomes 1 and 254.5 becomes 255, while 0.49 goes down. Values
    // outside the range end at 0 or 255.
    const float rounded[6] = {0, 0, 1, 128, 255, 255};
    for (int i = 0; i < 6; ++i) c.get()[0][i] = raw[i];
    round_and_clip_to_0_255(c.get(), 1, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.get()[0][i], rounded[i]) << i;
}

TEST(Wavelet, AllocatorsAnswerNullInsteadOfEndingTheProcess)
{
    float** z = allocate_2d_float(3, 5, true);
    ASSERT_NE(z, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(z[r][c], 0.0f);
    // Row 2 starts 2 * 5 = 10 floats after row 0, so the plane can also be walked as one array.
    EXPECT_EQ(&z[2][0], &z[0][0] + 10) << "one block, row after row";
    free_2d_float(z);
    double** d = allocate_2d_double(2, 2, true);
    int** i = allocate_2d_int(2, 2, true);
    ASSERT_TRUE(d && i);
    EXPECT_EQ(d[1][1], 0.0);
    EXPECT_EQ(i[1][1], 0);
    free_2d_double(d);
    free_2d_int(i);
    unsigned char* u = allocate_1d_uchar(16, true);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[15], 0);
    std::free(u);

    // The product of these sizes does not fit an int, and negative sizes follow: the answer must
    // be null, not a block of some wrapped size.
    EXPECT_EQ(allocate_2d_float(INT_MAX, INT_MAX, false), nullptr);
    EXPECT_EQ(allocate_2d_double(-1, 4, true), nullptr);
    EXPECT_EQ(allocate_1d_float(-5, false), nullptr);
    EXPECT_EQ(allocate_1d_int(-5, true), nullptr);
    EXPECT_EQ(allocate_1d_double(-1, true), nullptr);
}

namespace {

// A horizontal ramp in the working layout, with normal noise of deviation `sigma` when asked.
std::vector<uint8_t> rampPlane(int w, int h, float sigma, unsigned seed)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, sigma);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 77;
            for (int c = 1; c < 4; ++c) {
                // The channels are set 5 apart. At x = 0 they are 5, 0 and -5, the last clamped to
                // 0; at the right end 235, 230 and 225. The width must be at least 2, or w - 1
                // would be a zero divisor.
                const float v = 10.0f + 230.0f * float(x) / float(w - 1) - 5.0f * float(c);
                p[c] = uint8_t(std::clamp(std::lround(v + (sigma > 0 ? noise(rng) : 0.0f)), 0L, 255L));
            }
        }
    return px;
}

double rmsColourError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double s = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Byte 0 is left out of both the sum and the count, so the error is the mean over colour
        // bytes alone. The two buffers must have the same size.
        if (i % 4 == 0) continue;
        const double d = double(a[i]) - double(b[i]);
        s += d * d;
        ++n;
    }
    return std::sqrt(s / double(n));
}

} // namespace

TEST(Wavelet, DenoiserReducesTheNoiseOfARamp)
{
    for (auto [w, h] : {std::pair{64, 48}, std::pair{53, 37}}) {
        const std::vector<uint8_t> clean = rampPlane(w, h, 0, 0), noisy = rampPlane(w, h, 12.0f, 11);
        std::vector<uint8_t> out(noisy.size(), 0);
        // The row lengths are given in bytes, four to a pixel.
        ASSERT_TRUE(denoise_wav(noisy.data(), w, h, w * 4, out.data(), w * 4, 30.0f));
        const double before = rmsColourError(noisy, clean), after = rmsColourError(out, clean);
        EXPECT_LT(after, before * 0.45) << w << "x" << h << ": " << before << " -> " << after;
        // The input holds 77 in this byte and the output began as 0, so a 0 here means it was
        // neither copied nor set.
        for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i], 0) << "alpha is not the denoiser's";
    }
}

// A flat picture has nothing above the threshold but its mean, which is kept: it comes back as it
// went in, dark ones included (a mean below the threshold is not zeroed).
TEST(Wavelet, DenoiserLeavesAFlatPictureFlat)
{
    for (int v : {2, 128, 250}) {
        const int w = 21, h = 18;
        std::vector<uint8_t> in(size_t(w) * h * 4, uint8_t(v)), out(in.size(), 0);
        ASSERT_TRUE(denoise_wav(in.data(), w, h, w * 4, out.data(), w * 4, 40.0f));
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 0) continue;
            ASSERT_EQ(out[i], v) << "value " << v << " at byte " << i;
        }
    }
    std::vector<uint8_t> px(4, 9);
    // A null source and an empty width are refused by returning false.
    EXPECT_FALSE(denoise_wav(nullptr, 1, 1, 4, px.data(), 4, 1.0f));
    EXPECT_FALSE(denoise_wav(px.data(), 0, 1, 4, px.data(), 4, 1.0f));
}
