#include "LVDocumentController/LVInstanceChannel.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// What the running editor answers once it has taken a hand-over.
const QByteArray kAcknowledgement = QByteArrayLiteral("taken\n");

// A message is complete at its empty line: every path line ends with a newline, and one more ends
// the message (an empty hand-over is that newline alone).
bool isWholeMessage(const QByteArray& buffer)
{
    return buffer == "\n" || buffer.endsWith("\n\n");
}

// A folder of this user's own that nobody else can enter, made when missing; empty when the path
// is taken by something else.
QString privateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return QString();
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return QString();
    return path;
}
}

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
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        // No runtime folder (XDG_RUNTIME_DIR unset, and the shared fallback in /tmp taken by
        // another user): a folder in the user's own cache folder, which only the user can enter.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
        runtime = privateFolder(QDir(cache).filePath("lumivane-runtime"));
        if (runtime.isEmpty()) return QString();
    }
    const QString name = QDir(runtime).filePath("lumivane.socket");
    // A socket's path has a short limit; a longer one could not be listened on.
    if (QFile::encodeName(name).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return QString();
    return name;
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
    // Delivered only when the editor says it took the message: one that closes the connection
    // unread (too many connections held open by another program) has taken nothing.
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kAcknowledgement.size()) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs)) break;
        answer += socket.read(kAcknowledgement.size() - answer.size());
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return answer == kAcknowledgement;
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
            bool taken = false;
        };
        auto reading = std::make_shared<Reading>();
        auto refuse = [s, reading] {
            reading->refused = true;
            s->abort();
        };
        QTimer::singleShot(m_idleTimeoutMs, s, refuse);
        connect(s, &QLocalSocket::readyRead, s, [this, s, reading, refuse] {
            if (reading->refused || reading->taken) return;
            reading->buffer.append(s->readAll());
            if (reading->buffer.size() > kMaxMessageBytes) {
                refuse();
                return;
            }
            // A sender ends every message with an empty line; a connection that breaks off (or
            // sends nothing at all) hands nothing over.
            if (!isWholeMessage(reading->buffer)) return;
            reading->taken = true;
            const QStringList files = filesFromMessage(reading->buffer);
            s->write(kAcknowledgement);
            s->flush();
            s->disconnectFromServer();
            if (m_onFiles) m_onFiles(files);
        });
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
}
