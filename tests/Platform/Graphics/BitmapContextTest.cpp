#include "Graphics/BitmapContext.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
ImagePtr solid(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = a; px[i + 1] = r; px[i + 2] = g; px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}
}

TEST(BitmapContext, MakesZeroedArgbBitmaps)
{
    auto ctx = CreateARGBBitmapContext(3, 2);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->bytesPerRow(), 12);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(ctx->data()[i], 0);
    std::free(ctx->data());
    EXPECT_FALSE(CreateARGBBitmapContext(0, 5));
}

TEST(BitmapContext, DrawsScaledAndClippedKeepingUniformColour)
{
    auto ctx = CreateARGBBitmapContext(10, 10);
    ctx->drawImage(*solid(3, 7, 255, 10, 20, 30), QRectF(-2, 4, 20, 20));
    const uint8_t* p = ctx->data();
    EXPECT_EQ(p[(3 * 10 + 5) * 4], 0);          // above the rectangle: untouched
    const uint8_t* q = p + (6 * 10 + 5) * 4;     // inside
    EXPECT_EQ(q[0], 255);
    EXPECT_EQ(q[1], 10);
    EXPECT_EQ(q[2], 20);
    EXPECT_EQ(q[3], 30);
    std::free(ctx->data());
}

TEST(BitmapContext, ShrinkingAveragesAndHalfTransparentBlendsOver)
{
    // Two columns, black and white, shrunk to one pixel average to mid grey.
    std::vector<uint8_t> px = {255, 0, 0, 0, 255, 255, 255, 255};
    auto img = Image::fromPixels(px, 2, 1);
    auto out = resampleARGB(img->data(), 2, 1, 1, 1);
    EXPECT_NEAR(out[1], 128, 1);
    auto ctx = CreateARGBBitmapContext(1, 1);
    ctx->fillRect(QRectF(0, 0, 1, 1), 255, 200, 200, 200);
    ctx->drawImage(*solid(1, 1, 128, 0, 0, 128), QRectF(0, 0, 1, 1));
    EXPECT_EQ(ctx->data()[0], 255);
    EXPECT_NEAR(ctx->data()[1], 100, 1);
    EXPECT_NEAR(ctx->data()[3], 228, 1);
    std::free(ctx->data());
}

TEST(Image, CopiesWithOtherPropertiesShareThePixels)
{
    ImagePtr img = Image::fromPixels(std::vector<uint8_t>(16, 7), 2, 2);
    ImagePtr tagged = img->withProperties({{"Orientation", 1}});
    ImagePtr half = tagged->withPointSize(QSizeF(1, 1));
    EXPECT_EQ(tagged->data(), img->data());
    EXPECT_EQ(half->data(), img->data());
    EXPECT_TRUE(img->properties().isEmpty());
    EXPECT_EQ(half->properties().value("Orientation").toInt(), 1);
    EXPECT_EQ(half->size(), QSizeF(1, 1));
}

namespace {
// The resampler written the obvious way: weights per output sample, a sum per channel in tap
// order, the horizontal pass over every source row and then the vertical one.
std::vector<uint8_t> referenceResample(const uint8_t* src, int sw, int sh, int dw, int dh, Interpolation q)
{
    auto taps = [q](int n, int m) {
        std::vector<std::pair<int, std::vector<float>>> t(static_cast<size_t>(m));
        const double scale = double(n) / double(m);
        for (int i = 0; i < m; ++i) {
            auto& [first, w] = t[size_t(i)];
            if (q == Interpolation::None) {
                first = std::clamp(int((i + 0.5) * scale), 0, n - 1);
                w = {1.0f};
            } else if (scale > 1.0) {
                const double a = i * scale, b = (i + 1) * scale;
                first = int(std::floor(a));
                for (int s = first; s < std::min(n, int(std::ceil(b))); ++s)
                    w.push_back(float((std::min(b, double(s + 1)) - std::max(a, double(s))) / scale));
            } else {
                const double c = (i + 0.5) * scale - 0.5;
                const int s0 = int(std::floor(c));
                const int lo = std::clamp(s0, 0, n - 1), hi = std::clamp(s0 + 1, 0, n - 1);
                first = lo;
                w = lo == hi ? std::vector<float>{1.0f} : std::vector<float>{float(1.0 - (c - s0)), float(c - s0)};
            }
        }
        return t;
    };
    const auto tx = taps(sw, dw), ty = taps(sh, dh);
    std::vector<float> mid(size_t(dw) * sh * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < 4; ++c) {
                float acc = 0;
                for (size_t k = 0; k < tx[size_t(x)].second.size(); ++k)
                    acc += tx[size_t(x)].second[k] * src[(size_t(y) * sw + size_t(tx[size_t(x)].first) + k) * 4 + size_t(c)];
                mid[(size_t(y) * dw + size_t(x)) * 4 + size_t(c)] = acc;
            }
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int c = 0; c < 4; ++c)
                for (size_t k = 0; k < ty[size_t(y)].second.size(); ++k)
                    acc[c] += ty[size_t(y)].second[k] * mid[((size_t(ty[size_t(y)].first) + k) * dw + size_t(x)) * 4 + size_t(c)];
            uint8_t* o = out.data() + (size_t(y) * dw + size_t(x)) * 4;
            const int a = std::clamp(int(acc[0] + 0.5f), 0, 255);
            o[0] = uint8_t(a);
            for (int c = 1; c < 4; ++c) o[c] = uint8_t(std::clamp(int(acc[c] + 0.5f), 0, a));
        }
    return out;
}

// Colours up to their alpha, or with `overAlpha` any byte, which the resampler clamps to alpha.
ImagePtr noisePicture(int w, int h, unsigned seed, bool overAlpha = false)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t a = uint8_t(seed >> 24);
        px[i] = (seed & 0x100) ? 255 : a; // opaque and translucent pixels
        for (int c = 1; c < 4; ++c) px[i + size_t(c)] = uint8_t((seed >> (3 * c)) % (overAlpha ? 256u : unsigned(px[i]) + 1));
    }
    return Image::fromPixels(std::move(px), w, h);
}

// The picture drawn alone into a cleared bitmap of its target size: the resampled bytes.
std::vector<uint8_t> drawnAlone(const ImagePtr& img, int dw, int dh, Interpolation q, bool shared)
{
    auto ctx = CreateARGBBitmapContext(dw, dh);
    ctx->setInterpolationQuality(q);
    if (shared)
        ctx->drawSharedImage(img, QRectF(0, 0, dw, dh));
    else
        ctx->drawImage(*img, QRectF(0, 0, dw, dh));
    std::vector<uint8_t> out(ctx->data(), ctx->data() + size_t(dw) * dh * 4);
    std::free(ctx->data());
    return out;
}
} // namespace

TEST(BitmapContext, ResamplingGivesTheBytesOfTheObviousTwoPasses)
{
    struct Case { int sw, sh, dw, dh; };
    const Case cases[] = {{301, 203, 17, 11}, {64, 48, 64, 23}, {7, 5, 29, 31}, {90, 3, 31, 9}, {3, 90, 2, 200}, {1, 1, 5, 4},
                          // Many rows into one long row: the horizontal pass runs again for each tap.
                          {30, 700, 1000, 1}};
    for (const Case& c : cases)
        for (const auto& [q, overAlpha] : {std::pair{Interpolation::None, false}, {Interpolation::Low, false},
                                           {Interpolation::High, false}, {Interpolation::High, true}}) {
            const ImagePtr img = noisePicture(c.sw, c.sh, unsigned(c.sw * 31 + c.dh), overAlpha);
            // Blending onto transparent black leaves the resampled bytes as they are.
            const std::vector<uint8_t> expected = referenceResample(img->data(), c.sw, c.sh, c.dw, c.dh, q);
            EXPECT_EQ(drawnAlone(img, c.dw, c.dh, q, false), expected)
                << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " quality " << int(q);
            // Drawn one pixel up and left of the bitmap: clipped, the rest shifted.
            auto ctx = CreateARGBBitmapContext(c.dw, c.dh);
            ctx->setInterpolationQuality(q);
            ctx->drawImage(*img, QRectF(-1, -1, c.dw, c.dh));
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t want = (x < c.dw - 1 && y < c.dh - 1) ? expected[(size_t(y + 1) * c.dw + size_t(x + 1)) * 4 + size_t(k)] : 0;
                        ASSERT_EQ(ctx->data()[(size_t(y) * c.dw + size_t(x)) * 4 + size_t(k)], want) << x << "," << y;
                    }
            std::free(ctx->data());
        }
}

TEST(BitmapContext, APictureDrawnSmallAgainReusesItsCopyAndNeverAnother)
{
    ImagePtr a = noisePicture(120, 80, 1);
    const auto expected = drawnAlone(a, 30, 20, Interpolation::High, false);
    EXPECT_EQ(drawnAlone(a, 30, 20, Interpolation::High, true), expected);
    EXPECT_EQ(drawnAlone(a, 30, 20, Interpolation::High, true), expected);
    // Another size or quality of the same picture is its own copy.
    EXPECT_EQ(drawnAlone(a, 31, 20, Interpolation::High, true), drawnAlone(a, 31, 20, Interpolation::High, false));
    EXPECT_EQ(drawnAlone(a, 30, 20, Interpolation::None, true), drawnAlone(a, 30, 20, Interpolation::None, false));
    // A new picture of the same size, made after the first one went, is drawn from its own pixels.
    a.reset();
    const ImagePtr b = noisePicture(120, 80, 2);
    EXPECT_EQ(drawnAlone(b, 30, 20, Interpolation::High, true), drawnAlone(b, 30, 20, Interpolation::High, false));
    // A copy with other properties shares the pixels but is another record: drawn right too.
    const ImagePtr tagged = b->withProperties({{"Orientation", 1}});
    EXPECT_EQ(drawnAlone(tagged, 30, 20, Interpolation::High, true), drawnAlone(b, 30, 20, Interpolation::High, false));
}

namespace {
long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs in a child: a tall picture squeezed into one long row takes memory of the order of the
// row, not of the source's rows times the row. Answers the megabytes the peak grew by.
int growthSqueezingTallIntoOneLongRow()
{
    const ImagePtr tall = solid(4, 600, 255, 200, 100, 50);
    const long before = peakKilobytes();
    const std::vector<uint8_t> row = resampleARGB(tall->data(), 4, 600, 20000, 1);
    const long grown = (peakKilobytes() - before) / 1024;
    return row[4 * 12345 + 1] == 200 ? int(std::min(grown, 100L)) : 101;
}
}

TEST(BitmapContext, SqueezingATallPictureIntoOneLongRowTakesMemoryOfTheRowOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole source's rows at the row's width would be 190 MB of floats.
    EXPECT_EXIT(_exit(growthSqueezingTallIntoOneLongRow() < 40 ? 0 : 1), testing::ExitedWithCode(0), "");
}
