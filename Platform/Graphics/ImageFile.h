#pragma once
// Picture files: the first image of a file read into the working layout, upright and in 8-bit
// sRGB, with the file's metadata as a properties dictionary; and pictures written back in the
// same types with that metadata.
#include "Graphics/Image.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QSize>
#include <atomic>
#include <functional>
#include <vector>

// Reads the first image of `path` as 8-bit sRGB in the working layout, turned upright by its
// EXIF orientation, with the file's properties attached (Image::properties, see below). Nothing,
// with a reason in `error`, when the file cannot be read as a picture.
ImagePtr readImageFile(const QString& path, QString* error = nullptr);

// Why a file gave no picture.
enum class ImageFileProblem {
    None,
    Unreadable,   // no file at the path, a folder, or no permission to read it
    NotAPicture,  // no reader knows the file (empty files, text, unsupported types)
    Damaged,      // a known type that cannot be decoded (truncated, corrupt, 0 × 0)
    TooLarge,     // dimensions beyond what can be held in memory; refused before decoding
    Cancelled,    // the caller gave up while the picture was being read
};

struct ImageFileContents {
    ImagePtr image;            // upright, with the properties attached; nothing on failure
    QString typeIdentifier;    // the file's type ("public.jpeg", ...), see imageFileTypes()
    int orientation = -1;      // the EXIF orientation the file declared, −1 when none
    int bitsPerComponent = 8;  // of the file's samples (the picture itself always has 8)
    int storedWidth = 0;       // the picture's size as the file stores it, before turning upright
    int storedHeight = 0;
    double decodeBytes = 0;    // about how much memory reading the picture takes
    ImageFileProblem problem = ImageFileProblem::None;
    QString error;             // the reason when there is no image
};

struct ImageFileReadOptions {
    // Pictures above this many pixels are scaled down to scaledDownImageSize while they are read,
    // band by band, so that their full-size pixels are never held; 0 reads every picture whole.
    double maxPixels = 0;
    // Checked between bands; when it turns true the read stops with ImageFileProblem::Cancelled.
    const std::atomic<bool>* cancelled = nullptr;
};

// readImageFile with what the editor needs to save the picture again in its own type.
//
// The properties are the file's as it stores them (the orientation entries included, although
// the pixels are already upright): "PixelWidth", "PixelHeight" (as stored), "Depth" (bits per
// sample), "Orientation" (when the file has one), "DPIWidth", "DPIHeight", "ColorModel" ("RGB" or
// "Gray"), "HasAlpha", and the sub-dictionaries and blobs described in ImageFileMetadata.h.
ImageFileContents readImageFileContents(const QString& path, const ImageFileReadOptions& options = {});

// Only what the file's header says: its type, stored size and the memory reading it would take
// with `options`, or why it cannot be read. No pixels are decoded and no metadata read, so this
// is quick for pictures of any size.
ImageFileContents probeImageFile(const QString& path, const ImageFileReadOptions& options = {});

// The largest picture the reader decodes; larger headers are refused before any pixel memory is
// taken, which keeps a few bytes of forged header from claiming gigabytes.
constexpr double kMaxImageFilePixels = 400'000'000.0;

// The memory budget of a read: at most this many times the 8-bit picture it gives (4 bytes a
// pixel, at the scaled-down size when it is scaled), plus a fixed allowance so that small
// pictures stored in large chunks still open. Files whose layout needs more (decoders that hold
// the whole picture, tiles or strips far larger than the picture) are refused as TooLarge before
// any of it is taken.
constexpr double kDecodeMemoryMultiple = 6.0;
constexpr double kDecodeMemoryAllowance = 64.0 * 1024 * 1024;
// Work per pixel: the samples a pixel is stored in may come to at most four channels beyond the
// four bytes of the 8-bit result (eight 8-bit channels, six 16-bit ones, five of floats).
constexpr int kMaxExtraChannels = 4;

// A picture file type: the identifier the editor remembers, a name for type choosers, the
// extension for new files, and whether pictures can be written in it.
struct ImageFileType {
    QString identifier;
    QString name;
    QString extension;
    bool writable;
};
// Every type the reader knows; the camera raw types are read only.
const std::vector<ImageFileType>& imageFileTypes();
// The writable ones, for a Save As type chooser.
std::vector<ImageFileType> writableImageFileTypes();
// The type of a file name's extension ("photo.JPG" → "public.jpeg"), empty when unknown.
QString imageFileTypeForPath(const QString& path);

struct ImageFileWriteOptions {
    // JPEG and JPEG 2000 quality, 0 (smallest) to 1 (best).
    double compressionQuality = 0.9;
};

// Writes `image` to `path` as `typeIdentifier` with the metadata of `properties` (the dictionary
// readImageFileContents makes, possibly changed by the editor). The picture goes to a temporary
// file beside `path`, which replaces `path` only when everything was written; on failure `path`
// is left as it was. False, with a reason in `error`, on failure.
bool writeImageFile(const Image& image, const QString& path, const QString& typeIdentifier,
                    const QVariantMap& properties, const ImageFileWriteOptions& options = {},
                    QString* error = nullptr);

// A second reader for BMP files OpenImageIO refuses (its run-length decoder rejects valid files).
// `size` reads only the header (an invalid size when the file is not one it reads); `read`
// decodes the whole picture into the working layout (A, R, G, B bytes, premultiplied). The
// editor installs Qt's reader, which this library cannot link.
struct FallbackImageReader {
    std::function<QSize(const QString& path)> size;
    std::function<bool(const QString& path, std::vector<uint8_t>& argb, QSize& size, QString* error)> read;
};
void setBmpFallbackReader(FallbackImageReader reader);
