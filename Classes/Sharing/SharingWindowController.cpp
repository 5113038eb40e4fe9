/*
 * Runs the sharing dialog: a row of service buttons, an area for one service panel, a size chooser
 * and the Back, Log Out and Upload buttons. A service button dismisses the open panel, makes the
 * new one and places its view. The panel then calls back as its delegate and data source user, for
 * the picture, upload progress and its own release. Each panel lives in its own unique_ptr, and
 * currentViewController_ points at the open one without owning it. updateControls() derives the
 * bottom buttons from that pointer, the progress dialog and the size list, so it is called after a
 * change to them.
 */
#include "Sharing/SharingWindowController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/QDFacebookViewController.h"
#include "Sharing/QDFlickrViewController.h"
#include "Sharing/QDMailViewController.h"
#include "Sharing/QDTumblrViewController.h"
#include "Sharing/QDTwitterViewController.h"
#include "Sharing/SharingPicture.h"
#include "UI/SkinImage.h"
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {
// Where a panel sits in the dialog's view.
constexpr int kPanelTop = 100;
// Button and icon share this side. Icons start at 8 and their captions end at 8 + 64 + 2 + 16 =
// 90, so a larger side has to be weighed against kPanelTop.
constexpr int kServiceButtonSide = 64;

QIcon serviceIcon(const QString& name)
{
    return QIcon(QPixmap::fromImage(SkinImage::named(name, 2.0)));
}
}

SharingWindowController::SharingWindowController(QObject* parent)
    : QObject(parent)
{
}

// Quitting makes the panel ask for release, which comes back into releasePanel() while this object
// is still whole enough to answer.
SharingWindowController::~SharingWindowController()
{
    // The dialog's widgets may already be gone with the window: only the panel is told to quit.
    if (currentViewController_) currentViewController_->quitController();
    currentViewController_ = nullptr;
    closeUploadProgress();
    // Resetting an open list runs its closed callback, which works on the dialog's buttons, so the
    // list goes before the view.
    m_resolutionList.reset();
    delete m_view;
}

// With the view already built, a new picture starts the size choice over. Without it there is
// nothing to refresh, as view() does the same at the end of its building.
void SharingWindowController::setSharingImage(const ImagePtr& image)
{
    _sharingImage = image;
    if (m_view) awakeFromNib();
}

// Builds the dialog on the first call and returns the same widget afterwards. The controls and the
// size list have to exist before awakeFromNib() at the end fills them.
QWidget* SharingWindowController::view()
{
    if (m_view) return m_view;
    // Read once while building; the height, the panel area and the info text below all follow this
    // one answer.
    m_small = ServiceUtils::needsToShowSmallerSharings();
    const int H = kViewHeight - (m_small ? kSmallScreenReduction : 0);
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("sharingView"));
    m_view->resize(kViewWidth, H);

    struct Service {
        QPushButton** button;
        const char* name;
        const char* title;
        void (SharingWindowController::*action)();
    };
    // The table holds the addresses of the button members, so the loop below can fill them in
    // while it lays out the row.
    const Service services[] = {
        {&buttonMail_, "email", "Mail", &SharingWindowController::buttonEmailClick},
        {&buttonTwitter_, "twitter", "Twitter", &SharingWindowController::buttonTwitterClick},
        {&buttonFacebook_, "facebook", "Facebook", &SharingWindowController::buttonFacebookClick},
        {&buttonTumblr_, "tumblr", "Tumblr", &SharingWindowController::buttonTumblrClick},
        {&buttonFlickr_, "flickr", "Flickr", &SharingWindowController::buttonFlickrClick},
    };
    // Five buttons span four steps of 100 plus one button of 64, 464 in total; half of the
    // remaining width goes to the left of them.
    const int pitch = 100, left = (kViewWidth - 4 * pitch - kServiceButtonSide) / 2;
    int i = 0;
    for (const Service& s : services) {
        auto* b = new QPushButton(m_view);
        b->setObjectName(QStringLiteral("button%1").arg(s.title));
        b->setToolTip(s.title);
        // turnOffButtons() builds the icon's name from this property, so it must be set before
        // that call.
        b->setProperty("serviceName", QString::fromLatin1(s.name));
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(kServiceButtonSide, kServiceButtonSide));
        b->setGeometry(left + i * pitch, 8, kServiceButtonSide, kServiceButtonSide);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        auto* caption = SharingText::makeLabel(s.title, m_view, 12);
        caption->setAlignment(Qt::AlignCenter);
        caption->setGeometry(left + i * pitch - 18, 8 + kServiceButtonSide + 2, kServiceButtonSide + 36, 16);
        connect(b, &QPushButton::clicked, this, s.action);
        *s.button = b;
        ++i;
    }
    // Gives the buttons their first icons; the loop above sets none.
    turnOffButtons();

    // Panels become children of this widget, which clips them to its bounds. Its height shrinks by
    // the same amount as the dialog's on a small screen.
    m_panelArea = new QWidget(m_view);
    m_panelArea->setObjectName(QStringLiteral("panelArea"));
    m_panelArea->setGeometry(10, kPanelTop, kViewWidth - 20, QDMailViewController::kViewHeight - (m_small ? kSmallScreenReduction : 0));

    _infoTextField = SharingText::makeLabel(
        QStringLiteral("Choose where your picture goes: a new mail message, Twitter, Facebook, Tumblr or Flickr.\n"
                       "Pick the size below first if the picture should be smaller."),
        m_view, 14);
    _infoTextField->setObjectName(QStringLiteral("infoTextField"));
    _infoTextField->setAlignment(Qt::AlignCenter);
    _infoTextField->setWordWrap(true);
    // A low window moves the text up with everything else.
    _infoTextField->setGeometry(40, m_small ? 160 : 235, kViewWidth - 80, 80);

    auto* sizeLabel = SharingText::makeLabel(QStringLiteral("Size:"), m_view, 14);
    sizeLabel->setGeometry(10, H - 46, 44, 30);
    resolutionComboBox_ = SharingText::makeChooserButton(m_view);
    resolutionComboBox_->setObjectName(QStringLiteral("resolutionComboBox"));
    resolutionComboBox_->setGeometry(56, H - 46, 170, 30);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(14);
    resolutionComboBox_->setFont(f);
    connect(resolutionComboBox_, &QPushButton::clicked, this, &SharingWindowController::buttonResolutionClick);

    buttonBack_ = new LVDialogButton(m_view);
    buttonBack_->setObjectName(QStringLiteral("buttonBack"));
    buttonBack_->setTitle(QStringLiteral("Back"));
    buttonBack_->setGeometry(kViewWidth - 340, H - 46, 100, 31);
    buttonLogOut_ = new LVDialogButton(m_view);
    buttonLogOut_->setObjectName(QStringLiteral("buttonLogOut"));
    buttonLogOut_->setTitle(QStringLiteral("Log Out"));
    buttonLogOut_->setGeometry(kViewWidth - 230, H - 46, 100, 31);
    buttonUpload_ = new LVDialogButton(m_view);
    buttonUpload_->setObjectName(QStringLiteral("buttonUpload"));
    buttonUpload_->setTitle(QStringLiteral("Upload"));
    buttonUpload_->setGeometry(kViewWidth - 120, H - 46, 110, 31);
    connect(buttonBack_, &QPushButton::clicked, this, &SharingWindowController::buttonBackClick);
    connect(buttonLogOut_, &QPushButton::clicked, this, &SharingWindowController::buttonLogOutClick);
    connect(buttonUpload_, &QPushButton::clicked, this, &SharingWindowController::buttonUploadClick);

    ChoiceList::Options options;
    // The rows are read from m_possibleResolutions when the list asks for them, so they follow a
    // change of picture without rebuilding the list.
    options.rows = [this] {
        QStringList rows;
        for (const QSizeF& s : m_possibleResolutions) rows << SharingPicture::resolutionTitle(s);
        return rows;
    };
    options.storageKey = kResolutionsPopoverSelectedCellKey;
    options.rowHeight = 20;
    options.fontPixelSize = 13;
    // Closing the list here leads to the closed callback below. An index outside the present sizes
    // leaves the title alone but still closes the list.
    options.picked = [this](int64_t index) {
        if (index >= 0 && index < int64_t(m_possibleResolutions.size())) setResolutionTitle(m_possibleResolutions[size_t(index)]);
        m_resolutionList->close();
    };
    // Closing the list (a pick or a click outside) gives Upload back.
    options.closed = [this] {
        // updateControls() has the last word and disables the button again if the open panel
        // cannot upload or an upload is running.
        if (buttonUpload_) buttonUpload_->setEnabled(true);
        updateControls();
    };
    // Needs the finished chooser button, as the list takes its position and width from it.
    m_resolutionList = std::make_unique<ChoiceList>(resolutionComboBox_, options);

    awakeFromNib();
    return m_view;
}

// Puts the size choice back to its start for the present picture: sizes computed afresh, list
// closed, stored index removed. It runs when the view is built and again on each new picture after
// that.
void SharingWindowController::awakeFromNib()
{
    computeResolutions();
    // An open list would still show the sizes of the previous picture.
    if (m_resolutionList) m_resolutionList->close();
    // Every opening starts at the full size.
    UserDefaults::standard().removeObjectForKey(kResolutionsPopoverSelectedCellKey);
    UserDefaults::standard().synchronize();
    updateControls();
}

// The first entry is the picture's own size, which matches the absent stored index that
// awakeFromNib() leaves behind. Without a picture the list is empty and the chooser shows no text.
void SharingWindowController::computeResolutions()
{
    m_possibleResolutions.clear();
    if (_sharingImage)
        m_possibleResolutions = SharingPicture::possibleResolutions(_sharingImage->pixelWidth(), _sharingImage->pixelHeight());
    if (!m_possibleResolutions.empty()) setResolutionTitle(m_possibleResolutions.front());
    else if (resolutionComboBox_) resolutionComboBox_->setText(QString());
}

void SharingWindowController::setResolutionTitle(QSizeF size)
{
    SharingText::setChooserTitle(resolutionComboBox_, SharingPicture::resolutionTitle(size));
}

// The list is checked both before and after toggling, because toggle() can also close it or fail
// to open it. On closing, the closed callback sets the Upload button instead.
void SharingWindowController::buttonResolutionClick()
{
    if (!m_resolutionList) return;
    const bool opening = !m_resolutionList->isOpen();
    m_resolutionList->toggle();
    // While the size list is open nothing is uploaded at an unsettled size.
    if (opening && m_resolutionList->isOpen() && buttonUpload_) buttonUpload_->setEnabled(false);
}

// Index 0 is the picture's own size and returns the picture itself, with no redrawing; so does an
// index beyond the list. For a 3000 x 2000 picture, index 2 is 1280 x 853.33, drawn at 1280 x 853
// pixels, and on a Retina screen it measures 640 x 426.5 points.
ImagePtr SharingWindowController::imageForSharing()
{
    UserDefaults& d = UserDefaults::standard();
    const int64_t index = d.hasKey(kResolutionsPopoverSelectedCellKey) ? d.integerForKey(kResolutionsPopoverSelectedCellKey) : 0;
    if (index <= 0 || index >= int64_t(m_possibleResolutions.size())) return _sharingImage;
    const double divisor = ServiceUtils::isRetina() ? 2.0 : 1.0;
    return SharingPicture::imageAtSize(_sharingImage, m_possibleResolutions[size_t(index)], divisor);
}

// Reads back the name that turnOffButtons() or openPanel() stored next to the icon, since a QIcon
// does not tell which picture it came from.
QString SharingWindowController::buttonImageName(QPushButton* button) const
{
    return button ? button->property("imageName").toString() : QString();
}

// Buttons that are not made yet are skipped, so this can run before view() has built the row.
void SharingWindowController::turnOffButtons()
{
    for (QPushButton* b : {buttonTwitter_, buttonFacebook_, buttonFlickr_, buttonTumblr_, buttonMail_}) {
        if (!b) continue;
        const QString name = b->property("serviceName").toString() + "_off";
        b->setProperty("imageName", name);
        b->setIcon(serviceIcon(name));
    }
}

// The panel answers quitController() with a release request, and releasePanel() destroys it and
// shows the info text. Hiding the text therefore has to come last. The pointer is cleared here as
// well, so nothing can be sent to the old panel.
void SharingWindowController::dismissViewControllers()
{
    if (currentViewController_) currentViewController_->quitController();
    currentViewController_ = nullptr;
    updateControls();
    if (_infoTextField) _infoTextField->hide();
}

// The old panel is dismissed before make() runs, so two panels are never open together and the
// release of the old one cannot clear the pointer to the new one. make() stores the panel in its
// own member and returns that same object. Placing the view is left to the caller.
bool SharingWindowController::openPanel(QPushButton* button, const QString& service,
                                        const std::function<SharingServiceProtocol*()>& make)
{
    dismissViewControllers();
    turnOffButtons();
    if (button) {
        // Set after turnOffButtons(), which would otherwise put the "_off" icon back.
        button->setProperty("imageName", service + "_on");
        button->setIcon(serviceIcon(service + "_on"));
    }
    currentViewController_ = make();
    updateControls();
    return true;
}

// Calls view() first because m_panelArea is made there. A left of 7 moves the panel 7 pixels
// beyond the area's left edge, where that strip is cut off. A panel higher than the area is
// shortened to fit.
void SharingWindowController::placePanel(QWidget* panelView, int left)
{
    view();
    if (!panelView) return;
    panelView->setParent(m_panelArea);
    const int h = std::min(panelView->height(), m_panelArea->height());
    panelView->setGeometry(-left, 0, panelView->width(), h);
    panelView->show();
}

// Mail opens without the network check that the other services make. As releasePanel() empties the
// member, a filled one means the panel is open, and a second click changes nothing.
void SharingWindowController::buttonEmailClick()
{
    if (mailViewController_) return;
    openPanel(buttonMail_, "email", [this] {
        // Delegate and data source are set before the panel is returned, because openPanel() goes
        // on to updateControls() and the panel may be asked from then on.
        mailViewController_ = std::make_unique<QDMailViewController>();
        mailViewController_->setDelegate(this);
        mailViewController_->setDataSource(this);
        return mailViewController_.get();
    });
    if (mailViewController_) placePanel(mailViewController_->view(), 0);
}

// Shows the alert itself, so a caller just returns when this is false.
bool SharingWindowController::networkOrAlert()
{
    if (ServiceUtils::connectedToNetwork()) return true;
    SharingText::alert(SharingText::text(QStringLiteral("kStringNoInternetConnectionAlertText")));
    return false;
}

// The network is checked before the test for an open panel, so a click while offline gives the
// alert in both cases and leaves an open panel in place.
void SharingWindowController::buttonTwitterClick()
{
    if (!networkOrAlert()) return;
    if (twitterViewController_) return;
    openPanel(buttonTwitter_, "twitter", [this] {
        twitterViewController_ = std::make_unique<QDTwitterViewController>(kSharingOperationUploadPicture);
        twitterViewController_->setDelegate(this);
        twitterViewController_->setDataSource(this);
        return twitterViewController_.get();
    });
    if (twitterViewController_) placePanel(twitterViewController_->view(), 0);
}

// Unlike Twitter, this panel has to be started with run(). That comes after placing, so its view
// is already in the dialog when it begins.
void SharingWindowController::buttonFacebookClick()
{
    if (!networkOrAlert()) return;
    if (facebookViewController_) return;
    openPanel(buttonFacebook_, "facebook", [this] {
        facebookViewController_ = std::make_unique<QDFacebookViewController>(kSharingOperationUploadPicture);
        facebookViewController_->setDelegate(this);
        facebookViewController_->setDataSource(this);
        return facebookViewController_.get();
    });
    if (facebookViewController_) {
        placePanel(facebookViewController_->view(), 7);
        facebookViewController_->run();
    }
}

// Placed with the same shift of 7 as Facebook, and likewise started once its view is in place.
void SharingWindowController::buttonTumblrClick()
{
    if (!networkOrAlert()) return;
    if (tumblrViewController_) return;
    openPanel(buttonTumblr_, "tumblr", [this] {
        tumblrViewController_ = std::make_unique<QDTumblrViewController>();
        tumblrViewController_->setDelegate(this);
        tumblrViewController_->setDataSource(this);
        return tumblrViewController_.get();
    });
    if (tumblrViewController_) {
        placePanel(tumblrViewController_->view(), 7);
        tumblrViewController_->run();
    }
}

// Started with run() like Facebook and Tumblr, but placed without a shift.
void SharingWindowController::buttonFlickrClick()
{
    if (!networkOrAlert()) return;
    if (flickrViewController_) return;
    openPanel(buttonFlickr_, "flickr", [this] {
        flickrViewController_ = std::make_unique<QDFlickrViewController>();
        flickrViewController_->setDelegate(this);
        flickrViewController_->setDataSource(this);
        return flickrViewController_.get();
    });
    if (flickrViewController_) {
        placePanel(flickrViewController_->view(), 0);
        flickrViewController_->run();
    }
}

void SharingWindowController::buttonUploadClick()
{
    if (!currentViewController_) return;
    // Disabled before the operation starts, so a second click cannot send the picture twice. The
    // order matters: the panel may report back during performOperation(), and disabling afterwards
    // would undo what that report set.
    if (buttonUpload_) buttonUpload_->setEnabled(false);
    currentViewController_->performOperation();
}

// The quit normally ends in releasePanel(), which destroys the panel and clears
// currentViewController_, so the pointer must not be used after this call.
void SharingWindowController::buttonBackClick()
{
    if (!currentViewController_) return;
    currentViewController_->quitController();
    updateControls();
}

// The panel stays open after logging out; updateControls() then asks it again whether it can
// upload.
void SharingWindowController::buttonLogOutClick()
{
    if (!currentViewController_ || !currentViewController_->implementsLogOut()) return;
    currentViewController_->logOut();
    updateControls();
}

// Works out the bottom buttons from scratch, so it can be called at any time and as often as
// needed. Before the buttons exist it does nothing.
void SharingWindowController::updateControls()
{
    if (!buttonUpload_ || !buttonLogOut_) return;
    SharingServiceProtocol* panel = currentViewController_;
    bool uploadShown = false, uploadEnabled = false, logOutShown = false;
    // With no panel, or with Mail, Upload and Log Out stay hidden.
    if (!panel || panel == mailViewController_.get()) {
    } else if (panel == facebookViewController_.get()) {
        // For Facebook one answer decides all three: until it can upload, Upload and Log Out are
        // both hidden.
        uploadShown = uploadEnabled = logOutShown = panel->canUpload();
    } else if (panel == flickrViewController_.get()) {
        uploadShown = uploadEnabled = panel->canUpload();
    } else {
        // Twitter and Tumblr show Upload from the start and leave it disabled until the panel can
        // upload.
        uploadShown = true;
        uploadEnabled = panel->canUpload();
    }
    // Nothing goes out while an upload runs or the size list is open.
    if (_currentDialog || (m_resolutionList && m_resolutionList->isOpen())) uploadEnabled = false;
    buttonUpload_->setVisible(uploadShown);
    buttonUpload_->setEnabled(uploadEnabled);
    buttonLogOut_->setVisible(logOutShown);
    buttonLogOut_->setEnabled(logOutShown);
    if (buttonBack_) buttonBack_->setVisible(panel != nullptr);
}

// Takes the panel's view out of the dialog, destroys the panel and returns the dialog to its
// choice of services. It runs inside the panel's own quitController(), so after the reset neither
// the panel nor its view may be touched.
void SharingWindowController::releasePanel(SharingServiceProtocol* panel)
{
    if (!panel) return;
    turnOffButtons();
    if (QWidget* v = panel->view()) {
        v->hide();
        // Unhooked from the panel area, so the area no longer counts the view among its children.
        v->setParent(nullptr);
    }
    // Taken now, because the comparison is no longer possible once the panel is gone.
    const bool wasMail = panel == mailViewController_.get();
    // Gone at once: a panel left for later could still answer its login or open the browser.
    // A panel asks for release only as the last thing it does in quitController.
    if (currentViewController_ == panel) currentViewController_ = nullptr;
    // The panel is found by comparing it with the owning members, and resetting the match is what
    // destroys it.
    if (panel == twitterViewController_.get()) twitterViewController_.reset();
    else if (panel == facebookViewController_.get()) facebookViewController_.reset();
    else if (panel == tumblrViewController_.get()) tumblrViewController_.reset();
    else if (panel == flickrViewController_.get()) flickrViewController_.reset();
    else if (wasMail) mailViewController_.reset();
    if (wasMail && buttonUpload_) buttonUpload_->setEnabled(true);
    updateControls();
    // When another panel is about to open, dismissViewControllers() hides this text again.
    if (_infoTextField) _infoTextField->show();
}

// The five release requests meet in releasePanel(); p is destroyed by the time it returns.
void SharingWindowController::qdTwitterViewControllerWantsRelease(QDTwitterViewController* p) { releasePanel(p); }
void SharingWindowController::qdFacebookViewControllerWantsRelease(QDFacebookViewController* p) { releasePanel(p); }
void SharingWindowController::qdTumblrViewControllerWantsRelease(QDTumblrViewController* p) { releasePanel(p); }
void SharingWindowController::qdFlickrViewControllerWantsRelease(QDFlickrViewController* p) { releasePanel(p); }
void SharingWindowController::qdMailViewControllerWantsRelease(QDMailViewController* p) { releasePanel(p); }

// ---- Upload progress.

void SharingWindowController::closeUploadProgress()
{
    if (_currentDialog) {
        // The delegate is removed before hiding, so the dialog cannot report its own closing back
        // to this controller.
        _currentDialog->setDelegate(nullptr);
        _currentDialog->hideDialog();
        // Deleted later because closing can be set off by a callback from the dialog or the
        // progress view, which is then still running.
        _currentDialog->deleteLater();
        _currentDialog = nullptr;
    }
    if (_uploadProgressViewController) {
        _uploadProgressViewController->setDelegate(nullptr);
        _uploadProgressViewController->deleteLater();
        _uploadProgressViewController = nullptr;
    }
}

// Closes an earlier progress dialog first, so one at most is up. The progress view is made before
// the dialog, which takes its size from it.
void SharingWindowController::showUploadProgress()
{
    closeUploadProgress();
    _uploadProgressViewController = new ProgressViewController(this);
    _uploadProgressViewController->setDelegate(this);
    // A placeholder: startUpload() replaces it with the service's own title right after this.
    _uploadProgressViewController->setTitle(QStringLiteral("Check one"));
    QWidget* panel = _uploadProgressViewController->view();
    if (_uploadProgressViewController->cancelButton()) _uploadProgressViewController->cancelButton()->setTitle(QStringLiteral("Cancel"));
    _currentDialog = new LVDialog(1, this);
    _currentDialog->setDelegate(this);
    _currentDialog->setDialogSize(panel->size());
    _currentDialog->addSubview(panel);
    // The host view set from outside comes first, then the window that holds the dialog's view.
    QWidget* host = m_hostView ? m_hostView.data() : (m_view ? m_view->window() : nullptr);
    _currentDialog->showInView(host);
}

void SharingWindowController::startUpload(const QString& titleKey)
{
    showUploadProgress();
    _uploadProgressViewController->setTitle(SharingText::text(titleKey));
    // Called once _currentDialog is set, as that is what keeps Upload disabled during the upload.
    updateControls();
}

// A report that arrives after the progress view was closed is dropped.
void SharingWindowController::uploadPercents(unsigned percents)
{
    if (_uploadProgressViewController) _uploadProgressViewController->updateProgress(int(percents));
}

// With a progress view up, the end is handed to it and the dialog stays;
// modalViewControllerDidFinish() closes it. Until then updateControls() keeps Upload disabled,
// whatever was set just before it.
void SharingWindowController::finishUpload()
{
    if (_uploadProgressViewController) _uploadProgressViewController->processFinish();
    else closeUploadProgress();
    if (buttonUpload_) buttonUpload_->setEnabled(true);
    updateControls();
}

// The services differ in the title key alone; start, percentage and finish reports go to the same
// three methods.
void SharingWindowController::qdStartUpladingTwitterViewController(QDTwitterViewController*) { startUpload("kStringTwitterImageUploadProgressTitle"); }
void SharingWindowController::qdStartUpladingFacebookViewController(QDFacebookViewController*) { startUpload("kStringFacebookImageUploadProgressTitle"); }
void SharingWindowController::qdStartUpladingTumblrViewController(QDTumblrViewController*) { startUpload("kStringTumblrImageUploadProgressTitle"); }
void SharingWindowController::qdStartUpladingFlickrViewController(QDFlickrViewController*) { startUpload("kStringFlickrImageUploadProgressTitle"); }
void SharingWindowController::qdUpladingTwitterViewController(QDTwitterViewController*, unsigned p) { uploadPercents(p); }
void SharingWindowController::qdUpladingFacebookViewController(QDFacebookViewController*, unsigned p) { uploadPercents(p); }
void SharingWindowController::qdUpladingTumblrViewController(QDTumblrViewController*, unsigned p) { uploadPercents(p); }
void SharingWindowController::qdUpladingFlickrViewController(QDFlickrViewController*, unsigned p) { uploadPercents(p); }
void SharingWindowController::qdFinishUpladingTwitterViewController(QDTwitterViewController*) { finishUpload(); }
void SharingWindowController::qdFinishUpladingFacebookViewController(QDFacebookViewController*) { finishUpload(); }
void SharingWindowController::qdFinishUpladingTumblrViewController(QDTumblrViewController*) { finishUpload(); }
void SharingWindowController::qdFinishUpladingFlickrViewController(QDFlickrViewController*) { finishUpload(); }

// The progress view is done, by finishing or by Cancel. A cancel stops the panel's request but
// keeps the panel open, so the upload can be tried again.
void SharingWindowController::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    if (isCanceled && currentViewController_) currentViewController_->cancelRequest();
    // Checked after the cancel, because a panel may answer that with a finish report of its own. A
    // controller that is no longer the current one closes nothing.
    if (controller == _uploadProgressViewController) closeUploadProgress();
    if (buttonUpload_) buttonUpload_->setEnabled(true);
    updateControls();
}

// Goes further than Cancel in the progress view: the request is stopped and the panel is dismissed
// too, which leads back to the choice of services. The request is cancelled first, while the panel
// still exists.
void SharingWindowController::destructiveButtonClickInDialog(LVDialog* dialog)
{
    if (dialog != _currentDialog) return;
    if (currentViewController_) currentViewController_->cancelRequest();
    dismissViewControllers();
    closeUploadProgress();
    updateControls();
    // dismissViewControllers() has just hidden the text, expecting another panel to follow; here
    // none does.
    if (_infoTextField) _infoTextField->show();
}
