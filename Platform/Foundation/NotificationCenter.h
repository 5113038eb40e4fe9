#pragma once
// Named notifications delivered to observers on the main thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    // Identity of the poster (an effect, a controller); observers may filter on it.
    const void* sender = nullptr;
    // A value object, where the poster sends one instead of itself (a percent, for example).
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Observe `name` (empty: every name) from `sender` (nullptr: any sender). `observer` is the
    // key for removal; it is not dereferenced.
    void addObserver(const void* observer, const QString& name, const void* sender, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const QString& name, const void* sender = nullptr);

    // Delivers at once on the calling thread.
    void postNotification(const Notification& n);
    void postNotification(const QString& name, const void* sender = nullptr, const QVariant& object = {},
                          const QVariantMap& userInfo = {});
    // Hands the notification to the main thread without waiting; posts from one thread arrive in
    // the order they were made. On the main thread itself it is still queued.
    void postNotificationOnMainThread(const Notification& n);

private:
    struct Entry {
        const void* observer;
        QString name;
        const void* sender;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    std::recursive_mutex m_mutex;
    std::vector<Entry> m_entries;
};
