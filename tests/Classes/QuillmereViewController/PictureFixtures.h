#pragma once
// Small picture files for opening tests, written into a temporary folder.
#include "support/HostileFiles.h"
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>

namespace PictureFixtures {
inline QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
}

inline QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// A PNG whose header claims `w` × `h` pixels, with no pixel data behind it.
inline QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    return HostileFiles::pngHeaderOnly(w, h);
}

// A progressive JPEG of one colour whose smallest scan is repeated `repeats` more times: every
// decoder goes through each scan over the whole picture, so a few bytes each cost a full pass.
inline QByteArray jpegWithRepeatedScans(int w, int h, int repeats)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(120, 80, 40));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(img)) return {};
    const QByteArray jpeg = buffer.data();
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i)
        if (quint8(jpeg[i]) == 0xff && quint8(jpeg[i + 1]) == 0xda) starts << i;
    const qsizetype end = jpeg.size() - 2; // the end-of-image marker
    QByteArray smallest;
    for (qsizetype k = 1; k < starts.size(); ++k) {
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1] : end;
        const QByteArray scan = jpeg.mid(starts[k], next - starts[k]);
        if (smallest.isEmpty() || scan.size() < smallest.size()) smallest = scan;
    }
    QByteArray out = jpeg.left(end);
    for (int i = 0; i < repeats; ++i) out += smallest;
    return out + jpeg.mid(end);
}

// An 8 × 8 PNG carrying an EXIF block of `bytes` bytes: one maker note of that size.
inline QByteArray pngWithLargeExif(quint32 bytes)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    const QByteArray png = buffer.data();
    auto le = [](QByteArray& b, quint32 v, int width) {
        for (int i = 0; i < width; ++i) b += char(v >> (8 * i));
    };
    QByteArray exif("eXIfII*\0", 8);
    le(exif, 8, 4);       // the first directory
    le(exif, 1, 2);       // one entry:
    le(exif, 0x927c, 2);  // maker note,
    le(exif, 7, 2);       // undefined bytes,
    le(exif, bytes, 4);   // this many,
    le(exif, 26, 4);      // right after the directory
    le(exif, 0, 4);       // and no next directory
    exif += QByteArray(qsizetype(bytes), '\x01');
    const qsizetype afterHeader = 8 + 25;
    QByteArray out = png.left(afterHeader);
    HostileFiles::appendPngChunk(out, exif);
    return out + png.mid(afterHeader);
}
}
