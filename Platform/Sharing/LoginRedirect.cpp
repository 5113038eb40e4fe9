/*
 * Runs a small HTTP listener on the loopback address to catch the browser's return from a login.
 * listen() has to succeed before callbackUrl() yields an address. Each connection's bytes go to
 * readRequest(), which collects them until the headers are complete, writes one answer and emits
 * the raw query if there is one. The progress of a connection is kept in dynamic properties of its
 * socket.
 */
#include "Sharing/LoginRedirect.h"
#include <QDesktopServices>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
std::function<bool(const QUrl&)>& opener()
{
    static std::function<bool(const QUrl&)> f;
    return f;
}

constexpr int kMaxRequestBytes = 16 * 1024;

// Shown in the browser after the redirect. A token in the fragment is sent back once as a query.
const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumivane</title>"
    "<script>if (location.hash.length > 1 && location.search.length == 0)"
    " location.replace(location.pathname + '?' + location.hash.substring(1));</script></head>"
    "<body style=\"font-family:sans-serif\"><p>You can close this page and return to Lumivane.</p></body></html>";
}

LoginRedirect::LoginRedirect(QObject* parent)
    : QObject(parent)
{
}

LoginRedirect::~LoginRedirect() = default;

bool LoginRedirect::listen()
{
    // A repeated call keeps the port, so an address already handed out stays valid.
    if (m_server && m_server->isListening()) return true;
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                // A client that never finishes its request is dropped.
                QTimer::singleShot(10000, s, [s] { s->abort(); });
                // Deleting the socket also cancels the timer above, which has it as its context.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
            }
        });
    }
    // Port 0 lets the system choose a free one; callbackUrl() reads it back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LoginRedirect::isListening() const { return m_server && m_server->isListening(); }

QUrl LoginRedirect::callbackUrl() const
{
    if (!isListening()) return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(m_server->serverPort()));
}

void LoginRedirect::readRequest(QTcpSocket* socket)
{
    // Bytes that come after the answer are ignored, so a connection causes one callback at most.
    if (socket->property("answered").toBool()) return;
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("buffer", buffer);
    // A request may arrive in pieces; it is parsed only once the blank line that ends the headers
    // is there.
    if (!buffer.contains("\r\n\r\n")) return;
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    QByteArray status = "200 OK";
    QByteArray query;
    bool deliver = false;
    if (requestLine.size() != 3 || requestLine[0] != "GET") status = "405 Method Not Allowed";
    else {
        const QByteArray target = requestLine[1];
        const int q = target.indexOf('?');
        const QByteArray path = q < 0 ? target : target.left(q);
        // "/callback?code=a" delivers "code=a". A bare "/callback" gets the page but emits
        // nothing; if the page finds a fragment, it comes back with a second request that has the
        // query.
        if (path != "/callback") status = "404 Not Found";
        else if (q >= 0) {
            query = target.mid(q + 1);
            deliver = !query.isEmpty();
        }
    }
    const QByteArray body = status.startsWith("200") ? QByteArray(kPage) : status;
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes only after the queued answer has been written, so the page is not cut off.
    socket->disconnectFromHost();
    if (deliver) emit callbackReceived(query);
}

bool LoginRedirect::openInBrowser(const QUrl& url)
{
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void LoginRedirect::setBrowserOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }
