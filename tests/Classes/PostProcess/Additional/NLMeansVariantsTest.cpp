/*
 * Compares the variants of the denoiser with one another instead of with stored results. Small
 * wrappers give the one-plane, sliding-window, three-plane and byte forms the same shape, floats
 * in and floats out, so that their answers can be set side by side. The input is a noisy ramp of
 * whole values, which the byte form can take without loss. The tests then check agreement, noise
 * reduction, and the edge cases of flat pictures, tiny pictures and a noise level of 0.
 */
#include "PostProcess/Additional/NLMeansVariants.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A horizontal ramp of whole values, with normal noise of deviation `noise`.
std::vector<float> ramp(int W, int H, float noise, unsigned seed)
{
    std::vector<float> p(size_t(W) * H);
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, noise);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Runs from 30 in the first column to 220 in the last, so W must be at least 2.
            const float v = 30.0f + 190.0f * float(x) / float(W - 1) + (noise > 0 ? n(rng) : 0.0f);
            // Clamped and rounded so that the conversion to bytes in the byte form's wrapper
            // changes nothing; otherwise the forms would start from different input.
            p[size_t(y) * W + x] = std::round(std::clamp(v, 0.0f, 255.0f));
        }
    return p;
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // The largest single deviation, so one wrong pixel is enough to fail a test. Both planes must
    // have the same size.
    float d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

double rms(const std::vector<float>& a, const std::vector<float>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += double(a[i] - b[i]) * double(a[i] - b[i]);
    return std::sqrt(s / double(a.size()));
}

std::vector<float> oneplane(std::vector<float> in, int W, int H, int patch, int search, float k, float sigma, int block,
                            float* kernel = nullptr)
{
    // The fill of -1 lies outside the range of the input, so a pixel the filter leaves out stands
    // out in a comparison.
    std::vector<float> out(in.size(), -1.0f);
    // The kernel is switched on simply by passing one; it must hold (2 * patch + 1) squared
    // values.
    nlmeans(patch, search, kernel ? 1 : 0, kernel, block, k, sigma, in.data(), out.data(), W, H);
    return out;
}

std::vector<float> sliding(std::vector<float> in, int W, int H, int patch, int search, float k, float sigma)
{
    std::vector<float> out(in.size(), -1.0f);
    nlmeans_sliding_window(patch, search, k, sigma, in.data(), out.data(), W, H);
    return out;
}

// The three-plane form on three copies of one plane, its red answer.
std::vector<float> threeplane(std::vector<float> in, int W, int H, int patch, int search, float k, float sigma,
                              int block)
{
    std::vector<float> g = in, b = in, out_r(in.size()), out_g(in.size()), out_b(in.size());
    nlmeans_org(patch, search, 0, nullptr, block, k, sigma, sigma, sigma, in.data(), g.data(), b.data(), out_r.data(),
                out_g.data(), out_b.data(), W, H);
    // Equal planes with equal noise levels must give identical results, so returning the red plane
    // stands for all three.
    EXPECT_EQ(out_r, out_g);
    EXPECT_EQ(out_r, out_b);
    return out_r;
}

std::vector<float> bytes(const std::vector<float>& in, int W, int H, int patch, int search, float k, float sigma)
{
    std::vector<uint8_t> b(in.size()), out(in.size());
    // Takes whole values from 0 to 255, as ramp produces them; a fraction would be cut off here.
    for (size_t i = 0; i < in.size(); ++i) b[i] = uint8_t(in[i]);
    nlmeans_int(patch, search, k, sigma, b.data(), out.data(), W, H);
    return std::vector<float>(out.begin(), out.end());
}

} // namespace

TEST(NLMeansVariants, FormsThatComputeTheSameThingAgree)
{
    const int W = 23, H = 17;
    const std::vector<float> in = ramp(W, H, 14.0f, 4);
    // Patch radii 1 and 2 give sides of 3 and 5, and so kernels of 9 and 25 values.
    for (int patch : {1, 2}) {
        SCOPED_TRACE("patch " + std::to_string(patch));
        const int side = 2 * patch + 1;
        // Three equal planes are one plane (a step ramp, k = 0, so the three-plane spread does not
        // enter).
        for (int block : {0, 1})
            EXPECT_LT(maxDifference(threeplane(in, W, H, patch, 3, 0.0f, 12.0f, block),
                                    oneplane(in, W, H, patch, 3, 0.0f, 12.0f, block)),
                      1e-3f)
                << "block " << block;

        // Block aggregation is the sliding window's value with 15 % of the input mixed back.
        const std::vector<float> blocks = oneplane(in, W, H, patch, 3, 1.5f, 12.0f, 1);
        const std::vector<float> window = sliding(in, W, H, patch, 3, 1.5f, 12.0f);
        std::vector<float> mixed(in.size());
        // The 15 % is mixed in here because the sliding window returns its mean unmixed. With a
        // window value of 110 and an input of 100 the block form should give 93.5 + 15 = 108.5.
        for (size_t i = 0; i < in.size(); ++i) mixed[i] = 0.85f * window[i] + 0.15f * in[i];
        EXPECT_LT(maxDifference(blocks, mixed), 1e-2f);

        // A flat kernel weighs like none, and so does one without positive weight.
        std::vector<float> flat(size_t(side * side), 3.0f), zero(size_t(side * side), 0.0f);
        for (int block : {0, 1}) {
            const std::vector<float> plain = oneplane(in, W, H, patch, 3, 1.5f, 12.0f, block);
            // The weights are 3, not 1, which also shows that the scale of a kernel does not
            // matter.
            EXPECT_LT(maxDifference(oneplane(in, W, H, patch, 3, 1.5f, 12.0f, block, flat.data()), plain), 1e-3f);
            // Exact equality, since a kernel without positive weight must be ignored and not lead
            // to a division by its zero sum.
            EXPECT_EQ(oneplane(in, W, H, patch, 3, 1.5f, 12.0f, block, zero.data()), plain);
        }
        EXPECT_EQ(flat, std::vector<float>(size_t(side * side), 3.0f)) << "the caller's kernel is not changed";

        // Whole-number weights are the step ramp: the float form's mean, before the input is mixed
        // back, rounded.
        const std::vector<float> ramped = oneplane(in, W, H, patch, 3, 1.5f, 12.0f, 0);
        const std::vector<float> whole = bytes(in, W, H, patch, 3, 1.5f, 12.0f);
        // k = 0 closes the gap between full weight and none, which leaves a step. The byte form
        // was given k = 1.5 above and is still expected to match this, because it has no falling
        // part.
        const std::vector<float> stepFloat = oneplane(in, W, H, patch, 3, 0.0f, 12.0f, 0);
        for (size_t i = 0; i < in.size(); ++i) {
            // Undoes the mixing: a result of 108.5 from an input of 100 gives (108.5 - 15) / 0.85
            // = 110, the mean that the byte form rounds. Rounding to the nearest whole number
            // explains the 0.5 allowed below, and the small extra covers float error.
            const float mean = (stepFloat[i] - 0.15f * in[i]) / 0.85f;
            ASSERT_LE(std::fabs(whole[i] - mean), 0.5f + 1e-3f) << i;
        }
        // Guards the comparison above: if k made no difference on this input, matching the step
        // would say nothing about the byte form.
        EXPECT_NE(ramped, stepFloat) << "the falling part matters for the float forms";
    }
}

TEST(NLMeansVariants, ReduceTheNoiseOfARamp)
{
    const int W = 40, H = 30;
    const std::vector<float> clean = ramp(W, H, 0, 0), noisy = ramp(W, H, 12.0f, 9);
    // The error of the untouched input is the yardstick, measured after clamping and rounding, so
    // the limit follows the noise that is really there.
    const double before = rms(noisy, clean);
    struct Case {
        const char* name;
        std::vector<float> out;
    } cases[] = {
        {"pixelwise", oneplane(noisy, W, H, 1, 5, 1.5f, 12.0f, 0)},
        {"blocks", oneplane(noisy, W, H, 1, 5, 1.5f, 12.0f, 1)},
        {"three planes", threeplane(noisy, W, H, 1, 5, 1.5f, 12.0f, 0)},
        {"sliding window", sliding(noisy, W, H, 1, 5, 1.5f, 12.0f)},
        {"whole numbers", bytes(noisy, W, H, 1, 5, 1.5f, 12.0f)},
    };
    // The five forms share patch, search and noise settings and must each remove at least 40 % of
    // the error; the name tells which one failed.
    for (const Case& c : cases) EXPECT_LT(rms(c.out, clean), before * 0.6) << c.name << " from " << before;
}

// A flat picture stays flat, also when the patch and the window are larger than the picture; with
// no noise level nothing is alike enough and every form hands its input back.
TEST(NLMeansVariants, FlatStaysFlatAndNoNoiseLevelChangesNothing)
{
    // Patch radius 2 and search radius 3 span 5 and 7 pixels, more than the smaller pictures have
    // in either direction, so nearly all positions lie beyond an edge.
    for (auto [W, H] : {std::pair{12, 9}, std::pair{1, 1}, std::pair{1, 5}, std::pair{3, 2}}) {
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        const std::vector<float> flat(size_t(W) * H, 77.0f);
        for (const std::vector<float>& out :
             {oneplane(flat, W, H, 2, 3, 1.5f, 10.0f, 0), oneplane(flat, W, H, 2, 3, 1.5f, 10.0f, 1),
              threeplane(flat, W, H, 2, 3, 1.5f, 10.0f, 1), sliding(flat, W, H, 2, 3, 1.5f, 10.0f),
              bytes(flat, W, H, 2, 3, 1.5f, 10.0f)})
            EXPECT_LT(maxDifference(out, flat), 1e-4f);
    }
    const int W = 15, H = 11;
    const std::vector<float> noisy = ramp(W, H, 20.0f, 3);
    // With sigma 0 no pair counts, so there is no weight to divide by and the input must come back
    // bit for bit. The denoise function tested with strength 0 gives black in the same situation.
    EXPECT_EQ(oneplane(noisy, W, H, 1, 4, 1.5f, 0.0f, 1), noisy);
    EXPECT_EQ(threeplane(noisy, W, H, 1, 4, 1.5f, 0.0f, 0), noisy);
    EXPECT_EQ(sliding(noisy, W, H, 1, 4, 1.5f, 0.0f), noisy);
    EXPECT_EQ(bytes(noisy, W, H, 1, 4, 1.5f, 0.0f), noisy);
}
