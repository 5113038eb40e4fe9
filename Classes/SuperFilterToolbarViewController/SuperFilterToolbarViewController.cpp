/*
 * Builds the filter panel, with four tabs of sliders and levels, a histogram and the buttons
 * below, and turns every control into a numeric code. validateSliders loads the parameters into
 * the sliders; a slider move runs sliderValueChanged, which resets conflicting controls, records
 * the code in _activeSlider and tells the delegate. The delegate gets no code as an argument, so
 * _activeSlider must be set before each call. Histogram counts are made on a worker thread and
 * brought back through the main queue, guarded by m_alive and a generation number.
 */
#include "SuperFilterToolbarViewController/SuperFilterToolbarViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/WorkerThread.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "PostProcess/PostProcessParameter.h"
#include "QDHistogram/HistogramSlider.h"
#include "QDSlider/QDSlider.h"
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <algorithm>

namespace {
constexpr int kRowHeight = 42, kPageTop = 68, kRows = 9, kValueBoxWidth = 40;
// Works out as 9 * 42 = 378, which puts the first button row at 68 + 378 + 8 = 454 and the panel
// height at 454 + 38 + 31 + 11 = 534.
constexpr int kPageHeight = kRows * kRowHeight;
constexpr int kButtonsTop = kPageTop + kPageHeight + 8;
constexpr int kHeight = kButtonsTop + 38 + 31 + 11;
// The levels knobs' default positions (5 and 294 points) as levels values.
constexpr float kLevelsLowDefault = 4.25f, kLevelsHighDefault = 249.9f;

// The parameter index each control code writes.
int paramIndexForCode(int code)
{
    // Codes 1 to 16 map to code - 1, but the tail is shuffled: 17 gives 18, 18 gives 16, 19 gives
    // 17 and 20 gives 19. Any other code gives -1, which param() turns into null.
    static const int kIndex[21] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 16, 17, 19};
    return code >= 1 && code <= 20 ? kIndex[code] : -1;
}

RenderServiceMaskLink* manager() { return RenderServiceMaskLink::shared(); }

QLabel* captionLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    QFont f("Helvetica");
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(pal);
    return l;
}

// Reuses the widget's opacity effect if it has one. The lvAlpha property and the mouse setting
// take the target value at once, so a widget fading to 0 stops taking clicks before the fade ends.
// A hidden widget skips the animation.
void setAlpha(QWidget* w, double alpha, bool animated)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    w->setProperty("lvAlpha", alpha);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0.0);
    if (!animated || !w->isVisible()) {
        effect->setOpacity(alpha);
        return;
    }
    // With no start value set, the animation begins at the current opacity, so a fade reversed
    // halfway does not jump. Being a child of the effect, it also goes away with it.
    auto* a = new QPropertyAnimation(effect, "opacity", effect);
    a->setDuration(SuperFilterToolbarViewController::kAnimationMilliseconds);
    a->setEndValue(alpha);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

SuperFilterToolbarViewController::SuperFilterToolbarViewController(QWidget* parent) : LVView(parent)
{
    setObjectName("SuperFilterToolbarView");
    setType(4);
    resize(kWidth, kHeight);

    _smallSizeButton = new LVCollapseButton(this);
    _smallSizeButton->setObjectName("smallSizeButton");
    _smallSizeButton->setGeometry(8, 8, 16, 16);
    connect(_smallSizeButton, &QAbstractButton::clicked, this, [this] { smallSizeClick(); });

    _filterNameTextField = new QLabel(this);
    _filterNameTextField->setObjectName("filterName");
    QFont nameFont("Helvetica");
    nameFont.setPixelSize(13);
    nameFont.setBold(true);
    _filterNameTextField->setFont(nameFont);
    QPalette white = _filterNameTextField->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    _filterNameTextField->setPalette(white);
    _filterNameTextField->setGeometry(30, 6, kWidth - 60, 20);

    auto button = [this](const char* name, const QString& title) {
        auto* b = new LVDialogButton(this);
        b->setObjectName(name);
        b->setTitle(title);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // The order here must match the Tab enum, because the loop index is cast to Tab on a click and
    // the pages are looked up by names such as kAdjustTab.
    const char* tabNames[4] = {"adjustTabButton", "levelsTabButton", "sharpenTabButton", "shadowsTabButton"};
    const QString tabTitles[4] = {"Adjust", "Levels", "Sharpen", "Shadows"};
    // Four tabs share the width left after a 14-point margin on both sides and three gaps of 6.
    const int tabWidth = (kWidth - 28 - 3 * 6) / 4;
    for (int t = 0; t < 4; ++t) {
        LVDialogButton* b = button(tabNames[t], tabTitles[t]);
        b->setCheckable(true);
        b->setGeometry(14 + t * (tabWidth + 6), 34, tabWidth, 28);
        connect(b, &QAbstractButton::clicked, this, [this, t] { showTab(Tab(t)); });
        m_tabButtons[size_t(t)] = b;
        auto* page = new QWidget(this);
        page->setObjectName(QString(tabNames[t]).replace("TabButton", "Page"));
        page->setGeometry(0, kPageTop, kWidth, kPageHeight);
        m_pages[size_t(t)] = page;
    }

    QWidget* adjust = m_pages[kAdjustTab];
    addSlider(adjust, 0, "Red", 1);
    addSlider(adjust, 1, "Green", 2);
    addSlider(adjust, 2, "Blue", 3);
    addSlider(adjust, 3, "Contrast", 4);
    addSlider(adjust, 4, "Saturation", 5);
    addSlider(adjust, 5, "Hue", 6)->setMaxValueRange(360);
    addSlider(adjust, 6, "Temperature", 7);
    // From here the row and the code part ways: the row only sets the position, while the code
    // picks the parameter.
    addSlider(adjust, 7, "Brightness", 14);
    addSlider(adjust, 8, "Exposure", 17);
    QWidget* shadows = m_pages[kShadowsTab];
    addSlider(shadows, 0, "Shadows Amount", 8)->setShowNegativeValue(false);
    addSlider(shadows, 1, "Shadows Tonal Width", 9)->setShowNegativeValue(false);
    addSlider(shadows, 2, "Highlights Amount", 10)->setShowNegativeValue(false);
    addSlider(shadows, 3, "Highlights Tonal Width", 11)->setShowNegativeValue(false);
    QWidget* sharpen = m_pages[kSharpenTab];
    addSlider(sharpen, 0, "Sharpen Amount", 15)->setShowNegativeValue(false);
    addSlider(sharpen, 1, "Sharpen Radius", 16)->setShowNegativeValue(false);
    addSlider(sharpen, 2, "Noise Reduction", 18)->setShowNegativeValue(false);
    addSlider(sharpen, 3, "Noise Reduction Radius", 19);

    m_histogramSlider = new HistogramSlider(QRect(20, 12, 300, 130), m_pages[kLevelsTab]);
    m_histogramSlider->setObjectName("histogramSlider");

    _drawButton = button("drawButton", "Draw");
    _hideMaskButton = button("hideMaskButton", "Hide Mask");
    _hideMaskButton->setCheckable(true);
    _cancelButton = button("cancelButton", "Cancel");
    _applyButton = button("applyButton", "Apply");
    const int half = (kWidth - 28 - 12) / 2;
    _drawButton->setGeometry(14, kButtonsTop, half, 31);
    _hideMaskButton->setGeometry(14 + half + 12, kButtonsTop, half, 31);
    _cancelButton->setGeometry(14, kButtonsTop + 38, half, 31);
    _applyButton->setGeometry(14 + half + 12, kButtonsTop + 38, half, 31);
    connect(_applyButton, &QAbstractButton::clicked, this, [this] { applyButtonClick(); });
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonDidClick(); });
    connect(_drawButton, &QAbstractButton::clicked, this, [this] { drawButtonClick(); });
    connect(_hideMaskButton, &QAbstractButton::clicked, this, [this] { hideMaskButtonClick(); });

    // Needs all four tab buttons and pages to exist, since showTab goes through both arrays.
    showTab(kAdjustTab);
    m_histogramSlider->setDelegate(this);
}

// The queued callbacks test whether their weak_ptr can still be locked, not the bool. What stops
// them is m_alive being released here, so no one else may hold a shared_ptr to it.
SuperFilterToolbarViewController::~SuperFilterToolbarViewController() { *m_alive = false; }

QDSlider* SuperFilterToolbarViewController::addSlider(QWidget* page, int row, const QString& title, int code)
{
    QLabel* caption = captionLabel(page, title);
    caption->setGeometry(14, row * kRowHeight + 4, kWidth - 28, 16);
    auto* s = new QDSlider(page);
    s->setObjectName(QStringLiteral("slider%1").arg(code));
    s->setValueTextFieldWidthNumber(kValueBoxWidth);
    s->setGeometry(10, row * kRowHeight + 20, kWidth - 20, 20);
    s->validateSlider();
    s->setDelegate(caption);
    s->setAction([this, code](QDSlider*) { sliderValueChanged(code); });
    // Codes 12, 13 and 20 never get an entry, as the levels have no QDSlider; loops over
    // m_controls therefore pass them by.
    m_controls.push_back({code, paramIndexForCode(code), s});
    return s;
}

void SuperFilterToolbarViewController::setTitle(const QString& title) { _filterNameTextField->setText(title); }

// Gives null for -1, for an index past the end of a short parameter list and for an empty slot, so
// callers have to test the result.
PostProcessParameter* SuperFilterToolbarViewController::param(int index) const
{
    return index >= 0 && size_t(index) < m_params.size() ? m_params[size_t(index)] : nullptr;
}

QDSlider* SuperFilterToolbarViewController::sliderForCode(int code) const
{
    for (const Control& c : m_controls)
        if (c.code == code) return c.slider;
    return nullptr;
}

// Reads what the controls show, which may differ from the stored parameter. Codes 12 and 13 are
// the outer levels knobs, 20 is the middle knob's place between them as a fraction, and an unknown
// code gives 0.
double SuperFilterToolbarViewController::valueForCode(int code) const
{
    if (QDSlider* s = sliderForCode(code)) return s->doubleValue();
    if (code == 12) return m_histogramSlider->valueForButtonWithIndex(0);
    if (code == 13) return m_histogramSlider->valueForButtonWithIndex(1);
    if (code == 20) return double(m_gammaSliderPositionBetweenBoundsSliders);
    return 0;
}

void SuperFilterToolbarViewController::validateSliders()
{
    // While this flag is up, a levels knob change does not recompute the middle knob's fraction.
    // It is a plain bool, not a counter, so a guarded section nested in another would lower it too
    // early.
    _noNeedReloadPreview = true;
    for (const Control& c : m_controls) {
        PostProcessParameter* p = param(c.paramIndex);
        if (!p) continue;
        // The limits go in ahead of the value, so the value is placed within this parameter's
        // range and not the previous one's.
        c.slider->setMinValue(p->min_value());
        c.slider->setMaxValue(p->max_value());
        c.slider->setDoubleValue(p->value());
        c.slider->setDefaultValue(p->default_value());
        c.slider->setContinuous(true);
    }
    _noNeedReloadPreview = false;
}

// Compares the stored parameters, levels included, whereas filterParamsNotDefault compares what
// the sliders and knobs show.
bool SuperFilterToolbarViewController::checkIsValuesChanged() const
{
    for (PostProcessParameter* p : m_params)
        if (p && p->value() != p->default_value()) return true;
    return false;
}

void SuperFilterToolbarViewController::setButtonEnabled(LVDialogButton* b, bool on) { b->setEnabled(on); }

void SuperFilterToolbarViewController::validateButtons()
{
    const bool changed = checkIsValuesChanged();
    if (_delegate) _delegate->changeEnabledStateForCompareButton(changed);
    setButtonEnabled(_drawButton, changed);
    setButtonEnabled(_applyButton, changed);
    setButtonEnabled(_cancelButton, changed);
    // Visibility depends on a mask being present, while the enabled state follows the parameters
    // like the other buttons.
    _hideMaskButton->setVisible(bool(manager()->mask()));
    setButtonEnabled(_hideMaskButton, changed);
}

void SuperFilterToolbarViewController::disableApplyCancel(bool disable)
{
    // The window's compare button follows the same state.
    if (_delegate) _delegate->changeEnabledStateForCompareButton(!disable);
    setButtonEnabled(_applyButton, !disable);
    setButtonEnabled(_cancelButton, !disable);
    // validateButtons has the last word when disabling: if a stored parameter still differs from
    // its default, Apply and Cancel come back on.
    if (disable) validateButtons();
}

void SuperFilterToolbarViewController::restoreDefaults()
{
    _noNeedReloadPreview = true;
    for (const Control& c : m_controls) {
        // The noise-reduction radius keeps its place.
        if (c.code == 19) continue;
        // Moves only the slider; the stored parameter is not written here and the delegate gets no
        // slidersDidChange call from this loop.
        if (PostProcessParameter* p = param(c.paramIndex)) c.slider->setDoubleValue(p->default_value());
    }
    disableApplyCancel(true);
    _noNeedReloadPreview = false;
}

bool SuperFilterToolbarViewController::filterParamsNotDefault() const
{
    auto differs = [this](int code) {
        QDSlider* s = sliderForCode(code);
        PostProcessParameter* p = param(paramIndexForCode(code));
        return s && p && s->doubleValue() != p->default_value();
    };
    // Code 19 is in neither list of this method, because restoreDefaults leaves that slider in
    // place and would otherwise seem to have failed to restore.
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14})
        if (differs(code)) return true;
    // Without knobs the levels cannot have been moved; there is nothing to compare.
    if (m_histogramSlider->numberOfButtons() >= 2) {
        // The defaults are knob positions times 0.85: 5 * 0.85 = 4.25 and 294 * 0.85 = 249.9.
        if (m_histogramSlider->valueForButtonWithIndex(0) != kLevelsLowDefault) return true;
        if (m_histogramSlider->valueForButtonWithIndex(1) != kLevelsHighDefault) return true;
    }
    for (int code : {15, 16, 18, 17})
        if (differs(code)) return true;
    return false;
}

// ---- Histogram.

SuperFilterToolbarViewController::HistogramTables SuperFilterToolbarViewController::histogramTables(const ImagePtr& image)
{
    // A missing or empty picture returns four tables of zeros, so the caller needs no special
    // case.
    HistogramTables t{};
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return t;
    const int64_t w = image->pixelWidth(), h = image->pixelHeight();
    // Wide enough that no picture size overflows it.
    const uint64_t cap = uint64_t((5 * w * h) / 256);
    // Bins stop at five times the average count, so one flat colour cannot dwarf the rest. For
    // 1000 by 1000 pixels the average is 3906 and the cap 5000000 / 256 = 19531.
    auto count = [cap](std::array<uint64_t, 256>& table, int bin) {
        if (table[size_t(bin)] < cap) ++table[size_t(bin)];
    };
    const uint8_t* px = image->data();
    const int stride = image->bytesPerRow();
    for (int64_t x = 0; x < w; ++x)
        for (int64_t y = 0; y < h; ++y) {
            // Rows are stepped by bytesPerRow because they may be padded beyond 4 * w. Byte 0 of
            // each pixel is not counted.
            const uint8_t* p = px + y * stride + x * 4;
            const int R = p[1], G = p[2], B = p[3];
            // The weights add up to 1, and the minimum keeps rounding from going past the last
            // bin. For 200, 100, 50 the sum is 60 + 59 + 5.5 = 124.5, which lands in bin 124.
            const int Y = std::min(255, int(0.3f * float(R) + 0.59f * float(G) + 0.11f * float(B)));
            count(t[0], Y);
            count(t[1], R);
            count(t[2], G);
            count(t[3], B);
        }
    return t;
}

void SuperFilterToolbarViewController::applyHistogramTables(const HistogramTables& t)
{
    HistogramView* view = m_histogramSlider->histogram_view();
    // The indexes below must match the order in which histogramTables fills them: 0 brightness, 1
    // red, 2 green, 3 blue.
    auto counts = [&t](int i) { return HistogramView::Counts(t[size_t(i)].begin(), t[size_t(i)].end()); };
    view->setRedHistogram(counts(1));
    view->setGreenHistogram(counts(2));
    view->setBlueHistogram(counts(3));
    view->setHistogram(counts(0));
    m_histogramSlider->setDelegate(this);
}

void SuperFilterToolbarViewController::build_histogram_table()
{
    const ImagePtr image = _delegate ? _delegate->imageForHistogram() : nullptr;
    // If requests 5 and 6 are both under way, the result of 5 finds the counter at 6 and is
    // dropped, whichever finishes first.
    const uint64_t generation = ++m_histogramGeneration;
    ++m_histogramPending;
    std::weak_ptr<bool> alive = m_alive;
    // A large picture takes a while to count; the panel stays responsive meanwhile, and only the
    // latest request's result is shown.
    WorkerThread::start([this, alive, image, generation] {
        // Runs with no check that the panel still exists, so histogramTables must go on using its
        // argument alone and no members.
        auto tables = std::make_shared<HistogramTables>(histogramTables(image));
        MainQueue::async([this, alive, tables, generation] {
            // Has to come before any member is touched, as the panel may have been deleted during
            // the count.
            if (!alive.lock()) return;
            // Dropped results are counted off too; otherwise m_histogramPending would never get
            // back to zero.
            --m_histogramPending;
            if (generation == m_histogramGeneration) applyHistogramTables(*tables);
        });
    });
}

void SuperFilterToolbarViewController::reloadHistogram()
{
    build_histogram_table();
    // This repaint uses the counts already loaded; the new ones arrive later through
    // applyHistogramTables.
    m_histogramSlider->histogram_view()->update();
}

// ---- Tabs and collapse.

void SuperFilterToolbarViewController::showTab(Tab tab)
{
    m_tab = tab;
    for (int t = 0; t < 4; ++t) {
        // A click on the current tab has already toggled its checkable button off, and this puts
        // the check back.
        m_tabButtons[size_t(t)]->setChecked(t == tab);
        // The tabs that are off are dimmed.
        setAlpha(m_tabButtons[size_t(t)], t == tab ? 1.0 : 0.55, false);
        m_pages[size_t(t)]->setVisible(t == tab);
    }
}

void SuperFilterToolbarViewController::smallSizeClick()
{
    // Checked stands for expanded. Unchecked while expanded collapses, checked while collapsed
    // expands, and when button and state already agree nothing happens.
    const bool on = _smallSizeButton->isChecked();
    double alpha;
    if (!on && !_smallSize) {
        _smallSize = true;
        _smallSizeButton->setRotation(180);
        alpha = 0;
    } else if (on && _smallSize) {
        _smallSize = false;
        _smallSizeButton->setRotation(0);
        alpha = 1;
    } else {
        return;
    }
    validateSliders();
    // Told after _smallSize has changed, so the delegate can rely on the new state.
    if (_delegate) _delegate->smallSizeClick(this);
    setAlpha(_filterNameTextField, alpha, true);
    setAlpha(_cancelButton, alpha, true);
}

// ---- Buttons.

void SuperFilterToolbarViewController::applyButtonClick()
{
    if (_delegate) _delegate->applyButtonDidClick(this);
}

void SuperFilterToolbarViewController::cancelButtonDidClick()
{
    if (_delegate) _delegate->cancelButtonDidClick(this);
    // Comes after the delegate call, so the buttons reflect any parameters the delegate has just
    // reset.
    validateButtons();
}

void SuperFilterToolbarViewController::drawButtonClick()
{
    if (_delegate) _delegate->drawButtonDidClick(this);
}

void SuperFilterToolbarViewController::hideMaskButtonClick()
{
    // The button has already toggled when the click arrives. The shared manager is updated first,
    // so the delegate finds the new setting there.
    manager()->setHideMask(_hideMaskButton->isChecked());
    if (_delegate) _delegate->hideMaskButtonDidClick(this);
}

// ---- Sliders.

void SuperFilterToolbarViewController::report(int code)
{
    _activeSlider = code;
    if (_delegate) _delegate->slidersDidChange(this);
}

void SuperFilterToolbarViewController::_defaultDenoise()
{
    QDSlider* denoise = sliderForCode(18);
    PostProcessParameter* p = param(paramIndexForCode(18));
    // Leaving early at the default avoids a needless report on every step of a sharpen drag.
    if (!denoise || !p || denoise->doubleValue() == p->default_value()) return;
    denoise->setDoubleValue(p->default_value());
    report(18);
}

void SuperFilterToolbarViewController::_defaultSharpen()
{
    QDSlider* amount = sliderForCode(15);
    QDSlider* radius = sliderForCode(16);
    PostProcessParameter* pa = param(paramIndexForCode(15));
    PostProcessParameter* pr = param(paramIndexForCode(16));
    if (!amount || !radius || !pa || !pr) return;
    // One moved slider is enough to reset and report both. With the amount at its default and the
    // radius moved, codes 15 and 16 are still both sent.
    if (amount->doubleValue() == pa->default_value() && radius->doubleValue() == pr->default_value()) return;
    amount->setDoubleValue(pa->default_value());
    report(15);
    radius->setDoubleValue(pr->default_value());
    report(16);
}

void SuperFilterToolbarViewController::sliderValueChanged(int code)
{
    // Sharpening and noise reduction exclude each other. Moving 15 or 16 first resets 18 and then
    // reports itself; moving 18 resets and reports 15 and 16, then reports itself from the main
    // queue.
    if (code == 15 || code == 16) _defaultDenoise();
    if (code == 18) {
        _defaultSharpen();
        // The amount's own report follows on the next turn, after the sharpen resets were taken.
        _activeSlider = 18;
        std::weak_ptr<bool> alive = m_alive;
        MainQueue::async([this, alive] {
            if (!alive.lock()) return;
            // Set again because another control may have reported between queuing and running.
            _activeSlider = 18;
            if (_delegate) _delegate->slidersDidChange(this);
        });
        return;
    }
    report(code);
}

// ---- Levels knobs (the panel's histogram slider has none, so these come from sliders with knobs).

void SuperFilterToolbarViewController::vrsUISliderValueIsChangingForButtonAtIndex(VRSUISlider*, uint64_t index)
{
    // Only notes which knob is moving; the delegate hears of it when the change is done.
    if (index == 0) _activeSlider = 12;
    else if (index == 1) _activeSlider = 13;
}

void SuperFilterToolbarViewController::vrsuisliderValueDidChangedForButtonWithIndex(VRSUISlider* slider, uint64_t index)
{
    if (index > 2) return;
    _activeSlider = index == 0 ? 12 : index == 1 ? 13 : 20;
    if (!_noNeedReloadPreview && index == 2 && slider) {
        // Dividing turns levels values back into points. With the outer knobs at 100 and 200, a
        // middle knob at 150 gives 0.5, and one at 102 gives 0.02, which is raised to 0.05. If the
        // outer knobs meet, 0.5 is used.
        const double low = slider->valueForButtonWithIndex(0) / VRSUISlider::kValuePerPoint;
        const double high = slider->valueForButtonWithIndex(1) / VRSUISlider::kValuePerPoint;
        const double third = slider->valueForButtonWithIndex(2) / VRSUISlider::kValuePerPoint;
        const double span = high - low;
        const double fraction = span > 0 ? (third - low) / span : 0.5;
        m_gammaSliderPositionBetweenBoundsSliders = float(std::clamp(fraction, 0.05, 0.95));
    }
    // Reached even when the fraction was not recomputed, so moving an outer knob is reported with
    // the middle fraction left as it was.
    if (_delegate) _delegate->slidersDidChange(this);
}
