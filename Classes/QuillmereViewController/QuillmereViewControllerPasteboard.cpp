// Copy and paste of the picture through the clipboard.
#include "Graphics/ImageFile.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ImageConversion.h"
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Picture data a clipboard may hold, in the order they are preferred: TIFF keeps every byte,
// the others are what other programs on this desktop usually offer.
const QStringList kPictureMimeTypes = {"image/tiff", "image/png", "image/jpeg", "image/bmp"};

QString pictureMimeType(const QMimeData* data)
{
    for (const QString& t : kPictureMimeTypes)
        if (data->hasFormat(t)) return t;
    return {};
}

// The picture as TIFF bytes, written by the same writer as saving.
QByteArray tiffData(const Image& image)
{
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString path = dir.filePath("copy.tiff");
    QString error;
    if (!writeImageFile(image, path, "public.tiff", {}, {}, &error)) {
        std::fprintf(stderr, "Cannot copy the picture: %s\n", qPrintable(error));
        return {};
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

void QuillmereViewController::copy()
{
    if (!_image) return;
    writeDataToPasteboard(QApplication::clipboard());
}

void QuillmereViewController::writeDataToPasteboard(QClipboard* pasteboard)
{
    if (!pasteboard || !_image) return;
    const QByteArray tiff = tiffData(*_image);
    if (tiff.isEmpty()) {
        displayDropdownAlertViewWithMessage("Cannot copy this picture");
        return;
    }
    auto* data = new QMimeData;
    data->setData("image/tiff", tiff);
    // Programs that take no TIFF get the picture in a type they read (PNG and the rest).
    data->setImageData(ImageConversion::toQImage(_image));
    pasteboard->setMimeData(data);
}

void QuillmereViewController::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!canReadDataFromPasteboard(data)) {
        refusePaste();
        return;
    }
    readDataFromPasteboard(data);
}

void QuillmereViewController::refusePaste()
{
    displayDropdownAlertViewWithMessage("The clipboard holds no picture to paste");
}

bool QuillmereViewController::readPictureFromPasteboard(const QMimeData* pasteboard)
{
    const QString type = pictureMimeType(pasteboard);
    if (type.isEmpty()) {
        // Only a decoded image (another Qt program in this session): taken as it is, scaled down
        // like an opened file when it is above the pixel limit.
        ImagePtr image = pasteboard->hasImage()
                             ? ImageConversion::fromQImage(qvariant_cast<QImage>(pasteboard->imageData()))
                             : nullptr;
        if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) {
            displayDropdownAlertViewWithMessage("Cannot paste this picture");
            return false;
        }
        if (double(image->pixelWidth()) * image->pixelHeight() > QuillmereViewControllerMaxPixels)
            image = resizeImage(image);
        openWithSavingCurrentImageNewImage(image);
        return true;
    }
    // The bytes go through the file reader, as an opened file does: a forged size is refused before
    // any pixel memory is taken, and a picture above the limit is scaled down band by band.
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = dir->filePath("pasted." + type.mid(6));
    QFile f(path);
    if (!dir->isValid() || !f.open(QIODevice::WriteOnly) || f.write(pasteboard->data(type)) < 0) {
        displayDropdownAlertViewWithMessage("Cannot paste this picture");
        return false;
    }
    f.close();
    // Read like an opened file, on a worker: even the header of some pictures takes long to read.
    startBackgroundRead(path, QUrl(), [this](const ImageFileContents& contents) {
        if (!contents.image || contents.image->pixelWidth() <= 0 || contents.image->pixelHeight() <= 0) {
            std::fprintf(stderr, "Cannot paste: %s\n", qPrintable(contents.error));
            displayDropdownAlertViewWithMessage("Cannot paste this picture");
            return;
        }
        openWithSavingCurrentImageNewImage(contents.image);
    }, dir);
    return true;
}
