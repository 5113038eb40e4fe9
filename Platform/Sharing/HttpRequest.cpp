/*
 * Sends one HTTPS request through Qt's network classes and reports a single outcome, by finished()
 * or failed(). start() resets the state of the run, builds the address and body, and calls send();
 * replyFinished() then delivers the answer, reports an error, or lets followRedirect() call send()
 * again. Timeouts, the size limit and cancel() share one path: each sets a flag and aborts the
 * reply, and replyFinished() reads the flags to tell why it ended. An HTTP error status counts as
 * an answer and arrives through finished().
 */
#include "Sharing/HttpRequest.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace {
int g_defaultTimeout = 30000;
int g_defaultDeadline = 0; // 0: from the body's length
constexpr int kMaxRedirects = 10;
const QString kNoAnswerInTime = QStringLiteral("The server did not answer in time");

bool isCredentialHeader(const QByteArray& name)
{
    // Matching part of the name also catches "Proxy-Authorization".
    return name.toLower().contains("authorization");
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // Port 443 stands in for a missing one, so an address with ":443" and the same one without it
    // have the same origin.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

QByteArray formEncode(const QString& s)
{
    // A space becomes %20, and "&", "=" and "+" are encoded too: "a b&c" gives "a%20b%26c". The
    // separators that join the pairs stay unambiguous.
    return QUrl::toPercentEncoding(s, QByteArray(), QByteArray());
}

// Quotes in a header parameter would end it early.
QByteArray headerSafe(const QString& s)
{
    QByteArray b = s.toUtf8();
    b.replace('"', "%22").replace('\r', "").replace('\n', "");
    return b;
}
}

HttpRequest::HttpRequest(const QString& method, const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_method(method.toUpper())
    , m_url(url)
{
    // Chosen once per request, so that contentType() and body() agree. The random part makes it
    // very unlikely that the file's data contains the boundary.
    m_boundary = "----LumivaneForm" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

HttpRequest::~HttpRequest()
{
    if (m_reply) {
        // Disconnecting comes first, because abort() makes the reply emit finished, which would
        // call replyFinished() on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QNetworkAccessManager* HttpRequest::networkAccessManager()
{
    // One manager serves all requests and is created on first use. It belongs to the thread of
    // that first call, and Qt allows its use only there.
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager;
        // Redirects are followed here, where it is known which headers may go along.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return manager;
}

int HttpRequest::defaultTimeout() { return g_defaultTimeout; }
// Zero or a negative value restores the 30 seconds.
void HttpRequest::setDefaultTimeout(int ms) { g_defaultTimeout = ms > 0 ? ms : 30000; }
int HttpRequest::defaultDeadline() { return g_defaultDeadline; }
void HttpRequest::setDefaultDeadline(int ms) { g_defaultDeadline = std::max(ms, 0); }

qint64 HttpRequest::maxResponseBytes() const
{
    if (m_maxResponse > 0) return m_maxResponse;
    return m_hasFile ? kUploadAnswerBytes : kJsonAnswerBytes;
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    m_headers.append({name, value});
}

void HttpRequest::addField(const QString& name, const QString& value)
{
    m_fields.append({name, value});
    m_built = false;
}

void HttpRequest::setFile(const HttpFilePart& file)
{
    m_file = file;
    if (m_file.fileName.isEmpty()) m_file.fileName = QStringLiteral("file");
    if (m_file.contentType.isEmpty()) m_file.contentType = QStringLiteral("application/octet-stream");
    m_hasFile = true;
    m_built = false;
}

// Built on first need and kept until addField() or setFile() clears m_built, so the length, the
// type and the body can be asked for before start().
void HttpRequest::buildBody() const
{
    if (m_built) return;
    m_built = true;
    m_body.clear();
    m_contentType.clear();
    // These methods send no body; start() puts their fields into the query.
    if (m_method == "GET" || m_method == "DELETE") return;
    if (m_hasFile) {
        m_contentType = "multipart/form-data; boundary=" + m_boundary;
        for (const auto& [name, value] : m_fields) {
            m_body += "--" + m_boundary + "\r\n";
            m_body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"\r\n\r\n";
            m_body += value.toUtf8() + "\r\n";
        }
        m_body += "--" + m_boundary + "\r\n";
        m_body += "Content-Disposition: form-data; name=\"" + headerSafe(m_file.name) + "\"; filename=\"" +
                  headerSafe(m_file.fileName) + "\"\r\n";
        m_body += "Content-Type: " + headerSafe(m_file.contentType) + "\r\n\r\n";
        m_body += m_file.data + "\r\n";
        m_body += "--" + m_boundary + "--\r\n";
    } else {
        m_contentType = "application/x-www-form-urlencoded";
        QList<QByteArray> pairs;
        for (const auto& [name, value] : m_fields) pairs << formEncode(name) + "=" + formEncode(value);
        m_body = pairs.join('&');
    }
}

qint64 HttpRequest::contentLength() const
{
    buildBody();
    return m_body.size();
}

QByteArray HttpRequest::body() const
{
    buildBody();
    return m_body;
}

QByteArray HttpRequest::contentType() const
{
    buildBody();
    return m_contentType;
}

void HttpRequest::fail(HttpError::Kind kind, const QString& description)
{
    // The first outcome wins; whatever comes later is dropped, so a listener hears of one end per
    // run.
    if (m_done) return;
    m_done = true;
    if (m_idle) m_idle->stop();
    if (m_deadline) m_deadline->stop();
    emit failed(this, HttpError{kind, description});
}

void HttpRequest::start()
{
    if (m_reply) return;
    m_done = m_cancelled = m_timedOut = m_tooLarge = false;
    m_status = 0;
    m_response.clear();
    m_sent = 0;
    m_redirects = 0;
    m_withCredentials = true;
    m_sendBody = true;
    m_sendMethod = m_method;
    if (m_url.scheme().compare("https", Qt::CaseInsensitive) != 0 || m_url.host().isEmpty()) {
        // Reported on the next turn, like every other outcome.
        QTimer::singleShot(0, this, [this] {
            fail(HttpError::Refused, QStringLiteral("Only secure (HTTPS) addresses are used: %1").arg(m_url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
        });
        return;
    }
    QUrl target = m_url;
    if ((m_method == "GET" || m_method == "DELETE") && !m_fields.isEmpty()) {
        // An existing query is kept and the fields are added to it. They are encoded beforehand,
        // so an "&" inside a value does not split it.
        QUrlQuery q(target);
        for (const auto& [name, value] : m_fields)
            q.addQueryItem(QString::fromLatin1(formEncode(name)), QString::fromLatin1(formEncode(value)));
        target.setQuery(q);
    }
    buildBody();
    if (!m_deadline) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] {
            // The flag must be set before abort(), because the reply can finish within that call
            // and replyFinished() reads the flag at once.
            m_timedOut = true;
            if (m_reply) m_reply->abort();
        });
    }
    // This limit covers the whole run, redirects included, while the idle timer covers only
    // silence. By default it is a minute plus a millisecond for every 16 bytes of body: 16,000,000
    // bytes allow 1,060,000 ms, about 18 minutes. The cap of an hour is reached at 56,640,000
    // bytes.
    const int deadline = m_deadlineMs > 0 ? m_deadlineMs
                         : g_defaultDeadline > 0 ? g_defaultDeadline
                                                 : int(std::min<qint64>(60000 + m_body.size() / 16, 3600000));
    m_deadline->start(deadline);
    send(target);
}

void HttpRequest::send(const QUrl& target)
{
    m_current = target;
    QNetworkRequest request(target);
    for (const auto& [name, value] : m_headers)
        if (m_withCredentials || !isCredentialHeader(name)) request.setRawHeader(name, value);
    // Set after the caller's headers, so the type that fits the built body replaces a Content-Type
    // given by setHeader().
    if (m_sendBody && !m_contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);
    const QByteArray body = m_sendBody ? m_body : QByteArray();

    QNetworkAccessManager* nam = networkAccessManager();
    if (m_sendMethod == "GET") m_reply = nam->get(request);
    else if (m_sendMethod == "POST") m_reply = nam->post(request, body);
    else if (m_sendMethod == "PUT") m_reply = nam->put(request, body);
    else if (m_sendMethod == "DELETE") m_reply = nam->deleteResource(request);
    else m_reply = nam->sendCustomRequest(request, m_sendMethod.toLatin1(), body);

    if (!m_idle) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        connect(m_idle, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply) m_reply->abort();
        });
    }
    const int timeout = m_timeout > 0 ? m_timeout : g_defaultTimeout;
    m_idle->start(timeout);

    const qint64 cap = maxResponseBytes();
    auto tooLarge = [this] {
        m_tooLarge = true;
        if (m_reply) m_reply->abort();
    };
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, cap, tooLarge] {
        // Refuses an oversized answer as soon as its headers announce it. Without a length the
        // header reads as 0 and passes, and the downloadProgress check counts the bytes instead.
        if (m_reply && m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) tooLarge();
    });
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this, timeout](qint64 sent, qint64 total) {
        m_idle->start(timeout);
        // m_sent is reset only in start(), so the reported progress does not fall back when a
        // redirect sends the body again.
        if (sent <= m_sent) return;
        m_sent = sent;
        emit bytesSentChanged(sent, total > 0 ? total : qint64(m_body.size()));
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, timeout, cap, tooLarge](qint64 received, qint64) {
        m_idle->start(timeout);
        if (received > cap) tooLarge();
    });
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::replyFinished);
}

void HttpRequest::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    // Cleared before anything is reported, so that send() or a new start() can put the next reply
    // here.
    m_reply = nullptr;
    reply->deleteLater();
    if (m_idle) m_idle->stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_cancelled) return fail(HttpError::Cancelled, QStringLiteral("The request was cancelled"));
    if (m_timedOut) return fail(HttpError::Timeout, kNoAnswerInTime);
    if (m_tooLarge)
        return fail(HttpError::TooLarge, QStringLiteral("The server's answer was larger than %1 KB").arg(maxResponseBytes() / 1024));
    // No status means that no HTTP answer came, such as after a failed connection.
    if (!status.isValid()) return fail(HttpError::Network, reply->errorString());
    if (followRedirect(reply, status.toInt())) return;
    if (m_done) return;
    m_status = status.toInt();
    m_response = reply->readAll();
    m_done = true;
    if (m_deadline) m_deadline->stop();
    emit finished(this);
}

// Returns true when the reply has been dealt with, by a new request or by a failure. False leaves
// it to be delivered as the answer, which includes a redirect status without a Location.
bool HttpRequest::followRedirect(QNetworkReply* reply, int status)
{
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty()) return false;
    // A relative Location is resolved against the address of this hop, not the first one: "c" from
    // "/a/b" leads to "/a/c".
    const QUrl next = m_current.resolved(QUrl::fromEncoded(location));
    if (++m_redirects > kMaxRedirects) {
        fail(HttpError::Network, QStringLiteral("The server redirected the request too often"));
        return true;
    }
    if (next.scheme().compare("https", Qt::CaseInsensitive) != 0 || next.host().isEmpty()) {
        fail(HttpError::Refused, QStringLiteral("The server redirected the request to an address that is not secure"));
        return true;
    }
    // 307 and 308 repeat the request as it was; the others ask for the address with a GET.
    const bool repeat = status == 307 || status == 308;
    const bool bodyGoes = repeat && m_sendBody && !m_body.isEmpty();
    bool carriesCredentials = false;
    for (const auto& header : m_headers)
        if (isCredentialHeader(header.first)) carriesCredentials = true;
    if (carriesCredentials && m_withCredentials && !sameOrigin(next, m_current)) {
        // What went with the credentials (a form with a password) does not go elsewhere either.
        if (bodyGoes) {
            fail(HttpError::Refused, QStringLiteral("The server redirected the request to another address"));
            return true;
        }
        // Stays off for the remaining hops, even if one leads back to the first server; only
        // start() turns it on again.
        m_withCredentials = false;
    }
    // m_method itself is left alone, so that a later start() sends the original request again.
    if (!repeat && m_sendMethod != "GET" && m_sendMethod != "HEAD") {
        m_sendMethod = QStringLiteral("GET");
        m_sendBody = false;
    }
    send(next);
    return true;
}

void HttpRequest::cancel()
{
    if (m_done) return;
    m_cancelled = true;
    // With a reply under way, the abort leads to replyFinished(), which reports the cancellation.
    // Without one nothing would finish, so it is reported here.
    if (m_reply) m_reply->abort();
    else fail(HttpError::Cancelled, QStringLiteral("The request was cancelled"));
}
