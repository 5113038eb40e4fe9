// The copy for an image editor is a silent write, which leaves the window, the edited mark and
// the type Save writes in place alone.
#include "QuillmereViewController/QuillmereExport.h"
#include "ExportController/ExportController.h"
#include "Sharing/DesktopApps.h"
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kTiffType = QStringLiteral("public.tiff");
}

QuillmereExport::QuillmereExport(QuillmereExportOwner* owner, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
{
}

void QuillmereExport::buildExportMenu(QMenu* menu)
{
    if (!menu) return;
    // Applications come and go while the editor runs, so the list is made each time it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillExportMenu(menu); });
    fillExportMenu(menu);
}

void QuillmereExport::fillExportMenu(QMenu* menu)
{
    menu->clear();
    const bool can = m_owner->canExport();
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

// Runs again once a pending render is installed, while its progress panel is still going away,
// so the checks of the menu item are not made again.
void QuillmereExport::exportJpegToPhotoLibrary(const DesktopApp& app)
{
    if (!m_owner->image()) return;
    std::weak_ptr<bool> alive = m_alive;
    if (m_owner->renderPendingBeforeCommand([this, alive, app] {
            if (alive.lock()) exportJpegToPhotoLibrary(app);
        }))
        return;
    ExportController exporter(m_owner->image(), m_owner->imageProperties());
    QString message;
    if (!exporter.exportToPhotoLibrary(app, &message) && !message.isEmpty())
        m_owner->displayDropdownAlertViewWithMessage(message);
}

void QuillmereExport::exportToPhotoLibraryItemClick(const DesktopApp& app)
{
    if (m_owner->canExport()) exportJpegToPhotoLibrary(app);
}

// ---- Image editors: a TIFF.

QString QuillmereExport::exportPath()
{
    if (_exportPath.isEmpty()) {
        const QString folder = ExportController::temporaryFolder();
        if (!folder.isEmpty())
            _exportPath = ExportController::uniqueExportedTiffPath(m_owner->representedFilePath(), folder);
    }
    return _exportPath;
}

void QuillmereExport::exportToImageEditorItemClick(const DesktopApp& app)
{
    preExportToApplicationWithName(app);
}

void QuillmereExport::preExportToApplicationWithName(const DesktopApp& app)
{
    if (!m_owner->canExport()) return;
    _exportPath.clear();
    // An application that cannot be started is refused before anything is asked or written.
    QString why;
    if (!DesktopApps::commandForOpeningFile(app, QStringLiteral("/"), &why)) {
        m_owner->displayDropdownAlertViewWithMessage(why);
        return;
    }
    auto step = [this, app] { exportToImageEditor(app); };

    // The picture's own file serves only while it shows exactly what the canvas shows: unedited,
    // still on disk, a TIFF, and with no effect previewed on top.
    if (!m_owner->needSaveDocument() && !m_owner->needApplyCurrentPostProcessOrPreset() &&
        m_owner->imageUTType() == kTiffType) {
        _exportPath = m_owner->representedFilePath();
        step();
        return;
    }
    QString folderError;
    if (ExportController::temporaryFolder(&folderError).isEmpty()) {
        m_owner->displayDropdownAlertViewWithMessage(folderError);
        return;
    }
    if (m_exportAlert) m_exportAlert->close();
    auto* box = new QMessageBox(QMessageBox::Question, QString(),
                                m_owner->localizedString("kStringSaveBeforeExportMessageText")
                                    .arg(QGuiApplication::applicationDisplayName(), app.name),
                                QMessageBox::NoButton, m_owner->sheetParent());
    box->setObjectName("preExportAlert");
    box->setInformativeText(m_owner->localizedString("kStringSaveBeforeExportInformativeText").arg(exportPath()));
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

void QuillmereExport::saveExportedImage(std::function<void()> exportStep)
{
    std::weak_ptr<bool> alive = m_alive;
    if (m_owner->renderPendingBeforeCommand([this, alive, exportStep] {
            if (alive.lock()) saveExportedImage(exportStep);
        }))
        return;
    // The export step waits for this write only; the write runs it when it succeeded.
    m_owner->saveCopyAtPath(exportPath(), kTiffType, std::move(exportStep));
}

void QuillmereExport::exportToImageEditor(const DesktopApp& app)
{
    QString message;
    if (!_exportPath.isEmpty() && !ExportController::exportFile(_exportPath, app, &message) && !message.isEmpty())
        m_owner->displayDropdownAlertViewWithMessage(message);
}
