#include "LVDocumentController/LVInstanceChannel.h"
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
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
    QStringList out;
    for (const QByteArray& line : message.split('\n')) {
        const QString path = QString::fromUtf8(line);
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) continue;
        if (QFileInfo::exists(path)) out << QDir::cleanPath(path);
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
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left by an editor that crashed, or one that is not this user's: nobody of ours
        // answers on it, so it can go.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(300) && peerIsExpectedUser(probe.socketDescriptor())) return false;
        probe.abort();
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, onFiles] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            if (!peerIsExpectedUser(s->socketDescriptor())) {
                s->abort();
                s->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QLocalSocket::readyRead, s, [s, buffer] {
                buffer->append(s->readAll());
                if (buffer->size() > kMaxMessageBytes) s->abort();
            });
            connect(s, &QLocalSocket::disconnected, s, [s, buffer, onFiles] {
                buffer->append(s->readAll());
                s->deleteLater();
                if (buffer->size() <= kMaxMessageBytes) onFiles(filesFromMessage(*buffer));
            });
        }
    });
    return true;
}
