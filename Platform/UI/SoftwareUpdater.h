#pragma once
// Checks an update feed and offers a newer version. The feed's address is the user default
// "kSoftwareUpdateFeedURL", an HTTPS address; without one nothing is checked or offered. The feed
// is XML: any number of <item> elements, each with a <version> and an HTTPS <link> (and optionally
// a <title>). What the feed says is shown as plain text.
#include <QObject>
#include <QVariantList>
#include <functional>

class HttpRequest;

class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    static inline const QString kFeedURLKey = QStringLiteral("kSoftwareUpdateFeedURL");
    // Answers the index of the item to offer, or -1 for none.
    using ChooseItem = std::function<int(const QVariantList& items)>;

    static SoftwareUpdater& sharedUpdater();

    void setDelegate(ChooseItem choose) { m_choose = std::move(choose); }
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    // Turning it on checks once, shortly after the call.
    void setAutomaticallyChecksForUpdates(bool on);
    // Fetches the feed and offers the chosen item when it is newer than the running version.
    void checkForUpdates();

    // Whether a check is waiting for the feed.
    bool isChecking() const { return m_checking; }

    // Items of a feed as maps with "version", "link" and "title"; items without a version or with a
    // link that is not HTTPS are left out.
    static QVariantList parseFeed(const QByteArray& xml);
    // The item to offer among `items` for the running `currentVersion`: the delegate's choice when
    // it is newer, else none (an empty map).
    QVariantMap itemToOffer(const QVariantList& items, const QString& currentVersion) const;
    // Negative, zero or positive as `a` is older, equal to or newer than `b`, by dotted numbers.
    static int compareVersions(const QString& a, const QString& b);

signals:
    // An item was chosen for offering; the offer dialog follows.
    void updateFound(const QVariantMap& item);

private:
    SoftwareUpdater() = default;
    void offer(const QVariantMap& item);
    ChooseItem m_choose;
    bool m_automatic = false;
    bool m_checking = false;
    HttpRequest* m_request = nullptr;
};
