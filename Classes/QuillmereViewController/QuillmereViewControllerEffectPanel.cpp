// The effect panel: filling it for the selection, and what its buttons and sliders ask
// of the window.
#include "Additional/CustomDialog/LVDialogButton.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "QDSlider/QDSlider.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QPropertyAnimation>

namespace {
// Counted from the filling of the panel. Refreshing earlier would place the knobs by the layout
// the sliders had before the panel arrived.
constexpr int kKnobRefreshDelayMilliseconds = 330;
}

FilterToolbarViewController* QuillmereViewController::filterToolbarController() const
{
    // Gives null when there is no such panel or it is of another type, so callers have to check.
    return qobject_cast<FilterToolbarViewController*>(toolPanel(QuillmereTool::EffectPanel));
}

void QuillmereViewController::fillEffectPanel()
{
    FilterToolbarViewController* panel = filterToolbarController();
    if (!panel) return;
    panel->setDelegate(this);
    // Starts a new record for Cancel on every fill. Stepping to another effect fills the panel
    // again, so Cancel returns to that effect's opening values.
    m_effectPanelOpenValues.clear();
    if (PostProcess* e = _selectedPostProcess) {
        panel->crosshairImageView()->setVisible(e->isCenterSupported());
        panel->setTitle(e->get_name());
        panel->setParam1(e->param_1());
        panel->setParam2(e->param_2());
        panel->setFrameEffect(e->isFrame());
        // Missing parameters are left out instead of stored as a gap. An effect with only param_2
        // at 40 records the single value 40, and Cancel skips the same missing parameter, so the
        // positions still match.
        for (PostProcessParameter* p : {e->param_1(), e->param_2()})
            if (p) m_effectPanelOpenValues.push_back(p->value());
        panel->updateSlidersParams();
    } else if (_selectedPreset) {
        panel->crosshairImageView()->hide();
        panel->setTitle(_selectedPreset->name());
        // A preset has no sliders of its own; clearing both parameters removes those of the effect
        // shown before it.
        panel->setParam1(nullptr);
        panel->setParam2(nullptr);
        panel->setFrameEffect(false);
    }
    panel->drawButton()->setEnabled(m_maskPainter->drawAvailable());
    panel->validateSlidersAnimated(false);
    // The sliders were laid out before the panel reached its place; their knobs follow once it has.
    QPointer<FilterToolbarViewController> weak(panel);
    DelayedCall::after(kKnobRefreshDelayMilliseconds, [weak] {
        if (!weak) return;
        weak->firstSlider()->validateKnobPositionAnimated(true);
        weak->secondSlider()->validateKnobPositionAnimated(true);
    });
}

void QuillmereViewController::applyButtonDidClick(FilterToolbarViewController*)
{
    // The values are saved before the shared Apply starts. A preset has no effect selected, so
    // nothing is saved for it.
    if (_selectedPostProcess) _selectedPostProcess->saveParametrs();
    applyButtonDidClick();
}

void QuillmereViewController::slidersDidChange(FilterToolbarViewController*) { slidersDidChange(); }

void QuillmereViewController::cancelButtonDidClick(FilterToolbarViewController*)
{
    // Leaving the effect puts its sliders back where the panel found them.
    if (PostProcess* e = _selectedPostProcess) {
        size_t i = 0;
        // Walks the parameters in the order fillEffectPanel recorded them. The size check covers
        // an effect selected without a record, whose values then stay as they are.
        for (PostProcessParameter* p : {e->param_1(), e->param_2()})
            if (p && i < m_effectPanelOpenValues.size()) p->setValue(m_effectPanelOpenValues[i++]);
    }
    m_effectPanelOpenValues.clear();
    // Comes last because it leaves the panel for the effects strip and deselects the effect whose
    // values were just put back.
    cancelButtonDidClick();
}

void QuillmereViewController::smallSizeClick(FilterToolbarViewController* panel)
{
    if (!panel || panel != filterToolbarController()) return;
    slideCollapsiblePanel(panel, panel->smallSize(), FilterToolbarViewController::kAnimationMilliseconds);
}

// Used by both the effect and the Adjust panel. Only the horizontal position changes. In a content
// view 1000 wide, a panel 280 wide ends at x 720 when expanded, and at 968 when collapsed, which
// leaves its 32 pixel strip visible.
void QuillmereViewController::slideCollapsiblePanel(QWidget* panel, bool collapsed, int milliseconds)
{
    if (!_contentView) return;
    // Collapsed, a panel keeps a strip on screen that holds the button expanding it again.
    constexpr int kCollapsedVisibleWidth = 32;
    const int W = _contentView->width(), w = panel->width();
    // No start value is given, so the slide begins wherever the panel is, even halfway through an
    // earlier slide. The panel owns the animation, which deletes itself when it stops.
    auto* slide = new QPropertyAnimation(panel, "pos", panel);
    slide->setDuration(milliseconds);
    slide->setEndValue(QPoint(collapsed ? W - kCollapsedVisibleWidth : W - w, panel->y()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The canvas gets its final margin at once and does not follow the slide: 32 when collapsed,
    // the panel's full width when expanded.
    setCanvasRightMargin(collapsed ? kCollapsedVisibleWidth : w);
}

void QuillmereViewController::hideMaskButtonDidClick(FilterToolbarViewController*) { _showingMask = !_showingMask; }

void QuillmereViewController::drawButtonDidClick(FilterToolbarViewController*)
{
    // The button is also disabled by the same test when the panel is filled; testing again covers
    // a state that has changed since.
    if (m_maskPainter->drawAvailable()) m_maskPainter->enterToPainterAfterCancelWithEffect(_selectedPostProcess);
}

void QuillmereViewController::frameButtonClick(FilterToolbarViewController*) { frameButtonClick(); }
