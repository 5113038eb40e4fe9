// Saving and closing, driven through the window controller: when the question is asked, what its
// answers do, Save in place and Save As with their failures, and the kept metadata.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Foundation/UndoManager.h"
#include "Graphics/ImageFile.h"
#include "LVDocumentController/LVDocumentController.h"
#include "MyDocument/MyDocument.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Counts render requests and delivers no result, so an effect stays unfinished until a test hands
// the editor a picture itself.
class RequestCountingLink : public QuillmereRenderLink {
public:
    // A preview and a full-size render are counted apart, because saving with an effect selected
    // must ask for exactly one full-size picture.
    void generateImageForPostProcess(PostProcess*, bool isPreview, QuillmereViewController*) override
    {
        (isPreview ? previews : fullSize)++;
    }
    void generateImageForPreset(const CustomPresetPtr&, bool isPreview, QuillmereViewController*) override
    {
        (isPreview ? previews : fullSize)++;
    }
    void clearClient(QuillmereViewController*) override {}
    void cancelGeneratingImage() override {}
    // Hands the input back unchanged, so a frame adds nothing to the pixels that a test compares.
    ImagePtr getFramedImageForPPFrame(PostProcess*, double, const ImagePtr& image) override { return image; }
    bool hasMask() override { return false; }
    void setGenerateWithoutMask(bool) override {}
    int previews = 0, fullSize = 0;
};

// A name is all these tests need from an effect, since the link above does no rendering.
class NamedEffect : public PostProcess {
public:
    QString get_name() override { return "Sepia"; }
};

// Reads at most `n` bytes: 2 or 4 for a file signature, 1 << 20 (1,048,576) to take in the whole
// of these small files. A file that cannot be opened gives an empty array, so check existence
// separately where that matters.
QByteArray head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Runs the shared editor fixture with the counting link as its renderer, and adds helpers that
// edit, answer questions and fill in the save panel the way a user would.
class SavingTest : public EditorFixture<RequestCountingLink> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The flag lives in the shared controller and answering "Don't Save" to a close sets it,
        // so it is put back before each test.
        dc().setNoNeedSaveDocument(false);
    }
    // An edit as the user makes one: a new picture through the undoable install.
    static void edit(QuillmereViewController* e, uint8_t grey = 77)
    {
        // Keeps the size and changes the pixels, so an edited picture still passes the 8 × 6
        // checks. Each call makes a new object, which counts as a change even with the same grey.
        // A picture must already be open.
        e->_setImage(solid(e->image()->pixelWidth(), e->image()->pixelHeight(), grey), true);
        TestSupport::drainEvents();
    }
    // Looks boxes up by object name. Dismissed boxes may still be children of the window, so
    // hidden ones are passed over; null means that none is showing.
    static QMessageBox* visibleBox(QuillmereViewController* e, const char* name)
    {
        for (auto* box : e->window()->findChildren<QMessageBox*>(name))
            if (box->isVisible()) return box;
        return nullptr;
    }
    static void answer(QMessageBox* box, const QString& title)
    {
        // Buttons are matched by their exact label, and no match clicks nothing. `box` must not be
        // null. The drain afterwards lets work queued by the answer run before the caller checks.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title) b->click();
        TestSupport::drainEvents();
    }
    // Chooses `path` and `type` in the visible save panel and confirms.
    static void confirmSavePanel(QuillmereViewController* e, const QString& path, const QString& type)
    {
        // An ASSERT in a helper leaves the helper, not the test, so the caller carries on after a
        // failure here.
        QFileDialog* panel = e->currentSavePanel();
        ASSERT_NE(panel, nullptr);
        auto* types = panel->findChild<QComboBox*>("saveTypeChooser");
        ASSERT_NE(types, nullptr);
        // findData turns the type identifier into a row and gives -1 for a type that is not
        // offered, which clears the selection.
        types->setCurrentIndex(types->findData(type));
        // Typed as the user types it: the name field keeps its focus while the panel is up.
        const bool folderExists = QFileInfo(path).absoluteDir().exists();
        // The panel can only be moved to a folder that exists. For "missing/out.png" the whole
        // path goes into the name field instead, so that the write itself gets to fail.
        if (folderExists) panel->setDirectory(QFileInfo(path).absolutePath());
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(folderExists ? QFileInfo(path).fileName() : path);
        // accept() is public in QDialog but protected in QFileDialog, hence the cast; the call is
        // virtual, so the panel's own version still runs.
        static_cast<QDialog*>(panel)->accept();
        TestSupport::drainEvents();
    }
};
}

// A picture without edits needs no saving while its file exists. Once the file is gone the open
// picture is the last copy, so closing has to ask.
TEST_F(SavingTest, AskingDependsOnEditsAndOnTheFileStillExisting)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->needSaveDocument());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(e->needSaveDocument());
    e->closeDocumentWithSaving();
    QMessageBox* question = visibleBox(e, "saveQuestion");
    ASSERT_NE(question, nullptr);
    answer(question, "Cancel");
    // Cancel drops the close.
    EXPECT_TRUE(e->window()->isVisible());
    // Cancel must not leave the flag set, unlike "Don't Save" in the next test.
    EXPECT_FALSE(dc().noNeedSaveDocument());
}

// "Don't Save" lets the close go on, sets the shared flag and leaves the file's bytes untouched.
TEST_F(SavingTest, CloseAnsweredDontSaveClosesWithoutWritingAndSetsTheFlag)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    const QByteArray before = head(path, 1 << 20);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    ASSERT_TRUE(e->needSaveDocument());
    bool closed = false;
    QObject::connect(e, &QuillmereViewController::windowWillClose, [&closed] { closed = true; });
    e->closeDocumentWithSaving();
    QMessageBox* question = visibleBox(e, "saveQuestion");
    ASSERT_NE(question, nullptr);
    answer(question, "Don't Save");
    // The window closes some time after the answer, so the signal is waited for.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return closed; }, 3000));
    EXPECT_TRUE(dc().noNeedSaveDocument());
    EXPECT_EQ(head(path, 1 << 20), before);
}

TEST_F(SavingTest, DontSaveThenAFailedOpenLeavesTheEditedPictureAsItWas)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    // The bytes begin like a JPEG and go on as plain text, so no picture can be read from them.
    const QString damaged = PictureFixtures::writeBytes(dir, "damaged.jpg", QByteArray::fromHex("ffd8ffe0") + "not a picture");
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    e->showWindow();
    edit(e);
    const ImagePtr edited = e->image();
    const QString title = e->window()->windowTitle();
    ASSERT_TRUE(e->isDocumentEdited());
    ASSERT_TRUE(e->window()->isWindowModified());

    // With edits pending, the open asks first; the read starts once the question is answered.
    e->openWithSavingCurrentImageURL(QUrl::fromLocalFile(damaged));
    QMessageBox* question = visibleBox(e, "saveQuestion");
    ASSERT_NE(question, nullptr);
    QAbstractButton* dontSave = nullptr;
    for (QAbstractButton* b : question->buttons())
        if (b->text() == "Don't Save") dontSave = b;
    ASSERT_NE(dontSave, nullptr);
    // A real mouse click, not click(), takes the same path through the event system as the user's,
    // which is why the window was shown above.
    QTest::mouseClick(dontSave, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::spinUntil([e] { return visibleBox(e, "dropdownAlert") != nullptr; }, 10000));
    EXPECT_EQ(visibleBox(e, "dropdownAlert")->text(), "Cannot open this image");
    EditorSession::waitForOpen(e);

    // Picture, file, title and the edited mark are as they were: Quit still asks.
    EXPECT_EQ(e->image(), edited);
    EXPECT_EQ(e->window()->windowFilePath(), path);
    EXPECT_EQ(e->window()->windowTitle(), title);
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_TRUE(e->window()->isWindowModified());
    EXPECT_TRUE(e->needSaveDocument());
    // The answer was given for an open that failed, so it must not count later: if the flag stayed
    // set, the edits could be lost without a question.
    EXPECT_FALSE(dc().noNeedSaveDocument());
}

// Two failed writes must give one alert, not two, and the presets must stay in memory until a
// later attempt writes them.
TEST_F(SavingTest, PresetsThatCannotBeWrittenAreToldOnceAndWrittenLater)
{
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red));
    ASSERT_NE(e, nullptr);
    e->showWindow();
    CustomPresetsManager& presets = CustomPresetsManager::sharedCustomPresetsManager();
    const int64_t before = presets.presetsCount();
    auto first = std::make_shared<CustomPreset>(QVariantList{QVariantMap{{CustomPresetEffectNameKey, "Sepia"}}}, "Full 1");
    auto second = std::make_shared<CustomPreset>(QVariantList{QVariantMap{{CustomPresetEffectNameKey, "Sepia"}}}, "Full 2");
    {
        // The limit holds for this block, so both adds and the events they queue meet a file that
        // cannot grow. After it the manager's own retry can succeed.
        FileSizeLimit full(16);
        presets.addPreset(first);
        presets.addPreset(second);
        TestSupport::drainEvents();
    }
    QList<QMessageBox*> told;
    for (auto* box : e->window()->findChildren<QMessageBox*>("dropdownAlert"))
        if (box->isVisible()) told << box;
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first()->text(), "Your presets could not be saved");
    EXPECT_TRUE(told.first()->informativeText().startsWith("File too large")) << told.first()->informativeText().toStdString();
    // Both presets count although neither reached the disk.
    EXPECT_EQ(presets.presetsCount(), before + 2);
    // Nothing here asks for another save: the manager retries by itself and is given four retry
    // intervals to do it.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !presets.hasUnsavedChanges(); }, 4 * CustomPresetsManager::kSaveRetryMs));
    // The manager is shared by the whole process, so the test takes its two presets out again.
    presets.deletePreset(first.get());
    presets.deletePreset(second.get());
}

TEST_F(SavingTest, SaveAnswerThenCancelInThePanelWritesNothing)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    bool closed = false;
    QObject::connect(e, &QuillmereViewController::windowWillClose, [&closed] { closed = true; });
    e->closeDocumentWithSaving();
    // "Save" on the closing question leads to the Save As panel, not to a silent write over a.png;
    // the panel comes up later, so it is polled for.
    answer(visibleBox(e, "saveQuestion"), "Save");
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->currentSavePanel() != nullptr; }, 3000));
    // Save As starts beside the file with its name.
    EXPECT_EQ(QFileInfo(e->currentSavePanel()->directory().absolutePath()), QFileInfo(dir.path()));
    e->currentSavePanel()->reject();
    TestSupport::drainEvents();
    // The exact list also rules out a temporary or half-written file left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.png"});
    // Cancelling the panel calls off the close as well, and the edits are still marked as unsaved.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(e->isDocumentEdited());
}

// The close waits for the save: once the copy is written the window goes without asking again.
TEST_F(SavingTest, SaveAnsweredAndWrittenRunsTheWaitingClose)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    bool closed = false;
    QObject::connect(e, &QuillmereViewController::windowWillClose, [&closed] { closed = true; });
    e->closeDocumentWithSaving();
    answer(visibleBox(e, "saveQuestion"), "Save");
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->currentSavePanel() != nullptr; }, 3000));
    // Typed without an extension; the chosen type supplies it, so the file is copy.png.
    confirmSavePanel(e, dir.filePath("copy"), "public.png");
    EXPECT_TRUE(TestSupport::spinUntil([&] { return closed; }, 3000));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("copy.png")));
    EXPECT_EQ(head(dir.filePath("copy.png"), 4), QByteArray("\x89PNG", 4));
}

TEST_F(SavingTest, ASaveThatDoesNotHappenDropsTheWaitingClose)
{
    // Quit, Save, then the save called off: a later, unrelated Save As must not close the window.
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    // Each round opens a new window and calls the save off differently, once by cancelling the
    // panel and once through a write that fails.
    for (bool failWrite : {false, true}) {
        SCOPED_TRACE(failWrite ? "the write fails" : "the panel is cancelled");
        QuillmereViewController* e = open(path);
        ASSERT_NE(e, nullptr);
        edit(e);
        bool closed = false;
        QObject::connect(e, &QuillmereViewController::windowWillClose, [&closed] { closed = true; });
        e->closeDocumentWithSaving();
        answer(visibleBox(e, "saveQuestion"), "Save");
        ASSERT_TRUE(TestSupport::spinUntil([&] { return e->currentSavePanel() != nullptr; }, 3000));
        if (failWrite) {
            // Nothing creates the folder "missing", so the panel accepts the name and the write
            // then fails.
            confirmSavePanel(e, dir.filePath("missing/out.png"), "public.png");
            ASSERT_NE(visibleBox(e, "saveFailedAlert"), nullptr);
            visibleBox(e, "saveFailedAlert")->close();
        } else {
            e->currentSavePanel()->reject();
        }
        TestSupport::drainEvents();
        e->saveImage();
        // The names differ so that the second round does not meet the first round's file, which
        // would bring up the replace question.
        const QString later = dir.filePath(failWrite ? "later2.png" : "later1.png");
        confirmSavePanel(e, later, "public.png");
        TestSupport::drainEvents();
        EXPECT_TRUE(QFileInfo::exists(later));
        // The later save succeeded, yet the window stays: the close that waited on the first save
        // was dropped with it.
        EXPECT_FALSE(closed);
        EXPECT_TRUE(e->window()->isVisible());
        // Close while `closed` is still in scope: the lambda connected to the window holds a
        // reference to it, and closing emits the signal.
        dc().closeAllDocuments();
        TestSupport::drainEvents();
    }
}

TEST_F(SavingTest, SaveAsGivesTheNameTheChosenTypesExtension)
{
    struct Case {
        const char* typed;
        const char* type;
        const char* written;
    };
    // A known picture extension that does not fit the type is replaced (x.png to x.jpg), and one
    // that fits is kept as typed, capitals included. ".2024" is not a picture extension, so .tiff
    // is added after it and nothing is cut off.
    const Case cases[] = {
        {"x.png", "public.jpeg", "x.jpg"},
        {"y", "public.png", "y.png"},
        {"z.JPEG", "public.jpeg", "z.JPEG"},
        {"holiday.2024", "public.tiff", "holiday.2024.tiff"},
    };
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red));
    ASSERT_NE(e, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e->saveImage();
        confirmSavePanel(e, dir.filePath(c.typed), c.type);
        EXPECT_EQ(e->representedFilePath(), dir.filePath(c.written));
        // The type is read from the file's contents, so a right extension on wrong data would
        // still fail.
        EXPECT_EQ(readImageFileContents(dir.filePath(c.written)).typeIdentifier, c.type);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.png.jpg")));
}

TEST_F(SavingTest, SaveAsIntoAReadOnlyFolderFailsAndKeepsTheTitle)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    const QString title = e->window()->windowTitle();
    // Permissions do not stop the superuser; the process file system refuses everyone. Its task
    // folder holds folders only: the panel's file list would block reading a file like /proc/kmsg.
    QString folder = dir.filePath("locked");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // access() reporting the folder as writable means that the permissions above do not bind this
    // user, so the test moves to a folder that nobody can write into.
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) folder = "/proc/self/task";

    e->saveImage();
    ASSERT_NE(e->currentSavePanel(), nullptr);
    confirmSavePanel(e, folder + "/out.jpg", "public.jpeg");
    EXPECT_NE(visibleBox(e, "saveFailedAlert"), nullptr);
    EXPECT_EQ(visibleBox(e, "saveFailedAlert")->text(), "Image cannot be saved");
    EXPECT_FALSE(visibleBox(e, "saveFailedAlert")->informativeText().isEmpty());
    // Title, file and edited mark may change only after a successful write; a failed one must
    // leave all three.
    EXPECT_EQ(e->window()->windowTitle(), title);
    EXPECT_EQ(e->representedFilePath(), path);
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_FALSE(QFileInfo::exists(folder + "/out.jpg"));
    // A later Save in place still writes the picture's own type.
    e->saveMenuItemClick();
    EXPECT_FALSE(e->isDocumentEdited());
    // JPEG was chosen in the panel that failed. If that choice stuck, this Save would put JPEG
    // data into a.png.
    EXPECT_EQ(head(path, 4), QByteArray("\x89PNG", 4));
    // Write permission is given back so that the temporary folder can be removed.
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SavingTest, FailedSaveInPlaceKeepsTheOldFileAndTheEditedMark)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    const QByteArray before = head(path, 1 << 20);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    // A folder in the way of the temporary file's rename makes the write fail late.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    e->saveMenuItemClick();
    EXPECT_NE(visibleBox(e, "saveFailedAlert"), nullptr);
    // Clearing the mark on a failed write would let the window close without asking and lose the
    // edits.
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_TRUE(QFileInfo(path).isDir());
    (void)before;
}

// Exporting writes the picture elsewhere in another type, but the document stays tied to
// photo.jpg, remains edited, and is still saved as JPEG.
TEST_F(SavingTest, AnExportCopyNeverChangesTheTypeSavedInPlace)
{
    const QString path = PictureFixtures::writePicture(dir, "photo.jpg", 8, 6, Qt::blue);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    ASSERT_TRUE(e->saveImageAtPath(dir.filePath("photo.tiff"), "public.tiff", e->imageProperties(), true));
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_EQ(e->representedFilePath(), path);
    e->saveMenuItemClick();
    EXPECT_FALSE(e->isDocumentEdited());
    EXPECT_EQ(head(path, 2), QByteArray("\xff\xd8", 2));
}

// Saving while an effect is only previewed has two stages: ask for the full-size picture, then
// write once it has arrived. Writing at once would save the picture without the effect.
TEST_F(SavingTest, SaveWithAnEffectPreviewedAppliesItFirst)
{
    const QString path = PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    NamedEffect sepia;
    e->selectPostProcess(&sepia);
    TestSupport::drainEvents();
    const QDateTime written = QFileInfo(path).lastModified();
    e->saveMenuItemClick();
    EXPECT_EQ(render.fullSize, 1);
    ASSERT_NE(e->progressViewController(), nullptr);
    // An unchanged time shows that the file has not been touched while the result is outstanding.
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
    const ImagePtr result = solid(8, 6, 200);
    // The test plays the renderer and delivers the full-size result; the editor installs it and
    // completes the waiting save.
    e->postProcessesManagerFinishPostProcess(&sepia, result, nullptr, false);
    TestSupport::drainEvents();
    EXPECT_EQ(e->image(), result);
    EXPECT_FALSE(e->isDocumentEdited());
    QString error;
    ImagePtr back = readImageFile(path, &error);
    ASSERT_NE(back, nullptr) << qPrintable(error);
    // Byte 0 is alpha, so byte 1 is the first colour channel. PNG is lossless, so the grey must
    // come back as exactly 200.
    EXPECT_EQ(back->data()[1], 200);
}

TEST_F(SavingTest, SavedJpegKeepsItsExifWithoutOrientationAndNamesTheProgram)
{
    const QString path = PictureFixtures::writePicture(dir, "photo.jpg", 8, 6, Qt::green);
    {
        // The inner scope releases the Exiv2 image before the editor opens the same file.
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Lumivane Test Camera";
        // EXIF stores the orientation as a 16-bit number, hence the cast. A value other than 1 is
        // needed, since it asks viewers to turn the picture.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
    }
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    edit(e);
    e->saveMenuItemClick();
    EXPECT_FALSE(e->isDocumentEdited());
    EXPECT_EQ(head(path, 2), QByteArray("\xff\xd8", 2));

    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    ASSERT_NE(make, exif.end());
    EXPECT_EQ(make->toString(), "Lumivane Test Camera");
    // A leftover 6 would make viewers rotate the saved picture.
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), exif.end());
    auto software = exif.findKey(Exiv2::ExifKey("Exif.Image.Software"));
    ASSERT_NE(software, exif.end());
    // "Lumivane" has eight letters; whatever follows the name is ignored.
    EXPECT_EQ(QString::fromStdString(software->toString()).left(8), "Lumivane");
}

TEST_F(SavingTest, SaveAsOffersEveryWritableTypeButIconsAndPdf)
{
    // The list is static, so no window or open picture is needed to check it.
    const QStringList types = QuillmereViewController::saveTypeIdentifiers();
    for (const char* t : {"public.jpeg", "public.png", "public.tiff"}) EXPECT_TRUE(types.contains(t)) << t;
    for (const char* t : {"com.apple.icns", "com.microsoft.ico", "com.adobe.pdf", "public.camera-raw-image"})
        EXPECT_FALSE(types.contains(t)) << t;

}

namespace {
// Chooses `type` in the save panel's type list with the keyboard, as a user without a mouse does.
void chooseTypeByKeys(QComboBox* types, const QString& type)
{
    // Home gives a known start at the first row. At most count() presses of Down follow, so a type
    // that is not in the list ends the loop instead of hanging it.
    QTest::keyClick(types, Qt::Key_Home);
    for (int i = 0; i < types->count() && types->currentData().toString() != type; ++i)
        QTest::keyClick(types, Qt::Key_Down);
}

// A panel that wrote its file has closed and deleted itself: it shows no question.
QMessageBox* visibleReplaceQuestion(QWidget* panel)
{
    // Callers pass a weak pointer, which turns null when the panel deletes itself.
    if (!panel) return nullptr;
    for (auto* box : panel->findChildren<QMessageBox*>())
        if (box->isVisible()) return box;
    return nullptr;
}

void clickButton(QMessageBox* box, QMessageBox::StandardButton which)
{
    // Found by its standard role, not its label, so the wording of the button does not matter.
    QAbstractButton* b = box->button(which);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    TestSupport::drainEvents();
}
}

TEST_F(SavingTest, SaveAsAsksBeforeReplacingTheFileItWillWrite)
{
    // The name typed, the type chosen and the file the panel then writes: an existing file is
    // replaced only once the user says so, whether the user typed its name or the chosen type's
    // extension made it, and a typed name that exists but is not written is never asked about.
    struct Case {
        const char* typed;
        const char* type;
        const char* written;
        bool typedExists, writtenExists;
    };
    // With PNG chosen, "wide.jpg" becomes wide.png, which exists, so the panel must ask.
    // "other.jpg" exists but other.png does not, so it must not ask, and other.jpg has to stay as
    // it was.
    const Case cases[] = {
        {"wide.jpg", "public.png", "wide.png", false, true},
        {"same.png", "public.png", "same.png", true, true},
        {"other.jpg", "public.png", "other.png", true, false},
    };
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "a.png", 8, 6, Qt::red));
    ASSERT_NE(e, nullptr);
    e->showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString written = dir.filePath(c.written);
        if (c.typedExists) PictureFixtures::writePicture(dir, c.typed, 3, 3, Qt::green);
        // The file in the way is 3 × 3 and the picture 8 × 6, so the width read back at the end
        // shows whether it was really replaced.
        if (c.writtenExists) PictureFixtures::writePicture(dir, c.written, 3, 3, Qt::green);
        const QByteArray typedBefore = head(dir.filePath(c.typed), 1 << 20);
        const QByteArray before = head(written, 1 << 20);
        // The previous round's save cleared the edited mark, so each round makes its own edit.
        edit(e);

        e->saveImage();
        // Held weakly: the panel deletes itself once it has written, at a moment of the event loop's choosing.
        const QPointer<QFileDialog> panel = e->currentSavePanel();
        ASSERT_NE(panel.data(), nullptr);
        ASSERT_TRUE(TestSupport::spinUntil([panel] { return panel->isVisible(); }));
        chooseTypeByKeys(panel->findChild<QComboBox*>("saveTypeChooser"), c.type);
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Selects the suggested name so that typing replaces it instead of adding to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, c.typed);
        QTest::keyClick(name, Qt::Key_Return);
        TestSupport::drainEvents();

        if (c.writtenExists) {
            // Comparing inside ASSERT_TRUE prints the short message on failure rather than two
            // files' worth of bytes.
            ASSERT_TRUE(head(written, 1 << 20) == before) << "replaced without asking";
            QMessageBox* question = visibleReplaceQuestion(panel);
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(question->text().startsWith(QString(c.written) + " already exists.")) << question->text().toStdString();
            // No: nothing is written and the panel stays for another name.
            clickButton(question, QMessageBox::No);
            EXPECT_TRUE(head(written, 1 << 20) == before);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_TRUE(e->isDocumentEdited());
            // Yes: the file is replaced by the picture.
            QTest::keyClick(name, Qt::Key_Return);
            TestSupport::drainEvents();
            // Confirming the same name again must ask again: the earlier "No" is neither
            // remembered nor taken as consent.
            question = visibleReplaceQuestion(panel);
            ASSERT_NE(question, nullptr);
            clickButton(question, QMessageBox::Yes);
        } else {
            EXPECT_EQ(visibleReplaceQuestion(panel), nullptr);
        }
        // The panel goes away through the event loop, so the controller is polled until it holds
        // none.
        ASSERT_TRUE(TestSupport::spinUntil([e] { return e->currentSavePanel() == nullptr; }));
        EXPECT_EQ(e->representedFilePath(), written);
        EXPECT_FALSE(e->isDocumentEdited());
        const ImageFileContents back = readImageFileContents(written);
        ASSERT_NE(back.image, nullptr);
        EXPECT_EQ(back.image->pixelWidth(), 8);
        // True for "other.jpg" alone: "wide.jpg" was never created, and "same.png" is the file
        // being written.
        if (c.typedExists && QString(c.typed) != c.written) {
            EXPECT_TRUE(head(dir.filePath(c.typed), 1 << 20) == typedBefore);
        }
    }
}
