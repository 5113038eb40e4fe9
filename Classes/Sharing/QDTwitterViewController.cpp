/*
 * Trades a name and password for a Twitter token, then posts a tweet: either a preset code or a
 * text with the address of a picture uploaded to TwitPic first. performOperation() checks the
 * input, requestAccessToken() gets the token, and buttonUploadClick() chooses by m_operation; for
 * a picture, _uploadImage() passes the returned address to postStatus(). The token exchange and
 * the tweet use m_twitterRequest, the upload _activeRequest, which is the one cancelRequest()
 * reaches. Errors of the first two end in twitterRequestFailed(), while the upload reports its
 * own.
 */
#include "Sharing/QDTwitterViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/Keychain.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingPicture.h"
#include "Sharing/SharingSettings.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {
// This class never requests the address itself: _uploadImage() signs a GET for it and names it to
// TwitPic, and both uses must have the same text.
QUrl verifyCredentialsUrl()
{
    return SharingSettings::address(SharingSettings::kTwitterAPIBaseURL, "/1/account/verify_credentials.json");
}
}

QDTwitterViewController::QDTwitterViewController(int operationType, QObject* parent)
    : QObject(parent)
    , m_operation(operationType)
{
    // The token pair stays empty until requestAccessToken() succeeds. Each performOperation() runs
    // a new exchange, even when an earlier one left a token here.
    m_credentials.consumerKey = SharingSettings::value(SharingSettings::kTwitterConsumerKey);
    m_credentials.consumerSecret = SharingSettings::value(SharingSettings::kTwitterConsumerSecret);
    if (m_credentials.consumerKey.isEmpty() || m_credentials.consumerSecret.isEmpty())
        qWarning("Missing oAuth details: %s", "set kTwitterConsumerKey and kTwitterConsumerSecret in the settings");
    // Older versions kept the password; it is no longer kept anywhere.
    Keychain::deleteLoginValue(k_Twitter_User_Password_Key, nullptr);
}

QDTwitterViewController::~QDTwitterViewController()
{
    // The handlers of both requests use the panel's widgets, so the requests are destroyed before
    // the panel.
    _activeRequest.reset();
    m_twitterRequest.reset();
    delete m_view;
}

QWidget* QDTwitterViewController::view()
{
    if (m_view) return m_view;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("twitterPanel"));
    m_view->resize(kViewWidth, kViewHeight);
    // Name, style and height differ from field to field; the left edge at 180 and the width of 380
    // are shared.
    auto field = [this](const QString& name, int style, int y) {
        auto* f = new LVTextView(QRect(180, y, 380, 28), m_view);
        f->setObjectName(name);
        f->setStyle(style);
        return f;
    };
    SharingText::makeLabel(QStringLiteral("Twitter name:"), m_view, 14)->setGeometry(20, 10, 150, 28);
    usernameTextField_ = field("usernameTextField", 0, 10);
    SharingText::makeLabel(QStringLiteral("Password:"), m_view, 14)->setGeometry(20, 50, 150, 28);
    passwordTextField_ = field("passwordTextField", 0, 50);
    // From here on the password is read with originalPassword(), not with text().
    passwordTextField_->setSequired(true);
    yourMessageTextField = SharingText::makeLabel(QStringLiteral("Picture text:"), m_view, 14);
    yourMessageTextField->setGeometry(20, 100, 150, 28);
    customMessageTextField_ = field("customMessageTextField", 3, 100);
    tweetMessageTextField = SharingText::makeLabel(QStringLiteral("Tweet:"), m_view, 14);
    tweetMessageTextField->setGeometry(20, 140, 150, 28);
    tweetTextField_ = field("tweetTextField", 3, 140);
    logoutButton_ = new QPushButton(QStringLiteral("Forget this account"), m_view);
    logoutButton_->setObjectName(QStringLiteral("logoutButton"));
    logoutButton_->setFlat(true);
    logoutButton_->setStyleSheet(QStringLiteral("color: rgb(150,180,220); background: transparent; border: none; text-align: left;"));
    logoutButton_->setGeometry(180, 185, 200, 24);
    connect(logoutButton_, &QPushButton::clicked, this, &QDTwitterViewController::logoutButtonClick);
    sendTweetButton_ = new LVDialogButton(m_view);
    sendTweetButton_->setObjectName(QStringLiteral("sendTweetButton"));
    // 600 - 170 puts the left edge at 430, and with a width of 130 the button ends at 560, in line
    // with the fields (180 + 380).
    sendTweetButton_->setGeometry(kViewWidth - 170, 220, 130, 31);
    connect(sendTweetButton_, &QPushButton::clicked, this, &QDTwitterViewController::performOperation);

    // The fields a preset doesn't need are hidden, not left out, so the rest of view() can fill
    // them in both modes. The list names its type because the pointers are of different classes.
    if (m_operation == kSharingOperationPostPresetCode) {
        sendTweetButton_->setTitle(QStringLiteral("Post Preset"));
        for (QWidget* w : std::initializer_list<QWidget*>{tweetTextField_, customMessageTextField_, tweetMessageTextField, yourMessageTextField})
            w->hide();
        QWidget::setTabOrder(passwordTextField_, usernameTextField_);
    } else {
        sendTweetButton_->setTitle(QStringLiteral("Upload"));
        // The sharing dialog's own Upload button starts the work.
        sendTweetButton_->hide();
    }
    // Filled before the delegate is set, so that this text isn't reported as typing by the user.
    usernameTextField_->setText(UserDefaults::standard().stringForKey(k_Twitter_User_Name_Key));
    usernameTextField_->setTextDelegate(this);
    passwordTextField_->setTextDelegate(this);
    tweetTextField_->setText(SharingText::text(QStringLiteral("kStringTwitterImageUploadText")));
    customMessageTextField_->setText(SharingText::text(QStringLiteral("kStringTwitterImageDescriptionUploadText")));
    // The flag tells that an earlier exchange succeeded, which also saved the name. It decides
    // only where the cursor starts; the token isn't stored with it.
    if (!UserDefaults::standard().boolForKey(kTwitterHaveCachedTokenKey)) usernameTextField_->setFocus();
    return m_view;
}

bool QDTwitterViewController::canUpload()
{
    // Looks at the password alone and is false before view() has made the field. The name is
    // checked in performOperation(), together with the password.
    return passwordTextField_ && !passwordTextField_->originalPassword().isEmpty();
}

// Called for the name and password fields, the two that view() gives a delegate.
void QDTwitterViewController::textDidChangeInTextView(LVTextView*)
{
    // The host offers Upload from the moment both fields hold text.
    if (delegate) delegate->qdTwitterControllerDidChangePassword(this);
}

void QDTwitterViewController::cancelRequest()
{
    if (_activeRequest) _activeRequest->cancel();
}

void QDTwitterViewController::quitController()
{
    if (delegate) delegate->qdTwitterViewControllerWantsRelease(this);
}

void QDTwitterViewController::startRequest(HttpRequest* request)
{
    request->start();
}

void QDTwitterViewController::performOperation()
{
    view();
    // Disabled so that a second click can't start another exchange, which would replace the
    // running request. It is enabled again below on bad input, otherwise when the exchange
    // succeeds or fails.
    if (sendTweetButton_) sendTweetButton_->setEnabled(false);
    const QString name = usernameTextField_->text();
    const QString password = passwordTextField_->originalPassword();
    if (ServiceUtils::isTextFieldStringValid(name, ServiceUtils::kSharingLogin) &&
        ServiceUtils::isTextFieldStringValid(password, ServiceUtils::kSharingLogin)) {
        requestAccessToken(name, password);
    } else {
        if (sendTweetButton_) sendTweetButton_->setEnabled(true);
        SharingText::alert(SharingText::text(QStringLiteral("kStringTwitterInvalidUserInput")));
        if (delegate) delegate->qdTwitterControllerDidChangePassword(this);
    }
}

void QDTwitterViewController::requestAccessToken(const QString& name, const QString& password)
{
    qInfo("About to request an xAuth token exchange for username: ]%s[.", qPrintable(name));
    const QUrl url = SharingSettings::address(SharingSettings::kTwitterAPIBaseURL, "/oauth/access_token");
    m_twitterRequest = std::make_unique<HttpRequest>("POST", url);
    HttpRequest* r = m_twitterRequest.get();
    r->setMaxResponseBytes(HttpRequest::kTokenAnswerBytes);
    r->addField("x_auth_mode", "client_auth");
    r->addField("x_auth_password", password);
    r->addField("x_auth_username", name);
    // The same three values go into the body and into the signature and must stay equal. The
    // consumer copy has an empty token pair, so a token left from an earlier exchange doesn't get
    // into this signature.
    OAuth1::Parameters signedFields{{"x_auth_mode", "client_auth"}, {"x_auth_password", password}, {"x_auth_username", name}};
    OAuth1Credentials consumer{m_credentials.consumerKey, m_credentials.consumerSecret, {}, {}};
    r->setHeader("Authorization", OAuth1::authorizationHeader("POST", url, signedFields, consumer));
    connect(r, &HttpRequest::finished, this, [this, name](HttpRequest* req) {
        const auto answer = OAuth1::parseFormAnswer(req->responseBody());
        // Both halves of the token are required: a 200 that lacks the secret counts as a failure
        // and is logged as "HTTP 200".
        if (req->statusCode() != 200 || answer.value("oauth_token").isEmpty() || answer.value("oauth_token_secret").isEmpty()) {
            twitterRequestFailed("access token", QStringLiteral("HTTP %1").arg(req->statusCode()));
            return;
        }
        qInfo("Got the oAuth token and about to save it.");
        UserDefaults& d = UserDefaults::standard();
        // Saved only after a success, so the name that view() fills in next time is one that
        // Twitter accepted. The password isn't saved.
        d.setObject(true, kTwitterHaveCachedTokenKey);
        d.setObject(name, k_Twitter_User_Name_Key);
        d.synchronize();
        m_credentials.token = answer.value("oauth_token");
        m_credentials.tokenSecret = answer.value("oauth_token_secret");
        // For a picture, _uploadImage() disables the button again right away.
        if (sendTweetButton_) sendTweetButton_->setEnabled(true);
        buttonUploadClick();
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) { twitterRequestFailed("access token", e.description); });
    r->start();
}

// The step and the reason go to the log only; the user sees the same text for each failure. The
// host is told so that it can check its Upload button again, and statusPosted(false) ends the
// attempt.
void QDTwitterViewController::twitterRequestFailed(const QString& what, const QString& why)
{
    qWarning("Twitter request failed: %s with error:%s", qPrintable(what), qPrintable(why));
    if (sendTweetButton_) sendTweetButton_->setEnabled(true);
    SharingText::alert(SharingText::text(QStringLiteral("kStringTwitterImageUploadFailed")));
    if (delegate) delegate->qdTwitterControllerDidChangePassword(this);
    emit statusPosted(false);
}

void QDTwitterViewController::buttonUploadClick()
{
    if (m_operation == kSharingOperationPostPresetCode) {
        const QString prefix = dataSource ? dataSource->presetCodePrefixToPostOnTwitter() : QString();
        const QString code = dataSource ? dataSource->presetCodeToPostOnTwitter() : QString();
        // arg() with two values fills both places in one pass, so a %2 inside the prefix stays as
        // it is. Prefix Look and code A1 give "Look: A1".
        postStatus(QStringLiteral("%1: %2").arg(prefix, code));
    } else {
        _uploadImage();
    }
}

void QDTwitterViewController::postStatus(const QString& status)
{
    const QUrl url = SharingSettings::address(SharingSettings::kTwitterAPIBaseURL, "/1/statuses/update.json");
    m_twitterRequest = std::make_unique<HttpRequest>("POST", url);
    HttpRequest* r = m_twitterRequest.get();
    r->addField("status", status);
    // Unlike the exchange, this is signed with the token pair too, so it works only after
    // requestAccessToken() has filled it. The signed status must equal the field added above.
    r->setHeader("Authorization", OAuth1::authorizationHeader("POST", url, {{"status", status}}, m_credentials));
    connect(r, &HttpRequest::finished, this, [this](HttpRequest* req) {
        if (req->statusCode() < 200 || req->statusCode() >= 300) {
            twitterRequestFailed("status update", QStringLiteral("HTTP %1").arg(req->statusCode()));
            return;
        }
        // Only a preset gets a success message; for a picture the signal alone tells that the
        // tweet was posted.
        if (m_operation == kSharingOperationPostPresetCode) SharingText::alert(QStringLiteral("Preset successfully uploaded"));
        emit statusPosted(true);
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) { twitterRequestFailed("status update", e.description); });
    r->start();
}

void QDTwitterViewController::_uploadImage()
{
    if (sendTweetButton_) sendTweetButton_->setEnabled(false);
    if (delegate) delegate->qdStartUpladingTwitterViewController(this);
    const QUrl target = SharingSettings::address(SharingSettings::kTwitPicAPIBaseURL, "/2/upload.json");
    const QUrl verify = verifyCredentialsUrl();
    QUrl realm = SharingSettings::url(SharingSettings::kTwitterAPIBaseURL);
    realm.setPath("/");
    // TwitPic can repeat this signed GET to ask Twitter who the user is, so the upload carries a
    // signature and not the token secret. It holds for this one address and method, which is why
    // the next headers name the same address.
    const QByteArray echo = OAuth1::authorizationHeader("GET", verify, {}, m_credentials, {}, realm.toString());
    const QByteArray jpeg = QDExtesions::dataFromNSImage(dataSource ? dataSource->imageForTwitPicUpload() : nullptr);

    _activeRequest = std::make_unique<HttpRequest>("POST", target);
    HttpRequest* r = _activeRequest.get();
    r->setHeader("X-Verify-Credentials-Authorization", echo);
    r->setHeader("X-Auth-Service-Provider", verify.toEncoded());
    r->addField("key", SharingSettings::value(SharingSettings::kTwitPicAPIKey));
    r->addField("message", customMessageTextField_ ? customMessageTextField_->text() : QString());
    r->setFile({"media", {}, {}, jpeg});
    _uploadingDataLength = jpeg.size();
    _sendedBytes = 0;
    connect(r, &HttpRequest::bytesSentChanged, this, [this](qint64 sent, qint64) {
        _sendedBytes = double(sent);
        qInfo("TwitPic uploaded: %lld", static_cast<long long>(sent));
        if (delegate) delegate->qdUpladingTwitterViewController(this, uploadPercentWithLead(_sendedBytes, _uploadingDataLength));
    });
    connect(r, &HttpRequest::finished, this, [this](HttpRequest* req) {
        const QJsonObject answer = QJsonDocument::fromJson(req->responseBody()).object();
        const QString url = answer.value("url").toString();
        qInfo("TwitPic URL: %s", qPrintable(url));
        if (sendTweetButton_) sendTweetButton_->setEnabled(true);
        // Reported before the answer is judged, so the host hears of the end of the upload even
        // when TwitPic refused the picture.
        if (delegate) delegate->qdFinishUpladingTwitterViewController(this);
        // A 200 without an address is a failure too, since the tweet would have nothing to point
        // to.
        if (!url.isEmpty() && req->statusCode() >= 200 && req->statusCode() < 300) {
            postStatus(QStringLiteral("%1 %2").arg(tweetTextField_ ? tweetTextField_->text() : QString(), url));
            return;
        }
        // Without an errors list this chain gives an empty string, and the general failure text is
        // shown instead.
        QString message = answer.value("errors").toArray().at(0).toObject().value("message").toString();
        if (message.isEmpty()) message = SharingText::text(QStringLiteral("kStringTwitterImageUploadFailed"));
        SharingText::alert(message);
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        if (sendTweetButton_) sendTweetButton_->setEnabled(true);
        qWarning("TwitPic error: %s", qPrintable(e.description));
        // After a cancel the button works again, but there is no finish report and no alert.
        if (e.isCancelled()) return;
        if (delegate) delegate->qdFinishUpladingTwitterViewController(this);
        SharingText::alert(QStringLiteral("Error: %1").arg(e.description));
    });
    startRequest(r);
}

void QDTwitterViewController::logout()
{
    // The fields below are used without a null check, so the panel must exist first.
    view();
    usernameTextField_->clear();
    passwordTextField_->clear();
    // Emptied in addition to the shown text, because canUpload() and performOperation() read this
    // value.
    passwordTextField_->setOriginalPassword(QString());
    m_credentials.token.clear();
    m_credentials.tokenSecret.clear();
    UserDefaults& d = UserDefaults::standard();
    d.removeObjectForKey(k_Twitter_User_Name_Key);
    d.setObject(false, kTwitterHaveCachedTokenKey);
    d.synchronize();
    Keychain::deleteLoginValue(k_Twitter_User_Password_Key, nullptr);
    // canUpload() is false by now, so a host that asks again can withdraw its Upload button.
    if (delegate) delegate->qdTwitterControllerDidChangePassword(this);
}
