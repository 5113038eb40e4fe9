// The Share button and the sharing dialog over the editor window.
#include "Additional/ServiceUtils.h"
#include "Foundation/MainQueue.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingWindowController.h"
#include "UI/SkinImage.h"
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace {
// The Share menu's services: the desktop has no sharing services of its own, so every item opens
// the sharing dialog on its panel.
struct SharingMenuService {
    const char* identifier;
    const char* title;
    const char* art;
    void (SharingWindowController::*open)();
};
const SharingMenuService kSharingMenuServices[] = {
    {"SharingFacebookIdentifier", "Facebook", "facebook_on", &SharingWindowController::buttonFacebookClick},
    {"SharingTwitterIdentifier", "Twitter", "twitter_on", &SharingWindowController::buttonTwitterClick},
    {"SharingFlickrIdentifier", "Flickr", "flickr_on", &SharingWindowController::buttonFlickrClick},
    {"SharingMailIdentifier", "Mail", "email_on", &SharingWindowController::buttonEmailClick},
    {"SharingTubmlrIdentifier", "Tumblr", "tumblr_on", &SharingWindowController::buttonTumblrClick},
};
}

// Holds the dialog and its content while shown, and hears the dialog's close button.
class SharingDialogHost : public LVDialogDelegate {
public:
    explicit SharingDialogHost(QuillmereViewController* owner)
        : owner(owner)
    {
    }
    void destructiveButtonClickInDialog(LVDialog*) override { owner->closeSharingWindow(); }

    QuillmereViewController* owner;
    std::unique_ptr<SharingWindowController> controller;
    LVDialog* dialog = nullptr;
    QPushButton* button = nullptr;
    QSize minimumSize, maximumSize;
};

SharingDialogHost* QuillmereViewController::sharingHost()
{
    if (!m_sharing) m_sharing = new SharingDialogHost(this);
    return m_sharing;
}

void QuillmereViewController::destroySharing()
{
    if (!m_sharing) return;
    // The dialog gives the window's lock back as it goes, while this editor is still whole.
    delete m_sharing->dialog;
    m_sharing->controller.reset();
    delete m_sharing;
    m_sharing = nullptr;
}

void QuillmereViewController::installShareButton(QHBoxLayout* bar, const QString& style)
{
    QPushButton* share = new QPushButton(QStringLiteral("Share"), _topBarView);
    share->setObjectName(QStringLiteral("shareButton"));
    share->setFocusPolicy(Qt::NoFocus);
    share->setStyleSheet(style);
    share->setToolTip(QStringLiteral("Mail the picture or post it to Twitter, Facebook, Tumblr or Flickr"));
    if (bar) bar->addWidget(share);
    connect(share, &QPushButton::clicked, this, [this] { buttonShareClick(); });
    sharingHost()->button = share;
}

QPushButton* QuillmereViewController::shareButton() const
{
    return m_sharing ? m_sharing->button : nullptr;
}

SharingWindowController* QuillmereViewController::sharingController() const
{
    return m_sharing ? m_sharing->controller.get() : nullptr;
}

LVDialog* QuillmereViewController::lvDialogSharing() const
{
    return m_sharing ? m_sharing->dialog : nullptr;
}

void QuillmereViewController::buttonShareClick()
{
    if (!_image) return;
    if (!ServiceUtils::connectedToNetwork()) {
        displayDropdownAlertViewWithMessage(SharingText::text(QStringLiteral("kStringNoInternetConnectionAlertText")));
        return;
    }
    // A previewed effect is rendered first: what is shared is what the user sees.
    if (renderPendingBeforeCommand([this] { showSharingWindow(); })) return;
    showSharingWindow();
}

void QuillmereViewController::createSharingMenu()
{
    QMenu* menu = m_mainMenu ? m_mainMenu->menu(QStringLiteral("Share")) : nullptr;
    if (!menu) return;
    // Above the separator and "Export to".
    QAction* first = menu->actions().value(0);
    for (const SharingMenuService& s : kSharingMenuServices) {
        const QString identifier = QString::fromLatin1(s.identifier);
        QAction* item = m_mainMenu->addChoiceItem(menu, QStringLiteral("sharingItemClicked"), QString::fromLatin1(s.title),
                                                  [this, identifier] { sharingItemClicked(identifier); }, first);
        item->setData(identifier);
        const QImage art = SkinImage::named(QString::fromLatin1(s.art));
        if (!art.isNull()) item->setIcon(QIcon(QPixmap::fromImage(art)));
    }
}

void QuillmereViewController::sharingItemClicked(const QString& identifier)
{
    const SharingMenuService* service = nullptr;
    for (const SharingMenuService& s : kSharingMenuServices)
        if (identifier == QLatin1String(s.identifier)) service = &s;
    if (!service || !_image) return;
    const auto open = [this, service] {
        showSharingWindow();
        // The panel is chosen once the dialog's content is up, one turn of the event loop later.
        std::weak_ptr<bool> alive = m_alive;
        MainQueue::async([this, alive, service] {
            if (!alive.lock()) return;
            if (SharingWindowController* c = sharingController()) (c->*service->open)();
        });
    };
    // A previewed effect is rendered first, as for the Share button: what is shared is what the
    // user sees.
    if (renderPendingBeforeCommand(open)) return;
    open();
}

void QuillmereViewController::showSharingWindow()
{
    SharingDialogHost* host = sharingHost();
    if (host->dialog || !_image || !_contentView) return;
    // The window keeps its size while the dialog is up.
    if (m_window) {
        host->minimumSize = m_window->minimumSize();
        host->maximumSize = m_window->maximumSize();
        m_window->setFixedSize(m_window->size());
    }
    host->controller = std::make_unique<SharingWindowController>();
    host->controller->setHostView(_contentView);
    host->controller->setSharingImage(_image);
    QWidget* view = host->controller->view();
    const bool small = ServiceUtils::needsToShowSmallerSharings();
    host->dialog = new LVDialog(0, this);
    host->dialog->setDelegate(host);
    host->dialog->setDialogSize(small ? QSizeF(650, 650) : QSizeF(650, 800));
    view->setGeometry(15, 40, view->width(), view->height());
    host->dialog->addSubview(view);
    host->dialog->showInView(_contentView, QStringLiteral("Sharing"));
    // The content reaches the panel's top corner; the close button stays clickable above it.
    host->dialog->closeButton()->raise();
}

void QuillmereViewController::closeSharingWindow()
{
    if (!m_sharing || !m_sharing->dialog) return;
    if (m_window) {
        m_window->setMinimumSize(m_sharing->minimumSize);
        m_window->setMaximumSize(m_sharing->maximumSize);
    }
    LVDialog* dialog = m_sharing->dialog;
    m_sharing->dialog = nullptr;
    dialog->setDelegate(nullptr);
    // The panels stop now; the content goes with the dialog, after its fade.
    if (SharingWindowController* c = m_sharing->controller.release()) {
        c->dismissViewControllers();
        connect(dialog, &QObject::destroyed, c, [c] { delete c; });
    }
    dialog->hideDialog();
    dialog->deleteLater();
}
