// The Adjust tool (tool 6): its panel's controls write the Adjust filter's parameters and ask for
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

namespace {
// The part of a collapsed panel that stays on screen.
constexpr int kCollapsedVisibleWidth = 32;
}

SuperFilterToolbarViewController* QuillmereViewController::superFilterToolbarController() const
{
    return qobject_cast<SuperFilterToolbarViewController*>(toolPanel(6));
}

void QuillmereViewController::buttonAdjustClick()
{
    if (_tool != 6) setTool(6);
}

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
    if (panel->filterParamsNotDefault()) reloadPreviewWithPP(m_superFilter.get());
    else panel->disableApplyCancel(true);
}

void QuillmereViewController::restoreSuperFilterDefaults()
{
    if (!m_superFilter) return;
    for (PostProcessParameter* p : m_superFilter->params())
        if (p) p->setValue(p->default_value());
}

void QuillmereViewController::updateHistogram()
{
    if (_tool != 6) return;
    if (SuperFilterToolbarViewController* panel = superFilterToolbarController()) panel->reloadHistogram();
}

ImagePtr QuillmereViewController::imageForHistogram()
{
    if (!_imageView) return _image;
    if (m_showingBefore && m_afterPreview) return m_afterPreview;
    if (ImagePtr preview = _imageView->previewImage()) return preview;
    return _imageView->image() ? _imageView->image() : _image;
}

void QuillmereViewController::slidersDidChange(SuperFilterToolbarViewController* panel)
{
    if (!m_superFilter || !panel) return;
    const int code = int(panel->activeSlider());
    m_superFilter->setValueForActiveSlider(code, panel->valueForCode(code));
    panel->disableApplyCancel(false);
    reloadPreviewWithPP(m_superFilter.get());
    panel->validateButtons();
}

void QuillmereViewController::applyButtonDidClick(SuperFilterToolbarViewController*)
{
    if (!m_superFilter) return;
    _selectedPostProcess = m_superFilter.get();
    applyButtonDidClick();
}

void QuillmereViewController::cancelButtonDidClick(SuperFilterToolbarViewController* panel)
{
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    if (panel) panel->restoreDefaults();
    restoreSuperFilterDefaults();
    if (m_superFilter) reloadPreviewWithPP(m_superFilter.get());
    _selectedPostProcess = nullptr;
    handleCompareModeExitFromSuperFilter();
}

void QuillmereViewController::smallSizeClick(SuperFilterToolbarViewController* panel)
{
    if (!panel || panel != superFilterToolbarController() || !_contentView) return;
    const int W = _contentView->width(), w = panel->width();
    const int x = panel->smallSize() ? W - kCollapsedVisibleWidth : W - w;
    auto* slide = new QPropertyAnimation(panel, "pos", panel);
    slide->setDuration(SuperFilterToolbarViewController::kAnimationMilliseconds);
    slide->setEndValue(QPoint(x, panel->y()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    setCanvasRightMargin(panel->smallSize() ? kCollapsedVisibleWidth : w);
}

void QuillmereViewController::hideMaskButtonDidClick(SuperFilterToolbarViewController*) { _showingMask = !_showingMask; }

// ---- Before and after.

void QuillmereViewController::changeEnabledStateForCompareButton(bool enabled)
{
    if (_compareButton) _compareButton->setEnabled(enabled);
    if (_quickCompareButton) _quickCompareButton->setEnabled(enabled);
}

void QuillmereViewController::showBefore(bool on)
{
    if (!_imageView || on == m_showingBefore) return;
    m_showingBefore = on;
    if (on) {
        m_afterPreview = _imageView->previewImage();
        _imageView->setPreviewImage(nullptr, true);
    } else {
        _imageView->setPreviewImage(m_afterPreview, true);
        m_afterPreview.reset();
    }
}

void QuillmereViewController::buttonCompareClick()
{
    if (!_compareButton) return;
    const bool on = _compareButton->isChecked();
    // Only a change being tried has a before to show.
    if (on && (_tool != 4 && _tool != 6)) {
        _compareButton->setChecked(false);
        return;
    }
    if (_quickCompareButton) _quickCompareButton->setEnabled(!on);
    if (_imageView) _imageView->setIsCompareMode(on);
    showBefore(on);
}

void QuillmereViewController::quickCompareButtonStateChanged(bool pressed)
{
    if (_compareButton && _compareButton->isChecked()) return;
    showBefore(pressed);
}

void QuillmereViewController::handleCompareModeExitFromSuperFilter()
{
    if (_quickCompareButton) _quickCompareButton->setEnabled(true);
    if (_imageView) {
        _imageView->setIsCompareMode(false);
        _imageView->zoomToFitAnimated(true);
    }
    // The change shown before comparing is out of date: the next preview replaces it.
    m_afterPreview.reset();
    showBefore(false);
    if (_compareButton) _compareButton->setChecked(false);
}
