#pragma once
// One web request of a sharing panel: a GET, a form-encoded POST, or a multipart form POST with a
// file part, run asynchronously on the main thread with upload progress, a timeout of inactivity,
// a deadline for the whole exchange, a cap on the answer's size and cancellation. Only HTTPS
// addresses are accepted: nothing of a login or a picture travels in the clear.
//
// Redirects are followed to HTTPS addresses only. A request that carries credentials (any header
// whose name contains "Authorization") takes them along only to the same scheme, host and port;
// to another it goes without them, and not at all when its body would have to go too.
//
// Every HTTP answer, whatever its status, ends in finished(); failed() means that no answer came
// (refused connection, certificate, timeout, cancel).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct HttpFilePart {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray data;
};

struct HttpError {
    enum Kind { None, Network, Timeout, Cancelled, Refused, TooLarge };
    Kind kind = None;
    QString description;
    bool isCancelled() const { return kind == Cancelled; }
};

class HttpRequest : public QObject {
    Q_OBJECT
public:
    HttpRequest(const QString& method, const QUrl& url, QObject* parent = nullptr);
    ~HttpRequest() override;

    // The one network access of the sharing code.
    static QNetworkAccessManager* networkAccessManager();
    // Milliseconds without any transfer after which a request fails (30 s unless changed).
    static int defaultTimeout();
    static void setDefaultTimeout(int ms);
    // Milliseconds the whole exchange may take, however busy: 60 s plus one second for every
    // 16 KB of body, unless changed (0 restores that).
    static int defaultDeadline();
    static void setDefaultDeadline(int ms);

    // The largest answers expected: a token exchange, a JSON reply, an upload's answer.
    static constexpr qint64 kTokenAnswerBytes = 64 * 1024;
    static constexpr qint64 kJsonAnswerBytes = 1024 * 1024;
    static constexpr qint64 kUploadAnswerBytes = 256 * 1024;

    QString method() const { return m_method; }
    QUrl url() const { return m_url; }
    void setHeader(const QByteArray& name, const QByteArray& value);
    void addField(const QString& name, const QString& value);
    // Makes the body a multipart form; a part without a file name or type goes out as "file" and
    // "application/octet-stream".
    void setFile(const HttpFilePart& file);
    void setTimeout(int ms) { m_timeout = ms; }
    void setDeadline(int ms) { m_deadlineMs = ms; }
    // A longer answer fails the request as TooLarge; kJsonAnswerBytes unless set, or
    // kUploadAnswerBytes for a request with a file part.
    void setMaxResponseBytes(qint64 bytes) { m_maxResponse = bytes; }
    qint64 maxResponseBytes() const;

    // The length of the body as it will be sent.
    qint64 contentLength() const;
    QByteArray body() const;
    QByteArray contentType() const;

    void start();
    // Ends the request; it reports failed() with a cancellation.
    void cancel();
    bool isRunning() const { return !m_reply.isNull(); }

    int statusCode() const { return m_status; }
    QByteArray responseBody() const { return m_response; }
    qint64 bytesSent() const { return m_sent; }

signals:
    // Cumulative count of body bytes sent and the body's length.
    void bytesSentChanged(qint64 sent, qint64 total);
    void finished(HttpRequest* request);
    void failed(HttpRequest* request, const HttpError& error);

private:
    void buildBody() const;
    void fail(HttpError::Kind kind, const QString& description);
    void send(const QUrl& target);
    void replyFinished();
    // Follows the answer's redirect; false when the answer is none.
    bool followRedirect(QNetworkReply* reply, int status);

    QString m_method;
    QUrl m_url;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QList<QPair<QString, QString>> m_fields;
    bool m_hasFile = false;
    HttpFilePart m_file;
    int m_timeout = -1;
    mutable QByteArray m_body;
    mutable QByteArray m_contentType;
    mutable bool m_built = false;
    QByteArray m_boundary;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_idle = nullptr;
    QTimer* m_deadline = nullptr;
    int m_deadlineMs = -1;
    qint64 m_maxResponse = -1;
    QString m_sendMethod; // the method of the current hop: a 303 turns a POST into a GET
    bool m_sendBody = true;
    bool m_withCredentials = true;
    int m_redirects = 0;
    QUrl m_current;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_done = false;
    int m_status = 0;
    QByteArray m_response;
    qint64 m_sent = 0;
};
