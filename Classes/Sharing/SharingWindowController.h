/*
 * Connects five kinds of service panel to one shared picture and one upload progress dialog. A
 * service button opens its panel through openPanel, the panel asks back for its picture through a
 * callback that ends in imageForSharing, and its start, percent and finish callbacks feed the
 * progress dialog. A changed login, password or token comes back as updateControls. The panels are
 * owned by typed unique_ptr members, while currentViewController_ is a plain pointer to the one on
 * show, so the two have to be changed together.
 */
#pragma once
// The sharing dialog's content: five service buttons (Mail, Twitter, Facebook, Tumblr, Flickr),
// the output size, and Upload, Log Out and Back. It hosts one service panel at a time, is its
// delegate and data source, hands it the picture at the chosen size, and runs the upload
// progress dialog with its Cancel button.
#include "Additional/CustomDialog/LVDialog.h"
#include "ProgressWindow/ProgressViewController.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <memory>
#include <vector>

class LVDialogButton;
class QLabel;
class QPushButton;
class QDFacebookViewController;
class QDFlickrViewController;
class QDMailViewController;
class QDTumblrViewController;
class QDTwitterViewController;

// An inline variable gives every file that includes this header the same QString object, where a
// plain namespace-level const would give each its own copy.
inline const QString kResolutionsPopoverSelectedCellKey = QStringLiteral("kResolutionsPopoverSelectedCellKey");

// QObject has to stay the first base: moc demands that of a class with several bases.
class SharingWindowController : public QObject,
                                public QDTwitterViewControllerDelegate, public QDTwitterViewControllerDataSource,
                                public QDFacebookViewControllerDelegate, public QDFacebookViewControllerDataSource,
                                public QDTumblrViewControllerDelegate, public QDTumblrViewControllerDataSource,
                                public QDFlickrViewControllerDelegate, public QDFlickrViewControllerDataSource,
                                public QDMailViewControllerDelegate, public QDMailViewControllerDataSource,
                                public LVDialogDelegate, public ProgressViewControllerControllerDelegate {
    Q_OBJECT
public:
    explicit SharingWindowController(QObject* parent = nullptr);
    // Defined out of line because the unique_ptr members hold panel types that are only
    // forward-declared above, and deleting them needs the complete types.
    ~SharingWindowController() override;

    static constexpr int kViewWidth = 620;
    // In a low window the reduction below leaves 720 - 150 = 570.
    static constexpr int kViewHeight = 720;
    // How much shorter everything is when the window is low.
    static constexpr int kSmallScreenReduction = 150;

    // The dialog's content, made on first use; its size choice starts at the full size.
    QWidget* view();
    // Where the upload progress dialog is shown (the editor's content view).
    void setHostView(QWidget* host) { m_hostView = host; }
    ImagePtr sharingImage() const { return _sharingImage; }
    void setSharingImage(const ImagePtr& image);
    QLabel* infoTextField() const { return _infoTextField; }
    ProgressViewController* uploadProgressViewController() const { return _uploadProgressViewController; }
    // Null until a progress dialog has been set. The pointer is lent, so callers should fetch it
    // again instead of keeping it.
    LVDialog* uploadProgressDialog() const { return _currentDialog; }
    // Returns a reference to the member, so its contents change under the caller whenever the list
    // is computed again.
    const std::vector<QSizeF>& possibleResolutions() const { return m_possibleResolutions; }

    void showUploadProgress();
    // This overrides a base interface, so a panel can ask for a refresh without knowing this
    // class.
    void updateControls() override;
    ImagePtr imageForSharing();
    void turnOffButtons();
    void dismissViewControllers();
    // The hosted panel, or nothing.
    SharingServiceProtocol* currentViewController() const { return currentViewController_; }
    QDTwitterViewController* twitterViewController() const { return twitterViewController_.get(); }
    QDFacebookViewController* facebookViewController() const { return facebookViewController_.get(); }
    QDTumblrViewController* tumblrViewController() const { return tumblrViewController_.get(); }
    QDFlickrViewController* flickrViewController() const { return flickrViewController_.get(); }
    QDMailViewController* mailViewController() const { return mailViewController_.get(); }

    // ---- Actions.
    void buttonEmailClick();
    void buttonTwitterClick();
    void buttonFacebookClick();
    void buttonTumblrClick();
    void buttonFlickrClick();
    void buttonUploadClick();
    void buttonBackClick();
    void buttonLogOutClick();
    void buttonResolutionClick();
    // Linux has no system sharing services to hand the picture to.
    static bool isSystemSharingAvailible() { return false; }

    QPushButton* buttonMail() const { return buttonMail_; }
    QPushButton* buttonTwitter() const { return buttonTwitter_; }
    QPushButton* buttonFacebook() const { return buttonFacebook_; }
    QPushButton* buttonTumblr() const { return buttonTumblr_; }
    QPushButton* buttonFlickr() const { return buttonFlickr_; }
    LVDialogButton* buttonUpload() const { return buttonUpload_; }
    LVDialogButton* buttonLogOut() const { return buttonLogOut_; }
    LVDialogButton* buttonBack() const { return buttonBack_; }
    QPushButton* resolutionComboBox() const { return resolutionComboBox_; }
    // The list stays owned by this controller; callers must not delete it.
    ChoiceList* resolutionList() const { return m_resolutionList.get(); }
    // The image name each service button shows ("twitter_on", ...).
    QString buttonImageName(QPushButton* button) const;

    // ---- Panel contract.
    void qdTwitterViewControllerWantsRelease(QDTwitterViewController* panel) override;
    void qdStartUpladingTwitterViewController(QDTwitterViewController*) override;
    void qdFinishUpladingTwitterViewController(QDTwitterViewController*) override;
    void qdUpladingTwitterViewController(QDTwitterViewController*, unsigned percents) override;
    // The panel argument is ignored here and in the matching callbacks below, so updateControls
    // has to find the state to show by itself.
    void qdTwitterControllerDidChangePassword(QDTwitterViewController*) override { updateControls(); }
    // The picture is fetched by a call, so it reflects the size chosen at the time the panel asks.
    ImagePtr imageForTwitPicUpload() override { return imageForSharing(); }

    // The panel passes itself in, so it may still be inside one of its own methods. If its owner
    // is reset during this call, the panel must not touch its members after the call returns.
    void qdFacebookViewControllerWantsRelease(QDFacebookViewController* panel) override;
    void qdStartUpladingFacebookViewController(QDFacebookViewController*) override;
    void qdFinishUpladingFacebookViewController(QDFacebookViewController*) override;
    void qdUpladingFacebookViewController(QDFacebookViewController*, unsigned percents) override;
    void qdFacebookControllerDidChangeAccessToken(QDFacebookViewController*) override { updateControls(); }
    ImagePtr imageForFacebookUpload() override { return imageForSharing(); }

    void qdTumblrViewControllerWantsRelease(QDTumblrViewController* panel) override;
    void qdStartUpladingTumblrViewController(QDTumblrViewController*) override;
    void qdFinishUpladingTumblrViewController(QDTumblrViewController*) override;
    void qdUpladingTumblrViewController(QDTumblrViewController*, unsigned percents) override;
    void qdTumblrControllerDidChangeLogin(QDTumblrViewController*) override { updateControls(); }
    ImagePtr imageForTumblrUpload() override { return imageForSharing(); }

    void qdFlickrViewControllerWantsRelease(QDFlickrViewController* panel) override;
    void qdStartUpladingFlickrViewController(QDFlickrViewController*) override;
    void qdFinishUpladingFlickrViewController(QDFlickrViewController*) override;
    void qdUpladingFlickrViewController(QDFlickrViewController*, unsigned percents) override;
    void qdFlickrControllerDidChangeAuthToken(QDFlickrViewController*) override { updateControls(); }
    ImagePtr imageForFlickrUpload() override { return imageForSharing(); }

    // Mail has no start, percent or finish callbacks like the other four services, so no upload
    // progress arrives from it.
    void qdMailViewControllerWantsRelease(QDMailViewController* panel) override;
    ImagePtr imageForMailUpload() override { return imageForSharing(); }

    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) override;
    void destructiveButtonClickInDialog(LVDialog* dialog) override;

private:
    void awakeFromNib();
    void computeResolutions();
    void setResolutionTitle(QSizeF size);
    // The common steps of a service button; `make` creates the panel.
    bool openPanel(QPushButton* button, const QString& service, const std::function<SharingServiceProtocol*()>& make);
    bool networkOrAlert();
    void placePanel(QWidget* panelView, int left);
    // Takes the common base type, so it has to work out which typed unique_ptr owns the panel. A
    // plain delete through this pointer would leave that owner to delete the panel a second time.
    void releasePanel(SharingServiceProtocol* panel);
    // The start, percent and finish steps take no panel, so four services can use them alike.
    // There is one _currentDialog and one _uploadProgressViewController, hence room for one
    // upload's progress at a time.
    void startUpload(const QString& titleKey);
    void uploadPercents(unsigned percents);
    void finishUpload();
    void closeUploadProgress();

    // Members are destroyed in reverse order, so a panel still held when the destructor body ends
    // outlives _sharingImage and m_possibleResolutions. Its own destructor must not ask this
    // object for a picture.
    std::unique_ptr<QDTwitterViewController> twitterViewController_;
    std::unique_ptr<QDFacebookViewController> facebookViewController_;
    std::unique_ptr<QDTumblrViewController> tumblrViewController_;
    std::unique_ptr<QDFlickrViewController> flickrViewController_;
    std::unique_ptr<QDMailViewController> mailViewController_;
    SharingServiceProtocol* currentViewController_ = nullptr;

    // QPointer turns null when the widget is deleted elsewhere, so test both of these before each
    // use.
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_hostView;
    QWidget* m_panelArea = nullptr;
    // Unlike m_view, these plain pointers do not clear themselves when their widgets are deleted.
    // They start null, and so do the accessors above until the widgets exist.
    QPushButton* buttonTwitter_ = nullptr;
    QPushButton* buttonFacebook_ = nullptr;
    QPushButton* buttonFlickr_ = nullptr;
    QPushButton* buttonTumblr_ = nullptr;
    QPushButton* buttonMail_ = nullptr;
    LVDialogButton* buttonUpload_ = nullptr;
    LVDialogButton* buttonLogOut_ = nullptr;
    LVDialogButton* buttonBack_ = nullptr;
    QLabel* _infoTextField = nullptr;
    QPushButton* resolutionComboBox_ = nullptr;
    std::unique_ptr<ChoiceList> m_resolutionList;
    std::vector<QSizeF> m_possibleResolutions;
    ImagePtr _sharingImage;
    LVDialog* _currentDialog = nullptr;
    ProgressViewController* _uploadProgressViewController = nullptr;
    bool m_small = false;
};
