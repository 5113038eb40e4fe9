/*
 * Opens pictures by each route the editor offers here, such as a file, a folder, a drop or the
 * picture browser, and checks what is installed and what stays when a read fails. A file open
 * returns while a worker is still reading, so the tests wait through waitForOpen or
 * PendingOpenWatch before they look at the picture. They tell pictures apart by pixel width, or by
 * pointer where the very same object must survive. Documents and recents belong to one shared
 * controller, so TearDown has to empty it for the next test's counts to hold.
 */
#include "Foundation/NotificationCenter.h"
#include "Additional/NotificationNames.h"
#include "Foundation/UndoManager.h"
#include "Graphics/ImageFile.h"
#include "LVDocumentController/LVDocumentController.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/PictureBrowser.h"
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "Additional/ServiceUtils.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {
// googletest builds a new fixture for each test, so `dir` and the two pictures in it are fresh
// each time; the document controller is not, and carries over.
class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // folder to write into.
        ASSERT_TRUE(dir.isValid());
        // The widths 8 and 10 differ on purpose: a later pixelWidth() check says which of the two
        // files is showing.
        red = PictureFixtures::writePicture(dir, "red.png", 8, 6, Qt::red);
        blue = PictureFixtures::writePicture(dir, "blue.jpg", 10, 4, Qt::blue);
    }
    void TearDown() override
    {
        // Other top-level widgets make qobject_cast return null and are left alone; just the
        // message boxes are closed here.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        // The controller outlives the test. A document or recent entry left behind would upset
        // later checks such as one open document or two recent files.
        LVDocumentController::sharedDocumentController().closeAllDocuments();
        LVDocumentController::sharedDocumentController().clearRecentDocuments();
        TestSupport::drainEvents();
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }
    // Null when no document is open, which is why alert() tests the pointer before using it.
    static QuillmereViewController* editor() { return LVDocumentController::currentDocumentController(); }
    // Opens `path` as the document controller does and waits until the worker's read has ended.
    static MyDocument* openFile(const QString& path)
    {
        // The call returns before the worker has finished, so reading the picture without the wait
        // below could still find the old one. The wait's result is dropped, which lets the
        // bad-file test use this helper too.
        MyDocument* doc = dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
        EditorSession::waitForOpen(editor());
        return doc;
    }
    static QMessageBox* alert()
    {
        // Gives null without an editor or a loaded window, so a caller can assert on the result
        // alone. A dismissed box can still be a child of the window, hence the visibility test.
        QuillmereViewController* e = editor();
        if (!e || !e->isWindowLoaded()) return nullptr;
        for (auto* box : e->window()->findChildren<QMessageBox*>("dropdownAlert"))
            if (box->isVisible()) return box;
        return nullptr;
    }
    QTemporaryDir dir;
    QString red, blue;
};
}

// The same document and controller objects must serve both files, so pointers are compared, not
// just counts.
TEST_F(OpeningTest, SecondFileReusesTheOneDocument)
{
    MyDocument* first = openFile(red);
    ASSERT_NE(first, nullptr);
    QuillmereViewController* controller = editor();
    ASSERT_NE(controller->image(), nullptr);
    EXPECT_EQ(controller->image()->pixelWidth(), 8);
    EXPECT_FALSE(controller->undoManager()->canUndo());

    MyDocument* second = openFile(blue);
    EXPECT_EQ(second, first);
    EXPECT_EQ(dc().documents().size(), 1u);
    EXPECT_EQ(editor(), controller);
    ASSERT_NE(controller->image(), nullptr);
    EXPECT_EQ(controller->image()->pixelWidth(), 10);
    // With no edit made, the original and the current picture are one shared object, not two equal
    // copies.
    EXPECT_EQ(controller->originalImage(), controller->image());
    // A newly opened picture starts with no undo history and is the one the canvas shows.
    EXPECT_FALSE(controller->undoManager()->canUndo());
    EXPECT_EQ(controller->imageView()->image(), controller->image());
    EXPECT_EQ(controller->window()->windowFilePath(), blue);
    // Both files were noted as recent, newest first.
    ASSERT_EQ(dc().recentDocumentURLs().size(), 2);
    EXPECT_EQ(dc().recentDocumentURLs().first(), QUrl::fromLocalFile(blue));
    // The kept metadata names the program and carries no orientation.
    const QVariantMap tiff = controller->imageProperties().value("{TIFF}").toMap();
    EXPECT_TRUE(tiff.value("Software").toString().startsWith("Lumivane"));
    EXPECT_FALSE(tiff.contains("Orientation"));
    EXPECT_FALSE(controller->imageProperties().contains("Orientation"));
}

// Asking for an untitled document while one is open hands back the open one. The picture is
// compared by pointer, so even an identical reload would fail the test.
TEST_F(OpeningTest, NewWithADocumentOpenChangesNothing)
{
    MyDocument* doc = openFile(red);
    ImagePtr before = editor()->image();
    const QString title = editor()->window()->windowTitle();
    MyDocument* again = dc().openUntitledDocumentAndDisplay(true);
    EXPECT_EQ(again, doc);
    EXPECT_EQ(dc().documents().size(), 1u);
    EXPECT_EQ(editor()->image(), before);
    EXPECT_EQ(editor()->window()->windowTitle(), title);
}

TEST_F(OpeningTest, UntitledDocumentShowsTheStartScreen)
{
    dc().openUntitledDocumentAndDisplay(true);
    ASSERT_NE(editor(), nullptr);
    // The start screen need not be up when the call returns, so it is polled for up to two
    // seconds.
    ASSERT_TRUE(TestSupport::spinUntil([] { return editor()->isSplashShown(); }, 2000));
    EXPECT_TRUE(editor()->isDisabledInteraction());
    EXPECT_EQ(editor()->image(), nullptr);
    // Opening a picture takes the start screen away and frees the canvas.
    editor()->openWithSavingCurrentImageURL(QUrl::fromLocalFile(red));
    ASSERT_TRUE(EditorSession::waitForOpen(editor()));
    EXPECT_FALSE(editor()->isSplashShown());
    EXPECT_FALSE(editor()->isDisabledInteraction());
}

// Six files that fail for different reasons must all end alike: one alert text, with the picture,
// canvas, title and recents as they were.
TEST_F(OpeningTest, BadFilesShowTheAlertAndKeepThePicture)
{
    struct Case {
        const char* name;
        QString path;
    };
    QFile good(blue);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray jpeg = good.readAll();
    // The header-only files hold no pixels, just a claimed size. 100000 × 100000 is 10,000,000,000
    // pixels, or about 40 GB at four bytes each, so the size has to be refused from the header,
    // before any buffer is made for it.
    const std::vector<Case> cases = {
        {"not a picture", PictureFixtures::writeBytes(dir, "notes.jpg", "just some words, not a picture\n")},
        {"empty file", PictureFixtures::writeBytes(dir, "empty.png", {})},
        {"truncated JPEG", PictureFixtures::writeBytes(dir, "cut.jpg", jpeg.left(jpeg.size() / 3))},
        {"zero by zero", PictureFixtures::writeBytes(dir, "zero.png", PictureFixtures::pngHeaderOnly(0, 0))},
        {"missing path", dir.filePath("nowhere/missing.png")},
        {"decompression bomb", PictureFixtures::writeBytes(dir, "bomb.png", PictureFixtures::pngHeaderOnly(100000, 100000))},
    };
    // A good picture goes in first; without one, "kept" would be null and the comparisons below
    // would prove nothing.
    openFile(red);
    const ImagePtr kept = editor()->image();
    const QString title = editor()->window()->windowTitle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFile(c.path);
        QMessageBox* box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Cannot open this image");
        EXPECT_EQ(editor()->image(), kept);
        EXPECT_EQ(editor()->imageView()->image(), kept);
        EXPECT_EQ(editor()->window()->windowTitle(), title);
        // The box must be gone before the next round, or alert() could find this one and pass for
        // a file that raised none.
        box->close();
        TestSupport::drainEvents();
    }
    // The single entry is red.png; the six failed opens added none.
    EXPECT_EQ(dc().recentDocumentURLs().size(), 1);
}

// A folder is not read as a picture: the open panel starts in it and the current picture stays.
// There is no worker to wait for, so the panel is checked at once.
TEST_F(OpeningTest, AFolderOpensThePanelInsideIt)
{
    openFile(red);
    const ImagePtr kept = editor()->image();
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.path()), true);
    QFileDialog* panel = editor()->currentOpenPanel();
    ASSERT_NE(panel, nullptr);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, giving two spellings of one place.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(editor()->image(), kept);
    // A file arriving while the panel is up closes the panel.
    editor()->openWithSavingCurrentImageURL(QUrl::fromLocalFile(blue));
    // Checked before the wait: the panel closes within the call itself, not when the read ends.
    EXPECT_EQ(editor()->currentOpenPanel(), nullptr);
    ASSERT_TRUE(EditorSession::waitForOpen(editor()));
    EXPECT_EQ(editor()->image()->pixelWidth(), 10);
}

// Three drops in turn: a text file is refused, a picture file is opened like any other file, and
// raw picture data is installed without one.
TEST_F(OpeningTest, DropsOfPictureFilesAndPictureData)
{
    dc().openUntitledDocumentAndDisplay(true);
    QuillmereViewController* e = editor();
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(PictureFixtures::writeBytes(dir, "a.txt", "x"))});
    EXPECT_FALSE(e->canReadDataFromPasteboard(&text));

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(red)});
    ASSERT_TRUE(e->canReadDataFromPasteboard(&file));
    EXPECT_TRUE(e->readDataFromPasteboard(&file));
    // A true result from the drop means that the open was accepted; the picture arrives later, so
    // the test waits.
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    ASSERT_NE(e->image(), nullptr);
    EXPECT_EQ(e->image()->pixelWidth(), 8);
    EXPECT_FALSE(e->imageProperties().isEmpty());

    // Picture data has no file: no metadata, an untitled window, nothing added to the recents.
    QMimeData data;
    QImage img(5, 7, QImage::Format_ARGB32);
    img.fill(Qt::green);
    data.setImageData(img);
    ASSERT_TRUE(e->canReadDataFromPasteboard(&data));
    EXPECT_TRUE(e->readDataFromPasteboard(&data));
    // No wait here: picture data needs no file read and is already installed when the call
    // returns.
    EXPECT_EQ(e->image()->pixelWidth(), 5);
    EXPECT_EQ(e->image()->size(), QSizeF(5, 7));
    EXPECT_TRUE(e->imageProperties().isEmpty());
    EXPECT_TRUE(e->window()->windowTitle().startsWith("Untitled"));
    // The one entry comes from the red.png drop above.
    EXPECT_EQ(dc().recentDocumentURLs().size(), 1);
}

// The source has 8001 × 4000 = 32,004,000 pixels and the result 7999 × 3999 = 31,988,001, so the
// scale-down brings it from just over 32 million to just under.
TEST_F(OpeningTest, ScalingDownHandsTheResultBackOnTheMainThread)
{
    dc().openUntitledDocumentAndDisplay(true);
    // 8001 × 4000 pixels, one byte deep per channel: about 128 MB.
    ImagePtr big = Image::fromPixels(std::vector<uint8_t>(size_t(8001) * 4000 * 4, 255), 8001, 4000);
    ImagePtr result;
    // Starts false, so the check below passes only if the callback ran and found itself on the
    // main thread.
    bool onMain = false;
    editor()->resizeInBackgroundImage(big, [&](ImagePtr r) {
        result = r;
        onMain = MainQueue::isMainThread();
    });
    // The work runs in the background and its callback needs the event loop, so the test spins
    // instead of blocking; a minute leaves room for slow machines.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return result != nullptr; }, 60000));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result->pixelWidth(), 7999);
    EXPECT_EQ(result->pixelHeight(), 3999);
}

TEST_F(OpeningTest, PictureBrowserListsPicturesAndOpensOne)
{
    dc().openUntitledDocumentAndDisplay(true);
    PictureFixtures::writeBytes(dir, "readme.txt", "x");
    PictureBrowser browser(editor(), dir.path());
    // The folder holds three files by now; readme.txt is filtered out and leaves blue.jpg in row 0
    // and red.png in row 1.
    ASSERT_EQ(browser.files().size(), 2);
    EXPECT_FALSE(browser.activateRow(-1));
    EXPECT_TRUE(browser.activateRow(1));
    ASSERT_TRUE(EditorSession::waitForOpen(editor()));
    ASSERT_NE(editor()->image(), nullptr);
    EXPECT_EQ(editor()->image()->pixelWidth(), 8); // "red.png" sorts after "blue.jpg"
    // Unlike an ordinary open, a picture taken from the browser leaves the window untitled.
    EXPECT_TRUE(editor()->window()->windowTitle().startsWith("Untitled"));
    // A media object without a location: the alert, nothing opened.
    const ImagePtr kept = editor()->image();
    EXPECT_FALSE(editor()->doubleClickedMediaObjects({QVariantMap{{"location", QVariant()}}}));
    EXPECT_NE(alert(), nullptr);
    EXPECT_EQ(editor()->image(), kept);
    EXPECT_FALSE(editor()->shouldLoadSource("Camera Devices"));
    EXPECT_FALSE(editor()->didLoadSource("Flickr"));
}

TEST_F(OpeningTest, PictureBrowserShowsWholeThumbnailsWithTheirNames)
{
    dc().openUntitledDocumentAndDisplay(true);
    PictureBrowser browser(editor(), dir.path());
    browser.show();
    // Thumbnails are loaded after the browser is shown, so cell and icon sizes mean nothing until
    // this turns true.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return browser.thumbnailsLoaded(); }, 10000));
    QListWidget* list = browser.list();
    ASSERT_EQ(list->count(), 2);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(item->text(), QFileInfo(browser.files()[row]).fileName());
        const QRect cell = list->visualItemRect(item);
        // A cell needs the full thumbnail side plus one line of text, or the name would be cut off
        // or drawn over the picture.
        EXPECT_GE(cell.height(), PictureBrowser::kThumbSide + list->fontMetrics().height());
        EXPECT_GE(cell.width(), PictureBrowser::kThumbSide);
        const QSize thumb = item->icon().actualSize(QSize(PictureBrowser::kThumbSide, PictureBrowser::kThumbSide));
        // Both pictures are wider than tall (8 × 6 and 10 × 4), so the width is the side that
        // reaches the full thumbnail size; the height is smaller and is not checked.
        EXPECT_EQ(thumb.width(), PictureBrowser::kThumbSide);
    }
}

TEST_F(OpeningTest, InstallingThePicturePostsOnceAndRegistersUndoOnlyWhenReplacing)
{
    dc().openUntitledDocumentAndDisplay(true);
    QuillmereViewController* e = editor();
    int posts = 0;
    // `this` is the key under which the observer is removed at the end. The handler writes to the
    // local `posts`, so it must not stay registered after the test.
    NotificationCenter::defaultCenter().addObserver(this, kQuillmereOriginalImageDidChange, nullptr,
                                                    [&posts](const Notification&) { ++posts; });
    ImagePtr a = Image::fromPixels(std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4);
    ImagePtr b = Image::fromPixels(std::vector<uint8_t>(4 * 4 * 4, 128), 4, 4);
    e->_setImage(a, true);
    e->_setImage(a, true);
    // Two calls, one post: installing the picture that is already there counts as no change.
    // Nothing was replaced yet, so there is nothing to undo either.
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(e->undoManager()->canUndo());
    e->_setImage(b, false);
    EXPECT_EQ(posts, 2);
    TestSupport::drainEvents();
    ASSERT_TRUE(e->undoManager()->canUndo());
    e->undoManager()->undo();
    // Undo must bring back the same object, in the controller and on the canvas alike.
    EXPECT_EQ(e->image(), a);
    EXPECT_EQ(e->imageView()->image(), a);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(OpeningTest, SharedServicesReachTheCurrentEditor)
{
    // Empty because no editor is open yet, which relies on the earlier tests having closed theirs.
    EXPECT_TRUE(ServiceUtils::sharedStrings().isEmpty());
    dc().openUntitledDocumentAndDisplay(true);
    EXPECT_FALSE(ServiceUtils::sharedStrings().value("kStringWaitingResizeAutomaticallyImageVek").toString().isEmpty());
    ServiceUtils::displayDropdownAlertViewWithMessage("Something went wrong");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Something went wrong");
}

namespace {
// A JPEG just above the pixel limit, written once for the tests that need one.
QString largeJpeg()
{
    // Static, so the costly file outlives the per-test folder and is encoded once. The folder must
    // be built before the path that is written into it. Tests share the file and must leave its
    // bytes alone.
    static QTemporaryDir dir;
    static const QString path = PictureFixtures::writePicture(dir, "large.jpg", 8001, 4000, QColor(200, 40, 40));
    return path;
}

// Records how the background open of `e` ends.
struct PendingOpenWatch {
    // Create the watch before the event loop can deliver the end of the open being watched; ends
    // that came earlier are not counted.
    explicit PendingOpenWatch(QuillmereViewController* e)
    {
        connection = QObject::connect(e, &QuillmereViewController::pendingOpenEnded, [this](bool done) {
            ++ends;
            // A bool adds 0 or 1, so `installs` counts the reads that put a picture in, while
            // `ends` counts failed and overtaken ones too.
            installs += done;
            installed = done;
        });
    }
    // The connected lambda holds `this`, so the connection must go before the watch does.
    ~PendingOpenWatch() { QObject::disconnect(connection); }
    // Waits for `reads` reads to end.
    bool wait(int reads = 1)
    {
        // `ends` counts from construction, not from this call: wait(2) after one read has ended
        // waits for one more.
        const bool ok = TestSupport::spinUntil([this, reads] { return ends >= reads; }, 120000);
        TestSupport::drainEvents();
        return ok;
    }
    int ends = 0, installs = 0;
    bool installed = false;
    QMetaObject::Connection connection;
};
}

TEST_F(OpeningTest, ALargePictureOpensScaledBehindTheWaitDialogAndSavingWaitsForIt)
{
    const QString large = largeJpeg();
    const QByteArray largeBytes = [&] {
        QFile f(large);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    openFile(red);
    QuillmereViewController* e = editor();
    const ImagePtr before = e->image();
    // Created after red.png has finished and before the large open, so exactly one end is
    // expected.
    PendingOpenWatch watch(e);
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(large), true);
    // As soon as the header says the picture is scaled down, the wait dialog says so, over a
    // locked window, and the window already names the file.
    ASSERT_TRUE(e->isOpenPending());
    ASSERT_TRUE(TestSupport::spinUntil([e] { return e->currentDialog() != nullptr; }, 10000));
    const QList<QLabel*> texts = e->currentDialog()->view()->findChildren<QLabel*>("waitText");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first()->text().contains("32")) << texts.first()->text().toStdString();
    EXPECT_TRUE(e->currentDialog()->isShown());
    EXPECT_TRUE(e->isDisabledInteraction());
    EXPECT_EQ(e->window()->windowFilePath(), large);
    EXPECT_EQ(e->image(), before);
    // Save would write the picture still shown into the file being opened: it waits.
    e->saveMenuItemClick();
    e->saveImage();
    // Neither Save nor Save As puts up a panel while the open is pending; the byte comparison at
    // the end shows that nothing was written either.
    EXPECT_EQ(e->currentSavePanel(), nullptr);

    ASSERT_TRUE(watch.wait());
    EXPECT_TRUE(watch.installed);
    EXPECT_FALSE(e->isOpenPending());
    EXPECT_EQ(e->currentDialog(), nullptr);
    ASSERT_NE(e->image(), nullptr);
    EXPECT_EQ(e->image()->pixelWidth(), 7999);
    EXPECT_EQ(e->image()->pixelHeight(), 3999);
    // Row 2000, column 4000, near the middle: (2000 × 7999 + 4000) × 4 = byte 64,008,000. Alpha
    // comes first in a pixel, so px[1] is red and px[3] is blue; the tolerance of 3 allows for
    // JPEG loss and scaling.
    const uint8_t* px = e->image()->data() + (size_t(2000) * 7999 + 4000) * 4;
    EXPECT_NEAR(px[1], 200, 3);
    EXPECT_NEAR(px[3], 40, 3);
    EXPECT_EQ(e->imageUTType(), "public.jpeg");
    EXPECT_FALSE(e->undoManager()->canUndo());
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), largeBytes);
}

// Two reads overlap and the later request must win, whichever read ends last. A late result from
// the first must not touch the picture, title, type or file name.
TEST_F(OpeningTest, ASecondOpenDuringTheScaleDownKeepsTheSecondPictureTitleAndFile)
{
    const QString large = largeJpeg();
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(large), true);
    QuillmereViewController* e = editor();
    PendingOpenWatch watch(e);
    ASSERT_TRUE(e->isOpenPending());
    ASSERT_TRUE(TestSupport::spinUntil([e] { return e->currentDialog() != nullptr; }, 10000));
    // The hand-over from a second `lumivane FILE` ends in the same call as Open and Open Recent.
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(blue), true);
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    const ImagePtr second = e->image();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixelWidth(), 10);

    // The large picture's read ends too, and installs nothing.
    ASSERT_TRUE(watch.wait(2));
    EXPECT_EQ(watch.installs, 1);
    EXPECT_EQ(e->image(), second);
    EXPECT_EQ(e->imageView()->image(), second);
    EXPECT_EQ(e->window()->windowFilePath(), blue);
    EXPECT_EQ(e->imageUTType(), "public.jpeg");
    EXPECT_TRUE(TestSupport::spinUntil([e] { return !e->isDisabledInteraction(); }, 3000));
    // Save writes the second picture into the second file.
    e->setDocumentEdited(true);
    e->saveMenuItemClick();
    // Reading from disk proves which picture was written: 10 × 4 is the second one, not the scaled
    // 7999 × 3999.
    ImagePtr back = readImageFile(blue);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelWidth(), 10);
    EXPECT_EQ(back->pixelHeight(), 4);
    EXPECT_GT(back->data()[3], 200); // blue
}

TEST_F(OpeningTest, ALargeFileDamagedPastItsHeaderKeepsThePictureAndItsName)
{
    QFile whole(largeJpeg());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first third keeps the header, so the size is known and the open gets under way before
    // the missing data makes it fail.
    const QString cut = PictureFixtures::writeBytes(dir, "cut-large.jpg", whole.read(whole.size() / 3));
    openFile(red);
    QuillmereViewController* e = editor();
    const ImagePtr kept = e->image();
    const QString title = e->window()->windowTitle();
    PendingOpenWatch watch(e);
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(cut), true);
    ASSERT_TRUE(e->isOpenPending());
    ASSERT_TRUE(watch.wait());
    EXPECT_FALSE(watch.installed);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Cannot open this image");
    EXPECT_EQ(e->image(), kept);
    EXPECT_EQ(e->window()->windowTitle(), title);
    EXPECT_EQ(e->window()->windowFilePath(), red);
    // The kept picture is a PNG and the failed file a JPEG, so this shows that the type was not
    // taken over from the failed open.
    EXPECT_EQ(e->imageUTType(), "public.png");
    EXPECT_EQ(e->currentDialog(), nullptr);
}
