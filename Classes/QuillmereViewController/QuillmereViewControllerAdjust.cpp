// The Adjust tool: its panel's controls write the Adjust filter's parameters and ask for
// a preview; Apply renders at full size as one undo step; Cancel puts everything back. Also the
// before/after comparison of the previewed change.
#include "Additional/CustomDialog/LVDialogButton.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QDHistogram/HistogramSlider.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QPropertyAnimation>
#include <QPushButton>

// Feeds the Adjust panel's control values into m_superFilter and turns them into previews or one
// full-size render. fillSuperFilterPanel hands the filter's parameters to the panel; from then on
// the panel calls back as its delegate, a slider change is written to the filter first and
// previewed afterwards, and Apply and Cancel end the trial. _selectedPostProcess is the shared
// mark of a pending change: previewing or applying sets it, cancelling clears it. The compare
// methods drive the two compare buttons and the canvas together, so a button's checked state has
// to follow the mode the canvas is really in.
SuperFilterToolbarViewController* QuillmereViewController::superFilterToolbarController() const
{
    return qobject_cast<SuperFilterToolbarViewController*>(toolPanel(QuillmereTool::Adjust));
}

void QuillmereViewController::buttonAdjustClick()
{
    // Does nothing when the tool is already Adjust, so a second click does not restart it.
    if (_tool != QuillmereTool::Adjust) setTool(QuillmereTool::Adjust);
}

// Without a panel or a filter nothing is touched. The parameters go in before the validate calls,
// which work on what the panel then holds.
void QuillmereViewController::fillSuperFilterPanel()
{
    SuperFilterToolbarViewController* panel = superFilterToolbarController();
    if (!panel || !m_superFilter) return;
    panel->setDelegate(this);
    panel->setTitle(m_superFilter->get_name());
    panel->setParams(m_superFilter->params());
    panel->validateSliders();
    panel->validateButtons();
    panel->reloadHistogram();
    // Values left over from an earlier visit are previewed at once, so the canvas agrees with the
    // sliders. With all values at their defaults there is nothing to apply or cancel.
    if (panel->filterParamsNotDefault()) reloadPreviewWithPP(m_superFilter.get());
    else panel->disableApplyCancel(true);
}

void QuillmereViewController::restoreSuperFilterDefaults()
{
    if (!m_superFilter) return;
    // The list may hold null entries, which are skipped. This changes the filter alone; the
    // panel's controls are reset separately by its own restoreDefaults.
    for (PostProcessParameter* p : m_superFilter->params())
        if (p) p->setValue(p->default_value());
}

void QuillmereViewController::updateHistogram()
{
    if (_tool != QuillmereTool::Adjust) return;
    if (SuperFilterToolbarViewController* panel = superFilterToolbarController()) panel->reloadHistogram();
}

// Picks what the user is looking at: the preview if there is one, then the canvas picture, then
// the window's own _image. With a slider being tried, the histogram therefore describes the tried
// result and not the picture under it.
ImagePtr QuillmereViewController::imageForHistogram()
{
    if (!_imageView) return _image;
    if (ImagePtr preview = _imageView->previewImage()) return preview;
    return _imageView->image() ? _imageView->image() : _image;
}

void QuillmereViewController::slidersDidChange(SuperFilterToolbarViewController* panel)
{
    if (!m_superFilter || !panel) return;
    // Only the control being moved is read and copied, under the same code on both sides; the
    // other parameters keep their values.
    const int code = int(panel->activeSlider());
    m_superFilter->setValueForActiveSlider(code, panel->valueForCode(code));
    panel->disableApplyCancel(false);
    // Must come after the value is stored in the filter, because the render is given the filter
    // itself and not the panel's values.
    reloadPreviewWithPP(m_superFilter.get());
    panel->validateButtons();
}

void QuillmereViewController::applyButtonDidClick(SuperFilterToolbarViewController*)
{
    if (!m_superFilter) return;
    // The render and its title are chosen from _selectedPostProcess, which an earlier Apply or
    // Cancel has set to null, so the filter is named again here. The overload called next goes
    // straight to the full-size render while the tool is Adjust.
    _selectedPostProcess = m_superFilter.get();
    applyButtonDidClick();
}

// The running render is stopped first, then the panel and the filter go back to defaults, and only
// then is a preview requested, so that it is made from the default values.
void QuillmereViewController::cancelButtonDidClick(SuperFilterToolbarViewController* panel)
{
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    if (panel) panel->restoreDefaults();
    restoreSuperFilterDefaults();
    if (m_superFilter) reloadPreviewWithPP(m_superFilter.get());
    // Has to follow the preview request: reloadPreviewWithPP selects the Adjust filter again. Left
    // set, it would make needApplyCurrentPostProcessOrPreset report a pending change after Cancel.
    _selectedPostProcess = nullptr;
    handleCompareModeExitFromSuperFilter();
}

void QuillmereViewController::smallSizeClick(SuperFilterToolbarViewController* panel)
{
    // A click from a panel that is no longer the current Adjust panel is ignored, so it cannot
    // move the canvas margin.
    if (!panel || panel != superFilterToolbarController()) return;
    slideCollapsiblePanel(panel, panel->smallSize(), SuperFilterToolbarViewController::kAnimationMilliseconds);
}

void QuillmereViewController::hideMaskButtonDidClick(SuperFilterToolbarViewController*) { _showingMask = !_showingMask; }

void QuillmereViewController::drawButtonDidClick(SuperFilterToolbarViewController*)
{
    if (!m_superFilter) return;
    _selectedPostProcess = m_superFilter.get();
    m_maskPainter->enterToPainterAfterCancelWithEffect(_selectedPostProcess);
}

PostProcess* QuillmereViewController::adjustFilter() const { return m_superFilter.get(); }

// ---- Before and after.

void QuillmereViewController::changeEnabledStateForCompareButton(bool enabled)
{
    if (_compareButton) _compareButton->setEnabled(enabled);
    if (_quickCompareButton) _quickCompareButton->setEnabled(enabled);
}

// Can only switch the button on, never off. It leaves early if the button is already enabled or
// the canvas itself is not ready, whatever the argument says.
void QuillmereViewController::compareModeIsReady(bool ready)
{
    if (!ready || !_compareButton || _compareButton->isEnabled() || !_imageView ||
        !_imageView->readyToEnterCompareMode())
        return;
    // The Adjust panel decides for itself: it knows whether its values differ from the picture.
    if (_tool != QuillmereTool::Adjust) changeEnabledStateForCompareButton(true);
    else if (SuperFilterToolbarViewController* panel = superFilterToolbarController()) panel->validateButtons();
}

// True for both ways of seeing the old picture: the lasting compare mode and the quick one held by
// a button.
bool QuillmereViewController::isShowingBefore() const
{
    return _imageView && (_imageView->isCompareMode() || _imageView->isQuickCompareShown());
}

void QuillmereViewController::buttonCompareClick()
{
    if (!_compareButton || !_imageView) return;
    // Only a change being tried, with its preview on the canvas, has a before to show.
    if (!_imageView->readyToEnterCompareMode()) {
        _compareButton->setChecked(false);
        return;
    }
    // Leaving compare mode gives the quick button back; entering it below takes the quick button
    // away, so the two ways of comparing are not started on top of each other.
    if (_imageView->isCompareMode()) {
        if (_quickCompareButton) _quickCompareButton->setEnabled(true);
        _imageView->leaveCompareMode();
        _compareButton->setChecked(false);
    } else if (_tool == QuillmereTool::EffectPanel || _tool == QuillmereTool::Adjust) {
        if (_quickCompareButton) _quickCompareButton->setEnabled(false);
        _imageView->enterCompareMode();
        _compareButton->setChecked(true);
    } else {
        // Tools other than EffectPanel and Adjust have no comparison, so the mode is forced off
        // and the button unchecked even though the canvas said it was ready.
        _imageView->setIsCompareMode(false);
        _compareButton->setChecked(false);
    }
}

void QuillmereViewController::quickCompareButtonStateChanged(bool pressed)
{
    if (_imageView) _imageView->showQuickCompare(pressed);
}

// Ends both kinds of comparison whichever was running, so callers need not check first. It leaves
// the enabled state of the main compare button alone.
void QuillmereViewController::handleCompareModeExitFromSuperFilter()
{
    if (_quickCompareButton) _quickCompareButton->setEnabled(true);
    if (_imageView) {
        _imageView->showQuickCompare(false);
        _imageView->leaveCompareMode();
    }
    if (_compareButton) _compareButton->setChecked(false);
}
