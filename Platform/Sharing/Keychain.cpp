/*
 * Reads, writes and deletes login secrets in the desktop keychain through one-shot QtKeychain
 * jobs. Each operation creates a job under the current service name and gives it to run(), which
 * sets the key, starts it and passes the outcome to a lambda that shapes it for the caller's
 * handler. readLoginValue() first moves a value still held in the user defaults. The service name
 * is shared by the calls and guarded by a mutex.
 */
#include "Sharing/Keychain.h"
#include "Foundation/UserDefaults.h"
#include <QPointer>
#include <cstdio>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace {

std::mutex g_nameMutex;
QString g_serviceName;

// Starts a job and hands its outcome to `finish` unless the caller's context went away.
template <class Finish>
void run(QKeychain::Job* job, const QString& key, QObject* context, Finish finish)
{
    // The job deletes itself after finishing, so handlers may use it only while they are being
    // called.
    job->setAutoDelete(true);
    job->setKey(key);
    QPointer<QObject> guard(context);
    // A null guard alone cannot tell a context that has died from one never given; the first drops
    // the answer, the second still gets it.
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, job, [job, guard, guarded, finish](QKeychain::Job*) {
        if (guarded && !guard) return;
        finish(job);
    });
    job->start();
}

QString errorText(QKeychain::Job* job)
{
    return job->errorString().isEmpty() ? QStringLiteral("the keychain cannot be reached") : job->errorString();
}

} // namespace

QString Keychain::serviceName()
{
    std::lock_guard lock(g_nameMutex);
    return g_serviceName.isEmpty() ? QStringLiteral("Lumivane") : g_serviceName;
}

void Keychain::setServiceName(const QString& name)
{
    std::lock_guard lock(g_nameMutex);
    g_serviceName = name;
}

void Keychain::readPassword(const QString& key, QObject* context, ReadHandler handler)
{
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    // The captured job keeps its ReadPasswordJob type, since the base Job handed over by run() has
    // no textData().
    run(job, key, context, [job, handler](QKeychain::Job*) {
        if (!handler) return;
        if (job->error() == QKeychain::NoError)
            handler(job->textData(), QString());
        else
            handler(std::nullopt, job->error() == QKeychain::EntryNotFound ? QString() : errorText(job));
    });
}

void Keychain::writePassword(const QString& key, const QString& value, QObject* context, DoneHandler handler)
{
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(value);
    run(job, key, context, [handler](QKeychain::Job* j) {
        if (handler) handler(j->error() == QKeychain::NoError, j->error() == QKeychain::NoError ? QString() : errorText(j));
    });
}

void Keychain::deletePassword(const QString& key, QObject* context, DoneHandler handler)
{
    auto* job = new QKeychain::DeletePasswordJob(serviceName());
    run(job, key, context, [handler](QKeychain::Job* j) {
        const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (handler) handler(ok, ok ? QString() : errorText(j));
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
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // Written with a null context, so that the old copy is cleaned up even when the caller dies
    // meanwhile; the caller's guard covers only its handler.
    writePassword(key, value, nullptr, [key, value, guard, guarded, handler](bool ok, const QString& error) {
        if (ok) {
            UserDefaults::standard().removeObjectForKey(key);
            UserDefaults::standard().synchronize();
        } else {
            std::fprintf(stderr, "The keychain could not take %s (%s); it stays in the settings\n", qPrintable(key),
                         qPrintable(error));
        }
        // A failed move still answers with the value and no error; the key stays in the defaults,
        // so the next read tries the move again.
        if (handler && (!guarded || guard)) handler(value, QString());
    });
}
