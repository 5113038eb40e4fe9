#include "ExportController/ExportController.h"
#include "Foundation/FreeFileName.h"
#include "Graphics/ImageFile.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kExportedImageBaseName = QStringLiteral("LumivaneExportedImage");

// A real folder (no link), this user's, that nobody else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
}

ExportController::ExportController(const ImagePtr& image, const QVariantMap& properties)
    : _exportImage(image), _imageProperties(properties)
{
}

QString ExportController::temporaryFolder(QString* error)
{
    // Made once per run and kept: the receiving application may read the file long after the
    // export, so nothing here is deleted. A folder that has gone, or that someone else could have
    // put in its place, is not used again.
    static QString folder;
    if (isPrivateFolder(folder)) return folder;
    QTemporaryDir made(QDir::tempPath() + QStringLiteral("/lumivane-export-XXXXXX"));
    if (!made.isValid()) {
        if (error) *error = QStringLiteral("The folder for exported pictures cannot be made: %1").arg(made.errorString());
        folder.clear();
        return QString();
    }
    made.setAutoRemove(false);
    folder = made.path();
    return folder;
}

QString ExportController::uniqueExportedImagePath(const QString& folder) const
{
    const QString in = folder.isEmpty() ? temporaryFolder() : folder;
    return in.isEmpty() ? QString() : freeFileName(in, kExportedImageBaseName, QStringLiteral(".jpg"));
}

QString ExportController::uniqueExportedTiffPath(const QString& pictureFile, const QString& folder)
{
    const QString base = pictureFile.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(pictureFile).completeBaseName();
    return freeFileName(folder, base.isEmpty() ? QStringLiteral("Untitled") : base, QStringLiteral(".tiff"));
}

QString ExportController::preparedImagePathToExport(QString* error)
{
    _exportDefaultPath = temporaryFolder(error);
    if (_exportDefaultPath.isEmpty()) return QString();
    const QString path = uniqueExportedImagePath(_exportDefaultPath);
    if (!_exportImage) return QString();
    QString why;
    if (!writeImageFile(*_exportImage, path, QStringLiteral("public.jpeg"), _imageProperties, {}, &why)) {
        if (error) *error = QStringLiteral("The picture cannot be written for export: %1").arg(why);
        return QString();
    }
    return path;
}

bool ExportController::exportToPhotoLibrary(const DesktopApp& app, QString* message)
{
    // A command line that cannot run is refused before anything is written.
    QString why;
    if (!DesktopApps::commandForOpeningFile(app, QStringLiteral("/"), &why)) {
        if (message) *message = why;
        return false;
    }
    const QString path = preparedImagePathToExport(message);
    if (path.isEmpty()) return false;
    return exportFile(path, app, message);
}

bool ExportController::exportFile(const QString& path, const DesktopApp& app, QString* message)
{
    return DesktopApps::openFile(app, path, message);
}
