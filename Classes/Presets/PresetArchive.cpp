/*
 * Wraps an archived object in a versioned property list and reads it back even from a broken file.
 * readFile tries the strict reader first and falls back on salvagePropertyList, which walks the
 * XML through salvageValue and collects what was complete; either way the version must pass before
 * the root is handed out. Damage is only told in the result: setting the file aside with
 * keepDamagedFile is a separate step for the caller, to be done before writing to the same path.
 */
#include "Presets/PresetArchive.h"
#include "Foundation/PropertyList.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

const QString kVersionKey = QStringLiteral("FormatVersion");
const QString kRootKey = QStringLiteral("Root");

// Reads the element the reader stands on. `whole` is cleared when the element was cut short or
// broken; reading then stops. `usable` says whether what was read may still be kept: an array
// keeps its whole entries, and a dictionary counts as usable only when the cut lies inside one of
// its usable values (a dictionary cut between its own keys may miss any of them).
QVariant salvageValue(QXmlStreamReader& r, int depth, bool& whole, bool& usable)
{
    // Limits the stack used on deeply nested input; the element is given up as broken and
    // unusable.
    if (depth > 512) {
        whole = usable = false;
        return {};
    }
    const QString tag = r.name().toString();
    if (tag == QLatin1String("dict") || tag == QLatin1String("array")) {
        const bool isDict = tag == QLatin1String("dict");
        QVariantMap map;
        QVariantList list;
        bool cutInsideUsableChild = false;
        while (r.readNextStartElement()) {
            QString key;
            if (isDict) {
                if (r.name() != QLatin1String("key")) break;
                key = r.readElementText();
                if (r.hasError() || !r.readNextStartElement()) break;
            }
            bool childWhole = true, childUsable = true;
            const QVariant v = salvageValue(r, depth + 1, childWhole, childUsable);
            if (childUsable) {
                if (isDict)
                    map.insert(key, v);
                else
                    list.append(v);
            }
            if (!childWhole) {
                cutInsideUsableChild = childUsable;
                break;
            }
        }
        // A child that was not whole leaves the reader short of this element's own end tag, so
        // damage passes upward. With a file cut inside a number of the third step, the number and
        // its dictionary are unusable, the array keeps steps one and two, and the dictionary
        // around the array stays usable because its child is.
        if (r.hasError() || !r.isEndElement() || r.name() != tag) {
            whole = false;
            usable = !isDict || cutInsideUsableChild;
        }
        return isDict ? QVariant(map) : QVariant(list);
    }
    if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
        // Moves the reader to the end tag, as readElementText does for the other kinds, so that
        // the parent's loop goes on with the next sibling.
        r.skipCurrentElement();
        if (r.hasError()) whole = usable = false;
        return tag == QLatin1String("true");
    }
    const QString text = r.readElementText();
    bool ok = !r.hasError();
    QVariant v;
    if (!ok)
        ;
    else if (tag == QLatin1String("string"))
        v = text;
    else if (tag == QLatin1String("integer"))
        v = text.trimmed().toLongLong(&ok);
    else if (tag == QLatin1String("real"))
        v = text.trimmed().toDouble(&ok);
    else if (tag == QLatin1String("data"))
        v = QByteArray::fromBase64(text.toLatin1());
    else if (tag == QLatin1String("date"))
        v = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    else
        ok = false;
    // A number that does not parse and an unknown tag also end here, and stop the reading just as
    // a cut would.
    if (!ok) whole = usable = false;
    return ok ? v : QVariant();
}

} // namespace

namespace PresetArchive {

QVariant salvagePropertyList(const QByteArray& xml, bool* damaged, QString* problem)
{
    QXmlStreamReader r(xml);
    // Starts as false, so input without a plist element and a value inside it comes out as
    // damaged.
    bool whole = false;
    QVariant result;
    if (r.readNextStartElement() && r.name() == QLatin1String("plist") && r.readNextStartElement()) {
        whole = true;
        bool usable = true;
        result = salvageValue(r, 0, whole, usable);
    }
    if (whole) {
        // The value can be whole while the file breaks off behind it, for instance before the
        // closing plist tag; reading on to the end brings that out.
        while (!r.atEnd())
            r.readNext();
        if (r.hasError()) whole = false;
    }
    if (damaged) *damaged = !whole;
    if (!whole && problem)
        *problem = r.hasError() ? QStringLiteral("%1 at line %2").arg(r.errorString()).arg(r.lineNumber())
                                : QStringLiteral("not a property list");
    return result;
}

ReadResult readFile(const QString& path)
{
    ReadResult res;
    QFile f(path);
    // exists stays false, which callers take as nothing to load rather than as damage.
    if (!f.exists()) return res;
    res.exists = true;
    if (!f.open(QIODevice::ReadOnly)) {
        res.damaged = true;
        res.problem = f.errorString();
        return res;
    }
    const QByteArray bytes = f.readAll();
    QString error;
    QVariant top = PropertyList::read(bytes, &error);
    if (!top.isValid()) {
        bool damaged = true;
        QString why;
        top = salvagePropertyList(bytes, &damaged, &why);
        // Set whatever the salvage says, since the strict reader has already refused the file.
        res.damaged = true;
        res.problem = why.isEmpty() ? error : why;
    }
    if (top.typeId() != QMetaType::QVariantMap) {
        res.damaged = true;
        if (res.problem.isEmpty()) res.problem = QStringLiteral("not a preset archive");
        return res;
    }
    const QVariantMap m = top.toMap();
    const QVariant version = m.value(kVersionKey);
    // Without a valid version the root is withheld, even if it was read. salvageValue yields
    // integers as LongLong, so its results can pass this test.
    if (version.typeId() != QMetaType::LongLong || version.toLongLong() < 1) {
        res.damaged = true;
        if (res.problem.isEmpty()) res.problem = QStringLiteral("no format version");
        return res;
    }
    // While kFormatVersion is 1, a file of format 2 stops here with an invalid root, so nothing is
    // decoded from it.
    if (version.toLongLong() > kFormatVersion) {
        res.damaged = true;
        res.problem = QStringLiteral("written in format %1, newer than this program reads").arg(version.toLongLong());
        return res;
    }
    res.root = m.value(kRootKey);
    // A salvaged file already carries its reason, which is not replaced.
    if (!res.root.isValid() && !res.damaged) {
        res.damaged = true;
        res.problem = QStringLiteral("no archived object");
    }
    return res;
}

bool writeFile(const QString& path, const QVariant& root, QString* error)
{
    const QVariantMap top{ { kVersionKey, kFormatVersion }, { kRootKey, root } };
    return PropertyList::writeFileAtomically(path, top, error);
}

QString keepAside(const QString& path)
{
    QString aside = path + QStringLiteral(".unreadable");
    // Files kept earlier are not overwritten: with .unreadable and .unreadable-2 taken, the next
    // one becomes .unreadable-3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-%1").arg(n);
    if (QFile::rename(path, aside)) return aside;
    // A copy leaves the original in place, where the caller's next write replaces it.
    if (QFile::copy(path, aside)) return aside;
    return {};
}

QString keepDamagedFile(const QString& path, const QString& what, const QString& problem, int kept, int dropped)
{
    // Comes before the report, which names the new path or says that the file could not be kept.
    const QString aside = keepAside(path);
    report(QStringLiteral("Could not read all of the %1 %2 (%3); %4 entries kept, %5 entries or steps left out; "
                          "the file was kept as %6")
               .arg(what, path, problem)
               .arg(kept)
               .arg(dropped)
               .arg(aside.isEmpty() ? QStringLiteral("(could not be kept)") : aside));
    return aside;
}

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace PresetArchive
