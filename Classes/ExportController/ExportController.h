#pragma once
// Handing the picture to another application: the temporary JPEG a photo library receives, the
// free temporary names of export copies, and starting the application on a file. Temporary files
// go into one folder that only this user can enter.
#include "Graphics/Image.h"
#include "Sharing/DesktopApps.h"
#include <QString>
#include <QVariantMap>

class ExportController {
public:
    // Keeps both without copying the pixels; the picture is written only when asked.
    ExportController(const ImagePtr& image, const QVariantMap& properties);

    // The private folder export copies are written to (mode 0700, owned by this user), made on
    // first use and made anew when it has gone or is no longer private. Empty, with the reason in
    // `error`, when none can be made.
    static QString temporaryFolder(QString* error = nullptr);

    // The first free name "LumivaneExportedImage.jpg", "LumivaneExportedImage 2.jpg", ... in
    // `folder` (the temporary folder when empty).
    QString uniqueExportedImagePath(const QString& folder = QString()) const;
    // The first free name "<base>.tiff", "<base> 2.tiff", ... in `folder` for a picture whose file
    // is `pictureFile` ("Untitled" when it has none).
    static QString uniqueExportedTiffPath(const QString& pictureFile, const QString& folder);

    // Writes the picture as a JPEG with its metadata under a free name and answers the path, or
    // the empty string with a reason in `error` (left alone when there is no picture).
    QString preparedImagePathToExport(QString* error);

    // Writes the JPEG and opens it in a photo library. False, with a message for the user in
    // `message`, when the file cannot be written or the application cannot be started.
    bool exportToPhotoLibrary(const DesktopApp& app, QString* message);

    // Opens `path` in `app`; false with a message when it cannot be started.
    static bool exportFile(const QString& path, const DesktopApp& app, QString* message);

    ImagePtr exportImage() const { return _exportImage; }
    void setExportImage(const ImagePtr& image) { _exportImage = image; }

private:
    QString _exportDefaultPath;
    ImagePtr _exportImage;
    QVariantMap _imageProperties;
};
