/*
 * Hands a message with one attachment to xdg-email and manages how long the attachment lives on
 * disk. compose() writes the file into a new folder below one folder per run, starts the program
 * and reports through the handler when it ends or cannot start. The folders are reference-counted:
 * the list from kept() and the process's lambdas hold them, and a folder is deleted with its last
 * reference.
 */
#include "Sharing/MailComposer.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <vector>

namespace {
QString g_program;
int g_keepMs = 10 * 60 * 1000;

// The private folder of every attachment of this run (mode 0700), removed at exit.
QTemporaryDir* folder()
{
    // Made on first use, which needs a running QCoreApplication for the connection to aboutToQuit.
    // The object itself is never deleted, so that signal is what removes the folder.
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + "/lumivane-mail-XXXXXX");
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [d] { d->remove(); });
        return d;
    }();
    return dir;
}

std::vector<std::shared_ptr<QTemporaryDir>>& kept()
{
    static std::vector<std::shared_ptr<QTemporaryDir>> list;
    return list;
}

void release(const std::shared_ptr<QTemporaryDir>& dir)
{
    auto& list = kept();
    list.erase(std::remove(list.begin(), list.end(), dir), list.end());
}
}

void MailComposer::setProgram(const QString& program) { g_program = program; }
// Zero is a valid time; a negative one restores the ten minutes.
void MailComposer::setKeepMilliseconds(int ms) { g_keepMs = ms >= 0 ? ms : 10 * 60 * 1000; }
int MailComposer::keptAttachmentCount() { return int(kept().size()); }

void MailComposer::compose(const QString& subject, const QString& body, const QByteArray& attachment,
                           const QString& attachmentName, QObject* context, Handler handler)
{
    QPointer<QObject> guard(context);
    auto report = [guard, hasContext = context != nullptr, handler](bool ok, const QString& error) {
        if (hasContext && !guard) return;
        if (handler) handler(ok, error);
    };
    QTemporaryDir* base = folder();
    if (!base->isValid()) return report(false, QStringLiteral("No private temporary folder could be made"));
    // One folder per message: two messages never share or overwrite an attachment.
    auto dir = std::make_shared<QTemporaryDir>(base->path() + "/message-XXXXXX");
    if (!dir->isValid()) return report(false, QStringLiteral("No private temporary folder could be made"));
    // Only the last path component is used, so the file stays inside the message's folder:
    // "shots/a.png" becomes "a.png", while "shots/" has no file name and becomes "attachment".
    const QString name = QFileInfo(attachmentName).fileName().isEmpty() ? QStringLiteral("attachment") : QFileInfo(attachmentName).fileName();
    const QString path = dir->filePath(name);
    // The file appears under its name only after commit(). On an early return the local pointer is
    // the last reference, so the folder goes too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(attachment) != attachment.size() || !file.commit())
        return report(false, QStringLiteral("The picture could not be written for the message"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    const QString program = g_program.isEmpty() ? QStandardPaths::findExecutable("xdg-email") : g_program;
    if (program.isEmpty()) return report(false, QStringLiteral("xdg-email was not found"));
    kept().push_back(dir);
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({"--utf8", "--subject", subject, "--body", body, "--attach", path});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, dir, report](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        const bool ok = status == QProcess::NormalExit && code == 0;
        // After a success the mail program may still have to read the file, so the list keeps its
        // reference for g_keepMs. After a failure the folder goes as soon as the process object
        // and its lambdas are deleted.
        if (!ok) release(dir);
        else QTimer::singleShot(g_keepMs, qApp, [dir] { release(dir); });
        report(ok, ok ? QString() : QStringLiteral("No mail program took the message (xdg-email ended with %1)").arg(code));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, dir, report](QProcess::ProcessError e) {
        // FailedToStart is the one error not followed by finished(). The others are left to the
        // handler above, or a crash would be reported twice.
        if (e != QProcess::FailedToStart) return;
        process->deleteLater();
        release(dir);
        report(false, QStringLiteral("xdg-email could not be started"));
    });
    process->start();
}
