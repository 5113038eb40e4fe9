// The row forms of the texture sampler and of the eight-neighbour mean give the bytes of the plain
// per-pixel arithmetic, channel by channel, at the edges too.
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/TextureRows.h"
#include "WorkingBitmapFixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>

namespace {

// The pointer carries tex_free as its deleter, so the texture is released even when an ASSERT
// leaves the test early.
std::shared_ptr<Texture> noiseTexture(int w, int h, unsigned seed)
{
    std::shared_ptr<Texture> t(tex_create_empty(w, h, 4), tex_free);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h * 4; ++i) t->data[i] = uint8_t(rng());
    return t;
}

// The tiled bilinear sample one channel at a time, as the sampler has always computed it.
uint32_t plainWrappedBilinear(const Texture& t, float u, float v, int first)
{
    // Only coordinates from 1 up wrap: 2.71 becomes 0.71 and 1.0 becomes 0. Negative ones do not
    // wrap but are held at 0, so −0.3 reads the first texel.
    auto wrap = [](float c) {
        if (c >= 1) c -= std::floor(c);
        return c >= 0 ? c : 0.0f;
    };
    // The lower index stops at n − 2 so that its neighbour exists, but the weight is still
    // measured from it and may exceed 1. With n = 37, a coordinate of 0.999999 gives f ≈ 37, i0 =
    // 35 and a weight near 2, which extrapolates past the last texel. An axis of one texel uses
    // index 0 twice with weight 0.
    auto axis = [](float f, int n, int& i0, int& i1, float& w) {
        i0 = i1 = 0;
        w = 0;
        if (n < 2) return;
        i0 = std::clamp(int(std::floor(f)), 0, n - 2);
        i1 = i0 + 1;
        w = f - float(i0);
    };
    int x0, x1, y0, y1;
    float wx, wy;
    axis(wrap(u) * float(t.width), t.width, x0, x1, wx);
    axis(wrap(v) * float(t.height), t.height, y0, y1, wy);
    auto at = [&](int x, int y) { return t.data + (size_t(y) * size_t(t.width) + size_t(x)) * 4; };
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        // A first channel of 0 reads bytes 0..2 of a texel and 1 reads bytes 1..3; either way the
        // first one read lands in the lowest byte of the result.
        const int k = first + c;
        const float value = (at(x0, y1)[k] * (1 - wx) + at(x1, y1)[k] * wx) * wy + (at(x0, y0)[k] * (1 - wx) + at(x1, y0)[k] * wx) * (1 - wy);
        // Extrapolation can leave the byte range, so the value is limited before the conversion to
        // int truncates it, and again to 0..255 afterwards.
        packed |= uint32_t(std::clamp(int(std::clamp(value, -1.0f, 256.0f)), 0, 255)) << (8 * c);
    }
    return packed;
}

} // namespace

TEST(RowKernels, TextureLinesGiveThePlainBilinearBytesAlongAndAcross)
{
    // Sizes with a single row or column and odd ones; coordinates at the edges, past them (the
    // last column's extrapolation) and wrapping.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 2}}) {
        const auto t = noiseTexture(w, h, unsigned(w * 100 + h));
        // Swapping rows and columns lets a vertical line be read along memory. The copy is
        // optional: columnLine is also called with a null one below and must give the same bytes.
        const auto transposed = texrows::transposedCopy(*t);
        ASSERT_TRUE(transposed);
        ASSERT_EQ(transposed->width, h);
        for (float u : {0.0f, 0.013f, 0.5f, 0.97f, 0.999999f, 1.0f, 2.71f, -0.3f}) {
            for (float v : {0.0f, 0.021f, 0.49f, 0.98f, 1.0f, 3.3f, -2.0f}) {
                for (int first : {0, 1}) {
                    const uint32_t want = plainWrappedBilinear(*t, u, v, first);
                    SCOPED_TRACE(testing::Message() << w << "x" << h << " u " << u << " v " << v << " channel " << first);
                    if (first == 0) EXPECT_EQ(tex_get_pixel_bilinear_rgba(t.get(), u, v), want);
                    else EXPECT_EQ(tex_get_pixel_bilinear_argb(t.get(), u, v), want);
                    // The axis list is built for a single position, whose coordinate comes from
                    // the callback, so entry 0 is the one to sample.
                    const auto along = texrows::wrappedAxes(w, 1, [&](int) { return u; });
                    EXPECT_EQ(texrows::rowLine(t.get(), v).sample(along[0], first), want);
                    const auto down = texrows::wrappedAxes(h, 1, [&](int) { return v; });
                    EXPECT_EQ(texrows::columnLine(t.get(), transposed.get(), u).sample(down[0], first), want) << "transposed copy";
                    EXPECT_EQ(texrows::columnLine(t.get(), nullptr, u).sample(down[0], first), want) << "down the columns";
                }
            }
        }
    }
    EXPECT_EQ(texrows::rowLine(nullptr, 0.5f).sample({}, 0), 0u) << "no texture reads 0";
}

TEST(RowKernels, NeighbourRingGivesThePlainMeanOfTheTapsInside)
{
    const int w = 23, h = 17;
    WorkingBitmapFixture bitmap(w, h);
    std::mt19937 rng(7);
    for (auto& b : bitmap.pixels) b = uint8_t(rng());
    // The order matters: float sums depend on the order of their terms, and the means are compared
    // exactly.
    constexpr int kTaps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (float r : {1.0f, 3.0f, 2.5f, 0.4f, 30.0f}) {
        for (int y = 0; y < h; ++y) {
            // One ring serves a whole row: y and the radius are fixed here, and only x changes
            // between calls.
            const BlurRing ring = BlurRing::ofBitmap(bitmap.src(), y, r);
            for (int x = 0; x < w; ++x) {
                // The taps in their order, each channel summed on its own.
                float s[3] = {0, 0, 0};
                int count = 0;
                for (const auto& o : kTaps) {
                    // The conversion truncates towards zero. With r = 0.4 and x = 0 the left tap,
                    // −0.4, becomes column 0 and counts as inside, whereas rounding down would
                    // have dropped it.
                    const int sx = int(float(o[0]) * r + float(x)), sy = int(float(o[1]) * r + float(y));
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    for (int c = 0; c < 3; ++c) s[c] += bitmap.pixels[(size_t(sy) * w + size_t(sx)) * 4 + 1 + size_t(c)] * 0.003921569f;
                    ++count;
                }
                // With a radius of 30 all eight taps miss the 23 × 17 picture, so the count is 0
                // and the mean has to be black.
                const float k = count ? 1.0f / float(count) : 0.0f;
                const rgb_t got = ring.mean(x), viaCall = do_blur(bitmap.src(), x, y, r);
                SCOPED_TRACE(testing::Message() << "r " << r << " at " << x << "," << y);
                // Comparing the raw bytes demands identical floats from the row form and the
                // single-pixel call.
                EXPECT_EQ(std::memcmp(&got, &viaCall, sizeof got), 0);
                EXPECT_EQ(got.r, s[0] * k);
                EXPECT_EQ(got.g, s[1] * k);
                EXPECT_EQ(got.b, s[2] * k);
            }
        }
    }
}

TEST(RowKernels, EdgeRingGivesThePlainSobelOfTheClampedTaps)
{
    const int w = 19, h = 13;
    WorkingBitmapFixture bitmap(w, h);
    std::mt19937 rng(11);
    for (auto& b : bitmap.pixels) b = uint8_t(rng());
    // Indices 0..2 are the row above, 3 and 4 the left and right neighbours, and 5..7 the row
    // below; the gradient sums rely on this numbering.
    constexpr int kTaps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (float r : {1.0f, 2.0f, 1.5f, 40.0f}) {
        for (int y = 0; y < h; ++y) {
            const EdgeRing ring(bitmap.src(), y, r);
            for (int x = 0; x < w; ++x) {
                int s[8];
                for (int i = 0; i < 8; ++i) {
                    // Unlike the mean, taps outside are moved to the nearest border pixel instead
                    // of being skipped, so there are always eight samples. A radius of 40 pushes
                    // each displaced tap onto a border.
                    const int sx = std::clamp(int(float(kTaps[i][0]) * r + float(x)), 0, w - 1);
                    const int sy = std::clamp(int(float(kTaps[i][1]) * r + float(y)), 0, h - 1);
                    const uint8_t* p = bitmap.pixels.data() + (size_t(sy) * w + size_t(sx)) * 4;
                    // Grey is the integer mean of bytes 1..3; byte 0 takes no part.
                    s[i] = (p[1] + p[2] + p[3]) / 3;
                }
                // Right minus left, then below minus above, with the middle neighbour counted
                // twice.
                const int gx = (s[2] + 2 * s[4] + s[7]) - (s[0] + 2 * s[3] + s[5]);
                const int gy = (s[5] + 2 * s[6] + s[7]) - (s[0] + 2 * s[1] + s[2]);
                // Each gradient can reach 4 × 255 = 1020, so any magnitude well above 255 ends at
                // 1.
                const float want = std::clamp(std::sqrt(float(gx * gx + gy * gy)) * 0.003921569f, 0.0f, 1.0f);
                EXPECT_EQ(ring.strength(x), want) << "r " << r << " at " << x << "," << y;
                EXPECT_EQ(do_edge_detection(bitmap.src(), x, y, false, r, 1, 1), want);
            }
        }
    }
}
