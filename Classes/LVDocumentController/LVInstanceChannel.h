#pragma once
// One running editor per user: a second start hands its files to the first over a local socket
// that only the same user can open, then ends.
#include <QObject>
#include <QStringList>
#include <functional>

class QLocalServer;

class LVInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMessageBytes = 1 << 20;
    // `name` distinguishes channels (tests); the default is per user.
    explicit LVInstanceChannel(const QString& name = defaultName(), QObject* parent = nullptr);
    ~LVInstanceChannel() override;
    static QString defaultName();

    // Hands `files` to a running editor; true when one took them.
    bool sendToRunningInstance(const QStringList& files, int timeoutMs = 1500) const;
    // Starts listening; `onFiles` receives each hand-over's absolute, existing paths.
    bool listen(std::function<void(const QStringList&)> onFiles);

    // The absolute paths of a hand-over message that name existing files or folders.
    static QStringList filesFromMessage(const QByteArray& message);
    static QByteArray messageForFiles(const QStringList& files);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
