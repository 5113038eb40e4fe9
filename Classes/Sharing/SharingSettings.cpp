/*
 * Looks up the sharing services' addresses and credentials in the user defaults, falls back to a
 * fixed table, and builds request addresses from the result. The defaults are read on each call,
 * so a changed setting applies from the next lookup.
 */
#include "Sharing/SharingSettings.h"
#include "Foundation/UserDefaults.h"
#include <QHash>

namespace {
const QHash<QString, QString>& fallbacks()
{
    static const QHash<QString, QString> table = {
        {SharingSettings::kTwitterAPIBaseURL, "https://api.twitter.com"},
        {SharingSettings::kTwitPicAPIBaseURL, "https://api.twitpic.com"},
        {SharingSettings::kFacebookGraphBaseURL, "https://graph.facebook.com"},
        {SharingSettings::kFacebookWebBaseURL, "https://www.facebook.com"},
        {SharingSettings::kTumblrWebBaseURL, "https://www.tumblr.com"},
        {SharingSettings::kTumblrAPIBaseURL, "https://api.tumblr.com"},
        {SharingSettings::kTumblrBlogDomain, ".tumblr.com"},
        {SharingSettings::kFlickrWebBaseURL, "https://www.flickr.com"},
        {SharingSettings::kFlickrAPIBaseURL, "https://api.flickr.com"},
        {SharingSettings::kFlickrUploadBaseURL, "https://up.flickr.com"},
    };
    return table;
}
}

// A key without a table entry, such as a credential, gives an empty string when it is not set.
QString SharingSettings::value(const QString& key)
{
    const QString v = UserDefaults::standard().stringForKey(key);
    return v.isEmpty() ? fallbacks().value(key) : v;
}

QUrl SharingSettings::url(const QString& key) { return QUrl(value(key)); }

// A base path of "/api/" with "upload" gives "/api/upload"; a base without a path gives "/upload".
// setPath encodes a question mark, so a query has to be added to the result separately.
QUrl SharingSettings::address(const QString& baseKey, const QString& path)
{
    QUrl u = url(baseKey);
    QString p = u.path();
    if (p.endsWith('/')) p.chop(1);
    u.setPath(p + (path.startsWith('/') ? path : "/" + path));
    return u;
}
