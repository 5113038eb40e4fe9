#pragma once
// The user's keychain (the desktop's Secret Service, through QtKeychain): one generic-password
// item per value, under the application's service name. Secrets live here and nowhere else: the
// store never falls back to a plain file, and nothing it handles is logged.
//
// Every call answers on the main thread through its handler, and only while `context` lives.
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

    // A login value (token, token secret, password). One still found under `key` in the user
    // defaults, where older versions kept it, is moved into the keychain and removed from the
    // defaults; it stays there only when the keychain cannot take it, so that no login is lost.
    static void readLoginValue(const QString& key, QObject* context, ReadHandler handler);
    // Removes the value from the keychain and from the user defaults.
    static void deleteLoginValue(const QString& key, QObject* context, DoneHandler handler = {});

    // The same, waiting on a local event loop for the answer (main thread only; for callers that
    // cannot continue without the value).
    static std::optional<QString> readPasswordAndWait(const QString& key, QString* error = nullptr);
    static bool writePasswordAndWait(const QString& key, const QString& value, QString* error = nullptr);
    static bool deletePasswordAndWait(const QString& key, QString* error = nullptr);
    static std::optional<QString> readLoginValueAndWait(const QString& key, QString* error = nullptr);
};
