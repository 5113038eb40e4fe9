#pragma once
// The Facebook panel. The user logs in on Facebook's page in the browser; the access token comes
// back to the loopback redirect, is checked against the Graph API and kept in the keychain. The
// form then offers a message and an album (the user's albums that take uploads, the
// application's own album and a new one): operation 0 uploads the picture, operation 1 posts a
// preset code with a link. The token travels only in the Authorization header.
#include "Additional/Controls/LVTextView.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class HttpRequest;
class LoginRedirect;
class LVDialogButton;
class QLabel;
class QDFacebookAlbumHandler;
class QDFacebookAccessTokenValidator;

inline const QString kAlbumsPopoverSelectedCellKey = QStringLiteral("kAlbumsPopoverSelectedCellKey");
inline const QString kFacebookAccessTokenItem = QStringLiteral("facebook.accessToken");
inline const QString kFacebookAppAlbumName = QStringLiteral("Lumivane Photos");
inline const QString kFacebookCreateNewAlbum = QStringLiteral("Create New Album");

// A Graph request with the token in its header.
HttpRequest* makeGraphRequest(const QString& method, const QString& path, const QString& accessToken);

// Checks a token with "/me": valid with the user's name, or invalid.
class QDFacebookAccessTokenValidator : public QObject {
    Q_OBJECT
public:
    explicit QDFacebookAccessTokenValidator(QObject* parent = nullptr);
    ~QDFacebookAccessTokenValidator() override;
    // Checks `accessToken`; a check still running is dropped.
    void validate(const QString& accessToken);
    bool isValid() const { return m_isValid; }
    QString userName() const { return m_userName; }
    QString checkedToken() const { return m_token; }
signals:
    void accessTokenValidatorDidFinishRequest(QDFacebookAccessTokenValidator* validator);

private:
    std::unique_ptr<HttpRequest> _activeRequest;
    bool m_isValid = false;
    QString m_userName;
    QString m_token;
};

// Lists the user's albums that take uploads, and creates an album.
class QDFacebookAlbumHandler : public QObject {
    Q_OBJECT
public:
    explicit QDFacebookAlbumHandler(QObject* parent = nullptr);
    ~QDFacebookAlbumHandler() override;
    void startCollectAlbumsInfos(const QString& accessToken);
    void createNewAlbumWithName(const QString& name, const QString& accessToken);
    QVariantList albumsInfos() const { return _albumsInfos; }
    QString createdAlbumID() const { return _newAlbumID; }
signals:
    void albumHandlerDelegateDidFinishRequest(QDFacebookAlbumHandler* handler);
    void albumCreationFailed(QDFacebookAlbumHandler* handler);

private:
    QVariantList _albumsInfos;
    QString _newAlbumID;
    QString m_token;
    std::unique_ptr<HttpRequest> _activeRequest;
};

class QDFacebookViewController : public QObject, public SharingServiceProtocol {
    Q_OBJECT
public:
    explicit QDFacebookViewController(int operationType, QObject* parent = nullptr);
    ~QDFacebookViewController() override;

    static constexpr int kViewWidth = 614;
    static constexpr int kViewHeight = 340;

    // The container of the login view and the form view.
    QWidget* view() override;
    QWidget* loginView() const { return m_loginView; }
    QWidget* secondView() const { return m_secondView; }
    int operation() const { return m_operation; }
    void setDelegate(QDFacebookViewControllerDelegate* d) { delegate = d; }
    void setDataSource(QDFacebookViewControllerDataSource* d) { dataSource = d; }

    QString accessToken() const { return _accessToken; }
    void setAccessToken(const QString& token);
    // Starts the login: the stored token is checked, or the browser opens.
    void run();
    void runAuthorization();
    // The login page's address for the current redirect and state.
    QUrl loginURL() const;
    // The service's log-out page, which ends the browser's session and goes on to `next`.
    static QUrl logoutURL(const QUrl& next);
    LoginRedirect* redirect() const { return m_redirect.get(); }
    // The browser's return, as the loopback redirect delivers it.
    void handleRedirect(const QByteArray& rawQuery);

    QLabel* userNameLabel() const { return userNameLabel_; }
    QLabel* loginInfoLabel() const { return m_loginInfo; }
    LVDialogButton* loginButton() const { return m_loginButton; }
    LVTextView* customMessageTextField() const { return customMessageTextField_; }
    LVTextView* customAlbumNameTextField() const { return customAlbumNameTextField_; }
    QPushButton* albumComboBox() const { return albumComboBox_; }
    ChoiceList* albumList() const { return m_albumList.get(); }
    PanelSpinner* spinner() const { return m_spinner; }
    // The album rows offered.
    QStringList possibleAlbums() const;
    QStringList albumIDs() const { return albumIDs_; }

    void cancelRequest() override;
    void quitController() override;
    void performOperation() override;
    bool canUpload() override { return !_accessToken.isEmpty(); }
    bool implementsLogOut() const override { return true; }
    void logOut() override;

    void buttonAlbumClick();
    void updateAlbumControls();
    void reloadAlbums();
    void createNewAlbum();

signals:
    void loggedIn();

private:
    void showForm();
    // Sends the browser to `page` (the login page, or the log-out page on the way to it) and
    // waits for the login's return; false when no return can be received.
    bool openBrowserLogin(const std::function<QUrl()>& page);
    void showLoginPage(const QString& info);
    void validatorFinished();
    void albumHandlerFinished();
    void _uploadImage();
    void postPresetCode();

    int m_operation = 0;
    QDFacebookViewControllerDelegate* delegate = nullptr;
    QDFacebookViewControllerDataSource* dataSource = nullptr;
    QString _accessToken;
    // The token the browser brought back, until the check has accepted it.
    QString m_candidateToken;
    QString m_state;
    bool m_waitingForBrowser = false;
    QPointer<QWidget> m_view;
    QWidget* m_loginView = nullptr;
    QWidget* m_secondView = nullptr;
    QLabel* m_loginInfo = nullptr;
    LVDialogButton* m_loginButton = nullptr;
    QLabel* userNameLabel_ = nullptr;
    LVTextView* customMessageTextField_ = nullptr;
    QLabel* customMessageLabel = nullptr;
    QLabel* albumLabel = nullptr;
    QPushButton* albumComboBox_ = nullptr;
    LVTextView* customAlbumNameTextField_ = nullptr;
    std::unique_ptr<ChoiceList> m_albumList;
    QStringList possibleAlbums_;
    QStringList albumIDs_;
    PanelSpinner* m_spinner = nullptr;
    std::unique_ptr<HttpRequest> _activeRequest;
    std::unique_ptr<QDFacebookAlbumHandler> _albumsHandler;
    std::unique_ptr<QDFacebookAccessTokenValidator> _accessTokenValidator;
    std::unique_ptr<LoginRedirect> m_redirect;
    double _sendedBytes = 0;
    double _uploadingDataLength = 0;
};
