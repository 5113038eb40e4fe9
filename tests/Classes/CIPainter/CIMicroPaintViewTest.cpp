// The mask painter's mask: brush profile, erasing, stroke undo, what it hands back, and its zoom
// and panning limits.
#include "Classes/CIPainter/PainterFixture.h"
#include "CoreImage/MaskKernels.h"
#include "UI/DisplayColor.h"
#include "support/IccProfiles.h"
#include "support/TestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

TEST(CIMicroPaintView, AStrokeHasTheBrushProfileAlongALineThroughItsCentre)
{
    struct Case {
        int d;
        float strength;
    };
    // Brush 40 points at scale 1, softness 50: full strength to 10 pixels, nothing from 30.
    const Case profile[] = {{0, 1}, {10, 1}, {15, 0.84375f}, {20, 0.5f}, {25, 0.15625f}, {30, 0}, {40, 0}};
    for (double opacity : {1.0, 0.5}) {
        PainterFixture f(100, 100);
        ASSERT_DOUBLE_EQ(f.painter->scale(), 1.0);
        f.painter->setBrushSize(40);
        f.painter->setBrushSoftness(50);
        f.painter->setBrushOpacity(opacity);
        f.painter->strokeBegin({50.5, 50.5});
        f.painter->strokeEnd();
        // A paint stroke joins the mask at 1 − (1 − opacity)².
        const float k = float(1 - (1 - opacity) * (1 - opacity));
        for (const Case& c : profile) {
            EXPECT_NEAR(greyAt(f.painter->mask(), 50 + c.d, 50), c.strength * k, 2e-4)
                << "opacity " << opacity << " distance " << c.d;
            EXPECT_NEAR(greyAt(f.painter->mask(), 50, 50 - c.d), c.strength * k, 2e-4);
        }
    }
}

TEST(CIMicroPaintView, EraseTakesOutTheOpacityOnce)
{
    PainterFixture f(100, 100);
    f.painter->invertMask();
    ASSERT_NEAR(greyAt(f.painter->mask(), 50, 50), 1.0f, 1e-4);
    f.painter->setBrushSize(20);
    f.painter->setBrushSoftness(0);
    f.painter->setEraseMask(true);
    for (auto [x, opacity] : {std::pair{25.5, 1.0}, std::pair{75.5, 0.5}}) {
        f.painter->setBrushOpacity(opacity);
        f.painter->strokeBegin({x, 50.5});
        f.painter->strokeEnd();
    }
    EXPECT_NEAR(greyAt(f.painter->mask(), 25, 50), 0.0f, 1e-4);
    EXPECT_NEAR(greyAt(f.painter->mask(), 75, 50), 0.5f, 1e-4);
    EXPECT_NEAR(greyAt(f.painter->mask(), 50, 50), 1.0f, 1e-4);
    EXPECT_NEAR(greyAt(f.painter->mask(), 75, 62), 1.0f, 1e-4);

    // A dragged stroke lays many dabs over each point, yet takes the opacity out once: half along
    // its whole length, and a second stroke over it half of that.
    f.painter->setBrushOpacity(0.5);
    for (int pass = 1; pass <= 2; ++pass) {
        f.painter->strokeBegin({10.5, 20.5});
        f.painter->strokeTo({50.5, 20.5});
        f.painter->strokeTo({90.5, 20.5});
        f.painter->strokeEnd();
        for (int x = 12; x <= 88; x += 4)
            ASSERT_NEAR(greyAt(f.painter->mask(), x, 20), std::pow(0.5, pass), 1e-3) << "pass " << pass << " x " << x;
        EXPECT_NEAR(greyAt(f.painter->mask(), 50, 35), 1.0f, 1e-4);
    }
}

TEST(CIMicroPaintView, AFastStrokeLeavesNoGapsAndIsOneUndoStep)
{
    struct Case {
        double brush, offset;
    };
    // Whole-pixel dabs, and dabs whose centres and radii fall between pixels as a mouse's do.
    for (const Case& c : {Case{10, 0.5}, Case{23, 0.3}, Case{17.4, 0.77}}) {
        PainterFixture f(100, 100);
        f.painter->setBrushSize(c.brush);
        f.painter->setBrushSoftness(0);
        const std::vector<uint16_t> before = maskBytes(f.painter->mask());
        f.painter->strokeBegin({10 + c.offset, 50 + c.offset});
        f.painter->strokeTo({60 + c.offset, 50 + c.offset});
        f.painter->strokeTo({90 + c.offset, 70 + c.offset});
        f.painter->strokeEnd();
        TestSupport::drainEvents();
        for (int x = 10; x <= 60; ++x)
            ASSERT_NEAR(greyAt(f.painter->mask(), x, 50), 1.0f, 1e-4) << "brush " << c.brush << " x " << x;
        EXPECT_NEAR(greyAt(f.painter->mask(), 75, 60), 1.0f, 1e-4);
        EXPECT_NEAR(greyAt(f.painter->mask(), 30, 80), 0.0f, 1e-4);
        const std::vector<uint16_t> after = maskBytes(f.painter->mask());
        ASSERT_NE(before, after);

        ASSERT_TRUE(f.undo.canUndo());
        f.undo.undo();
        TestSupport::drainEvents();
        EXPECT_EQ(maskBytes(f.painter->mask()), before);
        EXPECT_FALSE(f.undo.canUndo());
        f.undo.redo();
        TestSupport::drainEvents();
        EXPECT_EQ(maskBytes(f.painter->mask()), after);
        f.undo.undo();
        EXPECT_EQ(maskBytes(f.painter->mask()), before);
    }
}

TEST(CIMicroPaintView, AnEmptyMaskIsHandedBackAsNoMask)
{
    PainterFixture f(4000, 3000);
    EXPECT_EQ(f.painter->workingSize(), QSize(1631, 1223));
    EXPECT_DOUBLE_EQ(f.painter->scaleFactorFromOriginal(), 4000.0 / 1631);
    EXPECT_TRUE(f.painter->isMaskCleared());
    EXPECT_EQ(f.painter->originalSizeMask(), nullptr);

    f.painter->invertMask();
    CIImagePtr full = f.painter->originalSizeMask();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->extent(), QRectF(0, 0, 4000, 3000));
    EXPECT_NEAR(greyAt(full, 0, 0), 1.0f, 1e-4);
    EXPECT_NEAR(greyAt(full, 3999, 2999), 1.0f, 1e-4);
    // A full-size mask lands on the working copy.
    f.painter->clearMask();
    EXPECT_TRUE(f.painter->isMaskCleared());
    f.painter->applyMask(full);
    EXPECT_NEAR(greyAt(f.painter->mask(), 1630, 1222), 1.0f, 1e-4);
}

TEST(CIMicroPaintView, TheFullSizeMaskIsMadeOnceForEachStateOfTheMask)
{
    PainterFixture f(4000, 3000);
    f.painter->invertMask();
    TestSupport::drainEvents();
    const CIImagePtr white = f.painter->originalSizeMask();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(f.painter->originalSizeMask(), white);

    // An erased spot in the middle: a new full-size mask shows it, the one handed out earlier not.
    f.painter->setBrushSize(100);
    f.painter->setBrushSoftness(0);
    f.painter->setEraseMask(true);
    const QSize ws = f.painter->workingSize();
    f.painter->strokeBegin({ws.width() / 2.0, ws.height() / 2.0});
    f.painter->strokeEnd();
    TestSupport::drainEvents();
    const CIImagePtr erased = f.painter->originalSizeMask();
    ASSERT_NE(erased, white);
    EXPECT_EQ(erased->extent(), QRectF(0, 0, 4000, 3000));
    EXPECT_NEAR(greyAt(erased, 2000, 1500), 0.0f, 1e-4);
    EXPECT_NEAR(greyAt(erased, 100, 100), 1.0f, 1e-4);
    EXPECT_NEAR(greyAt(white, 2000, 1500), 1.0f, 1e-4);
    // Undo puts the white mask back, and the full-size mask follows.
    f.undo.undo();
    EXPECT_NEAR(greyAt(f.painter->originalSizeMask(), 2000, 1500), 1.0f, 1e-4);
}

TEST(CIMicroPaintView, AStrokeShowsWhatTheWholeDisplayRenderShows)
{
    // What a stroke writes straight into the display, with the mask hidden and shown, against the
    // display image of the finished stroke rendered whole.
    const int w = 160, h = 90;
    PainterFixture f(w, h, {1000, 700}, rampPicture(w, h, 40), rampPicture(w, h, 220));
    f.painter->setBrushSize(30);
    f.painter->setBrushSoftness(100);
    f.painter->setBrushOpacity(0.7);
    for (bool maskShown : {false, true}) {
        f.painter->setShowMask(maskShown);
        const QImage before = f.painter->displayedPicture().copy();
        f.painter->strokeBegin({20.3, 30.6});
        f.painter->strokeTo({70.5, 60.2});
        f.painter->strokeTo({140.5, 20.5});
        const QImage during = f.painter->displayedPicture().copy();
        f.painter->strokeEnd();
        ASSERT_NE(during, before);
        QImage whole(w, h, QImage::Format_ARGB32_Premultiplied);
        CIContext().render(f.painter->image(), whole.bits(), int(whole.bytesPerLine()), {0, 0, w, h}, kCIFormatBGRA8);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                worst = std::max(worst, std::abs(int(during.constScanLine(y)[x]) - int(whole.constScanLine(y)[x])));
        EXPECT_LE(worst, 1) << "mask shown " << maskShown;
    }
}

TEST(CIMicroPaintView, ZoomStopsAtItsLimits)
{
    {
        // A small picture is never enlarged: scale 1, centred, no scroll bars.
        PainterFixture f(100, 80);
        EXPECT_DOUBLE_EQ(f.painter->scale(), 1.0);
        const QRectF fit = f.painter->fittingRect();
        EXPECT_NEAR(f.painter->pictureFrame().center().x(), fit.center().x(), 0.5);
        EXPECT_NEAR(f.painter->pictureFrame().center().y(), fit.center().y(), 0.5);
        EXPECT_TRUE(f.hBar->isHidden() && f.vBar->isHidden() && f.square->isHidden());
    }
    {
        PainterFixture f(1631, 1223);
        f.painter->setScale(0.3);
        f.painter->zoomOut();
        EXPECT_NEAR(f.painter->scale(), 0.3 / 1.15, 1e-12);
        f.painter->zoomOut(); // 370 × 277 points: too small
        EXPECT_NEAR(f.painter->scale(), 0.3 / 1.15, 1e-12);

        // At actual size both bars show; panning stops 10 points inside each edge.
        f.painter->zoomToActualSize();
        EXPECT_DOUBLE_EQ(f.painter->scale(), 1.0);
        ASSERT_FALSE(f.hBar->isHidden());
        ASSERT_FALSE(f.vBar->isHidden());
        f.painter->scrollBy({10000, -10000});
        EXPECT_EQ(f.painter->pictureFrame().topLeft(), QPointF(10, 25));
        f.painter->scrollBy({-10000, 10000});
        EXPECT_EQ(f.painter->pictureFrame().topLeft(), QPointF(1000 - 309 - 10 - 15 - 1631, 700 - 49 - 10 - 1223));
        // A trackpad scroll moves the picture by twice its deltas.
        f.painter->scrollBy({3, 4});
        EXPECT_EQ(f.painter->pictureFrame().topLeft(), QPointF(1000 - 309 - 10 - 15 - 1631 + 6, 700 - 49 - 10 - 1223));
    }
    {
        // The brush stays one working pixel wide: past scale 10 a 10-point brush follows the zoom
        // and comes back to 10 on the way out.
        PainterFixture f(100, 100);
        f.owner.panel->setBrushSize(10);
        ASSERT_DOUBLE_EQ(f.painter->brushSize(), 10);
        while (f.painter->scale() <= 10) f.painter->zoomIn();
        EXPECT_DOUBLE_EQ(f.painter->brushSize(), f.painter->scale());
        f.painter->zoomIn();
        EXPECT_DOUBLE_EQ(f.painter->brushSize(), f.painter->scale());
        while (f.painter->scale() > 10) f.painter->zoomOut();
        EXPECT_DOUBLE_EQ(f.painter->brushSize(), 10);
    }
}

TEST(CIMicroPaintView, TheBrushCursorShowsItsSizeAndAPlusOrMinus)
{
    PainterFixture f(100, 100);
    f.painter->setBrushSize(40);
    for (bool erase : {false, true}) {
        f.painter->setEraseMask(erase);
        const QCursor cursor = f.painter->currentBrushCursor();
        const QImage im = cursor.pixmap().toImage();
        ASSERT_EQ(im.size(), QSize(40, 40));
        EXPECT_EQ(cursor.hotSpot(), QPoint(20, 20));
        // The sign's bar across, and its bar down for painting only.
        EXPECT_GT(qAlpha(im.pixel(18, 20)), 150) << erase;
        EXPECT_EQ(qAlpha(im.pixel(20, 17)) > 150, !erase);
    }
    // A brush of 20 points or less has no sign; moving the picture shows a hand.
    f.painter->setBrushSize(20);
    EXPECT_LT(qAlpha(f.painter->currentBrushCursor().pixmap().toImage().pixel(9, 10)), 100);
    f.painter->setMoveImage(true);
    EXPECT_EQ(f.painter->currentBrushCursor().shape(), Qt::OpenHandCursor);
}

TEST(CIMicroPaintView, ASoftStrokeFallsOffAcrossItsWidthAsOneDabDoesFromItsCentre)
{
    // Brush 50 points at scale 1 and softness 100: each dab reaches 50 pixels out with no hard core,
    // and a stroke dragged with the mouse is 100 pixels wide.
    PainterFixture f(400, 300);
    ASSERT_DOUBLE_EQ(f.painter->scale(), 1.0);
    f.painter->setBrushSize(50);
    f.painter->setBrushSoftness(100);
    f.painter->setBrushOpacity(1);
    CIMicroPaintView* view = f.painter;
    // View points of working pixels, y down in the view and up in the picture.
    const QRectF R = view->pictureFrame(), F = view->upFrame();
    const double y = view->height() - (R.y() - F.y()) - 150;
    auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    };
    const double x0 = R.x() - F.x() + 80;
    send(QEvent::MouseButtonPress, x0, Qt::LeftButton);
    for (int step = 1; step <= 24; ++step) send(QEvent::MouseMove, x0 + step * 10, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x0 + 240, Qt::NoButton);
    TestSupport::drainEvents();

    // Down the middle of the stroke: the row of the stroke's path is its strongest.
    const CIImagePtr mask = view->mask();
    ASSERT_NE(mask, nullptr);
    const int column = 200;
    int centre = 0;
    float strongest = -1;
    for (int row = 0; row < 300; ++row) {
        const float g = greyAt(mask, column, row);
        if (g > strongest) strongest = g, centre = row;
    }
    ASSERT_GT(strongest, 0.95f);
    // Beside the path the many overlapping dabs do not add up: the stroke is as soft across its
    // width as one dab is from its centre, on both sides.
    for (int d : {10, 20, 25, 30, 40, 45}) {
        const float expected = MaskKernels::brushStrength(float(d), 0, 50, 1);
        EXPECT_NEAR(greyAt(mask, column, centre + d), expected, 0.05) << "distance " << d;
        EXPECT_NEAR(greyAt(mask, column, centre - d), expected, 0.05) << "distance " << -d;
    }
    EXPECT_NEAR(greyAt(mask, column, centre + 55), 0.0f, 1e-4);
}

TEST(CIMicroPaintView, APictureWithAWideProfileIsPaintedInScreenColours)
{
    const QByteArray adobe = IccProfiles::adobeRgb();
    const QRgb expected = IccProfiles::shownOnScreen(adobe, QColor(34, 49, 81));
    ASSERT_NE(expected, qRgb(34, 49, 81));
    DisplayColor::setPictureProfile(adobe);
    struct Reset {
        ~Reset() { DisplayColor::setPictureProfile({}); }
    } reset;

    // Both pictures the same colour: what shows is that colour converted, before and after a stroke.
    PainterFixture f(100, 100, {1000, 700}, solidPicture(100, 100, 34, 49, 81), solidPicture(100, 100, 34, 49, 81));
    CIMicroPaintView* view = f.painter;
    const QRectF R = view->pictureFrame(), F = view->upFrame();
    const QPoint middle(int(R.x() - F.x() + 50), int(view->height() - (R.y() - F.y()) - 50));
    auto shown = [&] {
        QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&shot);
        return shot.pixel(middle);
    };
    EXPECT_EQ(shown(), expected);
    f.painter->setBrushSize(40);
    const QPointF at(middle);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    EXPECT_EQ(shown(), expected);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    EXPECT_GT(greyAt(view->mask(), 50, 50), 0.9f);
    EXPECT_EQ(shown(), expected);
}
