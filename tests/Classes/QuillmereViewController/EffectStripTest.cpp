/*
 * Drives the editor's effect browser with clicks, keys and notifications, then checks the tool,
 * selection, preview and picture that result. Each test gets its own window on a 64 × 48
 * orange-red picture, so a grey result shows that an effect really ran. Column clicks go through
 * one helper that turns a column index into a press at a computed point. Previews, thumbnails,
 * applied pictures and panel slides finish later, so the tests poll for them with a time limit and
 * drain queued events after direct input. The document controller is shared between tests, so each
 * one closes its documents and clears the recent list at the end.
 */
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PostProcess/PostProcess.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ImageConversion.h"
#include "UI/SpinnerView.h"
#include "support/TestSupport.h"
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QPropertyAnimation>
#include <QApplication>
#include <gtest/gtest.h>

namespace {
// The window with a picture open, its browser on the Effects tab showing everything.
class EffectStripTest : public ::testing::Test {
protected:
    // Destroyed with the test object, after TearDown, so the picture files outlast the windows
    // that opened them.
    QTemporaryDir dir;
    // Both pointers are borrowed: the fixture never deletes them, and they must not be used once
    // TearDown has closed the documents.
    QuillmereViewController* e = nullptr;
    SelectPostProcessViewController* b = nullptr;

    void SetUp() override
    {
        // Removed before the window opens, so a category choice left in the user defaults cannot
        // hide columns that the tests look up by name.
        UserDefaults::standard().removeObjectForKey(kCategoriesPopoverSelectedCellKey);
        const QString path = PictureFixtures::writePicture(dir, "start.png", 64, 48, QColor(220, 60, 30));
        ASSERT_NE(dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true), nullptr);
        e = LVDocumentController::currentDocumentController();
        // Checked before the wait because waitForOpen counts a null editor as finished and would
        // return true for it. A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(EditorSession::waitForOpen(e));
        b = e->selectPostProcessViewController();
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        // Lets work queued by the closing run now instead of during the next test.
        TestSupport::drainEvents();
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }

    // Returns the first column whose effect has this name, or -1 when none does. The result has to
    // be a real column before it goes to clickColumn.
    int64_t indexOf(const QString& name)
    {
        for (int64_t i = 0; i < b->numberOfColumns(); ++i)
            if (b->cellAtIndex(i)->postProcess()->get_name() == name) return i;
        return -1;
    }
    // A real click on a column of the strip, scrolled into view first.
    void clickColumn(int64_t index)
    {
        QDTableView* strip = b->postProcessesTableView();
        strip->setClipOriginX(int(index * 194), false);
        // Columns are 194 wide after a margin of 4, and 97 is half a column. Column 2 scrolls to
        // 388 and is pressed at x = 4 + 388 + 97 = 489. The scroll offset is not subtracted from
        // x. An index of -1 would give x = -93, outside every column.
        const QPoint p(4 + int(index) * 194 + 97, 60);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), strip->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Only a press is sent, with no release, so these tests rely on the strip choosing a
        // column on the press.
        QApplication::sendEvent(strip, &press);
        TestSupport::drainEvents();
    }
};

// Samples every third pixel in both directions and allows neighbouring channels to differ by 2,
// which absorbs rounding. (100, 102, 104) passes, while the start picture's (220, 60, 30) fails at
// once with a red-green gap of 160. An image with no pixels counts as grey, so callers first wait
// for a real one.
bool isGrey(const ImagePtr& image)
{
    const QImage q = ImageConversion::toQImage(image);
    for (int y = 0; y < q.height(); y += 3)
        for (int x = 0; x < q.width(); x += 3) {
            const QRgb c = q.pixel(x, y);
            if (std::abs(qRed(c) - qGreen(c)) > 2 || std::abs(qGreen(c) - qBlue(c)) > 2) return false;
        }
    return true;
}
}

TEST_F(EffectStripTest, AClickPreviewsThroughTheRenderServiceAndFillsThePanel)
{
    const int64_t grey = indexOf("Grayscale");
    ASSERT_GE(grey, 0);
    clickColumn(grey);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    ASSERT_NE(b->selectedCell(), nullptr);
    EXPECT_EQ(b->selectedCell()->postProcess()->get_name(), "Grayscale");
    // The click only starts the preview. Until the result arrives the pointer is null, and isGrey
    // would have nothing to judge.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; }));
    EXPECT_TRUE(isGrey(e->imageView()->previewImage()));
    auto* panel = e->filterToolbarController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "Grayscale");

    // Apply from the panel: the picture turns grey, the selection clears and the strip is back.
    const ImagePtr before = e->image();
    panel->applyButton()->click();
    // Both conditions are needed: the progress view may not be up yet right after the click, and a
    // new picture alone does not show that the progress view has gone.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->image() != before && !e->progressViewController(); }));
    EXPECT_TRUE(isGrey(e->image()));
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(b->selectedCell(), nullptr);
}

// Starts on column 0, steps right to 1 and back to 0. Comparing effect pointers shows that the
// panel's effect changes along with the index.
TEST_F(EffectStripTest, ArrowKeysStepInTheEffectPanelAndCancelClearsTheChoice)
{
    ASSERT_GE(b->numberOfColumns(), 2);
    clickColumn(0);
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    PostProcess* first = e->selectedPostProcess();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sent to the window rather than the strip, so the test covers the window's own key handling
    // while the panel is open.
    QApplication::sendEvent(e->window(), &right);
    TestSupport::drainEvents();
    EXPECT_NE(e->selectedPostProcess(), first);
    EXPECT_EQ(b->currentEffectIndex(), 1);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(e->window(), &left);
    TestSupport::drainEvents();
    EXPECT_EQ(e->selectedPostProcess(), first);

    auto* panel = e->filterToolbarController();
    ASSERT_NE(panel, nullptr);
    panel->cancelButton()->click();
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(b->selectedCell(), nullptr);
    // The remembered name has to go along with the selected cell, or the Effects tab would still
    // report a choice.
    EXPECT_TRUE(b->selectedItemsNames().value("Effects").toString().isEmpty());
}

// The start picture is wider than tall (64 × 48) and the second is taller than wide (30 × 40), so
// a thumbnail's shape tells which picture it was made from.
TEST_F(EffectStripTest, ANewPictureClearsTheThumbnailsAndReachesTheCells)
{
    PostProcessesManager* service = PostProcessesManager::sharedPostProcessesManager();
    QDTableViewCell* cell = b->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    PostProcess* effect = cell->postProcess();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return effect->previewImage() != nullptr; }))
        << "the strip asks for the thumbnails of the columns it shows";
    EXPECT_EQ(cell->previewImageView()->image(), effect->previewImage());

    const QString second = PictureFixtures::writePicture(dir, "second.png", 30, 40, QColor(20, 90, 200));
    e->openImageURL(QUrl::fromLocalFile(second));
    // The wait's result is not checked here; the ASSERT on the width that follows reports a
    // timeout.
    TestSupport::spinUntil([&] { return e->image() && e->image()->pixelWidth() == 30; }, 5000);
    ASSERT_EQ(e->image()->pixelWidth(), 30);
    EXPECT_EQ(cell->originalImageView()->image(), e->image());
    // The old thumbnail stays dimmed until the new picture's arrives.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        // A non-null check would accept the old thumbnail. The old one is landscape, so width
        // below height is true only for one made from the new picture.
        return effect->previewImage() && effect->previewImage()->pixelWidth() < effect->previewImage()->pixelHeight();
    })) << "the thumbnail is rendered again from the new picture";
    EXPECT_EQ(service->originalImage(), e->image());
}

TEST_F(EffectStripTest, EachTabKeepsItsOwnCollapsedPanelState)
{
    b->framesTabButtonClick();
    // The notification carries no tab, only the new state, so it applies to the tab that is
    // showing. Here that is Frames, index 1.
    NotificationCenter::defaultCenter().postNotification(kEffectsSidebarStateWasChanged, nullptr, QVariant(true));
    EXPECT_TRUE(e->effectsSideBarState(1));
    EXPECT_FALSE(e->effectsSideBarState(0));
    b->effectsTabButtonClick();
    // Posted with Effects showing, so this false must leave the true stored for Frames untouched.
    NotificationCenter::defaultCenter().postNotification(kEffectsSidebarStateWasChanged, nullptr, QVariant(false));
    EXPECT_TRUE(e->effectsSideBarState(1));
    EXPECT_FALSE(e->effectsSideBarState(0));
}

// Covers choosing with nothing selected: first with Next, then with Random after a cancel.
TEST_F(EffectStripTest, NextAndRandomChooseRightAfterStart)
{
    ASSERT_GE(b->numberOfColumns(), 2);
    // Next from no selection chooses the first item.
    QTest::mouseClick(b->nextEffectButton(), Qt::LeftButton);
    TestSupport::drainEvents();
    ASSERT_NE(b->selectedCell(), nullptr);
    EXPECT_EQ(b->currentEffectIndex(), 0);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    // Choosing an effect is itself an undoable step, even before anything is applied.
    EXPECT_TRUE(e->undoManager()->canUndo());

    // Random, started afresh on a second window state: cancel brings the editor back to none.
    e->filterToolbarController()->cancelButton()->click();
    TestSupport::drainEvents();
    // The selection must be empty here, or the check after the Random click would pass on the cell
    // that Next had chosen.
    ASSERT_EQ(b->selectedCell(), nullptr);
    QTest::mouseClick(b->randomButton(), Qt::LeftButton);
    TestSupport::drainEvents();
    EXPECT_NE(b->selectedCell(), nullptr);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
}

// Random is the very first action in a fresh window here, with no earlier Next or cancel that
// could have prepared any state.
TEST_F(EffectStripTest, RandomChoosesRightAfterStart)
{
    ASSERT_GE(b->numberOfColumns(), 2);
    QTest::mouseClick(b->randomButton(), Qt::LeftButton);
    TestSupport::drainEvents();
    EXPECT_NE(b->selectedCell(), nullptr);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    EXPECT_TRUE(e->undoManager()->canUndo());
}

TEST_F(EffectStripTest, ACollapsedEffectPanelExpandsAgain)
{
    // The test compares positions inside the content view, so the window gets a fixed size and is
    // shown before anything is measured.
    e->window()->resize(1100, 760);
    e->showWindow();
    TestSupport::drainEvents();
    clickColumn(indexOf("Grayscale"));
    auto* panel = e->filterToolbarController();
    ASSERT_NE(panel, nullptr);
    // The panel's slides are animations it owns; it has settled when none of them runs.
    const auto settled = [&] {
        // The animations are looked up again on each poll, so one started or deleted meanwhile is
        // handled. With none present it succeeds at once.
        return TestSupport::spinUntil([&] {
            for (auto* a : panel->findChildren<QPropertyAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        });
    };
    ASSERT_TRUE(settled());
    const int W = e->contentView()->width();
    // Expanded and at rest, the panel's right edge touches the content view's right edge.
    EXPECT_EQ(panel->x() + panel->width(), W);
    const QPoint button = panel->smallSizeButton()->mapTo(e->contentView(), panel->smallSizeButton()->rect().center());
    // childAt finds whichever widget is on top at that point, so the click lands where a user's
    // would. Clicking the button directly would work even if something covered it.
    QTest::mouseClick(e->contentView()->childAt(button), Qt::LeftButton);
    // The flag is checked straight after the click; the position is read only once the slide has
    // ended.
    ASSERT_TRUE(panel->smallSize());
    ASSERT_TRUE(settled());
    // The collapsed panel keeps a strip on screen with its expand button in it.
    EXPECT_GE(W - panel->x(), 32);
    QWidget* expand = panel->smallSizeButton();
    const QPoint onScreen = expand->mapTo(e->contentView(), expand->rect().center());
    ASSERT_LT(onScreen.x(), W);
    // The expand button itself must be topmost at its centre, so a panel that covers it or slides
    // it out of reach fails here.
    ASSERT_EQ(e->contentView()->childAt(onScreen), expand);
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(panel->smallSize());
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel->x() + panel->width(), W);
}

TEST_F(EffectStripTest, CompareAndBeforeWorkForAnEffect)
{
    clickColumn(indexOf("Grayscale"));
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; }));
    // The compare button may become enabled after the preview is set, so it gets its own wait of
    // up to 3 seconds.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->compareButton()->isEnabled(); }, 3000));
    EXPECT_TRUE(e->quickCompareButton()->isEnabled());
    // Compare is a toggle: one click turns it on and the next turns it off.
    QTest::mouseClick(e->compareButton(), Qt::LeftButton);
    EXPECT_TRUE(e->imageView()->isCompareMode());
    QTest::mouseClick(e->compareButton(), Qt::LeftButton);
    EXPECT_FALSE(e->imageView()->isCompareMode());
    // Before lasts only while the button is held, so press and release are sent separately with a
    // check between them.
    QTest::mousePress(e->quickCompareButton(), Qt::LeftButton);
    EXPECT_TRUE(e->isShowingBefore());
    QTest::mouseRelease(e->quickCompareButton(), Qt::LeftButton);
    EXPECT_FALSE(e->isShowingBefore());
}

TEST_F(EffectStripTest, TheEffectsButtonShowsTheStripAfterApplyOrCancel)
{
    QWidget* strip = b->postProcessesTableView();
    // Waits for the bottom view's slides to stop, then tests whether the strip's lower edge lies
    // inside the content view. In a view 700 high, a strip 120 high at y = 580 ends at 700 and
    // counts as shown; slid down by 120 it ends at 820 and does not.
    const auto stripShown = [&] {
        EXPECT_TRUE(TestSupport::spinUntil([&] {
            for (auto* a : b->bottomContentView()->findChildren<QPropertyAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        }));
        return strip->mapTo(e->contentView(), QPoint(0, strip->height())).y() <= e->contentView()->height();
    };
    QPushButton* effects = e->canvasTools()->fxToolButton();
    // Both endings run in one window, so the cancel round starts from the picture that the apply
    // round has already changed.
    for (const char* ending : {"apply", "cancel"}) {
        clickColumn(indexOf("Grayscale"));
        ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel) << ending;
        auto* panel = e->filterToolbarController();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; })) << ending;
        const ImagePtr before = e->image();
        // Converted to std::string because == on two const char pointers would compare addresses,
        // not text.
        if (std::string(ending) == "apply") {
            QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
            ASSERT_TRUE(TestSupport::spinUntil([&] { return e->image() != before && !e->progressViewController(); }));
        } else {
            QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        }
        TestSupport::drainEvents();
        ASSERT_EQ(e->tool(), QuillmereTool::EffectsStrip) << ending;
        // The strip may already be up after either ending. The button is pressed only when it is
        // not, and must then bring it up.
        if (!stripShown()) {
            QTest::mouseClick(effects, Qt::LeftButton);
            EXPECT_TRUE(stripShown()) << "after " << ending << " the Effects button shows the strip";
        }
        // Pressing it with the strip up keeps it up.
        QTest::mouseClick(effects, Qt::LeftButton);
        EXPECT_TRUE(stripShown()) << ending;
        EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    }
}

TEST_F(EffectStripTest, AClickOnAnEffectsCentreShowsTheSpinnerUntilThePreviewArrives)
{
    // isVisible is true only when the parents are shown as well, so the backdrop checks below need
    // a window on screen.
    e->showWindow();
    TestSupport::drainEvents();
    int64_t centred = -1;
    // Stops at the first effect that supports a centre, so the test does not depend on a
    // particular name or position in the strip.
    for (int64_t i = 0; i < b->numberOfColumns() && centred < 0; ++i)
        if (b->cellAtIndex(i)->postProcess()->isCenterSupported()) centred = i;
    ASSERT_GE(centred, 0);
    clickColumn(centred);
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    // The first preview has to finish, or its own progress could be mistaken for the spinner that
    // the click starts.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; }));
    auto* spinner = e->window()->findChild<SpinnerView*>("effectCenterProgress");
    auto* backdrop = e->window()->findChild<QWidget*>("spinnerBackground");
    ASSERT_TRUE(spinner && backdrop);
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_FALSE(backdrop->isVisible());

    const QPoint centre = e->imageView()->previewCenter().toPoint();
    // The centre is read before the click, which lands 5 right and 5 down from it, a Manhattan
    // distance of 10.
    QTest::mouseClick(e->imageView(), Qt::LeftButton, {}, centre + QPoint(5, 5));
    // No events are processed between the click and this check, so the spinner has to start inside
    // the click's own handling.
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_TRUE(backdrop->isVisible());
    // Over the preview's centre, its backdrop round it.
    EXPECT_LE((spinner->mapTo(e->imageView(), spinner->rect().center()) - centre).manhattanLength(), 2);
    // Each geometry is relative to the widget's own parent, so this comparison relies on the two
    // sharing one.
    EXPECT_EQ(backdrop->geometry().center(), spinner->geometry().center());
    // Both must be gone at the same moment, so a backdrop left behind after the spinner stops
    // makes the wait time out.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !spinner->isSpinning() && !backdrop->isVisible(); }));
}
