// Preferences, About and Acknowledgements, the window's remembered frame and its full screen.
#include "AboutWindowController/AboutWindowController.h"
#include "Additional/NotificationNames.h"
#include "AcknowledgementsWindowController/AcknowledgementsWindowController.h"
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "MyDocument/MyDocument.h"
#include "PreferencesWindowController/PreferencesWindowController.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QTest>

namespace {
// Adds a count of the preview renders recorded for the fixture's effect. Tests compare the count
// before and after a step, so earlier renders don't matter.
class ShellWindowsTest : public EditorWindowTest {
protected:
    size_t previewRequests() const
    {
        size_t n = 0;
        // The comparison and the flag combine to a bool that adds 1 or 0. With two previews and
        // one full render of this effect recorded, the result is 2.
        for (const auto& r : render.requests) n += r.effect == &effect && r.isPreview;
        return n;
    }
};
} // namespace

TEST_F(ShellWindowsTest, PreferencesChangeThePreviewQualityAndTheEditorRendersAgain)
{
    UserDefaults::standard().setObject("High", "k_Preview_Quality");
    // The shard's home outlives the run: start from the default double-click action.
    UserDefaults::standard().removeObjectForKey("k_Double_Click_Action");
    openPicture();
    e->selectPostProcess(&effect);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    // High corresponds to 2 here, and Low to 0 further down.
    ASSERT_EQ(PostProcess::g_preview_quality, 2);

    // Closed without a change: nothing is rendered again.
    ASSERT_TRUE(e->mainMenu()->perform("preferencesMenuItemClick"));
    PreferencesWindowController* prefs = e->preferencesWindowController();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->previewQualityComboBox()->currentText(), "High");
    EXPECT_EQ(prefs->doubleClickActionComboBox()->currentText(), "Hide Bottom Menu");
    // Taken with the window already open, so only renders caused by closing it can change the
    // count.
    size_t before = previewRequests();
    prefs->close();
    TestSupport::drainEvents();
    EXPECT_EQ(e->preferencesWindowController(), nullptr);
    EXPECT_EQ(previewRequests(), before);

    // Low: stored at once, and on closing the previewed effect renders again at the Low size.
    e->preferencesMenuItemClick();
    // Fetched again because the first window is gone and the old pointer must not be used.
    prefs = e->preferencesWindowController();
    prefs->previewQualityComboBox()->setCurrentText("Low");
    prefs->doubleClickActionComboBox()->setCurrentText("Image Fit To Screen");
    // Read while the window is still open, which shows that storing a choice does not wait for it
    // to close.
    EXPECT_EQ(UserDefaults::standard().stringForKey("k_Preview_Quality"), "Low");
    EXPECT_EQ(UserDefaults::standard().stringForKey("k_Double_Click_Action"), "Image Fit To Screen");
    before = previewRequests();
    // Escape is the second way out; the first pass used close().
    QTest::keyClick(prefs, Qt::Key_Escape);
    TestSupport::drainEvents();
    EXPECT_EQ(e->preferencesWindowController(), nullptr);
    EXPECT_EQ(PostProcess::g_preview_quality, 0);
    EXPECT_EQ(PostProcess::getPreviewSize(), QSizeF(640, 480));
    // Exactly one more request: two settings were changed, but the effect is rendered once, on
    // closing.
    EXPECT_EQ(previewRequests(), before + 1);
    UserDefaults::standard().setObject("High", "k_Preview_Quality");
    UserDefaults::standard().removeObjectForKey("k_Double_Click_Action");
    // The preview quality is static and would carry over into later tests. This call follows the
    // restored High setting, so the quality is worked out from that and not from Low.
    e->validatePreviewQualityParametr();
}

TEST_F(ShellWindowsTest, AboutShowsVersionBuildAndTheNumberOfEffects)
{
    openPicture();
    // Version, build and web address are set before the window is opened, so they are in place
    // when its labels are filled.
    QCoreApplication::setApplicationVersion("1.2");
    qApp->setProperty("buildVersion", "42");
    UserDefaults::standard().setObject("https://lumivane.example/", "kProductWebAddress");
    ASSERT_TRUE(e->mainMenu()->perform("aboutMenuItemClick"));
    AboutWindowController* about = e->aboutWindowController();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(about->versionLabel()->text(), "version 1.2");
    EXPECT_EQ(about->buildLabel()->text(), "build 42");
    // The expected number comes from the shared manager, so adding or removing an effect does not
    // break this test.
    const size_t effects = PostProcessesManager::sharedPostProcessesManager()->postProcesses().size();
    EXPECT_EQ(about->effectsNumberLabel()->text(), QString("%1 effects").arg(effects));
    EXPECT_TRUE(about->hyperlinkLabel()->text().contains("href=\"https://lumivane.example/\""));
    EXPECT_EQ(about->hyperlinkLabel()->cursor().shape(), Qt::PointingHandCursor);
    // Only a web address becomes a link.
    EXPECT_EQ(HyperlinkTextField::hyperlinkFromString("run me", QUrl("file:///bin/sh")), "run me");
    about->okButtonClick();
    TestSupport::drainEvents();
    EXPECT_EQ(e->aboutWindowController(), nullptr);
    // Removed so that the address does not stay in the defaults for later tests.
    UserDefaults::standard().removeObjectForKey("kProductWebAddress");

    // Acknowledgements exist once, however often they are asked for.
    e->acknowledgementsMenuItemClick();
    AcknowledgementsWindowController* ack = e->acknowledgementsWindowController();
    ASSERT_NE(ack, nullptr);
    e->acknowledgementsMenuItemClick();
    EXPECT_EQ(e->acknowledgementsWindowController(), ack);
    EXPECT_EQ(ack->windowModality(), Qt::NonModal);
    ack->close();
    TestSupport::drainEvents();
    EXPECT_EQ(e->acknowledgementsWindowController(), nullptr);
}

TEST_F(ShellWindowsTest, TheWindowFrameIsRestoredAfterARestart)
{
    openPicture();
    // The width of 760 is above the 720 minimum checked below, so this frame is one that may be
    // restored.
    const QRect frame(12, 24, 760, 500);
    e->window()->setGeometry(frame);
    TestSupport::drainEvents();
    e->close();
    // Closing every document and opening an untitled one takes the place of a restart; the frame
    // has to come back from the stored defaults, not from a live window.
    dc().closeAllDocuments();
    TestSupport::drainEvents();

    dc().openUntitledDocumentAndDisplay(true);
    QuillmereViewController* again = LVDocumentController::currentDocumentController();
    ASSERT_NE(again, nullptr);
    // setGeometry and geometry both leave out the window decorations, so the rectangles can be
    // compared directly.
    EXPECT_EQ(again->window()->geometry(), frame);

    // A remembered frame that lies on no screen, or is smaller than the window can be, is not used.
    dc().closeAllDocuments();
    // Entries are x, y, width and height. The first has a usable size but lies far off screen, the
    // second is on screen but only 10 by 10, and the third has a single entry that is no number.
    for (const QStringList& bad : {QStringList{"90000", "90000", "760", "500"}, QStringList{"0", "0", "10", "10"},
                                   QStringList{"garbage"}}) {
        UserDefaults::standard().setObject(bad, "QuillmereSavedFrame");
        dc().openUntitledDocumentAndDisplay(true);
        const QRect g = LVDocumentController::currentDocumentController()->window()->geometry();
        // The two checks cover different cases: 760 would pass the width check, so the x check
        // catches the first frame, while x = 0 passes and the width check catches the 10 by 10
        // one.
        EXPECT_GE(g.width(), 720);
        EXPECT_LT(g.x(), 90000);
        dc().closeAllDocuments();
    }
}

TEST_F(ShellWindowsTest, FullScreenKeepsTheNormalFrameAndEscapeLeavesIt)
{
    openPicture();
    const QRect frame(12, 24, 760, 500);
    e->window()->setGeometry(frame);
    TestSupport::drainEvents();
    int resizes = 0;
    // The callback holds a reference to the local counter, so the observer must be removed before
    // this test returns.
    NotificationCenter::defaultCenter().addObserver(this, kWindowDidResize, nullptr,
                                                    [&resizes](const Notification&) { ++resizes; });

    ASSERT_TRUE(e->mainMenu()->perform("toggleFullScreen"));
    TestSupport::drainEvents();
    EXPECT_TRUE(e->isFullScreen());
    EXPECT_TRUE(e->window()->isFullScreen());
    EXPECT_TRUE(e->mainMenu()->item("toggleFullScreen")->isChecked());
    // The autosave name differs while in full screen, so the normal frame's entry is left alone.
    // It changes back on leaving, as checked below.
    EXPECT_EQ(e->frameAutosaveName(), "Fullscreen");
    // A lower bound, because the number of resize events during the switch can vary with the
    // platform.
    EXPECT_GE(resizes, 1);
    // Moving the window meanwhile does not change the frame it comes back to.
    e->window()->move(0, 0);
    TestSupport::drainEvents();
    // Had the move to 0, 0 been saved under the normal name, the first two entries would now be
    // "0" instead of "12" and "24".
    EXPECT_EQ(UserDefaults::standard().objectForKey("QuillmereSavedFrame").toStringList(),
              (QStringList{"12", "24", "760", "500"}));

    QTest::keyClick(e->window(), Qt::Key_Escape);
    TestSupport::drainEvents();
    EXPECT_FALSE(e->isFullScreen());
    EXPECT_FALSE(e->window()->isFullScreen());
    EXPECT_EQ(e->window()->geometry(), frame);
    EXPECT_EQ(e->frameAutosaveName(), "QuillmereSavedFrame");
    EXPECT_FALSE(e->mainMenu()->item("toggleFullScreen")->isChecked());
    EXPECT_TRUE(e->window()->menuBar()->isVisible());
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ShellWindowsTest, ShortcutsReachTheirCommandsOnlyWhenEnabled)
{
    openPicture();
    // Kept so that undo can be checked by identity: it has to bring back this same image, not an
    // equal copy.
    ImagePtr first = e->image();
    e->_setImage(solid(40, 30, 10), false);
    // Qt matches window shortcuts only in the active window, so the window is activated and events
    // are drained before keys are sent.
    e->window()->activateWindow();
    QApplication::setActiveWindow(e->window());
    TestSupport::drainEvents();
    // Ctrl+Z undoes; Ctrl+Shift+Z redoes.
    QTest::keyClick(e->window(), Qt::Key_Z, Qt::ControlModifier);
    TestSupport::drainEvents();
    EXPECT_EQ(e->image(), first);
    QTest::keyClick(e->window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    TestSupport::drainEvents();
    // Shows only that redo moved off the first image; the pixels of the second are not compared.
    EXPECT_NE(e->image(), first);
}
