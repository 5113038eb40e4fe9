#pragma once
// The user's keychain (the desktop's Secret Service, through QtKeychain): one generic-password
// item per value, under the application's service name. Secrets live here and nowhere else: the
// store never falls back to a plain file, and nothing it handles is logged.
//
// Every call answers on the main thread through its handler, and only while `context` lives
// (a null context: always). Calls are made on the main thread.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Keychain {
public:
    // The value, or nothing when the item does not exist or the keychain cannot be reached (then
    // `error` says why; it is empty for a missing item).
    using ReadHandler = std::function<void(std::optional<QString> value, QString error)>;
    using DoneHandler = std::function<void(bool ok, QString error)>;

    // "Lumivane" unless changed (tests use a service of their own).
    static QString serviceName();
    static void setServiceName(const QString& name);

    static void readPassword(const QString& key, QObject* context, ReadHandler handler);
    static void writePassword(const QString& key, const QString& value, QObject* context, DoneHandler handler = {});
    // Removing an item that does not exist succeeds.
    static void deletePassword(const QString& key, QObject* context, DoneHandler handler = {});

    // A login value (a password or token). One still found under `key` in the user defaults is
    // moved into the keychain and removed from the defaults; it stays there only when the
    // keychain cannot take it, so that nothing is lost.
    static void readLoginValue(const QString& key, QObject* context, ReadHandler handler);
};
