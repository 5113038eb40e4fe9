#pragma once
// The Flickr panel: an OAuth 1.0a login through the user's browser, a check of a stored login,
// and an upload with a title, a description, tags and a visibility. Pictures above 2048 points
// on a side are scaled to fit first.
#include "Additional/Controls/LVTextView.h"
#include "Sharing/OAuth1.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>
#include <memory>

class HttpRequest;
class OAuth1BrowserLogin;
class QLabel;

inline const QString kFlickrVisibilityPopoverSelectedCellKey = QStringLiteral("kFlickrVisibilityPopoverSelectedCellKey");
inline const QString kFlickrAuthTokenItem = QStringLiteral("flickr.authToken");
inline const QString kFlickrTokenSecretItem = QStringLiteral("flickr.tokenSecret");

class QDFlickrViewController : public QObject, public SharingServiceProtocol {
    Q_OBJECT
public:
    explicit QDFlickrViewController(QObject* parent = nullptr);
    ~QDFlickrViewController() override;

    static constexpr int kViewWidth = 600;
    static constexpr int kViewHeight = 340;
    // Every Flickr request gives up after this long without progress.
    static constexpr int kRequestTimeoutMs = 10000;

    QWidget* view() override;
    void setDelegate(QDFlickrViewControllerDelegate* d) { delegate = d; }
    void setDataSource(QDFlickrViewControllerDataSource* d) { dataSource = d; }
    // Checks the stored login, or starts a new one in the browser.
    void run();

    // "Only Me", "Me & Friends", "Anyone".
    static QStringList possibleVisibilityValues();
    // "is_public" and "is_friend" of a visibility row.
    static QPair<QString, QString> visibilityFlags(int64_t index);

    QLabel* infoString() const { return infoString_; }
    LVTextView* titleTextField() const { return titleTextField_; }
    LVTextView* descriptionTextField() const { return descriptionTextField_; }
    LVTextView* tagsTextField() const { return tagsTextField_; }
    QPushButton* visibilityComboBox() const { return visibilityComboBox_; }
    ChoiceList* visibilityList() const { return m_visibilityList.get(); }
    PanelSpinner* spinner() const { return m_spinner; }
    OAuth1BrowserLogin* login() const { return m_login.get(); }
    // The step in progress: "kGetAuthTokenStep", "kTestLoginStep", "kUploadStep" or empty.
    QString step() const { return m_step; }
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }

    void cancelRequest() override;
    void quitController() override;
    void performOperation() override;
    bool canUpload() override { return !flickrCtx.token.isEmpty(); }

    void visibilityComboBoxClick();
    void getAuthToken();
    void testAuthToken();

private:
    void updateVisibilityControls();
    void setInfo(const QString& text);
    void loginFailed(const QString& why);

    QDFlickrViewControllerDelegate* delegate = nullptr;
    QDFlickrViewControllerDataSource* dataSource = nullptr;
    OAuth1Credentials flickrCtx;
    std::unique_ptr<HttpRequest> flickrRequest;
    std::unique_ptr<OAuth1BrowserLogin> m_login;
    QString m_step;
    int m_timeoutMs = kRequestTimeoutMs;
    QPointer<QWidget> m_view;
    QLabel* infoString_ = nullptr;
    QPushButton* visibilityComboBox_ = nullptr;
    LVTextView* titleTextField_ = nullptr;
    LVTextView* descriptionTextField_ = nullptr;
    LVTextView* tagsTextField_ = nullptr;
    std::unique_ptr<ChoiceList> m_visibilityList;
    PanelSpinner* m_spinner = nullptr;
};
