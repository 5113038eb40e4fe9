/*
 * Reads the whole input as a property list, writes the value out and reads it again. Input may be
 * refused if a reason is given, but an accepted value must survive the round trip unchanged, as
 * judged by a recursive comparison.
 */
#include "fuzz/FuzzTargets.h"
#include "Foundation/PropertyList.h"
#include <QDateTime>
#include <cmath>

namespace {
// Equal as values, with not-a-number equal to itself (it has no other spelling to compare by).
bool same(const QVariant& a, const QVariant& b)
{
    // Types must match first, so an integer 1 differs from a double 1.0.
    if (a.typeId() != b.typeId()) return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // Keys come sorted, so equal lists mean equal key sets and each lookup in `y` below finds
        // its entry.
        if (x.keys() != y.keys()) return false;
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!same(it.value(), y.value(it.key()))) return false;
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Not-a-number never equals itself under ==, which is why maps and lists are walked by
        // hand.
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    default:
        return a == b;
    }
}
}

std::string fuzzPropertyList(const uint8_t* data, size_t size)
{
    QString why;
    const QVariant first = PropertyList::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &why);
    if (!first.isValid()) return why.isEmpty() ? "refused without a reason" : std::string();
    const QByteArray written = PropertyList::write(first);
    QString again;
    const QVariant second = PropertyList::read(written, &again);
    if (!second.isValid()) return "what was written cannot be read back: " + again.toStdString();
    if (!same(first, second)) return "reading what was written gives another value";
    return {};
}
