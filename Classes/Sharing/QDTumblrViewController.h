#pragma once
// The Tumblr panel: an OAuth 1.0a login through the user's browser, the user's blogs in a
// chooser, and a photo post with a caption to the chosen blog. Upload is offered only once the
// login is done and a blog is known.
#include "Additional/Controls/LVTextView.h"
#include "Sharing/OAuth1.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class HttpRequest;
class OAuth1BrowserLogin;
class QDButton;
class QLabel;

inline const QString kBlogsPopoverSelectedCellKey = QStringLiteral("kBlogsPopoverSelectedCellKey");
// The access token's keychain items (provider "key", prefix "secure").
inline const QString kTumblrTokenKeyItem = QStringLiteral("OAUTH_key_secure_KEY");
inline const QString kTumblrTokenSecretItem = QStringLiteral("OAUTH_key_secure_SECRET");

class QDTumblrViewController : public QObject, public SharingServiceProtocol {
    Q_OBJECT
public:
    explicit QDTumblrViewController(QObject* parent = nullptr);
    ~QDTumblrViewController() override;

    static constexpr int kViewWidth = 600;
    static constexpr int kViewHeight = 340;

    QWidget* view() override;
    void setDelegate(QDTumblrViewControllerDelegate* d) { delegate = d; }
    void setDataSource(QDTumblrViewControllerDataSource* d) { dataSource = d; }
    // Starts the login: the stored token when there is one, else the browser.
    void run();

    LVTextView* captionTextField() const { return captionTextField_; }
    QDButton* blogComboBox() const { return _blogComboBox; }
    QLabel* statusLabel() const { return m_status; }
    ChoiceList* blogList() const { return m_blogList.get(); }
    OAuth1BrowserLogin* login() const { return m_login.get(); }
    // {"blogName", "blogTitle"} of each blog.
    const QList<QVariantMap>& availableBlogs() const { return _blogs; }
    bool isLoggedIn() const { return !accessToken.token.isEmpty(); }
    // The chosen blog's index, or −1 while there is none to post to.
    int chosenBlogIndex() const;

    void cancelRequest() override;
    void quitController() override;
    void performOperation() override;
    bool canUpload() override;

    void buttonBlogClick();
    void getRequestToken();

signals:
    void blogsChanged();

private:
    void setStatus(const QString& text);
    void _getUserInfo();
    void parseUserInfoResponce(const QByteArray& body);
    void updateComboBoxController();
    void _uploadImage();
    void forgetAccessToken();
    OAuth1Credentials credentials() const;

    QDTumblrViewControllerDelegate* delegate = nullptr;
    QDTumblrViewControllerDataSource* dataSource = nullptr;
    QPointer<QWidget> m_view;
    LVTextView* captionTextField_ = nullptr;
    QDButton* _blogComboBox = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<ChoiceList> m_blogList;
    OAuth1Credentials accessToken;
    std::unique_ptr<OAuth1BrowserLogin> m_login;
    std::unique_ptr<HttpRequest> _activeRequest;
    QList<QVariantMap> _blogs;
    double _sendedBytes = 0;
};
