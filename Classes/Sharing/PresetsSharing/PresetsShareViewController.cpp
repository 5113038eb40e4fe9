#include "Sharing/PresetsSharing/PresetsShareViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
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

std::mutex g_mailMutex;
PresetsShareViewController::MailComposer g_mailComposer;

bool openMailWithXdgEmail(const QString& subject, const QString& body)
{
    // An argument list, never a shell: the texts cannot become commands.
    return QProcess::startDetached(QStringLiteral("xdg-email"),
                                   { QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                                     QStringLiteral("--body"), body });
}

QLabel* textLabel(QWidget* parent, const QString& text, int pixels, double alpha, Qt::Alignment align, const QRect& frame)
{
    auto* label = new QLabel(text, parent);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    label->setGeometry(frame);
    return label;
}

} // namespace

PresetsShareViewController::PresetsShareViewController(const CustomPresetPtr& preset, QWidget* parent)
    : QWidget(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("presetsShareView"));
    resize(kWidth, kHeight);
    if (m_preset) m_presetDictionary = PresetShareFile::dictionaryForPreset(*m_preset);
    m_presetFilePath = PresetsSharedLoader::presetFilePath();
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
    m_presetCodeTextField->setFocusPolicy(Qt::ClickFocus);
    m_presetCodeTextField->setGeometry(170, 114, 150, 30);
    m_presetCodeTextField->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgb(30,30,30); border: 1px solid rgb(80,80,80); border-radius: 4px;"
        " font: bold 20px 'Helvetica'; padding: 0 6px; }"));
    m_spinner = new SpinnerView(this);
    m_spinner->setGeometry(328, 121, 16, 16);
    m_spinner->hide();
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(1000 / 12);
    connect(m_spinnerTimer, &QTimer::timeout, m_spinner, &SpinnerView::step);

    m_statusLine = textLabel(this, QString(), 12, 0.8, Qt::AlignHCenter, QRect(20, 152, kWidth - 40, 34));
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setWordWrap(true);

    struct B {
        LVDialogButton** button;
        const char* name;
        const char* title;
        QRect frame;
    };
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
    for (LVDialogButton* b : { m_buttonTwitter, m_buttonFacebook })
        b->setToolTip(QStringLiteral("Posting a preset code is not available yet"));
    connect(m_buttonClipboard, &QPushButton::clicked, this, [this] { buttonClipboardClick(); });
    connect(m_buttonEmail, &QPushButton::clicked, this, [this] { buttonEmailClick(); });
    updateControls();
}

PresetsShareViewController::~PresetsShareViewController()
{
    if (m_transfer) m_transfer->cancelled = true;
    // The file belongs to the upload; an upload cut short by closing leaves nothing behind.
    if (m_uploading) deletePresetFile();
}

void PresetsShareViewController::setMailComposer(MailComposer composer)
{
    std::lock_guard lock(g_mailMutex);
    g_mailComposer = std::move(composer);
}

void PresetsShareViewController::setStatus(const QString& text)
{
    m_statusLine->setText(text);
}

void PresetsShareViewController::updateControls()
{
    const bool haveCode = !m_code.isEmpty();
    m_buttonClipboard->setEnabled(haveCode);
    m_buttonEmail->setEnabled(haveCode);
    // The service panels that post a code are not part of this build.
    m_buttonTwitter->setEnabled(false);
    m_buttonFacebook->setEnabled(false);
    m_spinner->setVisible(m_uploading);
    if (m_uploading) {
        m_spinner->startAnimation();
        m_spinnerTimer->start();
    } else {
        m_spinner->stopAnimation();
        m_spinnerTimer->stop();
    }
}

void PresetsShareViewController::deletePresetFile()
{
    if (!m_presetFilePath.isEmpty()) QFile::remove(m_presetFilePath);
}

void PresetsShareViewController::loadView()
{
    if (m_loaded) return;
    m_loaded = true;
    m_presetNameTextField->setText(m_preset ? m_preset->name() : QString());
    _uploadPresetToFTP();
}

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
    m_uploading = true;
    setStatus(QStringLiteral("Uploading the preset..."));
    updateControls();
    PresetExchangeAccount::read(this, [this](const PresetExchangeAccount& account) {
        if (!account.error.isEmpty()) {
            qdCurlHandleUploadFailedWithErrorString(account.error);
            return;
        }
        m_transfer = QDCURLHandle::startUpload(m_presetFilePath, account.directoryURL, account.userName,
                                               account.password, this, this);
    });
}

void PresetsShareViewController::qdCurlHandleUploadSucceededWithCRC32(const QString& code)
{
    m_uploading = false;
    m_transfer.reset();
    m_code = code;
    m_presetCodeTextField->setText(code);
    deletePresetFile();
    setStatus(QStringLiteral("Give this code to anyone who wants the preset."));
    updateControls();
    emit uploadFinished();
}

void PresetsShareViewController::qdCurlHandleUploadFailedWithErrorString(const QString& text)
{
    m_uploading = false;
    m_transfer.reset();
    deletePresetFile();
    std::fprintf(stderr, "%s\n", qPrintable(text));
    setStatus(QStringLiteral("The preset could not be shared: %1").arg(text));
    updateControls();
    emit uploadFinished();
}

void PresetsShareViewController::buttonClipboardClick()
{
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
        std::lock_guard lock(g_mailMutex);
        composer = g_mailComposer;
    }
    const bool opened = composer ? composer(mailSubject(), mailBody()) : openMailWithXdgEmail(mailSubject(), mailBody());
    if (!opened) setStatus(QStringLiteral("No mail program could be opened."));
}
