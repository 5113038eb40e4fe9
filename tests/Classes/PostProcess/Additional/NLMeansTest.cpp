/*
 * Tests the denoiser from its patch distance up to whole pictures. The weighted sums are compared
 * with a plain pair-by-pair version on random planes with a zero border, and the picture tests go
 * through denoised, which fills the target with 7 beforehand so that unwritten bytes can be seen.
 * The thread count is shared state that outlasts a call, so tests that set it put back 0 when
 * done.
 */
#include "PostProcess/Additional/NLMeans.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Plane3 {
    int W, H;
    std::vector<float> r, g, b;
    // g and b are copied from r, which works because r is declared, and so initialised, before
    // them.
    Plane3(int w, int h) : W(w), H(h), r(size_t(w) * h, 0.0f), g(r), b(r) {}
};

// Random picture values inside an 8-pixel zero border.
Plane3 randomPlanes(int w, int h, unsigned seed)
{
    // The border of 8 is the patch radius 1 plus the search radius 7, which keeps the patches
    // around all partners of a picture pixel inside the plane.
    Plane3 p(w + 16, h + 16);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> base(60.0f, 200.0f), noise(-12.0f, 12.0f);
    for (int y = 8; y < h + 8; ++y)
        for (int x = 8; x < w + 8; ++x) {
            const size_t i = size_t(y) * p.W + x;
            // The three channels share one base value and differ by scale and their own noise, so
            // they rise and fall together as in a real picture.
            const float v = base(rng);
            p.r[i] = v + noise(rng);
            p.g[i] = v * 0.8f + noise(rng);
            p.b[i] = v * 0.6f + noise(rng);
        }
    return p;
}

// The pairs one by one, each adding to both of its pixels, as the algorithm is written.
std::vector<rec_t> referenceSums(Plane3& p, float sigma, float k)
{
    const int P = 1, S = 7, W = p.W, H = p.H;
    std::vector<rec_t> rec(size_t(W) * H, rec_t{0, 0, 0, 0});
    // Full weight below lo, none from hi on, and a straight fall between. For sigma = 10 and k =
    // 1.5, lo is 200 and hi about 281.6, so a distance of 240 weighs about 0.51.
    const float s2 = sigma * sigma, lo = 2 * s2, hi = lo + k * std::sqrt(8 * s2 * s2 / 27.0f);
    for (int y = P + S; y < H - P - S; ++y)
        for (int x = P + S; x < W - P - S; ++x)
            for (int r = y + S; r >= y - S; --r) {
                const int n = y + S - r;
                // The partners form a triangle below the pixel: 15 in the row 7 down, 13 in the
                // next one up, and just the pixel itself in its own row. Above that the range is
                // empty. Adding to both pixels supplies the partners on the opposite side.
                for (int c = x - S + n; c <= x + S - n; ++c) {
                    const float D = (l2_distance(p.r.data(), x, y, c, r, P, W) + l2_distance(p.g.data(), x, y, c, r, P, W) +
                                     l2_distance(p.b.data(), x, y, c, r, P, W)) / 3.0f;
                    if (!(D < hi)) continue;
                    const float w = D < lo ? 1.0f : (hi - D) / (hi - lo);
                    // For the pixel paired with itself a and b are the same record, so its own
                    // colour is added twice, with a total weight of 2. This keeps the weight above
                    // zero whenever sigma is not 0.
                    rec_t& a = rec[size_t(y) * W + x];
                    rec_t& b = rec[size_t(r) * W + c];
                    const size_t ia = size_t(y) * W + x, ib = size_t(r) * W + c;
                    a.r += w * p.r[ib];
                    a.g += w * p.g[ib];
                    a.b += w * p.b[ib];
                    a.w += w;
                    b.r += w * p.r[ia];
                    b.g += w * p.g[ia];
                    b.b += w * p.b[ia];
                    b.w += w;
                }
            }
    return rec;
}

std::vector<uint8_t> argbPicture(int w, int h, unsigned seed, int noiseAmp)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-noiseAmp, noiseAmp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            // The base picture depends on position alone, not on the seed, so a call with noise
            // amplitude 0 yields the clean version of a noisy one. Values reach at most 199 + 30
            // before noise.
            const int v = 40 + (x * 3 + y * 2) % 160;
            p[0] = 200;
            for (int c = 1; c < 4; ++c) p[c] = uint8_t(std::clamp(v + c * 10 + (noiseAmp ? noise(rng) : 0), 0, 255));
        }
    return px;
}

std::vector<uint8_t> denoised(const std::vector<uint8_t>& src, int w, int h, int dw, int dh, float strength,
                              nlmeans_callback cb = nullptr, void* ctx = nullptr)
{
    std::vector<uint8_t> dst(size_t(dw) * dh * 4, 7);
    denoise(src.data(), w, h, w * 4, dst.data(), dw, dh, dw * 4, 1.5f, strength, cb, ctx);
    return dst;
}

} // namespace

TEST(NLMeans, PatchDistanceLeavesTheCentreOut)
{
    std::vector<float> a(25, 0.0f);
    a[2 * 5 + 2] = 100.0f; // centre of the patch around (2, 2)
    a[1 * 5 + 1] = 4.0f;
    EXPECT_FLOAT_EQ(l2_distance(a.data(), 2, 2, 2, 2, 1, 5), 0.0f);
    // Around (2, 2) against (3, 3): only the corner (1, 1) against (2, 2) differs; the centres
    // (100 against 0) are left out.
    EXPECT_FLOAT_EQ(l2_distance(a.data(), 2, 2, 3, 3, 1, 5), 96.0f * 96.0f / 8.0f);
    // With radius 0 nothing but the centre is left, and the distance must be 0, not a division by
    // zero.
    EXPECT_FLOAT_EQ(l2_distance(a.data(), 2, 2, 3, 3, 0, 5), 0.0f);
}

TEST(NLMeans, BandedSumsMatchThePairByPairDefinition)
{
    for (float strength : {0.5f, 1.1f}) {
        Plane3 p = randomPlanes(23, 37, 3);
        const std::vector<rec_t> ref = referenceSums(p, 10.0f * strength, 1.5f);
        std::vector<rec_t> rec(ref.size(), rec_t{0, 0, 0, 0});
        const float s = 10.0f * strength;
        compute_weights(rec.data(), 1, 7, 1.5f, s, s, s, p.r.data(), p.g.data(), p.b.data(), nullptr, nullptr, nullptr,
                        p.W, p.H, nullptr, nullptr);
        for (int y = 8; y < p.H - 8; ++y)
            for (int x = 8; x < p.W - 8; ++x) {
                const rec_t& a = rec[size_t(y) * p.W + x];
                const rec_t& b = ref[size_t(y) * p.W + x];
                // Summing the pairs in another order rounds differently, so weights are compared
                // relative to their size and colours after division by the weight. The border is
                // skipped because it is no part of the picture.
                ASSERT_NEAR(a.w, b.w, 1e-3f * std::max(1.0f, b.w)) << x << "," << y;
                ASSERT_NEAR(a.r / a.w, b.r / b.w, 1e-2f) << x << "," << y;
                ASSERT_NEAR(a.b / a.w, b.b / b.w, 1e-2f) << x << "," << y;
            }
    }
}

TEST(NLMeans, ResultDoesNotDependOnTheNumberOfThreads)
{
    const auto src = argbPicture(61, 83, 5, 20);
    nlmeans_set_thread_count(1);
    const auto one = denoised(src, 61, 83, 61, 83, 1.0f);
    nlmeans_set_thread_count(5);
    const auto five = denoised(src, 61, 83, 61, 83, 1.0f);
    nlmeans_set_thread_count(0);
    // Byte for byte, so the split of the 83 rows among threads must not influence even the
    // rounding of the sums.
    EXPECT_EQ(one, five);
}

TEST(NLMeans, PictureCases)
{
    // A flat picture comes back as it was; alpha is never written.
    std::vector<uint8_t> flat(size_t(20) * 18 * 4);
    for (size_t i = 0; i < flat.size(); i += 4) flat[i] = 255, flat[i + 1] = 100, flat[i + 2] = 120, flat[i + 3] = 140;
    const auto same = denoised(flat, 20, 18, 20, 18, 1.0f);
    for (size_t i = 0; i < same.size(); i += 4) {
        ASSERT_EQ(same[i], 7) << "alpha untouched";
        ASSERT_EQ(same[i + 1], 100);
        ASSERT_EQ(same[i + 2], 120);
        ASSERT_EQ(same[i + 3], 140);
    }
    // Strength 0 gives every pixel weight 0: black.
    const auto black = denoised(flat, 20, 18, 20, 18, 0.0f);
    for (size_t i = 0; i < black.size(); i += 4) ASSERT_EQ(black[i + 1] + black[i + 2] + black[i + 3], 0);
    // One output pixel works; its only partners are the zero border, whose flat patches pull it
    // towards black.
    const auto tiny = denoised(flat, 20, 18, 1, 1, 1.0f);
    EXPECT_EQ(tiny[0], 7);
    EXPECT_LE(tiny[1], 50);
    // An output larger than the input repeats source pixels.
    const auto big = denoised(flat, 20, 18, 45, 40, 1.0f);
    // Pixel (20, 20) is more than 8 away from all four edges, so the zero border cannot reach it.
    EXPECT_EQ(big[(size_t(20) * 45 + 20) * 4 + 2], 120);
}

TEST(NLMeans, NoiseIsReduced)
{
    const int w = 64, h = 48;
    const auto clean = argbPicture(w, h, 1, 0);
    const auto noisy = argbPicture(w, h, 1, 25);
    const auto out = denoised(noisy, w, h, w, h, 1.1f);
    // Squared error over the colour channels, leaving out the 8 outer rows and columns, whose
    // search windows reach into the zero border.
    auto error = [&](const std::vector<uint8_t>& a) {
        double e = 0;
        for (int y = 8; y < h - 8; ++y)
            for (int x = 8; x < w - 8; ++x)
                for (int c = 1; c < 4; ++c) {
                    const size_t i = (size_t(y) * w + x) * 4 + c;
                    e += (a[i] - clean[i]) * (a[i] - clean[i]);
                }
        return e;
    };
    EXPECT_LT(error(out), 0.6 * error(noisy));
}

TEST(NLMeans, StoppingAtTheFirstCallbackEndsTheRunAndKeepsAPartialResult)
{
    const auto src = argbPicture(40, 60, 2, 10);
    int calls = 0;
    // One thread makes the order of the bands certain, so a stop at the first callback leaves the
    // last rows undone.
    nlmeans_set_thread_count(1);
    testing::internal::CaptureStdout();
    // The lambda captures nothing and counts through the context pointer; returning 0 asks the run
    // to stop.
    const auto out = denoised(src, 40, 60, 40, 60, 1.0f, [](float, void* c) { return ++*static_cast<int*>(c), 0; },
                              &calls);
    const std::string printed = testing::internal::GetCapturedStdout();
    nlmeans_set_thread_count(0);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(printed.find("Noise reduction image: 40x60\n"), std::string::npos);
    EXPECT_NE(printed.find("cancelled\n"), std::string::npos);
    // The first band holds each pixel's own colour; the rows no band reached stay black.
    const uint8_t* first = out.data();
    EXPECT_EQ(first[1], src[1]);
    const uint8_t* last = out.data() + (size_t(59) * 40 + 39) * 4;
    // Black, not the 7 filled in beforehand: the target is written in full even after a stop.
    EXPECT_EQ(last[1] + last[2] + last[3], 0);
}
