#pragma once
// The OAuth 1.0a login of Tumblr and Flickr: a request token, the user's browser on the service's
// authorisation page, the browser's return to the loopback redirect, and the access token. The
// return is taken only while this login waits for it, only for the request token it asked for,
// and only with a verifier; anything else is refused and changes nothing.
#include "Sharing/OAuth1.h"
#include <QMap>
#include <QObject>
#include <QUrl>
#include <memory>

class HttpRequest;
class LoginRedirect;

class OAuth1BrowserLogin : public QObject {
    Q_OBJECT
public:
    struct Endpoints {
        QString method = QStringLiteral("POST");
        QUrl requestToken;
        QUrl authorize;
        QUrl accessToken;
        // Added to the authorisation page's address after the token ("perms" = "write").
        QList<QPair<QString, QString>> authorizeParameters;
        int timeoutMs = 0;
    };
    OAuth1BrowserLogin(const Endpoints& endpoints, const OAuth1Credentials& consumer, QObject* parent = nullptr);
    ~OAuth1BrowserLogin() override;

    void start();
    void cancel();
    // Waiting for the browser to come back.
    bool isWaitingForBrowser() const { return m_state == WaitingForBrowser; }
    QUrl callbackUrl() const;
    // The browser's return, as the loopback redirect delivers it.
    void handleCallback(const QByteArray& rawQuery);

signals:
    void browserOpened(const QUrl& url);
    void requestTokenFailed(const QString& why);
    // `loginEnded`: the return closed this login (no verifier); else it was ignored.
    void callbackRefused(const QString& why, bool loginEnded);
    void exchangeStarted();
    void accessTokenReceived(const QString& token, const QString& secret, const QMap<QString, QString>& answer);
    void accessTokenFailed(const QString& why);

private:
    enum State { Idle, RequestingToken, WaitingForBrowser, Exchanging };
    void tokenRequest(const QUrl& url, const OAuth1Credentials& credentials, const OAuth1::Parameters& extra,
                      std::function<void(const QMap<QString, QString>&)> done, std::function<void(const QString&)> failed);

    Endpoints m_endpoints;
    OAuth1Credentials m_consumer;
    OAuth1Credentials m_request;
    State m_state = Idle;
    std::unique_ptr<LoginRedirect> m_redirect;
    std::unique_ptr<HttpRequest> m_http;
};
