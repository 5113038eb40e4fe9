#pragma once
// Where shared presets are exchanged: the server's directory URL and the account name in the
// user defaults, the account's password in the keychain. The values are the deployment's; the
// program has none built in.
#include <QObject>
#include <QString>
#include <functional>

inline const QString kPresetExchangeServerURLKey = QStringLiteral("kPresetExchangeServerURL");
inline const QString kPresetExchangeUserNameKey = QStringLiteral("kPresetExchangeUserName");
// The keychain item of the password; a value found under this key in the defaults moves there.
inline const QString kPresetExchangePasswordKey = QStringLiteral("kPresetExchangePassword");
// YES lets a transfer that sends a password go over plain FTP when the server offers no TLS;
// without it such a transfer fails before the password is sent.
inline const QString kPresetExchangeAllowPlainFTPKey = QStringLiteral("kPresetExchangeAllowPlainFTP");

struct PresetExchangeAccount {
    QString directoryURL; // an ftp:// or ftps:// URL ending in "/"
    QString userName;
    QString password;
    QString error; // why the account cannot be used; empty when it can

    // Reads the settings and the password, then answers on the main thread (nothing when
    // `context` has gone meanwhile).
    static void read(QObject* context, std::function<void(const PresetExchangeAccount&)> done);
    // The directory URL of a setting: ftp:// or ftps:// with a host, a "/" added at the end when
    // missing; empty when the setting is no such URL.
    static QString directoryURLFromSetting(const QString& setting);
};
