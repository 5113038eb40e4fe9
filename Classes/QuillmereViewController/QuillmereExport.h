#pragma once
// Export to other applications: photo libraries receive a temporary JPEG with the picture's
// metadata, image editors a TIFF (the picture's own file when it is an unedited TIFF, else a
// temporary copy written after the user agreed).
#include "Graphics/Image.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

struct DesktopApp;
class QMenu;
class QMessageBox;
class QWidget;

// What export needs of the window that owns the picture.
class QuillmereExportOwner {
public:
    virtual ~QuillmereExportOwner() = default;
    virtual ImagePtr image() const = 0;
    virtual const QVariantMap& imageProperties() const = 0;
    virtual QString imageUTType() const = 0;
    // The picture's file, or the empty string for a picture without one.
    virtual QString representedFilePath() const = 0;
    // A picture is open and nothing blocks the window.
    virtual bool canExport() const = 0;
    // The file differs from the picture, or something previewed is not yet part of it.
    virtual bool needSaveDocument() const = 0;
    virtual bool needApplyCurrentPostProcessOrPreset() const = 0;
    // When something is pending, renders it and answers true; `resume` runs once it is installed.
    virtual bool renderPendingBeforeCommand(std::function<void()> resume) = 0;
    // Writes the picture to `path` without touching the window's file, edited mark or type;
    // `then` runs only when the write succeeded.
    virtual void saveCopyAtPath(const QString& path, const QString& typeIdentifier, std::function<void()> then) = 0;
    virtual QString localizedString(const QString& key) const = 0;
    virtual void displayDropdownAlertViewWithMessage(const QString& message) = 0;
    // The window questions are shown on.
    virtual QWidget* sheetParent() = 0;
};

class QuillmereExport : public QObject {
    Q_OBJECT
public:
    explicit QuillmereExport(QuillmereExportOwner* owner, QObject* parent = nullptr);

    // Keeps `menu` filled with the installed photo libraries and image editors.
    void buildExportMenu(QMenu* menu);
    void fillExportMenu(QMenu* menu);
    void exportToPhotoLibraryItemClick(const DesktopApp& app);
    void exportToImageEditorItemClick(const DesktopApp& app);
    void preExportToApplicationWithName(const DesktopApp& app);
    // The TIFF an image editor receives: the picture's own file, or a free temporary name.
    QString exportPath();
    void saveExportedImage(std::function<void()> exportStep);
    QMessageBox* currentExportAlert() const { return m_exportAlert; }

private:
    void exportJpegToPhotoLibrary(const DesktopApp& app);
    void exportToImageEditor(const DesktopApp& app);

    QuillmereExportOwner* m_owner;
    QString _exportPath;
    QPointer<QMessageBox> m_exportAlert;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
