#pragma once
// The outside addresses and application credentials of the sharing services. Each is a user
// default whose fallback is the service's own HTTPS address; the credentials have no built-in
// value and are set per installation. Tests point the addresses at servers on 127.0.0.1.
#include <QString>
#include <QUrl>

namespace SharingSettings {
// A setting, or its fallback when absent or empty.
QString value(const QString& key);
QUrl url(const QString& key);
// `base` (a setting) with `path` appended to its path.
QUrl address(const QString& baseKey, const QString& path);

// Keys.
inline const QString kTwitterAPIBaseURL = QStringLiteral("kTwitterAPIBaseURL");
inline const QString kTwitPicAPIBaseURL = QStringLiteral("kTwitPicAPIBaseURL");
inline const QString kTwitterConsumerKey = QStringLiteral("kTwitterConsumerKey");
inline const QString kTwitterConsumerSecret = QStringLiteral("kTwitterConsumerSecret");
inline const QString kTwitPicAPIKey = QStringLiteral("kTwitPicAPIKey");
inline const QString kFacebookGraphBaseURL = QStringLiteral("kFacebookGraphBaseURL");
inline const QString kFacebookWebBaseURL = QStringLiteral("kFacebookWebBaseURL");
inline const QString kFacebookAppID = QStringLiteral("kFacebookAppID");
inline const QString kTumblrWebBaseURL = QStringLiteral("kTumblrWebBaseURL");
inline const QString kTumblrAPIBaseURL = QStringLiteral("kTumblrAPIBaseURL");
inline const QString kTumblrBlogDomain = QStringLiteral("kTumblrBlogDomain");
inline const QString kTumblrConsumerKey = QStringLiteral("kTumblrConsumerKey");
inline const QString kTumblrConsumerSecret = QStringLiteral("kTumblrConsumerSecret");
inline const QString kFlickrWebBaseURL = QStringLiteral("kFlickrWebBaseURL");
inline const QString kFlickrAPIBaseURL = QStringLiteral("kFlickrAPIBaseURL");
inline const QString kFlickrUploadBaseURL = QStringLiteral("kFlickrUploadBaseURL");
inline const QString kFlickrAPIKey = QStringLiteral("kFlickrAPIKey");
inline const QString kFlickrSharedSecret = QStringLiteral("kFlickrSharedSecret");
// The product's web address, shown by the About window and put into mail; none unless set.
inline const QString kProductWebAddress = QStringLiteral("kProductWebAddress");
}
