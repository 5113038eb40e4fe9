#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PictureFixtures.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "RecordingRenderLink.h"
#include "Sharing/SharingWindowController.h"
#include "support/TestSupport.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
class ShareTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        UserDefaults::setFilePath(dir.filePath("defaults.ini"));
        UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
        dc().setNoNeedSaveDocument(true);
    }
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
    e->buttonShareClick();
    EXPECT_EQ(e->lvDialogSharing(), first);

    // The close button is what a click at its place reaches, and it closes the dialog.
    QAbstractButton* close = e->lvDialogSharing()->closeButton();
    QWidget* panel = close->parentWidget();
    EXPECT_EQ(panel->childAt(close->geometry().center()), close);
    close->click();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    EXPECT_EQ(e->sharingController(), nullptr);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->isDisabledInteraction(); }));
}

TEST_F(ShareTest, NoNetworkAlertsAndANewPictureClosesTheDialog)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 30, 20, Qt::blue));
    ASSERT_NE(e, nullptr);
    UserDefaults::standard().setObject(false, kForceNetworkReachableKey);
    e->buttonShareClick();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
    auto* box = e->window()->findChild<QMessageBox*>("dropdownAlert");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("internet"));
    box->close();

    UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
    e->buttonShareClick();
    ASSERT_NE(e->lvDialogSharing(), nullptr);
    e->openImageURL(QUrl::fromLocalFile(PictureFixtures::writePicture(dir, "b.png", 12, 10, Qt::red)));
    TestSupport::drainEvents();
    EXPECT_EQ(e->lvDialogSharing(), nullptr);
}
