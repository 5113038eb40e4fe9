// The rotate-and-flip and crop tools, the zoom buttons and the background, driven through the
// window controller: baked turns and mirrors with their undo names, crops with presets and typed
// sizes, the saved file, and the settings they keep.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/ImageFile.h"
#include "LVDocumentController/LVDocumentController.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {
// Works the rotate, flip, crop, zoom and background commands of an editor window on gradient
// pictures, through buttons, menu items or direct calls, and checks the pixels, the undo names and
// the stored settings. Turns, mirrors and crops install their result from a worker, so a test
// waits for that before it reads the picture. The gradient written here varies across both axes,
// so a turn or mirror in the wrong direction cannot pass for the right one. The pointers `e` and
// `tools` belong to one window and must be replaced together when a test opens another document.
QString writeGradient(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Red follows the column and green the row, both wrapping at 256: the pixel at column 300, row
    // 75 gets red 44 and green 75.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QString path = dir.filePath(name);
    // Without a format name Qt goes by the file's suffix, so the same helper writes both the PNG
    // and the JPEG pictures. The quality of 100 keeps JPEG losses small.
    img.save(path, nullptr, 100);
    return path;
}

// The sizes are compared first, so the byte count of one picture is used only on two pictures of
// equal dimensions. A null picture equals nothing, not even another null.
bool samePixels(const ImagePtr& a, const ImagePtr& b)
{
    return a && b && a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight() &&
           std::memcmp(a->data(), b->data(), a->byteCount()) == 0;
}

class CanvasToolsTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Removed before the window opens, because a new window starts with the stored background
        // and would otherwise take over the choice of an earlier run.
        UserDefaults::standard().removeObjectForKey("kBackgroundPopoverSelectedCellKey");
        e = open(writeGradient(dir, "start.png", 400, 300));
        ASSERT_NE(e, nullptr);
        tools = e->canvasTools();
        ASSERT_NE(tools, nullptr);
        // Whatever opening the picture may have registered is dropped, so the undo names and steps
        // seen by a test come from its own commands.
        e->undoManager()->removeAllActions();
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        UserDefaults::standard().removeObjectForKey("kBackgroundPopoverSelectedCellKey");
    }
    // Runs a command that installs a new picture from a worker, and waits for it.
    void waitForTransform()
    {
        // Two flags are needed: the tools report a running turn or mirror, and the canvas reports
        // a running crop. Draining events afterwards closes the undo group, so that the next
        // command becomes a separate step.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !tools->isTransformRunning() && !e->imageView()->isCropRunning(); }));
        TestSupport::drainEvents();
    }
    // In place of the small picture, one large enough to be read behind the wait dialog.
    void openLargePicture(const QString& name, int w, int h)
    {
        // Closing the documents ends the window that `e` and `tools` point into. Both are set anew
        // below, and nothing may use the old values in between.
        dc().closeAllDocuments();
        TestSupport::drainEvents();
        e = open(writeGradient(dir, name, w, h));
        ASSERT_NE(e, nullptr);
        // Reading a large picture goes on after open() has returned, so the helper waits until the
        // open is no longer pending and a picture is there. The limit of a minute leaves room for
        // slow machines.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->isOpenPending() && e->image(); }, 60000));
        TestSupport::drainEvents();
        tools = e->canvasTools();
    }
    void typeSize(LVTextView* field, int64_t v)
    {
        // Setting the value alone does not count as typing. The notification tells the tools that
        // the field has changed, which is what makes the other field and the crop frame follow.
        field->setStartIntValue(v);
        field->postNotification();
    }

    QuillmereCanvasTools* tools = nullptr;
};
} // namespace

TEST(CanvasToolSteps, QuarterTurnsAndFineStepsStayWithinOneTurn)
{
    // The flag means a turn to the left. From an odd angle the step goes to the next multiple of
    // 90 in that direction: 45 becomes 0 to the left and 90 to the right. Results stay from 0 up
    // to 270, so 0 turned left gives 270.
    EXPECT_EQ(QuillmereCanvasTools::quarterTurnFrom(45, true), 0);
    EXPECT_EQ(QuillmereCanvasTools::quarterTurnFrom(45, false), 90);
    EXPECT_EQ(QuillmereCanvasTools::quarterTurnFrom(0, true), 270);
    EXPECT_EQ(QuillmereCanvasTools::quarterTurnFrom(270, false), 0);
    // Both directions wrap at a full turn.
    EXPECT_EQ(QuillmereCanvasTools::fineStepFrom(-359, 1, true), 0);
    EXPECT_EQ(QuillmereCanvasTools::fineStepFrom(359, 1, false), 0);
    // Fine steps keep their sign, unlike quarter turns: -355 less 8 is -363, which wraps to -3 and
    // not to 357.
    EXPECT_EQ(QuillmereCanvasTools::fineStepFrom(-355, 8, true), -3);
    EXPECT_EQ(QuillmereCanvasTools::fineStepFrom(10, 3, true), 7);
    const QStringList rows = QuillmereCanvasTools::cropProportionsArray();
    EXPECT_EQ(rows, (QStringList{"Free", "Image size", "1x1", "2x3", "3x2", "3x4", "4x3", "9x16", "16x9"}));
    // The list's rows and the canvas's constraint numbers are ordered differently. "Free" is 0 in
    // both, "Image size" in row 1 is constraint 8, and the ratios from row 2 on are one less than
    // their row, so "4x3" in row 6 is constraint 5.
    const int constraint[] = {0, 8, 1, 2, 3, 4, 5, 6, 7};
    for (int row = 0; row < 9; ++row) EXPECT_EQ(QuillmereCanvasTools::canvasConstraintForRow(row), constraint[row]);
}

TEST_F(CanvasToolsTest, TurnsAndMirrorsAreBakedWithTheirUndoNames)
{
    const ImagePtr start = e->image();
    e->enterRotationMode();
    EXPECT_EQ(e->tool(), QuillmereTool::RotateAndFlip);
    ASSERT_NE(tools->rotationView(), nullptr);
    EXPECT_EQ(tools->rotationView()->parentWidget(), e->contentView());

    tools->rotateRightButton()->click();
    // The button is off while the worker runs, so a second click cannot start another turn on a
    // picture about to be replaced.
    EXPECT_FALSE(tools->rotateRightButton()->isEnabled());
    waitForTransform();
    EXPECT_TRUE(tools->rotateRightButton()->isEnabled());
    ASSERT_EQ(e->image()->pixelWidth(), 300);
    EXPECT_EQ(e->image()->pixelHeight(), 400);
    EXPECT_EQ(e->undoManager()->undoActionName(), "Rotate");
    EXPECT_EQ(e->imageView()->image(), e->image());
    EXPECT_TRUE(e->isDocumentEdited());
    // With the click above this makes four quarter turns, a full circle. The pixels must match
    // exactly, which shows that baking a quarter turn loses nothing.
    for (int i = 0; i < 3; ++i) {
        e->rotateRightButtonClick();
        waitForTransform();
    }
    EXPECT_TRUE(samePixels(e->image(), start));

    // Mirroring twice gives back the original. The comparison after the first click matters as
    // much as the last one: a command that did nothing would also end with the original pixels.
    const auto mirrorTwice = [&](const std::function<void()>& click, const QString& name) {
        click();
        waitForTransform();
        EXPECT_EQ(e->undoManager()->undoActionName(), name);
        EXPECT_FALSE(samePixels(e->image(), start));
        click();
        waitForTransform();
        EXPECT_TRUE(samePixels(e->image(), start));
    };
    mirrorTwice([&] { e->flipHorizontalClick(); }, "Flip Horizontal");
    mirrorTwice([&] { e->flipVerticalClick(); }, "Flip Vertical");
    // Undo walks the steps back: the last mirror, then the one before.
    e->undoManager()->undo();
    EXPECT_FALSE(samePixels(e->image(), start));
    EXPECT_EQ(e->imageView()->image(), e->image());

    // The undo has left a picture mirrored once, still 400x300, so a left turn makes it 300 wide.
    e->rotateLeftButtonClick();
    waitForTransform();
    EXPECT_EQ(e->image()->pixelWidth(), 300);
}

TEST_F(CanvasToolsTest, CropWithAPresetAndTypedSizesIsOneUndoStep)
{
    const ImagePtr start = e->image();
    e->buttonCropClick();
    ASSERT_EQ(e->tool(), QuillmereTool::Crop);
    QDImageView* view = e->imageView();
    // Entering the tool animates the layout, so the frame and the scale are read after it has
    // settled.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view->isLayoutAnimating(); }));
    EXPECT_TRUE(view->isCropOn());
    EXPECT_EQ(tools->proportionsComboBox()->text(), "    Free");
    EXPECT_EQ(tools->rotationDegrees()->text().trimmed(), "0\u00b0");
    EXPECT_FALSE(tools->applyCropButton()->isEnabled());
    ASSERT_EQ(view->scale(), 1.0);

    // Every row sets its canvas preset.
    for (int row = 2; row < 9; ++row) {
        // With a null list the row is taken as a choice of proportions. The same method serves the
        // background list, which passes itself as the first argument.
        tools->qdPopoverViewDidSelectCellAtIndex(nullptr, row);
        EXPECT_EQ(view->proportionsConstrain(), QuillmereCanvasTools::canvasConstraintForRow(row));
        // Checks the frame's real shape as well as the stored number, so a constraint that was set
        // but not applied would show up here.
        const QPointF a = view->proportionsConstrainAspect();
        EXPECT_NEAR(view->cropFrame().width() / view->cropFrame().height(), a.x() / a.y(), 1e-9) << row;
    }
    tools->qdPopoverViewDidSelectCellAtIndex(nullptr, 6);
    EXPECT_EQ(tools->proportionsComboBox()->text(), "    4x3");
    EXPECT_EQ(UserDefaults::standard().integerForKey("k_Crop_Proportions_Popover_Selected_Cell_Key"), 6);
    // With 4x3 locked, typing one side computes the other: a width of 360 gives a height of 270.
    typeSize(tools->cropResolutionX(), 360);
    EXPECT_EQ(tools->cropResolutionY()->startIntValue(), 270);
    // Typing the height works the other way round: 223 * 4 / 3 is 297.33, shown as 297.
    typeSize(tools->cropResolutionY(), 223);
    EXPECT_EQ(tools->cropResolutionX()->startIntValue(), 297);
    // A frame larger than the picture makes only the picture: the fields say so.
    typeSize(tools->cropResolutionX(), 1000);
    EXPECT_EQ(tools->cropResolutionX()->startIntValue(), 400);
    EXPECT_EQ(tools->cropResolutionY()->startIntValue(), 300);
    // The fields take six digits: the whole range up to 500000.
    EXPECT_TRUE(tools->cropResolutionX()->isCorrectedString("500000"));
    EXPECT_FALSE(tools->cropResolutionX()->isCorrectedString("5000000"));
    EXPECT_FALSE(tools->cropResolutionX()->isCorrectedString("-40"));
    EXPECT_FALSE(tools->cropResolutionX()->isCorrectedString("12a"));

    // 200x150 is smaller than the picture, so there is now something to crop and the button comes
    // on.
    typeSize(tools->cropResolutionX(), 200);
    EXPECT_EQ(tools->cropResolutionY()->startIntValue(), 150);
    EXPECT_TRUE(tools->applyCropButton()->isEnabled());
    tools->applyCropButton()->click();
    waitForTransform();
    ASSERT_EQ(e->image()->pixelWidth(), 200);
    EXPECT_EQ(e->image()->pixelHeight(), 150);
    EXPECT_EQ(e->undoManager()->undoActionName(), "Crop");
    // The crop is the middle of the picture.
    const int x0 = 100, y0 = 75;
    // Pixels take four bytes and the original's rows hold 400 of them, so the corner starts at (75
    // * 400 + 100) * 4 = 120400. Two of its colour bytes are compared with the first pixel of the
    // crop.
    EXPECT_EQ(e->image()->data()[1], start->data()[(size_t(y0) * 400 + x0) * 4 + 1]);
    EXPECT_EQ(e->image()->data()[2], start->data()[(size_t(y0) * 400 + x0) * 4 + 2]);
    e->undoManager()->undo();
    EXPECT_EQ(e->image(), start);
}

// A change that has not been applied holds the tool back: the switch is put off until the question
// is answered, and No both discards the turn and lets the switch go through.
TEST_F(CanvasToolsTest, LeavingTheCropToolWithChangesAsksAndNoKeepsThePicture)
{
    const ImagePtr start = e->image();
    e->buttonCropClick();
    tools->cropRotateRigth();
    EXPECT_TRUE(tools->applyCropButton()->isEnabled());
    e->setTool(QuillmereTool::EffectsStrip);
    // Still Crop, because setTool has asked the question and returned without switching.
    EXPECT_EQ(e->tool(), QuillmereTool::Crop);
    QMessageBox* box = e->window()->findChild<QMessageBox*>("applyTransformQuestion");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Apply Transform Changes?");
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "No") b->click();
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(e->image(), start);
    EXPECT_EQ(e->imageView()->image(), start);
    EXPECT_FALSE(e->imageView()->isCropOn());
    // The fine turn is undone on the canvas too, or the untouched picture would be left showing at
    // an angle.
    EXPECT_EQ(e->imageView()->rotationAngle(), 0);
}

TEST_F(CanvasToolsTest, FineTurnsAccelerateWhileClicksComeQuickly)
{
    e->buttonCropClick();
    std::vector<double> angles;
    for (int i = 0; i < 11; ++i) {
        tools->cropRotateRigth();
        angles.push_back(e->imageView()->rotationAngle());
    }
    // The first five clicks turn by 1 degree, the next five by 2 and the eleventh by 3: 5 * 1 + 5
    // * 2 + 3 = 18.
    const double expected[] = {1, 2, 3, 4, 5, 7, 9, 11, 13, 15, 18};
    for (size_t i = 0; i < 11; ++i) EXPECT_NEAR(angles[i], expected[i], 1e-3) << i;
    EXPECT_EQ(tools->rotationDegrees()->text(), "  18\u00b0");
    // A pause ends the acceleration (0.1 s; a loaded machine may fire the timer late).
    ASSERT_TRUE(TestSupport::spinUntil([&] { return tools->degreesForCurrentSpeed() == 1; }, 5000));
    // After the pause the step is back to 1 degree, so a single click to the left leads from 18 to
    // 17.
    tools->cropRotateLeft();
    EXPECT_NEAR(e->imageView()->rotationAngle(), 17, 1e-3);
}

TEST_F(CanvasToolsTest, LockingWithNothingStoredTakesThePicturesOwnProportions)
{
    e->buttonCropClick();
    EXPECT_EQ(e->imageView()->proportionsConstrain(), 0);
    tools->lockProportionsClick();
    // Constraint 8 is the "Image size" row. The lock needs some ratio to hold, and with no earlier
    // choice it takes the picture's own; a second click returns to 0, which is "Free".
    EXPECT_EQ(e->imageView()->proportionsConstrain(), 8);
    EXPECT_EQ(tools->proportionsComboBox()->text(), "    Image size");
    tools->lockProportionsClick();
    EXPECT_EQ(e->imageView()->proportionsConstrain(), 0);
    EXPECT_EQ(tools->proportionsComboBox()->text(), "    Free");
}

TEST_F(CanvasToolsTest, BackgroundChoiceIsStoredAndTheListOpensAtTheClick)
{
    EXPECT_TRUE(tools->getStateForBackgroundWithIndex(0));
    e->onBackgroundMenuItemClick(3);
    EXPECT_EQ(UserDefaults::standard().integerForKey("kBackgroundPopoverSelectedCellKey"), 3);
    EXPECT_TRUE(tools->getStateForBackgroundWithIndex(3));
    EXPECT_EQ(tools->currentBackgroundColor().style(), Qt::TexturePattern);
    // There are four backgrounds, numbered 0 to 3. An index beyond them must leave the stored
    // choice of 3 as it is.
    e->onBackgroundMenuItemClick(7);
    EXPECT_EQ(UserDefaults::standard().integerForKey("kBackgroundPopoverSelectedCellKey"), 3);
    EXPECT_EQ(QuillmereCanvasTools::getBackgroundColorForIndex(4).style(), Qt::NoBrush);

    // A right press outside the picture opens the list; a row choice is stored.
    tools->showBackgroundPopUpFromPoint(QPointF(5, 5));
    TestSupport::drainEvents();
    EXPECT_EQ(tools->qdPopoverViewTableViewCellsArray(), QuillmereCanvasTools::backgroundsArray());
    EXPECT_EQ(tools->qdPopoverViewSelectedCellIndex(), 3);
    auto* list = e->contentView()->findChild<QDPopoverView*>("backgroundList");
    ASSERT_NE(list, nullptr);
    // Passing the list itself marks this as a background choice. With a null list, as in the crop
    // test, the same row would set the crop's proportions.
    tools->qdPopoverViewDidSelectCellAtIndex(list, 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey("kBackgroundPopoverSelectedCellKey"), 1);

    // A window opened later starts with the stored background.
    dc().closeAllDocuments();
    TestSupport::drainEvents();
    QuillmereViewController* next = open(writeGradient(dir, "next.png", 40, 30));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->canvasTools()->getStateForBackgroundWithIndex(1));
}

TEST_F(CanvasToolsTest, ZoomButtonsFollowTheCanvasAndAreOffInAdjust)
{
    // The buttons follow once the picture is in.
    openLargePicture("big.png", 3000, 2000);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_TRUE(tools->zoomInButton()->isEnabled());
    EXPECT_TRUE(tools->actualSizeButton()->isEnabled());
    // The picture opens fitted to the window, so there is nothing for this button to do until the
    // zoom changes.
    EXPECT_FALSE(tools->fitToScreenButton()->isEnabled());
    tools->actualSizeButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->imageView()->isLayoutAnimating(); }));
    // Actual size takes the screen's scale into account: with a content scale of 2 the canvas
    // scale is 0.5.
    EXPECT_EQ(e->imageView()->scale(), 1.0 / e->imageView()->contentScale());
    EXPECT_FALSE(tools->actualSizeButton()->isEnabled());
    EXPECT_TRUE(tools->zoomOutButton()->isEnabled());
    tools->fitToScreenButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->imageView()->isLayoutAnimating(); }));
    EXPECT_LT(e->imageView()->scale(), 0.5);
    e->adjustButton()->click();
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    // Adjust switches off all four, whatever the zoom would otherwise allow.
    for (QPushButton* b : {tools->zoomInButton(), tools->zoomOutButton(), tools->actualSizeButton(), tools->fitToScreenButton()})
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(CanvasToolsTest, ViewToolsAndRevertItemsRunWhatTheirButtonsRun)
{
    // A picture larger than the window, so that every zoom item has something to do.
    openLargePicture("large.png", 1600, 1200);
    QuillmereMainMenu* menu = e->mainMenu();
    ASSERT_NE(menu, nullptr);
    // Gives the window a fixed size smaller than the 1600x1200 picture, so the fitted scale lies
    // below actual size and zooming in has room to act.
    e->window()->resize(1000, 800);
    TestSupport::drainEvents();
    // Zooming and changing tools animate the canvas. Reading the scale before the animation ends
    // would give a value somewhere in between.
    const auto settle = [&] {
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->imageView()->isLayoutAnimating(); }));
        TestSupport::drainEvents();
    };
    const double fitted = e->imageView()->scale();
    ASSERT_TRUE(menu->perform("zoomInClick"));
    settle();
    EXPECT_GT(e->imageView()->scale(), fitted);
    ASSERT_TRUE(menu->perform("zoomToFitClick"));
    settle();
    EXPECT_DOUBLE_EQ(e->imageView()->scale(), fitted);
    ASSERT_TRUE(menu->perform("zoomToActualSizeClick"));
    settle();
    EXPECT_DOUBLE_EQ(e->imageView()->scale(), 1.0 / e->imageView()->contentScale());
    // perform() reports whether the item could run. At actual size already, the item is disabled,
    // just as its button would be.
    EXPECT_FALSE(menu->perform("zoomToActualSizeClick"));

    // The tools, each item checked like its button.
    ASSERT_TRUE(menu->perform("enterRotationMode"));
    EXPECT_EQ(e->tool(), QuillmereTool::RotateAndFlip);
    EXPECT_TRUE(tools->rotateToolButton()->isChecked());
    EXPECT_FALSE(tools->fxToolButton()->isChecked());
    ASSERT_TRUE(menu->perform("buttonCropClick"));
    EXPECT_EQ(e->tool(), QuillmereTool::Crop);
    settle();
    // Nothing has been changed in the crop tool, so leaving it on the next line raises no question
    // about applying.
    EXPECT_FALSE(tools->applyCropButton()->isEnabled());
    ASSERT_TRUE(menu->perform("fxToolButtonClick"));
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_TRUE(tools->fxToolButton()->isChecked());
    ASSERT_TRUE(menu->perform("buttonAdjustClick"));
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_FALSE(menu->perform("zoomInClick"));
    tools->fxToolButton()->click();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);

    // View > Background: every choice, the stored one ticked.
    const QList<QAction*> backgrounds = menu->choiceItems("onBackgroundMenuItemClick");
    ASSERT_EQ(backgrounds.size(), 4);
    EXPECT_EQ(backgrounds[3]->text(), "Light Gray");
    backgrounds[3]->trigger();
    EXPECT_EQ(UserDefaults::standard().integerForKey("kBackgroundPopoverSelectedCellKey"), 3);
    // The ticks are brought up to date when the menu is validated, so this comes before they are
    // read.
    menu->validateAll();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(backgrounds[i]->isChecked(), i == 3);

    // Revert asks first: Cancel keeps the turned picture, Revert brings back the one opened.
    const ImagePtr opened = e->image();
    e->rotateRightButtonClick();
    waitForTransform();
    ASSERT_EQ(e->image()->pixelWidth(), 1200);
    // Cancel has to come first: it leaves the turned picture, 1200 wide, in place for the second
    // round to revert to 1600.
    for (const bool revert : {false, true}) {
        SCOPED_TRACE(revert ? "Revert" : "Cancel");
        ASSERT_TRUE(menu->perform("revertImageToOriginal"));
        auto* box = e->window()->findChild<QMessageBox*>("revertQuestion");
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == (revert ? "Revert" : "Cancel")) b->click();
        TestSupport::drainEvents();
        EXPECT_EQ(e->image()->pixelWidth(), revert ? 1600 : 1200);
    }
    // Compares pixels and not pointers, since what matters is that the content is that of the
    // picture opened, whichever object holds it.
    EXPECT_TRUE(samePixels(e->image(), opened));
}

// Saving has to carry over the camera data while bringing the size tags in line with the new
// pixels. The tags are written into the file before the editor opens it, so they are known
// exactly.
TEST_F(CanvasToolsTest, TurnedAndCroppedPictureIsSavedWithItsNewSizeAndItsExif)
{
    dc().closeAllDocuments();
    TestSupport::drainEvents();
    const QString path = writeGradient(dir, "photo.jpg", 400, 300);
    {
        // The inner block releases the Exiv2 image before the editor opens the same file.
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Lumivane Test Camera";
        // These are the sizes before the edit. If they were copied unchanged into the saved file,
        // the check for 200 below would find 400.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(400);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(300);
        image->writeMetadata();
    }
    e = open(path);
    ASSERT_NE(e, nullptr);
    tools = e->canvasTools();
    e->enterRotationMode();
    e->rotateRightButtonClick();
    waitForTransform();
    e->buttonCropClick();
    // The turned picture is 300x400, so a 4x3 frame 200 wide and 150 high fits inside it.
    tools->qdPopoverViewDidSelectCellAtIndex(nullptr, 6);
    typeSize(tools->cropResolutionX(), 200);
    e->applyCropClick();
    waitForTransform();
    ASSERT_EQ(e->image()->pixelWidth(), 200);
    ASSERT_EQ(e->image()->pixelHeight(), 150);
    e->saveMenuItemClick();
    EXPECT_FALSE(e->isDocumentEdited());

    QString error;
    ImagePtr back = readImageFile(path, &error);
    ASSERT_NE(back, nullptr) << qPrintable(error);
    EXPECT_EQ(back->pixelWidth(), 200);
    EXPECT_EQ(back->pixelHeight(), 150);
    // The file is read a second time through Exiv2, separately from the editor's own reader, so
    // the tags checked are those on disk.
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    // findKey returns end() for a missing tag, so this has to be settled before the iterator is
    // used.
    ASSERT_NE(make, exif.end());
    EXPECT_EQ(make->toString(), "Lumivane Test Camera");
    auto width = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
    ASSERT_NE(width, exif.end());
    EXPECT_EQ(width->toString(), "200");
    // The turn is already in the pixels. An orientation tag next to them could make a viewer turn
    // the picture once more.
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), exif.end());
}
