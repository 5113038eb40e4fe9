/*
 * Probes a folder for the first unused name without creating the file.
 */
#include "Foundation/FreeFileName.h"
#include <QDir>
#include <QFileInfo>

QString freeFileName(const QString& folder, const QString& base, const QString& extension)
{
    const QDir dir(folder);
    // exists() follows links, so a dangling one needs its own test.
    auto taken = [](const QString& p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); };
    QString path = dir.filePath(base + extension);
    for (long n = 2; taken(path); ++n) path = dir.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(extension));
    return path;
}
