#include "QuillmereViewController/QuillmereSharing.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/MainQueue.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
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

QuillmereSharing::QuillmereSharing(QuillmereSharingOwner* owner)
    : m_owner(owner)
{
}

QuillmereSharing::~QuillmereSharing()
{
    delete m_dialog;
    m_controller.reset();
}

void QuillmereSharing::installShareButton(QHBoxLayout* bar, QWidget* topBar, const QString& style)
{
    QPushButton* share = new QPushButton(QStringLiteral("Share"), topBar);
    share->setObjectName(QStringLiteral("shareButton"));
    share->setFocusPolicy(Qt::NoFocus);
    share->setStyleSheet(style);
    share->setToolTip(QStringLiteral("Mail the picture or post it to Twitter, Facebook, Tumblr or Flickr"));
    if (bar) bar->addWidget(share);
    connect(share, &QPushButton::clicked, this, [this] { buttonShareClick(); });
    m_button = share;
}

void QuillmereSharing::buttonShareClick()
{
    if (!m_owner->image()) return;
    if (!ServiceUtils::connectedToNetwork()) {
        m_owner->displayDropdownAlertViewWithMessage(SharingText::text(QStringLiteral("kStringNoInternetConnectionAlertText")));
        return;
    }
    // A previewed effect is rendered first: what is shared is what the user sees.
    std::weak_ptr<bool> alive = m_alive;
    if (m_owner->renderPendingBeforeCommand([this, alive] {
            if (alive.lock()) showSharingWindow();
        }))
        return;
    showSharingWindow();
}

void QuillmereSharing::createSharingMenu()
{
    QuillmereMainMenu* mainMenu = m_owner->mainMenu();
    QMenu* menu = mainMenu ? mainMenu->menu(QStringLiteral("Share")) : nullptr;
    if (!menu) return;
    // Above the separator and "Export to".
    QAction* first = menu->actions().value(0);
    for (const SharingMenuService& s : kSharingMenuServices) {
        const QString identifier = QString::fromLatin1(s.identifier);
        QAction* item = mainMenu->addChoiceItem(menu, QStringLiteral("sharingItemClicked"), QString::fromLatin1(s.title),
                                                [this, identifier] { sharingItemClicked(identifier); }, first);
        item->setData(identifier);
        const QImage art = SkinImage::named(QString::fromLatin1(s.art));
        if (!art.isNull()) item->setIcon(QIcon(QPixmap::fromImage(art)));
    }
}

void QuillmereSharing::sharingItemClicked(const QString& identifier)
{
    const SharingMenuService* service = nullptr;
    for (const SharingMenuService& s : kSharingMenuServices)
        if (identifier == QLatin1String(s.identifier)) service = &s;
    if (!service || !m_owner->image()) return;
    std::weak_ptr<bool> alive = m_alive;
    const auto open = [this, alive, service] {
        if (!alive.lock()) return;
        showSharingWindow();
        // The panel is chosen once the dialog's content is up, one turn of the event loop later.
        MainQueue::async([this, alive, service] {
            if (!alive.lock()) return;
            if (SharingWindowController* c = sharingController()) (c->*service->open)();
        });
    };
    // A previewed effect is rendered first, as for the Share button: what is shared is what the
    // user sees.
    if (m_owner->renderPendingBeforeCommand(open)) return;
    open();
}

void QuillmereSharing::showSharingWindow()
{
    QWidget* content = m_owner->contentView();
    if (m_dialog || !m_owner->image() || !content) return;
    // The window keeps its size while the dialog is up.
    if (QWidget* window = m_owner->sheetParent()) {
        m_minimumSize = window->minimumSize();
        m_maximumSize = window->maximumSize();
        window->setFixedSize(window->size());
    }
    m_controller = std::make_unique<SharingWindowController>();
    m_controller->setHostView(content);
    m_controller->setSharingImage(m_owner->image());
    QWidget* view = m_controller->view();
    const bool small = ServiceUtils::needsToShowSmallerSharings();
    m_dialog = new LVDialog(0, this);
    m_dialog->setDelegate(this);
    m_dialog->setDialogSize(small ? QSizeF(650, 650) : QSizeF(650, 800));
    view->setGeometry(15, 40, view->width(), view->height());
    m_dialog->addSubview(view);
    m_dialog->showInView(content, QStringLiteral("Sharing"));
    // The content reaches the panel's top corner; the close button stays clickable above it.
    m_dialog->closeButton()->raise();
}

void QuillmereSharing::closeSharingWindow()
{
    if (!m_dialog) return;
    if (QWidget* window = m_owner->sheetParent()) {
        window->setMinimumSize(m_minimumSize);
        window->setMaximumSize(m_maximumSize);
    }
    LVDialog* dialog = m_dialog;
    m_dialog = nullptr;
    dialog->setDelegate(nullptr);
    // The panels stop now; the content goes with the dialog, after its fade.
    if (SharingWindowController* c = m_controller.release()) {
        c->dismissViewControllers();
        connect(dialog, &QObject::destroyed, c, [c] { delete c; });
    }
    dialog->hideDialog();
    dialog->deleteLater();
}
