// Pictures that take long or would take too much memory to read: the window keeps answering and
// says what went wrong.
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/HostileFiles.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {
class HostileOpeningTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        TestSupport::drainEvents();
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }
    QuillmereViewController* open(const QString& path)
    {
        dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
        return LVDocumentController::currentDocumentController();
    }
    static QMessageBox* alert(QuillmereViewController* e)
    {
        for (auto* box : e->window()->findChildren<QMessageBox*>("dropdownAlert"))
            if (box->isVisible()) return box;
        return nullptr;
    }
    QTemporaryDir dir;
};
}

TEST_F(HostileOpeningTest, AnythingBeyondAQuickReadIsReadBehindTheWaitDialog)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "small.png", 8, 6, Qt::red));
    ASSERT_NE(e, nullptr);
    const QString big = PictureFixtures::writePicture(dir, "big.png", 2100, 2000, QColor(20, 200, 40));
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(big), true);
    // Not scaled down, but no longer a blink: the window answers while a worker reads it.
    ASSERT_TRUE(e->isOpenPending());
    ASSERT_NE(e->currentDialog(), nullptr);
    EXPECT_TRUE(e->isDisabledInteraction());
    for (QLabel* text : e->currentDialog()->view()->findChildren<QLabel*>("waitText")) EXPECT_TRUE(text->text().isEmpty());
    ASSERT_TRUE(TestSupport::spinUntil([e] { return !e->isOpenPending(); }, 60000));
    ASSERT_NE(e->image(), nullptr);
    EXPECT_EQ(e->image()->pixelWidth(), 2100);
    EXPECT_EQ(e->window()->windowFilePath(), big);
    EXPECT_EQ(e->currentDialog(), nullptr);
}

TEST_F(HostileOpeningTest, AFileClaimingGigabytesIsRefusedWithAClearMessage)
{
    const QString red = PictureFixtures::writePicture(dir, "red.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(red);
    ASSERT_NE(e, nullptr);
    const ImagePtr kept = e->image();
    for (const QString& bomb : {PictureFixtures::writeBytes(dir, "tiles.tif", HostileFiles::tiffWithTallTiles()),
                                PictureFixtures::writeBytes(dir, "huge.png", HostileFiles::pngHeaderOnly(20000, 20000))}) {
        SCOPED_TRACE(bomb.toStdString());
        dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(bomb), true);
        TestSupport::spinUntil([e] { return !e->isOpenPending(); }, 60000);
        QMessageBox* box = alert(e);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Cannot open this image");
        EXPECT_TRUE(box->informativeText().contains("memory")) << box->informativeText().toStdString();
        EXPECT_EQ(e->image(), kept);
        EXPECT_EQ(e->window()->windowFilePath(), red);
        box->close();
        TestSupport::drainEvents();
    }
}
