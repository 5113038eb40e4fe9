#pragma once
// The user-defaults store: one INI file under the XDG config folder. A missing key answers the
// fallback the caller gives, as the call site decides.
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>

class UserDefaults {
public:
    static UserDefaults& standard();
    // Points the store at another file (tests); the next call to standard() uses it.
    static void setFilePath(const QString& path);

    bool hasKey(const QString& key);
    QVariant objectForKey(const QString& key);
    bool boolForKey(const QString& key, bool fallback = false);
    double doubleForKey(const QString& key, double fallback = 0);
    int64_t integerForKey(const QString& key, int64_t fallback = 0);
    QString stringForKey(const QString& key, const QString& fallback = {});
    // Answers an empty map when the key is missing or holds no dictionary.
    QVariantMap dictionaryForKey(const QString& key);

    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    void synchronize();

private:
    UserDefaults() = default;
    std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QSettings& settings();
    static QString escape(const QString& key);
};
