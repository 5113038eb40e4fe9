/*
 * Builds the brush panel from code and turns clicks, slider moves and keys into calls on its
 * delegate. The sliders hold the current size, softness and opacity; presets, shortcuts and the
 * painter write to them, and the delegate is then sent what the sliders report. The delegate also
 * draws the brush pictures, so without one the preview and preset buttons stay blank. The
 * constructor runs before a delegate can be set, and setting one sends nothing, so the owner calls
 * validateAllBrushes afterwards to pass on the settings and fill in the pictures.
 */
#include "DrawingToolbarController/DrawingToolbarController.h"
#include "UI/KeyEquivalent.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "QDSlider/QDSlider.h"
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {
// One brush in the units of the sliders: softness runs from 0 to 100, while opacity is a fraction
// up to 1.
struct Preset {
    double size, softness, opacity;
};
// The position in this table is the button's "tag", so reordering the rows changes what each
// button selects. Sizes have to stay within kMinBrushSize and kMaxBrushSize; the last entry, 10,
// sits exactly on the lower bound.
constexpr Preset kPresets[12] = {{35, 4, 1.0},   {35, 90, 0.8},  {22, 90, 0.75}, {35, 5, 0.42},
                                 {35, 100, 0.4}, {24, 100, 0.4}, {16, 4, 1.0},   {13, 90, 0.82},
                                 {10, 90, 0.5},  {17, 5, 0.45},  {15, 100, 0.36}, {10, 100, 0.3}};
// A slider row is 16 for the caption, 20 for the slider and 6 of space, which makes 42.
constexpr int kRowHeight = 42, kSlidersTop = 36, kPreviewSide = 60, kPresetSide = 40;

// A skinned button of the panel that shows when it is on (an orange ring, the hover colour) and
// the brush picture a preset button carries.
class PanelButton : public LVDialogButton {
public:
    using LVDialogButton::LVDialogButton;

protected:
    // The base class paints first, so that the icon and the ring land on top of the skin.
    void paintEvent(QPaintEvent* e) override
    {
        LVDialogButton::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!icon().isNull()) {
            QRect r(QPoint(0, 0), iconSize());
            // A preset button is 40 wide and its icon 32, so centring leaves a margin of 4 on each
            // side.
            r.moveCenter(rect().center());
            p.drawPixmap(r, icon().pixmap(iconSize()));
        }
        if (isChecked()) {
            p.setPen(QPen(QColor::fromRgbF(1.0, 0.73, 0.12), 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on the outline. With the 1.5 inset the ring covers 0.5
            // to 2.5 inside the edge, so the widget's border does not cut it off.
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        }
    }
};

QLabel* caption(QWidget* parent, const QString& text, int y)
{
    auto* l = new QLabel(text, parent);
    QFont f("Helvetica");
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(174, 174, 174));
    l->setPalette(pal);
    l->setGeometry(14, y, DrawingToolbarController::kWidth - 28, 16);
    return l;
}
} // namespace

// Creates the controls from top to bottom, then gives the sliders their ranges and starting
// values. _delegate is still null throughout, so nothing done here reaches the painter.
DrawingToolbarController::DrawingToolbarController(QWidget* parent) : LVView(parent)
{
    setObjectName("DrawingToolbarView");
    setType(5);
    resize(kWidth, 640);
    setFocusPolicy(Qt::NoFocus);

    auto* title = new QLabel("Brush", this);
    QFont titleFont("Helvetica");
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(white);
    title->setGeometry(14, 8, kWidth - 28, 20);

    _brushSizeSlider = addSlider("Size", kSlidersTop);
    _brushSizeSlider->setObjectName("brushSizeSlider");
    _softnessSlider = addSlider("Softness", kSlidersTop + kRowHeight);
    _softnessSlider->setObjectName("softnessSlider");
    _opacitySlider = addSlider("Opacity", kSlidersTop + 2 * kRowHeight);
    _opacitySlider->setObjectName("opacitySlider");
    _brushSizeSlider->setAction([this](QDSlider*) { brushSliderValueChanged(); });
    _softnessSlider->setAction([this](QDSlider*) { softnessSliderValueChanged(); });
    _opacitySlider->setAction([this](QDSlider*) { opacitySliderValueChanged(); });

    // y is the running top edge of the next block: 166 for the preview, 236 for the presets, 336
    // for the modes, 374 for the mask buttons and 458 for Cancel and Apply. These end at 489,
    // within the height of 640.
    int y = kSlidersTop + 3 * kRowHeight + 4;
    _brushPreviewImageView = new QLabel(this);
    _brushPreviewImageView->setObjectName("brushPreview");
    _brushPreviewImageView->setGeometry((kWidth - kPreviewSide) / 2, y, kPreviewSide, kPreviewSide);
    y += kPreviewSide + 10;

    for (int i = 0; i < 12; ++i) {
        auto* b = new PanelButton(this);
        b->setObjectName(QStringLiteral("preset%1Button").arg(i + 1));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        // presetButtonClick reads this index back to find the row in kPresets.
        b->setProperty("tag", i);
        b->setIconSize(QSize(kPresetSide - 8, kPresetSide - 8));
        // Two rows of six. Button 7, for example, is column 1 of row 1, at x = 14 + 47 = 61 and y
        // = 236 + 46 = 282.
        b->setGeometry(14 + (i % 6) * (kPresetSide + 7), y + (i / 6) * (kPresetSide + 6), kPresetSide, kPresetSide);
        connect(b, &QAbstractButton::clicked, this, [this, b] { presetButtonClick(b); });
        _presetButtons[size_t(i)] = b;
    }
    y += 2 * (kPresetSide + 6) + 8;

    auto button = [this](const char* name, const QString& text, bool checkable) {
        auto* b = new PanelButton(this);
        b->setObjectName(name);
        b->setTitle(text);
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // With a width of 300 these come to 85 for three buttons in a row and 132 for two, after the
    // side margins of 14 and the gaps of 8.
    const int third = (kWidth - 28 - 2 * 8) / 3, half = (kWidth - 28 - 8) / 2;
    _drawMaskButton = button("drawMaskButton", "Paint", true);
    _eraseMaskButton = button("eraseMaskButton", "Erase", true);
    _movingImageButton = button("movingImageButton", "Move", true);
    _drawMaskButton->setGeometry(14, y, third, 31);
    _eraseMaskButton->setGeometry(14 + third + 8, y, third, 31);
    _movingImageButton->setGeometry(14 + 2 * (third + 8), y, third, 31);
    // setChecked does not emit clicked, so this only marks Paint as the starting mode and runs no
    // handler.
    _drawMaskButton->setChecked(true);
    connect(_drawMaskButton, &QAbstractButton::clicked, this, [this] { drawMaskButtonClick(); });
    connect(_eraseMaskButton, &QAbstractButton::clicked, this, [this] { eraseMaskButtonClick(); });
    connect(_movingImageButton, &QAbstractButton::clicked, this, [this] { movingImageButtonClick(); });
    y += 38;

    _showMaskButton = button("showMaskButton", "Show Mask", true);
    auto* invert = button("invertMaskButton", "Invert Mask", false);
    auto* clear = button("clearMaskButton", "Clear Mask", false);
    _recentMaskButton = button("recentMaskButton", "Recent Mask", false);
    _showMaskButton->setGeometry(14, y, half, 31);
    invert->setGeometry(14 + half + 8, y, half, 31);
    clear->setGeometry(14, y + 38, half, 31);
    _recentMaskButton->setGeometry(14 + half + 8, y + 38, half, 31);
    connect(_showMaskButton, &QAbstractButton::clicked, this, [this] { showMaskButtonClick(); });
    connect(invert, &QAbstractButton::clicked, this, [this] { invertMaskButtonClick(); });
    connect(clear, &QAbstractButton::clicked, this, [this] { clearMaskButtonClick(); });
    connect(_recentMaskButton, &QAbstractButton::clicked, this, [this] { recentMaskDidClick(); });
    y += 2 * 38 + 8;

    auto* cancel = button("cancelButton", "Cancel", false);
    auto* apply = button("applyButton", "Apply", false);
    cancel->setGeometry(14, y, half, 31);
    apply->setGeometry(14 + half + 8, y, half, 31);
    connect(cancel, &QAbstractButton::clicked, this, [this] { cancelButtonDidClick(); });
    connect(apply, &QAbstractButton::clicked, this, [this] { applyButtonClick(); });

    // Loading: every panel starts from the same brush.
    _brushSizeSlider->setShowRealValue(true);
    _brushSizeSlider->setMinValue(kMinBrushSize);
    _brushSizeSlider->setMaxValue(kMaxBrushSize);
    _brushSizeSlider->setDoubleValue(60);
    _brushSizeSlider->setDefaultValue(60);
    _softnessSlider->setShowRealValue(true);
    _softnessSlider->setMinValue(0);
    _softnessSlider->setMaxValue(100);
    _softnessSlider->setDoubleValue(100);
    _softnessSlider->setDefaultValue(100);
    _opacitySlider->setShowNegativeValue(false);
    // Opacity starts at 0.01 rather than 0, unlike softness, whose range includes 0.
    _opacitySlider->setMinValue(0.01);
    _opacitySlider->setMaxValue(1);
    _opacitySlider->setDoubleValue(1);
    _opacitySlider->setDefaultValue(1);
    for (QDSlider* s : {_brushSizeSlider, _softnessSlider, _opacitySlider}) {
        s->setContinuous(true);
        s->validateKnobPositionAnimated(false);
    }
    // Read once, while the panel is built: the button reflects whether a recent mask existed at
    // that moment.
    _recentMaskButton->setEnabled(RenderServiceMaskLink::shared()->recentMask() != nullptr);
    validateAllBrushes();
    deselectPresetButtons();
}

// Puts the caption at `top` and the slider 16 below it; for the first row that is 36 and 52. The
// slider comes back without a range or value, which the constructor sets later.
QDSlider* DrawingToolbarController::addSlider(const QString& title, int top)
{
    QLabel* label = caption(this, title, top);
    auto* s = new QDSlider(this);
    s->setValueTextFieldWidthNumber(40);
    s->setGeometry(10, top + 16, kWidth - 20, 20);
    s->validateSlider();
    s->setDelegate(label);
    return s;
}

// Answers null for an index outside 0 to 11.
QAbstractButton* DrawingToolbarController::presetButton(int index) const
{
    return index >= 0 && index < 12 ? _presetButtons[size_t(index)] : nullptr;
}

// Needs a delegate to have any effect. It asks for thirteen pictures, one for each preset and one
// for the preview, so it suits a change of delegate better than each slider step.
void DrawingToolbarController::validateAllBrushes()
{
    if (_delegate) {
        _delegate->drawingToolbarControllerBrushSizeDidChange(this, _brushSizeSlider->doubleValue());
        _delegate->drawingToolbarControllerSoftnessDidChange(this, _softnessSlider->doubleValue());
        _delegate->drawingToolbarControllerOpacityDidChange(this, _opacitySlider->doubleValue());
        // The preset buttons show their brushes once someone can draw them.
        for (int i = 0; i < 12; ++i) {
            const Preset& p = kPresets[i];
            const QImage icon = _delegate->previewImageForDrawingToolbarController(
                this, QSize(kPresetSide - 8, kPresetSide - 8), p.size, p.softness, p.opacity);
            // A null picture leaves the button's earlier icon in place, whereas
            // validateBrushPreview clears the preview in that case.
            if (!icon.isNull()) _presetButtons[size_t(i)]->setIcon(QPixmap::fromImage(icon));
        }
    }
    validateBrushPreview();
}

// The limits themselves are accepted: 200 is taken, 201 is dropped and not clamped. The delegate
// is told even when the size came from it, so calling this from its size callback would recurse
// without end.
void DrawingToolbarController::setBrushSize(double size)
{
    if (size < _brushSizeSlider->minValue() || size > _brushSizeSlider->maxValue()) return;
    _brushSizeSlider->setDoubleValue(size);
    if (_delegate) _delegate->drawingToolbarControllerBrushSizeDidChange(this, size);
    validateBrushPreview();
}

// Draws from the slider values, so a caller has to change the sliders first.
void DrawingToolbarController::validateBrushPreview()
{
    if (!_delegate) return;
    const QImage preview = _delegate->previewImageForDrawingToolbarController(
        this, _brushPreviewImageView->size(), _brushSizeSlider->doubleValue(), _softnessSlider->doubleValue(),
        _opacitySlider->doubleValue());
    _brushPreviewImageView->setPixmap(preview.isNull() ? QPixmap() : QPixmap::fromImage(preview));
}

// Unchecking in code emits no clicked signal, so the brush settings stay as they are.
void DrawingToolbarController::deselectPresetButtons()
{
    for (QAbstractButton* b : _presetButtons) b->setChecked(false);
}

// Qt toggles a checkable button before it emits clicked. A second click on the chosen preset would
// therefore switch its ring off; clearing all and checking this one again keeps it on.
void DrawingToolbarController::presetButtonClick(QAbstractButton* button)
{
    deselectPresetButtons();
    if (!button) return;
    button->setChecked(true);
    selectPresetIndex(button->property("tag").toInt());
}

// Index 2, for example, sets 22, 90 and 0.75. An index outside the table leaves the sliders alone,
// but their present values are still sent. The ring is not touched here; presetButtonClick looks
// after it.
void DrawingToolbarController::selectPresetIndex(int index)
{
    if (index >= 0 && index < 12) {
        const Preset& p = kPresets[index];
        _brushSizeSlider->setDoubleValue(p.size);
        _softnessSlider->setDoubleValue(p.softness);
        _opacitySlider->setDoubleValue(p.opacity);
    }
    if (_delegate) {
        _delegate->drawingToolbarControllerBrushSizeDidChange(this, _brushSizeSlider->doubleValue());
        _delegate->drawingToolbarControllerSoftnessDidChange(this, _softnessSlider->doubleValue());
        _delegate->drawingToolbarControllerOpacityDidChange(this, _opacitySlider->doubleValue());
    }
    validateBrushPreview();
}

// Runs for a moved slider and for the "[" and "]" keys. The brush may no longer match a preset, so
// the ring goes out.
void DrawingToolbarController::brushSliderValueChanged()
{
    if (_delegate) _delegate->drawingToolbarControllerBrushSizeDidChange(this, _brushSizeSlider->doubleValue());
    validateBrushPreview();
    deselectPresetButtons();
}

void DrawingToolbarController::softnessSliderValueChanged()
{
    if (_delegate) _delegate->drawingToolbarControllerSoftnessDidChange(this, _softnessSlider->doubleValue());
    validateBrushPreview();
    deselectPresetButtons();
}

void DrawingToolbarController::opacitySliderValueChanged()
{
    // The painter takes the opacity as the slider shows it: squaring it here as well as where
    // it erases would make 50 % erase only a sixteenth.
    if (_delegate) _delegate->drawingToolbarControllerOpacityDidChange(this, _opacitySlider->doubleValue());
    validateBrushPreview();
    deselectPresetButtons();
}

// Keeps exactly one of the three modes checked. They are independent checkable buttons, so a click
// on the active mode has just unchecked it, and this checks it again.
void DrawingToolbarController::setMode(QAbstractButton* on)
{
    for (QAbstractButton* b : {_eraseMaskButton, _drawMaskButton, _movingImageButton}) b->setChecked(b == on);
}

// Moving is switched off first, so the delegate has left that mode by the time it is told to
// erase.
void DrawingToolbarController::eraseMaskButtonClick()
{
    if (_delegate) {
        _delegate->drawingToolbarControllerMoveImage(this, false);
        _delegate->drawingToolbarControllerEraseMask(this, true);
    }
    setMode(_eraseMaskButton);
}

void DrawingToolbarController::drawMaskButtonClick()
{
    if (_delegate) {
        _delegate->drawingToolbarControllerMoveImage(this, false);
        _delegate->drawingToolbarControllerEraseMask(this, false);
    }
    setMode(_drawMaskButton);
}

// The erase setting is not sent here. Choosing Paint or Erase later ends moving and states that
// setting anew.
void DrawingToolbarController::movingImageButtonClick()
{
    if (_delegate) _delegate->drawingToolbarControllerMoveImage(this, true);
    setMode(_movingImageButton);
}

// Paint changes to Erase, and both Erase and Move change to Paint.
void DrawingToolbarController::switchPaintErase()
{
    if (_drawMaskButton->isChecked()) eraseMaskButtonClick();
    else drawMaskButtonClick();
}

void DrawingToolbarController::showMaskButtonClick()
{
    if (_delegate) _delegate->drawingToolbarControllerShowMask(this, _showMaskButton->isChecked());
}

// setChecked does not emit clicked, so the handler is called by hand, and only after the toggle
// because it reads the button's state.
void DrawingToolbarController::showHideMask()
{
    _showMaskButton->setChecked(!_showMaskButton->isChecked());
    showMaskButtonClick();
}

void DrawingToolbarController::applyButtonClick()
{
    if (_delegate) _delegate->applyButtonDidClick(this);
}

void DrawingToolbarController::cancelButtonDidClick()
{
    if (_delegate) _delegate->cancelButtonDidClick(this);
}

void DrawingToolbarController::invertMaskButtonClick()
{
    if (_delegate) _delegate->invertMaskForDrawingToolbarController(this);
}

void DrawingToolbarController::clearMaskButtonClick()
{
    if (_delegate) _delegate->clearMaskForDrawingToolbarController(this);
}

// Fetches the mask at the moment of the click instead of keeping the one seen by the constructor.
void DrawingToolbarController::recentMaskDidClick()
{
    if (_delegate)
        _delegate->drawingToolbarControllerApplyMask(this, RenderServiceMaskLink::shared()->recentMask());
}

// Keys that produce no text, such as Shift alone, are ignored.
void DrawingToolbarController::keyDown(QKeyEvent* event)
{
    if (!event || event->text().isEmpty()) return;
    const QChar c = KeyEquivalent::character(event);
    if (c == '[') {
        // The handler follows the step so that the delegate, the preview and the preset ring all
        // see the new size.
        _brushSizeSlider->decrease();
        brushSliderValueChanged();
    } else if (c == ']') {
        _brushSizeSlider->increase();
        brushSliderValueChanged();
    } else if (c == '\\') {
        showHideMask();
    } else if (c == 'x') {
        switchPaintErase();
    }
}
