#pragma once
// XML property lists: dict ↔ QVariantMap, array ↔ QVariantList, string ↔ QString,
// integer ↔ qlonglong, real ↔ double, true/false ↔ bool, data ↔ QByteArray, date ↔ QDateTime.
#include <QByteArray>
#include <QString>
#include <QVariant>

class PropertyList {
public:
    // An invalid QVariant, with a reason in `error`, when the text is not a property list.
    static QVariant read(const QByteArray& xml, QString* error = nullptr);
    static QByteArray write(const QVariant& value);

    static QVariant readFile(const QString& path, QString* error = nullptr);
    // Writes to a temporary file in the same folder and renames it over `path` only when the
    // whole file was written, so a crash or a full disk never leaves half a file behind.
    static bool writeFileAtomically(const QString& path, const QVariant& value, QString* error = nullptr);
};
