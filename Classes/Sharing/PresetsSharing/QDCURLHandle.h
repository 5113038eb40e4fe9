#pragma once
// Moves shared preset files between the application's folder and the exchange server over FTP
// with libcurl's easy interface: an upload that names the file by its code, and a download of
// one file by its code. Every call makes and frees its own transfer; none keeps state.
//
// A transfer that sends a password requires TLS (explicit, or implicit for ftps:// addresses):
// against a server that offers none it fails before the password goes out, unless the setting
// "kPresetExchangeAllowPlainFTP" allows plain FTP. Other transfers try TLS first. Every transfer
// gives up after the timeouts below, and stops early when the worker running it is cancelled.
#include "Foundation/WorkerThread.h"
#include <QObject>
#include <QString>
#include <memory>

class QDCURLHandleDelegate {
public:
    virtual ~QDCURLHandleDelegate() = default;
    virtual void qdCurlHandleUploadSucceededWithCRC32(const QString& code) { (void)code; }
    virtual void qdCurlHandleUploadFailedWithErrorString(const QString& text) { (void)text; }
    virtual void qdCurlHandleDownloadSucceededWithFileAtPath(const QString& path) { (void)path; }
    virtual void qdCurlHandleDownloadFailedWithErrorString(const QString& text) { (void)text; }
};

inline const QString kQDCURLFileOpenError = QStringLiteral("File open error");
inline const QString kQDCURLUploadError = QStringLiteral("CURL upload error");
// A different file already lies on the server under the upload's code.
inline const QString kQDCURLCodeTakenError
    = QStringLiteral("Another preset is already stored under this code on the server");
inline const QString kQDCURLEmptyFileError = QStringLiteral("The file on the server is empty");
inline const QString kQDCURLFileTooLargeError = QStringLiteral("The file on the server is larger than 1 MB");
inline const QString kQDCURLCancelledError = QStringLiteral("The transfer was cancelled");
inline const QString kQDCURLNoTLSError
    = QStringLiteral("The exchange server offers no secure (TLS) connection: the password was not sent");

class QDCURLHandle {
public:
    struct Timeouts {
        long connectSeconds = 15; // reaching the server
        long responseSeconds = 20; // any one answer of the server
        long stallSeconds = 20; // no byte moving
        long totalSeconds = 120; // the whole transfer
    };
    static Timeouts timeouts();
    static void setTimeouts(const Timeouts& t);
    // A PEM file of certificate authorities trusted instead of the system's (empty: the system's).
    static void setCertificateAuthorityFile(const QString& path);

    // Uploads the file under its code, on the calling thread; the outcome is queued to the main
    // thread for the delegate. An older file under the same code is kept and reported unless it
    // holds the same bytes (nothing to do) or the start of them (an upload that was cut; replaced).
    static void uploadFileFromPath(const QString& path, const QString& toFTPDirectory, const QString& withUserName,
                                   const QString& andPassword, QDCURLHandleDelegate* completionDelegate);
    // Downloads one file to `toFilePath` on the calling thread and tells the delegate there,
    // before it returns. A file larger than 1 MB or an empty one is a failure; a failed transfer
    // leaves no local file.
    static void downloadFileFromFTPPath(const QString& remoteURL, const QString& toFilePath,
                                        const QString& withUserName, const QString& andPassword,
                                        QDCURLHandleDelegate* completionDelegate);

    // The same on a worker thread of their own, outcomes queued to the main thread (dropped when
    // `guard` has gone). The answer cancels the transfer.
    static std::shared_ptr<WorkerThread::State> startUpload(const QString& path, const QString& toFTPDirectory,
                                                             const QString& withUserName, const QString& andPassword,
                                                             QDCURLHandleDelegate* completionDelegate, QObject* guard);
    static std::shared_ptr<WorkerThread::State> startDownload(const QString& remoteURL, const QString& toFilePath,
                                                               const QString& withUserName, const QString& andPassword,
                                                               QDCURLHandleDelegate* completionDelegate, QObject* guard);
};
