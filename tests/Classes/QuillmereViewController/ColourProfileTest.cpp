// A photo tagged with a colour profile other than sRGB: the editor shows it in the screen's
// colours and keeps its own values and profile for effects and saving.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Graphics/ImageFile.h"
#include "QDImageView/QDImageView.h"
#include "support/IccProfiles.h"

namespace {
class ColourProfileTest : public EditorFixture<> {
protected:
    // A 64 × 48 picture of one colour, as its file stores it, tagged with `profile`.
    QString writeSky(const QString& name, const QByteArray& profile)
    {
        std::vector<uint8_t> px(size_t(64) * 48 * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 34, px[i + 2] = 49, px[i + 3] = 81;
        const ImagePtr sky = Image::fromPixels(std::move(px), 64, 48);
        const QVariantMap props{{"ICCProfile", profile}};
        const QString path = dir.filePath(name);
        QString why;
        EXPECT_TRUE(writeImageFile(*sky, path, "public.png", props, {}, &why)) << why.toStdString();
        return path;
    }
    // The colour the canvas shows in the middle of the picture.
    QRgb shownInTheMiddle()
    {
        QDImageView* v = e->imageView();
        EXPECT_TRUE(TestSupport::spinUntil([&] { return !v->isPreparingImage(); }));
        QImage shot(v->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        v->render(&shot);
        return shot.pixel(v->imageLayer()->frame.center().toPoint());
    }
};
}

TEST_F(ColourProfileTest, AnAdobeRgbPhotoShowsInScreenColoursAndIsSavedWithItsOwnValuesAndProfile)
{
    const QByteArray adobe = IccProfiles::adobeRgb();
    const QRgb expected = IccProfiles::shownOnScreen(adobe, QColor(34, 49, 81));
    ASSERT_NE(expected, qRgb(34, 49, 81));

    e = open(writeSky("adobe.png", adobe));
    ASSERT_NE(e, nullptr);
    e->showWindow();
    TestSupport::drainEvents();
    EXPECT_EQ(shownInTheMiddle(), expected);
    // The picture itself keeps the file's numbers.
    const uint8_t* p = e->image()->data();
    EXPECT_EQ((std::vector<int>{p[1], p[2], p[3]}), (std::vector<int>{34, 49, 81}));

    // Saved, it carries the same numbers and the same profile.
    const QString copy = dir.filePath("copy.png");
    ASSERT_TRUE(e->saveImageAtPath(copy, "public.png", e->imageProperties(), false));
    const ImageFileContents saved = readImageFileContents(copy);
    ASSERT_TRUE(saved.image);
    const uint8_t* q = saved.image->data();
    EXPECT_EQ((std::vector<int>{q[1], q[2], q[3]}), (std::vector<int>{34, 49, 81}));
    EXPECT_EQ(saved.image->properties().value("ICCProfile").toByteArray(), adobe);

    // A picture without a profile, opened next, shows its numbers as they are.
    const QString plain = dir.filePath("plain.png");
    ASSERT_TRUE(writeImageFile(*solid(64, 48, 120), plain, "public.png", {}));
    e = open(plain);
    ASSERT_NE(e, nullptr);
    TestSupport::drainEvents();
    EXPECT_EQ(shownInTheMiddle(), qRgb(120, 120, 120));
}
