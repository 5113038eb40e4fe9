/*
 * Fetches an XML feed, reduces it to usable items, lets the delegate choose one and shows a dialog
 * if that one is newer than the running version. Control passes from checkForUpdates through the
 * request's signals to parseFeed, itemToOffer and offer. m_checking spans the time from request to
 * answer and keeps checks from overlapping. Without a delegate set beforehand, a check offers
 * nothing.
 */
#include "UI/SoftwareUpdater.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/HttpRequest.h"
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

SoftwareUpdater& SoftwareUpdater::sharedUpdater()
{
    // Never deleted, so it is not torn down after the application object.
    static SoftwareUpdater* shared = new SoftwareUpdater;
    return *shared;
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    const bool was = m_automatic;
    m_automatic = on;
    // Only a change from off to on schedules a check, and the flag is read again after three
    // seconds, so switching off in the meantime prevents it.
    if (on && !was) QTimer::singleShot(3000, this, [this] { if (m_automatic) checkForUpdates(); });
}

QVariantList SoftwareUpdater::parseFeed(const QByteArray& xml)
{
    QVariantList items;
    QXmlStreamReader r(xml);
    QVariantMap item;
    bool inItem = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"item") {
                inItem = true;
                item.clear();
            } else if (inItem && (r.name() == u"version" || r.name() == u"link" || r.name() == u"title")) {
                const QString key = r.name().toString();
                // Reading the text also consumes the closing tag. A nested element in it is an
                // error, which empties the whole result below.
                item.insert(key, r.readElementText().trimmed());
            }
        } else if (r.isEndElement() && r.name() == u"item") {
            inItem = false;
            const QUrl link(item.value("link").toString());
            if (!item.value("version").toString().isEmpty() && link.scheme() == "https" && !link.host().isEmpty())
                items << item;
        }
    }
    // A malformed or cut-off feed yields nothing, even if complete items came before the error.
    if (r.hasError()) return {};
    return items;
}

int SoftwareUpdater::compareVersions(const QString& a, const QString& b)
{
    const QStringList x = a.split('.'), y = b.split('.');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // Parts compare as numbers, so 1.10 is newer than 1.9. A missing or non-numeric part
        // counts as 0, which makes 2 and 2.0 equal.
        const int p = i < x.size() ? x[i].toInt() : 0, q = i < y.size() ? y[i].toInt() : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

QVariantMap SoftwareUpdater::itemToOffer(const QVariantList& items, const QString& currentVersion) const
{
    if (!m_choose || items.isEmpty()) return {};
    const int i = m_choose(items);
    if (i < 0 || i >= items.size()) return {};
    QVariantMap item = items[i].toMap();
    // A choice that is not newer ends the matter; no other item is tried in its place.
    if (compareVersions(item.value("version").toString(), currentVersion) <= 0) return {};
    return item;
}

void SoftwareUpdater::checkForUpdates()
{
    // Only over HTTPS: the feed says what the user is asked to download.
    const QUrl feed(UserDefaults::standard().stringForKey(kFeedURLKey));
    if (m_checking || !feed.isValid() || feed.scheme() != "https" || feed.host().isEmpty()) return;
    m_checking = true;
    // The previous request is kept until here because its handlers run while it is still emitting.
    // The m_checking test above ensures it is no longer in use.
    delete m_request;
    m_request = new HttpRequest("GET", feed, this);
    connect(m_request, &HttpRequest::finished, this, [this](HttpRequest* r) {
        // Both handlers must clear the flag first, or every later check would return early.
        m_checking = false;
        if (r->statusCode() != 200) return;
        QVariantMap item = itemToOffer(parseFeed(r->responseBody()), QCoreApplication::applicationVersion());
        if (!item.isEmpty()) offer(item);
    });
    connect(m_request, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        m_checking = false;
        qInfo("The update check failed: %s", qPrintable(e.description));
    });
    m_request->start();
}

void SoftwareUpdater::offer(const QVariantMap& item)
{
    emit updateFound(item);
    const QString title = item.value("title").toString();
    auto* box = new QMessageBox(QMessageBox::Information, "Software Update",
                                QString("A new version of Lumivane is available: %1.")
                                    .arg(title.isEmpty() ? item.value("version").toString() : title),
                                QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* get = box->addButton("Download", QMessageBox::AcceptRole);
    box->addButton("Later", QMessageBox::RejectRole);
    box->setObjectName(QStringLiteral("softwareUpdateDialog"));
    // Keeps markup in the feed's title or version from being interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl link(item.value("link").toString());
    connect(box, &QMessageBox::buttonClicked, box, [get, link](QAbstractButton* b) {
        if (b == get) QDesktopServices::openUrl(link);
    });
    // Returns at once; the button handler acts later, and the box deletes itself on closing.
    box->open();
}
