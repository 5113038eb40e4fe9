/*
 * Gathers what is needed to reach the preset server. The address and user name come from the user
 * defaults at once, the password afterwards from the keychain. A missing or unusable address ends
 * the read early, with the reason in `error`.
 */
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/Keychain.h"
#include <QUrl>
#include <cstdio>

QString PresetExchangeAccount::directoryURLFromSetting(const QString& setting)
{
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("ftp") && scheme != QLatin1String("ftps")) || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return {};
    QString s = url.toString(QUrl::FullyEncoded);
    if (!s.endsWith(QLatin1Char('/'))) s += QLatin1Char('/');
    return s;
}

void PresetExchangeAccount::read(QObject* context, std::function<void(const PresetExchangeAccount&)> done)
{
    PresetExchangeAccount account;
    UserDefaults& defaults = UserDefaults::standard();
    const QString setting = defaults.stringForKey(kPresetExchangeServerURLKey);
    account.directoryURL = directoryURLFromSetting(setting);
    account.userName = defaults.stringForKey(kPresetExchangeUserNameKey);
    if (account.directoryURL.isEmpty()) {
        account.error = setting.isEmpty()
            ? QStringLiteral("No preset exchange server is set up.")
            : QStringLiteral("The preset exchange server setting is not an FTP address.");
        // On this path `done` runs before read() returns, and the keychain is not asked.
        if (done) done(account);
        return;
    }
    // The callback holds its own copy of the account, since the local one is gone by the time a
    // later answer arrives; `mutable` lets it fill in the password.
    Keychain::readLoginValue(kPresetExchangePasswordKey, context,
                             [account, done](std::optional<QString> value, const QString& error) mutable {
        if (value)
            account.password = *value;
        else if (!error.isEmpty())
            // Without a keychain the server is tried without a password; it says so if it needs one.
            std::fprintf(stderr, "The preset exchange password could not be read: %s\n", qPrintable(error));
        if (done) done(account);
    });
}
