/*
 * Checks how the canvas shows a source picture and a preview on top of it: the fitted layout, the
 * stack of layers and the pixels that are finally painted. A test sets the source picture first
 * and then the previews, and reads layer names, frames and opacities at once, before the event
 * loop can advance a fade. Fades and the conversion of large pictures finish later, so tests wait
 * for them before checking the end state. Several tests render the view into a transparent image
 * to see the result as painted.
 */
#include "QDImageView/QDImageView.h"
#include "support/TestSupport.h"
#include <QImage>
#include <gtest/gtest.h>

namespace {
// Builds an opaque picture of one colour, so a single sampled pixel tells which picture is on
// screen. The bytes are in the order alpha, red, green, blue.
ImagePtr solid(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = r;
        px[i + 2] = g;
        px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}

// Counts the readiness calls whatever their flag says. lastScale starts at -1, which no real scale
// can be, so a missing report is noticed.
class RecordingDelegate : public QDImageViewDelegate {
public:
    bool canReadDataFromPasteboard(const QMimeData*) override { return false; }
    bool readDataFromPasteboard(const QMimeData*) override { return false; }
    void compareModeIsReady(bool) override { ++ready; }
    void imageScaleDidChange(double s, QDImageView*) override { lastScale = s; }
    int ready = 0;
    double lastScale = -1;
};

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.setDelegate(&delegate);
    }
    QDImageView view;
    RecordingDelegate delegate;
};
}

TEST_F(CanvasTest, SourcePictureIsFittedAndDrawn)
{
    // The photo layer exists before a picture is set; previews and fades are stacked after it.
    EXPECT_EQ(view.layerNames(), std::vector<QString>{"photo"});
    ImagePtr pic = solid(400, 300, 200, 10, 10);
    view.setImage(pic, false);
    EXPECT_EQ(view.correctedSize(), QSize(400, 300));
    // The limit is the picture's diagonal: the root of 400² + 300² is 500.
    EXPECT_EQ(view.maxCropWidthHeight(), 500);
    // 40 points of margin, never enlarged: (300 − 40) / 300 is the smaller scale.
    EXPECT_NEAR(view.scale(), 260.0 / 300.0, 1e-6);
    EXPECT_NEAR(delegate.lastScale, view.scale(), 1e-9);
    const QRectF f = view.imageLayer()->frame;
    EXPECT_NEAR(f.center().x(), 200, 1);
    EXPECT_NEAR(f.center().y(), 150, 1);
    EXPECT_NEAR(f.height(), 260, 0.5);

    QImage shot(view.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // DrawChildren without the window background flag leaves unpainted places transparent, so
    // alpha 0 near the corner shows that nothing was drawn there.
    view.render(&shot, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(200, 10, 10));
    EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 0);

    // The same picture again changes nothing, not even the layout.
    view.setScale(0.5);
    view.setImage(pic, true);
    EXPECT_EQ(view.scale(), 0.5);
    // A small picture shows at its own size.
    view.setImage(solid(40, 30, 1, 2, 3), false);
    EXPECT_EQ(view.scale(), 1.0);
    EXPECT_EQ(view.imageLayer()->frame.size(), QSizeF(40, 30));
}

TEST_F(CanvasTest, FirstPreviewFadesInAndTheNextFadesTheOldOneOut)
{
    view.setImage(solid(100, 80, 10, 10, 10), false);
    ImagePtr first = solid(100, 80, 250, 0, 0);
    view.setPreviewImage(first);
    ASSERT_NE(view.previewLayer(), nullptr);
    EXPECT_EQ(view.layerNames(), (std::vector<QString>{"photo", "previewLayer"}));
    // Read before the event loop runs, so the fade is still near its start. The first preview
    // fades in over the source picture and needs no extra layer.
    EXPECT_LT(view.previewLayer()->opacity, 0.5);
    EXPECT_EQ(view.animationLayer(), nullptr);
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_EQ(view.imageLayer()->frame, view.previewLayer()->frame);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isCrossFading(); }, 3000));
    EXPECT_EQ(view.previewLayer()->opacity, 1.0);

    view.setPreviewImage(solid(100, 80, 0, 250, 0));
    // Later previews work the other way round: the new picture is in place at once, and a snapshot
    // of the old one lies on top and fades out. The red pixel in the snapshot proves that it holds
    // the old preview.
    ASSERT_NE(view.animationLayer(), nullptr);
    EXPECT_EQ(view.layerNames(), (std::vector<QString>{"photo", "previewLayer", "animation"}));
    EXPECT_GT(view.animationLayer()->opacity, 0.5);
    EXPECT_EQ(view.animationLayer()->snapshot.pixelColor(5, 5), QColor(250, 0, 0));
    EXPECT_EQ(delegate.ready, 2);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isCrossFading(); }, 3000));
    // The snapshot layer is removed when the fade ends; left in the stack, it would upset the
    // order of names that follows.
    EXPECT_EQ(view.animationLayer(), nullptr);
    EXPECT_EQ(view.layerNames(), (std::vector<QString>{"photo", "previewLayer"}));

    QImage shot(view.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    view.render(&shot, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(0, 250, 0));
}

TEST_F(CanvasTest, SamePreviewTwiceAndRemovingNothingChangeNothing)
{
    view.setImage(solid(50, 50, 1, 1, 1), false);
    view.setPreviewImage(nullptr);
    EXPECT_EQ(view.layerNames(), std::vector<QString>{"photo"});
    ImagePtr p = solid(50, 50, 9, 9, 9);
    view.setPreviewImage(p);
    // The same pointer again is no new preview: there is no second readiness call and no fade.
    view.setPreviewImage(p);
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_EQ(view.animationLayer(), nullptr);

    // Copied by value, since the preview layer is gone after the next call. The photo layer must
    // then lie where the preview was.
    const QRectF previewFrame = view.previewLayer()->frame;
    view.setPreviewImage(nullptr);
    EXPECT_EQ(view.previewLayer(), nullptr);
    EXPECT_EQ(view.previewImage(), nullptr);
    EXPECT_EQ(view.imageLayer()->frame, previewFrame);
    EXPECT_EQ(view.layerNames(), std::vector<QString>{"photo"});
}

// In compare mode a new preview takes over the place and the corrected size of the old one,
// although it has half as many pixels each way. The readiness count stays at 1, from the preview
// set before the mode was on.
TEST_F(CanvasTest, CompareModeSwapsInPlaceWithoutReadiness)
{
    view.setImage(solid(60, 40, 1, 1, 1), false);
    view.setPreviewImage(solid(60, 40, 2, 2, 2));
    TestSupport::spinUntil([&] { return !view.isCrossFading(); }, 3000);
    view.setIsCompareMode(true);
    // Moved off the view's centre by hand, so a fresh layout could not arrive at the same position
    // by chance.
    view.previewLayer()->frame.moveCenter(QPointF(300, 100));
    const QSize before = view.correctedPreviewSize();
    view.setPreviewImage(solid(30, 20, 3, 3, 3));
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_EQ(view.correctedPreviewSize(), before);
    ASSERT_NE(view.animationLayer(), nullptr);
    EXPECT_EQ(view.previewLayer()->frame.center(), QPointF(300, 100));
    EXPECT_EQ(view.layerNames(), (std::vector<QString>{"photo", "previewLayer", "animation"}));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return view.animationLayer() == nullptr; }, 3000));
}

TEST_F(CanvasTest, ThePicturesShadowStaysOutsideItAndNeverShowsThroughItsTransparentParts)
{
    // Transparent on the left half, opaque red on the right.
    std::vector<uint8_t> px(size_t(200) * 100 * 4, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) {
            // The buffer starts at zero, which is transparent; just the right half gets alpha and
            // red.
            uint8_t* p = px.data() + (size_t(y) * 200 + x) * 4;
            p[0] = 255, p[1] = 250;
        }
    // At 200 × 100 the picture is shown at scale 1, so 40 points either side of the centre land
    // well inside the opaque and the transparent half.
    view.setImage(Image::fromPixels(std::move(px), 200, 100), false);
    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    view.render(&shot, {}, {}, QWidget::DrawChildren);
    const QRectF f = view.imageLayer()->frame;
    EXPECT_EQ(shot.pixelColor(f.center().toPoint() + QPoint(40, 0)), QColor(250, 0, 0));
    EXPECT_EQ(qAlpha(shot.pixel(f.center().toPoint() - QPoint(40, 0))), 0);
    // Beyond the lower right edge the shadow shows.
    EXPECT_GT(qAlpha(shot.pixel(f.bottomRight().toPoint() + QPoint(3, 3))), 0);
}

TEST_F(CanvasTest, ALargePictureShowsAtOnceFromAReducedCopyWhileItsFullCopiesArePrepared)
{
    // Renders the view afresh for each sample, so the colour is what a paint at that moment would
    // show.
    auto shotAt = [&](QPoint p) {
        QImage shot(view.size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        view.render(&shot, {}, {}, QWidget::DrawChildren);
        return shot.pixelColor(p);
    };
    // Over the limit of what is converted at once: the call returns before the full copies exist,
    // with the layout already made for the new size and the picture already shown from a copy
    // reduced to about the view's size.
    // Twice a small window's size each way, so that a reduced copy exists.
    const int w = 2400, h = 1700;
    // Guards the premise: if the limit were raised above these 4,080,000 pixels, the picture would
    // be converted at once and the checks below would test nothing.
    ASSERT_GT(int64_t(w) * h, QDImageView::kImmediatePicturePixels);
    const ImagePtr red = solid(w, h, 250, 0, 0);
    view.setImage(red, false);
    EXPECT_TRUE(view.isPreparingImage());
    EXPECT_EQ(view.correctedSize(), QSize(w, h));
    // The base of the pyramid is the reduced copy until the full one replaces it; its width tells
    // the two states apart.
    EXPECT_LT(view.imagePyramid().base().width(), w);
    EXPECT_EQ(shotAt({200, 150}), QColor(250, 0, 0));

    // A second picture of the same size (an effect applied) shows at once, never the one it
    // replaces; one set before the first is ready wins.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isPreparingImage(); }));
    EXPECT_EQ(view.imagePyramid().base().size(), QSize(w, h));
    EXPECT_EQ(shotAt({200, 150}), QColor(250, 0, 0));
    const ImagePtr green = solid(w, h, 0, 250, 0);
    const ImagePtr blue = solid(w, h, 0, 0, 250);
    view.setImage(green, false);
    EXPECT_TRUE(view.isPreparingImage());
    EXPECT_EQ(shotAt({200, 150}), QColor(0, 250, 0));
    // Blue replaces green while green is still being prepared. The result for green must be
    // dropped when it arrives, or it would overwrite the newer picture.
    view.setImage(blue, false);
    EXPECT_EQ(shotAt({200, 150}), QColor(0, 0, 250));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isPreparingImage(); }));
    // The condition is never true, so this simply runs the event loop for the full 200
    // milliseconds.
    TestSupport::spinUntil([] { return false; }, 200); // a late answer for the green one would land now
    EXPECT_EQ(view.image(), blue);
    EXPECT_EQ(view.imagePyramid().base().size(), QSize(w, h));
    EXPECT_EQ(shotAt({200, 150}), QColor(0, 0, 250));

    // A view that goes while its picture is prepared leaves nothing behind to answer.
    {
        // The view is destroyed at the end of this block with its preparation just begun. The wait
        // afterwards gives a late result the chance to arrive, and it must not touch the destroyed
        // view.
        QDImageView gone;
        gone.resize(100, 100);
        gone.setImage(red, false);
    }
    TestSupport::spinUntil([] { return false; }, 200);
}
