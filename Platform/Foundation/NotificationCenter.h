#pragma once
// Named notifications delivered to observers on the main thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

// The name of a notification. Names are constants made once (the program's own sit in one
// header), so a poster and its observers can never disagree on the spelling; the empty name
// observes every notification.
class NotificationName {
public:
    constexpr NotificationName() = default;
    explicit constexpr NotificationName(std::string_view text)
        : m_text(text)
    {
    }
    constexpr bool isEmpty() const { return m_text.empty(); }
    QString toString() const { return QString::fromLatin1(m_text.data(), qsizetype(m_text.size())); }
    friend constexpr bool operator==(NotificationName, NotificationName) = default;

private:
    std::string_view m_text;
};

struct Notification {
    NotificationName name;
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
    void addObserver(const void* observer, NotificationName name, const void* sender, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, NotificationName name, const void* sender = nullptr);

    // Delivers at once on the calling thread.
    void postNotification(const Notification& n);
    void postNotification(NotificationName name, const void* sender = nullptr, const QVariant& object = {},
                          const QVariantMap& userInfo = {});
    // Hands the notification to the main thread without waiting; posts from one thread arrive in
    // the order they were made. On the main thread itself it is still queued.
    void postNotificationOnMainThread(const Notification& n);

private:
    struct Entry {
        const void* observer;
        NotificationName name;
        const void* sender;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    std::recursive_mutex m_mutex;
    std::vector<Entry> m_entries;
};
