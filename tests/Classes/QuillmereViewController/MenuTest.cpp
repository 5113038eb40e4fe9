// The menu bar: when each command is enabled in each state of the editor, the commands of the
// Edit and Presets menus, and the clipboard.
#include "Additional/CustomDialog/LVDialog.h"
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Foundation/RunningWorkers.h"
#include "Foundation/UndoManager.h"
#include "Graphics/ImageFile.h"
#include "MyDocument/MyDocument.h"
#include "Presets/CustomPresetsManager.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

namespace {
class MenuTest : public EditorWindowTest {
protected:
    void TearDown() override
    {
        delete dialog;
        QApplication::clipboard()->clear();
        EditorWindowTest::TearDown();
    }
    static QMessageBox* alert(const char* name = "dropdownAlert")
    {
        for (auto* box : editor()->window()->findChildren<QMessageBox*>(name))
            if (box->isVisible()) return box;
        return nullptr;
    }
    static void putPictureOnClipboard(int w, int h)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        auto* data = new QMimeData;
        data->setData("image/png", png);
        QApplication::clipboard()->setMimeData(data);
    }

    LVDialog* dialog = nullptr;
};
} // namespace

TEST_F(MenuTest, EveryCommandIsEnabledExactlyWhenItCanAct)
{
    enum State { NoPicture, Picture, PendingEffect, Painter, DialogShown, StateCount };
    // y: enabled, n: disabled, m: exactly when the window's button of that command is enabled
    // (zoom and tool buttons come and go with the tools that own them).
    struct Row {
        const char* action;
        const char* expected; // one letter per state, in the order of State
    };
    const std::vector<Row> table = {
        {"closeApplication", "yyyyy"},
        {"aboutMenuItemClick", "yyyyy"},
        {"supportMenuItemClick", "yyyyy"},
        {"storePageClick", "yyyyy"},
        {"newDocument", "yyyyy"},
        {"performClose", "yyyyy"},
        {"printDocument", "nyyyy"},
        {"toggleFullScreen", "yyyyy"},
        {"paste", "yyyyn"},
        {"openImage", "yyyyn"},
        {"importItemClick", "yyyyn"},
        {"importFromMediaBrowserMenuItemClick", "yyyyn"},
        {"buttonUndoClick", "nmmmn"},
        {"buttonRedoClick", "nmmmn"},
        // The zoom items drive the painter in its tool and are off over an effect's preview.
        {"zoomInClick", "nmnyn"},
        {"zoomOutClick", "nmnyn"},
        {"zoomToActualSizeClick", "nmnyn"},
        {"zoomToFitClick", "nmnyn"},
        {"buttonCompareClick", "nmmmn"},
        // The painter keeps the window until its own Apply or Cancel.
        {"fxToolButtonClick", "nyynn"},
        {"buttonCropClick", "nyynn"},
        {"enterRotationMode", "nyynn"},
        {"buttonAdjustClick", "nyynn"},
        {"buttonShareClick", "nmmmn"},
        {"copy", "nynnn"},
        // An unedited picture whose file exists needs no Save; Save As follows the Save button.
        {"saveMenuItemClick", "nnnnn"},
        {"saveImage", "nyyyn"},
        {"backupPresetsClick", "nnnnn"},
        {"restorePresetsClick", "nyyyn"},
        {"helpMenuItemClick", "nyyyn"},
        {"enterFullScreenMode", "nyyyn"},
        {"preferencesMenuItemClick", "nyyyn"},
        {"acknowledgementsMenuItemClick", "nyyyn"},
        {"revertImageToOriginal", "nyyyn"},
        {"onBackgroundMenuItemClick", "nyyyn"},
        {"sharingItemClicked", "nyyyn"},
        {"exportToPhotoshopItemClick", "nnnnn"},
        {"noSuchCommand", "nnnnn"},
    };
    const char* names[] = {"no picture", "picture", "pending effect", "painter", "dialog shown"};
    const auto row = [&table](const QString& action) -> const Row* {
        for (const Row& r : table)
            if (action == QLatin1String(r.action)) return &r;
        return nullptr;
    };
    putPictureOnClipboard(6, 4);

    auto check = [&](State state) {
        SCOPED_TRACE(names[state]);
        for (const Row& row : table) {
            SCOPED_TRACE(row.action);
            bool want = row.expected[state] == 'y';
            if (row.expected[state] == 'm') {
                auto* b = e->window()->findChild<QAbstractButton*>(QuillmereMainMenu::mirroredButton(row.action));
                want = b && b->isEnabled();
            }
            EXPECT_EQ(e->validateUserInterfaceItem(row.action), want);
        }
        // An item is enabled when its command is and it has something to run.
        QuillmereMainMenu* menu = e->mainMenu();
        menu->validateAll();
        for (const QString& action : menu->actions()) {
            SCOPED_TRACE(action.toStdString());
            const QString button = QuillmereMainMenu::mirroredButton(action);
            const bool runnable =
                menu->hasHandler(action) || (!button.isEmpty() && e->window()->findChild<QAbstractButton*>(button));
            EXPECT_EQ(menu->item(action)->isEnabled(), e->validateUserInterfaceItem(action) && runnable);
            if (row(action) && row(action)->expected[state] != 'm')
                EXPECT_EQ(menu->item(action)->isEnabled(), row(action)->expected[state] == 'y');
        }
        // Items of one command among several (each background, each sharing service).
        for (const char* action : {"onBackgroundMenuItemClick", "sharingItemClicked"}) {
            SCOPED_TRACE(action);
            const QList<QAction*> items = menu->choiceItems(action);
            EXPECT_GE(items.size(), 4);
            for (QAction* a : items) EXPECT_EQ(a->isEnabled(), row(action)->expected[state] == 'y');
        }
    };

    dc().openUntitledDocumentAndDisplay(true);
    e = editor();
    ASSERT_TRUE(TestSupport::spinUntil([this] { return e->isSplashShown(); }, 2000));
    check(NoPicture);

    e->openWithSavingCurrentImageURL(QUrl::fromLocalFile(picture));
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    ASSERT_NE(e->image(), nullptr);
    // An undo step, so that the Undo row is seen enabled somewhere.
    e->_setImage(solid(40, 30, 90), false);
    e->setDocumentEdited(false);
    e->window()->setWindowFilePath(picture);
    check(Picture);

    e->selectPostProcess(&effect);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::EffectPanel);
    check(PendingEffect);

    e->drawButtonDidClick(e->filterToolbarController());
    e->postProcessesManagerFinishPostProcess(&effect, solid(40, 30, 200), nullptr, false);
    TestSupport::drainEvents();
    ASSERT_EQ(e->tool(), QuillmereTool::MaskPainter);
    // The progress panel of the full-size render gives the window back as it fades out.
    ASSERT_TRUE(TestSupport::spinUntil([this] { return !e->isDisabledInteraction(); }));
    check(Painter);

    e->maskPainter()->cancelButtonDidClick(e->maskPainter()->drawingToolbar());
    // Leaving the painter renders the preview again: it and every fading panel have finished
    // before the question comes, so that nothing left over from the painter acts under it.
    ASSERT_TRUE(TestSupport::spinUntil(
        [this] { return runningWorkerCount() == 0 && LVDialog::shownDialogCount() == 0 && !e->isDisabledInteraction(); }));
    TestSupport::drainEvents(); // what the finished render posted
    dialog = new LVDialog(3);
    dialog->showInView(e->contentView(), "A question");
    TestSupport::drainEvents();
    ASSERT_TRUE(e->isDisabledInteraction());
    check(DialogShown);
}

TEST_F(MenuTest, StartScreenPasteNeedsAReadableClipboard)
{
    dc().openUntitledDocumentAndDisplay(true);
    e = editor();
    ASSERT_TRUE(TestSupport::spinUntil([this] { return e->isSplashShown(); }, 2000));
    const struct {
        const char* name;
        std::function<QMimeData*()> make;
        bool readable;
    } cases[] = {
        {"nothing", [] { return new QMimeData; }, false},
        {"text", [] { auto* d = new QMimeData; d->setText("a picture, honestly"); return d; }, false},
        {"URL of a web page",
         [] { auto* d = new QMimeData; d->setUrls({QUrl("https://example.org/a.jpg")}); return d; }, false},
        {"file name with an upper-case extension",
         [this] { auto* d = new QMimeData; d->setUrls({QUrl::fromLocalFile(dir.filePath("A.JPG"))}); return d; }, true},
        {"TIFF data", [] { auto* d = new QMimeData; d->setData("image/tiff", "II*\0"); return d; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->setMimeData(c.make());
        EXPECT_EQ(e->validateUserInterfaceItem("paste"), c.readable);
        // Every editing command stays off on the start screen.
        EXPECT_FALSE(e->validateUserInterfaceItem("copy"));
        EXPECT_FALSE(e->validateUserInterfaceItem("buttonUndoClick"));
    }
}

TEST_F(MenuTest, CopyThenPasteRoundTripsThePicture)
{
    openPicture();
    ImagePtr painted = solid(40, 30, 120);
    e->_setImage(painted, false);
    ASSERT_TRUE(e->validateUserInterfaceItem("copy"));
    ASSERT_TRUE(e->mainMenu()->perform("copy"));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("image/tiff"));
    EXPECT_TRUE(data->data("image/tiff").startsWith("II*") || data->data("image/tiff").startsWith("MM"));

    // Another picture, then Paste: the copied one comes back as an untitled picture.
    e->setDocumentEdited(false);
    e->openWithSavingCurrentImageURL(QUrl::fromLocalFile(PictureFixtures::writePicture(dir, "other.png", 9, 9, Qt::green)));
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    ASSERT_EQ(e->image()->pixelWidth(), 9);
    ASSERT_TRUE(e->mainMenu()->perform("paste"));
    ASSERT_TRUE(TestSupport::spinUntil([this] { return e->image() && e->image()->pixelWidth() == 40; }));
    EXPECT_EQ(e->image()->pixelHeight(), 30);
    EXPECT_EQ(e->image()->pixels(), painted->pixels());
    EXPECT_TRUE(e->window()->windowTitle().startsWith("Untitled"));
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(MenuTest, CopyIsOnlyOnInTheEffectStripTool)
{
    openPicture();
    // An undo of an Apply can go back into the effect panel's tool with nothing chosen in it;
    // Copy stays off there, as in every tool but the strip's.
    e->setTool(QuillmereTool::EffectPanel);
    TestSupport::drainEvents();
    ASSERT_EQ(e->selectedPostProcess(), nullptr);
    EXPECT_FALSE(e->validateUserInterfaceItem("copy"));
    e->selectPostProcess(&effect);
    TestSupport::drainEvents();
    EXPECT_FALSE(e->validateUserInterfaceItem("copy"));
    e->setTool(QuillmereTool::EffectsStrip);
    TestSupport::drainEvents();
    EXPECT_TRUE(e->validateUserInterfaceItem("copy"));
}

TEST_F(MenuTest, BadClipboardContentsAreRefusedWithAMessage)
{
    openPicture();
    const ImagePtr kept = e->image();
    // A PNG header claiming 100000 × 100000 pixels, and bytes that are no picture at all.
    const struct {
        const char* name;
        const char* type;
        QByteArray bytes;
    } cases[] = {
        {"forged size", "image/png", PictureFixtures::pngHeaderOnly(100000, 100000)},
        {"not a picture", "image/jpeg", QByteArray("plain words")},
        {"empty", "image/tiff", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* data = new QMimeData;
        data->setData(c.type, c.bytes);
        QApplication::clipboard()->setMimeData(data);
        e->paste();
        ASSERT_TRUE(TestSupport::spinUntil([] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->text(), "Cannot paste this picture");
        alert()->close();
        TestSupport::drainEvents();
        EXPECT_EQ(e->image(), kept);
    }
    // Text only: Paste is off, and asking for it anyway says why.
    QApplication::clipboard()->setText("hello");
    EXPECT_FALSE(e->validateUserInterfaceItem("paste"));
    EXPECT_FALSE(e->mainMenu()->perform("paste"));
    e->paste();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "The clipboard holds no picture to paste");
    EXPECT_EQ(e->image(), kept);
}

TEST_F(MenuTest, AHugePastedPictureIsScaledDownLikeAnOpenedOne)
{
    openPicture();
    // 8001 × 4001 pixels, above the 32-million-pixel limit; one colour, so the PNG is small.
    putPictureOnClipboard(8001, 4001);
    e->paste();
    ASSERT_TRUE(TestSupport::spinUntil([this] { return e->image() && e->image()->pixelWidth() != 40; }));
    EXPECT_LE(double(e->image()->pixelWidth()) * e->image()->pixelHeight(), 32000000.0);
    EXPECT_NEAR(double(e->image()->pixelWidth()) / e->image()->pixelHeight(), 8001.0 / 4001.0, 0.01);
    EXPECT_EQ(e->currentDialog(), nullptr);
}

TEST_F(MenuTest, UndoAndRedoDoNothingWhileADialogBlocksTheWindow)
{
    openPicture();
    ImagePtr first = e->image();
    e->_setImage(solid(40, 30, 10), false);
    ASSERT_TRUE(e->mainMenu()->perform("buttonUndoClick"));
    EXPECT_EQ(e->image(), first);
    ASSERT_TRUE(e->mainMenu()->perform("buttonRedoClick"));
    EXPECT_NE(e->image(), first);

    dialog = new LVDialog(3);
    dialog->showInView(e->contentView(), "A question");
    TestSupport::drainEvents();
    const ImagePtr now = e->image();
    e->buttonUndoClick();
    EXPECT_EQ(e->image(), now);
    EXPECT_FALSE(e->mainMenu()->perform("buttonUndoClick"));
    EXPECT_EQ(e->image(), now);
}

TEST_F(MenuTest, PresetsAreBackedUpAndRestoredAfterAQuestion)
{
    CustomPresetsManager& presets = CustomPresetsManager::sharedCustomPresetsManager();
    const auto savedList = presets.presets();
    for (const auto& p : std::vector<CustomPresetPtr>(savedList)) presets.deletePreset(p.get());
    openPicture();
    EXPECT_FALSE(e->validateUserInterfaceItem("backupPresetsClick"));
    EXPECT_TRUE(e->validateUserInterfaceItem("restorePresetsClick"));

    presets.pushEffect(&effect);
    CustomPresetPtr one = presets.createCustomPresetWithName("Warm");
    ASSERT_NE(one, nullptr);
    presets.addPreset(one);
    ASSERT_TRUE(e->validateUserInterfaceItem("backupPresetsClick"));

    e->backupPresetsClick();
    QFileDialog* panel = e->presetsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "presets.backup");
    const QString backup = dir.filePath("presets.backup");
    panel->selectFile(backup);
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(QFileInfo::exists(backup));

    // Another list, then Restore: a question first; Cancel keeps the list.
    presets.deletePreset(one.get());
    CustomPresetPtr other = presets.createCustomPresetWithName("Cold");
    presets.addPreset(other);
    const QString notBackup = PictureFixtures::writeBytes(dir, "empty.backup", "nothing here");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Replace" : "Cancel");
        e->restorePresetsClick();
        e->presetsPanel()->selectFile(backup);
        static_cast<QDialog*>(e->presetsPanel())->accept();
        ASSERT_TRUE(TestSupport::spinUntil([this] { return e->replacingPresetsAlert() != nullptr; }));
        QMessageBox* box = e->replacingPresetsAlert();
        EXPECT_EQ(box->text(), "Replace your presets?");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == (replace ? "Replace..." : "Cancel")) b->click();
        TestSupport::drainEvents();
        ASSERT_EQ(presets.presetsCount(), 1);
        EXPECT_EQ(presets.presetWithIndex(0)->name(), replace ? "Warm" : "Cold");
    }
    // A file that holds no presets leaves the list as it is.
    e->restorePresetsWithURL(QUrl::fromLocalFile(notBackup));
    ASSERT_EQ(presets.presetsCount(), 1);
    EXPECT_EQ(presets.presetWithIndex(0)->name(), "Warm");

    presets.deletePreset(presets.presetWithIndex(0).get());
    presets.setCurrentPostProcessesAndPresetsArray(std::nullopt);
    for (const auto& p : savedList) presets.addPreset(p);
}
