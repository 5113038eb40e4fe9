#pragma once
// One running editor per user: a second start hands its files to the first over a local socket
// in the user's private runtime folder, then ends. Both ends check that the other runs as the same
// user before anything is sent or taken.
#include <QObject>
#include <QStringList>
#include <functional>
#include <sys/types.h>

class QLocalServer;
class QTimer;

class LVInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMessageBytes = 1 << 20;
    // Paths beyond these in one message are ignored.
    static constexpr int kMaxPathsPerMessage = 256;
    // Connections beyond these are closed at once; a sender needs only one.
    static constexpr int kMaxConnections = 8;

    // `name` is the socket's path (tests); the default lies in the user's runtime folder.
    explicit LVInstanceChannel(const QString& name = defaultName(), QObject* parent = nullptr);
    ~LVInstanceChannel() override;
    // The socket in $XDG_RUNTIME_DIR (private to the user), or, without one, in a folder of the
    // user's cache folder that only the user can enter; empty when neither can be had, in which
    // case files are never handed over.
    static QString defaultName();

    // Hands `files` to a running editor; true when one of this user said it took them. Each wait
    // (connecting, writing, the answer) lasts at most `timeoutMs`.
    bool sendToRunningInstance(const QStringList& files, int timeoutMs = 5000) const;
    // Starts listening; `onFiles` receives each hand-over's absolute paths of picture files.
    // Listening is started again whenever the socket stops (when the editor ran out of file
    // descriptors, for one).
    bool listen(std::function<void(const QStringList&)> onFiles);
    bool isListening() const;
    // Connections not finished by then are closed unread.
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    void setRelistenInterval(int ms);
    int openConnections() const { return m_connections; }
    // The user whose peers are accepted: this process's own, but tests may name another.
    void setPeerUserId(uid_t uid) { m_peerUserId = uid; }

    // The absolute paths of a hand-over message that name readable, regular files with a picture
    // extension; at most kMaxPathsPerMessage lines are looked at.
    static QStringList filesFromMessage(const QByteArray& message);
    static QByteArray messageForFiles(const QStringList& files);

private:
    bool startListening();
    void acceptConnections();
    bool peerIsExpectedUser(qintptr descriptor) const;

    QString m_name;
    QLocalServer* m_server = nullptr;
    QTimer* m_relisten = nullptr;
    std::function<void(const QStringList&)> m_onFiles;
    int m_connections = 0;
    int m_idleTimeoutMs = 5000;
    int m_relistenMs = 1000;
    uid_t m_peerUserId;
};
