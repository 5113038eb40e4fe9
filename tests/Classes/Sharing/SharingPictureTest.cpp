/*
 * Checks the parts of sharing that need neither a server nor a window: the sizes offered for a
 * picture, scaling and JPEG encoding, and the reading and building of login addresses. Two tests
 * run through tables of inputs and expected results, so a new case is one more row. The pictures
 * come from solidPicture, whose single known colour lets a decoded pixel be compared by number.
 */
#include "Sharing/CallbackURL.h"
#include "Sharing/SharingPicture.h"
#include "SharingFixture.h"
#include <QImage>

TEST(SharingPicture, OffersTheSizesBelowTheLongSide)
{
    struct Case {
        int w, h;
        QStringList titles;
    };
    // The picture's own size comes first, then the long sides 1600, 1280, 1024, 800 and 640 as far
    // as they are smaller. Titles cut fractions off: 1000 x 1280 / 1601 is 799.5 and shows as 799.
    // In the second row the height is the long side, so 1000 x 1600 / 3000 gives a width of 533.
    const Case cases[] = {
        {1601, 1000, {"1601 x 1000", "1600 x 999", "1280 x 799", "1024 x 639", "800 x 499", "640 x 399"}},
        {1000, 3000, {"1000 x 3000", "533 x 1600", "426 x 1280", "341 x 1024", "266 x 800", "213 x 640"}},
        {1600, 900, {"1600 x 900", "1280 x 720", "1024 x 576", "800 x 450", "640 x 360"}},
        {640, 480, {"640 x 480"}},
        {300, 500, {"300 x 500"}},
    };
    for (const Case& c : cases) {
        QStringList titles;
        for (const QSizeF& s : SharingPicture::possibleResolutions(c.w, c.h)) titles << SharingPicture::resolutionTitle(s);
        EXPECT_EQ(titles, c.titles) << c.w << "x" << c.h;
    }
    // The short side is kept unrounded.
    EXPECT_DOUBLE_EQ(SharingPicture::possibleResolutions(1601, 1000)[1].height(), 1000.0 / (1601.0 / 1600.0));
}

TEST(SharingPicture, EncodesJpegAtFullQualityAndScales)
{
    const ImagePtr picture = solidPicture(120, 80);
    const QByteArray jpeg = QDExtesions::dataFromNSImage(picture);
    // FF D8 are the first two bytes of a JPEG file.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(120, 80));
    // Full quality: a flat colour comes back within a level or two.
    EXPECT_NEAR(qRed(decoded.pixel(60, 40)), 200, 2);
    EXPECT_NEAR(qBlue(decoded.pixel(60, 40)), 40, 2);
    EXPECT_TRUE(QDExtesions::dataFromNSImage(nullptr).isEmpty());

    // The size is given in pixels and its fraction is dropped, so 42.6 becomes 42. The scale of
    // 2.0 then halves the reported size: 64 x 42 pixels are 32 x 21 points.
    const ImagePtr small = SharingPicture::imageAtSize(picture, QSizeF(64, 42.6), 2.0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 64);
    EXPECT_EQ(small->pixelHeight(), 42);
    EXPECT_EQ(small->size(), QSizeF(32, 21));
}

TEST(SharingPicture, FlickrFitsLargePicturesIn2048Points)
{
    const ImagePtr wide = solidPicture(3000, 2000);
    const ImagePtr fitted = SharingPicture::flickrUploadImage(wide);
    ASSERT_TRUE(fitted);
    // The factor is 2048 / 3000, which makes the height 1365.33, cut to 1365.
    EXPECT_EQ(fitted->size(), QSizeF(2048, 1365));
    const ImagePtr square = solidPicture(2048, 2048);
    // With no side above 2048 the same picture object comes back, not a new one.
    EXPECT_EQ(SharingPicture::flickrUploadImage(square), square);
}

TEST(CallbackURL, ParsesLoginCallbacksSplitBeforeDecoding)
{
    const QByteArray base = "lumivane://callback";
    struct Case {
        QByteArray address;
        bool parses;
        QString token, verifier;
    };
    const Case cases[] = {
        {"lumivane://callback?oauth_token=t1&oauth_verifier=v1", true, "t1", "v1"},
        {"lumivane://callback?x=1&oauth_verifier=v1&oauth_token=t1&y", true, "t1", "v1"},
        // An encoded "&" or "=" stays inside its value.
        {"lumivane://callback?oauth_token=a%26oauth_verifier%3Dforged&oauth_verifier=v", true, "a&oauth_verifier=forged", "v"},
        {"lumivane://callback?oauth_token=t1&oauth_token=t2&oauth_verifier=v", true, "t2", "v"},
        {"other://callback?oauth_token=t1&oauth_verifier=v1", false, {}, {}},
        {"lumivane://callback?", false, {}, {}},
        {"lumivane://callback?oauth_token=t1", false, {}, {}},
        {"lumivane://callback?oauth_token=t1&oauth_verifier=", false, {}, {}},
        {"lumivane://callback?oauth_token=t1&oauth_verifier", false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto r = CallbackURL::extractFromCallbackURL(c.address, base);
        // A wrong verdict ends the whole test, so later rows are not tried. Rows that must not
        // parse have no result to read and stop here.
        ASSERT_EQ(bool(r), c.parses) << c.address.constData();
        if (r) {
            EXPECT_EQ(r->token, c.token);
            EXPECT_EQ(r->verifier, c.verifier);
        }
    }
}

TEST(CallbackURL, ReadsRedirectValuesAndBuildsAddresses)
{
    // Split first: a token holding an encoded "&" is not cut short, and no pair is invented.
    EXPECT_EQ(CallbackURL::valueFromURL("http://x/#access_token=EA%26B%3D1&expires_in=5", "access_token"), QString("EA&B=1"));
    EXPECT_EQ(CallbackURL::valueFromURL("http://x/#state=s&x=a%26access_token%3Dforged", "access_token"), std::nullopt);
    // A bare query string is enough; scheme and host may be absent.
    EXPECT_EQ(CallbackURL::valueFromURL("?access_token=q&state=s", "state"), QString("s"));
    EXPECT_EQ(CallbackURL::valueFromURL("http://x/", "access_token"), std::nullopt);

    const QUrl u = CallbackURL::urlByAddingParameters(QUrl("https://g.example/oauth/authorize"),
                                                      {{"redirect_uri", "http://127.0.0.1:5/callback?a=b&c"}, {"scope", "a+b"}});
    // Inside a value "&" must become %26 or it would start a new parameter, and "+" must become
    // %2B because form decoding reads a plain "+" as a space.
    EXPECT_EQ(u.toEncoded(), "https://g.example/oauth/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback%3Fa%3Db%26c&scope=a%2Bb");
    EXPECT_EQ(CallbackURL::urlByAddingParameters(QUrl("https://g.example/p?x=1"), {{"y", "2"}}).toEncoded(), "https://g.example/p?x=1&y=2");

    for (const char* ok : {"1234567890", "my-blog", "a_b.c"}) EXPECT_TRUE(CallbackURL::isSafePathComponent(ok)) << ok;
    // A single dot, dash or underscore inside a name passes above, but a leading dash or two dots
    // in a row do not.
    for (const char* bad : {"", "../me", "a/b", "x?y", "a b", "%2e%2e", "-x", "a..b"}) EXPECT_FALSE(CallbackURL::isSafePathComponent(bad)) << bad;
}
