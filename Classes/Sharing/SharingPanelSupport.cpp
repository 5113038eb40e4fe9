/*
 * Supplies the sharing panels and the sharing dialog with text lookup, label and chooser styling,
 * paired token reading, a drop-down list and a spinner. A ChoiceList answers its popover's
 * questions as data source, writes the picked index to the user defaults and reports through the
 * callbacks in its Options. It holds a popover just while the list is open, so m_view doubles as
 * the open flag. PanelSpinner steps its SpinnerView from a timer that runs between start() and
 * stop().
 */
#include "Sharing/SharingPanelSupport.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/Keychain.h"
#include "UI/SpinnerView.h"
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

// A key found in neither table gives an empty string. The bundle's table is loaded on the first
// miss and kept for the run, while the shared table is asked anew on each call.
QString SharingText::text(const QString& key)
{
    const QString s = ServiceUtils::sharedStrings().value(key).toString();
    if (!s.isEmpty()) return s;
    static const QVariantMap bundled = ServiceUtils::loadStringsTable();
    return bundled.value(key).toString();
}

void SharingText::alert(const QString& message)
{
    ServiceUtils::displayDropdownAlertViewWithMessage(message);
}

QLabel* SharingText::makeLabel(const QString& text, QWidget* parent, int pixelSize)
{
    auto* l = new QLabel(text, parent);
    // Names and messages come from the services: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: rgb(200,200,200); font-family: Helvetica; font-size: %1px; background: transparent;")
                         .arg(pixelSize));
    return l;
}

// Cuts against the button's present width and font, so both have to be set before the title. A
// button 170 wide leaves 170 - 24 = 146 pixels for the four spaces and the text. The tool tip
// keeps the uncut title.
void SharingText::setChooserTitle(QPushButton* button, const QString& title)
{
    if (!button) return;
    const QString full = QStringLiteral("    ") + title;
    const QFontMetrics fm(button->font());
    button->setText(fm.elidedText(full, Qt::ElideRight, std::max(0, button->width() - 24)));
    // A tool tip that looks like markup is read as markup; escaped inside a paragraph it shows as
    // it was written.
    button->setToolTip(title.isEmpty() ? QString() : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(title.toHtmlEscaped()));
}

QPushButton* SharingText::makeChooserButton(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("Lucida Grande"));
    f.setPixelSize(16);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; text-align: left; background: rgb(58,58,58); border: 1px solid rgb(90,90,90);"
        " border-radius: 4px; padding-right: 18px; }"
        "QPushButton:disabled { color: rgb(120,120,120); }"));
    return b;
}

// The secret is read inside the answer to the token read, so done runs once, after both results
// are known. Half a pair cannot sign a request and counts as no login.
void SharingText::readStoredToken(const QString& tokenKey, const QString& secretKey, QObject* context,
                                  std::function<void(const QString&, const QString&)> done)
{
    Keychain::readLoginValue(tokenKey, context, [=](std::optional<QString> token, QString) {
        Keychain::readLoginValue(secretKey, context, [=](std::optional<QString> secret, QString) {
            if (token && secret && !token->isEmpty() && !secret->isEmpty()) done(*token, *secret);
            else done(QString(), QString());
        });
    });
}

// ---- ChoiceList.

ChoiceList::ChoiceList(QPushButton* button, Options options, QObject* parent)
    : QObject(parent)
    , m_button(button)
    , m_options(std::move(options))
{
}

// An open list is taken down with its owner and closed still runs then, so whatever that callback
// uses must outlive the list.
ChoiceList::~ChoiceList()
{
    close();
}

// There is no upper limit here: the row count may have shrunk since the index was stored, so a
// caller has to check it against its rows.
int64_t ChoiceList::storedIndex() const
{
    const int64_t i = UserDefaults::standard().integerForKey(m_options.storageKey, 0);
    return i < 0 ? 0 : i;
}

void ChoiceList::close()
{
    if (!m_view) return;
    QDPopoverView* v = m_view;
    // Cleared before the rest: a call that comes back into close() finds nothing to do, and the
    // closed callback sees isOpen() as false.
    m_view = nullptr;
    v->setDelegate(nullptr);
    v->setDataSource(nullptr);
    v->hide();
    // Deleted later because close() can run inside one of the popover's own delegate calls.
    v->deleteLater();
    if (m_options.closed) m_options.closed();
}

void ChoiceList::toggle()
{
    if (m_view) {
        close();
        return;
    }
    if (!m_button) return;
    // The window's content view holds the list, above everything else in it.
    QWidget* host = m_button->window();
    if (auto* main = qobject_cast<QMainWindow*>(host); main && main->centralWidget()) host = main->centralWidget();
    if (!host) return;
    // Under the button, in the host's bottom-up terms.
    const QPoint topLeft = m_button->mapTo(host, QPoint(0, 0));
    const int rows = int(qdPopoverViewTableViewCellsArray().size());
    // In a host 600 high, a button 30 high and 100 from the top has its lower edge 600 - 130 = 470
    // from the bottom. Six rows of 26 plus 10 take 166, which puts the list's origin at 304.
    const double buttonBottomUp = host->height() - (topLeft.y() + m_button->height());
    const double originY = buttonBottomUp - (rows * m_options.rowHeight + 10);
    m_view = new QDPopoverView(host->rect(), QPointF(topLeft.x(), originY), host);
    m_view->setDataSource(this);
    m_view->setDelegate(this);
    m_view->raise();
    m_view->show();
}

int64_t ChoiceList::qdPopoverViewTableViewWidth()
{
    return m_button ? m_button->width() : 0;
}

int64_t ChoiceList::qdPopoverViewSelectedCellIndex()
{
    if (!UserDefaults::standard().hasKey(m_options.storageKey)) return 0;
    return storedIndex();
}

QFont ChoiceList::qdPopoverViewFont()
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(m_options.fontPixelSize);
    return f;
}

// A call from a popover that is no longer the current one is ignored. The index is stored before
// picked runs, so the callback can already read it from the user defaults. The list stays open
// here; the callback or the popover's release request closes it.
void ChoiceList::qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index)
{
    if (view != m_view) return;
    UserDefaults::standard().setObject(qint64(index), m_options.storageKey);
    UserDefaults::standard().synchronize();
    if (m_options.picked) m_options.picked(index);
}

void ChoiceList::qdPopoverViewWantsRelease(QDPopoverView* view, bool)
{
    if (view == m_view) close();
}

bool ChoiceList::qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView*, int64_t index)
{
    return m_options.separatorBelow ? m_options.separatorBelow(index) : false;
}

// ---- PanelSpinner.

PanelSpinner::PanelSpinner(QWidget* parent, const QRect& frame)
    : QObject(parent)
{
    m_background = new QWidget(parent);
    m_background->setGeometry(frame);
    m_background->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150); border-radius: 8px;"));
    m_background->hide();
    m_spinner = new SpinnerView(parent);
    // Leaves 8 pixels around the spinner on the shorter side: a frame of 64 by 64 gives a side of
    // 48.
    const int side = std::min(frame.width(), frame.height()) - 16;
    m_spinner->setGeometry(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    m_timer = new QTimer(this);
    // One step in 83 ms makes about twelve steps a second.
    m_timer->setInterval(83);
    connect(m_timer, &QTimer::timeout, m_spinner, &SpinnerView::step);
}

PanelSpinner::~PanelSpinner()
{
    // The plate and the spinner are children of the parent widget, not of this object, so just the
    // timer is handled here.
    m_timer->stop();
}

void PanelSpinner::start()
{
    // The plate is raised first and the spinner second, which leaves the spinner on top of its
    // plate.
    m_background->show();
    m_background->raise();
    m_spinner->show();
    m_spinner->raise();
    m_spinner->startAnimation();
    m_timer->start();
}

void PanelSpinner::stop()
{
    m_timer->stop();
    m_spinner->stopAnimation();
    m_background->hide();
}

bool PanelSpinner::isSpinning() const { return m_spinner->isSpinning(); }
