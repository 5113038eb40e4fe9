/*
 * Stores preferences in an INI file through a QSettings that is opened on first use. Readers and
 * writers take the mutex, escape the key and go through settings(). The typed getters build on
 * objectForKey and turn a missing value into the caller's fallback.
 */
#include "Foundation/UserDefaults.h"
#include <QCoreApplication>

namespace {
QString g_overridePath;
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::setFilePath(const QString& path)
{
    UserDefaults& d = standard();
    std::lock_guard lock(d.m_mutex);
    g_overridePath = path;
    // Destroying the QSettings flushes pending changes to the old file; the next access opens the
    // new path.
    d.m_settings.reset();
}

// Call with m_mutex held, since the first call creates the object.
QSettings& UserDefaults::settings()
{
    if (!m_settings) {
        if (!g_overridePath.isEmpty())
            m_settings = std::make_unique<QSettings>(g_overridePath, QSettings::IniFormat);
        else
            m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Lumivane", "Lumivane");
    }
    return *m_settings;
}

// QSettings reads "/" as a group separator and "\\" specially; effect names may hold either.
QString UserDefaults::escape(const QString& key)
{
    QString k = key;
    // The percent sign goes first, or the escapes added after it would be escaped again: "a/b%"
    // becomes "a%2Fb%25".
    k.replace('%', "%25").replace('/', "%2F").replace('\\', "%5C");
    return k;
}

bool UserDefaults::hasKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    return settings().contains(escape(key));
}

QVariant UserDefaults::objectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    return settings().value(escape(key));
}

bool UserDefaults::boolForKey(const QString& key, bool fallback)
{
    QVariant v = objectForKey(key);
    return v.isValid() ? v.toBool() : fallback;
}

double UserDefaults::doubleForKey(const QString& key, double fallback)
{
    QVariant v = objectForKey(key);
    // An invalid variant also leaves ok false, so a missing key and text that is no number both
    // give the fallback.
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

int64_t UserDefaults::integerForKey(const QString& key, int64_t fallback)
{
    QVariant v = objectForKey(key);
    bool ok = false;
    qlonglong i = v.toLongLong(&ok);
    return ok ? i : fallback;
}

QString UserDefaults::stringForKey(const QString& key, const QString& fallback)
{
    QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : fallback;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key)
{
    QVariant v = objectForKey(key);
    // A value of another type gives an empty map, with no conversion tried.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{};
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    settings().setValue(escape(key), value);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    settings().remove(escape(key));
}

void UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    settings().sync();
}
