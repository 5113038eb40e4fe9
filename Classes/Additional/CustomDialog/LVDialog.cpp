#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/Controls/LVView.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "UI/SkinImage.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <cmath>

namespace {

int g_shownDialogs = 0;

std::function<LVDialogEditor*()>& editorLookup()
{
    static std::function<LVDialogEditor*()> lookup;
    return lookup;
}

void setEditorDisabled(bool disabled)
{
    if (!editorLookup()) return;
    if (LVDialogEditor* editor = editorLookup()()) editor->setDisabledInteractions(disabled);
}

constexpr int kFadeMilliseconds = 250;
constexpr int kRemoveDelayMilliseconds = 300;

// The close button: the "dialog_close" artwork, dimmed while pressed.
class LVDialogCloseButton : public QAbstractButton {
public:
    explicit LVDialogCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(isDown() ? 0.6 : 1.0);
        const QImage img = SkinImage::named("dialog_close", devicePixelRatioF());
        if (!img.isNull()) p.drawImage(QRectF(rect()), img);
    }
};

QFont helvetica(int pixels)
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(pixels);
    return f;
}

// Ends one shown dialog: the count goes down (the editor comes back when it reaches 0) and the
// overlay leaves its parent.
void removeOverlay(QWidget* overlay, bool counted)
{
    if (counted) {
        if (g_shownDialogs == 1) setEditorDisabled(false);
        --g_shownDialogs;
    }
    if (overlay) {
        overlay->hide();
        overlay->setParent(nullptr);
    }
}

} // namespace

LVDialog::LVDialog(int style, QObject* parent)
    : QObject(parent)
    , _style(style)
    , _dialogDoneButtonTitle(QStringLiteral("Done"))
{
}

LVDialog::~LVDialog()
{
    // Controls placed on the panel can outlive it (the overlay fades out after the dialog, and an
    // owner may delete its content then): they must not report to a dialog that is gone.
    for (auto it = _frames.keyBegin(); it != _frames.keyEnd(); ++it)
        if (*it) disconnect(*it, nullptr, this, nullptr);
    if (_parentView) _parentView->removeEventFilter(this);
    if (_removalTimer && _removalTimer->isActive()) {
        // The scheduled removal outlives the dialog, as an owner may let go right after hiding.
        QPointer<QWidget> overlay = _view;
        const bool counted = _counted;
        QTimer::singleShot(_removalTimer->remainingTime(), QCoreApplication::instance(), [overlay, counted] {
            removeOverlay(overlay, counted);
            delete overlay.data();
        });
        return;
    }
    // A dialog dropped while shown must not keep the editor locked under a dead overlay.
    removeOverlay(_view, _counted);
    _counted = false;
    if (_view) _view->removeEventFilter(this);
    delete _view.data();
}

void LVDialog::setCurrentEditorLookup(std::function<LVDialogEditor*()> lookup)
{
    editorLookup() = std::move(lookup);
}

int LVDialog::shownDialogCount()
{
    return g_shownDialogs;
}

QWidget* LVDialog::view()
{
    if (_view) return _view;
    auto* overlay = new LVView;
    overlay->setType(0);
    overlay->setBackgroundColor(QColor(0, 0, 0, 128));
    _view = overlay;
    _view->setFocusPolicy(Qt::StrongFocus);
    _view->installEventFilter(this);
    _view->setGraphicsEffect(new QGraphicsOpacityEffect(_view));
    // The parent may take the overlay down with it (a closing window): the controls go, and a
    // shown dialog stops counting.
    connect(_view, &QObject::destroyed, this, [this] {
        _dialogCenterView = nullptr;
        _destructiveButton = _okButton = nullptr;
        _closeButton = nullptr;
        _messageTextField = nullptr;
        _frames.clear();
        if (_counted) removeOverlay(nullptr, true);
        _counted = false;
    });
    _dialogCenterView = new LVView(_view);
    _dialogCenterView->setType(_style == 0 || _style == 2 ? 2 : 3);
    _dialogCenterView->setGeometry(0, 0, int(kDefaultPanelWidth), int(kDefaultPanelHeight));
    return _view;
}

LVDialogButton* LVDialog::destructiveButton()
{
    if (!_destructiveButton) {
        view();
        _destructiveButton = new LVDialogButton(QRect(0, 0, 100, 31), _dialogCenterView);
        _destructiveButton->setObjectName(QStringLiteral("destructiveButton"));
        _destructiveButton->setTitle(QStringLiteral("Cancel"));
        _destructiveButton->hide();
        connect(_destructiveButton, &QAbstractButton::clicked, this, &LVDialog::destructiveButtonClick);
    }
    return _destructiveButton;
}

QAbstractButton* LVDialog::closeButton()
{
    if (!_closeButton) {
        view();
        _closeButton = new LVDialogCloseButton(_dialogCenterView);
        _closeButton->setObjectName(QStringLiteral("dialogCloseButton"));
        _closeButton->hide();
        connect(_closeButton, &QAbstractButton::clicked, this, &LVDialog::destructiveButtonClick);
        // Its place is fixed now: 42 points under the top of the panel it is made for.
        const double y = _dialogSize.isEmpty() ? 176 : _dialogSize.height() - 69;
        place(_closeButton, QRectF(43, y, 27, 27));
    }
    return _closeButton;
}

LVDialogButton* LVDialog::okButton()
{
    if (!_okButton) {
        view();
        _okButton = new LVDialogButton(QRect(0, 0, 100, 31), _dialogCenterView);
        _okButton->setObjectName(QStringLiteral("okButton"));
        _okButton->hide();
        connect(_okButton, &QAbstractButton::clicked, this, &LVDialog::okButtonClick);
    }
    return _okButton;
}

QLabel* LVDialog::messageTextField()
{
    if (!_messageTextField) {
        view();
        _messageTextField = new QLabel(_dialogCenterView);
        _messageTextField->setAlignment(Qt::AlignCenter);
        _messageTextField->setWordWrap(true);
        _messageTextField->setTextInteractionFlags(Qt::NoTextInteraction);
        _messageTextField->setFont(helvetica(14));
        _messageTextField->setAttribute(Qt::WA_TranslucentBackground);
        _messageTextField->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        _messageTextField->hide();
    }
    return _messageTextField;
}

void LVDialog::place(QWidget* control, const QRectF& frameFromBottom)
{
    if (!_frames.contains(control))
        connect(control, &QObject::destroyed, this, [this, control] { _frames.remove(control); });
    _frames.insert(control, frameFromBottom);
    const double H = _dialogCenterView->height();
    control->setGeometry(QRectF(frameFromBottom.x(), H - frameFromBottom.y() - frameFromBottom.height(),
                                frameFromBottom.width(), frameFromBottom.height()).toRect());
}

QRectF LVDialog::frameInPanel(QWidget* control) const
{
    return _frames.value(control);
}

void LVDialog::layoutPanel()
{
    if (!_view || !_dialogCenterView) return;
    const double ow = _view->width(), oh = _view->height();
    const double W = _dialogCenterView->width(), H = _dialogCenterView->height();
    const double x = std::round(ow / 2 - W / 2);
    double y = std::round(oh / 2 - H / 2);
    // A panel with room around it sits a little above the middle.
    if (0.7 * oh > H) y += 40;
    _dialogCenterView->move(int(x), int(oh - y - H));
}

void LVDialog::showInView(QWidget* parent, const QString& message)
{
    cancelPendingRemoval();
    view();
    if (_parentView && _parentView != parent) _parentView->removeEventFilter(this);
    _parentView = parent;

    // 1. The overlay covers the parent; the panel starts at its present size.
    const QRect bounds = parent ? parent->rect() : QRect();
    if (parent) _view->setParent(parent);
    _view->setGeometry(bounds);
    QSizeF panel = _dialogCenterView->size();
    const double w0 = kDefaultPanelWidth;

    // 2. The style's size and controls.
    QList<QWidget*> shownControls;
    switch (_style) {
    case 0:
    case 1:
        if (!_dialogSize.isEmpty()) panel = _dialogSize;
        if (_style == 0) shownControls << closeButton();
        break;
    case 3: {
        panel = _dialogSize.isEmpty() ? QSizeF(350, 200) : _dialogSize;
        _dialogCenterView->resize(panel.toSize());
        destructiveButton()->setTitle(QStringLiteral("Cancel"));
        place(_destructiveButton, QRectF(65, 55, 100, 31));
        okButton()->setTitle(QStringLiteral("Ok"));
        place(_okButton, QRectF(180, 55, 100, 31));
        const double W = panel.width(), H = panel.height(), h = H - 151;
        place(messageTextField(), QRectF(65, std::round(H / 2 - h / 2) + 10, W - 130, h));
        _messageTextField->setText(message);
        shownControls << _destructiveButton << _okButton << _messageTextField;
        break;
    }
    case 2: {
        panel = _dialogSize.isEmpty() ? QSizeF(500, 245) : _dialogSize;
        _dialogCenterView->resize(panel.toSize());
        destructiveButton()->setTitle(QStringLiteral("Cancel"));
        place(_destructiveButton, QRectF(w0 - 165, 55, 100, 31));
        okButton()->setTitle(_dialogDoneButtonTitle);
        place(_okButton, QRectF(w0 - 55, 55, 100, 31));
        const double W = panel.width(), H = panel.height();
        place(messageTextField(), QRectF(65, H - 66, W - 130, 20));
        _messageTextField->setFont(helvetica(16));
        _messageTextField->setText(message);
        shownControls << _destructiveButton << closeButton() << _okButton << _messageTextField;
        break;
    }
    default:
        break;
    }
    _dialogCenterView->resize(panel.toSize());
    // Everything in the panel keeps its distance to the bottom edge.
    for (auto it = _frames.begin(); it != _frames.end(); ++it) place(it.key(), it.value());
    for (QWidget* c : shownControls) c->show();

    // 3. Centred, raised a little when there is room.
    layoutPanel();

    // 4. Into the parent.
    if (parent) {
        parent->installEventFilter(this);
        _view->show();
        _view->raise();
        _view->setFocus(Qt::OtherFocusReason);
    }

    // 5. A dialog locks the editor under it at every show, not only the first: an earlier one
    // still fading out holds the count for an editor that may be gone by now.
    if (!_counted) {
        setEditorDisabled(true);
        ++g_shownDialogs;
        _counted = true;
    }

    // 6. Fade in from the next turn of the loop.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_view->graphicsEffect())) {
        effect->setEnabled(true);
        effect->setOpacity(0);
    }
    QTimer::singleShot(0, this, &LVDialog::setVisibleView);
}

void LVDialog::setVisibleView()
{
    if (!_view) return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_view->graphicsEffect());
    if (!effect) return;
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kFadeMilliseconds);
    fade->setEndValue(1.0);
    // Once faded in, the effect goes: while it is on, every change inside the dialog (a spinner's
    // step) repaints the whole window below it.
    connect(fade, &QPropertyAnimation::finished, effect, [effect] {
        if (effect->opacity() >= 1.0) effect->setEnabled(false);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void LVDialog::hideDialog()
{
    if (!_view) return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_view->graphicsEffect())) {
        effect->setEnabled(true);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMilliseconds);
        fade->setEndValue(0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (!_removalTimer) {
        _removalTimer = new QTimer(this);
        _removalTimer->setSingleShot(true);
        _removalTimer->setTimerType(Qt::PreciseTimer);
        connect(_removalTimer, &QTimer::timeout, this, &LVDialog::performRemoveView);
    }
    _removalTimer->start(kRemoveDelayMilliseconds);
}

void LVDialog::cancelPendingRemoval()
{
    // Shown again before a pending removal fired: that removal happens now, not over the new show.
    if (_removalTimer && _removalTimer->isActive()) hideDialogWithoutAnimation();
}

void LVDialog::hideDialogWithoutAnimation()
{
    if (_removalTimer) _removalTimer->stop();
    if (_parentView) _parentView->removeEventFilter(this);
    _parentView = nullptr;
    // Each show is undone once: a second removal must not unlock the editor under another dialog.
    removeOverlay(_view, _counted);
    _counted = false;
}

void LVDialog::setMessageText(const QString& text)
{
    messageTextField()->setText(text);
}

void LVDialog::addSubview(QWidget* content)
{
    if (!content) return;
    view();
    content->setParent(_dialogCenterView);
    place(content, QRectF(content->geometry()));
    content->show();
    // Return and Escape in the owner's fields answer for the dialog's buttons, as on the overlay.
    content->installEventFilter(this);
}

void LVDialog::setDisableControls(bool disabled)
{
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(_okButton), static_cast<QAbstractButton*>(_destructiveButton), _closeButton})
        if (b) b->setEnabled(!disabled);
}

void LVDialog::destructiveButtonClick()
{
    if (_delegate) _delegate->destructiveButtonClickInDialog(this);
}

void LVDialog::okButtonClick()
{
    if (_delegate) _delegate->okButtonClickInDialog(this);
}

bool LVDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyTarget = watched == _view || (watched->isWidgetType() && _frames.contains(static_cast<QWidget*>(watched)));
    if (keyTarget && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto trigger = [](QAbstractButton* b) {
            if (!b || b->isHidden() || !b->isEnabled()) return false;
            b->click();
            return true;
        };
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) return trigger(_destructiveButton);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return trigger(_okButton);
    } else if (watched == _parentView && event->type() == QEvent::Resize && _view) {
        _view->setGeometry(_parentView->rect());
        layoutPanel();
    }
    return QObject::eventFilter(watched, event);
}
