#include "Graphics/ImageScaleDown.h"
#include <gtest/gtest.h>

namespace {

constexpr double kCap = 32000000.0;

TEST(ImageScaleDown, SizesAroundTheCap)
{
    struct Case { int w, h; bool scaled; int sw, sh; };
    const Case cases[] = {
        {8000, 4000, false, 8000, 4000}, // exactly the cap
        {8001, 4000, true, 7999, 3999},
        {4000, 8001, true, 3999, 7999},
        {10000, 8000, true, 6323, 5058},
        {6000, 6000, true, 5655, 5655},
        {100, 100, false, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(imageNeedsScaleDown(c.w, c.h, kCap), c.scaled);
        const QSize s = scaledDownImageSize(c.w, c.h, kCap);
        EXPECT_EQ(s, QSize(c.sw, c.sh));
        EXPECT_LE(double(s.width()) * s.height(), kCap);
    }
}

TEST(ImageScaleDown, ScalesThePixelsAndKeepsTheProperties)
{
    // The same computation at a small cap keeps the pictures small.
    std::vector<uint8_t> px(101 * 50 * 4, 0);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 200;
    ImagePtr img = Image::fromPixels(px, 101, 50)->withProperties({{"Depth", 8}});
    ImagePtr small = scaleDownImage(img, 5000);
    ASSERT_TRUE(small);
    EXPECT_EQ(QSize(small->pixelWidth(), small->pixelHeight()), scaledDownImageSize(101, 50, 5000));
    EXPECT_EQ(small->pixelWidth(), 99); // floor(sqrt(101 / 50 × 5000)) − 1
    EXPECT_EQ(small->properties().value("Depth").toInt(), 8);
    EXPECT_EQ(small->data()[1], 200);
    EXPECT_EQ(scaleDownImage(img, 1e9), img);
    EXPECT_FALSE(scaleDownImage(nullptr, 5000));
}

} // namespace
