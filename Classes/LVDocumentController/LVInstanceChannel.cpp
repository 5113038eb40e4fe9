#include "LVDocumentController/LVInstanceChannel.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

LVInstanceChannel::LVInstanceChannel(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_peerUserId(::geteuid())
{
}

LVInstanceChannel::~LVInstanceChannel() = default;

QString LVInstanceChannel::defaultName()
{
    // Qt checks that the folder belongs to this user and nobody else can enter it; a shared
    // folder such as /tmp would let another user take the name first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return QString();
    return QDir(runtime).filePath("lumivane.socket");
}

QByteArray LVInstanceChannel::messageForFiles(const QStringList& files)
{
    QByteArray out;
    for (const QString& f : files) {
        out += QFileInfo(f).absoluteFilePath().toUtf8();
        out += '\n';
    }
    return out;
}

QStringList LVInstanceChannel::filesFromMessage(const QByteArray& message)
{
    const QStringList readable = QuillmereViewController::readableFileTypes();
    QStringList out;
    int lines = 0;
    for (const QByteArray& line : message.split('\n')) {
        if (++lines > kMaxPathsPerMessage) break;
        const QString path = QString::fromUtf8(line);
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) continue;
        // Only files that can be read as pictures: a folder, a device or a pipe named like a
        // picture would block or mislead the editor.
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable() || !readable.contains(info.suffix().toLower())) continue;
        out << QDir::cleanPath(path);
    }
    return out;
}

bool LVInstanceChannel::peerIsExpectedUser(qintptr descriptor) const
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return length == sizeof(peer) && peer.uid == m_peerUserId;
}

bool LVInstanceChannel::sendToRunningInstance(const QStringList& files, int timeoutMs) const
{
    if (m_name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Whoever listens there gets the paths only when it runs as this user.
    if (!peerIsExpectedUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    // An empty hand-over still tells the running editor to come forward.
    socket.write(messageForFiles(files) + "\n");
    socket.flush();
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool LVInstanceChannel::listen(std::function<void(const QStringList&)> onFiles)
{
    if (m_name.isEmpty()) return false;
    m_onFiles = std::move(onFiles);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &LVInstanceChannel::acceptConnections);
    }
    if (!m_relisten) {
        // The server closes itself for good when accepting fails (no file descriptors left); this
        // opens it again once that has passed.
        m_relisten = new QTimer(this);
        m_relisten->setInterval(m_relistenMs);
        connect(m_relisten, &QTimer::timeout, this, [this] {
            if (!m_server->isListening()) startListening();
        });
    }
    const bool listening = startListening();
    if (listening) m_relisten->start();
    return listening;
}

bool LVInstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

void LVInstanceChannel::setRelistenInterval(int ms)
{
    m_relistenMs = ms;
    if (m_relisten) m_relisten->setInterval(ms);
}

bool LVInstanceChannel::startListening()
{
    if (m_server->listen(m_name)) return true;
    // A socket left by an editor that crashed, or one that is not this user's: nobody of ours
    // answers on it, so it can go.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(300) && peerIsExpectedUser(probe.socketDescriptor())) return false;
    probe.abort();
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void LVInstanceChannel::acceptConnections()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections || !peerIsExpectedUser(s->socketDescriptor())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++m_connections;
        connect(s, &QObject::destroyed, this, [this] { --m_connections; });
        struct Reading {
            QByteArray buffer;
            bool refused = false;
        };
        auto reading = std::make_shared<Reading>();
        auto refuse = [s, reading] {
            reading->refused = true;
            s->abort();
        };
        QTimer::singleShot(m_idleTimeoutMs, s, refuse);
        connect(s, &QLocalSocket::readyRead, s, [s, reading, refuse] {
            reading->buffer.append(s->readAll());
            if (reading->buffer.size() > kMaxMessageBytes) refuse();
        });
        connect(s, &QLocalSocket::disconnected, s, [this, s, reading] {
            if (!reading->refused) reading->buffer.append(s->readAll());
            s->deleteLater();
            // A sender ends every message with an empty line; a connection that breaks off (or
            // sends nothing at all) hands nothing over.
            if (reading->refused || reading->buffer.size() > kMaxMessageBytes || !reading->buffer.endsWith('\n')) return;
            if (m_onFiles) m_onFiles(filesFromMessage(reading->buffer));
        });
    }
}
