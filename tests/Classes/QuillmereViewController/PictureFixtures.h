#pragma once
// Small picture files for opening tests, written into a temporary folder.
#include <QColor>
#include <QFile>
#include <QImage>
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

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xffffffffu;
    for (char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header claims `w` × `h` pixels, with no pixel data behind it.
inline QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h}) {
        ihdr += char(v >> 24);
        ihdr += char(v >> 16);
        ihdr += char(v >> 8);
        ihdr += char(v);
    }
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    const quint32 crc = crc32(ihdr);
    b += QByteArray("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift : {24, 16, 8, 0}) b += char(crc >> shift);
    return b;
}
}
