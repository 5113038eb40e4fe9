// The menu commands without another home, and when each menu command can act: mostly exactly
// when the matching button of the window can, so that menus and buttons never disagree.
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/LVDocumentController.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>

namespace {
// A window not yet made, an empty name or a missing button all count as disabled, so a menu item
// whose button cannot be found stays grey. The search covers nested children, and Qt reports a
// button as disabled when one of its parents is disabled too.
bool buttonEnabled(QWidget* window, const QString& objectName)
{
    if (!window || objectName.isEmpty()) return false;
    auto* b = window->findChild<QAbstractButton*>(objectName);
    return b && b->isEnabled();
}

void openAddress(const QString& address)
{
    // Trimming keeps a stray space or line break around a stored address from spoiling it. An
    // empty address gives an invalid URL, so the command then does nothing.
    const QUrl url(address.trimmed());
    // Only web addresses: a setting must not make the menu start a program or open a local file.
    if (url.isValid() && (url.scheme() == "https" || url.scheme() == "http")) QDesktopServices::openUrl(url);
}
}

// The first matching test decides, so the order matters: commands that can always act, then
// printing, then the locked state, then the window's buttons, then the remaining rules. The item
// is only used to set a check mark and may be null.
bool QuillmereViewController::validateUserInterfaceItem(const QString& action, QAction* item)
{
    static const QSet<QString> always = {"closeApplication", "aboutMenuItemClick", "supportMenuItemClick",
                                         "storePageClick", "moreAppsStorePageClick", "newDocument", "performClose"};
    if (always.contains(action)) return true;
    // Printing belongs to the document: it needs a picture, whatever else is on screen.
    if (action == "printDocument") return m_document && m_document->validateUserInterfaceItem();

    // Wrapped in a lambda so that the clipboard is examined only when the question is about
    // pasting.
    const auto pasteboardReadable = [this] {
        return canReadDataFromPasteboard(QApplication::clipboard()->mimeData());
    };
    // This block must answer before the general rules below, which would allow more. With
    // interaction disabled, "openImage" depends on the splash being shown; with interaction
    // enabled, the later list allows it unconditionally.
    if (_isDisabledInteraction) {
        if (action == "toggleFullScreen") return true;
        const bool splash = isSplashShown();
        if (action == "paste") return splash && pasteboardReadable();
        if (action == "openImage" || action == "importItemClick" || action == "importFromMediaBrowserMenuItemClick")
            return splash;
        return false;
    }

    const QString mirrored = QuillmereMainMenu::mirroredButton(action);
    // The two save commands are tested before the plain mirrored lookup because an enabled button
    // is not enough for them: they also need a picture and no open still pending. This one needs
    // unsaved changes as well; "saveImage" does not, so an unedited picture can still be written
    // out.
    if (action == "saveMenuItemClick")
        return needSaveDocument() && buttonEnabled(m_window, "saveButton") && _image && !isOpenPending();
    if (action == "saveImage") return buttonEnabled(m_window, "saveButton") && _image && !isOpenPending();
    if (!mirrored.isEmpty()) return buttonEnabled(m_window, mirrored);
    if (action == "helpMenuItemClick" || action == "enterFullScreenMode" || action == "restorePresetsClick" ||
        action == "openImage")
        return true;
    if (action == "onBackgroundMenuItemClick") {
        // Validation also refreshes the check mark here. The item's data holds the background's
        // index, and the canvas tools say whether that background is the current one.
        if (item && m_canvasTools) item->setChecked(m_canvasTools->getStateForBackgroundWithIndex(item->data().toInt()));
        return true;
    }
    if (action == "paste") return pasteboardReadable();
    // The picture as shown, with no preview over it: the strip, also when an undo went back
    // into the effect panel's tool with nothing chosen.
    if (action == "copy") return _image && _tool == QuillmereTool::EffectsStrip;
    // The preset commands that act through the effect panel are available only while that panel
    // exists; their handlers test the same pointer again.
    if (action == "addPresetWithShareCodeClick") return _selectPostProcessViewController != nullptr;
    if (action == "exportPresetMenuItemClick")
        return _selectPostProcessViewController && _selectPostProcessViewController->isPresetExportValid();
    if (action == "backupPresetsClick") return m_engine->presetsCount() > 0;
    if (action == "importItemClick" || action == "preferencesMenuItemClick" ||
        action == "acknowledgementsMenuItemClick" || action == "importFromMediaBrowserMenuItemClick" ||
        action == "toggleFullScreen" || action == "revertImageToOriginal")
        return true;
    // Export targets and sharing services: their owners know whether they can act.
    if (m_mainMenu)
        if (const QuillmereMainMenu::Validator* v = m_mainMenu->validator(action)) return (*v)();
    // Reached only when no validator is registered for this action, since a registered one has
    // already answered above.
    if (action == "sharingItemClicked") return _image && !hasPendingCommand();
    // A name no rule knows is disabled, so a new menu command needs a rule or a validator before
    // it can be chosen.
    return false;
}

// Needs the main menu and the sharing object to exist already. Without a menu it returns early,
// and the backgrounds and sharing menus are not built either.
void QuillmereViewController::connectMenuCommands()
{
    QuillmereMainMenu* menu = m_mainMenu;
    if (!menu) return;
    // Each item runs what its button of the window runs.
    menu->setHandler("zoomInClick", [this] { zoomInClick(); });
    menu->setHandler("zoomOutClick", [this] { zoomOutClick(); });
    menu->setHandler("zoomToActualSizeClick", [this] { zoomToActualSizeClick(); });
    menu->setHandler("zoomToFitClick", [this] { zoomToFitClick(); });
    menu->setHandler("buttonCompareClick", [this] { buttonCompareClick(); });
    menu->setHandler("fxToolButtonClick", [this] { fxToolButtonClick(); });
    menu->setHandler("buttonCropClick", [this] { buttonCropClick(); });
    menu->setHandler("enterRotationMode", [this] { enterRotationMode(); });
    menu->setHandler("buttonAdjustClick", [this] { buttonAdjustClick(); });
    menu->setHandler("buttonShareClick", [this] { buttonShareClick(); });
    menu->setHandler("revertImageToOriginal", [this] { revertImageToOriginalWithQuestion(); });
    if (m_canvasTools) m_canvasTools->createBackgroundsMenu(menu);
    m_sharing->createSharingMenu();
}

// ---- Undo and redo.

void QuillmereViewController::buttonUndoClick()
{
    // While a render is in progress or interaction is disabled, the history must not move under
    // it, so the request is dropped.
    if (_progressViewController || _isDisabledInteraction) return;
    if (_undoManager && _undoManager->canUndo()) _undoManager->undo();
    // Refreshed even when nothing was undone, so that the buttons match the undo manager again.
    validateUndoRedoButtonsState();
}

void QuillmereViewController::buttonRedoClick()
{
    if (_progressViewController || _isDisabledInteraction) return;
    if (_undoManager && _undoManager->canRedo()) _undoManager->redo();
    validateUndoRedoButtonsState();
}

// ---- Help and store pages.

void QuillmereViewController::supportMenuItemClick()
{
    openAddress(localizedString("kStringSupportLink"));
}

void QuillmereViewController::storePageClick()
{
    openAddress(UserDefaults::standard().stringForKey("kStoreProductPageURL"));
}

void QuillmereViewController::moreAppsStorePageClick()
{
    openAddress(UserDefaults::standard().stringForKey("kStoreMoreApplicationsPageURL"));
}

// ---- Presets.

void QuillmereViewController::exportPresetMenuItemClick()
{
    if (_selectPostProcessViewController) _selectPostProcessViewController->exportPresetMenuItemClick();
}

void QuillmereViewController::addPresetWithShareCodeClick()
{
    if (_selectPostProcessViewController) _selectPostProcessViewController->addPresetWithShareCodeClick();
}

void QuillmereViewController::backupPresetsClick()
{
    // Backup and restore share one panel pointer, so starting either command first dismisses a
    // panel left open by the other.
    if (m_presetsPanel) m_presetsPanel->reject();
    auto* panel = new QFileDialog(window(), QString(), QDir(QDir::homePath()).filePath("presets.backup"));
    panel->setObjectName("backupPresetsPanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter("Preset backups (*.backup)");
    // A name typed without an ending gets one: "mine" is saved as "mine.backup", which the restore
    // panel will then accept.
    panel->setDefaultSuffix("backup");
    panel->selectFile("presets.backup");
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_presetsPanel = panel;
    // Emitted only when a file is accepted, so cancelling writes nothing.
    connect(panel, &QFileDialog::fileSelected, this, [engine = m_engine](const QString& path) {
        if (!path.isEmpty()) engine->savePresetsAtPath(path);
    });
    panel->open();
}

void QuillmereViewController::restorePresetsClick()
{
    if (m_presetsPanel) m_presetsPanel->reject();
    auto* panel = new QFileDialog(window(), QString(), QDir::homePath());
    panel->setObjectName("restorePresetsPanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter("Preset backups (*.backup)");
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_presetsPanel = panel;
    std::weak_ptr<bool> alive = m_alive;
    connect(panel, &QFileDialog::fileSelected, this, [this, alive](const QString& path) {
        // The filter can be typed around: only a backup file is taken.
        if (path.isEmpty() || !path.endsWith(".backup", Qt::CaseInsensitive)) return;
        const QUrl url = QUrl::fromLocalFile(path);
        // With no presets there is nothing to lose, so the file is restored at once. With three,
        // say, its URL is kept and the user is asked first.
        if (m_engine->presetsCount() == 0) {
            restorePresetsWithURL(url);
            return;
        }
        // The same member holds a picture's URL while the user is asked about saving, so it must
        // be emptied once the alert is answered.
        _savedURL = url;
        // Delayed so that the alert does not open from inside the file panel's own signal. The
        // token is checked again because the controller may be gone by then.
        DelayedCall::after(0, [this, alive] {
            if (alive.lock()) showReplacingPresetsAlert();
        });
    });
    panel->open();
}

void QuillmereViewController::showReplacingPresetsAlert()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), localizedString("kStringReplacingPresetsAlertText"),
                                QMessageBox::NoButton, window());
    box->setObjectName("replacingPresetsAlert");
    box->setInformativeText(localizedString("kStringReplacingPresetsAlertAdditionalText"));
    QPushButton* replace = box->addButton("Replace...", QMessageBox::AcceptRole);
    box->addButton("Cancel", QMessageBox::RejectRole);
    box->setDefaultButton(replace);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_replacingPresetsAlert = box;
    std::weak_ptr<bool> alive = m_alive;
    // Runs however the alert is closed; only a click on the replace button restores. The URL is
    // cleared in either case.
    connect(box, &QMessageBox::finished, this, [this, alive, box, replace] {
        if (!alive.lock()) return;
        if (box->clickedButton() == replace) restorePresetsWithURL(_savedURL);
        _savedURL = QUrl();
    });
    box->open();
}

void QuillmereViewController::restorePresetsWithURL(const QUrl& url)
{
    // An empty URL is not a local file, so it is ignored here too.
    if (!url.isLocalFile()) return;
    m_engine->restorePresetsFromPath(url.toLocalFile());
    // Reloaded after the engine has read the file, otherwise the list would keep showing the old
    // presets.
    if (_selectPostProcessViewController) _selectPostProcessViewController->reloadEffectsTableView();
}

// ---- Printing and quitting.

void QuillmereViewController::printDocument()
{
    if (m_document) m_document->printShowingPrintPanel(true);
}

void QuillmereViewController::closeApplication()
{
    // Any other answer leaves the application running.
    if (LVDocumentController::sharedDocumentController().applicationShouldTerminate() == LVDocumentController::TerminateNow)
        QCoreApplication::quit();
}
