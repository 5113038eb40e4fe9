/*
 * Moves preset files to and from an FTP server with libcurl. Uploads are stored under a code
 * computed from their own bytes, so runUpload first downloads whatever already has that name and
 * decides whether to stop, refuse or send. Both directions configure their connection through
 * Transfer and give their result to a Report, which decides on which thread the delegate hears it.
 * The start methods run on a worker and can be cancelled; the other two block their caller.
 * Timeouts and the certificate file are shared by the process under one mutex.
 */
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Sharing/PresetsSharing/PresetShareFile.h"
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <functional>
#include <mutex>

namespace {

// Guards both values below, which may be set on one thread while a transfer on another reads them.
std::mutex g_timeoutsMutex;
QDCURLHandle::Timeouts g_timeouts;
QByteArray g_caFile;

// Once for the process: initialising and cleaning up around each transfer would pull libcurl's
// global state from under a transfer running on another thread.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// libcurl calls this on the thread that runs the transfer, so it sees that worker's own flag. A
// non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return WorkerThread::currentIsCancelled() ? 1 : 0;
}

// One configured libcurl handle and the buffers it points to. It must not be copied or moved:
// libcurl keeps the address of errorText, and the destructor frees the handle. globalInit has to
// run before one is created.
struct Transfer {
    CURL* handle = curl_easy_init();
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray url, user, password, caFile;
    ~Transfer()
    {
        if (handle) curl_easy_cleanup(handle);
    }

    Transfer(const QString& u, const QString& name, const QString& pass)
        : url(u.toUtf8())
        , user(name.toUtf8())
        , password(pass.toUtf8())
    {
        // Without a handle there is nothing to configure; the callers test for this before they
        // perform.
        if (!handle) return;
        // Fetched before the lock below, because timeouts() takes the same mutex and a std::mutex
        // cannot be locked twice by one thread.
        const QDCURLHandle::Timeouts t = QDCURLHandle::timeouts();
        {
            std::lock_guard lock(g_timeoutsMutex);
            caFile = g_caFile;
        }
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        // Separate options: a colon in the account name cannot move into the password.
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        // Any other scheme in the URL, such as file or http, is refused by libcurl.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        // Anyone on the path could strip an offer of TLS: a password goes over TLS or not at all,
        // unless the user has allowed plain FTP.
        const bool plainAllowed = UserDefaults::standard().boolForKey(kPresetExchangeAllowPlainFTPKey);
        // A password without permission for plain FTP gives CURLUSESSL_ALL, which fails if the
        // server offers no TLS. No password, or the permission, gives CURLUSESSL_TRY, which uses
        // TLS where offered and goes on without it otherwise. The cast is needed because the
        // variadic call expects a long.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(!password.isEmpty() && !plainAllowed ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        if (!caFile.isEmpty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
        // Keeps libcurl from using signals for its timeouts, which do not work well with several
        // threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, t.connectSeconds);
        curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, t.responseSeconds);
        // With the next option: less than one byte a second for stallSeconds counts as a stall and
        // ends the transfer.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, t.stallSeconds);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, t.totalSeconds);
        // Progress is off by default, and onProgress would then not be called and cancelling would
        // have no effect.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    }

    CURLcode perform()
    {
        const CURLcode res = curl_easy_perform(handle);
        if (res != CURLE_OK) {
            std::fprintf(stderr, "curl told us %d\n", int(res));
            if (errorText[0]) std::fprintf(stderr, "%s\n", errorText);
        }
        return res;
    }
};

// Servers and commands differ in how they report a missing file. For a download this means an
// unknown code, for an upload that the name is free.
bool isMissingOnServer(CURLcode res)
{
    return res == CURLE_REMOTE_FILE_NOT_FOUND || res == CURLE_FTP_COULDNT_RETR_FILE;
}

// ---- downloads

struct DownloadState {
    QFile file; // opened on the first block
    qint64 limit = 0;
    // Counts accepted bytes only; a block that is refused is not added.
    qint64 received = 0;
    bool tooLarge = false;
    bool openFailed = false;
    QByteArray memory; // instead of a file when no path is given
    bool toMemory = false;
};

// Returning anything but the block's size makes libcurl stop with CURLE_WRITE_ERROR, so tooLarge
// is what tells the size limit from a disk failure.
size_t onReceive(char* data, size_t size, size_t count, void* userdata)
{
    auto* s = static_cast<DownloadState*>(userdata);
    const size_t n = size * count;
    // Tested before storing, so the limit is not passed even for a moment. With a limit of 10 and
    // 8 received, a block of 3 is refused whole and received stays at 8.
    if (s->received + qint64(n) > s->limit) {
        s->tooLarge = true;
        return 0;
    }
    s->received += qint64(n);
    if (s->toMemory) {
        s->memory.append(data, qsizetype(n));
        return n;
    }
    // Opening at the first block means that a transfer which fails earlier creates no file.
    if (!s->file.isOpen() && !s->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        s->openFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return s->file.write(data, qint64(n)) == qint64(n) ? n : CURL_WRITEFUNC_ERROR;
}

struct DownloadResult {
    CURLcode res = CURLE_OK;
    QString failure; // empty on success
};

DownloadResult download(const QString& url, const QString& user, const QString& pass, DownloadState& state)
{
    globalInit();
    Transfer t(url, user, pass);
    if (!t.handle) return { CURLE_FAILED_INIT, QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)) };
    curl_easy_setopt(t.handle, CURLOPT_WRITEFUNCTION, onReceive);
    curl_easy_setopt(t.handle, CURLOPT_WRITEDATA, &state);
    // Stops at once when the server announces a size over the limit; onReceive covers servers that
    // announce none.
    curl_easy_setopt(t.handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(state.limit));
    DownloadResult r;
    r.res = t.perform();
    if (state.file.isOpen()) state.file.close();
    // The order matters. A transfer with no bytes is a success to libcurl but a failure here, and
    // tooLarge has to come before the general case, which would report a mere write error.
    if (r.res == CURLE_OK && state.received == 0)
        r.failure = kQDCURLEmptyFileError;
    else if (state.tooLarge || r.res == CURLE_FILESIZE_EXCEEDED)
        r.failure = kQDCURLFileTooLargeError;
    else if (r.res == CURLE_ABORTED_BY_CALLBACK)
        r.failure = kQDCURLCancelledError;
    else if (r.res == CURLE_USE_SSL_FAILED)
        r.failure = kQDCURLNoTLSError;
    else if (isMissingOnServer(r.res))
        // One text for a file the server does not hold, whichever way the server says so.
        r.failure = QString::fromUtf8(curl_easy_strerror(CURLE_FTP_COULDNT_RETR_FILE));
    else if (r.res != CURLE_OK)
        r.failure = QString::fromUtf8(curl_easy_strerror(r.res));
    return r;
}

// ---- uploads

struct UploadSource {
    // Borrowed, so the array must outlive the transfer.
    const QByteArray* bytes;
    qsizetype offset = 0;
};

// Hands out the next piece, at most what the buffer holds. For 20,000 bytes and a buffer of 16,384
// the calls give 16,384, then 3,616; a further call gives 0, which libcurl takes as the end.
size_t onSend(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* s = static_cast<UploadSource*>(userdata);
    const size_t n = std::min(size * count, size_t(s->bytes->size() - s->offset));
    std::memcpy(buffer, s->bytes->constData() + s->offset, n);
    s->offset += qsizetype(n);
    std::fprintf(stderr, "*** We read %d bytes from file\n", int(n));
    return n;
}

using Report = std::function<void(std::function<void(QDCURLHandleDelegate*)>)>;

// Each path reports exactly once. Success means that the server holds these bytes under the code,
// whether they were sent now or found there.
void runUpload(const QString& path, const QString& directory, const QString& user, const QString& pass,
               const Report& report)
{
    auto fail = [&](const QString& text) {
        report([text](QDCURLHandleDelegate* d) { d->qdCurlHandleUploadFailedWithErrorString(text); });
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::printf("Couldnt open '%s': %s\n", qPrintable(path), qPrintable(f.errorString()));
        std::fflush(stdout);
        fail(kQDCURLFileOpenError);
        return;
    }
    // The bytes sent are the bytes the code was taken from.
    const QByteArray bytes = f.readAll();
    f.close();
    // The code depends on the content alone, so sharing an unchanged file again leads to the same
    // remote name.
    const QString code = PresetShareFile::codeForBytes(bytes);
    const QString remote = directory + code;

    DownloadState existing;
    existing.toMemory = true;
    // One byte more than ours is enough to tell a longer file. For 1,000 bytes the limit is 1,001:
    // a remote file of 1,001 is read whole and differs, a longer one is cut off as too large.
    existing.limit = bytes.size() + 1;
    const DownloadResult found = download(remote, user, pass, existing);
    // These results all mean that a file exists under the code: it was read completely, or it was
    // stopped for its size by onReceive or by libcurl.
    if (found.res == CURLE_OK || (found.res == CURLE_WRITE_ERROR && existing.tooLarge)
        || found.res == CURLE_FILESIZE_EXCEEDED) {
        // The same preset is already there, so nothing needs sending.
        if (existing.memory == bytes) {
            report([code](QDCURLHandleDelegate* d) { d->qdCurlHandleUploadSucceededWithCRC32(code); });
            return;
        }
        // A remote file that is only the beginning of ours is taken for an upload that was cut
        // short and is overwritten. If ours is ABCDEF, a remote ABC is replaced, while ABX belongs
        // to another preset and must be kept.
        if (existing.tooLarge || found.res == CURLE_FILESIZE_EXCEEDED || !bytes.startsWith(existing.memory)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(code), qPrintable(kQDCURLCodeTakenError));
            fail(kQDCURLCodeTakenError);
            return;
        }
    } else if (found.res == CURLE_ABORTED_BY_CALLBACK) {
        fail(kQDCURLCancelledError);
        return;
    } else if (found.res == CURLE_USE_SSL_FAILED) {
        fail(kQDCURLNoTLSError);
        return;
    } else if (!isMissingOnServer(found.res)) {
        // With any other error it is unknown whether the name is free, so nothing is sent that
        // could overwrite someone's file.
        fail(kQDCURLUploadError);
        return;
    }

    globalInit();
    Transfer t(remote, user, pass);
    if (!t.handle) {
        fail(kQDCURLUploadError);
        return;
    }
    UploadSource source{ &bytes };
    curl_easy_setopt(t.handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(t.handle, CURLOPT_READFUNCTION, onSend);
    curl_easy_setopt(t.handle, CURLOPT_READDATA, &source);
    // Tells libcurl in advance how many bytes onSend will deliver.
    curl_easy_setopt(t.handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
    const CURLcode res = t.perform();
    if (res == CURLE_ABORTED_BY_CALLBACK)
        fail(kQDCURLCancelledError);
    else if (res != CURLE_OK)
        fail(kQDCURLUploadError);
    else
        report([code](QDCURLHandleDelegate* d) { d->qdCurlHandleUploadSucceededWithCRC32(code); });
}

// Reports once, on the thread it runs on; the given Report decides where the delegate is called.
void runDownload(const QString& url, const QString& localPath, const QString& user, const QString& pass,
                 const Report& report)
{
    DownloadState state;
    state.file.setFileName(localPath);
    state.limit = kMaxSharedPresetFileBytes;
    const DownloadResult r = download(url, user, pass, state);
    if (r.failure.isEmpty()) {
        report([localPath](QDCURLHandleDelegate* d) { d->qdCurlHandleDownloadSucceededWithFileAtPath(localPath); });
        return;
    }
    // A cut or refused file is of no use to anyone.
    if (state.received > 0 || state.file.exists()) state.file.remove();
    const QString text = r.failure;
    report([text](QDCURLHandleDelegate* d) { d->qdCurlHandleDownloadFailedWithErrorString(text); });
}

// Queues an outcome to the main thread; dropped when the guard was given and has gone.
Report queuedReport(QDCURLHandleDelegate* delegate, QPointer<QObject> guard, bool hasGuard)
{
    // hasGuard is needed because an empty QPointer looks the same whether no guard was given or
    // the guard has been deleted. The test runs on the main thread at delivery, not when the
    // outcome is queued, so a delegate deleted in between is not called.
    return [delegate, guard, hasGuard](std::function<void(QDCURLHandleDelegate*)> call) {
        MainQueue::async([delegate, guard, hasGuard, call] {
            if (!delegate || (hasGuard && !guard)) return;
            call(delegate);
        });
    };
}

// Runs a transfer on a worker of its own, its outcome queued to the main thread.
std::shared_ptr<WorkerThread::State> onWorker(QDCURLHandleDelegate* delegate, QObject* guard,
                                              std::function<void(const Report&)> transfer)
{
    // The QPointer is made before the worker starts, while the caller still vouches for the guard.
    const Report report = queuedReport(delegate, QPointer<QObject>(guard), guard != nullptr);
    return WorkerThread::start([report, transfer] { transfer(report); });
}

} // namespace

// Answers with a copy, so a transfer keeps the values it began with when setTimeouts is called
// later.
QDCURLHandle::Timeouts QDCURLHandle::timeouts()
{
    std::lock_guard lock(g_timeoutsMutex);
    return g_timeouts;
}

void QDCURLHandle::setTimeouts(const Timeouts& t)
{
    std::lock_guard lock(g_timeoutsMutex);
    g_timeouts = t;
}

// Applies to transfers created afterwards. An empty path leaves libcurl with its default
// certificates.
void QDCURLHandle::setCertificateAuthorityFile(const QString& path)
{
    std::lock_guard lock(g_timeoutsMutex);
    g_caFile = QFile::encodeName(path);
}

// Blocks the caller for the whole transfer, yet the outcome is still queued to the main thread.
// There is no guard, so the delegate has to live until then.
void QDCURLHandle::uploadFileFromPath(const QString& path, const QString& toFTPDirectory, const QString& withUserName,
                                      const QString& andPassword, QDCURLHandleDelegate* completionDelegate)
{
    runUpload(path, toFTPDirectory, withUserName, andPassword, queuedReport(completionDelegate, nullptr, false));
}

// Unlike the blocking upload, this calls the delegate directly, on the caller's thread and before
// it returns.
void QDCURLHandle::downloadFileFromFTPPath(const QString& remoteURL, const QString& toFilePath,
                                           const QString& withUserName, const QString& andPassword,
                                           QDCURLHandleDelegate* completionDelegate)
{
    runDownload(remoteURL, toFilePath, withUserName, andPassword,
                [completionDelegate](std::function<void(QDCURLHandleDelegate*)> call) {
                    if (completionDelegate) call(completionDelegate);
                });
}

std::shared_ptr<WorkerThread::State> QDCURLHandle::startUpload(const QString& path, const QString& toFTPDirectory,
                                                                const QString& withUserName,
                                                                const QString& andPassword,
                                                                QDCURLHandleDelegate* completionDelegate,
                                                                QObject* guard)
{
    // The lambda copies the strings, since this method returns while the worker still needs them.
    // Setting cancelled in the returned state makes onProgress abort the transfer.
    return onWorker(completionDelegate, guard,
                    [=](const Report& report) { runUpload(path, toFTPDirectory, withUserName, andPassword, report); });
}

std::shared_ptr<WorkerThread::State> QDCURLHandle::startDownload(const QString& remoteURL, const QString& toFilePath,
                                                                  const QString& withUserName,
                                                                  const QString& andPassword,
                                                                  QDCURLHandleDelegate* completionDelegate,
                                                                  QObject* guard)
{
    // Works like startUpload; the texts are copied for the worker and the outcome reaches the
    // delegate on the main thread.
    return onWorker(completionDelegate, guard,
                    [=](const Report& report) { runDownload(remoteURL, toFilePath, withUserName, andPassword, report); });
}
