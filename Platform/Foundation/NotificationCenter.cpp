/*
 * Keeps a list of observers and delivers each notification to those whose name and sender filters
 * match. Posting copies the matching entries under the lock and calls their handlers after
 * releasing it, while removal clears a flag shared with those copies.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/MainQueue.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, NotificationName name, const void* sender, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // The handler and the flag are shared, so copies of an entry made by a post see a later
    // removal.
    m_entries.push_back({observer, name, sender, std::make_shared<Handler>(std::move(handler)),
                         std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](Entry& e) {
        if (e.observer != observer) return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, NotificationName name, const void* sender)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](Entry& e) {
        // An empty name or null sender matches every entry of the observer, whatever it was
        // registered with.
        if (e.observer != observer || (!name.isEmpty() && e.name != name) || (sender && e.sender != sender))
            return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::postNotification(const Notification& n)
{
    // Handlers may add or remove observers, because the list is not being walked while they run.
    // One added during a post first hears the next post.
    std::vector<Entry> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries)
            if ((e.name.isEmpty() || e.name == n.name) && (!e.sender || e.sender == n.sender))
                targets.push_back(e);
    }
    // An observer removed by an earlier handler of the same post is not called any more.
    for (const Entry& e : targets)
        if (*e.alive) (*e.handler)(n);
}

void NotificationCenter::postNotification(NotificationName name, const void* sender, const QVariant& object,
                                          const QVariantMap& userInfo)
{
    postNotification(Notification{name, sender, object, userInfo});
}

void NotificationCenter::postNotificationOnMainThread(const Notification& n)
{
    // The notification is copied, but its sender remains a bare pointer.
    MainQueue::async([this, n] { postNotification(n); });
}
