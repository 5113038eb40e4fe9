#pragma once
// Small picture files for opening tests, written into a temporary folder.
#include "support/HostileFiles.h"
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

// A PNG whose header claims `w` × `h` pixels, with no pixel data behind it.
inline QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    return HostileFiles::pngHeaderOnly(w, h);
}
}
