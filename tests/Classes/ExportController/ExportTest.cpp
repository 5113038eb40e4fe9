// Export to other applications: the private temporary folder and its free names, the JPEG a
// photo library receives and the TIFF an image editor receives, driven through the editor with
// fake applications whose programs record their arguments.
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "ExportController/ExportController.h"
#include "Graphics/ImageFile.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/FakeDesktop.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EditorSession;

namespace {
// Just a name for the menu and the selection: the effect computes no pixels, and the test hands
// the editor a finished result in its place.
class ExportNamedEffect : public PostProcess {
public:
    QString get_name() override { return "Sepia"; }
};

// A file that cannot be opened gives an empty array and a short one gives fewer than n bytes, so a
// comparison with a signature fails cleanly.
QByteArray fileHead(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

bool isTiff(const QString& path)
{
    const QByteArray h = fileHead(path, 4);
    // The two TIFF byte orders: the number 42, which is '*', is stored low byte first after II and
    // high byte first after MM. The explicit length 4 is needed because the literals contain a
    // zero byte.
    return h == QByteArray("II*\0", 4) || h == QByteArray("MM\0*", 4);
}

void setMake(const QString& path, const char* make)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    // The existing metadata is read before the tag is set, so that writing back keeps the other
    // entries of the file.
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = make;
    image->writeMetadata();
}

std::string makeOf(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    // A missing tag gives an empty string instead of dereferencing the end iterator, so a copy
    // that lost its metadata fails the comparison.
    return it == exif.end() ? std::string() : it->toString();
}

// Two fake applications, one of each role, stand on a fake desktop, and the shared render link
// records requests instead of answering them. A test that needs a rendered result passes it to the
// editor itself.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QuillmereRenderLink::setShared(&render);
        editorProgram = desk.recorder("editor");
        libraryProgram = desk.recorder("library");
        // The MIME type and categories decide an application's section in the menu and the format
        // it receives. The editor's command takes one file; the library's takes a list after a
        // fixed option, which must come through as an argument of its own.
        desk.addEntry(desk.systemData(), "fake-editor.desktop",
                      "Name=Fake Editor\nExec=" + editorProgram + " %f\nMimeType=image/tiff;\nCategories=Graphics;RasterGraphics;");
        desk.addEntry(desk.systemData(), "fake-library.desktop",
                      "Name=Fake Library\nExec=" + libraryProgram + " --import %U\nMimeType=image/jpeg;\nCategories=Graphics;Photography;");
    }
    // This runs before the fixture's members are destroyed, so the editors close while the render
    // link and the menu still exist.
    void TearDown() override { EditorSession::closeAll(); }
    // The "Export to" item for `name`, as the menu shows it when it opens.
    QAction* item(QuillmereViewController* e, const QString& name)
    {
        // The menu is emptied and filled again on every call, so an action from an earlier call
        // must not be used after the next one. An unknown name gives null.
        menu.clear();
        e->exporter()->fillExportMenu(&menu);
        for (QAction* a : menu.actions())
            if (a->text() == name) return a;
        return nullptr;
    }

    FakeDesktop desk;
    QTemporaryDir dir;
    RecordingRenderLink render;
    QMenu menu;
    QString editorProgram, libraryProgram;
};
}

TEST_F(ExportTest, TemporaryFilesGoToAPrivateFolderUnderFreeNames)
{
    QString error;
    const QString folder = ExportController::temporaryFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << qPrintable(error);
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder would fail the directory check.
    // The mask 077 covers all permission bits of group and others, which must be clear.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(ExportController::temporaryFolder(), folder);

    // A folder someone opened up is not used again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Mode 0755 lets group and others read and enter the folder, so the next call has to come back
    // with a different one.
    const QString fresh = ExportController::temporaryFolder();
    EXPECT_NE(fresh, folder);
    EXPECT_FALSE(fresh.isEmpty());

    // Names: the first not taken by a file, a folder or a dangling link.
    const QString names = dir.filePath("names");
    QDir().mkpath(names);
    // Choosing a name uses just the folder passed in, so the exporter can be built with null and
    // empty arguments.
    ExportController exporter(nullptr, {});
    EXPECT_EQ(QFileInfo(exporter.uniqueExportedImagePath(names)).fileName(), "LumivaneExportedImage.jpg");
    PictureFixtures::writeBytes(dir, "names/LumivaneExportedImage.jpg", "x");
    QDir().mkpath(names + "/LumivaneExportedImage 2.jpg");
    // The link's target does not exist, so a check that follows links would report this name as
    // free and the result would be 3. With the file, the folder and the link all counted, the
    // answer is 4.
    QFile::link(names + "/nowhere", names + "/LumivaneExportedImage 3.jpg");
    EXPECT_EQ(QFileInfo(exporter.uniqueExportedImagePath(names)).fileName(), "LumivaneExportedImage 4.jpg");
    // The last suffix alone is replaced, and the source folder is dropped; the source file need
    // not exist.
    EXPECT_EQ(QFileInfo(ExportController::uniqueExportedTiffPath("/pics/my.photo.jpg", names)).fileName(), "my.photo.tiff");
    EXPECT_EQ(QFileInfo(ExportController::uniqueExportedTiffPath(QString(), names)).fileName(), "Untitled.tiff");
    PictureFixtures::writeBytes(dir, "names/Untitled.tiff", "x");
    EXPECT_EQ(QFileInfo(ExportController::uniqueExportedTiffPath(QString(), names)).fileName(), "Untitled 2.tiff");
}

TEST_F(ExportTest, EditorReceivesATiffOfTheEditedPictureAndSaveStillWritesAJpeg)
{
    const QString path = PictureFixtures::writePicture(dir, "photo.jpg", 8, 6, Qt::green);
    setMake(path, "Lumivane Test Camera");
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    // The picture in memory now differs from the green file, whose red is 0, so a 77 in the red
    // byte of the copy can come from the edited picture alone.
    e->_setImage(solid(8, 6, 77), true);
    TestSupport::drainEvents();

    QAction* editor = item(e, "Fake Editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isEnabled());
    const QString folder = ExportController::temporaryFolder();
    // The expected name is asked for before the export takes it. Just its beginning is fixed,
    // since files already in the temporary folder can push the number up.
    const QString firstName = ExportController::uniqueExportedTiffPath(path, folder);
    EXPECT_TRUE(QFileInfo(firstName).fileName().startsWith("photo"));
    editor->trigger();
    QMessageBox* alert = visibleBox(e, "preExportAlert");
    ASSERT_NE(alert, nullptr);
    // The path is settled while the alert is still open, so the message can name the file the user
    // will find.
    const QString tiff = e->exporter()->exportPath();
    EXPECT_EQ(tiff, firstName);
    EXPECT_TRUE(alert->informativeText().contains(tiff));
    EXPECT_TRUE(alert->text().contains("Fake Editor"));
    answer(alert, "OK");

    EXPECT_EQ(desk.recordedArgs("editor"), QStringList({tiff}));
    ASSERT_TRUE(isTiff(tiff));
    ImagePtr exported = readImageFile(tiff);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(exported->data()[1], 77);
    // The make was written into the file on disk, not into the replaced image, so the export has
    // to carry the metadata over from the source.
    EXPECT_EQ(makeOf(tiff), "Lumivane Test Camera");
    // The copy changes nothing about the picture's own file.
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_EQ(e->imageUTType(), "public.jpeg");
    EXPECT_EQ(e->representedFilePath(), path);

    e->saveMenuItemClick();
    EXPECT_FALSE(e->isDocumentEdited());
    EXPECT_EQ(fileHead(path, 2), QByteArray("\xff\xd8", 2));
    EXPECT_EQ(readImageFile(path)->data()[1], 77);

    // A second export while the first copy is still there takes the next name.
    QFile::remove(desk.argsFile("editor"));
    item(e, "Fake Editor")->trigger();
    alert = visibleBox(e, "preExportAlert");
    ASSERT_NE(alert, nullptr);
    // The function returns free names, so this equality also shows that nothing has been written
    // at the export path while the alert waits for an answer.
    EXPECT_EQ(e->exporter()->exportPath(), ExportController::uniqueExportedTiffPath(path, folder));
    EXPECT_NE(e->exporter()->exportPath(), tiff);
    answer(alert, "Cancel");
    EXPECT_FALSE(QFileInfo::exists(e->exporter()->exportPath()));
    // The condition is never true, so this waits the full 200 ms and gives a wrongly started
    // program time to leave its record.
    TestSupport::spinUntil([] { return false; }, 200);
    EXPECT_FALSE(QFileInfo::exists(desk.argsFile("editor")));
}

TEST_F(ExportTest, AnUneditedTiffIsHandedOverAsItIs)
{
    const QString path = dir.filePath("scan.tiff");
    ASSERT_TRUE(writeImageFile(*solid(8, 6, 120), path, "public.tiff", {}));
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->imageUTType(), "public.tiff");
    item(e, "Fake Editor")->trigger();
    // With no edits and the right format there is no copy to announce: the program gets the
    // document's own path, and the temporary folder gains no scan.tiff.
    EXPECT_EQ(visibleBox(e, "preExportAlert"), nullptr);
    EXPECT_EQ(desk.recordedArgs("editor"), QStringList({path}));
    EXPECT_FALSE(QFileInfo::exists(ExportController::temporaryFolder() + "/scan.tiff"));
}

TEST_F(ExportTest, PhotoLibraryReceivesAJpegOfThePreviewedEffectRenderedFirst)
{
    const QString path = PictureFixtures::writePicture(dir, "photo.jpg", 8, 6, Qt::green);
    setMake(path, "Library Camera");
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    ExportNamedEffect sepia;
    e->selectPostProcess(&sepia);
    TestSupport::drainEvents();
    ASSERT_TRUE(e->needApplyCurrentPostProcessOrPreset());

    // Selecting the effect may already have asked for previews; clearing them makes the count
    // below cover the export's own request.
    render.requests.clear();
    QAction* library = item(e, "Fake Library");
    ASSERT_TRUE(library->isEnabled());
    library->trigger();
    ASSERT_EQ(render.requests.size(), 1u);
    EXPECT_FALSE(render.requests[0].isPreview);
    // The program must wait for the full-size render, otherwise it would receive the picture
    // without the effect.
    EXPECT_FALSE(QFileInfo::exists(desk.argsFile("library")));
    // The test answers in place of the render service; the export then continues from this
    // callback with the grey 150 picture.
    e->postProcessesManagerFinishPostProcess(&sepia, solid(8, 6, 150), nullptr, false);
    TestSupport::drainEvents();

    const QStringList args = desk.recordedArgs("library");
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], "--import");
    EXPECT_TRUE(QFileInfo(args[1]).fileName().startsWith("LumivaneExportedImage"));
    // The entry's command has %U, yet the argument expected here is a plain path in the temporary
    // folder and not a file URL.
    EXPECT_EQ(QFileInfo(args[1]).absolutePath(), ExportController::temporaryFolder());
    EXPECT_EQ(fileHead(args[1], 2), QByteArray("\xff\xd8", 2));
    ImagePtr exported = readImageFile(args[1]);
    ASSERT_NE(exported, nullptr);
    // JPEG is lossy, so the grey may come back up to 2 levels off.
    EXPECT_NEAR(exported->data()[1], 150, 2);
    EXPECT_EQ(makeOf(args[1]), "Library Camera");
    QFile::remove(args[1]);
}

TEST_F(ExportTest, MenuItemsFollowThePictureAndTheInstalledApplications)
{
    // TryExec names a program that does not exist. The entry is still listed, but its item is
    // disabled.
    desk.addEntry(desk.systemData(), "gone-editor.desktop",
                  "Name=Gone Editor\nTryExec=lumivane-no-such-program\nExec=lumivane-no-such-program %f\nMimeType=image/tiff;\nCategories=RasterGraphics;");
    // An editor that is already open is reused; otherwise an untitled one is opened, so there is a
    // document without a picture.
    QuillmereViewController* e = LVDocumentController::currentDocumentController();
    if (!e) {
        dc().openUntitledDocumentAndDisplay(true);
        e = LVDocumentController::currentDocumentController();
    }
    ASSERT_NE(e, nullptr);
    // No picture: nothing to export.
    ASSERT_EQ(e->image(), nullptr);
    EXPECT_FALSE(item(e, "Fake Editor")->isEnabled());

    const QString path = PictureFixtures::writePicture(dir, "a.png", 4, 4, Qt::red);
    e = open(path);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(item(e, "Fake Editor")->isEnabled());
    EXPECT_TRUE(item(e, "Fake Library")->isEnabled());
    EXPECT_FALSE(item(e, "Gone Editor")->isEnabled());

    // Sections by role; with no application at all, one disabled line says so.
    QStringList sections;
    for (QAction* a : menu.actions())
        if (a->isSeparator()) sections << a->text();
    // The menu still holds the fill made by the last item call, and its titled separators come in
    // this order.
    EXPECT_EQ(sections, QStringList({"Photo Libraries", "Image Editors"}));
    // The search path now leads to a place without entries. The next fill must look the
    // applications up again and not reuse the earlier list.
    qputenv("XDG_DATA_DIRS", desk.path("empty").toUtf8());
    menu.clear();
    e->exporter()->fillExportMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_FALSE(menu.actions().first()->isEnabled());
}

TEST_F(ExportTest, AMalformedCommandLineIsRefusedWithAMessageAndRunsNothing)
{
    // Both bad commands would create this file with touch if a shell ran them, so its absence
    // shows that neither was run.
    const QString marker = desk.path("ran");
    // An unquoted semicolon is a reserved character in an Exec line, and the second entry puts %f
    // inside a quoted argument; the desktop entry format forbids both.
    desk.addEntry(desk.systemData(), "bad-editor.desktop",
                  "Name=Bad Editor\nExec=" + editorProgram + " %f; touch " + marker + "\nMimeType=image/tiff;\nCategories=RasterGraphics;");
    desk.addEntry(desk.systemData(), "bad-library.desktop",
                  "Name=Bad Library\nExec=sh -c \"touch " + marker + " %f\"\nMimeType=image/jpeg;\nCategories=Photography;");
    const QString path = PictureFixtures::writePicture(dir, "photo.jpg", 8, 6, Qt::green);
    QuillmereViewController* e = open(path);
    ASSERT_NE(e, nullptr);
    e->_setImage(solid(8, 6, 77), true);
    // The folder is listed beforehand because it may hold other files; an equal list afterwards
    // shows that a refused export leaves no copy behind.
    const QStringList before = QDir(ExportController::temporaryFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    for (const char* name : {"Bad Editor", "Bad Library"}) {
        QAction* bad = item(e, name);
        ASSERT_NE(bad, nullptr) << name;
        bad->trigger();
        TestSupport::drainEvents();
        // The edited picture would normally bring up this alert, so the command line has to be
        // checked before the user is asked anything.
        EXPECT_EQ(visibleBox(e, "preExportAlert"), nullptr) << name;
        QMessageBox* message = visibleBox(e, "dropdownAlert");
        ASSERT_NE(message, nullptr) << name;
        EXPECT_TRUE(message->text().contains("malformed")) << qPrintable(message->text());
        // The message is closed and its events are run so that the next round cannot find this box
        // and take it for its own.
        message->close();
        TestSupport::drainEvents();
    }
    TestSupport::spinUntil([] { return false; }, 200);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(desk.argsFile("editor")));
    EXPECT_EQ(QDir(ExportController::temporaryFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}
