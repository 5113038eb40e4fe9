#include "Sharing/HttpRequest.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace {
int g_defaultTimeout = 30000;

QByteArray formEncode(const QString& s)
{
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
    m_boundary = "----LumivaneForm" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

HttpRequest::~HttpRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QNetworkAccessManager* HttpRequest::networkAccessManager()
{
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager;
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return m;
    }();
    return manager;
}

int HttpRequest::defaultTimeout() { return g_defaultTimeout; }
void HttpRequest::setDefaultTimeout(int ms) { g_defaultTimeout = ms > 0 ? ms : 30000; }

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

void HttpRequest::buildBody() const
{
    if (m_built) return;
    m_built = true;
    m_body.clear();
    m_contentType.clear();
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
    if (m_done) return;
    m_done = true;
    if (m_idle) m_idle->stop();
    emit failed(this, HttpError{kind, description});
}

void HttpRequest::start()
{
    if (m_reply) return;
    m_done = m_cancelled = m_timedOut = false;
    m_status = 0;
    m_response.clear();
    m_sent = 0;
    if (m_url.scheme().compare("https", Qt::CaseInsensitive) != 0 || m_url.host().isEmpty()) {
        // Reported on the next turn, like every other outcome.
        QTimer::singleShot(0, this, [this] {
            fail(HttpError::Refused, QStringLiteral("Only secure (HTTPS) addresses are used: %1").arg(m_url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
        });
        return;
    }
    QUrl target = m_url;
    if ((m_method == "GET" || m_method == "DELETE") && !m_fields.isEmpty()) {
        QUrlQuery q(target);
        for (const auto& [name, value] : m_fields)
            q.addQueryItem(QString::fromLatin1(formEncode(name)), QString::fromLatin1(formEncode(value)));
        target.setQuery(q);
    }
    QNetworkRequest request(target);
    for (const auto& [name, value] : m_headers) request.setRawHeader(name, value);
    buildBody();
    if (!m_contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);

    QNetworkAccessManager* nam = networkAccessManager();
    if (m_method == "GET") m_reply = nam->get(request);
    else if (m_method == "POST") m_reply = nam->post(request, m_body);
    else if (m_method == "PUT") m_reply = nam->put(request, m_body);
    else if (m_method == "DELETE") m_reply = nam->deleteResource(request);
    else m_reply = nam->sendCustomRequest(request, m_method.toLatin1(), m_body);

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

    connect(m_reply, &QNetworkReply::uploadProgress, this, [this, timeout](qint64 sent, qint64 total) {
        m_idle->start(timeout);
        if (sent <= m_sent) return;
        m_sent = sent;
        emit bytesSentChanged(sent, total > 0 ? total : qint64(m_body.size()));
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, timeout] { m_idle->start(timeout); });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_reply;
        if (!reply) return;
        m_reply = nullptr;
        reply->deleteLater();
        if (m_idle) m_idle->stop();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_cancelled) return fail(HttpError::Cancelled, QStringLiteral("The request was cancelled"));
        if (m_timedOut) return fail(HttpError::Timeout, QStringLiteral("The request timed out"));
        if (!status.isValid()) return fail(HttpError::Network, reply->errorString());
        m_status = status.toInt();
        m_response = reply->readAll();
        m_done = true;
        emit finished(this);
    });
}

void HttpRequest::cancel()
{
    if (m_done) return;
    m_cancelled = true;
    if (m_reply) m_reply->abort();
    else fail(HttpError::Cancelled, QStringLiteral("The request was cancelled"));
}
