// The tool state machine: one place where a tool is left and another entered, with the side
// panels that slide in from the right edge and the undo step of every change.
#include "Additional/Controls/LVToolButton.h"
#include "Foundation/UndoManager.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {
// Builds the editing buttons of the top bar and moves the editor from one tool to another. A
// change goes through setTool, which tears down the old tool in leaveTool, records the new one in
// _tool, and then sets up the new one in enterTool. Both steps use the slots of m_toolPanels,
// whose views are built on demand, slid in from the right edge and taken away again, while the
// canvas margin follows the panel's width. A slot needs its factory from setToolPanelFactory
// before its panel can appear.
constexpr int kSlideMilliseconds = 250;
// Longer than the slide: a panel leaving at 0 ms is past the edge at 250 ms and is hidden at 300
// ms, so it does not vanish halfway.
constexpr int kRemovalDelayMilliseconds = 300;
// Where the effect panel's top edge sits below the window's top.
constexpr int kEffectPanelTopOffset = 350;
constexpr int kBrushPanelTopOffset = 49;
}

// Needs the top bar and the undo button to exist already, since the layout and the style sheet are
// taken from them. If the bar's layout is not a QHBoxLayout, the buttons are still made and
// connected, but not placed by a layout.
void QuillmereViewController::buildEditingControls()
{
    auto* bar = qobject_cast<QHBoxLayout*>(_topBarView->layout());
    auto style = _undoButton->styleSheet();
    _frameButton = new QPushButton("Hide Frame", _topBarView);
    _frameButton->setObjectName("frameButton");
    _frameButton->setCheckable(true);
    _frameButton->setEnabled(false);
    _frameButton->setFocusPolicy(Qt::NoFocus);
    _frameButton->setStyleSheet(style);
    _saveButton = new QPushButton("Save", _topBarView);
    _saveButton->setObjectName("saveButton");
    _saveButton->setFocusPolicy(Qt::NoFocus);
    _saveButton->setStyleSheet(style);
    if (bar) {
        bar->addWidget(_frameButton);
        bar->addSpacing(16);
        bar->addWidget(_saveButton);
    }
    m_sharing->installShareButton(bar, _topBarView, style);
    // The Adjust tool and the before/after comparison of a change being tried.
    _adjustButton = new LVToolButton("Adjust", "adjust", _topBarView);
    _adjustButton->setObjectName("adjustButton");
    _compareButton = new QPushButton("Compare", _topBarView);
    _compareButton->setObjectName("compareButton");
    _compareButton->setCheckable(true);
    _quickCompareButton = new QPushButton("Before", _topBarView);
    _quickCompareButton->setObjectName("quickCompareButton");
    _quickCompareButton->setToolTip("Shows the picture before the change while held");
    for (QPushButton* b : {_adjustButton, _compareButton, _quickCompareButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        if (b != _adjustButton) b->setStyleSheet(style);
        // Each button goes in directly before the frame button and so after the ones inserted
        // earlier, which gives Adjust, Compare, Before, Hide Frame from left to right.
        if (bar) bar->insertWidget(bar->indexOf(_frameButton), b);
    }
    _compareButton->setEnabled(false);
    _quickCompareButton->setEnabled(false);
    connect(_adjustButton, &QPushButton::clicked, this, [this] {
        // The check mark follows the current tool and not the click itself, so it stays right when
        // the click does not lead to a change of tool. enterTool and leaveTool set it on a real
        // change.
        _adjustButton->setChecked(_tool == QuillmereTool::Adjust);
        buttonAdjustClick();
    });
    connect(_compareButton, &QPushButton::clicked, this, [this] { buttonCompareClick(); });
    connect(_quickCompareButton, &QPushButton::pressed, this, [this] { quickCompareButtonStateChanged(true); });
    connect(_quickCompareButton, &QPushButton::released, this, [this] { quickCompareButtonStateChanged(false); });
    connect(_frameButton, &QPushButton::clicked, this, [this] { frameButtonClick(); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { saveMenuItemClick(); });
    connect(_frameButton, &QPushButton::toggled, this,
            [this](bool on) { _frameButton->setText(on ? "Hide Frame" : "Show Frame"); });
}

// ---- Panels.

void QuillmereViewController::setToolPanelFactory(QuillmereTool tool, ToolPanelFactory make, int topOffset,
                                                  bool releasedOnExit)
{
    // Nothing is built here: slidePanelIn calls the factory the first time it finds the slot
    // without a view. With releasedOnExit the view is deleted after sliding out, and the next
    // entry builds a fresh one.
    ToolPanel& p = m_toolPanels[toolSlot(tool)];
    p.make = std::move(make);
    p.topOffset = topOffset;
    p.releasedOnExit = releasedOnExit;
}

// Null until slidePanelIn has built the panel, and null again as soon as a released panel starts
// to leave, so callers must check it.
QWidget* QuillmereViewController::toolPanel(QuillmereTool tool) const
{
    return m_toolPanels[toolSlot(tool)].view.data();
}

// Keeps a strip on the right free for a panel and refits the picture into what is left; 0 gives
// the full width back.
void QuillmereViewController::setCanvasRightMargin(double margin)
{
    if (!_imageView) return;
    _imageView->setRightMargin(margin);
    _imageView->zoomToFitAnimated(true);
    _imageView->commitChangesAnimated(true);
}

// Shows the tool's panel, reusing the slot's view if there is one, and narrows the canvas at once
// without waiting for the slide to end.
void QuillmereViewController::slidePanelIn(QuillmereTool tool)
{
    ToolPanel& p = m_toolPanels[toolSlot(tool)];
    // A removal still pending from a quick back-and-forth would take away the panel shown now.
    p.pendingRemoval.cancel();
    if (!p.make || !_contentView) return;
    QWidget* view = p.view ? p.view.data() : p.make();
    if (!view) return;
    p.view = view;
    const QRect content = _contentView->rect();
    // Offsets are from the top edge: the effect panel's lower edge sits 350 points below it, the
    // brush panel reaches from 49 points below it to the bottom, the others hang from it.
    int y = p.topOffset;
    if (tool == QuillmereTool::EffectPanel) {
        // A panel 300 high gets its top at 50; one 400 high would start at -50 and is held at 0,
        // so its lower edge then falls below the 350 line.
        y = std::max(0, kEffectPanelTopOffset - view->height());
    } else if (tool == QuillmereTool::MaskPainter) {
        y = kBrushPanelTopOffset;
        view->resize(view->width(), std::max(0, content.height() - kBrushPanelTopOffset));
    }
    if (view->parentWidget() != _contentView) view->setParent(_contentView);
    // A panel that is still partly in view, such as one on its way out, continues from where it
    // is. Others start just outside the right edge.
    const bool onScreen = view->isVisible() && view->x() < content.width();
    if (!onScreen) view->move(content.width(), y);
    view->show();
    view->raise();
    // The animation is a child of the view: it goes when the view is deleted, and
    // keepPanelsAtRightEdge finds it among the view's direct children.
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kSlideMilliseconds);
    slide->setEndValue(QPoint(content.width() - view->width(), y));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    setCanvasRightMargin(view->width());
}

// If the content grows from 1000 to 1100, widthChange is 100 and a panel 300 wide moves from x 700
// to 800. A running slide has its end point shifted by the same 100, or it would carry the panel
// back to the old edge. With a change of 0 only the brush panel's height is updated.
void QuillmereViewController::keepPanelsAtRightEdge(int widthChange)
{
    if (!_contentView) return;
    // A panel keeps its distance from the right edge (shown, collapsed to its strip, or sliding),
    // and the brush panel reaches to the bottom, whatever the window's new size.
    for (size_t slot = 0; slot < m_toolPanels.size(); ++slot) {
        QWidget* view = m_toolPanels[slot].view.data();
        // A panel that was taken away keeps its slot but has no parent; slidePanelIn places it
        // anew when it is next shown.
        if (!view || view->parentWidget() != _contentView) continue;
        if (widthChange) {
            view->move(view->x() + widthChange, view->y());
            for (auto* slide : view->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
                if (slide->propertyName() == "pos" && slide->state() == QAbstractAnimation::Running)
                    slide->setEndValue(slide->endValue().toPoint() + QPoint(widthChange, 0));
        }
        if (slot == toolSlot(QuillmereTool::MaskPainter))
            view->resize(view->width(), std::max(0, _contentView->height() - kBrushPanelTopOffset));
    }
}

void QuillmereViewController::slidePanelOut(QuillmereTool tool, bool animated)
{
    ToolPanel& p = m_toolPanels[toolSlot(tool)];
    // A guarded copy, because the slot may be emptied below while the view is still sliding. It
    // turns null if the view is deleted before the removal runs.
    QPointer<QWidget> view = p.view;
    if (!view) return;
    const bool release = p.releasedOnExit;
    auto remove = [this, view, release] {
        if (!view) return;
        removeFromSuperviewSubview(view);
        if (release) view->deleteLater();
    };
    // The slot is freed before the slide ends, so toolPanel no longer reports the leaving view.
    if (release) p.view = nullptr;
    if (!animated || !_contentView) {
        remove();
        return;
    }
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kSlideMilliseconds);
    slide->setEndValue(QPoint(_contentView->width(), view->y()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer stops the delayed call from touching this controller after it is gone.
    p.pendingRemoval = DelayedCall::after(kRemovalDelayMilliseconds, [alive, remove] {
        if (alive.lock()) remove();
    });
}

// Without a parent the view is no longer deleted along with the content view, so from here on the
// caller must keep hold of it or delete it.
void QuillmereViewController::removeFromSuperviewSubview(QWidget* view)
{
    if (!view) return;
    view->hide();
    view->setParent(nullptr);
}

bool QuillmereViewController::isEffectsSidebarShowed() const
{
    QWidget* panel = toolPanel(QuillmereTool::EffectPanel);
    // Qt's isVisible also needs the parents to be visible, so this is false while the window is
    // hidden.
    return panel && panel->parentWidget() == _contentView && panel->isVisible();
}

void QuillmereViewController::showEffectsSidebar()
{
    if (isEffectsSidebarShowed()) return;
    slidePanelIn(QuillmereTool::EffectPanel);
    FilterToolbarViewController* panel = filterToolbarController();
    const int tab = _selectPostProcessViewController ? _selectPostProcessViewController->selectedTab() : 0;
    // A tab whose panel was last collapsed shows it collapsed again.
    if (panel && effectsSideBarState(tab) && !panel->smallSize()) {
        // Unchecked stands for the collapsed size. setChecked does not emit clicked, so the click
        // handler is called directly.
        panel->smallSizeButton()->setChecked(false);
        panel->smallSizeClick(false);
    }
}

void QuillmereViewController::newTabSelected(int tab)
{
    _savedToolbarEffectIsSmallSize = effectsSideBarState(tab);
    FilterToolbarViewController* panel = filterToolbarController();
    // The handler runs only when the panel's size differs from the one remembered for this tab; a
    // panel that already matches is left alone.
    if (panel && isEffectsSidebarShowed() && panel->smallSize() != _savedToolbarEffectIsSmallSize) {
        panel->smallSizeButton()->setChecked(!_savedToolbarEffectIsSmallSize);
        panel->smallSizeClick(false);
    }
}


void QuillmereViewController::hideEffectSidebarAnimated(bool animated)
{
    slidePanelOut(QuillmereTool::EffectPanel, animated);
}

void QuillmereViewController::showEffectsToolbar()
{
    // The flag is kept even when there is no browser yet; fxToolButtonClick reads it to tell
    // whether the strip is already up.
    m_effectsToolbarShown = true;
    if (_selectPostProcessViewController) _selectPostProcessViewController->showPostProcessesPreviewsAnimated(true);
}

void QuillmereViewController::hideEffectsToolbarAnimated(bool animated)
{
    m_effectsToolbarShown = false;
    if (_selectPostProcessViewController) _selectPostProcessViewController->hidePostProcessesPreviewsAnimated(animated, true);
}

// ---- The state machine.

void QuillmereViewController::fxToolButtonClick()
{
    if (_tool != QuillmereTool::EffectPanel) setTool(QuillmereTool::EffectsStrip);
    // setTool can return without changing the tool, when the question about transform changes
    // comes first, so the result is checked before the strip is touched.
    if (_tool != QuillmereTool::EffectsStrip && _tool != QuillmereTool::EffectPanel) return;
    // The strip may have stayed down after an Apply, a Cancel or the painter, or been hidden by
    // its own button: the Effects button is the way back to it.
    SelectPostProcessViewController* browser = _selectPostProcessViewController.get();
    const bool hiddenByUser = browser && browser->bottomContentViewHidden();
    if (m_effectsToolbarShown && !hiddenByUser) return;
    if (hiddenByUser) browser->hidePostProcessesButtonClick();
    showEffectsToolbar();
}

// The order matters: leaveTool runs while _tool still names the old tool, and enterTool runs when
// it already names the new one. Each also gets the other tool, so that what both share, such as
// the effects strip, can stay up.
void QuillmereViewController::setTool(QuillmereTool tool)
{
    if (tool == _tool) return;
    if (askApplyTransformChangesBeforeTool(tool)) return;
    const QuillmereTool current = _tool;
    leaveTool(current, tool);
    _tool = tool;
    enterTool(tool, current);
}

void QuillmereViewController::leaveTool(QuillmereTool current, QuillmereTool next)
{
    if (current != QuillmereTool::MaskPainter && _undoManager) {
        // Undoing calls setTool, which comes through here again and registers the way back.
        // Leaving the brush registers no step.
        _undoManager->registerUndo(this, [this, current] { setTool(current); });
        validateUndoRedoButtonsState();
    }
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    SelectPostProcessViewController* browser = _selectPostProcessViewController.get();
    switch (current) {
    case QuillmereTool::EffectsStrip:
        if (next != QuillmereTool::EffectPanel) hideEffectsToolbarAnimated(true);
        break;
    case QuillmereTool::RotateAndFlip:
        if (browser) browser->setBottomContentViewHidden(false);
        setCanvasRightMargin(0);
        slidePanelOut(QuillmereTool::RotateAndFlip, true);
        break;
    case QuillmereTool::Crop:
        if (browser) browser->setBottomContentViewHidden(false);
        if (m_canvasTools) m_canvasTools->didLeaveTool(QuillmereTool::Crop);
        // Puts the full picture back, since entering Crop replaced it on the canvas with the one
        // without its frame.
        if (_imageView) _imageView->setImage(_image, false);
        setCanvasRightMargin(0);
        slidePanelOut(QuillmereTool::Crop, true);
        break;
    case QuillmereTool::EffectPanel:
    case QuillmereTool::Adjust:
        stopPreviewSpinner();
        // Rendering is cancelled in both places before the effect's memory is freed further down.
        render->cancelGeneratingImage();
        m_engine->cancelGeneratingImage();
        dropReducedFramePreview();
        if (current == QuillmereTool::EffectPanel && next != QuillmereTool::EffectsStrip) hideEffectsToolbarAnimated(true);
        if (_imageView) _imageView->setIsCompareMode(false);
        if (_imageView) _imageView->showQuickCompare(false);
        if (_compareButton) _compareButton->setChecked(false);
        changeEnabledStateForCompareButton(false);
        if (current == QuillmereTool::Adjust && _adjustButton) _adjustButton->setChecked(false);
        if (current == QuillmereTool::Adjust && browser) browser->setBottomContentViewHidden(false);
        setCanvasRightMargin(0);
        slidePanelOut(current, true);
        if (browser) browser->deselectAll();
        _selectedPreset.reset();
        if (_imageView) _imageView->setPreviewImage(nullptr, true);
        // The painter works with the selected effect, so going there keeps it. For other tools it
        // is freed and forgotten, and the frame button is brought up to date afterwards.
        if (_selectedPostProcess && next != QuillmereTool::MaskPainter) {
            _selectedPostProcess->freeMemory();
            _selectedPostProcess = nullptr;
            validateFrameButton();
        }
        // Only the memory is given up; the filter object stays and is used again the next time
        // Adjust is entered.
        if (current == QuillmereTool::Adjust && m_superFilter) m_superFilter->freeMemory();
        break;
    case QuillmereTool::MaskPainter:
        render->cancelGeneratingImage();
        m_engine->cancelGeneratingImage();
        m_engine->rebuildWorkingBitmaps();
        // The effect stays selected, so that going back to the effect panel finds it and can fill
        // the panel again.
        if (_selectedPostProcess) _selectedPostProcess->freeMemory();
        setCanvasRightMargin(0);
        if (browser) browser->setBottomContentViewHidden(false);
        // Returns to the editor's general lock state instead of simply enabling, because
        // interaction may be switched off for another reason.
        if (_imageView) _imageView->setDisabled(_isDisabledInteraction);
        slidePanelOut(QuillmereTool::MaskPainter, true);
        m_maskPainter->scheduleLeave();
        break;
    }
}

void QuillmereViewController::enterTool(QuillmereTool next, QuillmereTool previous)
{
    switch (next) {
    case QuillmereTool::EffectsStrip:
        // Coming from the effect panel the strip was never lowered. After an Apply it stays down,
        // and the flag is cleared below so that this holds for one entry only.
        if (previous != QuillmereTool::EffectPanel && !afterApplyingEffect) showEffectsToolbar();
        if (_imageView) _imageView->zoomToFitAnimated(true);
        afterApplyingEffect = false;
        break;
    case QuillmereTool::RotateAndFlip:
        slidePanelIn(QuillmereTool::RotateAndFlip);
        if (_selectPostProcessViewController) _selectPostProcessViewController->setBottomContentViewHidden(true);
        break;
    case QuillmereTool::Crop:
        if (_imageView) _imageView->setImage(savedImageWithoutFrame(), false);
        slidePanelIn(QuillmereTool::Crop);
        if (_selectPostProcessViewController) _selectPostProcessViewController->setBottomContentViewHidden(true);
        break;
    case QuillmereTool::EffectPanel:
        // A leftover panel is thrown away first, so that showEffectsSidebar builds a new one
        // instead of reusing it.
        if (QWidget* old = toolPanel(QuillmereTool::EffectPanel); old && m_toolPanels[toolSlot(QuillmereTool::EffectPanel)].releasedOnExit) {
            removeFromSuperviewSubview(old);
            old->deleteLater();
            m_toolPanels[toolSlot(QuillmereTool::EffectPanel)].view = nullptr;
        }
        // With neither an effect nor a preset chosen there is nothing to fill a panel with, so
        // only the strip comes up. Otherwise the panel must be shown before it is filled, since
        // showing it is what builds it.
        if (_selectedPostProcess || _selectedPreset) {
            showEffectsSidebar();
            fillEffectPanel();
        } else {
            showEffectsToolbar();
        }
        break;
    case QuillmereTool::MaskPainter:
        hideEffectsToolbarAnimated(true);
        if (_selectPostProcessViewController) _selectPostProcessViewController->setBottomContentViewHidden(true);
        slidePanelIn(QuillmereTool::MaskPainter);
        m_maskPainter->beginEnter();
        break;
    case QuillmereTool::Adjust:
        if (_selectPostProcessViewController) _selectPostProcessViewController->deselectAll();
        if (_adjustButton) _adjustButton->setChecked(true);
        // Unlike the effect panel, this one is rebuilt on every entry, whatever its releasedOnExit
        // says.
        if (QWidget* old = toolPanel(QuillmereTool::Adjust)) {
            removeFromSuperviewSubview(old);
            old->deleteLater();
            m_toolPanels[toolSlot(QuillmereTool::Adjust)].view = nullptr;
        }
        if (!m_superFilter) m_superFilter = std::make_unique<PP_SuperFilter>();
        // Adjust works through its own filter, so an effect or preset chosen earlier is dropped
        // before the panel is filled.
        _selectedPostProcess = nullptr;
        _selectedPreset.reset();
        slidePanelIn(QuillmereTool::Adjust);
        fillSuperFilterPanel();
        if (_selectPostProcessViewController) _selectPostProcessViewController->setBottomContentViewHidden(true);
        break;
    }
    // Comes last, when the panel and the canvas picture of the new tool are already in place.
    if (m_canvasTools) m_canvasTools->didEnterTool(next);
}
