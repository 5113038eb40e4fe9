#include "UI/DisplayColor.h"
#include "support/IccProfiles.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
// The sRGB a colour of the wide profile should show as, clipped to bytes.
QColor expectedOnScreen(const QByteArray& profile, QColor c)
{
    const uint8_t in[3] = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
    double out[3];
    IccProfiles::toSrgb(profile, in, out);
    auto b = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return QColor(b(out[0]), b(out[1]), b(out[2]));
}

void expectNear(QColor got, QColor want, int tolerance, const char* what)
{
    EXPECT_NEAR(got.red(), want.red(), tolerance) << what;
    EXPECT_NEAR(got.green(), want.green(), tolerance) << what;
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << what;
}
}

TEST(DisplayColor, AWideProfilesColoursAreShownAsTheirSrgbValues)
{
    const QByteArray adobe = IccProfiles::adobeRgb();
    ASSERT_FALSE(adobe.isEmpty());
    const DisplayColor::TransformPtr t = DisplayColor::transformForProfile(adobe);
    ASSERT_NE(t, nullptr);
    // A sky as its file stores it, a muted green, a grey; the last one half transparent.
    const QColor colours[] = {QColor(34, 49, 81), QColor(90, 150, 110), QColor(128, 128, 128)};
    QImage img(4, 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int i = 0; i < 3; ++i) img.setPixel(i, 0, colours[i].rgba());
    img.setPixel(0, 1, qPremultiply(qRgba(90, 150, 110, 128)));
    DisplayColor::convert(t, img);
    for (int i = 0; i < 3; ++i) expectNear(img.pixelColor(i, 0), expectedOnScreen(adobe, colours[i]), 1, "opaque");
    // The sky is no longer its raw numbers.
    const QColor sky = img.pixelColor(0, 0);
    EXPECT_GT(std::abs(sky.red() - 34) + std::abs(sky.green() - 49) + std::abs(sky.blue() - 81), 10);
    // Transparency stays; colours keep within their alpha.
    const QRgb half = img.pixel(0, 1);
    EXPECT_EQ(qAlpha(half), 128);
    expectNear(QColor(qUnpremultiply(half)), expectedOnScreen(adobe, colours[1]), 3, "half transparent");
    EXPECT_EQ(img.pixel(3, 0), 0u);

    // Only the part asked for changes.
    QImage two(2, 1, QImage::Format_ARGB32_Premultiplied);
    two.fill(colours[0]);
    DisplayColor::convert(t, two, QRect(1, 0, 1, 1));
    EXPECT_EQ(two.pixelColor(0, 0), colours[0]);
    EXPECT_NE(two.pixelColor(1, 0), colours[0]);
}

TEST(DisplayColor, NoProfileSrgbOrAnUnreadableProfileChangesNothing)
{
    EXPECT_EQ(DisplayColor::transformForProfile({}), nullptr);
    EXPECT_EQ(DisplayColor::transformForProfile(IccProfiles::srgb()), nullptr);
    EXPECT_EQ(DisplayColor::transformForProfile(QByteArray("not a colour profile at all")), nullptr);
    QByteArray cut = IccProfiles::adobeRgb();
    cut.truncate(cut.size() / 2);
    EXPECT_EQ(DisplayColor::transformForProfile(cut), nullptr);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const QByteArray grey = IccProfiles::bytesOf(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(DisplayColor::transformForProfile(grey), nullptr);

    // The picture's profile decides what toScreen does, and going back to none stops it.
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(34, 49, 81));
    DisplayColor::setPictureProfile(IccProfiles::adobeRgb());
    QImage shown = img.copy();
    DisplayColor::toScreen(shown);
    EXPECT_NE(shown.pixel(0, 0), img.pixel(0, 0));
    DisplayColor::setPictureProfile({});
    shown = img.copy();
    DisplayColor::toScreen(shown);
    EXPECT_EQ(shown.pixel(0, 0), img.pixel(0, 0));
}
