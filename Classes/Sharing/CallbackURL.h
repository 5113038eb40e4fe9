#pragma once
// Reading the answers that come back in addresses: login callbacks and redirects. Each address
// is split into its pairs first and each key and value decoded afterwards, so that an encoded
// "&" or "=" inside a value stays in that value.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace CallbackURL {
// The pairs of a query or fragment ("a=1&b=2"): a pair without "=" is skipped, anything after a
// second "=" is dropped, a later key replaces an earlier one.
QMap<QString, QString> ExtractURLQueryParameter(const QByteArray& query);

struct TokenAndVerifier {
    QString token;
    QString verifier;
};
// An address that begins with `base` followed by "?" and carries both "oauth_token" and
// "oauth_verifier", each non-empty; nothing otherwise.
std::optional<TokenAndVerifier> extractFromCallbackURL(const QByteArray& address, const QByteArray& base);
// The same for the query alone, as the loopback redirect delivers it.
std::optional<TokenAndVerifier> extractFromCallbackQuery(const QByteArray& query);

// The value of `key` in the fragment of the address (after the first "#"), or in the query when
// the address has no fragment; nothing when absent.
std::optional<QString> valueFromURL(const QByteArray& address, const QString& key);

// The address with the pairs appended, each value percent-encoded in UTF-8 ("?", "=", "&" and "+"
// included), after "?" or "&".
QUrl urlByAddingParameters(const QUrl& url, const QList<QPair<QString, QString>>& parameters);

// Identifiers and names that a server answered go into an address only when they are made of
// letters, digits, "_", "-" and "." (album ids, blog names).
bool isSafePathComponent(const QString& value);
}
