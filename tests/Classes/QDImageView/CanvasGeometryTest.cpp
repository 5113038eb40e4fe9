// Zoom, pan, fit, comparison, turns, mirrors, the crop tool and the input of the canvas.
#include "Foundation/UserDefaults.h"
#include "QDImageView/QDImageView.h"
#include "support/TestSupport.h"
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>

namespace {
// Builds an opaque test picture: four bytes a pixel, row by row, alpha first. The other three
// bytes follow x and y and wrap at 256, so neighbouring pixels differ. The size_t casts keep the
// byte count and the offsets out of int arithmetic.
ImagePtr picture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 7);
            p[2] = uint8_t(y * 5);
            p[3] = uint8_t(x + y);
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Records what the view reports. The Apply state and the crop size keep just the latest value,
// while background presses are collected in order. It accepts text data reading "ok" and refuses
// other data, so a drop can be tested both ways.
class Delegate : public QDImageViewDelegate {
public:
    bool canReadDataFromPasteboard(const QMimeData* m) override { return m && m->hasText() && m->text() == "ok"; }
    // The comma operator counts the call first and then yields true, so reads is the number of
    // drops handed over.
    bool readDataFromPasteboard(const QMimeData*) override { return ++reads, true; }
    void compareModeIsReady(bool) override {}
    void setStateForCropButton(bool on) override { apply = on; }
    void showBackgroundPopUpFromPoint(QPointF p, QDImageView*) override { background.push_back(p); }
    void cropResolutionWidth(uint64_t w, uint64_t h, QDImageView*) override { size = QSize(int(w), int(h)); }
    QuillmereTool currentMainTool() override { return tool; }
    int reads = 0;
    QuillmereTool tool = QuillmereTool::EffectsStrip;
    bool apply = false;
    QSize size;
    std::vector<QPointF> background;
};

// One object plays both roles, data source and post-process delegate. A test can change bottom at
// any time without a setter on the view, because the view asks for the height through this method.
class Source : public QDImageViewDataSource, public QDImageViewPostProcessDelegate {
public:
    int64_t appButtomContentViewHeight() override { return bottom; }
    bool needsToShowCrosshairCursor() override { return false; }
    void previewDoubleClickedWithActionString(const QString& a) override { doubleClicks.push_back(a); }
    int64_t bottom = 0;
    QStringList doubleClicks;
};

// Holds a 1000 × 800 view wired to the two recorders; (500, 400) is its centre unless a test
// resizes it. Input goes in through sendEvent, which returns after the handlers have run, so a
// test can read the frame or scale right after a helper call.
class CanvasGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(1000, 800);
        // Fixes one device pixel per point. The expected scales below count on it: 1.0 then means
        // one picture pixel per point.
        view.setContentScale(1);
        view.setDelegate(&delegate);
        view.setDataSource(&source);
        view.setPostProcessDelegate(&source);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt reports a move with no causing button, while the held buttons travel separately in
        // the buttons argument. Without that split a drag would look like repeated presses.
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, view.mapToGlobal(at), b, buttons, mods);
        QCoreApplication::sendEvent(&view, &e);
    }
    // Sends one press, one move and one release. The whole distance arrives in a single move, so
    // limits are tested against a jump, not a gradual approach. The release carries no held
    // buttons.
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Turns the wheel over the view's centre. An angle of 120 is one notch of an ordinary mouse
    // wheel; a non-null pixel delta makes the event look like a precise trackpad scroll.
    void wheel(int dy, Qt::KeyboardModifiers mods, QPoint pixels = {})
    {
        QWheelEvent e(QPointF(500, 400), view.mapToGlobal(QPointF(500, 400)), pixels, QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &e);
    }
    // Sends one native gesture at the centre. The value is the change in magnification for a zoom
    // and the change in degrees for a rotation, which is why the same helper serves both.
    void pinch(double value, Qt::NativeGestureType type = Qt::ZoomNativeGesture)
    {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(500, 400), QPointF(500, 400),
                              view.mapToGlobal(QPointF(500, 400)), value, QPointF());
        QCoreApplication::sendEvent(&view, &e);
    }
    // Waits up to three seconds for the layout animation to end. The assertion returns from this
    // helper alone: on a timeout the test is marked failed but carries on with its next line.
    void settle() { ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isLayoutAnimating(); }, 3000)); }
    QRectF frame() { return view.imageLayer()->frame; }

    QDImageView view;
    Delegate delegate;
    Source source;
};
} // namespace

// The scale is the smaller of the two side ratios after taking 40 points off each side of the free
// area, capped at 1. For 4000 × 3000 these are 960 / 4000 = 0.24 and 760 / 3000 = 0.253, so the
// width decides.
TEST_F(CanvasGeometry, FitKeepsAFortyPointMarginAndNeverEnlarges)
{
    view.setImage(picture(4000, 3000), false);
    EXPECT_NEAR(view.scale(), 0.24, 1e-6);
    EXPECT_NEAR(frame().width(), 960, 0.01);
    EXPECT_NEAR(frame().center().y(), 400, 0.5);
    view.setImage(picture(200, 100), false);
    EXPECT_EQ(view.scale(), 1.0);
    EXPECT_EQ(frame(), QRectF(400, 350, 200, 100));
    // Margins shrink the free area: the right panel and the bottom strip.
    view.setRightMargin(200);
    view.setBottomMargin(100);
    view.setImage(picture(4000, 3000), false);
    // The free area is now 800 × 700, so the ratios are 760 / 4000 = 0.19 and 660 / 3000 = 0.22.
    // The picture is centred in that area, at (400, 350), not in the whole view.
    EXPECT_NEAR(view.scale(), std::min(660.0 / 3000, 760.0 / 4000), 1e-6);
    EXPECT_NEAR(frame().center().x(), 400, 0.5);
    EXPECT_NEAR(frame().center().y(), 350, 0.5);
}

TEST_F(CanvasGeometry, TurnedPicturesFitByTheirBoundingBox)
{
    view.resize(500, 500);
    view.setImage(picture(400, 400), false);
    // A square at 45 degrees fits by its diagonal instead of dividing by zero.
    view.rotateImageForCropToAngle(45);
    // Turning does not refit by itself in this test, so the fit is asked for once the angle is
    // set. The diagonal is 400 × √2, about 565.7 points, which gives 460 / 565.7, about 0.813.
    view.zoomToFitAnimated(false);
    EXPECT_TRUE(std::isfinite(view.scale()));
    EXPECT_NEAR(view.scale(), 460.0 / (400 * std::sqrt(2.0)), 1e-4);
    // A quarter turn fits the swapped sides.
    view.resize(1000, 600);
    view.setImage(picture(800, 300), false);
    view.rotateImageForCropToAngle(90);
    view.zoomToFitAnimated(false);
    // Turned by 90 degrees, 800 × 300 takes up 300 × 800. The height ratio 560 / 800 = 0.7 is far
    // below the width ratio 960 / 300, so the old width decides.
    EXPECT_NEAR(view.scale(), 560.0 / 800, 1e-4);
}

// One step multiplies the scale by about the square root of two, up or down. Zooming in is capped
// at 1 divided by the content scale, and a scale already above the cap is left alone instead of
// being pulled down to it.
TEST_F(CanvasGeometry, ZoomStepsStopAtOneDevicePixelPerPictureAndNeverShrinkOnZoomIn)
{
    view.setImage(picture(1000, 700), false);
    view.setScale(0.8);
    // A full step would give 0.8 × 1.414 = 1.13, so the cap of 1.0 cuts it short.
    view.zoomInAnimated(false);
    EXPECT_EQ(view.scale(), 1.0);
    EXPECT_FALSE(view.canZoomIn());
    view.zoomInAnimated(false);
    EXPECT_EQ(view.scale(), 1.0);
    // Two pixels per point: the cap is one half, and from 0.8 a step in leaves the picture as is.
    view.setContentScale(2);
    view.setScale(0.3);
    view.zoomInAnimated(false);
    EXPECT_NEAR(view.scale(), 0.3 * 1.414214, 1e-9);
    // From 0.424 a full step would reach 0.6; the cap at two pixels per point is 0.5.
    view.zoomInAnimated(false);
    EXPECT_EQ(view.scale(), 0.5);
    view.setScale(0.8);
    view.zoomInAnimated(false);
    EXPECT_EQ(view.scale(), 0.8);
    view.setContentScale(1);
    view.zoomToActualSizeAnimated(false);
    EXPECT_EQ(view.scale(), 1.0);
    EXPECT_FALSE(view.canZoomToActualSize());
    EXPECT_EQ(frame().size(), QSizeF(1000, 700));
    // Zoom out stops once both sides are 300 points or less.
    view.setImage(picture(400, 300), false);
    EXPECT_TRUE(view.canZoomOut());
    view.zoomOutAnimated(false);
    // One step makes 400 × 300 about 283 × 212 points. Both sides are then under 300, so a further
    // step must leave the scale as it is.
    EXPECT_NEAR(view.scale(), 0.7071068, 1e-9);
    EXPECT_FALSE(view.canZoomOut());
    view.zoomOutAnimated(false);
    EXPECT_NEAR(view.scale(), 0.7071068, 1e-9);
}

// A wheel turn zooms with Shift or Control held; a plain turn leaves the scale alone. scale()
// already gives the target value while the animation runs, so it can be checked before settling.
TEST_F(CanvasGeometry, WheelZoomsOnlyWithAModifierAndDropsABurst)
{
    view.setImage(picture(3000, 2000), false);
    const double fitted = view.scale();
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(view.scale(), fitted);
    // A precise (trackpad) scroll without Alt is not a zoom.
    wheel(120, Qt::ShiftModifier, QPoint(0, 30));
    EXPECT_EQ(view.scale(), fitted);
    for (int i = 0; i < 10000; ++i) wheel(120, Qt::ShiftModifier);
    // The first step animates; the rest arrive while it runs and are dropped, not queued.
    EXPECT_NEAR(view.scale(), fitted * 1.414214, 1e-9);
    // The next notch would be dropped like the burst if the first animation were still running.
    settle();
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(view.scale(), fitted * 1.414214 * 0.7071068, 1e-6);
    settle();
}

// The threshold lies between 0.005 and 0.02. Beyond it the sign gives the direction and the step
// has a fixed size: -0.5 undoes exactly what 0.02 did. The factor is a float constant, hence the
// 1.03f in the expected value.
TEST_F(CanvasGeometry, PinchStepsBelowTheThresholdDoNothing)
{
    view.setImage(picture(3000, 2000), false);
    const double fitted = view.scale();
    pinch(0.005);
    EXPECT_EQ(view.scale(), fitted);
    pinch(0.02);
    EXPECT_NEAR(view.scale(), fitted * double(1.03f), 1e-9);
    pinch(-0.5);
    EXPECT_NEAR(view.scale(), fitted, 1e-9);
}

// A drag moves the picture by the mouse distance until 100 points of it are left in view. The
// bottom strip counts as out of view, so the lower limit is 800 - 50 - 100 = 650 for the top edge.
// With a preview set, zooming and panning are both ignored.
TEST_F(CanvasGeometry, PanningKeepsAHundredPointsInViewAndPreviewsFreezeTheLayout)
{
    source.bottom = 50;
    view.setImage(picture(3000, 2000), false);
    // At actual size the picture is 3000 × 2000 points, larger than the view each way, so the
    // limits are reached through its edges.
    view.zoomToActualSizeAnimated(false);
    const QRectF start = frame();
    drag(QPointF(500, 400), QPointF(450, 380));
    EXPECT_EQ(frame().topLeft(), start.topLeft() + QPointF(-50, -20));
    // The mouse travels 9500 points to the left, which would push the picture right out of the
    // view; the limit holds its right edge at x = 100.
    drag(QPointF(500, 400), QPointF(-9000, 400));
    EXPECT_EQ(frame().right(), 100);
    drag(QPointF(500, 400), QPointF(500, 9000));
    EXPECT_EQ(frame().top(), 800 - 50 - 100);
    drag(QPointF(500, 400), QPointF(90000, -90000));
    EXPECT_EQ(frame().left(), 900);
    EXPECT_EQ(frame().bottom(), 100);

    view.setPreviewImage(picture(300, 200));
    const QRectF shown = frame();
    const double s = view.scale();
    view.zoomInAnimated(false);
    view.zoomOutAnimated(false);
    drag(QPointF(500, 400), QPointF(100, 100));
    wheel(120, Qt::ShiftModifier);
    EXPECT_EQ(frame(), shown);
    EXPECT_EQ(view.scale(), s);
    EXPECT_FALSE(view.canZoomToActualSize());

    // Disabled, a drag does not pan and no cursor area is left.
    view.setPreviewImage(nullptr);
    view.setDisabled(true);
    const QRectF before = frame();
    drag(QPointF(500, 400), QPointF(100, 100));
    EXPECT_EQ(frame(), before);
    EXPECT_EQ(view.cursorAt(QPointF(500, 400)).shape(), Qt::ArrowCursor);
}

// The zoom out starts with just the last 100 points of the picture at the left edge. Afterwards
// the picture is centred in the view again, checked with one point of tolerance once the animation
// is over.
TEST_F(CanvasGeometry, ZoomOutThatLosesThePictureBringsItBack)
{
    view.setImage(picture(3000, 2000), false);
    view.zoomToActualSizeAnimated(false);
    drag(QPointF(500, 400), QPointF(-9000, 400));
    view.zoomOutAnimated(false);
    settle();
    EXPECT_NEAR(frame().center().x(), 500, 1);
    EXPECT_NEAR(frame().center().y(), 400, 1);
}

TEST_F(CanvasGeometry, CompareLaysTheHalvesOutFromTheRealFreeArea)
{
    view.resize(1400, 900);
    view.setImage(picture(300, 200), false);
    EXPECT_FALSE(view.readyToEnterCompareMode());
    view.setPreviewImage(picture(150, 100));
    // Readiness is asked for after the first preview has finished fading in.
    TestSupport::spinUntil([&] { return !view.isCrossFading(); }, 3000);
    ASSERT_TRUE(view.readyToEnterCompareMode());
    view.setRightMargin(200);
    source.bottom = 100;
    view.enterCompareMode();
    settle();
    // Free area 1200 × 800: the halves centre at 300 and 900, both shown 300 × 200 points.
    EXPECT_EQ(frame(), QRectF(150, 300, 300, 200));
    EXPECT_EQ(view.previewLayer()->frame, QRectF(750, 300, 300, 200));
    // The scale refers to the preview's pixels: 150 pixels shown 300 points wide give 2.0, while
    // the 300-pixel source is shown at its own size.
    EXPECT_EQ(view.scale(), 2.0);
    EXPECT_FALSE(view.autoCenterEnabled());

    // Quick compare lifts the source picture's layer above the others by its z position and puts
    // it back to 0 afterwards; the frames need not move for that.
    view.showQuickCompare(true);
    EXPECT_EQ(view.imageLayer()->zPosition, 100000);
    view.showQuickCompare(false);
    EXPECT_EQ(view.imageLayer()->zPosition, 0);

    view.leaveCompareMode();
    settle();
    EXPECT_FALSE(view.isCompareMode());
    // Outside compare mode both layers share one frame, so the preview covers the source picture
    // exactly.
    EXPECT_EQ(frame(), view.previewLayer()->frame);
    // Leaving again changes nothing.
    view.setScale(0.5);
    view.leaveCompareMode();
    EXPECT_EQ(view.scale(), 0.5);
    // The picture itself as the preview is no comparison.
    view.setPreviewImage(view.image());
    EXPECT_FALSE(view.readyToEnterCompareMode());
}

// A snap goes on to the next quarter turn once the angle is more than 15 degrees past the last
// one, and the result has the opposite sign. So 100 is 10 past 90 and gives -90, 110 is 20 past
// and gives -180, and 370 wraps to 10 and gives 0.
TEST_F(CanvasGeometry, TurnsSnapAndStayWithinOneTurn)
{
    const std::pair<double, double> snaps[] = {{10, 0}, {15, 0}, {16, -90}, {90, -90}, {100, -90}, {110, -180}, {-20, 90}, {370, 0}};
    for (auto [in, out] : snaps) EXPECT_EQ(QDImageView::getValidatedRotationDegree(in), out) << in;
    view.setImage(picture(100, 80), false);
    // rotate takes radians and turns against the sign of rotationAngle: 400 degrees wrap to 40 and
    // read back as -40. rotateImageForCropToAngle takes degrees, sets the angle outright and keeps
    // the sign.
    view.rotate(400 * M_PI / 180);
    EXPECT_NEAR(view.rotationAngle(), -40, 1e-3);
    view.rotateImageForCropToAngle(30);
    EXPECT_NEAR(view.rotationAngle(), 30, 1e-4);
    view.rotateImageForCropToAngle(0);
    // Each call toggles the mirror. The argument is not the wanted state, as passing true twice
    // brings the identity transform back.
    view.flipHorizontalAnimated(true);
    EXPECT_FALSE(view.imageLayer()->transform.isIdentity());
    view.flipHorizontalAnimated(true);
    EXPECT_TRUE(view.imageLayer()->transform.isIdentity());
    EXPECT_TRUE(view.haveChanges());
    // A rotation gesture outside the crop tool changes nothing.
    pinch(30, Qt::RotateNativeGesture);
    EXPECT_NEAR(view.rotationAngle(), 0, 1e-9);
}

// Frames are in view points and crop sizes in picture pixels; the current scale converts between
// them. The index given to setProportionsConstrain picks a preset: 0 is free, 5 is 4:3 and 8 is
// the picture's own ratio. An index without a preset leaves the current one in force.
TEST_F(CanvasGeometry, CropFramePresetsCornersAndLimits)
{
    view.resize(1000, 750);
    view.setBottomMargin(50);
    view.setImage(picture(2000, 1400), false);
    view.setCropToolOn(true);
    // The free area is 1000 × 700 because of the bottom margin. The first frame is its middle 60
    // percent: 600 × 420 with 200 and 140 points around it.
    EXPECT_EQ(view.cropFrame(), QRectF(200, 140, 600, 420));
    view.setCropFrame(QRectF(200, 140, 600, 400));
    view.setProportionsConstrain(5);
    EXPECT_EQ(view.proportionsConstrainText(), "4:3");
    // A preset reshapes the frame about its centre and keeps its area. From 600 × 400 = 240000 the
    // width is the root of 240000 × 4 / 3 = 565.69, and the height is three quarters of that,
    // 424.26.
    EXPECT_NEAR(view.cropFrame().width(), 565.69, 0.01);
    EXPECT_NEAR(view.cropFrame().height(), 424.26, 0.01);
    EXPECT_NEAR(view.cropFrame().center().x(), 500, 1e-9);
    view.setProportionsConstrain(8);
    EXPECT_NEAR(view.cropFrame().width() / view.cropFrame().height(), 2000.0 / 1400, 1e-9);
    view.setProportionsConstrain(42);
    EXPECT_EQ(view.proportionsConstrain(), 8);

    // A corner dragged past the opposite one leaves the smallest crop at that corner.
    view.setProportionsConstrain(0);
    view.setCropFrame(QRectF(300, 200, 400, 300));
    // The top left corner is dragged past the bottom right one at (700, 500). The frame does not
    // turn inside out: it stops at 40 × 40 pixels, and the corner that was not dragged stays put.
    drag(QPointF(300, 200), QPointF(900, 700));
    EXPECT_EQ(view.cropWidthInPixels(), 40u);
    EXPECT_EQ(view.cropHeightInPixels(), 40u);
    EXPECT_NEAR(view.cropFrame().right(), 700, 1e-9);
    EXPECT_NEAR(view.cropFrame().bottom(), 500, 1e-9);
    EXPECT_EQ(delegate.size, QSize(40, 40));

    // A typed size under the smallest grows, centred, when the overlay is drawn next.
    view.setCropFrame(QRectF(300, 200, 400, 300));
    view.setCropSize(QSizeF(10, 10));
    // The typed size is not raised to the minimum by setCropSize itself; this call applies the
    // limits without waiting for a paint.
    view.enforceCropLimits();
    EXPECT_EQ(view.cropWidthInPixels(), 40u);
    EXPECT_EQ(view.cropHeightInPixels(), 40u);
    EXPECT_NEAR(view.cropFrame().center().x(), 500, 1e-6);
    // Non-numbers and negative sizes are refused.
    const QRectF kept = view.cropFrame();
    view.setCropSize(QSizeF(-5, 100));
    view.setCropSize(QSizeF(std::nan(""), 100));
    EXPECT_EQ(view.cropFrame(), kept);
    // Larger than the picture: held to its diagonal.
    view.setCropSize(QSizeF(500000, 500000));
    view.enforceCropLimits();
    // The picture is 2000 × 1400, so its diagonal is about 2441 pixels, the longest side a frame
    // on a turned picture can use.
    EXPECT_EQ(view.cropWidthInPixels(), uint64_t(view.maxCropWidthHeight()));
}

// Apply depends on whether the crop would alter the picture. A frame around the whole unturned
// picture cuts nothing off, while a turn of one degree or a smaller frame does count.
TEST_F(CanvasGeometry, ApplyIsOfferedOnlyForAChange)
{
    view.setImage(picture(400, 300), false);
    view.setCropToolOn(true);
    view.setCropFrame(frame().adjusted(-10, -10, 10, 10));
    EXPECT_FALSE(delegate.apply);
    view.rotateImageForCropToAngle(1);
    // The button state is asked for explicitly after the turn, whereas setCropFrame reports it on
    // its own in the steps around this one.
    view.validateCropButton();
    EXPECT_TRUE(delegate.apply);
    view.rotateImageForCropToAngle(0);
    view.setCropFrame(frame().adjusted(10, 10, -10, -10));
    EXPECT_TRUE(delegate.apply);
    // A frame that misses the picture altogether has nothing to crop.
    view.setCropFrame(QRectF(-500, -500, 50, 50));
    EXPECT_FALSE(delegate.apply);

    // A press inside the frame moves it, outside it pans the picture.
    view.setCropFrame(QRectF(400, 300, 100, 100));
    const QRectF pic = frame();
    drag(QPointF(450, 350), QPointF(470, 360));
    EXPECT_EQ(view.cropFrame(), QRectF(420, 310, 100, 100));
    EXPECT_EQ(frame(), pic);
    // The picture covers x from 300 to 700 and y from 250 to 550, so this press is outside both
    // the frame and the picture, and it still pans.
    drag(QPointF(900, 700), QPointF(880, 700));
    EXPECT_EQ(frame(), pic.translated(-20, 0));
}

// applyCrop returns true once the work has started and delivers the result later through the
// callback. By then the view shows the cropped picture with mirror and angle reset, because both
// are in its pixels and keeping them would apply them twice.
TEST_F(CanvasGeometry, CropBakesMirrorTurnAndFrameIntoTheCoveredPixels)
{
    view.setImage(picture(400, 300), false);
    ASSERT_EQ(view.scale(), 1.0);
    view.setCropToolOn(true);
    view.flipHorizontalAnimated(true);
    view.rotateImageForCropToAngle(90);
    // The turned picture is 300 × 400 points about the same centre.
    const QPointF c = frame().center();
    view.setCropFrame(QRectF(c.x() - 100.4, c.y() - 50, 150.7, 120.9));
    ImagePtr out;
    bool called = false;
    ASSERT_TRUE(view.applyCrop([&](ImagePtr r) { out = r, called = true; }));
    // The first crop is still under way, so a second one is refused.
    EXPECT_FALSE(view.applyCrop(nullptr));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return called; }));
    ASSERT_NE(out, nullptr);
    // The fractions of the frame are dropped: 150.7 × 120.9 points at scale 1 give 150 × 120
    // pixels.
    EXPECT_EQ(out->pixelWidth(), 150);
    EXPECT_EQ(out->pixelHeight(), 120);
    EXPECT_EQ(view.image(), out);
    EXPECT_FALSE(view.isFlippedHorizontal());
    EXPECT_EQ(view.rotationAngle(), 0);
    EXPECT_NEAR(frame().x(), c.x() - 100, 0.5);

    // A frame reaching beyond the picture keeps only the covered part.
    view.setImage(picture(400, 300), false);
    // The picture lies at (300, 250) with 400 × 300 points, so the frame runs from (600, 450) to
    // (800, 650). Its overlap with the picture ends at (700, 550), which leaves 100 × 100.
    view.setCropFrame(frame().adjusted(300, 200, 100, 100));
    // Cleared before the second crop; otherwise the wait would end at once and the checks would
    // read the first result.
    called = false;
    ASSERT_TRUE(view.applyCrop([&](ImagePtr r) { out = r, called = true; }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return called; }));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pixelWidth(), 100);
    EXPECT_EQ(out->pixelHeight(), 100);
    // Outside the picture there is nothing to crop.
    view.setCropFrame(QRectF(-900, -900, 50, 50));
    EXPECT_FALSE(view.applyCrop(nullptr));
}

TEST_F(CanvasGeometry, AStraightenedSquareCropMakesTheSizeItShowsAndNothingOutsideThePicture)
{
    // A 451 × 300 photo straightened by 9 degrees has a bounding box 367 pixels high; a 1:1 frame
    // of 368 points reaches past it at the top and bottom and over the uncovered corners.
    view.setImage(picture(451, 300), false);
    ASSERT_EQ(view.scale(), 1.0);
    view.setCropToolOn(true);
    view.setProportionsConstrain(1);
    view.rotateImageForCropToAngle(9);
    const QPointF c = frame().center();
    view.setCropFrame(QRectF(c.x() - 184, c.y() - 184, 368, 368));
    // The size last reported to the delegate is what the user sees beside the frame, so the result
    // is measured against it.
    const QSize shown = delegate.size;
    ImagePtr out;
    bool called = false;
    ASSERT_TRUE(view.applyCrop([&](ImagePtr r) { out = r, called = true; }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return called; }));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(QSize(out->pixelWidth(), out->pixelHeight()), shown);
    // The corners lie outside the turned picture: nothing of them reaches the result.
    const int w = out->pixelWidth(), h = out->pixelHeight();
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(out->data()[(size_t(p.y()) * w + p.x()) * 4], 0) << p.x() << "," << p.y();
    // The middle is the picture, opaque.
    EXPECT_EQ(out->data()[(size_t(h / 2) * w + w / 2) * 4], 255);
}

TEST_F(CanvasGeometry, TheCropPixelLimitCountsTheCropsOwnPixels)
{
    view.setImage(picture(400, 300), false);
    view.setCropToolOn(true);
    view.setScale(0.001);
    // The part over the picture, 100 × 50 points, makes 100000 × 50000 pixels at 0.001; half the
    // width in pixels times the height in points would stay under the limit.
    view.setCropFrame(QRectF(100, 100, 300, 200));
    // isCanCrop answers true for the oversized crop and false at 0.1, where the same overlap makes
    // just 1000 × 500 pixels. True here means the limit has been passed.
    EXPECT_TRUE(view.isCanCrop());
    view.setScale(0.1);
    EXPECT_FALSE(view.isCanCrop());
}

TEST_F(CanvasGeometry, CursorAreasDoubleClicksRightPressesAndDrops)
{
    source.bottom = 100;
    view.setImage(picture(3000, 2000), false);
    view.zoomToActualSizeAnimated(false);
    // The cursor areas follow the picture's frame and the strip height, so they are rebuilt after
    // the zoom and before cursorAt is asked.
    view.resetCursorRects();
    // The open hand covers the picture above the strip, across the strip's whole width.
    EXPECT_EQ(view.cursorAt(QPointF(500, 400)).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(view.cursorAt(QPointF(990, 750)).shape(), Qt::ArrowCursor);

    // The defaults are shared by the whole process, so the key is removed again below to keep the
    // choice out of other tests.
    UserDefaults::standard().setObject("Image Fit To Screen", "k_Double_Click_Action");
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(500, 400), view.mapToGlobal(QPointF(500, 400)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &dbl);
    settle();
    EXPECT_LT(view.scale(), 1.0);
    view.zoomToActualSizeAnimated(false);
    UserDefaults::standard().setObject("", "k_Double_Click_Action");
    QCoreApplication::sendEvent(&view, &dbl);
    EXPECT_EQ(view.scale(), 1.0);
    UserDefaults::standard().setObject("Hide Bottom Menu", "k_Double_Click_Action");
    QCoreApplication::sendEvent(&view, &dbl);
    // The fit action was handled by the view itself and is missing from this list; "Hide Bottom
    // Menu" is passed on to the post-process delegate by name.
    EXPECT_EQ(source.doubleClicks, QStringList{"Hide Bottom Menu"});
    UserDefaults::standard().removeObjectForKey("k_Double_Click_Action");

    // A 100 × 100 picture covers just (450, 350) to (550, 450), which leaves background to press
    // on. A right press there reports its point in view coordinates, and one on the picture
    // reports nothing.
    view.setImage(picture(100, 100), false);
    QMouseEvent onPicture(QEvent::MouseButtonPress, QPointF(500, 400), view.mapToGlobal(QPointF(500, 400)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &onPicture);
    EXPECT_TRUE(delegate.background.empty());
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(20, 30), view.mapToGlobal(QPointF(20, 30)), Qt::RightButton,
                        Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &outside);
    ASSERT_EQ(delegate.background.size(), 1u);
    EXPECT_EQ(delegate.background[0], QPointF(20, 30));

    view.registerForDraggedTypes({"text/plain"});
    for (const QString& text : {QString("no"), QString("ok")}) {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(500, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), text == "ok");
        // The drop is sent even after a refused enter, so the single read at the end shows that
        // the drop checks the data as well.
        QDropEvent drop(QPointF(500, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
    }
    EXPECT_EQ(delegate.reads, 1);
}
