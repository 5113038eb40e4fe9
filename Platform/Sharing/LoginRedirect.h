#pragma once
// Where a browser login comes back to the application: a listener on the loopback interface
// whose address ("http://127.0.0.1:PORT/callback") is the redirect address of the login. The
// browser's request reaches it from this machine only; its query is handed over undecoded, so
// that the receiver splits it before decoding. An answer carried in the address's fragment
// (which a browser never sends) is moved into the query by the page the listener serves.
//
// Opening the user's browser goes through openInBrowser, which tests replace.
#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

class LoginRedirect : public QObject {
    Q_OBJECT
public:
    explicit LoginRedirect(QObject* parent = nullptr);
    ~LoginRedirect() override;

    // Starts listening (once); false when no loopback port can be opened.
    bool listen();
    bool isListening() const;
    // The redirect address to hand to the service; empty before listen().
    QUrl callbackUrl() const;

    // Opens the address in the user's default browser (or the installed replacement).
    static bool openInBrowser(const QUrl& url);
    static void setBrowserOpener(std::function<bool(const QUrl&)> opener);

signals:
    // The raw query of a request to the callback path (without "?"), as the browser sent it.
    void callbackReceived(const QByteArray& rawQuery);

private:
    void readRequest(QTcpSocket* socket);
    QTcpServer* m_server = nullptr;
};
