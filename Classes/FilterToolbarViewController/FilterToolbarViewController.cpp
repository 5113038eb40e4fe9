/*
 * Shows the settings of one effect: up to two parameters on sliders, mask buttons, and either
 * Cancel and Apply or a single Remove Frame button. A slider writes its value into its parameter
 * and then notifies the delegate, which also receives the button clicks. validateSlidersAnimated
 * decides what is visible, which clicks count and how tall the panel is, and placeControls then
 * fits the buttons to that height. The mask and its hidden state live in the shared
 * RenderServiceMaskLink, and a notification keeps the Hide Mask button in step with it.
 */
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "Additional/NotificationNames.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "PostProcess/PostProcessParameter.h"
#include "QDSlider/QDSlider.h"
#include "UI/SkinImage.h"
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

// Panel heights for two parameters, one, none, and a frame effect. At 225 the Draw row starts at
// 147, clear of the second slider, which ends at 118; at 125 Remove Frame starts at 83, below the
// first slider's end at 72.
constexpr int kHeightTwo = 225, kHeightOne = 190, kHeightNone = 130, kHeightFrame = 125;
constexpr int kSliderValueBoxWidth = 40;

// Comes back without text or position: the constructor places it, and updateSlidersParams fills in
// the parameter's name.
QLabel* titleLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    QFont f("Helvetica");
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(pal);
    return l;
}

RenderServiceMaskLink* manager() { return RenderServiceMaskLink::shared(); }

} // namespace

// ---------------------------------------------------------------- collapse button

LVCollapseButton::LVCollapseButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Checked means the panel is open. smallSizeClick relies on this, so the button has to start
    // checked.
    setChecked(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// Takes degrees, clockwise as QPainter turns them; the panel uses 0 when open and 180 when
// collapsed.
void LVCollapseButton::setRotation(int degrees)
{
    m_rotation = degrees;
    update();
}

// The origin moves to the middle of the button before the rotation, so the arrow turns about its
// own centre and not about the corner.
void LVCollapseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_rotation);
    const QImage arrow = SkinImage::named("panel_collapse", devicePixelRatioF());
    if (!arrow.isNull()) {
        // The picture is chosen for the screen's pixel ratio but drawn into a rectangle of this
        // size, so its pixel count does not change how large the arrow looks.
        const QSizeF s = SkinImage::sizeOf("panel_collapse");
        p.drawImage(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()), arrow);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    // Stands in when the skin has no arrow. y grows downwards, so the tip at (0, 4) points down at
    // 0 degrees and up at 180.
    const QPointF tri[3] = {{-5, -2}, {5, -2}, {0, 4}};
    p.drawPolygon(tri, 3);
}

// ---------------------------------------------------------------- panel

FilterToolbarViewController::FilterToolbarViewController(QWidget* parent) : LVView(parent)
{
    setObjectName("FilterToolbarView");
    setType(4);
    // placeControls reads this height further down, so it has to be set before that call.
    resize(kWidth, kHeightTwo);

    _smallSizeButton = new LVCollapseButton(this);
    _smallSizeButton->setObjectName("smallSizeButton");
    _smallSizeButton->setGeometry(8, 8, 16, 16);
    // Passing true marks the change as the user's, which makes smallSizeClick post the sidebar
    // notification.
    connect(_smallSizeButton, &QAbstractButton::clicked, this, [this] { smallSizeClick(true); });

    _filterNameTextField = new QLabel(this);
    _filterNameTextField->setObjectName("filterName");
    QFont nameFont("Helvetica");
    nameFont.setPixelSize(13);
    nameFont.setBold(true);
    _filterNameTextField->setFont(nameFont);
    QPalette white = _filterNameTextField->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    _filterNameTextField->setPalette(white);
    _filterNameTextField->setGeometry(30, 6, 190, 20);

    _crosshairImageView = new QLabel(this);
    _crosshairImageView->setObjectName("crosshair");
    _crosshairImageView->setGeometry(kWidth - 26, 6, 20, 20);
    _crosshairImageView->setPixmap(QPixmap::fromImage(SkinImage::named("crosshair")));
    _crosshairImageView->hide();

    _firstSliderTitle = titleLabel(this);
    _firstSliderTitle->setGeometry(14, 34, kWidth - 28, 16);
    _firstSlider = new QDSlider(this);
    _firstSlider->setObjectName("firstSlider");
    _firstSlider->setValueTextFieldWidthNumber(kSliderValueBoxWidth);
    _firstSlider->setGeometry(10, 52, kWidth - 20, 20);
    _firstSlider->validateSlider();
    _firstSlider->setDelegate(_firstSliderTitle);
    _firstSlider->setAction([this](QDSlider*) { firstSliderValueChanged(); });

    _secondSliderTitle = titleLabel(this);
    _secondSliderTitle->setGeometry(14, 80, kWidth - 28, 16);
    _secondSlider = new QDSlider(this);
    _secondSlider->setObjectName("secondSlider");
    _secondSlider->setValueTextFieldWidthNumber(kSliderValueBoxWidth);
    _secondSlider->setGeometry(10, 98, kWidth - 20, 20);
    _secondSlider->validateSlider();
    _secondSlider->setDelegate(_secondSliderTitle);
    _secondSlider->setAction([this](QDSlider*) { secondSliderValueChanged(); });

    auto button = [this](const char* name, const QString& title) {
        auto* b = new LVDialogButton(this);
        b->setObjectName(name);
        b->setTitle(title);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    _drawButton = button("drawButton", "Draw");
    _hideMaskButton = button("hideMaskButton", "Hide Mask");
    _hideMaskButton->setCheckable(true);
    _cancelButton = button("cancelButton", "Cancel");
    _applyButton = button("applyButton", "Apply");
    _removeFrameButton = button("removeFrameButton", "Remove Frame");
    // The flag is tested at the time of the click, so one connection serves every layout;
    // validateSlidersAnimated switches the flags.
    connect(_applyButton, &QAbstractButton::clicked, this, [this] {
        if (_applyActive) applyButtonClick();
    });
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] {
        if (_cancelActive) cancelButtonDidClick();
    });
    connect(_drawButton, &QAbstractButton::clicked, this, [this] {
        if (_drawActive) drawButtonClick();
    });
    connect(_hideMaskButton, &QAbstractButton::clicked, this, [this] { hideMaskButtonClick(); });
    connect(_removeFrameButton, &QAbstractButton::clicked, this, [this] { removeFrameButtonDidClick(); });
    // Only possible now that all five buttons exist.
    placeControls();

    NotificationCenter::defaultCenter().addObserver(this, kPostProcessesManagerHideMaskDidChange,
                                                    nullptr, [this](const Notification&) {
                                                        hideMaskButtonStateWasChanged();
                                                    });
    // The owner fills the panel first; the first layout comes after.
    QPointer<FilterToolbarViewController> self(this);
    // The QPointer turns null if the panel is destroyed before the queue gets to this call, which
    // is then skipped.
    MainQueue::async([self] {
        if (self) self->validateSliders();
    });
}

// The observer's callback captures this panel, so it must be gone before the panel is.
FilterToolbarViewController::~FilterToolbarViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

// A null string is stored but leaves the label as it was, while an empty, non-null one clears it.
void FilterToolbarViewController::setTitle(const QString& title)
{
    _title = title;
    if (!title.isNull()) _filterNameTextField->setText(title);
}

// Answers the last opacity asked for, not the one on screen halfway through a fade; a control that
// was never given one counts as 1.
double FilterToolbarViewController::alphaOf(const QWidget* w)
{
    const QVariant a = w->property("lvAlpha");
    return a.isValid() ? a.toDouble() : 1.0;
}

// Records the target at once, then fades or jumps to it. The opacity effect is created on first
// use and reused, and the control owns it.
void FilterToolbarViewController::setAlpha(QWidget* w, double alpha, bool animated)
{
    w->setProperty("lvAlpha", alpha);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(1.0);
        w->setGraphicsEffect(effect);
    }
    // An invisible control takes no clicks.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0.0);
    // Without a visible panel there is nothing to see, so the value is set directly.
    if (animated && isVisible()) {
        auto* a = new QPropertyAnimation(effect, "opacity", effect);
        a->setDuration(kAnimationMilliseconds);
        // No start value is given, so the fade begins at the opacity the control has at that
        // moment.
        a->setEndValue(alpha);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        effect->setOpacity(alpha);
    }
}

// Copies the parameters into the sliders; a missing parameter leaves its slider untouched.
void FilterToolbarViewController::updateSlidersParams()
{
    auto load = [](QDSlider* slider, QLabel* title, PostProcessParameter* p) {
        slider->setMinValue(p->min_value());
        slider->setMaxValue(p->max_value());
        slider->setDoubleValue(p->value());
        slider->setDefaultValue(p->default_value());
        // If the slider reports a value outside the range, it takes the default. With a range of 0
        // to 1, a reported 3 and a default of 0.5, it ends at 0.5.
        if (slider->doubleValue() > slider->maxValue() || slider->doubleValue() < slider->minValue())
            slider->setDoubleValue(p->default_value());
        title->setText(p->name());
    };
    if (_param1) {
        _firstSlider->setShowRealValue(_isFrameEffect);
        load(_firstSlider, _firstSliderTitle, _param1);
        _firstSlider->validateKnobPositionAnimated(false);
    }
    if (_param2) load(_secondSlider, _secondSliderTitle, _param2);
}

// Positions are counted from the bottom edge, so this has to run after each change of height. At
// 225 the lowest row starts at 183. Remove Frame covers the place of Cancel and Apply, which works
// because they are never shown together.
void FilterToolbarViewController::placeControls()
{
    const int H = height();
    const int half = (kWidth - 28 - 12) / 2;
    _cancelButton->setGeometry(14, H - 42, half, 31);
    _applyButton->setGeometry(14 + half + 12, H - 42, half, 31);
    _removeFrameButton->setGeometry(14, H - 42, kWidth - 28, 31);
    _drawButton->setGeometry(14, H - 78, half, 31);
    _hideMaskButton->setGeometry(14 + half + 12, H - 78, half, 31);
}

// Brings the whole panel in line with _param1, _param2, _smallSize, _isFrameEffect and the shared
// mask, so those must be up to date before the call.
void FilterToolbarViewController::validateSlidersAnimated(bool animated)
{
    const bool collapsed = _smallSize;
    setAlpha(_firstSlider, _param1 && !collapsed ? 1 : 0, animated);
    setAlpha(_firstSliderTitle, _param1 && !collapsed ? 1 : 0, animated);
    setAlpha(_secondSlider, _param2 && !collapsed ? 1 : 0, animated);
    setAlpha(_secondSliderTitle, _param2 && !collapsed ? 1 : 0, animated);
    // One parameter gives 190, whichever of the two it is. A frame effect replaces the result with
    // 125 below.
    int H = _param1 && _param2 ? kHeightTwo : (_param1 || _param2 ? kHeightOne : kHeightNone);

    const bool hasMask = bool(manager()->mask());
    if (_param1 || _param2) {
        setAlpha(_drawButton, collapsed ? 0 : 1, false);
        setAlpha(_hideMaskButton, hasMask ? 1 : 0, animated);
    } else {
        setAlpha(_drawButton, 0, animated);
        setAlpha(_hideMaskButton, 0, animated);
    }
    _hideMaskButton->setChecked(manager()->hideMask());

    // Each control switched off here is switched on again in the other branch, so the panel can
    // change between a frame and an ordinary effect. A control added to one branch needs its
    // counterpart in the other.
    if (_isFrameEffect) {
        H = kHeightFrame;
        setAlpha(_cancelButton, 0, animated);
        _cancelButton->hide();
        _cancelActive = false;
        _hideMaskButton->hide();
        setAlpha(_drawButton, 0, animated);
        _drawActive = false;
        _applyButton->hide();
        _applyActive = false;
        _removeFrameButton->show();
    } else {
        // This holds even without a parameter; Draw then has opacity 0, and setAlpha lets the
        // mouse pass through it.
        _drawActive = true;
        setAlpha(_cancelButton, collapsed ? 0 : 1, animated);
        setAlpha(_applyButton, 1, animated);
        _applyButton->show();
        _applyActive = true;
        _cancelButton->show();
        _cancelActive = true;
        _hideMaskButton->show();
        _removeFrameButton->hide();
    }

    if (animated && isVisible()) {
        auto* a = new QPropertyAnimation(this, "size", this);
        a->setDuration(kAnimationMilliseconds);
        a->setEndValue(QSize(width(), H));
        // The buttons follow the bottom edge at each step of the animation; otherwise they would
        // stay where the old height put them.
        connect(a, &QPropertyAnimation::valueChanged, this, [this] { placeControls(); });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        resize(width(), H);
    }
    placeControls();
}

// Answers changes made elsewhere to the shared state. Setting the check mark emits no clicked
// signal, so nothing is written back.
void FilterToolbarViewController::hideMaskButtonStateWasChanged()
{
    _hideMaskButton->setChecked(manager()->hideMask());
    _hideMaskButton->setEnabled(bool(manager()->mask()));
}

// Acts only when the button and _smallSize disagree, so repeated calls for the same state do
// nothing. Unchecking the button of an open panel collapses it, posts true if the user did it, and
// turns the arrow to 180.
void FilterToolbarViewController::smallSizeClick(bool fromUser)
{
    const bool on = _smallSizeButton->isChecked();
    if (!on && !_smallSize) {
        // Set before validateSlidersAnimated, which reads it to decide what to hide.
        _smallSize = true;
        if (fromUser)
            NotificationCenter::defaultCenter().postNotification(kEffectsSidebarStateWasChanged, nullptr, QVariant(true));
        _smallSizeButton->setRotation(180);
        validateSlidersAnimated(false);
        if (_delegate) _delegate->smallSizeClick(this);
        setAlpha(_filterNameTextField, 0, true);
    } else if (on && _smallSize) {
        _smallSize = false;
        if (fromUser)
            NotificationCenter::defaultCenter().postNotification(kEffectsSidebarStateWasChanged, nullptr, QVariant(false));
        _smallSizeButton->setRotation(0);
        validateSliders();
        if (_delegate) _delegate->smallSizeClick(this);
        setAlpha(_filterNameTextField, 1, true);
    }
}

void FilterToolbarViewController::setEnabledStateForButtons(bool enabled)
{
    _cancelButton->setEnabled(enabled);
    _applyButton->setEnabled(enabled);
}

// Both buttons are locked before the delegate is told, so a second click cannot send Apply or
// Cancel again meanwhile. They stay locked until setEnabledStateForButtons(true) is called.
void FilterToolbarViewController::applyButtonClick()
{
    setEnabledStateForButtons(false);
    if (_delegate) _delegate->applyButtonDidClick(this);
}

void FilterToolbarViewController::cancelButtonDidClick()
{
    setEnabledStateForButtons(false);
    if (_delegate) _delegate->cancelButtonDidClick(this);
}

void FilterToolbarViewController::drawButtonClick()
{
    if (_delegate) _delegate->drawButtonDidClick(this);
}

// The click has already toggled the button. The shared state is updated first, so the delegate
// finds the new value there.
void FilterToolbarViewController::hideMaskButtonClick()
{
    manager()->setHideMask(_hideMaskButton->isChecked());
    if (_delegate) _delegate->hideMaskButtonDidClick(this);
}

void FilterToolbarViewController::removeFrameButtonDidClick()
{
    if (_delegate) _delegate->frameButtonClick(this);
}

// The parameter gets its value before the delegate is called, so the delegate can read it from
// there.
void FilterToolbarViewController::firstSliderValueChanged()
{
    if (_param1) _param1->setValue(_firstSlider->doubleValue());
    if (_delegate) _delegate->slidersDidChange(this);
}

// Sends the same call as the first slider, so the delegate cannot tell from it which of the two
// moved.
void FilterToolbarViewController::secondSliderValueChanged()
{
    if (_param2) _param2->setValue(_secondSlider->doubleValue());
    if (_delegate) _delegate->slidersDidChange(this);
}
