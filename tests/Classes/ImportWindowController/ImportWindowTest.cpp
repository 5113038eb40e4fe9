// The Import window against real back-ends, opened from the editor: the device browser, the
// camera's files and importing them, scanning, and what a vanished camera or a failing scanner
// does.
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "ImportWindowController/LVCameraDeviceView.h"
#include "ImportWindowController/LVImportWindowController.h"
#include "ImportWindowController/LVScannerDeviceView.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/FakeDevices.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {
// Fixture with one editor showing an 8 × 6 start picture, from which the tests open the Import
// window. The editor is held by a plain pointer and goes away through EditorSession::closeAll, not
// through the fixture's destructor.
class ImportWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Installed before the editor is opened, so that the editor never works with another
        // render link.
        QuillmereRenderLink::setShared(&render);
        const QString start = PictureFixtures::writePicture(dir, "start.png", 8, 6, Qt::green);
        e = EditorSession::open(start);
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override
    {
        // A failed assertion in SetUp skips the test body but still runs TearDown, so the editor
        // may be null here. The Import window is closed before the editor it was opened from.
        if (e && e->importWindowController()) e->importWindowController()->close();
        EditorSession::closeAll();
    }

    // Opens the Import window from the editor and waits until it has listed the devices.
    LVImportWindowController* openImport(const FakeDevices& devices)
    {
        // Returns null if the click brought up no window. The devices must exist before this call,
        // because the window looks for them once it is open.
        e->importItemClick();
        LVImportWindowController* w = e->importWindowController();
        if (!w) return nullptr;
        // Set before a test imports anything, so that the files land in the test's own folder.
        w->setDownloadsDirectory(devices.downloads());
        TestSupport::spinUntil([w] { return !w->isLookingForDevices(); });
        return w;
    }
    static QStringList browserRows(LVImportWindowController* w)
    {
        QStringList out;
        for (int i = 0; i < w->deviceBrowser()->count(); ++i) out << w->deviceBrowser()->item(i)->text().trimmed();
        return out;
    }
    static bool waitForFiles(LVImportWindowController* w, size_t n)
    {
        // The count alone is not enough: the view can hold n items while it is still working, and
        // the tests click its buttons right afterwards.
        return TestSupport::spinUntil([w, n] { return w->cameraView()->items().size() == n && !w->cameraView()->isBusy(); });
    }
    static QMessageBox* errorAlert(QWidget* view)
    {
        // Found by object name, and null as long as no error has been shown, which lets callers
        // poll for it.
        return view->findChild<QMessageBox*>("importErrorAlert");
    }

    QTemporaryDir dir;
    RecordingRenderLink render;
    QuillmereViewController* e = nullptr;
};
}

TEST_F(ImportWindowTest, ListsTheCameraAndOpensEachImportedPicture)
{
    FakeDevices devices;
    LVImportWindowController* w = openImport(devices);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    const QStringList rows = browserRows(w);
    EXPECT_TRUE(rows.contains("Camera Card")) << qPrintable(rows.join(", "));
    // SANE's test backend provides these two virtual scanners, so no hardware is needed.
    EXPECT_EQ(rows.filter("frontend-tester").size(), 2) << qPrintable(rows.join(", "));
    // The first device, the camera, is chosen and its tab shown.
    EXPECT_EQ(w->tabView()->currentWidget(), w->cameraView());
    EXPECT_EQ(w->tabView()->tabText(0), "Camera");
    EXPECT_EQ(w->tabView()->tabText(1), "Scanner");
    ASSERT_TRUE(waitForFiles(w, 2));
    QListWidget* files = w->cameraView()->fileList();
    ASSERT_EQ(files->count(), 2);
    EXPECT_TRUE(files->item(0)->text().startsWith("IMG_0001.jpg"));
    auto* importAll = w->cameraView()->findChild<QPushButton*>("downloadAllButton");
    auto* import = w->cameraView()->findChild<QPushButton*>("downloadSelectedButton");
    EXPECT_EQ(importAll->text(), "Import All");
    EXPECT_EQ(import->text(), "Import");
    // Nothing is selected yet, and Import needs a selection.
    EXPECT_FALSE(import->isEnabled());

    // One chosen picture: copied to the downloads folder and opened in the editor.
    files->item(1)->setSelected(true);
    ASSERT_TRUE(import->isEnabled());
    import->click();
    const QString second = devices.downloads() + "/IMG_0002.png";
    // Importing finishes through the event loop. The editor taking over the new path is the last
    // step, so that is what the test waits for.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->representedFilePath() == second; }));
    ASSERT_NE(e->image(), nullptr);
    // The start picture is 8 pixels wide, so a width of 6 shows that the picture itself changed
    // and not just the path.
    EXPECT_EQ(e->image()->pixelWidth(), 6);
    EXPECT_TRUE(w->isVisible());

    // Import All with an edited picture: the editor asks first, then every file opens in turn and
    // the last one stays; nothing already imported is overwritten.
    e->_setImage(solid(6, 4, 33), true);
    importAll->click();
    // The edited picture must not be replaced without asking, so the question has to appear before
    // any of the imported files is opened.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->currentSaveQuestion() && e->currentSaveQuestion()->isVisible(); }));
    // Each picture that arrives while a question is up puts a new one in its place (the old one
    // goes): whichever is showing is answered, until the last picture is in.
    const QString last = devices.downloads() + "/IMG_0002 2.png";
    // This condition also acts: on each poll it answers the question showing at that moment, then
    // tests whether the last picture has arrived. The QPointer turns null if the box is deleted.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        if (QPointer<QMessageBox> question = e->currentSaveQuestion(); question && question->isVisible())
            for (QAbstractButton* b : question->buttons())
                if (b->text() == "Don't Save") {
                    // The loop is left straight after the click, because answering can take the
                    // box and its buttons away.
                    b->click();
                    break;
                }
        // IMG_0002.png is already in the folder from the single import, so its second copy is
        // named "IMG_0002 2.png". It is the last file of the list, which makes its path the sign
        // that the whole import is over.
        return e->representedFilePath() == last;
    }));
    EXPECT_TRUE(QFileInfo::exists(devices.downloads() + "/IMG_0001.jpg"));
    EXPECT_TRUE(QFileInfo::exists(second));

    w->close();
    // The closed window is deleted through the event loop; after that the editor no longer refers
    // to it.
    TestSupport::drainEvents();
    EXPECT_EQ(e->importWindowController(), nullptr);
}

TEST_F(ImportWindowTest, AVanishedCameraIsReportedAndNothingOpens)
{
    FakeDevices devices;
    LVImportWindowController* w = openImport(devices);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitForFiles(w, 2));
    const QString before = e->representedFilePath();
    // Removed after the list was filled, so the view still offers both files and the error arises
    // while importing, not while listing.
    ASSERT_TRUE(QDir(devices.cameraFolder()).removeRecursively());
    w->cameraView()->findChild<QPushButton*>("downloadAllButton")->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return errorAlert(w->cameraView()) != nullptr; }));
    EXPECT_TRUE(errorAlert(w->cameraView())->text().contains("cannot be imported")) << qPrintable(errorAlert(w->cameraView())->text());
    // The alert can appear while the import is still winding down. Waiting for the end keeps a
    // late file from slipping past the two checks below.
    TestSupport::spinUntil([w] { return !w->cameraView()->isBusy(); });
    EXPECT_EQ(e->representedFilePath(), before);
    EXPECT_TRUE(QDir(devices.downloads()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImportWindowTest, AScanOpensInTheEditorAndAScannerErrorIsReported)
{
    {
        // The inner block ends the first set of devices before the failing set is made, so the two
        // never exist together.
        FakeDevices devices;
        LVImportWindowController* w = openImport(devices);
        ASSERT_NE(w, nullptr);
        QListWidget* browser = w->deviceBrowser();
        for (int i = 0; i < browser->count(); ++i)
            if (browser->item(i)->text().contains("frontend-tester")) {
                // Choosing a scanner row is what switches the window to the Scanner tab. Either of
                // the two virtual scanners will do, so the first match is taken.
                browser->setCurrentRow(i);
                break;
            }
        EXPECT_EQ(w->tabView()->currentWidget(), w->scannerView());
        LVScannerDeviceView* scanner = w->scannerView();
        auto* scan = scanner->scanButton();
        // The button is enabled some time after the row is chosen, and a click on a disabled
        // button does nothing.
        ASSERT_TRUE(TestSupport::spinUntil([scan] { return scan->isEnabled(); }));
        EXPECT_GT(scanner->modeChooser()->count(), 1);
        scanner->modeChooser()->setCurrentText("Color");
        scan->click();
        const QString scanned = devices.downloads() + "/Scan.png";
        ASSERT_TRUE(TestSupport::spinUntil([&] { return e->representedFilePath() == scanned; }));
        EXPECT_NE(e->image(), nullptr);
        w->close();
        // Lets the first window disappear, so that openImport below gets a new one.
        TestSupport::drainEvents();
    }
    // The argument names the SANE status that the scan is to fail with.
    FakeDevices failing("SANE_STATUS_IO_ERROR");
    LVImportWindowController* w = openImport(failing);
    ASSERT_NE(w, nullptr);
    // The picture scanned above is still open, so this is its path, and a failed scan has to leave
    // it in place.
    const QString before = e->representedFilePath();
    QListWidget* browser = w->deviceBrowser();
    for (int i = 0; i < browser->count(); ++i)
        if (browser->item(i)->text().contains("frontend-tester")) {
            browser->setCurrentRow(i);
            break;
        }
    auto* scan = w->scannerView()->scanButton();
    ASSERT_TRUE(TestSupport::spinUntil([scan] { return scan->isEnabled(); }));
    scan->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return errorAlert(w->scannerView()) != nullptr; }));
    // This is SANE's own text for SANE_STATUS_IO_ERROR, so the alert passes on the cause reported
    // by the back-end.
    EXPECT_TRUE(errorAlert(w->scannerView())->text().contains("Error during device I/O"));
    EXPECT_EQ(e->representedFilePath(), before);
    EXPECT_FALSE(QFileInfo::exists(failing.downloads() + "/Scan.png"));
}
