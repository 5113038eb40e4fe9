/*
 * Drives one login and one upload at a time, all sharing the credentials in flickrCtx. run() reads
 * the stored token pair: with a token it goes on to testAuthToken(), without one to
 * getAuthToken(), whose browser login ends in the same check. A check that fails wipes the pair
 * and starts a new login, so the two methods can call each other in turn. The check and the upload
 * share flickrRequest, so starting one replaces the other. performOperation() signs and sends the
 * form, and the delegate is told of token changes, upload progress and the end.
 */
#include "Sharing/QDFlickrViewController.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/Keychain.h"
#include "Sharing/OAuth1BrowserLogin.h"
#include "Sharing/SharingPicture.h"
#include "Sharing/SharingSettings.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {
// Values of m_step, which step() hands out. They only report progress: nothing in this code
// branches on them.
const QString kGetAuthTokenStep = QStringLiteral("kGetAuthTokenStep");
const QString kTestLoginStep = QStringLiteral("kTestLoginStep");
const QString kUploadStep = QStringLiteral("kUploadStep");

// The "stat" of an upload answer and, when it failed, its message.
QPair<bool, QString> uploadAnswer(const QByteArray& body)
{
    // An answer <rsp stat="ok"> gives {true, ""}, while <rsp stat="fail"> with an inner <err
    // msg="Too big"/> gives {false, "Too big"}. Elements with other names are skipped.
    QXmlStreamReader xml(body);
    bool ok = false;
    QString message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"rsp") ok = xml.attributes().value("stat") == u"ok";
        else if (xml.name() == u"err") message = xml.attributes().value("msg").toString();
    }
    // The parser stops at the first XML error, perhaps after it has already seen stat="ok". A
    // cut-off answer must not count as success, hence the second test; an empty body fails as
    // well.
    return {ok && !xml.hasError(), message};
}
}

QDFlickrViewController::QDFlickrViewController(QObject* parent)
    : QObject(parent)
{
    // Only the application's own key pair is set here. The user's token and secret stay empty
    // until run() or the browser login fills them, and canUpload() is false until then.
    flickrCtx.consumerKey = SharingSettings::value(SharingSettings::kFlickrAPIKey);
    flickrCtx.consumerSecret = SharingSettings::value(SharingSettings::kFlickrSharedSecret);
}

QDFlickrViewController::~QDFlickrViewController()
{
    // The request and the login go first, while the widgets their handlers write to still exist.
    // The list goes before the view because it was built on a button inside it. Labels, fields and
    // spinner are children of m_view and are deleted with it.
    flickrRequest.reset();
    m_login.reset();
    m_visibilityList.reset();
    delete m_view;
}

// The order is fixed: the row number is what gets stored, and visibilityFlags() reads its bits.
// Reordering or inserting rows would change who sees the pictures of users with a saved choice.
QStringList QDFlickrViewController::possibleVisibilityValues()
{
    return {QStringLiteral("Only Me"), QStringLiteral("Me & Friends"), QStringLiteral("Anyone")};
}

QPair<QString, QString> QDFlickrViewController::visibilityFlags(int64_t index)
{
    // Bit 1 of the row stands for public and bit 0 for friends, returned in that order. Row 0
    // gives {"0", "0"}, row 1 gives {"0", "1"} and row 2 gives {"1", "0"}.
    return {(index & 2) ? "1" : "0", (index & 1) ? "1" : "0"};
}

QWidget* QDFlickrViewController::view()
{
    // Built on the first call and then reused. The label, field and spinner pointers are null
    // before that, so the methods that touch them first call view() or run after something that
    // did.
    if (m_view) return m_view;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("flickrPanel"));
    m_view->resize(kViewWidth, kViewHeight);
    infoString_ = SharingText::makeLabel(QString(), m_view, 14);
    infoString_->setObjectName(QStringLiteral("infoString"));
    infoString_->setGeometry(20, 10, 560, 30);
    auto row = [this](const QString& label, const QString& name, int y) {
        SharingText::makeLabel(label, m_view, 14)->setGeometry(20, y, 140, 28);
        auto* f = new LVTextView(QRect(160, y, 400, 28), m_view);
        f->setObjectName(name);
        f->setStyle(3);
        return f;
    };
    titleTextField_ = row(QStringLiteral("Title:"), "titleTextField", 50);
    descriptionTextField_ = row(QStringLiteral("Description:"), "descriptionTextField", 90);
    tagsTextField_ = row(QStringLiteral("Tags:"), "tagsTextField", 130);
    SharingText::makeLabel(QStringLiteral("Who can see it:"), m_view, 14)->setGeometry(20, 172, 140, 30);
    visibilityComboBox_ = SharingText::makeChooserButton(m_view);
    visibilityComboBox_->setObjectName(QStringLiteral("visibilityComboBox"));
    visibilityComboBox_->setGeometry(160, 172, 220, 30);
    connect(visibilityComboBox_, &QPushButton::clicked, this, &QDFlickrViewController::visibilityComboBoxClick);
    titleTextField_->setText(SharingText::text(QStringLiteral("kStringFlickrImageUploadText")));
    m_spinner = new PanelSpinner(m_view, QRect(kViewWidth / 2 - 30, 230, 60, 60));

    ChoiceList::Options options;
    options.rows = &QDFlickrViewController::possibleVisibilityValues;
    options.storageKey = kFlickrVisibilityPopoverSelectedCellKey;
    options.fontPixelSize = 16;
    // The row passed in is ignored: the title is read back from the defaults under the list's
    // storageKey, so the button shows what an upload will use. m_visibilityList is already
    // assigned when a pick can happen.
    options.picked = [this](int64_t) {
        updateVisibilityControls();
        m_visibilityList->close();
    };
    m_visibilityList = std::make_unique<ChoiceList>(visibilityComboBox_, options);
    updateVisibilityControls();
    return m_view;
}

void QDFlickrViewController::updateVisibilityControls()
{
    // A stored number outside the rows would make at() fail, so it is forced into 0 to 2: a stored
    // 7 shows "Anyone" and a stored -1 shows "Only Me". With nothing stored the most private row
    // applies.
    const int64_t i = std::clamp<int64_t>(UserDefaults::standard().integerForKey(kFlickrVisibilityPopoverSelectedCellKey, 0), 0, 2);
    SharingText::setChooserTitle(visibilityComboBox_, possibleVisibilityValues().at(int(i)));
}

void QDFlickrViewController::visibilityComboBoxClick()
{
    if (m_visibilityList) m_visibilityList->toggle();
}

void QDFlickrViewController::setInfo(const QString& text)
{
    // Makes sure infoString_ exists. An empty text hides the label, which is how the other methods
    // clear it while the spinner runs.
    view();
    infoString_->setText(text);
    infoString_->setVisible(!text.isEmpty());
}

void QDFlickrViewController::run()
{
    // The view must exist before the answer comes, since both branches use m_spinner directly.
    view();
    SharingText::readStoredToken(kFlickrAuthTokenItem, kFlickrTokenSecretItem, this, [this](const QString& token, const QString& secret) {
        if (token.isEmpty()) return getAuthToken();
        flickrCtx.token = token;
        flickrCtx.tokenSecret = secret;
        testAuthToken();
    });
}

void QDFlickrViewController::getAuthToken()
{
    m_spinner->stop();
    setInfo(QStringLiteral("You still not logged in"));
    m_step = kGetAuthTokenStep;
    OAuth1BrowserLogin::Endpoints e;
    e.method = QStringLiteral("GET");
    e.requestToken = SharingSettings::address(SharingSettings::kFlickrWebBaseURL, "/services/oauth/request_token");
    e.authorize = SharingSettings::address(SharingSettings::kFlickrWebBaseURL, "/services/oauth/authorize");
    e.accessToken = SharingSettings::address(SharingSettings::kFlickrWebBaseURL, "/services/oauth/access_token");
    e.authorizeParameters = {{"perms", "write"}};
    e.timeoutMs = m_timeoutMs;
    // Replacing m_login destroys a login still under way, so at most one waits for the browser.
    // The signals are connected before start() so that an early failure is not missed.
    m_login = std::make_unique<OAuth1BrowserLogin>(e, flickrCtx);
    connect(m_login.get(), &OAuth1BrowserLogin::requestTokenFailed, this, [this](const QString& why) { loginFailed(why); });
    connect(m_login.get(), &OAuth1BrowserLogin::callbackRefused, this, [this](const QString& why, bool loginEnded) {
        // A refused return is always logged, but only one that ended the login changes the panel.
        // Otherwise the login goes on waiting and the user sees nothing.
        qWarning("Flickr login: %s", qPrintable(why));
        // A return without a verifier ends this login; the user may start over with Back.
        if (loginEnded) {
            m_spinner->stop();
            setInfo(QStringLiteral("You still not logged in"));
            SharingText::alert(SharingText::text(QStringLiteral("kStringFlickrLoginFailed")));
        }
    });
    connect(m_login.get(), &OAuth1BrowserLogin::exchangeStarted, this, [this] {
        m_spinner->start();
        setInfo(QString());
    });
    connect(m_login.get(), &OAuth1BrowserLogin::accessTokenFailed, this, [this](const QString& why) { loginFailed(why); });
    connect(m_login.get(), &OAuth1BrowserLogin::accessTokenReceived, this,
            [this](const QString& token, const QString& secret, const QMap<QString, QString>&) {
                flickrCtx.token = token;
                flickrCtx.tokenSecret = secret;
                // The pair is stored before it has been checked. If testAuthToken() then fails,
                // its failure path deletes both entries again.
                Keychain::writePassword(kFlickrAuthTokenItem, token, this);
                Keychain::writePassword(kFlickrTokenSecretItem, secret, this);
                testAuthToken();
            });
    m_login->start();
}

// Shared by the two token exchanges of the login. It leaves the panel idle with an alert and does
// not start another login by itself.
void QDFlickrViewController::loginFailed(const QString& why)
{
    qWarning("Flickr login: %s", qPrintable(why));
    m_step.clear();
    m_spinner->stop();
    setInfo(QStringLiteral("You still not logged in"));
    SharingText::alert(SharingText::text(QStringLiteral("kStringFlickrLoginFailed")));
}

void QDFlickrViewController::testAuthToken()
{
    if (flickrCtx.token.isEmpty() || flickrCtx.tokenSecret.isEmpty()) return;
    m_spinner->start();
    setInfo(QString());
    m_step = kTestLoginStep;
    QUrl url = SharingSettings::address(SharingSettings::kFlickrAPIBaseURL, "/services/rest");
    QUrlQuery q;
    q.addQueryItem("format", "json");
    q.addQueryItem("method", "flickr.test.login");
    q.addQueryItem("nojsoncallback", "1");
    // The query has to be on the URL before signing, because OAuth 1.0a signs query parameters
    // too. The same url goes into the request and the signature; the empty braces stand for the
    // form fields, which a GET lacks.
    url.setQuery(q);
    flickrRequest = std::make_unique<HttpRequest>("GET", url);
    flickrRequest->setTimeout(m_timeoutMs);
    flickrRequest->setHeader("Authorization", OAuth1::authorizationHeader("GET", url, {}, flickrCtx));
    auto failedCheck = [this] {
        // The stored login is of no use any more: a new one in the browser.
        m_step.clear();
        // The token is cleared before the delegate is called, so canUpload() already answers false
        // when the delegate asks, and before getAuthToken(), which passes flickrCtx to the new
        // login.
        flickrCtx.token.clear();
        flickrCtx.tokenSecret.clear();
        Keychain::deleteLoginValue(kFlickrAuthTokenItem, this);
        Keychain::deleteLoginValue(kFlickrTokenSecretItem, this);
        if (delegate) delegate->qdFlickrControllerDidChangeAuthToken(this);
        getAuthToken();
    };
    connect(flickrRequest.get(), &HttpRequest::finished, this, [this, failedCheck](HttpRequest* r) {
        const QJsonObject answer = QJsonDocument::fromJson(r->responseBody()).object();
        // The answer must have both HTTP status 200 and stat "ok". A body that is not JSON parses
        // to an empty object and so fails as well.
        if (r->statusCode() != 200 || answer.value("stat").toString() != "ok") return failedCheck();
        m_step.clear();
        const QJsonObject username = answer.value("user").toObject().value("username").toObject();
        QString name = username.value("_content").toString();
        if (name.isEmpty()) name = username.value("_text").toString();
        setInfo(name.isEmpty() ? QStringLiteral("You are logged in") : QStringLiteral("You are logged as %1").arg(name));
        m_spinner->stop();
        if (delegate) delegate->qdFlickrControllerDidChangeAuthToken(this);
    });
    connect(flickrRequest.get(), &HttpRequest::failed, this, [this, failedCheck](HttpRequest*, const HttpError& e) {
        qWarning("Flickr login check: %s", qPrintable(e.description));
        // A cancelled check keeps the stored login. Any other failure, a timeout included, leads
        // to a new login in the browser.
        if (!e.isCancelled()) failedCheck();
    });
    flickrRequest->start();
}

void QDFlickrViewController::cancelRequest()
{
    if (flickrRequest) flickrRequest->cancel();
}

void QDFlickrViewController::quitController()
{
    if (delegate) delegate->qdFlickrViewControllerWantsRelease(this);
}

void QDFlickrViewController::performOperation()
{
    view();
    if (!canUpload()) return;
    if (delegate) delegate->qdStartUpladingFlickrViewController(this);
    m_step = kUploadStep;
    const QByteArray jpeg = QDExtesions::dataFromNSImage(SharingPicture::flickrUploadImage(dataSource ? dataSource->imageForFlickrUpload() : nullptr));
    const auto [isPublic, isFriend] = visibilityFlags(UserDefaults::standard().integerForKey(kFlickrVisibilityPopoverSelectedCellKey, 0));
    const QList<QPair<QString, QString>> fields{{"description", descriptionTextField_->text()},
                                               {"is_friend", isFriend},
                                               {"is_public", isPublic},
                                               {"tags", tagsTextField_->text()},
                                               {"title", titleTextField_->text()}};
    const QUrl url = SharingSettings::address(SharingSettings::kFlickrUploadBaseURL, "/services/upload/");
    flickrRequest = std::make_unique<HttpRequest>("POST", url);
    HttpRequest* r = flickrRequest.get();
    r->setTimeout(m_timeoutMs);
    // Each text field goes both into the body and into the signed set. A field added to only one
    // of them would make the signature disagree with what is sent, and the service would reject
    // the upload.
    OAuth1::Parameters signedFields;
    for (const auto& [k, v] : fields) {
        r->addField(k, v);
        signedFields.insert(k, v);
    }
    r->setHeader("Authorization", OAuth1::authorizationHeader("POST", url, signedFields, flickrCtx));
    // The picture's bytes are not part of signedFields: the signature covers the text fields only.
    r->setFile({"photo", "Lumivane_image.jpg", "image/jpeg", jpeg});
    connect(r, &HttpRequest::bytesSentChanged, this, [this](qint64 sent, qint64 total) {
        if (delegate) delegate->qdUpladingFlickrViewController(this, uploadPercentPlain(double(sent), double(total)));
    });
    connect(r, &HttpRequest::finished, this, [this](HttpRequest* req) {
        m_step.clear();
        const auto [ok, message] = uploadAnswer(req->responseBody());
        if (delegate) delegate->qdFinishUpladingFlickrViewController(this);
        // Status 200 alone is not enough, since a refusal can arrive with it and say so only in
        // stat. Flickr's own message is shown when there is one, otherwise the HTTP status.
        if (!ok || req->statusCode() != 200)
            SharingText::alert(message.isEmpty() ? QStringLiteral("Flickr did not accept the picture (HTTP %1).").arg(req->statusCode()) : message);
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        m_step.clear();
        // A cancelled upload ends silently: no alert, and the delegate gets no finish call.
        if (e.isCancelled()) return;
        if (delegate) delegate->qdFinishUpladingFlickrViewController(this);
        SharingText::alert(e.description);
    });
    r->start();
}
