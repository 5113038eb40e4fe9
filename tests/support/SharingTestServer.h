/*
 * Bytes from each accepted connection gather in a buffer for that socket until the headers and the
 * announced body are complete. The request is then parsed, recorded and passed to the handler,
 * whose Response selects a normal answer, a dripped one, silence or a dropped connection. A
 * connection serves one request, since answers announce Connection: close. The OAuth functions
 * stand apart from the server: a handler can feed them the query and form fields of a Request.
 * Certificate and key are made once per process in a temporary folder that every Server shares, so
 * each path that reads them first makes sure they exist.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 for the sharing tests, with a self-signed certificate that
// the test process trusts. It parses each request (headers, form and multipart bodies), checks
// OAuth 1.0a signatures with its own implementation of the protocol, and answers through a
// handler; it can also hold a request without answering (timeouts) or drop it.
#include <QCryptographicHash>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageAuthenticationCode>
#include <QMultiMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace TestHttps {

struct FilePart {
    QString name, fileName, contentType;
    QByteArray data;
};

struct Request {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QByteArray path;
    QByteArray rawQuery;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QMultiMap<QString, QString> fields;     // form fields (url-encoded or multipart text parts)
    QList<FilePart> files;
    // Splits each pair at its first '=', so a value may itself contain one; pairs without '=' or
    // with an empty name are skipped. '+' turns into a space before percent-decoding, which keeps
    // an encoded plus intact: "a=1+2%2B3" gives a = "1 2+3".
    QMultiMap<QString, QString> query() const
    {
        QMultiMap<QString, QString> out;
        for (const QByteArray& pair : rawQuery.split('&')) {
            const int eq = pair.indexOf('=');
            if (eq <= 0) continue;
            QByteArray k = pair.left(eq), v = pair.mid(eq + 1);
            out.insert(QUrl::fromPercentEncoding(k.replace('+', ' ')), QUrl::fromPercentEncoding(v.replace('+', ' ')));
        }
        return out;
    }
    // Lowers the name to match the stored keys; an absent header gives an empty value.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// The defaults make a plain 200 JSON answer. When several modes are set, hang wins over drop, and
// drop over dripMs.
struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Answer nothing and keep the connection open (a server that hangs).
    bool hang = false;
    // Close the connection without an answer.
    bool drop = false;
    // Further header lines ("Location", "Set-Cookie").
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // Send the body one byte at a time, this many milliseconds apart (a server that drips).
    int dripMs = 0;
};

// ---- OAuth 1.0a as a service checks it (RFC 5849), independent of the client's code.
inline QByteArray enc(const QString& s) { return QUrl::toPercentEncoding(s, QByteArray(), QByteArray()); }

// Returns an empty map for any other scheme. Splitting at commas works because a comma inside a
// percent-encoded value is written %2C; surrounding quotes are removed before decoding.
inline QMap<QString, QString> parseAuthorization(const QByteArray& header)
{
    QMap<QString, QString> out;
    if (!header.startsWith("OAuth ")) return out;
    for (QByteArray part : header.mid(6).split(',')) {
        part = part.trimmed();
        const int eq = part.indexOf('=');
        if (eq <= 0) continue;
        QByteArray v = part.mid(eq + 1);
        if (v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        out.insert(QUrl::fromPercentEncoding(part.left(eq)), QUrl::fromPercentEncoding(v));
    }
    return out;
}

// The signature a service computes for a request: `baseUrl` without query, all parameters
// (query, signed body fields and the oauth_* ones except the signature and realm).
inline QByteArray expectedSignature(const QByteArray& method, const QString& baseUrl, QMultiMap<QString, QString> params,
                                    const QString& consumerSecret, const QString& tokenSecret)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    // Encoding comes before sorting because the protocol orders parameters by their encoded bytes,
    // by name and then by value.
    for (auto it = params.begin(); it != params.end(); ++it) encoded.append({enc(it.key()), enc(it.value())});
    std::sort(encoded.begin(), encoded.end());
    QList<QByteArray> pairs;
    for (const auto& [k, v] : encoded) pairs << k + "=" + v;
    // The joined parameters are encoded a second time as one piece: a = "x y" and b = "2" join to
    // a=x%20y&b=2 and enter the base string as a%3Dx%2520y%26b%3D2.
    const QByteArray base = method.toUpper() + "&" + enc(baseUrl) + "&" + enc(QString::fromLatin1(pairs.join('&')));
    // The '&' stays even when the token secret is empty, as in a request made before any token
    // exists.
    const QByteArray key = enc(consumerSecret) + "&" + enc(tokenSecret);
    return QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
}

// `why` names the first check that failed, and `oauth` holds the parsed parameters even then, so a
// test can inspect them.
struct OAuthCheck {
    bool ok = false;
    QString why;
    QMap<QString, QString> oauth;
};

// Checks the request's Authorization header (or `header` when given, for OAuth Echo) against
// the secrets; `signedBody` is whether the form fields are part of the signature.
inline OAuthCheck checkOAuth(const QByteArray& method, const QString& baseUrl, const QMultiMap<QString, QString>& queryAndBody,
                             const QByteArray& header, const QString& consumerKey, const QString& consumerSecret,
                             const QString& token, const QString& tokenSecret)
{
    OAuthCheck c;
    c.oauth = parseAuthorization(header);
    // The comma operator sets `why` and then returns `c`, leaving `ok` false.
    if (c.oauth.value("oauth_consumer_key") != consumerKey) return c.why = "consumer key", c;
    if (c.oauth.value("oauth_signature_method") != "HMAC-SHA1") return c.why = "method", c;
    if (c.oauth.value("oauth_nonce").size() < 8) return c.why = "nonce", c;
    // A header without oauth_token passes when `token` is empty, which suits the step that asks
    // for a first token.
    if (c.oauth.value("oauth_token") != token) return c.why = "token " + c.oauth.value("oauth_token"), c;
    // Works on a copy to which the oauth_* values are added; the signature is left out because it
    // cannot cover itself.
    QMultiMap<QString, QString> params = queryAndBody;
    for (auto it = c.oauth.begin(); it != c.oauth.end(); ++it)
        if (it.key() != "oauth_signature" && it.key() != "realm") params.insert(it.key(), it.value());
    const QByteArray expected = expectedSignature(method, baseUrl, params, consumerSecret, tokenSecret);
    if (expected != c.oauth.value("oauth_signature").toLatin1()) return c.why = "signature", c;
    c.ok = true;
    return c;
}

// ---- The server.
class Server : public QObject {
public:
    using Handler = std::function<Response(const Request&)>;

    Server()
    {
        // Has to come first, as certificate() and key() read the files it makes.
        ensureCertificate();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(certificate());
        conf.setPrivateKey(key());
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto* ssl = static_cast<QSslSocket*>(s);
                QObject::connect(ssl, &QSslSocket::disconnected, ssl, &QObject::deleteLater);
                QObject::connect(ssl, &QSslSocket::readyRead, this, [this, ssl] { read(ssl); });
            }
        });
        // Port 0 lets the system pick a free port, which base() reports, so servers can run side
        // by side.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~Server() override
    {
        // Entries are null once their socket has been deleted after disconnecting.
        for (QSslSocket* s : m_hanging)
            if (s) s->abort();
    }

    void setHandler(Handler h) { m_handler = std::move(h); }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QList<Request>& requests() const { return m_requests; }
    // Matches the exact path without its query and returns copies in order of arrival.
    QList<Request> requestsTo(const QByteArray& path) const
    {
        QList<Request> out;
        for (const Request& r : m_requests)
            if (r.path == path) out << r;
        return out;
    }

    // The test certificate and its key, as PEM files (made on first use).
    static QString certificateFile()
    {
        ensureCertificate();
        return dir().filePath("cert.pem");
    }
    static QString keyFile()
    {
        ensureCertificate();
        return dir().filePath("key.pem");
    }

    // Trusts the test certificate in this process (before the first request).
    static void trustCertificate()
    {
        ensureCertificate();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(conf);
    }

private:
    static QTemporaryDir& dir()
    {
        static QTemporaryDir d;
        return d;
    }
    static void ensureCertificate()
    {
        static bool made = [] {
            QProcess p;
            p.setWorkingDirectory(dir().path());
            p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
            p.waitForFinished(60000);
            return p.exitCode() == 0;
        }();
        (void)made;
    }
    static QSslCertificate certificate()
    {
        QFile f(dir().filePath("cert.pem"));
        f.open(QIODevice::ReadOnly);
        return QSslCertificate(f.readAll());
    }
    static QSslKey key()
    {
        QFile f(dir().filePath("key.pem"));
        f.open(QIODevice::ReadOnly);
        // The algorithm must agree with the rsa:2048 key requested from openssl.
        return QSslKey(f.readAll(), QSsl::Rsa);
    }

    // Runs whenever bytes arrive and starts parsing afresh from the buffer, returning early until
    // the request is whole.
    void read(QSslSocket* s)
    {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        Request r;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        const int q = r.target.indexOf('?');
        r.path = q < 0 ? r.target : r.target.left(q);
        r.rawQuery = q < 0 ? QByteArray() : r.target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing length counts as 0, so a GET is complete at the end of its headers.
        const qsizetype length = r.headers.value("content-length").toLongLong();
        // The 4 is the blank-line separator: with headerEnd 100 and length 20, 124 bytes are
        // needed.
        if (buf.size() < headerEnd + 4 + length) return;
        r.body = buf.mid(headerEnd + 4, length);
        // Ends the life of `buf`, which refers into this hash; the body has already been copied
        // out.
        m_buffers.remove(s);
        parseBody(r);
        // Recorded before the handler runs, so requests() already includes the current one there.
        m_requests << r;
        const Response answer = m_handler ? m_handler(r) : Response{404, "{}"};
        if (answer.hang) {
            m_hanging << s;
            return;
        }
        if (answer.drop) {
            s->abort();
            return;
        }
        // Content-Length gives the full body size even for a dripped answer, so the client keeps
        // waiting for the rest.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " + answer.contentType +
                          "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
        s->write(head + "\r\n");
        if (answer.dripMs > 0) {
            m_hanging << s;
            // Being a child of the socket, the timer goes away with it if the client leaves early.
            auto* timer = new QTimer(s);
            auto left = std::make_shared<QByteArray>(answer.body);
            QObject::connect(timer, &QTimer::timeout, s, [s, timer, left] {
                // Closes one tick after the last byte: 3 bytes at 100 ms end at about 400 ms.
                if (left->isEmpty()) {
                    timer->stop();
                    s->disconnectFromHost();
                    return;
                }
                s->write(left->left(1));
                left->remove(0, 1);
            });
            timer->start(answer.dripMs);
            return;
        }
        s->write(answer.body);
        s->disconnectFromHost();
    }

    // Fills `fields` and `files` for the two form types; any other body stays only in `body`.
    static void parseBody(Request& r)
    {
        const QByteArray type = r.header("content-type");
        if (type.startsWith("application/x-www-form-urlencoded")) {
            // Borrows query() because a url-encoded body has the same syntax as a query string.
            Request tmp;
            tmp.rawQuery = r.body;
            r.fields = tmp.query();
        } else if (type.startsWith("multipart/form-data")) {
            const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
            int pos = 0;
            while (true) {
                const int start = r.body.indexOf(boundary, pos);
                if (start < 0) break;
                // Skips the line break after the boundary; two dashes there instead mark the
                // closing boundary.
                const int headStart = start + boundary.size() + 2;
                if (r.body.mid(start + boundary.size(), 2) == "--") break;
                const int headEnd = r.body.indexOf("\r\n\r\n", headStart);
                const int next = r.body.indexOf("\r\n" + boundary, headEnd);
                if (headEnd < 0 || next < 0) break;
                const QByteArray head = r.body.mid(headStart, headEnd - headStart);
                // Stops before the line break that belongs to the next boundary, so binary data
                // keeps its exact length.
                const QByteArray data = r.body.mid(headEnd + 4, next - headEnd - 4);
                auto attr = [&head](const QByteArray& name) {
                    // Takes the first match, so `name` has to stand before `filename` in the
                    // part's header.
                    const int i = head.indexOf(name + "=\"");
                    if (i < 0) return QByteArray();
                    const int from = i + name.size() + 2;
                    return head.mid(from, head.indexOf('"', from) - from);
                };
                QByteArray contentType;
                for (const QByteArray& l : head.split('\n'))
                    if (l.toLower().startsWith("content-type:")) contentType = l.mid(13).trimmed();
                // A file name makes the part a file with raw bytes; otherwise it is a text field
                // read as UTF-8.
                if (head.contains("filename=\"")) r.files << FilePart{attr("name"), attr("filename"), contentType, data};
                else r.fields.insert(QString::fromUtf8(attr("name")), QString::fromUtf8(data));
                // Moves past the line break so the next search starts right at the boundary.
                pos = next + 2;
            }
        }
    }

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    // Bytes of requests not yet complete, by socket.
    QHash<QSslSocket*, QByteArray> m_buffers;
    // Sockets left open on purpose, hanging or dripping, for the destructor to abort.
    QList<QPointer<QSslSocket>> m_hanging;
};
}
