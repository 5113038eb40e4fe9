#pragma once
// OAuth 1.0a request signing (HMAC-SHA1) for the services that use it, on QtNetworkAuth's
// signature, and the reading of the services' form-encoded token answers.
#include <QByteArray>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QUrl>
#include <QVariant>

struct OAuth1Credentials {
    QString consumerKey;
    QString consumerSecret;
    // Empty before the access token (request-token step).
    QString token;
    QString tokenSecret;
};

namespace OAuth1 {
using Parameters = QMultiMap<QString, QVariant>;

// The "oauth_*" protocol parameters of one request: consumer key, token when there is one,
// signature method, a fresh nonce and timestamp, version 1.0, and `extra` (oauth_callback,
// oauth_verifier). Fixed `nonce` and `timestamp` are for tests.
Parameters protocolParameters(const OAuth1Credentials& credentials, const Parameters& extra = {},
                              const QString& nonce = {}, const QString& timestamp = {});

// The Base64 HMAC-SHA1 signature of a request: `url` with its query, the protocol parameters
// and the form fields of its body that are signed.
QByteArray signature(const QString& method, const QUrl& url, const Parameters& protocolAndBodyParameters,
                     const OAuth1Credentials& credentials);

// The value of the "Authorization" header of a signed request; `parameters` are the signed form
// fields of its body. The realm, when given, leads and is not signed.
QByteArray authorizationHeader(const QString& method, const QUrl& url, const Parameters& parameters,
                               const OAuth1Credentials& credentials, const Parameters& extra = {},
                               const QString& realm = {}, const QString& nonce = {}, const QString& timestamp = {});

// "a=1&b=2" answers (request and access tokens): each pair split first, then each side decoded.
QMap<QString, QString> parseFormAnswer(const QByteArray& body);

// Percent-encoding of RFC 3986 unreserved characters only, as the protocol wants it.
QByteArray percentEncode(const QString& value);
}
