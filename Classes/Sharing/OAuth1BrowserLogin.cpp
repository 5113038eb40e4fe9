/*
 * Runs a three-legged login as a small state machine: start() opens the loopback redirect and asks
 * for a request token, its answer opens the browser, and handleCallback() trades the returned
 * verifier for the access token. Both token calls go through tokenRequest(), which holds one
 * request at a time in m_http. m_state decides whether a browser return is taken, and m_request
 * carries the request token and its secret from the first call to the second.
 */
#include "Sharing/OAuth1BrowserLogin.h"
#include "Sharing/CallbackURL.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/LoginRedirect.h"

OAuth1BrowserLogin::OAuth1BrowserLogin(const Endpoints& endpoints, const OAuth1Credentials& consumer, QObject* parent)
    : QObject(parent)
    , m_endpoints(endpoints)
    , m_consumer{consumer.consumerKey, consumer.consumerSecret, {}, {}}
{
}

OAuth1BrowserLogin::~OAuth1BrowserLogin() = default;

QUrl OAuth1BrowserLogin::callbackUrl() const
{
    return m_redirect ? m_redirect->callbackUrl() : QUrl();
}

void OAuth1BrowserLogin::cancel()
{
    // The redirect object is kept, so a browser return may still arrive; the Idle state makes
    // handleCallback refuse it.
    m_http.reset();
    m_state = Idle;
    m_request = {};
}

void OAuth1BrowserLogin::tokenRequest(const QUrl& url, const OAuth1Credentials& credentials, const OAuth1::Parameters& extra,
                                      std::function<void(const QMap<QString, QString>&)> done,
                                      std::function<void(const QString&)> failed)
{
    // Replacing the pointer destroys the previous request, so a new token call also drops one
    // still under way.
    m_http = std::make_unique<HttpRequest>(m_endpoints.method, url);
    // Zero leaves the request's own timeout untouched.
    if (m_endpoints.timeoutMs > 0) m_http->setTimeout(m_endpoints.timeoutMs);
    m_http->setMaxResponseBytes(HttpRequest::kTokenAnswerBytes);
    m_http->setHeader("Authorization", OAuth1::authorizationHeader(m_endpoints.method, url, {}, credentials, extra));
    connect(m_http.get(), &HttpRequest::finished, this, [done, failed](HttpRequest* r) {
        const auto answer = OAuth1::parseFormAnswer(r->responseBody());
        // Status 200 alone is not enough: both token fields must be non-empty, so `done` can use
        // them without checking again.
        if (r->statusCode() != 200 || answer.value("oauth_token").isEmpty() || answer.value("oauth_token_secret").isEmpty())
            failed(QStringLiteral("The service refused the login (HTTP %1)").arg(r->statusCode()));
        else
            done(answer);
    });
    connect(m_http.get(), &HttpRequest::failed, this, [failed](HttpRequest*, const HttpError& e) { failed(e.description); });
    m_http->start();
}

void OAuth1BrowserLogin::start()
{
    if (!m_redirect) {
        m_redirect = std::make_unique<LoginRedirect>();
        connect(m_redirect.get(), &LoginRedirect::callbackReceived, this, &OAuth1BrowserLogin::handleCallback);
    }
    if (!m_redirect->listen()) {
        emit requestTokenFailed(QStringLiteral("No local port could be opened for the login"));
        return;
    }
    m_state = RequestingToken;
    // Forgets the token of an earlier attempt when a login is started again.
    m_request = {};
    const OAuth1::Parameters extra{{"oauth_callback", m_redirect->callbackUrl().toString()}};
    tokenRequest(
        m_endpoints.requestToken, m_consumer, extra,
        [this](const QMap<QString, QString>& answer) {
            // The exchange is signed with the consumer's secret and the request token's secret
            // together, so m_request starts as a copy of the consumer.
            m_request = m_consumer;
            m_request.token = answer.value("oauth_token");
            m_request.tokenSecret = answer.value("oauth_token_secret");
            // Set before the browser opens, so that even a very quick return finds the login
            // waiting.
            m_state = WaitingForBrowser;
            QList<QPair<QString, QString>> p{{"oauth_token", m_request.token}};
            p += m_endpoints.authorizeParameters;
            const QUrl page = CallbackURL::urlByAddingParameters(m_endpoints.authorize, p);
            LoginRedirect::openInBrowser(page);
            emit browserOpened(page);
        },
        [this](const QString& why) {
            m_state = Idle;
            emit requestTokenFailed(why);
        });
}

void OAuth1BrowserLogin::handleCallback(const QByteArray& rawQuery)
{
    if (m_state != WaitingForBrowser) {
        emit callbackRefused(QStringLiteral("No login is waiting for the browser"), false);
        return;
    }
    const QMap<QString, QString> p = CallbackURL::ExtractURLQueryParameter(rawQuery);
    // Compared before the verifier is looked for: a stray return with another token, or none,
    // leaves the login waiting, while one with the right token and no verifier ends it. The stored
    // token is non-empty here, so a missing one cannot match.
    if (p.value("oauth_token") != m_request.token) {
        emit callbackRefused(QStringLiteral("The browser returned another login's token"), false);
        return;
    }
    const auto parsed = CallbackURL::extractFromCallbackQuery(rawQuery);
    if (!parsed) {
        // A refused authorisation comes back without a verifier: the login ends here.
        m_state = Idle;
        emit callbackRefused(QStringLiteral("The browser returned no verifier"), true);
        return;
    }
    // Leaving the waiting state first means that a second return, such as a reloaded page, is
    // refused and starts no second exchange.
    m_state = Exchanging;
    emit exchangeStarted();
    tokenRequest(
        m_endpoints.accessToken, m_request, {{"oauth_verifier", parsed->verifier}},
        [this](const QMap<QString, QString>& answer) {
            m_state = Idle;
            m_request = {};
            emit accessTokenReceived(answer.value("oauth_token"), answer.value("oauth_token_secret"), answer);
        },
        [this](const QString& why) {
            m_state = Idle;
            emit accessTokenFailed(why);
        });
}
