// The window's top bar as a person meets it: which tool is active, whole labels at the usual
// window sizes, and the keyboard back in the editor after an alert or a panel closes.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Foundation/UserDefaults.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "Sharing/QDMailViewController.h"
#include "Sharing/SharingWindowController.h"
#include <QAbstractAnimation>
#include <QFileDialog>
#include <QTest>

namespace {
// Every test here starts with a picture open and the editor window active. The four tool buttons
// share one parent widget, which the tests use as the bar whenever they look for other buttons in
// it.
class TopBarTest : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // A fatal failure inside openPicture() ends only that function. The wrapper makes it end
        // SetUp() too, so nothing below runs without a picture.
        ASSERT_NO_FATAL_FAILURE(openPicture());
        QApplication::setActiveWindow(e->window());
        TestSupport::drainEvents();
    }
    // The image a tool button shows now ("crop_on", "crop_off", ...).
    static QString face(QPushButton* b) { return b->property("imageName").toString(); }
    // Whether `w` shows all of its text: nothing of it is cut by its own width or by its parents.
    static bool showsWholeText(QAbstractButton* w)
    {
        // The label needs 4 pixels more than its text: a text of 60 pixels passes from a width of
        // 64. The visible region leaves out whatever the parents clip, so a button that is wide
        // enough but half outside its parent still fails.
        const int text = w->fontMetrics().horizontalAdvance(w->text());
        const QRect seen = w->visibleRegion().boundingRect();
        return w->isVisible() && seen.width() >= text + 4 && seen.height() >= w->fontMetrics().height() &&
               w->width() >= text + 4;
    }
};
} // namespace

TEST_F(TopBarTest, EachToolButtonShowsWhetherItsToolIsActive)
{
    QuillmereCanvasTools* tools = e->canvasTools();
    QPushButton* fx = tools->fxToolButton();
    QPushButton* rotate = tools->rotateToolButton();
    QPushButton* crop = tools->cropToolButton();
    QPushButton* adjust = e->adjustButton();
    // Reads the four images afresh on each call, in the order effects, rotate, crop, adjust. Each
    // expected list holds exactly one "_on", so a button that stays lit after its tool is left
    // fails as surely as one that never lights up.
    const auto faces = [&] { return QStringList{face(fx), face(rotate), face(crop), face(adjust)}; };
    EXPECT_EQ(faces(), (QStringList{"fx_on", "rotate_off", "crop_off", "adjust_off"}));
    QTest::mouseClick(rotate, Qt::LeftButton);
    ASSERT_EQ(e->tool(), QuillmereTool::RotateAndFlip);
    EXPECT_EQ(faces(), (QStringList{"fx_off", "rotate_on", "crop_off", "adjust_off"}));
    // Grabbed while rotate is active, because the comparison further down needs the "on" picture
    // after crop has taken over.
    const QImage rotateOn = rotate->grab().toImage();
    QTest::mouseClick(crop, Qt::LeftButton);
    ASSERT_EQ(e->tool(), QuillmereTool::Crop);
    EXPECT_EQ(faces(), (QStringList{"fx_off", "rotate_off", "crop_on", "adjust_off"}));
    // On and off differ on screen, not only in name.
    EXPECT_NE(rotate->grab().toImage(), rotateOn);
    QTest::mouseClick(adjust, Qt::LeftButton);
    ASSERT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_EQ(faces(), (QStringList{"fx_off", "rotate_off", "crop_off", "adjust_on"}));
    QTest::mouseClick(fx, Qt::LeftButton);
    ASSERT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(faces(), (QStringList{"fx_on", "rotate_off", "crop_off", "adjust_off"}));
}

TEST_F(TopBarTest, EveryButtonShowsItsWholeLabelAtTheUsualWidths)
{
    for (int width : {1100, 1024}) {
        e->window()->resize(width, 760);
        TestSupport::drainEvents();
        // A window may refuse a width below its minimum. Without this check the labels would be
        // measured at some other width than the one named in the failure text.
        ASSERT_EQ(e->window()->width(), width);
        QWidget* bar = e->canvasTools()->fxToolButton()->parentWidget();
        for (QPushButton* b : bar->findChildren<QPushButton*>()) {
            // isHidden() is true only for a button hidden itself. One whose parent is hidden is
            // not skipped, and showsWholeText() then fails it. Buttons without text have no label
            // to cut.
            if (b->isHidden() || b->text().isEmpty()) continue;
            EXPECT_TRUE(showsWholeText(b)) << width << " " << b->objectName().toStdString() << " \""
                                           << b->text().toStdString() << "\" is " << b->width() << " wide";
            // The right edge in the bar's own coordinates. A button 80 wide at x 1000 ends at
            // 1080, which fits a bar of 1100 but not one of 1024.
            EXPECT_LE(b->mapTo(bar, QPoint(b->width(), 0)).x(), bar->width()) << b->objectName().toStdString();
        }
    }
}

TEST_F(TopBarTest, MailsSendButtonShowsItsLabel)
{
    TestSupport::ScopedDefaults defaults;
    // The defaults go to a file in the test's folder before the key below is written.
    defaults.use(dir.filePath("defaults.ini"));
    UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
    dc().setNoNeedSaveDocument(true);
    // Lower than 768 points: the dialog shows its smaller form.
    e->window()->resize(1100, 760);
    TestSupport::drainEvents();
    QTest::mouseClick(e->shareButton(), Qt::LeftButton);
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    auto* mail = e->window()->findChild<QPushButton*>("buttonMail");
    ASSERT_NE(mail, nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return mail->isVisible(); }));
    QTest::mouseClick(mail, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->sharingController()->mailViewController() != nullptr; }));
    auto* send = e->window()->findChild<LVDialogButton*>("sendMailButton");
    ASSERT_NE(send, nullptr);
    // The region of a button that is not yet on screen is empty, so measuring waits until the
    // button is visible.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return send->isVisible(); }));
    EXPECT_TRUE(showsWholeText(send)) << send->visibleRegion().boundingRect().width() << " x "
                                      << send->visibleRegion().boundingRect().height();
    // The text alone could fit while the button's picture is cut at the top or bottom, so the
    // visible height is held against the artwork too.
    EXPECT_GE(send->visibleRegion().boundingRect().height(), send->artworkHeight());
    e->lvDialogSharing()->closeButton()->click();
}

TEST_F(TopBarTest, TheEditorHasTheKeyboardAgainWhenAnAlertOrAPanelCloses)
{
    // The editor must be active to begin with, or its being active at the end would say nothing
    // about the alert.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return QApplication::activeWindow() == e->window(); }));
    // An alert answered with the mouse.
    e->generateImageForSelectedPostProcessOrPreset();
    // A QPointer turns null if the box is deleted, so closing the alert cannot leave a dangling
    // pointer here.
    QPointer<QMessageBox> box = e->window()->findChild<QMessageBox*>("noFilterAlert");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return box->isVisible(); }));
    // Activation is moved to the alert by hand. Otherwise the wait below could succeed simply
    // because the editor had never lost it.
    QApplication::setActiveWindow(box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return QApplication::activeWindow() == e->window(); }, 3000));

    // The open panel, closed with Escape.
    QPushButton* open = nullptr;
    // The button is found by its label among the buttons of the bar.
    for (QPushButton* b : e->canvasTools()->fxToolButton()->parentWidget()->findChildren<QPushButton*>())
        if (b->text() == "Open") open = b;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        // A file dialog that exists but is not shown does not count, so the wait ends only with a
        // panel the user could see.
        for (auto* d : e->window()->findChildren<QFileDialog*>())
            if (d->isVisible()) panel = d;
        return panel != nullptr;
    }));
    QApplication::setActiveWindow(panel);
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !panel->isVisible(); }));
    EXPECT_TRUE(TestSupport::spinUntil([&] { return QApplication::activeWindow() == e->window(); }, 3000));
}

TEST_F(TopBarTest, EverySidePanelStaysWholeAgainstTheRightEdgeWhenTheWindowChangesWidth)
{
    // Each tool's panel on screen (expanded, or collapsed to the strip with its button) while the
    // window shrinks from its default width to 1024 and grows again; one shrinks mid-slide.
    QuillmereCanvasTools* tools = e->canvasTools();
    // One way into a tool. `enter` opens its panel, `collapse` folds it to the strip before the
    // widths are tried, and `resizeWhileSliding` shrinks the window before the opening slide is
    // waited for.
    struct Case {
        const char* name;
        QuillmereTool tool;
        std::function<void()> enter;
        bool collapse;
        bool resizeWhileSliding;
    };
    const auto click = [](QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); };
    const Case cases[] = {
        {"rotate", QuillmereTool::RotateAndFlip, [&] { click(tools->rotateToolButton()); }, false, false},
        {"crop", QuillmereTool::Crop, [&] { click(tools->cropToolButton()); }, false, false},
        {"adjust", QuillmereTool::Adjust, [&] { click(e->adjustButton()); }, false, false},
        {"adjust, sliding", QuillmereTool::Adjust, [&] { click(e->adjustButton()); }, false, true},
        {"adjust, collapsed", QuillmereTool::Adjust, [&] { click(e->adjustButton()); }, true, false},
        {"effect", QuillmereTool::EffectPanel, [&] { e->selectPostProcess(&effect); }, false, false},
        {"effect, collapsed", QuillmereTool::EffectPanel, [&] { e->selectPostProcess(&effect); }, true, false},
    };
    QWidget* content = e->contentView();
    // Looks at the animations that are children of the panel, at any depth. One that has not
    // started counts as settled, just as one that has ended.
    const auto settled = [](QWidget* panel) {
        for (auto* a : panel->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ends at 1024, so the starting width has to be set again.
        e->window()->resize(1100, 760);
        TestSupport::drainEvents();
        c.enter();
        QWidget* panel = e->toolPanel(c.tool);
        ASSERT_NE(panel, nullptr);
        // No events are handled between opening the panel and this resize, so a slide towards the
        // old right edge has to end at the new one.
        if (c.resizeWhileSliding) e->window()->resize(1024, 760);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return settled(panel); }));
        if (c.collapse) {
            auto* button = panel->findChild<QAbstractButton*>("smallSizeButton");
            ASSERT_NE(button, nullptr);
            click(button);
            ASSERT_TRUE(TestSupport::spinUntil([&] { return settled(panel); }));
        }
        // The part of the panel that must lie inside the window. A collapsed panel shows 32
        // pixels, so at 1024 its left edge belongs at 992; an expanded one 300 wide would stand at
        // 724.
        const int shown = c.collapse ? 32 : panel->width();
        // Shrinks, grows and shrinks again. For the sliding case the first 1024 changes nothing
        // and only checks where the slide ended.
        for (int width : {1024, 1100, 1024}) {
            e->window()->resize(width, 760);
            TestSupport::drainEvents();
            ASSERT_EQ(content->width(), width);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->x(), width - shown) << width;
            EXPECT_GE(panel->y(), 0);
            EXPECT_LE(panel->y() + panel->height(), content->height());
        }
        // The same button unfolds the panel again, so that a case does not leave it collapsed
        // behind it.
        if (c.collapse) click(panel->findChild<QAbstractButton*>("smallSizeButton"));
        // The effect panel is left by its Cancel; the other tools by the Effects button.
        if (c.tool == QuillmereTool::EffectPanel) click(panel->findChild<QAbstractButton*>("cancelButton"));
        else click(tools->fxToolButton());
        TestSupport::drainEvents();
        ASSERT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    }
}
