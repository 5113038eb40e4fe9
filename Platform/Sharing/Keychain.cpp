#include "Sharing/Keychain.h"
#include "Foundation/UserDefaults.h"
#include <QEventLoop>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
QString& service()
{
    static QString name = QStringLiteral("Lumivane");
    return name;
}

// Runs the job and hands its outcome to `done` while `context` lives.
void run(QKeychain::Job* job, QObject* context, std::function<void(QKeychain::Job*)> done)
{
    // Never a plain-text file in place of the keychain.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, job, [guard, hasContext, done = std::move(done)](QKeychain::Job* j) {
        if (hasContext && !guard) return;
        if (done) done(j);
    });
    job->start();
}

// Spins a local event loop until `start` has called the completion it is given.
void waitFor(const std::function<void(QObject* context, std::function<void()> done)>& start)
{
    QEventLoop loop;
    QObject context;
    bool finished = false;
    start(&context, [&] {
        finished = true;
        loop.quit();
    });
    if (!finished) loop.exec();
}
}

QString Keychain::serviceName() { return service(); }
void Keychain::setServiceName(const QString& name) { service() = name.isEmpty() ? QStringLiteral("Lumivane") : name; }

void Keychain::readPassword(const QString& key, QObject* context, ReadHandler handler)
{
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setKey(key);
    run(job, context, [handler = std::move(handler)](QKeychain::Job* j) {
        if (!handler) return;
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError) handler(read->textData(), QString());
        else if (read->error() == QKeychain::EntryNotFound) handler(std::nullopt, QString());
        else handler(std::nullopt, read->errorString());
    });
}

void Keychain::writePassword(const QString& key, const QString& value, QObject* context, DoneHandler handler)
{
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setKey(key);
    job->setTextData(value);
    run(job, context, [handler = std::move(handler)](QKeychain::Job* j) {
        if (handler) handler(j->error() == QKeychain::NoError, j->error() == QKeychain::NoError ? QString() : j->errorString());
    });
}

void Keychain::deletePassword(const QString& key, QObject* context, DoneHandler handler)
{
    auto* job = new QKeychain::DeletePasswordJob(service());
    job->setKey(key);
    run(job, context, [handler = std::move(handler)](QKeychain::Job* j) {
        const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (handler) handler(ok, ok ? QString() : j->errorString());
    });
}

void Keychain::readLoginValue(const QString& key, QObject* context, ReadHandler handler)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.hasKey(key)) {
        readPassword(key, context, std::move(handler));
        return;
    }
    const QString value = defaults.stringForKey(key);
    writePassword(key, value, context, [key, value, handler = std::move(handler)](bool ok, const QString&) {
        if (ok) {
            UserDefaults::standard().removeObjectForKey(key);
            UserDefaults::standard().synchronize();
        }
        if (handler) handler(value.isEmpty() ? std::nullopt : std::optional<QString>(value), QString());
    });
}

void Keychain::deleteLoginValue(const QString& key, QObject* context, DoneHandler handler)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.hasKey(key)) {
        defaults.removeObjectForKey(key);
        defaults.synchronize();
    }
    deletePassword(key, context, std::move(handler));
}

std::optional<QString> Keychain::readPasswordAndWait(const QString& key, QString* error)
{
    std::optional<QString> result;
    waitFor([&](QObject* context, std::function<void()> done) {
        readPassword(key, context, [&, done](std::optional<QString> v, QString e) {
            result = std::move(v);
            if (error) *error = e;
            done();
        });
    });
    return result;
}

bool Keychain::writePasswordAndWait(const QString& key, const QString& value, QString* error)
{
    bool result = false;
    waitFor([&](QObject* context, std::function<void()> done) {
        writePassword(key, value, context, [&, done](bool ok, QString e) {
            result = ok;
            if (error) *error = e;
            done();
        });
    });
    return result;
}

bool Keychain::deletePasswordAndWait(const QString& key, QString* error)
{
    bool result = false;
    waitFor([&](QObject* context, std::function<void()> done) {
        deletePassword(key, context, [&, done](bool ok, QString e) {
            result = ok;
            if (error) *error = e;
            done();
        });
    });
    return result;
}

std::optional<QString> Keychain::readLoginValueAndWait(const QString& key, QString* error)
{
    std::optional<QString> result;
    waitFor([&](QObject* context, std::function<void()> done) {
        readLoginValue(key, context, [&, done](std::optional<QString> v, QString e) {
            result = std::move(v);
            if (error) *error = e;
            done();
        });
    });
    return result;
}
