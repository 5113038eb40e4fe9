/*
 * Runs small pictures through the image graph and compares the rendered result with values worked
 * out by hand. Bytes go in as premultiplied ARGB with the top row first, pass through transforms,
 * filters, kernels or an accumulator, and come out of a context as bytes or floats. Graph
 * coordinates run upwards from the lower left, so the sampling helper turns the rendered rows
 * round before a pixel is looked up. Expected colours are premultiplied fractions from 0 to 1.
 * Filters and kernels are fetched by name, so a test that brings its own has to register it first.
 */
#include "CoreImage/CIContext.h"
#include "CoreImage/CIFilter.h"
#include "CoreImage/CIImageAccumulator.h"
#include "CoreImage/CIKernel.h"
#include <gtest/gtest.h>

namespace {

// A picture from rows of ARGB bytes, top row first.
ImagePtr argbImage(int w, int h, std::vector<uint8_t> px)
{
    return Image::fromPixels(std::move(px), w, h);
}

// Samples of `image` over `r`, lowest row first.
std::vector<float> samples(const CIImagePtr& image, const PixelRect& r)
{
    std::vector<float> out(r.area() * 4);
    // The row stride is in bytes: four floats of four bytes make 16 for each pixel.
    CIContext().render(image, out.data(), r.width * 16, r, kCIFormatRGBAf);
    // The context writes the highest row first; turn it back so index y is row r.y + y.
    std::vector<float> up(out.size());
    // With a height of 3, y = 0 takes rendered row 2 and y = 2 takes rendered row 0.
    for (int y = 0; y < r.height; ++y)
        std::copy_n(out.data() + size_t(r.height - 1 - y) * r.width * 4, r.width * 4, up.data() + size_t(y) * r.width * 4);
    return up;
}

// Takes x and y in graph coordinates and subtracts the origin of r, which must be the rectangle
// the samples were made with. For r = {-1, 0, 3, 2}, pixel (1, 0) starts at float (0 × 3 + 2) × 4
// = 8. The point has to lie inside r, as nothing here checks it.
void expectPixel(const std::vector<float>& s, const PixelRect& r, int x, int y, CIPixel want, float tol = 1e-5f)
{
    const float* p = s.data() + (size_t(y - r.y) * r.width + (x - r.x)) * 4;
    EXPECT_NEAR(p[0], want.r, tol) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], want.g, tol) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], want.b, tol) << "blue at " << x << "," << y;
    EXPECT_NEAR(p[3], want.a, tol) << "alpha at " << x << "," << y;
}

float v(int byte) { return float(byte) / 255.0f; }

// The colour must already be premultiplied: half-transparent red is 128, 128, 0, 0.
CIImagePtr solidCIImage(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {a, r, g, b});
    return CIImage::imageWithImage(argbImage(w, h, px));
}

} // namespace

TEST(CoreImage, PictureRowsAreFlippedIntoYUpSpaceAndBack)
{
    // Top row: red, green; bottom row: blue, half-transparent white.
    ImagePtr img = argbImage(2, 2, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 128, 128, 128});
    CIImagePtr ci = CIImage::imageWithImage(img);
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->extent(), QRectF(0, 0, 2, 2));
    // Starts one column left of the picture, so that a point outside the extent can be sampled
    // too.
    PixelRect r{-1, 0, 3, 2};
    auto s = samples(ci, r);
    expectPixel(s, r, 0, 0, {0, 0, 1, 1});           // bottom-left: blue
    expectPixel(s, r, 1, 0, {v(128), v(128), v(128), v(128)});
    expectPixel(s, r, 0, 1, {1, 0, 0, 1});           // top-left: red
    expectPixel(s, r, -1, 1, {0, 0, 0, 0});          // outside the extent
    ImagePtr back = CIContext().createImage(ci, ci->extent());
    ASSERT_TRUE(back);
    // The match is exact, including the half-transparent pixel, so the way through floats must not
    // lose a single step.
    EXPECT_EQ(back->pixels(), img->pixels());
    EXPECT_FALSE(CIImage::imageWithImage(nullptr));
}

TEST(CoreImage, ContextRendersLargePicturesInBandsExactly)
{
    const int w = 301, h = 203;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // The factor 7 is odd, so alpha runs through all 256 values before it repeats.
        uint8_t a = uint8_t((i / 4) * 7 % 256);
        px[i] = a;
        // Taking the remainder by a + 1 keeps each colour at or below alpha, as premultiplied data
        // requires. Pixel 10 has alpha 70, red 10 and green 30. The unsigned 1 widens the sum, so
        // alpha 255 divides by 256 and not by zero.
        px[i + 1] = uint8_t((i / 4) % (a + 1u));
        px[i + 2] = uint8_t((i / 4 * 3) % (a + 1u));
        px[i + 3] = a;
    }
    ImagePtr img = argbImage(w, h, px);
    ImagePtr back = CIContext().createImage(CIImage::imageWithImage(img), QRectF(0, 0, w, h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels(), img->pixels());

    // A part of it: the buffer's first row is the highest row of the bounds.
    std::vector<uint8_t> part(3 * 2 * 4);
    // The stride is 12 bytes for three pixels. Bounds y 0 to 2 cover the two lowest rows, which
    // are picture rows 201 and 202, and row 201 is written first.
    CIContext().render(CIImage::imageWithImage(img), part.data(), 12, {10, 0, 3, 2});
    EXPECT_EQ(0, std::memcmp(part.data(), img->data() + (size_t(h - 2) * w + 10) * 4, 12));
    EXPECT_EQ(0, std::memcmp(part.data() + 12, img->data() + (size_t(h - 1) * w + 10) * 4, 12));
}

TEST(CoreImage, ColorMatrixWorksOnUnpremultipliedColour)
{
    // One half-transparent pixel (A 128, R 64, G 32, B 0) and one transparent pixel.
    CIImagePtr in = CIImage::imageWithImage(argbImage(2, 1, {128, 64, 32, 0, 0, 0, 0, 0}));
    CIFilterPtr f = CIFilter::filterWithName("CIColorMatrix");
    ASSERT_TRUE(f);
    f->setValue(ciValue(in), "inputImage");
    PixelRect r{0, 0, 2, 1};

    // Defaults leave the picture as it is.
    auto same = samples(f->outputImage(), r);
    expectPixel(same, r, 0, 0, {v(64), v(32), 0, v(128)});

    // The opaque matrix: colour kept, alpha 1; a transparent pixel becomes opaque black.
    f->setValue(QVariant::fromValue(CIVector(0, 0, 0, 0)), "inputAVector");
    f->setValue(QVariant::fromValue(CIVector(0, 0, 0, 1)), "inputBiasVector");
    auto opaque = samples(f->outputImage(), r);
    // Dividing by alpha gives 64 / 128 = 0.5 and 32 / 128 = 0.25; with the new alpha of 1,
    // premultiplying changes nothing.
    expectPixel(opaque, r, 0, 0, {0.5f, 0.25f, 0, 1});
    expectPixel(opaque, r, 1, 0, {0, 0, 0, 1});

    // Mixing rows: r' = 0.5 r + 0.5 g, g' = b + 0.2, b' = a, a' = 0.5 a, then premultiplied.
    f->setDefaults();
    f->setValue(QVariant::fromValue(CIVector(0.5, 0.5, 0, 0)), "inputRVector");
    f->setValue(QVariant::fromValue(CIVector(0, 0, 1, 0)), "inputGVector");
    f->setValue(QVariant::fromValue(CIVector(0, 0, 0, 1)), "inputBVector");
    f->setValue(QVariant::fromValue(CIVector(0, 0, 0, 0.5)), "inputAVector");
    f->setValue(QVariant::fromValue(CIVector(0, 0.2, 0, 0)), "inputBiasVector");
    // The new alpha is half the old one, about 0.251, and every colour below is multiplied by it.
    const float a = v(128) * 0.5f;
    // Reads the result through the key this time, which has to lead to the same image as
    // outputImage().
    auto mixed = samples(f->valueForKey("outputImage").value<CIImagePtr>(), r);
    // Red is 0.5 × 0.5 + 0.5 × 0.25 = 0.375, green is 0 + 0.2 from the bias, and blue is the old
    // alpha.
    expectPixel(mixed, r, 0, 0, {0.375f * a, 0.2f * a, v(128) * a, a});
    EXPECT_EQ(f->outputImage()->extent(), QRectF(0, 0, 2, 1));

    // An empty value clears the input, and the filter then yields a null image instead of failing.
    f->setValue(QVariant(), "inputImage");
    EXPECT_FALSE(f->outputImage());
}

TEST(CoreImage, AffineTransformInterpolatesAndAverages)
{
    // One row: A = opaque white, B = opaque grey 0.2.
    CIImagePtr in = CIImage::imageWithImage(argbImage(2, 1, {255, 255, 255, 255, 255, 51, 51, 51}));
    CIFilterPtr f = CIFilter::filterWithName("CIAffineTransform");
    ASSERT_TRUE(f);
    f->setValue(ciValue(in), "inputImage");
    const float A = 1.0f, B = 0.2f;

    // Enlarging by 2: linear between pixel centres, fading to transparent past the edge.
    f->setValue(QVariant::fromValue(AffineTransform::scale(2, 2)), "inputTransform");
    CIImagePtr up = f->outputImage();
    EXPECT_EQ(up->extent(), QRectF(0, 0, 4, 2));
    PixelRect r{0, 0, 4, 2};
    auto s = samples(up, r);
    // The centre of output pixel 0 is 0.5, which maps back to 0.25, a quarter pixel short of the
    // centre of A. So A weighs 0.75 and the transparent outside 0.25 on each axis.
    const float e0 = 0.75f * 0.75f; // both axes fade at the corner pixel
    expectPixel(s, r, 0, 0, {e0 * A, e0 * A, e0 * A, e0});
    // Output centre 1.5 maps back to 0.75, a quarter of the way from A to B: 0.75 + 0.05 = 0.8.
    // The remaining factor of 0.75 is the fade in y, which lowers alpha as well.
    const float x1 = 0.75f * A + 0.25f * B;
    expectPixel(s, r, 1, 0, {0.75f * x1, 0.75f * x1, 0.75f * x1, 0.75f});
    // Output centre 2.5 maps back to 1.25, three quarters of the way to B: 0.25 + 0.15 = 0.4.
    const float x2 = 0.25f * A + 0.75f * B;
    expectPixel(s, r, 2, 1, {0.75f * x2, 0.75f * x2, 0.75f * x2, 0.75f});

    // Whole-pixel translation moves pixels exactly.
    f->setValue(QVariant::fromValue(AffineTransform::translation(1, 2)), "inputTransform");
    CIImagePtr moved = f->outputImage();
    EXPECT_EQ(moved->extent(), QRectF(1, 2, 2, 1));
    PixelRect m{0, 0, 3, 3};
    auto ms = samples(moved, m);
    expectPixel(ms, m, 1, 2, {A, A, A, 1});
    expectPixel(ms, m, 2, 2, {B, B, B, 1});
    expectPixel(ms, m, 0, 2, {0, 0, 0, 0});
    expectPixel(ms, m, 1, 0, {0, 0, 0, 0});

    // Quarter turn: (x, y) → (−y, x); the row becomes a column left of the origin.
    f->setValue(QVariant::fromValue(AffineTransform{0, 1, -1, 0, 0, 0}), "inputTransform");
    CIImagePtr turned = f->outputImage();
    EXPECT_EQ(turned->extent(), QRectF(-1, 0, 1, 2));
    PixelRect t{-1, 0, 1, 2};
    auto ts = samples(turned, t);
    // A covers 0 to 1 on both axes, so it lands on x from -1 to 0 and y from 0 to 1, with B
    // directly above it.
    expectPixel(ts, t, -1, 0, {A, A, A, 1});
    expectPixel(ts, t, -1, 1, {B, B, B, 1});

    // Halving averages each 2 × 2 block.
    ImagePtr four = argbImage(4, 2, {255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255,
                                     255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0});
    f->setValue(ciValue(CIImage::imageWithImage(four)), "inputImage");
    f->setValue(QVariant::fromValue(AffineTransform::scale(0.5, 0.5)), "inputTransform");
    PixelRect h{0, 0, 2, 1};
    auto hs = samples(f->outputImage(), h);
    // The left block holds three red pixels and one black, all opaque, so red is 3/4 and alpha 1.
    expectPixel(hs, h, 0, 0, {0.75f, 0, 0, 1});
    // The right block holds one blue, one green and two transparent pixels. Averaging
    // premultiplied values gives 1/4 each for green and blue, and 1/2 for alpha.
    expectPixel(hs, h, 1, 0, {0, 0.25f, 0.25f, 0.5f});
}

TEST(CoreImage, BlendWithMaskMixesByTheMaskGrey)
{
    CIImagePtr red = solidCIImage(2, 1, 255, 255, 0, 0);
    CIImagePtr blue = solidCIImage(3, 1, 255, 0, 0, 255);
    // White, then grey 51 (0.2); the mask ends before the third pixel.
    CIImagePtr mask = CIImage::imageWithImage(argbImage(2, 1, {255, 255, 255, 255, 255, 51, 51, 51}));
    CIFilterPtr f = CIFilter::filterWithName("CIBlendWithMask");
    ASSERT_TRUE(f);
    f->setValue(ciValue(red), "inputImage");
    f->setValue(ciValue(blue), "inputBackgroundImage");
    f->setValue(ciValue(mask), "inputMaskImage");
    CIImagePtr out = f->outputImage();
    // The result is as wide as the background, although the input and the mask are both only two
    // pixels wide.
    EXPECT_EQ(out->extent(), QRectF(0, 0, 3, 1));
    PixelRect r{0, 0, 3, 1};
    auto s = samples(out, r);
    expectPixel(s, r, 0, 0, {1, 0, 0, 1});
    // Mask grey 0.2 takes a fifth of the red and four fifths of the blue.
    expectPixel(s, r, 1, 0, {0.2f, 0, 0.8f, 1});
    expectPixel(s, r, 2, 0, {0, 0, 1, 1}); // no mask: the background
    f->setValue(QVariant(), "inputImage");
    EXPECT_FALSE(f->outputImage());
}

TEST(CoreImage, AccumulatorKeepsSixteenBitSnapshots)
{
    CIImagePtr grey = CIImage::imageWithImage(argbImage(2, 1, {255, 51, 51, 51, 128, 64, 0, 0}));
    CIImageAccumulator acc(QRectF(0, 0, 2, 1), kCIFormatRGBA16);
    acc.setImage(grey);
    CIImagePtr first = acc.image();
    EXPECT_EQ(first->extent(), QRectF(0, 0, 2, 1));
    PixelRect r{0, 0, 2, 1};
    auto s = samples(first, r);
    // Half a step of a 16-bit channel, about 0.0000076, is the most that correct rounding can be
    // off.
    const float tol = 0.5f / 65535.0f;
    expectPixel(s, r, 0, 0, {0.2f, 0.2f, 0.2f, 1}, tol);
    expectPixel(s, r, 1, 0, {v(64), 0, 0, v(128)}, tol);

    // Only the second pixel lies in this rectangle, so the first must keep its earlier grey.
    acc.setImage(solidCIImage(2, 1, 255, 255, 255, 255), QRectF(1, 0, 1, 1));
    auto later = samples(acc.image(), r);
    expectPixel(later, r, 0, 0, {0.2f, 0.2f, 0.2f, 1}, tol);
    expectPixel(later, r, 1, 0, {1, 1, 1, 1}, tol);
    auto old = samples(first, r);
    expectPixel(old, r, 1, 0, {v(64), 0, 0, v(128)}, tol); // taken before, unchanged

    // Rendered through the context, a flattened picture gives back its bytes.
    ImagePtr bytes = CIContext().createImage(first, first->extent());
    // The 16-bit rounding error is far below half a byte step, so every byte comes back exactly.
    EXPECT_EQ(bytes->pixels(), (std::vector<uint8_t>{255, 51, 51, 51, 128, 64, 0, 0}));
}

TEST(CoreImage, KernelsByNameReadTheirNeighbours)
{
    // Out = the left neighbour scaled by the first argument.
    CIKernel::registerKernel(std::make_shared<CIKernel>(
        "TestShiftRight", 1,
        [](const CISampler* s, const float* args, QPointF d) {
            // d is the output point, so reading one to its left moves the picture one pixel to the
            // right.
            CIPixel p = s[0].sample({d.x() - 1, d.y()});
            return CIPixel{p.r * args[0], p.g * args[0], p.b * args[0], p.a * args[0]};
        },
        1));
    CIKernelPtr k = CIKernel::kernelWithName("TestShiftRight");
    ASSERT_TRUE(k);
    EXPECT_FALSE(CIKernel::kernelWithName("NoSuchKernel"));
    CIImagePtr in = CIImage::imageWithImage(argbImage(2, 1, {255, 255, 255, 255, 255, 51, 51, 51}));
    // The kernel was registered for one input, and an empty list gives a null image.
    EXPECT_FALSE(k->applyWithExtent(in->extent(), {}, {0.5f})); // wrong input count
    CIImagePtr out = k->applyWithExtent(QRectF(0, 0, 3, 1), {in}, {0.5f});
    ASSERT_TRUE(out);
    PixelRect r{0, 0, 4, 1};
    auto s = samples(out, r);
    // Output pixel 0 reads x = -1, which lies outside the input and counts as transparent.
    expectPixel(s, r, 0, 0, {0, 0, 0, 0});
    expectPixel(s, r, 1, 0, {0.5f, 0.5f, 0.5f, 0.5f});
    // Output pixel 2 reads the grey pixel: 0.2 × 0.5 = 0.1, with alpha halved to 0.5.
    expectPixel(s, r, 2, 0, {0.1f, 0.1f, 0.1f, 0.5f});
    expectPixel(s, r, 3, 0, {0, 0, 0, 0}); // outside the kernel's extent
}

TEST(CoreImage, FilterRegistryMakesFiltersByName)
{
    EXPECT_FALSE(CIFilter::filterWithName("NoSuchFilter"));
    // Filter that scales its input in x only, by a factor held among its values. A null input
    // gives a null output, so the caller can chain it without a check of its own.
    class Half : public CIFilter {
    public:
        CIImagePtr outputImage() const override
        {
            CIImagePtr in = imageForKey("inputImage");
            return in ? in->imageByApplyingTransform(AffineTransform::scale(valueForKey("inputScale").toDouble(), 1)) : nullptr;
        }
        void setDefaults() override { m_values["inputScale"] = 0.5; }
    };
    // The factory makes a new object on each call, so values set on one filter do not reach
    // another.
    CIFilter::registerFilterName("TestHalf", [](const QString&) { return std::make_shared<Half>(); },
                                 {{kCIAttributeFilterDisplayName, "TestHalf"}});
    CIFilterPtr f = CIFilter::filterWithName("TestHalf");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name(), "TestHalf");
    EXPECT_EQ(f->attributes().value(kCIAttributeFilterDisplayName).toString(), "TestHalf");
    f->setValue(ciValue(solidCIImage(4, 2, 255, 0, 0, 0)), "inputImage");
    // The width is 4 × 0.5 = 2 and the height stays 2. The test never sets inputScale, so the
    // default must have been filled in during the lookup.
    EXPECT_EQ(f->outputImage()->extent(), QRectF(0, 0, 2, 2));
    EXPECT_TRUE(CIFilter::filterNames().contains("CIBlendWithMask"));
}

TEST(CoreImage, DrawImagePlacesByLowerLeftAndBlends)
{
    auto ctx = CreateARGBBitmapContext(3, 2);
    ASSERT_TRUE(ctx);
    ctx->fillRect(QRectF(0, 0, 3, 2), 255, 0, 0, 255); // opaque blue
    // A half-transparent red pixel drawn at y-up (2, 0): the bitmap's bottom-right pixel.
    CIImagePtr red = solidCIImage(1, 1, 128, 128, 0, 0);
    CIContext().drawImage(red, QRectF(2, 0, 1, 1), red->extent(), *ctx);
    // Graph row 0 is the lower of two bitmap rows, which gives byte (1 × 3 + 2) × 4 = 20. This
    // holds only while the context packs its rows without padding.
    const uint8_t* p = ctx->data() + (1 * 3 + 2) * 4;
    // Source alpha 128 plus the 127 left of the opaque blue makes 255 again.
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 127); // 255 × (1 − 128/255)
    EXPECT_EQ(ctx->data()[3], 255); // top-left untouched
    // The test frees the bitmap memory itself, so this has to stay after the last read, and the
    // context must not be drawn into afterwards.
    std::free(ctx->data());
}

TEST(CoreImage, ShrinkingInBandsAveragesEveryBlock)
{
    // Large enough for several bands on several threads, whose scratch memory is reused.
    const int w = 256, h = 192;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t((x * 7 + y * 3) % 256);
            p[2] = uint8_t((x * y) % 256);
            // A checkerboard: each 4 × 4 block has eight pixels at 255, so its blue average is
            // 127.5, right between two bytes.
            p[3] = uint8_t((x + y) % 2 ? 255 : 0);
        }
    CIImagePtr in = CIImage::imageWithImage(argbImage(w, h, px));
    CIImagePtr small = in->imageByApplyingTransform(AffineTransform::scale(0.25, 0.25));
    // The second round renders the same graph again, when scratch memory from the first may be in
    // use.
    for (int round = 0; round < 2; ++round) {
        ImagePtr out = CIContext().createImage(small, small->extent());
        ASSERT_TRUE(out);
        ASSERT_EQ(out->pixelWidth(), w / 4);
        bool same = true;
        for (int y = 0; y < h / 4 && same; ++y)
            for (int x = 0; x < w / 4 && same; ++x)
                for (int c = 1; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx) sum += px[(size_t(y * 4 + dy) * w + (x * 4 + dx)) * 4 + size_t(c)];
                    // The sum covers 16 source pixels. Rows need no turning here, as both byte
                    // pictures start with the top row.
                    int want = int(std::lround(sum / 16.0));
                    int got = out->data()[(size_t(y) * (w / 4) + x) * 4 + size_t(c)];
                    // One step of difference is allowed for rounding: 127.5 becomes 128 here,
                    // while a float just below it would give 127.
                    if (std::abs(got - want) > 1) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << " not " << want;
                        // Stops both pixel loops after this pixel, so that one fault does not
                        // print thousands of messages. Its remaining channels are still compared.
                        same = false;
                    }
                }
    }
}
