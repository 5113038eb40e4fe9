/*
 * Takes one preset from file to code to message. The constructor writes the preset file, loadView
 * starts the single upload, and the two qdCurlHandle callbacks end it by setting or withholding
 * m_code, the value that unlocks the four share buttons. Copy and Email use the code directly,
 * while Twitter and Facebook each build a panel that asks this view for its texts and asks it for
 * release through the delegate calls. m_code, m_uploading and the two panel pointers are the
 * shared state, and the update methods derive the look of the controls from them.
 */
#include "Sharing/PresetsSharing/PresetsShareViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Sharing/QDFacebookViewController.h"
#include "Sharing/QDTwitterViewController.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Sharing/PresetsSharing/PresetShareFile.h"
#include "Sharing/PresetsSharing/PresetsSharedLoader.h"
#include "UI/SpinnerView.h"
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <mutex>

namespace {

// Guards g_mailComposer, which is static to the process and not tied to one view.
std::mutex g_mailMutex;
PresetsShareViewController::MailComposer g_mailComposer;

// The answer tells whether the xdg-email process could be started, not whether a message was
// written or sent.
bool openMailWithXdgEmail(const QString& subject, const QString& body)
{
    // An argument list, never a shell: the texts cannot become commands.
    return QProcess::startDetached(QStringLiteral("xdg-email"),
                                   { QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                                     QStringLiteral("--body"), body });
}

QLabel* textLabel(QWidget* parent, const QString& text, int pixels, double alpha, Qt::Alignment align, const QRect& frame)
{
    // Plain text matters because preset names and error texts are set here later: a name such as
    // "<b>x" shows as typed instead of being read as markup.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    // The style sheet takes alpha from 0 to 255 and the cast cuts the fraction: 0.7 * 255 is
    // 178.5, so 178 is used.
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    label->setGeometry(frame);
    return label;
}

// A service panel in its preset-code operation, answering to the share view.
template <class Panel, class Host>
Panel* makePanel(std::unique_ptr<Panel>& slot, Host* host)
{
    // The callers have checked that no panel is held, so this assignment replaces nothing. The
    // host is set before the panel's view is used, since the panel reads its code and texts from
    // it.
    slot = std::make_unique<Panel>(kSharingOperationPostPresetCode);
    slot->setDelegate(host);
    slot->setDataSource(host);
    return slot.get();
}

// Takes the panel's view out and deletes the panel, when it is the one held; answers whether it
// was. Gone at once: a panel left for later could still answer a login, and a panel asks for its
// release only as the last thing it does.
template <class Panel>
bool releasePanel(std::unique_ptr<Panel>& slot, Panel* panel)
{
    if (!panel || panel != slot.get()) return false;
    panel->cancelRequest();
    // A widget without a parent counts as a window of its own, so the view is hidden before it is
    // detached from the service dialog.
    if (QWidget* v = panel->view()) {
        v->hide();
        v->setParent(nullptr);
    }
    slot.reset();
    return true;
}

} // namespace

// Writes the file before any control exists and only remembers a failure in m_writeError; the user
// hears of it when _uploadPresetToFTP runs. The controls are all created before the closing
// updateShareControls call, which uses the spinner and the buttons without null checks and leaves
// the buttons disabled because m_code is still empty.
PresetsShareViewController::PresetsShareViewController(const CustomPresetPtr& preset, QWidget* parent)
    : QWidget(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("presetsShareView"));
    resize(kWidth, kHeight);
    if (m_preset) m_presetDictionary = PresetShareFile::dictionaryForPreset(*m_preset);
    m_presetFilePath = PresetsSharedLoader::presetFilePath();
    // An empty m_writeError is the one sign of success that is tested later, so each way of having
    // no file must leave a text in it. A missing folder is reported ahead of a missing preset.
    if (m_presetFilePath.isEmpty())
        m_writeError = QStringLiteral("the application folder cannot be made");
    else if (!m_preset)
        m_writeError = QStringLiteral("no preset");
    else
        PresetShareFile::writeDictionary(m_presetDictionary, m_presetFilePath, &m_writeError);

    // Positions from the top of the view; the dialog keeps the view against its panel's bottom.
    textLabel(this, QStringLiteral("Share Preset"), 18, 1.0, Qt::AlignHCenter, QRect(0, 14, kWidth, 24))
        ->setObjectName(QStringLiteral("shareTitle"));
    textLabel(this, QStringLiteral("Preset:"), 14, 0.7, Qt::AlignRight, QRect(80, 80, 80, 22));
    m_presetNameTextField = textLabel(this, QString(), 16, 1.0, Qt::AlignLeft, QRect(170, 80, 190, 22));
    m_presetNameTextField->setObjectName(QStringLiteral("presetNameTextField"));
    textLabel(this, QStringLiteral("Code:"), 14, 0.7, Qt::AlignRight, QRect(80, 114, 80, 30));

    m_presetCodeTextField = new QLineEdit(this);
    m_presetCodeTextField->setObjectName(QStringLiteral("presetCodeTextField"));
    m_presetCodeTextField->setReadOnly(true);
    // Takes the focus on a click, so the code can be selected by hand, but is passed over by the
    // Tab key.
    m_presetCodeTextField->setFocusPolicy(Qt::ClickFocus);
    m_presetCodeTextField->setGeometry(170, 114, 150, 30);
    m_presetCodeTextField->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgb(30,30,30); border: 1px solid rgb(80,80,80); border-radius: 4px;"
        " font: bold 20px 'Helvetica'; padding: 0 6px; }"));
    m_spinner = new SpinnerView(this);
    // The code field ends at 170 + 150 = 320, which leaves a gap of 8. Both are centred on the
    // same height: 114 + 15 and 121 + 8 are 129.
    m_spinner->setGeometry(328, 121, 16, 16);
    m_spinner->hide();
    m_spinnerTimer = new QTimer(this);
    // Integer division gives 83 ms, about twelve steps a second.
    m_spinnerTimer->setInterval(1000 / 12);
    connect(m_spinnerTimer, &QTimer::timeout, m_spinner, &SpinnerView::step);

    m_statusLine = textLabel(this, QString(), 12, 0.8, Qt::AlignHCenter, QRect(20, 152, kWidth - 40, 34));
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setWordWrap(true);

    // Each row carries the address of a member pointer, so the loop below fills the member itself
    // and one table serves for creating, naming and placing the buttons.
    struct B {
        LVDialogButton** button;
        const char* name;
        const char* title;
        QRect frame;
    };
    // Two columns of 130 with a gap of 10 between them: 55 to 185 and 195 to 325, which leaves 55
    // on either side of the 380 wide view.
    const B buttons[] = {
        { &m_buttonTwitter, "buttonTwitter", "Twitter", QRect(55, 196, 130, 31) },
        { &m_buttonFacebook, "buttonFacebook", "Facebook", QRect(195, 196, 130, 31) },
        { &m_buttonClipboard, "buttonClipboard", "Copy Code", QRect(55, 238, 130, 31) },
        { &m_buttonEmail, "buttonEmail", "Email", QRect(195, 238, 130, 31) },
    };
    for (const B& b : buttons) {
        *b.button = new LVDialogButton(b.frame, this);
        (*b.button)->setObjectName(QLatin1String(b.name));
        (*b.button)->setTitle(QLatin1String(b.title));
    }
    connect(m_buttonTwitter, &QPushButton::clicked, this, [this] { buttonTwitterClick(); });
    connect(m_buttonFacebook, &QPushButton::clicked, this, [this] { buttonFacebookClick(); });
    connect(m_buttonClipboard, &QPushButton::clicked, this, [this] { buttonClipboardClick(); });
    connect(m_buttonEmail, &QPushButton::clicked, this, [this] { buttonEmailClick(); });
    updateShareControls();
}

PresetsShareViewController::~PresetsShareViewController()
{
    // A panel still open stops its requests and goes; its view may already be gone with the
    // dialogs, which the panel's own pointer to it notices.
    for (SharingServiceProtocol* panel : {static_cast<SharingServiceProtocol*>(m_facebook.get()),
                                          static_cast<SharingServiceProtocol*>(m_twitter.get())})
        if (panel) panel->cancelRequest();
    // The panels hold this view as delegate and data source, so they are destroyed here, while its
    // members still exist.
    m_facebook.reset();
    m_twitter.reset();
    // The dialog is a child and is deleted later by the QWidget destructor, when this class's part
    // is gone; without a delegate it cannot call back into it.
    if (m_lvDialog) m_lvDialog->setDelegate(nullptr);
    // The worker sees the flag in its progress callback and aborts. Whatever it still reports is
    // dropped, because this view is also the guard given to startUpload.
    if (m_transfer) m_transfer->cancelled = true;
    // The file belongs to the upload; an upload cut short by closing leaves nothing behind.
    if (m_uploading) deletePresetFile();
}

// An empty composer brings xdg-email back, since _emailPreset tests for one before calling it.
void PresetsShareViewController::setMailComposer(MailComposer composer)
{
    std::lock_guard lock(g_mailMutex);
    g_mailComposer = std::move(composer);
}

void PresetsShareViewController::setStatus(const QString& text)
{
    m_statusLine->setText(text);
}

// Must follow each change of m_code or m_uploading, because nothing else enables the share buttons
// or starts and stops the spinner. The timer runs only during an upload, so an idle view does not
// keep waking up.
void PresetsShareViewController::updateShareControls()
{
    const bool haveCode = !m_code.isEmpty();
    for (LVDialogButton* b : {m_buttonTwitter, m_buttonFacebook, m_buttonClipboard, m_buttonEmail})
        b->setEnabled(haveCode);
    m_spinner->setVisible(m_uploading);
    if (m_uploading) {
        m_spinner->startAnimation();
        m_spinnerTimer->start();
    } else {
        m_spinner->stopAnimation();
        m_spinnerTimer->stop();
    }
}

// The path comes from PresetsSharedLoader, so this is the same file a download of a shared preset
// is written to.
void PresetsShareViewController::deletePresetFile()
{
    if (!m_presetFilePath.isEmpty()) QFile::remove(m_presetFilePath);
}

// m_loaded lets the upload run once per view. A repeat would find nothing to send, because each
// outcome after a good write removes the file.
void PresetsShareViewController::loadView()
{
    if (m_loaded) return;
    m_loaded = true;
    m_presetNameTextField->setText(m_preset ? m_preset->name() : QString());
    _uploadPresetToFTP();
}

// The first two exits answer before this call returns, so a listener for uploadFinished has to be
// connected before loadView is called. They need no control update: m_uploading is still false and
// the buttons are still disabled.
void PresetsShareViewController::_uploadPresetToFTP()
{
    if (!m_writeError.isEmpty()) {
        std::fprintf(stderr, "The preset file could not be written: %s\n", qPrintable(m_writeError));
        setStatus(QStringLiteral("The preset could not be prepared for sharing."));
        emit uploadFinished();
        return;
    }
    if (!ServiceUtils::connectedToNetwork()) {
        std::fprintf(stderr, "ERROR: no network connection\n");
        deletePresetFile();
        setStatus(ServiceUtils::stringForKey(QStringLiteral("kStringNoNetworkConnection")));
        emit uploadFinished();
        return;
    }
    // Set before the account is read, so that closing the view during that wait also removes the
    // file, although there is no m_transfer to cancel yet.
    m_uploading = true;
    setStatus(QStringLiteral("Uploading the preset..."));
    updateShareControls();
    PresetExchangeAccount::read(this, [this](const PresetExchangeAccount& account) {
        // An account that cannot be read ends like a failed transfer, through the one method that
        // clears the state and tells the user.
        if (!account.error.isEmpty()) {
            qdCurlHandleUploadFailedWithErrorString(account.error);
            return;
        }
        // The view is passed twice: as the delegate to call and as the guard whose deletion drops
        // the call. The returned state is kept so that the destructor can cancel the worker.
        m_transfer = QDCURLHandle::startUpload(m_presetFilePath, account.directoryURL, account.userName,
                                               account.password, this, this);
    });
}

// Runs on the main thread. The code is stored before updateShareControls, which enables the
// buttons by it, and the signal comes last so that listeners find the finished state.
void PresetsShareViewController::qdCurlHandleUploadSucceededWithCRC32(const QString& code)
{
    m_uploading = false;
    m_transfer.reset();
    m_code = code;
    m_presetCodeTextField->setText(code);
    deletePresetFile();
    setStatus(QStringLiteral("Give this code to anyone who wants the preset."));
    updateShareControls();
    emit uploadFinished();
}

// Leaves m_code empty, so the four share buttons stay disabled. It serves both account errors and
// transfer errors, and m_transfer is null in the first case.
void PresetsShareViewController::qdCurlHandleUploadFailedWithErrorString(const QString& text)
{
    m_uploading = false;
    m_transfer.reset();
    deletePresetFile();
    std::fprintf(stderr, "%s\n", qPrintable(text));
    setStatus(QStringLiteral("The preset could not be shared: %1").arg(text));
    updateShareControls();
    emit uploadFinished();
}

void PresetsShareViewController::buttonClipboardClick()
{
    // The disabled button already prevents this case, but the method is public and an empty text
    // would overwrite the user's clipboard.
    if (m_code.isEmpty()) return;
    QGuiApplication::clipboard()->setText(m_code);
    setStatus(QStringLiteral("The code %1 was copied.").arg(m_code));
}

void PresetsShareViewController::buttonEmailClick()
{
    _emailPreset();
}

QString PresetsShareViewController::mailSubject() const
{
    return QStringLiteral("Lumivane Mac Preset Code");
}

// The code comes last, so with the code 1A2B the text ends in "entering this code: 1A2B". The page
// address is read from the user defaults on each call.
QString PresetsShareViewController::mailBody() const
{
    return QStringLiteral("I just created effects preset with ")
        + UserDefaults::standard().stringForKey(kPresetStorePageURLKey)
        + QStringLiteral(" Lumivane. Feel free to use it on your iDevice by entering this code: ") + m_code;
}

void PresetsShareViewController::_emailPreset()
{
    // The message opens in the user's mail program, which sends it when the user says so.
    if (m_code.isEmpty()) return;
    MailComposer composer;
    {
        // Copied under the lock and called after it is released, so a composer that takes long or
        // calls setMailComposer itself does not block on the mutex.
        std::lock_guard lock(g_mailMutex);
        composer = g_mailComposer;
    }
    // True means that a mail program was asked to open, so no status claims that the mail was
    // sent.
    const bool opened = composer ? composer(mailSubject(), mailBody()) : openMailWithXdgEmail(mailSubject(), mailBody());
    if (!opened) setStatus(QStringLiteral("No mail program could be opened."));
}

// ---- Posting the code through a service panel.

void PresetsShareViewController::showSharePresetDialog()
{
    // Built at the first opening and kept; later openings show the same dialog and button row with
    // a new panel in it.
    if (!m_lvDialog) {
        m_lvDialog = new LVDialog(0, this);
        m_lvDialog->setDelegate(this);
        m_lvDialog->setDialogSize(QSizeF(kServiceDialogSide, kServiceDialogSide));
        // The panel goes above the row of Back, Log Out and Upload; positions from the top.
        const int W = kServiceDialogSide - 30, H = kServiceDialogSide - 80;
        // With a side of 650 this area is 620 wide and 570 high. It has no parent until addSubview
        // puts it into the dialog.
        m_secondView = new QWidget;
        m_secondView->setObjectName(QStringLiteral("presetServiceView"));
        m_secondView->setGeometry(15, 30, W, H);
        // A style-0 dialog shows no title line of its own, as for the first dialog.
        textLabel(m_secondView, QStringLiteral("Share Preset"), 18, 1.0, Qt::AlignHCenter, QRect(0, 0, W, 24));
        struct B {
            LVDialogButton** button;
            const char* name;
            const char* title;
            int x, width;
            void (PresetsShareViewController::*action)();
        };
        // With W at 620 the buttons span 280 to 380, 390 to 490 and 500 to 610, so the gaps and
        // the right margin are 10. The order of the rows is the order on screen.
        const B buttons[] = {
            {&m_buttonBack, "buttonBack", "Back", W - 340, 100, &PresetsShareViewController::buttonBackClick},
            {&m_buttonLogOut, "buttonLogOut", "Log Out", W - 230, 100, &PresetsShareViewController::buttonLogOutClick},
            {&m_buttonUpload, "buttonUpload", "Upload", W - 120, 110, &PresetsShareViewController::buttonUploadClick},
        };
        for (const B& b : buttons) {
            *b.button = new LVDialogButton(m_secondView);
            (*b.button)->setObjectName(QLatin1String(b.name));
            (*b.button)->setTitle(QLatin1String(b.title));
            (*b.button)->setGeometry(b.x, H - 46, b.width, 31);
            connect(*b.button, &QPushButton::clicked, this, b.action);
        }
        m_lvDialog->addSubview(m_secondView);
    }
    // Over the "Share Preset" dialog this view sits in, covering it: beside its overlay, on top.
    // Not inside it: an overlay fades through a graphics effect, and one nested in another is not
    // repainted until the outer one is.
    QWidget* overlay = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    // Climbs from this view to its parent, to the overlay, to what holds the overlay. Where the
    // chain is shorter, the overlay or else the direct parent serves as host.
    QWidget* host = overlay && overlay->parentWidget() ? overlay->parentWidget() : overlay;
    m_lvDialog->showInView(host ? host : parentWidget(), QStringLiteral("Share Preset"));
    m_lvDialog->view()->raise();
    // The panel's area reaches the dialog's top corner; the close button stays clickable over it.
    m_lvDialog->closeButton()->raise();
}

// With the area 570 high, bottom is 514 and a panel gets at most 514 - 50 = 464; a taller one is
// cut to that. The button row starts at 570 - 46 = 524, 10 below it. The width is left as the
// panel made it.
void PresetsShareViewController::placePanel(QWidget* panelView)
{
    if (!panelView || !m_secondView) return;
    // Under the title, at the panel's own size, above the button row.
    const int top = 50, bottom = m_secondView->height() - 56;
    panelView->setParent(m_secondView);
    panelView->setGeometry(0, top, panelView->width(), std::min(panelView->height(), bottom - top));
    // Changing the parent hides a widget, so it has to be shown again.
    panelView->show();
}


void PresetsShareViewController::buttonTwitterClick()
{
    // Nothing is posted without the code the server confirmed.
    if (m_code.isEmpty() || m_twitter || m_facebook) return;
    // Comes first because placePanel needs m_secondView, which this call creates.
    showSharePresetDialog();
    placePanel(makePanel(m_twitter, this)->view());
    updateServiceControls();
}

void PresetsShareViewController::buttonFacebookClick()
{
    // The same conditions as for Twitter, so the two panels exclude each other.
    if (m_code.isEmpty() || m_twitter || m_facebook) return;
    showSharePresetDialog();
    placePanel(makePanel(m_facebook, this)->view());
    // Started after makePanel has stored the panel and its view is in place, so calls it makes
    // back to this view find m_facebook set.
    m_facebook->run();
    updateServiceControls();
}

// Also reached from the panels' delegate calls when a login, token or password changes. The button
// row exists only after showSharePresetDialog, hence the null check. With no panel held the
// buttons keep their last state.
void PresetsShareViewController::updateServiceControls()
{
    if (!m_buttonUpload || !m_buttonLogOut) return;
    if (m_facebook) {
        // For Facebook, canUpload stands for being logged in: without it both buttons disappear,
        // as there is nothing to log out of or post with.
        const bool loggedIn = m_facebook->canUpload();
        m_buttonLogOut->setVisible(loggedIn);
        m_buttonUpload->setVisible(loggedIn);
        m_buttonUpload->setEnabled(loggedIn);
    } else if (m_twitter) {
        // Twitter has no log-out here. Upload stays visible and is greyed until the panel can
        // post.
        m_buttonLogOut->hide();
        m_buttonUpload->show();
        m_buttonUpload->setEnabled(m_twitter->canUpload());
    }
}

void PresetsShareViewController::destructiveButtonClickInDialog(LVDialog* dialog)
{
    if (dialog != m_lvDialog) return;
    // Noted before the releases, which empty both pointers. Testing them afterwards would look
    // like no panel at all and hide the dialog a second time, since each release already hides it.
    const bool panelOpen = m_facebook || m_twitter;
    if (m_facebook) qdFacebookViewControllerWantsRelease(m_facebook.get());
    if (m_twitter) qdTwitterViewControllerWantsRelease(m_twitter.get());
    // With no panel open, the close button still closes the dialog.
    if (!panelOpen) m_lvDialog->hideDialog();
}

// Asks the open panel to quit instead of deleting it here; the panel goes through its WantsRelease
// call.
void PresetsShareViewController::buttonBackClick()
{
    if (m_facebook) m_facebook->quitController();
    if (m_twitter) m_twitter->quitController();
}

// The panel fetches the code through the data source methods, which return m_code, so an empty one
// stops the post here.
void PresetsShareViewController::buttonUploadClick()
{
    if (m_code.isEmpty()) return;
    if (m_facebook) m_facebook->performOperation();
    if (m_twitter) m_twitter->performOperation();
}

// Applies to Facebook alone, as the button is hidden for Twitter. The panel stays open, and the
// update hides Log Out and Upload once canUpload is false.
void PresetsShareViewController::buttonLogOutClick()
{
    if (!m_facebook) return;
    m_facebook->logOut();
    updateServiceControls();
}

// The dialog is hidden only if the panel was the one held, so a repeated request, or one from
// another panel, changes nothing.
void PresetsShareViewController::qdTwitterViewControllerWantsRelease(QDTwitterViewController* panel)
{
    if (releasePanel(m_twitter, panel) && m_lvDialog) m_lvDialog->hideDialog();
}

void PresetsShareViewController::qdFacebookViewControllerWantsRelease(QDFacebookViewController* panel)
{
    // Its form view lives inside its own view and goes with it.
    if (releasePanel(m_facebook, panel) && m_lvDialog) m_lvDialog->hideDialog();
}

// This and the next three methods answer with texts looked up by key at each call; the code itself
// is handed over separately, so these texts do not contain it.
QString PresetsShareViewController::presetCodePrefixToPostOnTwitter()
{
    return ServiceUtils::stringForKey(QStringLiteral("kStringTwitterPresetShareText"));
}

QString PresetsShareViewController::presetCodePrefixToPostOnFacebook()
{
    return ServiceUtils::stringForKey(QStringLiteral("kStringFacebookPresetShareText"));
}

QString PresetsShareViewController::appLinkToPostOnFacebook()
{
    return ServiceUtils::stringForKey(QStringLiteral("kStringFacebookAppLink"));
}

QString PresetsShareViewController::appLinkNameToPostOnFacebook()
{
    return ServiceUtils::stringForKey(QStringLiteral("kStringFacebookAppLinkName"));
}
