/*
 * Converts between XML property lists and QVariant trees. Reading walks the elements recursively,
 * and any failure is raised on the stream reader itself, so nested calls unwind by checking its
 * error state and the caller gets an invalid value instead of a partial tree. Writing picks an
 * element by the variant's type. The file functions wrap these two, and saving replaces the target
 * only after all bytes are written.
 */
#include "Foundation/PropertyList.h"
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Reads the element the reader stands on (its start tag) and leaves the reader on its end tag.
QVariant readValue(QXmlStreamReader& r, int depth)
{
    // Bounds the recursion, so a deeply nested file ends in an error instead of exhausting the
    // stack. The root value has depth 0.
    if (depth > 512) {
        r.raiseError("property list nested too deeply");
        return {};
    }
    const QStringView tag = r.name();
    if (tag == u"dict") {
        QVariantMap map;
        // Answers false at the dict's own end tag, which leaves the reader where the caller
        // expects it.
        while (r.readNextStartElement()) {
            if (r.name() != u"key") {
                r.raiseError("dict entry without key");
                return {};
            }
            // This stops on the key's end tag, so the next start element is its value.
            QString key = r.readElementText();
            if (!r.readNextStartElement()) {
                r.raiseError("dict key without value");
                return {};
            }
            QVariant v = readValue(r, depth + 1);
            // Checked before inserting, since a failed nested read also answers an invalid value.
            if (r.hasError()) return {};
            // A repeated key keeps its last value.
            map.insert(key, v);
        }
        return map;
    }
    if (tag == u"array") {
        QVariantList list;
        while (r.readNextStartElement()) {
            QVariant v = readValue(r, depth + 1);
            if (r.hasError()) return {};
            list.append(v);
        }
        return list;
    }
    if (tag == u"string") return r.readElementText();
    if (tag == u"integer") {
        bool ok = false;
        // Surrounding white space is accepted; text that is no number or does not fit in signed 64
        // bits raises an error. Integers come back as qlonglong, whatever width was written.
        qlonglong v = r.readElementText().trimmed().toLongLong(&ok);
        if (!ok) r.raiseError("bad integer");
        return v;
    }
    if (tag == u"real") {
        bool ok = false;
        double v = r.readElementText().trimmed().toDouble(&ok);
        if (!ok) r.raiseError("bad real");
        return v;
    }
    if (tag == u"true" || tag == u"false") {
        // The tag is a view into the reader, so it is compared before the reader moves on.
        bool v = tag == u"true";
        r.skipCurrentElement();
        return v;
    }
    // fromBase64() skips characters outside its alphabet by default, so line breaks and
    // indentation in the data do no harm.
    if (tag == u"data") return QByteArray::fromBase64(r.readElementText().toLatin1());
    if (tag == u"date") {
        // The file's dates are whole seconds; a fraction that slipped in would be lost on the next
        // write, so it is dropped here and a value read once reads the same ever after.
        QDateTime when = QDateTime::fromString(r.readElementText().trimmed(), Qt::ISODate);
        if (when.isValid()) when = when.addMSecs(-when.time().msec());
        return when;
    }
    r.raiseError(QString("unknown element %1").arg(tag));
    return {};
}

void writeValue(QXmlStreamWriter& w, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        w.writeStartElement("dict");
        // QVariantMap iterates in key order, so equal maps are written identically.
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            w.writeTextElement("key", it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        w.writeStartElement("array");
        // toList() also converts a QStringList, so both types share this branch.
        for (const QVariant& e : v.toList()) writeValue(w, e);
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? "true" : "false");
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        w.writeTextElement("integer", v.toString());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a finite double to read back unchanged.
        w.writeTextElement("real", QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement("data", QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        // Converted to UTC so that the text ends in Z and names the same moment in any time zone.
        w.writeTextElement("date", v.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    // Strings are written here, along with other types in whatever text form toString() gives
    // them.
    default:
        w.writeTextElement("string", v.toString());
        break;
    }
}

} // namespace

QVariant PropertyList::read(const QByteArray& xml, QString* error)
{
    QXmlStreamReader r(xml);
    QVariant result;
    if (r.readNextStartElement()) {
        if (r.name() == u"plist") {
            // Only the first value inside plist is read. With none, the result stays invalid and
            // is reported as an empty property list below.
            if (r.readNextStartElement()) result = readValue(r, 0);
        } else {
            r.raiseError("not a property list");
        }
    } else if (!r.hasError()) {
        r.raiseError("empty document");
    }
    // An error after some values were read discards them all.
    if (r.hasError() || !result.isValid()) {
        if (error) *error = r.hasError() ? r.errorString() : QString("empty property list");
        return {};
    }
    return result;
}

QByteArray PropertyList::write(const QVariant& value)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDTD("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    w.writeStartElement("plist");
    w.writeAttribute("version", "1.0");
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QVariant PropertyList::readFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return {};
    }
    // Parse errors reach the caller through the same error string as failures to open the file.
    return read(f.readAll(), error);
}

bool PropertyList::writeFileAtomically(const QString& path, const QVariant& value, QString* error)
{
    // Unbuffered, so that each write reaches the file at once and a full disk is seen here: a
    // buffered QSaveFile flushes its last bytes inside commit(), which then renames the cut-off
    // file over the good one and still answers true.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = write(value);
    // write() may take fewer bytes than offered: if 60 of 100 are taken, the next pass offers the
    // remaining 40.
    for (qint64 done = 0; done < bytes.size();) {
        // A short write carries no reason; the next one fails with it.
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as failure too, since the loop would otherwise repeat without progress.
        if (n <= 0) {
            if (error) *error = f.errorString();
            // Drops the temporary file, leaving any existing file at the path as it was.
            f.cancelWriting();
            return false;
        }
        done += n;
    }
    // The new content takes the place of the old file only here.
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
