/*
 * Logs a user in to Facebook and posts either a picture to an album or a preset code to the feed,
 * all from one panel. A stored token or a new one from the browser login goes through the
 * validator; once accepted, the form appears and the album handler fills the chooser. The
 * operation then posts, uploads, or creates an album and uploads when the next listing arrives.
 * Each class keeps one request slot, so starting a request replaces the previous one there. The
 * chosen album is shared between steps as a row number in the user defaults, which must stay in
 * step with the album lists.
 */
#include "Sharing/QDFacebookViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/CallbackURL.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/Keychain.h"
#include "Sharing/LoginRedirect.h"
#include "Sharing/SharingPicture.h"
#include "Sharing/SharingSettings.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRandomGenerator>

// Builds a request without starting it, so the caller can still add fields and connect signals.
// The caller owns the returned pointer; here it goes straight into an _activeRequest slot. The
// token travels in a header, which keeps it out of the address.
HttpRequest* makeGraphRequest(const QString& method, const QString& path, const QString& accessToken)
{
    auto* r = new HttpRequest(method, SharingSettings::address(SharingSettings::kFacebookGraphBaseURL, path));
    r->setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    return r;
}

namespace {
// The status alone does not decide: an answer with status 200 whose body is {"error": ...} still
// counts as failed. A 2xx answer whose body is no JSON object passes, so a caller that needs
// fields from the body has to check for them itself.
bool isGraphSuccess(HttpRequest* r, const QJsonDocument& answer)
{
    return r->statusCode() >= 200 && r->statusCode() < 300 && !(answer.isObject() && answer.object().contains("error"));
}
}

// ---- QDFacebookAccessTokenValidator.

QDFacebookAccessTokenValidator::QDFacebookAccessTokenValidator(QObject* parent)
    : QObject(parent)
{
}

QDFacebookAccessTokenValidator::~QDFacebookAccessTokenValidator() = default;

// Asks the service who the token belongs to; the token is valid if that request succeeds, and the
// same answer supplies the user name. The result arrives later through
// accessTokenValidatorDidFinishRequest, and the token is kept beside it so that the receiver can
// tell which check has ended.
void QDFacebookAccessTokenValidator::validate(const QString& accessToken)
{
    // Always the token asked about now, never one remembered from an earlier check.
    m_token = accessToken;
    // The previous result is wiped before the request starts, so while this check runs nobody can
    // read the validity or name of an earlier token as if it belonged to this one.
    m_isValid = false;
    m_userName.clear();
    _activeRequest.reset(makeGraphRequest("GET", "/me", accessToken));
    connect(_activeRequest.get(), &HttpRequest::finished, this, [this](HttpRequest* r) {
        const QJsonDocument answer = QJsonDocument::fromJson(r->responseBody());
        if (!answer.isObject() && r->statusCode() == 200) return;
        m_isValid = isGraphSuccess(r, answer);
        m_userName = m_isValid ? answer.object().value("name").toString() : QString();
        emit accessTokenValidatorDidFinishRequest(this);
    });
    connect(_activeRequest.get(), &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        // A cancelled check says nothing about the token. Emitting here would report it as
        // invalid, and the controller would then erase the stored token and open the login page.
        if (e.isCancelled()) return;
        m_isValid = false;
        emit accessTokenValidatorDidFinishRequest(this);
    });
    _activeRequest->start();
}

// ---- QDFacebookAlbumHandler.

QDFacebookAlbumHandler::QDFacebookAlbumHandler(QObject* parent)
    : QObject(parent)
{
}

QDFacebookAlbumHandler::~QDFacebookAlbumHandler() = default;

// Fetches the user's albums and keeps those that accept uploads, each as the full map the service
// sent. The stored list is replaced in one step after a successful answer, just before the signal,
// so a listener reads a complete list.
void QDFacebookAlbumHandler::startCollectAlbumsInfos(const QString& accessToken)
{
    _activeRequest.reset(makeGraphRequest("GET", "/me/albums", accessToken));
    connect(_activeRequest.get(), &HttpRequest::finished, this, [this](HttpRequest* r) {
        const QJsonDocument answer = QJsonDocument::fromJson(r->responseBody());
        if (!isGraphSuccess(r, answer) || !answer.isObject()) return;
        QVariantList albums;
        for (const QJsonValue& v : answer.object().value("data").toArray())
            if (v.toObject().value("can_upload").toBool()) albums << v.toObject().toVariantMap();
        _albumsInfos = albums;
        emit albumHandlerDelegateDidFinishRequest(this);
    });
    _activeRequest->start();
}

// Creation takes two requests: the POST yields the new album's id, then a fresh listing is
// fetched. Success is therefore announced by the listing's signal and not by one of its own;
// albumCreationFailed covers only the POST.
void QDFacebookAlbumHandler::createNewAlbumWithName(const QString& name, const QString& accessToken)
{
    _activeRequest.reset(makeGraphRequest("POST", "/me/albums", accessToken));
    _activeRequest->addField("name", name);
    connect(_activeRequest.get(), &HttpRequest::finished, this, [this, accessToken](HttpRequest* r) {
        const QJsonDocument answer = QJsonDocument::fromJson(r->responseBody());
        // Going through QVariant accepts the id as a JSON string or as a number: 12345 and "12345"
        // both become the text 12345. The controller later looks this text up among the listed
        // ids, so both must have the same form.
        const QString id = answer.object().value("id").toVariant().toString();
        if (!isGraphSuccess(r, answer) || id.isEmpty()) {
            emit albumCreationFailed(this);
            return;
        }
        // Set before the listing starts, because the controller looks for this id when the listing
        // arrives. It stays set afterwards, so by itself it does not mean that an upload is
        // waiting.
        _newAlbumID = id;
        startCollectAlbumsInfos(accessToken);
    });
    connect(_activeRequest.get(), &HttpRequest::failed, this, [this](HttpRequest*, const HttpError&) { emit albumCreationFailed(this); });
    _activeRequest->start();
}

// ---- QDFacebookViewController.

QDFacebookViewController::QDFacebookViewController(int operationType, QObject* parent)
    : QObject(parent)
    , m_operation(operationType)
{
}

QDFacebookViewController::~QDFacebookViewController()
{
    // The order matters: the request goes first so that it cannot report into a half-destroyed
    // controller, then the album list, which is attached to a button inside the view, and last the
    // view, which takes its child widgets with it.
    _activeRequest.reset();
    m_albumList.reset();
    delete m_view;
}

// Builds the panel on the first call and returns the same widget afterwards. The login page and
// the form are two children of equal size laid over each other, and showing one means hiding the
// other. Methods that touch the widgets call this first, so they also work before the panel has
// been displayed.
QWidget* QDFacebookViewController::view()
{
    if (m_view) return m_view;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("facebookPanel"));
    m_view->resize(kViewWidth, kViewHeight);

    m_loginView = new QWidget(m_view);
    m_loginView->setGeometry(0, 0, kViewWidth, kViewHeight);
    m_loginInfo = SharingText::makeLabel(QString(), m_loginView, 15);
    m_loginInfo->setObjectName(QStringLiteral("loginInfoLabel"));
    m_loginInfo->setAlignment(Qt::AlignCenter);
    m_loginInfo->setWordWrap(true);
    m_loginInfo->setGeometry(40, 40, kViewWidth - 80, 60);
    m_loginButton = new LVDialogButton(m_loginView);
    m_loginButton->setObjectName(QStringLiteral("facebookLoginButton"));
    m_loginButton->setTitle(QStringLiteral("Log In"));
    m_loginButton->setGeometry((kViewWidth - 140) / 2, 120, 140, 31);
    m_loginButton->hide();
    connect(m_loginButton, &QPushButton::clicked, this, &QDFacebookViewController::runAuthorization);
    m_spinner = new PanelSpinner(m_loginView, QRect(kViewWidth / 2 - 30, 180, 60, 60));

    m_secondView = new QWidget(m_view);
    m_secondView->setGeometry(0, 0, kViewWidth, kViewHeight);
    m_secondView->hide();
    userNameLabel_ = SharingText::makeLabel(QString(), m_secondView, 14);
    userNameLabel_->setObjectName(QStringLiteral("userNameLabel"));
    userNameLabel_->setGeometry(27, 10, 560, 28);
    customMessageLabel = SharingText::makeLabel(QStringLiteral("Message:"), m_secondView, 14);
    customMessageLabel->setGeometry(27, 50, 130, 28);
    customMessageTextField_ = new LVTextView(QRect(160, 50, 410, 28), m_secondView);
    customMessageTextField_->setObjectName(QStringLiteral("customMessageTextField"));
    customMessageTextField_->setStyle(3);
    albumLabel = SharingText::makeLabel(QStringLiteral("Album:"), m_secondView, 14);
    albumLabel->setGeometry(27, 92, 130, 30);
    albumComboBox_ = SharingText::makeChooserButton(m_secondView);
    albumComboBox_->setObjectName(QStringLiteral("albumComboBox"));
    albumComboBox_->setGeometry(160, 92, 300, 30);
    connect(albumComboBox_, &QPushButton::clicked, this, &QDFacebookViewController::buttonAlbumClick);
    customAlbumNameTextField_ = new LVTextView(QRect(160, 134, 300, 28), m_secondView);
    customAlbumNameTextField_->setObjectName(QStringLiteral("customAlbumNameTextField"));
    customAlbumNameTextField_->setStyle(3);

    ChoiceList::Options options;
    // The rows are asked for through a function, not copied, so the list follows later changes of
    // the albums and of the login.
    options.rows = [this] { return possibleAlbums(); };
    options.storageKey = kAlbumsPopoverSelectedCellKey;
    options.fontPixelSize = 16;
    // Sets the app's album apart at the top and the "create" row at the bottom. Logged in with two
    // albums there are n = 4 rows, so lines appear below row 0 and row 2. Logged out with no
    // albums there is one row and no line.
    options.separatorBelow = [this](int64_t i) {
        const int64_t n = possibleAlbums().size();
        return (i == 0 && n > 1) || (!_accessToken.isEmpty() && i == n - 2);
    };
    options.picked = [this](int64_t) {
        updateAlbumControls();
        m_albumList->close();
    };
    m_albumList = std::make_unique<ChoiceList>(albumComboBox_, options);

    if (m_operation == kSharingOperationPostPresetCode) {
        for (QWidget* w : std::initializer_list<QWidget*>{customMessageTextField_, customMessageLabel, albumLabel, albumComboBox_,
                                                          customAlbumNameTextField_})
            w->hide();
    } else {
        customMessageTextField_->setText(SharingText::text(QStringLiteral("kStringFacebookImageUploadText")));
        customAlbumNameTextField_->setText(SharingText::text(QStringLiteral("kStringFacebookDefaultAlbumName")));
        // A new upload panel starts at row 0. A row number left from an earlier panel could point
        // to another album, since the list is fetched anew. It has to go before
        // updateAlbumControls reads it.
        UserDefaults::standard().removeObjectForKey(kAlbumsPopoverSelectedCellKey);
        updateAlbumControls();
    }
    return m_view;
}

// Row order is a contract: row 0 is the app's album, row k is possibleAlbums_[k - 1], and the
// "create" row comes last and only with a token. The upload turns a row back into an album id by
// subtracting one, so another fixed row at the top would shift every upload to the wrong album.
QStringList QDFacebookViewController::possibleAlbums() const
{
    QStringList rows{kFacebookAppAlbumName};
    rows += possibleAlbums_;
    if (!_accessToken.isEmpty()) rows << kFacebookCreateNewAlbum;
    return rows;
}

// Keeps the token in memory and in the keychain in step: a new token is written, an empty one
// deletes the stored entry, and an unchanged one touches nothing.
void QDFacebookViewController::setAccessToken(const QString& token)
{
    if (token == _accessToken) return;
    _accessToken = token;
    if (!token.isEmpty()) Keychain::writePassword(kFacebookAccessTokenItem, token, this);
    else Keychain::deleteLoginValue(kFacebookAccessTokenItem, this);
}

// Valid only once the redirect listener is up and m_state is set, as both become part of the
// address. Called earlier, it would produce a login page that cannot lead back here.
QUrl QDFacebookViewController::loginURL() const
{
    const QUrl base = SharingSettings::address(SharingSettings::kFacebookGraphBaseURL, "/oauth/authorize");
    const QString redirect = m_redirect ? m_redirect->callbackUrl().toString() : QString();
    return CallbackURL::urlByAddingParameters(base, {{"client_id", SharingSettings::value(SharingSettings::kFacebookAppID)},
                                                     {"redirect_uri", redirect},
                                                     {"type", "user_agent"},
                                                     {"response_type", "token"},
                                                     {"scope", "user_photos,user_videos,publish_stream,user_likes,photo_upload"},
                                                     {"state", m_state}});
}

void QDFacebookViewController::run()
{
    view();
    m_spinner->start();
    m_loginInfo->setText(QStringLiteral("Connecting to Facebook..."));
    Keychain::readLoginValue(kFacebookAccessTokenItem, this, [this](std::optional<QString> token, QString) {
        if (!token || token->isEmpty()) {
            runAuthorization();
            return;
        }
        // Assigned directly, since setAccessToken would write the value just read back to the
        // keychain. The token is in place before the check, so validatorFinished recognises it as
        // the current one and can erase it if it is refused.
        _accessToken = *token;
        if (!_accessTokenValidator) {
            _accessTokenValidator = std::make_unique<QDFacebookAccessTokenValidator>();
            connect(_accessTokenValidator.get(), &QDFacebookAccessTokenValidator::accessTokenValidatorDidFinishRequest, this,
                    &QDFacebookViewController::validatorFinished);
        }
        _accessTokenValidator->validate(_accessToken);
    });
}

void QDFacebookViewController::showLoginPage(const QString& info)
{
    view();
    m_secondView->hide();
    m_loginView->show();
    m_loginInfo->setText(info);
    m_loginButton->setVisible(true);
}

QUrl QDFacebookViewController::logoutURL(const QUrl& next)
{
    // The token stays out of addresses, which browsers keep in their history.
    return CallbackURL::urlByAddingParameters(SharingSettings::address(SharingSettings::kFacebookWebBaseURL, "/logout.php"),
                                              {{"next", next.toString(QUrl::FullyEncoded)}});
}

// Prepares the way back before the browser leaves: listener first, then a new state, then the
// waiting flag that handleRedirect demands. If no port can be opened, the login page already shows
// the reason, and the caller only has to stop on false.
bool QDFacebookViewController::openBrowserLogin(const std::function<QUrl()>& page)
{
    view();
    if (!m_redirect) {
        m_redirect = std::make_unique<LoginRedirect>();
        connect(m_redirect.get(), &LoginRedirect::callbackReceived, this, &QDFacebookViewController::handleRedirect);
    }
    if (!m_redirect->listen()) {
        m_spinner->stop();
        showLoginPage(QStringLiteral("The login could not be started: no local port could be opened."));
        return false;
    }
    // A fresh state per login: only the browser sent from here can bring a token back.
    m_state = QString::number(QRandomGenerator::system()->generate64(), 36) + QString::number(QRandomGenerator::system()->generate64(), 36);
    m_waitingForBrowser = true;
    m_spinner->stop();
    // The address is built only here, which is why the caller passes a function: loginURL needs
    // the listener's callback address and the state made just above. An address computed before
    // the call would carry the previous state, and its answer would be ignored.
    LoginRedirect::openInBrowser(page());
    return true;
}

// The button stays usable while the browser is open. Pressing it again makes a new state, so a
// page opened by an earlier press can no longer complete the login; only the latest one can.
void QDFacebookViewController::runAuthorization()
{
    if (!openBrowserLogin([this] { return loginURL(); })) return;
    showLoginPage(QStringLiteral("Log in to Facebook in the browser page that opened, then come back here."));
    m_loginButton->setTitle(QStringLiteral("Open Again"));
}

void QDFacebookViewController::handleRedirect(const QByteArray& rawQuery)
{
    if (!m_waitingForBrowser) return;
    // Checked before the error and the token are looked at, so a request with a foreign or missing
    // state can neither log in nor end the wait for the real answer.
    if (CallbackURL::valueFromURL("?" + rawQuery, "state").value_or(QString()) != m_state) return;
    if (CallbackURL::valueFromURL("?" + rawQuery, "error")) {
        m_waitingForBrowser = false;
        showLoginPage(QStringLiteral("Facebook did not log you in."));
        m_loginButton->setTitle(QStringLiteral("Log In"));
        return;
    }
    const QString token = CallbackURL::valueFromURL("?" + rawQuery, "access_token").value_or(QString());
    if (token.isEmpty()) return;
    m_waitingForBrowser = false;
    // The browser returned the token already in use, so the form comes back without another check
    // and without writing to the keychain.
    if (token == _accessToken) {
        showForm();
        return;
    }
    // The new token waits apart from _accessToken until the check accepts it, so a refused login
    // leaves the current token and its keychain entry untouched.
    m_candidateToken = token;
    m_loginButton->hide();
    m_loginInfo->setText(QStringLiteral("Checking the login..."));
    m_spinner->start();
    // Either run or this method may need the validator first. Connecting only when it is created
    // keeps validatorFinished from running twice for one check.
    if (!_accessTokenValidator) {
        _accessTokenValidator = std::make_unique<QDFacebookAccessTokenValidator>();
        connect(_accessTokenValidator.get(), &QDFacebookAccessTokenValidator::accessTokenValidatorDidFinishRequest, this,
                &QDFacebookViewController::validatorFinished);
    }
    _accessTokenValidator->validate(token);
}

void QDFacebookViewController::validatorFinished()
{
    const QString checked = _accessTokenValidator->checkedToken();
    const bool candidate = !m_candidateToken.isEmpty() && checked == m_candidateToken;
    // An answer about a token that is neither the waiting candidate nor the current one belongs to
    // an earlier state of the login and is ignored.
    if (!candidate && checked != _accessToken) return;
    m_candidateToken.clear();
    if (!_accessTokenValidator->isValid()) {
        // A token the check refuses is dropped, never kept for a later check.
        if (!candidate) setAccessToken(QString());
        if (delegate) delegate->qdFacebookControllerDidChangeAccessToken(this);
        runAuthorization();
        return;
    }
    // Only now does a candidate reach _accessToken and the keychain. This must precede showForm
    // and reloadAlbums: the first offers the "create" row only with a token, the second sends the
    // token.
    if (candidate) setAccessToken(checked);
    m_spinner->stop();
    userNameLabel_->setText(QStringLiteral("You are logged as %1").arg(_accessTokenValidator->userName()));
    showForm();
    if (delegate) delegate->qdFacebookControllerDidChangeAccessToken(this);
    reloadAlbums();
    if (delegate) delegate->updateControls();
    emit loggedIn();
}

void QDFacebookViewController::showForm()
{
    m_spinner->stop();
    m_loginView->hide();
    m_secondView->show();
    updateAlbumControls();
}

void QDFacebookViewController::reloadAlbums()
{
    if (!_albumsHandler) {
        _albumsHandler = std::make_unique<QDFacebookAlbumHandler>();
        connect(_albumsHandler.get(), &QDFacebookAlbumHandler::albumHandlerDelegateDidFinishRequest, this,
                &QDFacebookViewController::albumHandlerFinished);
        connect(_albumsHandler.get(), &QDFacebookAlbumHandler::albumCreationFailed, this, [this] {
            SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookImageUploadFailed")));
            if (delegate) delegate->updateControls();
        });
    }
    _albumsHandler->startCollectAlbumsInfos(_accessToken);
}

void QDFacebookViewController::albumHandlerFinished()
{
    // Both lists are rebuilt together and filled in pairs, so possibleAlbums_[k] and albumIDs_[k]
    // describe the same album. An entry skipped below must be missing from both.
    possibleAlbums_.clear();
    albumIDs_.clear();
    for (const QVariant& v : _albumsHandler->albumsInfos()) {
        if (v.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap album = v.toMap();
        const QString name = album.value("name").toString();
        const QString id = album.value("id").toString();
        // The id becomes part of the upload address.
        if (name == kFacebookAppAlbumName || !CallbackURL::isSafePathComponent(id) || !album.value("can_upload").toBool()) continue;
        possibleAlbums_ << name;
        albumIDs_ << id;
    }
    updateAlbumControls();
    const QString created = _albumsHandler->createdAlbumID();
    // This property marks an upload waiting for the album just created. It is cleared before the
    // upload starts, so an ordinary reload later does not send the picture again, although the
    // handler still holds the created id.
    if (!created.isEmpty() && property("uploadToCreatedAlbum").toBool()) {
        setProperty("uploadToCreatedAlbum", false);
        const qsizetype i = albumIDs_.indexOf(created);
        if (i >= 0) {
            // Converts a list index to a row: an album at index 2 is stored as row 3, which
            // _uploadImage maps back to albumIDs_[2]. It must be stored before _uploadImage, which
            // takes the target from the defaults and not from an argument.
            UserDefaults::standard().setObject(qint64(i + 1), kAlbumsPopoverSelectedCellKey);
            UserDefaults::standard().synchronize();
            updateAlbumControls();
            _uploadImage();
        } else {
            SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookImageUploadFailed")));
            if (delegate) delegate->updateControls();
        }
    }
}

// Brings chooser title and name field in line with the stored row and the current lists, so it has
// to run after each change to either of them.
void QDFacebookViewController::updateAlbumControls()
{
    if (!albumComboBox_) return;
    const QStringList rows = possibleAlbums();
    int64_t i = UserDefaults::standard().integerForKey(kAlbumsPopoverSelectedCellKey, 0);
    // The list may have shrunk since the row was stored, for example after a logout; a row outside
    // it falls back to the app's album.
    if (i < 0 || i >= rows.size()) i = 0;
    SharingText::setChooserTitle(albumComboBox_, rows[int(i)]);
    const bool creating = rows[int(i)] == kFacebookCreateNewAlbum && !_accessToken.isEmpty();
    customAlbumNameTextField_->setReadOnly(!creating);
    customAlbumNameTextField_->setEnabled(creating);
    customAlbumNameTextField_->setVisible(creating && m_operation == kSharingOperationUploadPicture);
    const QString base = SharingText::text(QStringLiteral("kStringFacebookDefaultAlbumName"));
    QString name = base;
    // Finds the first free default name. With "Trip" and "Trip 2" taken, n = 2 gives "Trip 2",
    // which is refused, and n = 3 gives "Trip 3", which is kept.
    for (int64_t n = 2; possibleAlbums_.contains(name) || name == kFacebookAppAlbumName; ++n) name = QStringLiteral("%1 %2").arg(base).arg(n);
    // While the "create" row is chosen, a name already in the field survives a refresh; only an
    // empty field is filled. For other rows the field is reset to the suggestion.
    if (!creating || customAlbumNameTextField_->text().isEmpty()) customAlbumNameTextField_->setText(name);
}

void QDFacebookViewController::buttonAlbumClick()
{
    if (m_albumList) m_albumList->toggle();
}

// Reaches only the controller's own slot, a feed post or a picture upload. The token check and the
// album requests live in their own objects and keep running.
void QDFacebookViewController::cancelRequest()
{
    if (_activeRequest) _activeRequest->cancel();
}

void QDFacebookViewController::quitController()
{
    if (delegate) delegate->qdFacebookViewControllerWantsRelease(this);
}

void QDFacebookViewController::performOperation()
{
    view();
    if (_accessToken.isEmpty()) {
        SharingText::alert(SharingText::text(QStringLiteral("kStringTwitterInvalidUserInput")));
        if (delegate) delegate->updateControls();
        return;
    }
    if (m_operation == kSharingOperationPostPresetCode) return postPresetCode();
    const QStringList rows = possibleAlbums();
    // The row is not corrected in the defaults when it is out of range; such a row goes to
    // _uploadImage, which then uses the default address, matching the row 0 that the chooser
    // shows.
    const int64_t i = UserDefaults::standard().integerForKey(kAlbumsPopoverSelectedCellKey, 0);
    if (i > 0 && i < rows.size() && rows[int(i)] == kFacebookCreateNewAlbum) createNewAlbum();
    else _uploadImage();
}

// Checks the name against the albums listed last, then only starts the work: the picture is sent
// from albumHandlerFinished once the new album shows up in a listing.
void QDFacebookViewController::createNewAlbum()
{
    const QString name = customAlbumNameTextField_->text().trimmed();
    if (name.isEmpty()) {
        SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookEmptyAlbumNameError")));
        if (delegate) delegate->updateControls();
        return;
    }
    if (possibleAlbums_.contains(name) || name == kFacebookAppAlbumName) {
        SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookExistingAlbumNameError")));
        if (delegate) delegate->updateControls();
        return;
    }
    // This call makes sure that the handler and its connections exist. The listing it starts
    // shares the handler's single slot with the creation request, which replaces it two lines
    // below.
    reloadAlbums();
    setProperty("uploadToCreatedAlbum", true);
    _albumsHandler->createNewAlbumWithName(name, _accessToken);
}

void QDFacebookViewController::postPresetCode()
{
    _activeRequest.reset(makeGraphRequest("POST", "/me/feed", _accessToken));
    const QString prefix = dataSource ? dataSource->presetCodePrefixToPostOnFacebook() : QString();
    const QString code = dataSource ? dataSource->presetCodeToPostOnFacebook() : QString();
    // Both values are filled in by one arg call, so a percent sign followed by a digit inside the
    // prefix is kept as text and not taken for a placeholder.
    _activeRequest->addField("message", QStringLiteral("%1: %2").arg(prefix, code));
    _activeRequest->addField("link", dataSource ? dataSource->appLinkToPostOnFacebook() : QString());
    _activeRequest->addField("name", dataSource ? dataSource->appLinkNameToPostOnFacebook() : QString());
    connect(_activeRequest.get(), &HttpRequest::finished, this, [this](HttpRequest* r) {
        const bool ok = isGraphSuccess(r, QJsonDocument::fromJson(r->responseBody()));
        SharingText::alert(SharingText::text(ok ? QStringLiteral("kStringFacebookPresetPostedOk") : QStringLiteral("kStringFacebookPresetPostFailed")));
        if (delegate) delegate->updateControls();
    });
    connect(_activeRequest.get(), &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        qWarning("Facebook error: %s", qPrintable(e.description));
        // A cancelled post is the user's own doing and gets no alert, but the delegate still has
        // to refresh its controls.
        if (!e.isCancelled()) SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookPresetPostFailed")));
        if (delegate) delegate->updateControls();
    });
    _activeRequest->start();
}

void QDFacebookViewController::_uploadImage()
{
    const ImagePtr picture = dataSource ? dataSource->imageForFacebookUpload() : nullptr;
    // Leaves before the delegate hears of a start, so its progress display never opens for an
    // upload that has nothing to send.
    if (!picture) {
        SharingText::alert(QStringLiteral("This image is already uploaded to Facebook"));
        if (delegate) delegate->updateControls();
        return;
    }
    if (delegate) delegate->qdStartUpladingFacebookViewController(this);
    const int64_t i = UserDefaults::standard().integerForKey(kAlbumsPopoverSelectedCellKey, 0);
    // Row 2 gives "/" + albumIDs_[1] + "/photos". Row 0 and rows beyond the known albums go to
    // /me/photos, so the index never leaves the list.
    const QString path = i > 0 && i - 1 < albumIDs_.size() ? "/" + albumIDs_[int(i - 1)] + "/photos" : QStringLiteral("/me/photos");
    const QByteArray jpeg = QDExtesions::dataFromNSImage(picture);
    _activeRequest.reset(makeGraphRequest("POST", path, _accessToken));
    HttpRequest* r = _activeRequest.get();
    r->addField("caption", customMessageTextField_->text());
    r->setFile({"media", {}, {}, jpeg});
    _uploadingDataLength = jpeg.size();
    _sendedBytes = 0;
    connect(r, &HttpRequest::bytesSentChanged, this, [this](qint64 sent, qint64) {
        _sendedBytes = double(sent);
        qInfo("Facebook uploaded: %lld", static_cast<long long>(sent));
        if (delegate) delegate->qdUpladingFacebookViewController(this, uploadPercentWithLead(_sendedBytes, _uploadingDataLength));
    });
    connect(r, &HttpRequest::finished, this, [this](HttpRequest* req) {
        const QJsonDocument answer = QJsonDocument::fromJson(req->responseBody());
        qInfo("Facebook succeded: %s", answer.toJson(QJsonDocument::Compact).constData());
        // The delegate learns of the end on success and failure alike, and before the alert, so
        // its progress display does not depend on the outcome.
        if (delegate) delegate->qdFinishUpladingFacebookViewController(this);
        if (!isGraphSuccess(req, answer)) SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookImageUploadFailed")));
    });
    connect(r, &HttpRequest::failed, this, [this](HttpRequest*, const HttpError& e) {
        qWarning("Facebook error: %s", qPrintable(e.description));
        if (delegate) delegate->qdFinishUpladingFacebookViewController(this);
        if (!e.isCancelled()) SharingText::alert(SharingText::text(QStringLiteral("kStringFacebookImageUploadFailed")));
    });
    r->start();
}

// Ends the login on both sides: cookies and token here, the session in the browser. The local part
// runs even when the browser page could not be opened; only the message differs.
void QDFacebookViewController::logOut()
{
    view();
    // Dropped first, so if no port can be opened below, a login page still open from before cannot
    // bring a token back. A successful openBrowserLogin sets it again.
    m_waitingForBrowser = false;
    // The session the service keeps for this program's requests goes with the token.
    if (QNetworkCookieJar* jar = HttpRequest::networkAccessManager()->cookieJar()) {
        for (const QString& key : {SharingSettings::kFacebookWebBaseURL, SharingSettings::kFacebookGraphBaseURL})
            for (const QNetworkCookie& cookie : jar->cookiesForUrl(SharingSettings::address(key, "/"))) jar->deleteCookie(cookie);
    }
    // The browser logs out at the service and lands on the login page, which asks for the account
    // again; a login there comes back here.
    const bool browserOpened = openBrowserLogin([this] { return logoutURL(loginURL()); });
    // Also deletes the keychain entry. Token, lists and stored row are all cleared before
    // updateAlbumControls, which then finds a single row, the app's album, and hides the name
    // field.
    setAccessToken(QString());
    possibleAlbums_.clear();
    albumIDs_.clear();
    UserDefaults::standard().removeObjectForKey(kAlbumsPopoverSelectedCellKey);
    updateAlbumControls();
    showLoginPage(browserOpened ? QStringLiteral("You are logged out of Facebook. To log in again, use the browser page that opened.")
                                : QStringLiteral("You are logged out of Facebook in Lumivane."));
    m_loginButton->setTitle(QStringLiteral("Log In"));
    if (delegate) delegate->qdFacebookControllerDidChangeAccessToken(this);
}
