/*
 * Builds the About window in code and fills it once, when the window is made. The constructor
 * calls awakeFromNib, which stacks the labels, link and OK button in one column and then fixes the
 * window's size. The link comes from the user defaults through _delayedHyperlinkInitializer, which
 * leaves the escaping and the choice between link and plain text to HyperlinkTextField.
 */
#include "AboutWindowController/AboutWindowController.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Sharing/SharingSettings.h"
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

HyperlinkTextField::HyperlinkTextField(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setOpenExternalLinks(true);
}

QString HyperlinkTextField::hyperlinkFromString(const QString& text, const QUrl& url)
{
    // An address stored without its scheme fails this test and is shown as plain text, escaped
    // because the label renders rich text.
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) return text.toHtmlEscaped();
    // Both values go into one arg call: with chained calls, an encoded "%1F" in the address would
    // itself be taken for a place marker.
    return QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline;\">%2</a>")
        .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), text.toHtmlEscaped());
}

AboutWindowController::AboutWindowController(QWidget* parent)
    : QDAuxiliaryWindow(parent, true)
{
    setObjectName("AboutWindowController");
    setWindowTitle("About Lumivane");
    awakeFromNib();
}

AboutWindowController::~AboutWindowController()
{
    setDelegate(nullptr);
}

void AboutWindowController::awakeFromNib()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 20);
    column->setSpacing(8);
    auto* name = new QLabel("Lumivane", this);
    name->setStyleSheet("font-size: 22px; font-weight: bold;");
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);

    const QString version = QCoreApplication::applicationVersion();
    // An unset property converts to an empty string, which leaves the build label blank instead of
    // showing a bare "build".
    const QString build = qApp->property("buildVersion").toString();
    _versionLabel = new QLabel(version.isEmpty() ? QString() : "version " + version, this);
    _buildLabel = new QLabel(build.isEmpty() ? QString() : "build " + build, this);
    _effectsNumberLabel = new QLabel(
        QStringLiteral("%1 effects").arg(PostProcessesManager::sharedPostProcessesManager()->postProcesses().size()), this);
    _versionLabel->setObjectName("versionLabel");
    _buildLabel->setObjectName("buildLabel");
    _effectsNumberLabel->setObjectName("effectsNumberLabel");
    for (QLabel* l : {_versionLabel, _buildLabel, _effectsNumberLabel}) {
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    _hyperlinkLabel = new HyperlinkTextField(this);
    _hyperlinkLabel->setObjectName("hyperlinkLabel");
    _hyperlinkLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(_hyperlinkLabel);
    // Must run after the label exists and before the size is fixed below, so that the size hint
    // counts the link.
    _delayedHyperlinkInitializer();

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { okButtonClick(); });
    column->addSpacing(8);
    column->addWidget(ok, 0, Qt::AlignCenter);
    // At least 320 wide: a hint of 280 by 300 gives 320 by 300, while 400 by 300 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void AboutWindowController::_delayedHyperlinkInitializer()
{
    const QString address = UserDefaults::standard().stringForKey(SharingSettings::kProductWebAddress).trimmed();
    _hyperlinkLabel->setText(HyperlinkTextField::hyperlinkFromString(address, QUrl(address)));
    // A hidden label takes no room in the column.
    _hyperlinkLabel->setVisible(!address.isEmpty());
}

void AboutWindowController::okButtonClick()
{
    windowWillClose();
}
