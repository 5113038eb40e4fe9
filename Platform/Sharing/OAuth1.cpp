/*
 * Signs requests with OAuth 1.0a and reads form-encoded token answers. authorizationHeader()
 * collects the protocol parameters, adds the form fields to a copy, has signature() sign that
 * copy, and writes only the protocol parameters and the signature into the header. The functions
 * keep no state between calls.
 */
#include "Sharing/OAuth1.h"
#include <QDateTime>
#include <QRandomGenerator>
#include <QtNetworkAuth/QOAuth1Signature>

namespace {
QOAuth1Signature::HttpRequestMethod methodOf(const QString& method)
{
    const QString m = method.toUpper();
    if (m == "GET") return QOAuth1Signature::HttpRequestMethod::Get;
    if (m == "POST") return QOAuth1Signature::HttpRequestMethod::Post;
    if (m == "PUT") return QOAuth1Signature::HttpRequestMethod::Put;
    if (m == "DELETE") return QOAuth1Signature::HttpRequestMethod::Delete;
    if (m == "HEAD") return QOAuth1Signature::HttpRequestMethod::Head;
    // Other verbs are signed by name: signature() passes the upper-case text along, so "patch" is
    // signed as "PATCH".
    return QOAuth1Signature::HttpRequestMethod::Custom;
}

QString freshNonce()
{
    // Unguessable: a nonce that repeats lets a captured request be replayed.
    QByteArray bytes(16, 0);
    // Filled as four 32-bit words, which gives 32 hexadecimal characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}
}

QByteArray OAuth1::percentEncode(const QString& value)
{
    // With both exception lists empty, only letters, digits and "-._~" stay as they are: a space
    // becomes "%20" and "+" becomes "%2B".
    return QUrl::toPercentEncoding(value, QByteArray(), QByteArray());
}

OAuth1::Parameters OAuth1::protocolParameters(const OAuth1Credentials& c, const Parameters& extra, const QString& nonce,
                                              const QString& timestamp)
{
    Parameters p;
    p.insert("oauth_consumer_key", c.consumerKey);
    if (!c.token.isEmpty()) p.insert("oauth_token", c.token);
    p.insert("oauth_signature_method", "HMAC-SHA1");
    p.insert("oauth_timestamp", timestamp.isEmpty() ? QString::number(QDateTime::currentSecsSinceEpoch()) : timestamp);
    p.insert("oauth_nonce", nonce.isEmpty() ? freshNonce() : nonce);
    p.insert("oauth_version", "1.0");
    // A multi-map's insert() adds and does not replace, so a name in extra that is already set
    // above would appear twice.
    for (auto it = extra.begin(); it != extra.end(); ++it) p.insert(it.key(), it.value());
    return p;
}

QByteArray OAuth1::signature(const QString& method, const QUrl& url, const Parameters& parameters,
                             const OAuth1Credentials& c)
{
    QOAuth1Signature s(url, c.consumerSecret, c.tokenSecret, methodOf(method), parameters);
    if (methodOf(method) == QOAuth1Signature::HttpRequestMethod::Custom) s.setCustomMethodString(method.toUpper().toLatin1());
    return s.hmacSha1().toBase64();
}

QByteArray OAuth1::authorizationHeader(const QString& method, const QUrl& url, const Parameters& parameters,
                                       const OAuth1Credentials& c, const Parameters& extra, const QString& realm,
                                       const QString& nonce, const QString& timestamp)
{
    Parameters protocol = protocolParameters(c, extra, nonce, timestamp);
    // The form fields must be signed but already travel in the body, so they go into this copy and
    // stay out of the header.
    Parameters all = protocol;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) all.insert(it.key(), it.value());
    // Added after signing, because the signature does not cover itself.
    protocol.insert("oauth_signature", QString::fromLatin1(signature(method, url, all, c)));

    QByteArray header = "OAuth ";
    QList<QByteArray> pairs;
    if (!realm.isEmpty()) pairs << "realm=\"" + percentEncode(realm) + "\"";
    for (auto it = protocol.begin(); it != protocol.end(); ++it)
        pairs << percentEncode(it.key()) + "=\"" + percentEncode(it.value().toString()) + "\"";
    return header + pairs.join(", ");
}

QMap<QString, QString> OAuth1::parseFormAnswer(const QByteArray& body)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.trimmed().split('&')) {
        const int eq = pair.indexOf('=');
        // Skips parts without "=" or without a name, such as "abc" and "=1"; "a=" is kept with an
        // empty value.
        if (eq <= 0) continue;
        // "+" is replaced before percent-decoding, so that an encoded plus survives: "a%2Bb+c"
        // gives "a+b c".
        auto decode = [](QByteArray v) { return QUrl::fromPercentEncoding(v.replace('+', ' ')); };
        // For a repeated name the last value wins.
        out.insert(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return out;
}
