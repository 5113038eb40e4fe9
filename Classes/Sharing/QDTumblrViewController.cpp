/*
 * Logs in to Tumblr, reads the account's blogs and posts the picture with its caption to the
 * chosen one. run() uses the stored token pair or, without one, the browser login; both ways meet
 * in _getUserInfo(), whose answer fills _blogs. chosenBlogIndex() works out the choice from the
 * token, _blogs and the stored row, and the chooser's title, canUpload() and the upload address
 * all depend on it. The blog request and the upload share _activeRequest, so starting one destroys
 * the other's request object.
 */
#include "Sharing/QDTumblrViewController.h"
#include "Additional/Controls/QDButton.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/CallbackURL.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/Keychain.h"
#include "Sharing/OAuth1BrowserLogin.h"
#include "Sharing/SharingPicture.h"
#include "Sharing/SharingSettings.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace {
// The realm for the signed headers is the API base address with its path replaced: a base ending
// in /api gives the same host with just /. Both signed requests must use it.
QString apiRealm()
{
    QUrl realm = SharingSettings::url(SharingSettings::kTumblrAPIBaseURL);
    realm.setPath("/");
    return realm.toString();
}
}

QDTumblrViewController::QDTumblrViewController(QObject* parent)
    : QObject(parent)
{
    // Only the consumer pair is set here. The token pair stays empty until run() or the browser
    // login fills it, and an empty token is what isLoggedIn() and chosenBlogIndex() take for
    // logged out.
    accessToken.consumerKey = SharingSettings::value(SharingSettings::kTumblrConsumerKey);
    accessToken.consumerSecret = SharingSettings::value(SharingSettings::kTumblrConsumerSecret);
}

QDTumblrViewController::~QDTumblrViewController()
{
    // The request goes first, so its handlers can't run while the panel is taken down, and the
    // list goes before m_view because it was built on a button inside it. m_view is a QPointer: if
    // the widget is already gone, this deletes null, which does nothing.
    _activeRequest.reset();
    m_blogList.reset();
    delete m_view;
}

OAuth1Credentials QDTumblrViewController::credentials() const { return accessToken; }

QWidget* QDTumblrViewController::view()
{
    if (m_view) return m_view;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("tumblrPanel"));
    m_view->resize(kViewWidth, kViewHeight);
    m_status = SharingText::makeLabel(QString(), m_view, 14);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setGeometry(27, 10, 560, 40);
    m_status->setWordWrap(true);
    SharingText::makeLabel(QStringLiteral("Blog:"), m_view, 14)->setGeometry(27, 60, 120, 30);
    _blogComboBox = new QDButton(m_view);
    _blogComboBox->setObjectName(QStringLiteral("blogComboBox"));
    {
        // This button is made only to copy its style sheet and font to the QDButton. It gets no
        // parent, so it has to be deleted by hand.
        QPushButton* look = SharingText::makeChooserButton(nullptr);
        _blogComboBox->setStyleSheet(look->styleSheet());
        _blogComboBox->setFont(look->font());
        delete look;
    }
    _blogComboBox->setFocusPolicy(Qt::NoFocus);
    _blogComboBox->setGeometry(157, 60, 300, 30);
    _blogComboBox->setEnabled(false);
    connect(_blogComboBox, &QPushButton::clicked, this, &QDTumblrViewController::buttonBlogClick);
    SharingText::makeLabel(QStringLiteral("Caption:"), m_view, 14)->setGeometry(27, 105, 120, 28);
    captionTextField_ = new LVTextView(QRect(157, 105, 400, 28), m_view);
    captionTextField_->setObjectName(QStringLiteral("captionTextField"));
    captionTextField_->setStyle(3);
    captionTextField_->setText(SharingText::text(QStringLiteral("kStringTumblrImageUploadText")));

    ChoiceList::Options options;
    // The rows are read from _blogs at the time of the call, so the list needs no update after a
    // login. They keep the order of _blogs, which lets the stored row number serve as an index
    // into it.
    options.rows = [this] {
        QStringList rows;
        for (const QVariantMap& b : _blogs) rows << b.value("blogTitle").toString();
        return rows;
    };
    options.storageKey = kBlogsPopoverSelectedCellKey;
    options.fontPixelSize = 13;
    // The row argument is ignored: updateComboBoxController() reads the choice back from the
    // stored key, so the list must have written it before calling this.
    options.picked = [this](int64_t) {
        updateComboBoxController();
        m_blogList->close();
    };
    m_blogList = std::make_unique<ChoiceList>(_blogComboBox, options);
    updateComboBoxController();
    return m_view;
}

void QDTumblrViewController::setStatus(const QString& text)
{
    // Builds the panel if needed, because m_status doesn't exist before that.
    view();
    m_status->setText(text);
}

void QDTumblrViewController::run()
{
    view();
    setStatus(QStringLiteral("Connecting to Tumblr..."));
    // An empty key means that no login is stored. A stored pair is used without a check here; if
    // Tumblr no longer accepts it, _getUserInfo() finds out through a 401.
    SharingText::readStoredToken(kTumblrTokenKeyItem, kTumblrTokenSecretItem, this, [this](const QString& key, const QString& secret) {
        if (key.isEmpty()) return getRequestToken();
        accessToken.token = key;
        accessToken.tokenSecret = secret;
        _getUserInfo();
    });
}

void QDTumblrViewController::getRequestToken()
{
    OAuth1BrowserLogin::Endpoints e;
    e.method = QStringLiteral("POST");
    e.requestToken = SharingSettings::address(SharingSettings::kTumblrWebBaseURL, "/oauth/request_token");
    e.authorize = SharingSettings::address(SharingSettings::kTumblrWebBaseURL, "/oauth/authorize");
    e.accessToken = SharingSettings::address(SharingSettings::kTumblrWebBaseURL, "/oauth/access_token");
    m_login = std::make_unique<OAuth1BrowserLogin>(e, accessToken);
    connect(m_login.get(), &OAuth1BrowserLogin::browserOpened, this,
            [this] { setStatus(QStringLiteral("Allow Lumivane to post to your Tumblr in the browser page that opened.")); });
    connect(m_login.get(), &OAuth1BrowserLogin::requestTokenFailed, this, [this](const QString& why) {
        qWarning("Tumblr login: %s", qPrintable(why));
        setStatus(QStringLiteral("Tumblr could not be reached. Go back and try again later."));
    });
    // While loginEnded is false the login is still waiting for a valid callback, so the reason is
    // only logged and the status keeps asking the user to allow access.
    connect(m_login.get(), &OAuth1BrowserLogin::callbackRefused, this,
            [this](const QString& why, bool loginEnded) {
                qWarning("Tumblr login: %s", qPrintable(why));
                if (loginEnded) setStatus(QStringLiteral("Tumblr did not log you in. Go back and try again."));
            });
    connect(m_login.get(), &OAuth1BrowserLogin::exchangeStarted, this, [this] { setStatus(QStringLiteral("Logging in...")); });
    connect(m_login.get(), &OAuth1BrowserLogin::accessTokenFailed, this, [this](const QString& why) {
        qWarning("Tumblr login: %s", qPrintable(why));
        setStatus(QStringLiteral("Tumblr refused the login. Go back and try again."));
    });
    connect(m_login.get(), &OAuth1BrowserLogin::accessTokenReceived, this,
            [this](const QString& token, const QString& secret, const QMap<QString, QString>&) {
                // The pair is used from memory at once. The keychain copies are for the next
                // run(), so reading the blogs doesn't wait for them.
                accessToken.token = token;
                accessToken.tokenSecret = secret;
                Keychain::writePassword(kTumblrTokenKeyItem, token, this);
                Keychain::writePassword(kTumblrTokenSecretItem, secret, this);
                _getUserInfo();
            });
    m_login->start();
}

// Clears the login in memory and in the keychain; if the keychain kept it, the next run() would
// try the refused token again. The consumer pair stays, as the new login is signed with it. With
// no token and no blogs the chooser is disabled and the host is told.
void QDTumblrViewController::forgetAccessToken()
{
    accessToken.token.clear();
    accessToken.tokenSecret.clear();
    _blogs.clear();
    Keychain::deleteLoginValue(kTumblrTokenKeyItem, this);
    Keychain::deleteLoginValue(kTumblrTokenSecretItem, this);
    updateComboBoxController();
}

void QDTumblrViewController::_getUserInfo()
{
    setStatus(QStringLiteral("Reading your blogs..."));
    const QUrl url = SharingSettings::address(SharingSettings::kTumblrAPIBaseURL, "/v2/user/info");
    _activeRequest = std::make_unique<HttpRequest>("POST", url);
    _activeRequest->setHeader("Authorization", OAuth1::authorizationHeader("POST", url, {}, accessToken, {}, apiRealm()));
    connect(_activeRequest.get(), &HttpRequest::finished, this, [this](HttpRequest* r) {
        if (r->statusCode() == 401) {
            // The stored login is no longer accepted: log in again.
            forgetAccessToken();
            getRequestToken();
            return;
        }
        parseUserInfoResponce(r->responseBody());
    });
    connect(_activeRequest.get(), &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        qWarning("Tumblr error: %s", qPrintable(e.description));
        setStatus(QStringLiteral("Tumblr could not be reached. Go back and try again later."));
        if (!e.isCancelled()) SharingText::alert(QStringLiteral("Error: %1").arg(e.description));
    });
    _activeRequest->start();
}

void QDTumblrViewController::parseUserInfoResponce(const QByteArray& body)
{
    // Qt returns an empty object or array for a missing or mistyped level, so an unreadable answer
    // ends as an empty blog list and not as a failure of its own.
    const QJsonArray blogs =
        QJsonDocument::fromJson(body).object().value("response").toObject().value("user").toObject().value("blogs").toArray();
    _blogs.clear();
    for (const QJsonValue& v : blogs) {
        const QString name = v.toObject().value("name").toString();
        // The name becomes part of the upload address.
        if (!CallbackURL::isSafePathComponent(name)) continue;
        QString title = v.toObject().value("title").toString();
        // Keeps the chooser from showing a blank row: a blog named pics without a title is listed
        // as pics.
        if (title.isEmpty()) title = name;
        _blogs.append(QVariantMap{{"blogName", name}, {"blogTitle", title}});
    }
    setStatus(_blogs.isEmpty() ? QStringLiteral("Your Tumblr account has no blog to post to.")
                               : QStringLiteral("Logged in to Tumblr."));
    updateComboBoxController();
    emit blogsChanged();
}

int QDTumblrViewController::chosenBlogIndex() const
{
    // Both tests are needed: between login and the blog answer there is a token but no blog yet.
    // With three blogs, a stored 2 gives 2, while a stored 4 or -1 gives 0. The stored number
    // itself is left unchanged.
    if (accessToken.token.isEmpty() || _blogs.isEmpty()) return -1;
    const int64_t stored = UserDefaults::standard().integerForKey(kBlogsPopoverSelectedCellKey, 0);
    // Another account may have fewer blogs: its first one then.
    return stored >= 0 && stored < _blogs.size() ? int(stored) : 0;
}

void QDTumblrViewController::updateComboBoxController()
{
    // Before view() has made the chooser, nothing happens and the delegate isn't told either.
    if (!_blogComboBox) return;
    const int i = chosenBlogIndex();
    _blogComboBox->setEnabled(i >= 0);
    SharingText::setChooserTitle(_blogComboBox, i >= 0 ? _blogs[i].value("blogTitle").toString() : QString());
    if (delegate) delegate->qdTumblrControllerDidChangeLogin(this);
}

void QDTumblrViewController::buttonBlogClick()
{
    if (m_blogList && !_blogs.isEmpty()) m_blogList->toggle();
}

bool QDTumblrViewController::canUpload()
{
    return chosenBlogIndex() >= 0;
}

void QDTumblrViewController::cancelRequest()
{
    if (_activeRequest) _activeRequest->cancel();
}

void QDTumblrViewController::quitController()
{
    if (_activeRequest) {
        // Disconnected before the cancel, so that the failed handler can't set a status or show an
        // alert while the host is being asked to release the controller.
        _activeRequest->disconnect(this);
        _activeRequest->cancel();
    }
    if (delegate) delegate->qdTumblrViewControllerWantsRelease(this);
}

void QDTumblrViewController::performOperation()
{
    // Without a blog nothing is sent. The login state is reported again instead, so that the host
    // can ask canUpload() anew.
    if (!canUpload()) {
        if (delegate) delegate->qdTumblrControllerDidChangeLogin(this);
        return;
    }
    _uploadImage();
}

void QDTumblrViewController::_uploadImage()
{
    if (delegate) delegate->qdStartUpladingTumblrViewController(this);
    // The index can't be -1 here, because performOperation() has just checked canUpload().
    const QString blog = _blogs[chosenBlogIndex()].value("blogName").toString();
    const QString host = blog + SharingSettings::value(SharingSettings::kTumblrBlogDomain);
    const QUrl target = SharingSettings::address(SharingSettings::kTumblrAPIBaseURL, "/v2/blog/" + host + "/post");
    const QString caption = captionTextField_ ? captionTextField_->text() : QString();
    const QByteArray jpeg = QDExtesions::dataFromNSImage(dataSource ? dataSource->imageForTumblrUpload() : nullptr);

    _activeRequest = std::make_unique<HttpRequest>("POST", target);
    HttpRequest* r = _activeRequest.get();
    // The signature covers the two text fields, not the picture.
    r->setHeader("Authorization", OAuth1::authorizationHeader("POST", target, {{"type", "photo"}, {"caption", caption}},
                                                              accessToken, {}, apiRealm()));
    // These two values must equal the ones signed above, or the signature no longer matches the
    // request.
    r->addField("type", "photo");
    r->addField("caption", caption);
    r->setFile({"data", {}, {}, jpeg});
    _sendedBytes = 0;
    // Taken after the fields and the file are added, so that the total counts them too.
    const double total = double(r->contentLength());
    connect(r, &HttpRequest::bytesSentChanged, this, [this, total](qint64 sent, qint64) {
        _sendedBytes = double(sent);
        qInfo("Tumblr uploaded: %lld", static_cast<long long>(sent));
        if (delegate) delegate->qdUpladingTumblrViewController(this, uploadPercentWithLead(_sendedBytes, total));
    });
    connect(r, &HttpRequest::finished, this, [this](HttpRequest* req) {
        const bool ok = req->statusCode() >= 200 && req->statusCode() < 300;
        if (delegate && delegate->implementsFinishUpladingTumblr()) delegate->qdFinishUpladingTumblrViewController(this);
        if (ok) return;
        // The post did not happen: say so, whatever the host does with the finish report.
        const QJsonObject answer = QJsonDocument::fromJson(req->responseBody()).object();
        // Tries the first error's message, then meta.msg, then a text with the status code. at(0)
        // of an empty array gives an undefined value, which turns into an empty string here, so a
        // 503 with a plain HTML body ends as "(HTTP 503)".
        QString message = answer.value("errors").toArray().at(0).toObject().value("message").toString();
        if (message.isEmpty()) message = answer.value("meta").toObject().value("msg").toString();
        if (message.isEmpty()) message = QStringLiteral("Tumblr did not accept the picture (HTTP %1).").arg(req->statusCode());
        SharingText::alert(message);
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        qWarning("Tumblr error: %s", qPrintable(e.description));
        // A cancelled upload ends here, with neither a finish report nor an alert.
        if (e.isCancelled()) return;
        if (delegate && delegate->implementsFinishUpladingTumblr()) delegate->qdFinishUpladingTumblrViewController(this);
        SharingText::alert(QStringLiteral("Error: %1").arg(e.description));
    });
    r->start();
}
