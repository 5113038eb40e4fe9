#pragma once
// Checks an update feed and offers a newer version. The feed's address is the user default
// "kSoftwareUpdateFeedURL"; without it nothing is checked or offered. The feed is XML: any number of
// <item> elements, each with a <version> and a <link> (and optionally a <title>).
#include <QObject>
#include <QVariantList>
#include <functional>

class QNetworkAccessManager;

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

    // Items of a feed as maps with "version", "link" and "title"; items without a version or with a
    // link that is not http(s) are left out.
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
    QNetworkAccessManager* m_network = nullptr;
};
