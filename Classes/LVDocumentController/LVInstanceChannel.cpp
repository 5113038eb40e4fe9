#include "LVDocumentController/LVInstanceChannel.h"
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

LVInstanceChannel::LVInstanceChannel(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

LVInstanceChannel::~LVInstanceChannel() = default;

QString LVInstanceChannel::defaultName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QDir::home().dirName();
    return "lumivane-" + user;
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

bool LVInstanceChannel::sendToRunningInstance(const QStringList& files, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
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
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left by an editor that crashed: nobody answers on it, so it can go.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(300)) return false;
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, onFiles] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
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
