#pragma once
// The Twitter panel: the user's name and password are exchanged once (xAuth) for an access
// token that lives only as long as the panel; then the picture goes to TwitPic, authenticated by
// an OAuth Echo of the Twitter login, and its address is tweeted with a text (operation 0), or
// a preset code is tweeted (operation 1). The password is never stored.
#include "Additional/Controls/LVTextView.h"
#include "Sharing/OAuth1.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>
#include <memory>

class HttpRequest;
struct HttpError;
class LVDialogButton;
class QLabel;

inline const QString k_Twitter_User_Name_Key = QStringLiteral("k_Twitter_User_Name_Key");
inline const QString k_Twitter_User_Password_Key = QStringLiteral("k_Twitter_User_Password_Key");
inline const QString kTwitterHaveCachedTokenKey = QStringLiteral("haveCachedToken");

class QDTwitterViewController : public QObject, public SharingServiceProtocol, public LVTextViewTextDelegate {
    Q_OBJECT
public:
    explicit QDTwitterViewController(int operationType, QObject* parent = nullptr);
    ~QDTwitterViewController() override;

    static constexpr int kViewWidth = 600;
    static constexpr int kViewHeight = 340;

    QWidget* view() override;
    int operation() const { return m_operation; }
    void setDelegate(QDTwitterViewControllerDelegate* d) { delegate = d; }
    void setDataSource(QDTwitterViewControllerDataSource* d) { dataSource = d; }
    LVTextView* usernameTextField() const { return usernameTextField_; }
    LVTextView* passwordTextField() const { return passwordTextField_; }
    LVTextView* customMessageTextField() const { return customMessageTextField_; }
    LVTextView* tweetTextField() const { return tweetTextField_; }
    LVDialogButton* sendTweetButton() const { return sendTweetButton_; }
    QPushButton* logoutButton() const { return logoutButton_; }
    bool hasAccessToken() const { return !m_credentials.token.isEmpty(); }

    void cancelRequest() override;
    void quitController() override;
    void performOperation() override;
    bool canUpload() override;

    void textDidChangeInTextView(LVTextView* textView) override;
    // After the login: the preset code or the picture goes out.
    void buttonUploadClick();
    void logoutButtonClick() { logout(); }
    void logout();

signals:
    // A tweet went out (true) or failed (false); for hosts and checks.
    void statusPosted(bool ok);

private:
    void requestAccessToken(const QString& name, const QString& password);
    void _uploadImage();
    void postStatus(const QString& status);
    void twitterRequestFailed(const QString& what, const QString& why);
    void startRequest(HttpRequest* request);

    int m_operation = 0;
    QDTwitterViewControllerDelegate* delegate = nullptr;
    QDTwitterViewControllerDataSource* dataSource = nullptr;
    QPointer<QWidget> m_view;
    LVTextView* usernameTextField_ = nullptr;
    LVTextView* passwordTextField_ = nullptr;
    LVTextView* customMessageTextField_ = nullptr;
    LVTextView* tweetTextField_ = nullptr;
    QLabel* yourMessageTextField = nullptr;
    QLabel* tweetMessageTextField = nullptr;
    LVDialogButton* sendTweetButton_ = nullptr;
    QPushButton* logoutButton_ = nullptr;
    OAuth1Credentials m_credentials;
    std::unique_ptr<HttpRequest> _activeRequest;
    // The login exchange and status updates, apart from the picture upload.
    std::unique_ptr<HttpRequest> m_twitterRequest;
    double _sendedBytes = 0;
    double _uploadingDataLength = 0;
};
