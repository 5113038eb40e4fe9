/*
 * Takes addresses and queries apart as raw bytes, and builds addresses from pairs. The two
 * callback readers form a chain: the one for whole addresses checks the prefix and cuts out the
 * query, the one for queries looks up both names in the pair map. valueFromURL scans the pairs
 * itself, under slightly different rules.
 */
#include "Sharing/CallbackURL.h"
#include <QRegularExpression>

namespace {
QString decode(QByteArray v)
{
    // Plus signs become spaces before the percent decoding, so "a%2Bb+c" gives "a+b c"; in the
    // other order the decoded plus would become a space too.
    return QUrl::fromPercentEncoding(v.replace('+', ' '));
}
}

QMap<QString, QString> CallbackURL::ExtractURLQueryParameter(const QByteArray& query)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : query.split('&')) {
        const QList<QByteArray> parts = pair.split('=');
        if (parts.size() < 2 || parts[0].isEmpty()) continue;
        out.insert(decode(parts[0]), decode(parts[1]));
    }
    return out;
}

std::optional<CallbackURL::TokenAndVerifier> CallbackURL::extractFromCallbackQuery(const QByteArray& query)
{
    if (query.isEmpty()) return std::nullopt;
    const QMap<QString, QString> p = ExtractURLQueryParameter(query);
    const QString token = p.value("oauth_token"), verifier = p.value("oauth_verifier");
    if (token.isEmpty() || verifier.isEmpty()) return std::nullopt;
    return TokenAndVerifier{token, verifier};
}

std::optional<CallbackURL::TokenAndVerifier> CallbackURL::extractFromCallbackURL(const QByteArray& address,
                                                                                 const QByteArray& base)
{
    const QByteArray prefix = base + "?";
    if (!address.startsWith(prefix)) return std::nullopt;
    QByteArray query = address.mid(prefix.size());
    const int hash = query.indexOf('#');
    // Left in place, a fragment would join the last value: "oauth_verifier=b#x" would give "b#x".
    if (hash >= 0) query.truncate(hash);
    return extractFromCallbackQuery(query);
}

std::optional<QString> CallbackURL::valueFromURL(const QByteArray& address, const QString& key)
{
    QByteArray part;
    const int hash = address.indexOf('#');
    if (hash >= 0) part = address.mid(hash + 1);
    else {
        const int q = address.indexOf('?');
        if (q < 0) return std::nullopt;
        part = address.mid(q + 1);
    }
    for (const QByteArray& pair : part.split('&')) {
        const QList<QByteArray> parts = pair.split('=');
        // Unlike in ExtractURLQueryParameter, a pair with a second "=" is skipped whole, and the
        // first matching key wins.
        if (parts.size() != 2) continue;
        if (decode(parts[0]) == key) return decode(parts[1]);
    }
    return std::nullopt;
}

QUrl CallbackURL::urlByAddingParameters(const QUrl& url, const QList<QPair<QString, QString>>& parameters)
{
    if (parameters.isEmpty()) return url;
    QByteArray s = url.toEncoded();
    QList<QByteArray> pairs;
    // Only the value is encoded, so a key must already be plain URL text: b with "x&y" gives
    // "b=x%26y".
    for (const auto& [k, v] : parameters) pairs << k.toUtf8() + "=" + QUrl::toPercentEncoding(v, QByteArray(), "?=&+");
    s += (s.contains('?') ? "&" : "?") + pairs.join('&');
    return QUrl::fromEncoded(s, QUrl::StrictMode);
}

bool CallbackURL::isSafePathComponent(const QString& value)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}$"));
    // "a..b" matches the pattern, so the second test is what turns it down; a leading "." or "-"
    // already fails the pattern.
    return safe.match(value).hasMatch() && !value.contains("..");
}
