// The mask painter's hand-over in the editor window: Draw, the full-size render without the
// mask, painting, Apply and Cancel with their undo steps, and the selection kept throughout.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "LVDocumentController/LVDocumentController.h"
#include "MyDocument/MyDocument.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QDSlider/QDSlider.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QPropertyAnimation>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// Has no rendering of its own here: the tests hand over finished pictures through
// postProcessesManagerFinishPostProcess, so the editor needs it mainly as an identity to select,
// compare and return to.
class PaintEffect : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Sepia"); }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Size", 0, 1, 0.5); }
};

// Drives the editor without real renders. Requests pile up in render.requests, and a test plays
// the renderer by delivering the result itself, so it decides exactly when the painter gets its
// picture.
class MaskPainterTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // A fatal assertion inside openSolid only leaves openSolid. The macro makes SetUp stop as
        // well, and the test body is then skipped instead of running without a picture.
        ASSERT_NO_FATAL_FAILURE(openSolid(40, 30, Qt::blue));
        e->window()->resize(1100, 760);
        TestSupport::drainEvents();
    }

    // Draw from the effect panel, and the full-size result (red) delivered.
    void enterPainter()
    {
        e->selectPostProcess(&effect);
        TestSupport::drainEvents();
        ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
        ASSERT_TRUE(e->filterToolbarController()->drawButton()->isEnabled());
        // The tool changes at once, but the painter needs the full-size result first. That is why
        // the tool and the request are checked before the delivery and the painter view only after
        // it.
        e->drawButtonDidClick(e->filterToolbarController());
        ASSERT_EQ(e->tool(), QuillmereTool::MaskPainter);
        // Must come before the back() calls below, which are undefined on an empty list.
        ASSERT_FALSE(render.requests.empty());
        EXPECT_FALSE(render.requests.back().isPreview);
        EXPECT_EQ(render.requests.back().effect, &effect);
        // The result has the size of the opened picture, 40 × 30, which the working size and the
        // mask extent are later compared with.
        e->postProcessesManagerFinishPostProcess(&effect, solid(40, 30, 200), nullptr, false);
        TestSupport::drainEvents();
        ASSERT_NE(e->painterView(), nullptr);
        ASSERT_NE(e->maskPainter()->drawingToolbar(), nullptr);
    }

    // The editor is given this object's address, so it has to outlive the test body. As a fixture
    // member it still exists while TearDown runs.
    PaintEffect effect;
};
} // namespace

TEST_F(MaskPainterTest, ApplyHandsThePaintedMaskOverAndKeepsTheEffect)
{
    enterPainter();
    CIMicroPaintView* painter = e->painterView();
    EXPECT_EQ(painter->workingSize(), QSize(40, 30));
    // The factor turns picture pixels into the painter's brush units: at a scale of 2 the brush is
    // set to 16 and still covers 8 pixels of the picture.
    painter->setBrushSize(8 * painter->scale());
    // The stroke is given in picture coordinates and stays well inside 40 × 30, so part of the
    // mask remains unpainted.
    painter->strokeBegin({10.5, 15.5});
    painter->strokeTo({30.5, 15.5});
    painter->strokeEnd();
    e->maskPainter()->applyButtonDidClick(e->maskPainter()->drawingToolbar());
    TestSupport::drainEvents();

    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    EXPECT_EQ(e->selectedPostProcess(), &effect);
    ASSERT_NE(e->filterToolbarController(), nullptr);
    // The mask travels through the shared manager, not through the editor, so this is where the
    // effect's next render finds it.
    CIImagePtr mask = PostProcessesManager::sharedPostProcessesManager()->mask();
    ASSERT_NE(mask, nullptr);
    // The mask spans the whole picture and not just the bounds of the stroke.
    EXPECT_EQ(mask->extent(), QRectF(0, 0, 40, 30));
    EXPECT_TRUE(e->isShowingMask());
    // The effect's preview is asked for again, now through the mask.
    EXPECT_TRUE(render.requests.back().isPreview);
    // The view may outlive the change of tool for a moment. The wait's own result is not checked
    // because the next line decides.
    TestSupport::spinUntil([&] { return e->painterView() == nullptr; }, 2000);
    EXPECT_EQ(e->painterView(), nullptr);

    // Undoing Apply opens the painter again with the same effect.
    e->undoManager()->undo();
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), QuillmereTool::MaskPainter);
    EXPECT_EQ(e->selectedPostProcess(), &effect);
}

TEST_F(MaskPainterTest, AnUnpaintedMaskIsHandedBackAsNoMask)
{
    enterPainter();
    // Applied without a stroke. The manager must then hold null rather than an empty mask.
    e->maskPainter()->applyButtonDidClick(e->maskPainter()->drawingToolbar());
    TestSupport::drainEvents();
    EXPECT_EQ(PostProcessesManager::sharedPostProcessesManager()->mask(), nullptr);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
}

TEST_F(MaskPainterTest, CancelPutsBackTheStartMaskAndCallsFromOtherPanelsAreIgnored)
{
    enterPainter();
    // A toolbar that does not belong to the painter. The painter compares the sender with its own
    // toolbar, so this one gets a null preview and cannot invert the mask.
    DrawingToolbarController stranger;
    EXPECT_TRUE(e->maskPainter()->previewImageForDrawingToolbarController(&stranger, {20, 20}, 20, 50, 1).isNull());
    e->maskPainter()->invertMaskForDrawingToolbarController(&stranger);
    EXPECT_TRUE(e->painterView()->isMaskCleared());

    // The same call from the painter's own toolbar does take effect, which shows that the earlier
    // one was turned down because of its sender. It also leaves a changed mask for Cancel to
    // discard.
    e->maskPainter()->invertMaskForDrawingToolbarController(e->maskPainter()->drawingToolbar());
    EXPECT_FALSE(e->painterView()->isMaskCleared());
    e->maskPainter()->cancelButtonDidClick(e->maskPainter()->drawingToolbar());
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    EXPECT_EQ(PostProcessesManager::sharedPostProcessesManager()->mask(), nullptr);
    EXPECT_EQ(e->selectedPostProcess(), &effect);
}

TEST_F(MaskPainterTest, TheAdjustToolReturnsToItself)
{
    e->buttonAdjustClick();
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::Adjust);
    e->drawButtonDidClick(e->superFilterToolbarController());
    ASSERT_EQ(e->tool(), QuillmereTool::MaskPainter);
    // The Adjust tool renders with its own effect, so the result is delivered under superFilter()
    // and not under the fixture's effect.
    e->postProcessesManagerFinishPostProcess(e->superFilter(), solid(40, 30, 200), nullptr, false);
    TestSupport::drainEvents();
    ASSERT_NE(e->painterView(), nullptr);
    // Without a change Apply would hand back no mask, and the last check could not hold.
    e->painterView()->invertMask();
    e->maskPainter()->applyButtonDidClick(e->maskPainter()->drawingToolbar());
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_NE(PostProcessesManager::sharedPostProcessesManager()->mask(), nullptr);
}

TEST_F(MaskPainterTest, AMaskHandedBackWhileClosedOpensWithTheNextPainter)
{
    enterPainter();
    e->painterView()->invertMask();
    e->maskPainter()->cancelButtonDidClick(e->maskPainter()->drawingToolbar());
    TestSupport::drainEvents();
    ASSERT_EQ(e->painterView(), nullptr);
    // A white mask arrives while no painter is open: the next painter starts with it.
    CIImagePtr white = CIImage::imageWithImage(solid(40, 30, 255));
    // With no painter to receive it, the mask is parked in laterMaskApplying.
    e->maskPainter()->applyMask(white);
    EXPECT_EQ(e->maskPainter()->laterMaskApplying(), white);
    // Cancel has left the editor able to choose the effect and press Draw again, so the helper can
    // run a second time.
    enterPainter();
    EXPECT_FALSE(e->painterView()->isMaskCleared());
    // The parked mask is used up by one opening, so it cannot turn up in a later painter.
    EXPECT_EQ(e->maskPainter()->laterMaskApplying(), nullptr);
}

TEST_F(MaskPainterTest, TheSpaceBarHoldsTheMoveModeByOneRuleOnTheWayDownAndUp)
{
    enterPainter();
    // The render's progress panel still fades out over the painter and holds the window's lock
    // until it is gone; then nothing may keep the window locked.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !e->isDisabledInteraction(); }, 3000));
    QWidget* window = e->window();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Keys sent to the native window pass through Qt's normal delivery, shortcuts included. The
    // handle is fetched after show(), which creates it.
    QWindow* handle = window->windowHandle();
    CIMicroPaintView* painter = e->painterView();
    // Keys arrive at the window one after another, as the keyboard delivers them. Whatever
    // modifier is held on the way down, and whichever is left on the way up, the space key
    // alone decides.
    for (Qt::KeyboardModifier held : {Qt::NoModifier, Qt::ShiftModifier, Qt::AltModifier}) {
        QTest::keyPress(handle, Qt::Key_Space, held);
        EXPECT_TRUE(painter->isMoveImageUsingSpace()) << held;
        // The modifier is already gone on release, as when Shift is let go before the space bar.
        QTest::keyRelease(handle, Qt::Key_Space, Qt::NoModifier);
        EXPECT_FALSE(painter->isMoveImageUsingSpace()) << held;
    }
    // The brush panel's shortcuts get every press once.
    QDSlider* size = e->maskPainter()->drawingToolbar()->brushSizeSlider();
    const double before = size->doubleValue();
    QTest::keyClick(handle, Qt::Key_BracketLeft);
    QTest::keyClick(handle, Qt::Key_BracketLeft);
    // One press takes off 190 / 30, about 6.33, so two take off about 12.67. If each press were
    // handled twice, the slider would drop by about 25.33.
    EXPECT_NEAR(size->doubleValue(), before - 2 * 190.0 / 30, 1e-9);
    EXPECT_NEAR(painter->brushSize(), size->doubleValue(), 1e-9);
}

TEST_F(MaskPainterTest, TheEffectsButtonShowsTheStripAfterThePainterAndApply)
{
    e->showWindow();
    enterPainter();
    auto* brushApply = e->maskPainter()->drawingToolbar()->findChild<QAbstractButton*>("applyButton");
    ASSERT_NE(brushApply, nullptr);
    QTest::mouseClick(brushApply, Qt::LeftButton);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    // This Apply belongs to the effect, not the brush: it asks for a full-size render, and the
    // editor moves on to the strip once that is delivered.
    QTest::mouseClick(e->filterToolbarController()->applyButton(), Qt::LeftButton);
    ASSERT_FALSE(render.requests.back().isPreview);
    e->postProcessesManagerFinishPostProcess(&effect, solid(40, 30, 120), nullptr, false);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::EffectsStrip);

    SelectPostProcessViewController* browser = e->selectPostProcessViewController();
    QWidget* strip = browser->postProcessesTableView();
    // Waits for the panel's animations to end, since a position taken midway would mean nothing,
    // then tests whether the strip's lower edge lies within the content view. In a view 700 high,
    // a strip 100 high counts as shown at y = 600 (700 ≤ 700) but not at y = 700 (800 > 700).
    const auto stripShown = [&] {
        EXPECT_TRUE(TestSupport::spinUntil([&] {
            for (auto* a : browser->bottomContentView()->findChildren<QPropertyAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        }));
        return strip->mapTo(e->contentView(), QPoint(0, strip->height())).y() <= e->contentView()->height();
    };
    EXPECT_FALSE(stripShown()) << "the painter took the strip away";
    // The tool is already EffectsStrip, so the click has to bring the strip back without any
    // change of tool.
    QTest::mouseClick(e->canvasTools()->fxToolButton(), Qt::LeftButton);
    EXPECT_TRUE(stripShown());
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
}

TEST_F(MaskPainterTest, ThePaintersScrollBarsAreTwentySevenPointsThick)
{
    e->showWindow();
    enterPainter();
    auto* h = e->window()->findChild<QWidget*>("painterHorizontalScroller");
    auto* v = e->window()->findChild<QWidget*>("painterVerticalScroller");
    auto* square = e->window()->findChild<QWidget*>("painterScrollerSquare");
    ASSERT_TRUE(h && v && square);
    EXPECT_EQ(h->height(), 27);
    EXPECT_EQ(v->width(), 27);
    // They meet at the square without overlapping it.
    EXPECT_FALSE(h->geometry().intersects(v->geometry()));
    // Rectangles that merely touch do not intersect, so the bars may end exactly where the square
    // begins.
    EXPECT_FALSE(h->geometry().intersects(square->geometry()));
    EXPECT_FALSE(v->geometry().intersects(square->geometry()));
    // QRect::bottom() is the last row inside the rectangle: in a view 700 high, a bar 27 thick
    // starts at 673 and its bottom is 699.
    EXPECT_EQ(h->geometry().bottom(), e->contentView()->height() - 1);
}
