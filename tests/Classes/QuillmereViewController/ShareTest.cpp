/*
 * Exercises the editor's sharing dialog from its two ways in, the share button and the Share menu,
 * and checks which picture it shares and when it goes away. The tests open a small blue picture,
 * start sharing, then look at the dialog and its controller through the editor, which returns null
 * for both once the dialog is closed. Network reachability is forced through a user default, so a
 * test has to set that key before the share action it is meant to affect. Opening and closing
 * finish partly through the event loop, hence the spins and drained events between steps.
 */
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PictureFixtures.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "RecordingRenderLink.h"
#include "Sharing/QDMailViewController.h"
#include "Sharing/SharingWindowController.h"
#include "support/TestSupport.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Sends user defaults to a file in the test's directory before writing the reachability key, so
// the write lands there. Tests start with the network forced on and turn it off themselves, which
// keeps results independent of the machine's real connection.
class ShareTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        defaults.use(dir.filePath("defaults.ini"));
        UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
        dc().setNoNeedSaveDocument(true);
    }
    TestSupport::ScopedDefaults defaults;
};
}

TEST_F(ShareTest, ShareButtonOpensTheDialogWithThePictureAndItClosesCleanly)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 30, 20, Qt::blue));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->shareButton(), nullptr);
    e->shareButton()->click();
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    EXPECT_TRUE(e->lvDialogSharing()->isShown());
    ASSERT_NE(e->sharingController(), nullptr);
    EXPECT_EQ(e->sharingController()->sharingImage(), e->image());
    EXPECT_TRUE(e->isDisabledInteraction());
    // A second click while it is up opens nothing more.
    LVDialog* first = e->lvDialogSharing();
    // Calls the handler directly instead of clicking the button, so the check still reaches it
    // when the interaction lock has disabled the button.
    e->buttonShareClick();
    EXPECT_EQ(e->lvDialogSharing(), first);

    // The close button is what a click at its place reaches, and it closes the dialog.
    QPointer<LVDialog> dialog = e->lvDialogSharing();
    QAbstractButton* close = dialog->closeButton();
    QWidget* panel = close->parentWidget();
    // A child's geometry is in its parent's coordinates, so the centre can go straight to childAt
    // on the panel. Another widget lying over the button would be returned instead.
    EXPECT_EQ(panel->childAt(close->geometry().center()), close);
    close->click();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    EXPECT_EQ(e->sharingController(), nullptr);
    // The dialog goes while its panel still fades out; its content goes with it, and nothing
    // reports to the dialog after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer turns null when the dialog is destroyed, which a raw pointer could not show.
    // Deferred deletions are flushed explicitly because they otherwise wait for control to return
    // to the event loop.
    EXPECT_TRUE(dialog.isNull());
    // The interaction lock may outlast the dialog, so its release is waited for and not checked at
    // once.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->isDisabledInteraction(); }));
}

TEST_F(ShareTest, NoNetworkAlertsAndANewPictureClosesTheDialog)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 30, 20, Qt::blue));
    ASSERT_NE(e, nullptr);
    // Switched off after the picture is open, so the click itself has to notice the missing
    // network.
    UserDefaults::standard().setObject(false, kForceNetworkReachableKey);
    e->buttonShareClick();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    auto* box = e->window()->findChild<QMessageBox*>("dropdownAlert");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("internet"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "alerts carry services' answers: never read as markup";
    box->close();

    UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
    e->buttonShareClick();
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    e->openImageURL(QUrl::fromLocalFile(PictureFixtures::writePicture(dir, "b.png", 12, 10, Qt::red)));
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
}

TEST_F(ShareTest, ShareMenuListsTheServicesAndOpensTheDialogOnTheChosenOne)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 30, 20, Qt::blue));
    ASSERT_NE(e, nullptr);
    QuillmereMainMenu* menu = e->mainMenu();
    // Just left of Help, ending with the other applications; the File menu no longer has them.
    QStringList bar;
    // QAction::text returns a copy, so stripping the mnemonic marker here leaves the real menu
    // title alone.
    for (QAction* a : e->window()->menuBar()->actions()) bar << a->text().remove('&');
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar.mid(bar.size() - 2), (QStringList{"Share", "Help"}));
    QStringList items;
    for (QAction* a : menu->menu("Share")->actions()) items << (a->isSeparator() ? "-" : a->text().remove('&'));
    EXPECT_EQ(items, (QStringList{"Facebook", "Twitter", "Flickr", "Mail", "Tumblr", "-", "Export to"}));
    for (QAction* a : menu->menu("File")->actions()) EXPECT_NE(a->menu(), menu->menu("Export to"));

    // Without a network the dialog still opens on Mail, which needs none.
    UserDefaults::standard().setObject(false, kForceNetworkReachableKey);
    // The five entries follow the menu order checked above, without the separator and the export
    // submenu, so index 3 is Mail.
    const QList<QAction*> services = menu->choiceItems("sharingItemClicked");
    ASSERT_EQ(services.size(), 5);
    menu->validateAll();
    ASSERT_TRUE(services[3]->isEnabled());
    services[3]->trigger();
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->sharingController()->mailViewController() != nullptr; }));
    // The cast gives both sides the same pointer type; converting to a base class may also adjust
    // the address.
    EXPECT_EQ(e->sharingController()->currentViewController(),
              static_cast<SharingServiceProtocol*>(e->sharingController()->mailViewController()));
    EXPECT_EQ(e->sharingController()->sharingImage(), e->image());
    // While it is up, the window's lock turns the menu off.
    menu->validateAll();
    for (QAction* a : services) EXPECT_FALSE(a->isEnabled());
    e->lvDialogSharing()->closeButton()->click();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->isDisabledInteraction(); }));

    // Twitter: the dialog on its form.
    UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
    e->sharingItemClicked("SharingTwitterIdentifier");
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->sharingController()->twitterViewController() != nullptr; }));
    e->lvDialogSharing()->closeButton()->click();
    EXPECT_EQ(e->sharingController(), nullptr);
}

TEST_F(ShareTest, AShareMenuChoiceRendersAPreviewedEffectFirst)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 30, 20, Qt::blue));
    ASSERT_NE(e, nullptr);
    // Only the name is overridden, since the test supplies the rendered pixels itself. The editor
    // is given a pointer to this local object, so it has to live until the end of the test.
    struct Named : PostProcess {
        QString get_name() override { return QStringLiteral("Sepia"); }
    } effect;
    e->selectPostProcess(&effect);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    e->sharingItemClicked("SharingMailIdentifier");
    // Nothing opens until the full-size render is in; then the dialog shares its result.
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    const ImagePtr rendered = solid(30, 20, 77);
    // Plays the render manager's part by reporting the finished render to the editor. The result
    // is 30 by 20, the size of the opened picture.
    e->postProcessesManagerFinishPostProcess(&effect, rendered, nullptr, false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->lvDialogSharing() != nullptr; }));
    EXPECT_EQ(e->sharingController()->sharingImage(), e->image());
    // Compares pixel contents, so the check does not depend on the editor keeping the same image
    // object.
    EXPECT_EQ(e->image()->pixels(), rendered->pixels());
    e->lvDialogSharing()->closeButton()->click();
}
