// Export to other applications: photo libraries receive a temporary JPEG with the picture's
// metadata, image editors a TIFF (the picture's own file when it is an unedited TIFF, else a
// temporary copy written after the user agreed). The copy is a silent write, which leaves the
// window, the edited mark and the type Save writes in place alone.
#include "ExportController/ExportController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kTiffType = QStringLiteral("public.tiff");
}

bool QuillmereViewController::canExport() const
{
    return _image && !_isDisabledInteraction && !isOpenPending() && !_progressViewController;
}

void QuillmereViewController::buildExportMenu(QMenu* menu)
{
    if (!menu) return;
    // Applications come and go while the editor runs, so the list is made each time it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillExportMenu(menu); });
    fillExportMenu(menu);
}

void QuillmereViewController::fillExportMenu(QMenu* menu)
{
    menu->clear();
    const bool can = canExport();
    bool any = false;
    auto addRole = [&](DesktopAppRole role, const QString& section) {
        const std::vector<DesktopApp> apps = DesktopApps::applicationsForRole(role);
        if (apps.empty()) return;
        menu->addSection(section);
        for (const DesktopApp& app : apps) {
            QAction* item = menu->addAction(app.name);
            item->setObjectName(role == DesktopAppRole::ImageEditor ? "exportToImageEditor" : "exportToPhotoLibrary");
            item->setData(app.id);
            item->setEnabled(can && DesktopApps::isInstalled(app));
            connect(item, &QAction::triggered, this, [this, app, role] {
                if (role == DesktopAppRole::ImageEditor) exportToImageEditorItemClick(app);
                else exportToPhotoLibraryItemClick(app);
            });
            any = true;
        }
    };
    addRole(DesktopAppRole::PhotoLibrary, QStringLiteral("Photo Libraries"));
    addRole(DesktopAppRole::ImageEditor, QStringLiteral("Image Editors"));
    if (!any) menu->addAction(QStringLiteral("No photo library or image editor installed"))->setEnabled(false);
}

// ---- Photo libraries: a temporary JPEG.

namespace {
// Runs again once a pending render is installed, while its progress panel is still going away,
// so the checks of the menu item are not made again.
void exportJpegToPhotoLibrary(QuillmereViewController* editor, const DesktopApp& app)
{
    if (!editor->image()) return;
    if (editor->renderPendingBeforeCommand([editor, app] { exportJpegToPhotoLibrary(editor, app); })) return;
    ExportController exporter(editor->image(), editor->imageProperties());
    QString message;
    if (!exporter.exportToPhotoLibrary(app, &message) && !message.isEmpty())
        editor->displayDropdownAlertViewWithMessage(message);
}
}

void QuillmereViewController::exportToPhotoLibraryItemClick(const DesktopApp& app)
{
    if (canExport()) exportJpegToPhotoLibrary(this, app);
}

// ---- Image editors: a TIFF.

QString QuillmereViewController::exportPath()
{
    if (_exportPath.isEmpty()) {
        const QString folder = ExportController::temporaryFolder();
        if (!folder.isEmpty()) _exportPath = ExportController::uniqueExportedTiffPath(representedFilePath(), folder);
    }
    return _exportPath;
}

void QuillmereViewController::exportToImageEditorItemClick(const DesktopApp& app)
{
    preExportToApplicationWithName(app);
}

void QuillmereViewController::preExportToApplicationWithName(const DesktopApp& app)
{
    if (!canExport()) return;
    _exportPath.clear();
    // An application that cannot be started is refused before anything is asked or written.
    QString why;
    if (!DesktopApps::commandForOpeningFile(app, QStringLiteral("/"), &why)) {
        displayDropdownAlertViewWithMessage(why);
        return;
    }
    auto step = [this, app] { exportToImageEditor(app); };

    // The picture's own file serves only while it shows exactly what the canvas shows: unedited,
    // still on disk, a TIFF, and with no effect previewed on top.
    if (!needSaveDocument() && !needApplyCurrentPostProcessOrPreset() && _imageUTType == kTiffType) {
        _exportPath = representedFilePath();
        step();
        return;
    }
    QString folderError;
    if (ExportController::temporaryFolder(&folderError).isEmpty()) {
        displayDropdownAlertViewWithMessage(folderError);
        return;
    }
    if (m_exportAlert) m_exportAlert->close();
    auto* box = new QMessageBox(QMessageBox::Question, QString(),
                                localizedString("kStringSaveBeforeExportMessageText")
                                    .arg(QGuiApplication::applicationDisplayName(), app.name),
                                QMessageBox::NoButton, m_window);
    box->setObjectName("preExportAlert");
    box->setInformativeText(localizedString("kStringSaveBeforeExportInformativeText").arg(exportPath()));
    QPushButton* ok = box->addButton("OK", QMessageBox::AcceptRole);
    box->addButton("Cancel", QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_exportAlert = box;
    std::weak_ptr<bool> alive = m_alive;
    connect(box, &QMessageBox::finished, this, [this, alive, box, ok, step] {
        if (alive.lock() && box->clickedButton() == ok) saveExportedImage(step);
    });
    box->open();
}

void QuillmereViewController::saveExportedImage(std::function<void()> exportStep)
{
    if (renderPendingBeforeCommand([this, exportStep] { saveExportedImage(exportStep); })) return;
    // The export step waits for this write only; the write runs it when it succeeded.
    _additionalSelectorAfterSaving = std::move(exportStep);
    saveImageAtPath(exportPath(), kTiffType, _imageProperties, true);
}

void QuillmereViewController::exportToImageEditor(const DesktopApp& app)
{
    QString message;
    if (!_exportPath.isEmpty() && !ExportController::exportFile(_exportPath, app, &message) && !message.isEmpty())
        displayDropdownAlertViewWithMessage(message);
}
