// The mask painter's hand-over on the window's side: Draw renders the selected effect at full
// size without the mask and puts the painter over the canvas with the brush panel and scroll
// bars; Apply hands the painted mask to the render service, Cancel puts back the mask the painter
// started with. Entering and leaving are undo steps, and so is every mask change.
#include "Additional/Controls/QDScroller.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/KeyEquivalent.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

namespace {
constexpr int kBarThickness = QDScroller::kThickness;
// Used twice, as the top reserve of the brush panel and as the top of the vertical scroll bar, so
// a change here moves both together.
constexpr int kTopReserve = 49;
// How long the canvas stays visible after the painter is shown on top of it. The state can change
// in the meantime, so hideImageView checks it again.
constexpr int kCanvasFadeDelayMilliseconds = 300;

RenderServiceMaskLink* maskLink() { return RenderServiceMaskLink::shared(); }

// Keys reach the window wherever the focus is; while the painter is open the space bar holds
// the move mode and every key also goes to the brush panel's shortcuts. A key is taken at the
// window, where each one arrives exactly once before it travels through the focus widget and its
// parents.
class PainterKeys : public QObject {
public:
    // The editor is the parent, so a filter still installed when the editor goes is destroyed with
    // it, and Qt then drops it from the application by itself.
    PainterKeys(QuillmereViewController* editor, QWidget* window, std::function<bool(QKeyEvent*)> handle)
        : QObject(editor), m_window(window), m_handle(std::move(handle))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // As an application-wide filter this runs for the events of every object in the program,
        // so the cheap type test comes first.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        // Qt delivers a key to the native window object first and only then to the focus widget
        // and its parents. Matching that one object handles a key press once; matching widgets
        // would repeat it for each parent the key travels through.
        if (!m_window || watched != m_window->windowHandle()) return false;
        // A true result stops the event here, so no widget gets the key. With false it travels on
        // as usual.
        return m_handle(static_cast<QKeyEvent*>(e));
    }

private:
    QPointer<QWidget> m_window;
    std::function<bool(QKeyEvent*)> m_handle;
};
} // namespace

void QuillmereViewController::installMaskPainterTool()
{
    setToolPanelFactory(
        QuillmereTool::MaskPainter,
        [this]() -> QWidget* {
            auto* panel = new DrawingToolbarController;
            // The delegate is what connects the panel's buttons and sliders to the forwarding
            // methods further down.
            panel->setDelegate(this);
            return panel;
        },
        kTopReserve, true);
}

DrawingToolbarController* QuillmereViewController::drawingToolbar() const
{
    // Gives null while there is no brush panel, so callers either test the result or compare their
    // own panel with it.
    return qobject_cast<DrawingToolbarController*>(toolPanel(QuillmereTool::MaskPainter));
}

bool QuillmereViewController::drawAvailable() const
{
    // A mask limits an effect; a preset or a frame has no single effect to limit.
    return _selectedPostProcess && !_selectedPostProcess->isFrame() && _image;
}

// ---- Entering and leaving.

void QuillmereViewController::drawButtonDidClick(FilterToolbarViewController*)
{
    if (drawAvailable()) enterToPainterAfterCancelWithEffect(_selectedPostProcess);
}

void QuillmereViewController::drawButtonDidClick(SuperFilterToolbarViewController*)
{
    if (!m_superFilter) return;
    // The adjustment filter has to be the selected effect before entering, because Apply and
    // Cancel compare the selection with it to decide whether to return to Adjust or to the effect
    // panel.
    _selectedPostProcess = m_superFilter.get();
    enterToPainterAfterCancelWithEffect(_selectedPostProcess);
}

// Enters with Cancel as the opposite step, while enterToPainterWithEffect enters with
// exitFromPainter, which keeps the painted mask. Each way out registers the matching way in:
// undoing a Cancel comes back here, undoing an Apply goes to the other method. A null effect keeps
// the current selection.
void QuillmereViewController::enterToPainterAfterCancelWithEffect(PostProcess* effect)
{
    validateUndoRedoButtonsState();
    if (effect) _selectedPostProcess = effect;
    setTool(QuillmereTool::MaskPainter);
    if (_undoManager) _undoManager->registerUndo(this, [this] { cancelFromPainter(); });
}

void QuillmereViewController::enterToPainterWithEffect(PostProcess* effect)
{
    validateUndoRedoButtonsState();
    if (effect && effect != _selectedPostProcess) _selectedPostProcess = effect;
    setTool(QuillmereTool::MaskPainter);
    if (_undoManager) _undoManager->registerUndo(this, [this] { exitFromPainter(); });
}

// Passes the current panel because cancelButtonDidClick turns down a different one. If there is no
// panel both sides are null and the cancel still goes through.
void QuillmereViewController::cancelFromPainter() { cancelButtonDidClick(drawingToolbar()); }

void QuillmereViewController::_beginEnterPainter()
{
    isEnteringPainter = true;
    painterBackImage = savedImageWithoutFrame();
    generateImageForSelectedPostProcessOrPreset();
    // The progress panel is the sign that a render is under way. Without one there is nothing to
    // wait for, so the entering state is taken back and the mask stays in use for renders.
    if (!_progressViewController) {
        isEnteringPainter = false;
        return;
    }
    // Stays set until scheduleLeavePainter clears it, so each way out of the painter must pass
    // through there or later renders would go on ignoring the mask.
    QuillmereRenderLink::shared()->setGenerateWithoutMask(true);
}

void QuillmereViewController::_finalizeEnterPainter()
{
    isEnteringPainter = false;
    // The user may have changed tools during the render, or an image may be missing. The flag is
    // cleared above this test so that giving up here does not leave the editor in the entering
    // state.
    if (_tool != QuillmereTool::MaskPainter || !_contentView || !painterFrontImage || !painterBackImage) return;
    if (_painterView) {
        // Hidden at once, since deleteLater destroys the old painter only when control is back in
        // the event loop and it would otherwise still show.
        _painterView->hide();
        _painterView->deleteLater();
    }
    const QRect content = _contentView->rect();
    auto* painter = new CIMicroPaintView(content, painterFrontImage, painterBackImage, _contentView);
    painter->setObjectName("painterView");
    painter->setUndoManager(_undoManager);
    painter->setOwner(this);
    _painterView = painter;
    // Bars that survived from an earlier entry are used again; after _beginLeavePainter the
    // pointers are null and new ones are made.
    if (!_hScroller) {
        _hScroller = new QDScroller(Qt::Horizontal, _contentView);
        _hScroller->setObjectName("painterHorizontalScroller");
    }
    if (!_vScroller) {
        _vScroller = new QDScroller(Qt::Vertical, _contentView);
        _vScroller->setObjectName("painterVerticalScroller");
    }
    if (!_scrollerSquare) {
        _scrollerSquare = new QLabel(_contentView);
        _scrollerSquare->setObjectName("painterScrollerSquare");
        _scrollerSquare->setStyleSheet("background: rgb(49, 49, 49);");
    }
    layoutPainter();
    painter->show();
    painter->viewBoundsDidChange(painter->rect());
    painter->setControlVerticalScroller(_vScroller, _hScroller, _scrollerSquare);
    // A new child widget lies above its older siblings, so a new painter would cover bars that
    // were kept. They are raised over it, and the brush panel is raised after them.
    for (QWidget* w : {static_cast<QWidget*>(_hScroller.data()), static_cast<QWidget*>(_vScroller.data()),
                       static_cast<QWidget*>(_scrollerSquare.data())})
        w->raise();
    if (DrawingToolbarController* panel = drawingToolbar()) {
        panel->raise();
        panel->validateAllBrushes();
    }
    painter->zoomToFitRect(QRectF(), false);
    // Keys go to the painter, not to a text field of the hidden strip that still had the focus.
    painter->setFocus(Qt::OtherFocusReason);
    if (_imageView) _imageView->setDisabled(true);
    // The delayed call holds a bare pointer to the editor. The token shows whether the editor
    // still exists and must be tested before any member is touched.
    std::weak_ptr<bool> alive = m_alive;
    DelayedCall::after(kCanvasFadeDelayMilliseconds, [this, alive] {
        if (alive.lock()) hideImageView();
    });
    // One filter serves the whole stay in the painter. Building the painter again must not install
    // a second one, or each key would be handled twice.
    if (!m_painterKeys) {
        m_painterKeys = new PainterKeys(this, m_window, [this](QKeyEvent* e) { return painterKeyEvent(e); });
        qApp->installEventFilter(m_painterKeys);
    }
}

void QuillmereViewController::hideImageView()
{
    // If the user leaves the painter within the delay, the canvas is already back in use and
    // hiding it would leave the window empty.
    if (_tool == QuillmereTool::MaskPainter && _painterView && _imageView) _imageView->hide();
}

// With a content area of 1000 by 700, a panel 200 wide and bars 15 thick, the horizontal bar is
// 785 wide at y 685, the vertical bar stands at x 785 from y 49 with height 636, and the square
// fills the corner at 785, 685.
void QuillmereViewController::layoutPainter()
{
    if (!_painterView || !_contentView) return;
    const QRect c = _contentView->rect();
    const int panelWidth = DrawingToolbarController::kWidth;
    // The bars sit along the bottom and along the brush panel's left edge, below the top bar.
    const int t = kBarThickness;
    if (_hScroller) _hScroller->setGeometry(0, c.height() - t, c.width() - panelWidth - t, t);
    if (_vScroller) _vScroller->setGeometry(c.width() - panelWidth - t, kTopReserve, t, c.height() - kTopReserve - t);
    if (_scrollerSquare) _scrollerSquare->setGeometry(c.width() - panelWidth - t, c.height() - t, t, t);
    // Fitting needs a picture frame, a scale and an image size. Before the painter has them the
    // step is skipped, and _finalizeEnterPainter does its own fit at the end.
    if (!_painterView->pictureFrame().isEmpty() && _painterView->scale() > 0 && !_painterView->originalImageSize().isEmpty())
        _painterView->zoomToFitRect(QRectF(), false);
}

void QuillmereViewController::scheduleLeavePainter()
{
    if (m_painterKeys) {
        qApp->removeEventFilter(m_painterKeys);
        // Deleted later rather than now, because the filter's own handler may still be running if
        // a key led here.
        m_painterKeys->deleteLater();
        m_painterKeys = nullptr;
    }
    QuillmereRenderLink::shared()->setGenerateWithoutMask(false);
    isEnteringPainter = false;
    std::weak_ptr<bool> alive = m_alive;
    DelayedCall::after(0, [this, alive] {
        // The tool is tested again when the call runs: if the painter was chosen once more in the
        // meantime, its views and images must stay.
        if (alive.lock() && _tool != QuillmereTool::MaskPainter) _beginLeavePainter();
    });
}

void QuillmereViewController::_beginLeavePainter()
{
    for (QWidget* w : {static_cast<QWidget*>(_hScroller.data()), static_cast<QWidget*>(_vScroller.data()),
                       static_cast<QWidget*>(_scrollerSquare.data()), static_cast<QWidget*>(_painterView.data())})
        if (w) {
            w->hide();
            w->deleteLater();
        }
    // Deletion is still pending, so these pointers would not be null yet. Clearing them by hand
    // makes every test for a painter fail from here on and lets the next entry build new widgets.
    _hScroller = nullptr;
    _vScroller = nullptr;
    _scrollerSquare = nullptr;
    _painterView = nullptr;
    painterBackImage.reset();
    painterFrontImage.reset();
    if (_imageView) _imageView->show();
}

// ---- Apply and Cancel.

void QuillmereViewController::applyButtonDidClick(DrawingToolbarController* panel)
{
    // Unlike Cancel, a null panel is refused here even when no brush panel exists.
    if (!panel || panel != drawingToolbar()) return;
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    m_engine->rebuildWorkingBitmaps();
    // Whatever leaving registers falls into one group, so a single undo brings the painter back.
    if (_undoManager) _undoManager->beginUndoGrouping();
    exitFromPainter();
    if (_undoManager) _undoManager->endUndoGrouping();
}

void QuillmereViewController::exitFromPainter()
{
    // Kept in a local because changing the tool can change the selection; the preview is reloaded
    // only if the same effect is still selected afterwards.
    PostProcess* effect = _selectedPostProcess;
    // The mask is read before the tool changes, while the painter is certain to exist. Without a
    // painter the render service keeps the mask it has.
    if (_painterView) maskLink()->setMask(_painterView->originalSizeMask());
    if (maskLink()->mask()) _showingMask = true;
    // The test for a null effect matters: with no effect and no adjustment filter both pointers
    // are null and would compare equal.
    const bool adjust = effect && effect == m_superFilter.get();
    setTool(adjust ? QuillmereTool::Adjust : QuillmereTool::EffectPanel);
    if (_selectPostProcessViewController) _selectPostProcessViewController->reloadEffectsTableView();
    // The effect is shown again, now through the mask.
    if (!adjust && effect && _selectedPostProcess == effect) reloadPreviewWithPP(effect);
    if (_undoManager) _undoManager->registerUndo(this, [this, effect] { enterToPainterWithEffect(effect); });
    validateUndoRedoButtonsState();
}

void QuillmereViewController::cancelButtonDidClick(DrawingToolbarController* panel)
{
    // Returns before the undo group is opened, so a refused call leaves no group unclosed.
    if (panel != drawingToolbar()) return;
    PostProcess* effect = _selectedPostProcess;
    if (_undoManager) _undoManager->beginUndoGrouping();
    // During an undo the mask is left as the undo steps have made it. Otherwise the start mask is
    // restored, inside the group, so that it and the re-entry below are undone together.
    if (_painterView && !(_undoManager && _undoManager->isUndoing())) _painterView->restoreStartMask();
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    m_engine->rebuildWorkingBitmaps();
    // Has to follow the restore, or the render service would receive the strokes that were just
    // cancelled.
    if (_painterView) maskLink()->setMask(_painterView->originalSizeMask());
    if (_selectPostProcessViewController) _selectPostProcessViewController->reloadEffectsTableView();
    const bool adjust = effect && effect == m_superFilter.get();
    setTool(adjust ? QuillmereTool::Adjust : QuillmereTool::EffectPanel);
    if (!adjust && effect && _selectedPostProcess == effect) reloadPreviewWithPP(effect);
    if (_undoManager) {
        _undoManager->registerUndo(this, [this, effect] { enterToPainterAfterCancelWithEffect(effect); });
        _undoManager->endUndoGrouping();
    }
    validateUndoRedoButtonsState();
}

void QuillmereViewController::buttonPaintClick()
{
    // Works as a toggle: without a painter it opens one, with one it puts the painted result into
    // the picture. If the painter gives no result, the picture stays as it is and the effect panel
    // returns.
    if (!_painterView) {
        setTool(QuillmereTool::MaskPainter);
        return;
    }
    if (ImagePtr result = _painterView->resultImage()) {
        if (_undoManager) _undoManager->beginUndoGrouping();
        _setImage(result, false);
        if (_undoManager) {
            _undoManager->setActionName(QStringLiteral("Apply Drawing"));
            _undoManager->endUndoGrouping();
        }
        if (_selectPostProcessViewController) _selectPostProcessViewController->cleanSelectedItems();
        setTool(QuillmereTool::EffectsStrip);
    } else {
        setTool(QuillmereTool::EffectPanel);
    }
}

// ---- Masks handed back by undo steps.

void QuillmereViewController::applyMask(const CIImagePtr& mask)
{
    // An undo step can hand back a mask while the painter is closed or still being prepared. It is
    // then kept for later, and a newer one replaces it.
    if (_painterView && drawingToolbar()) drawingToolbarControllerApplyMask(drawingToolbar(), mask);
    else _laterMaskApplying = mask;
}

// ---- The brush panel, forwarded to the painter.

void QuillmereViewController::invertMaskForDrawingToolbarController(DrawingToolbarController* panel)
{
    // The forwarding methods share this test. It ignores a panel that is no longer the current
    // one, and it covers the time when the panel is already there but the painter waits for its
    // render.
    if (panel == drawingToolbar() && _painterView) _painterView->invertMask();
}

void QuillmereViewController::drawingToolbarControllerShowMask(DrawingToolbarController* panel, bool show)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setShowMask(show);
}

void QuillmereViewController::drawingToolbarControllerEraseMask(DrawingToolbarController* panel, bool erase)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setEraseMask(erase);
}

void QuillmereViewController::drawingToolbarControllerMoveImage(DrawingToolbarController* panel, bool move)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setMoveImage(move);
}

void QuillmereViewController::clearMaskForDrawingToolbarController(DrawingToolbarController* panel)
{
    if (panel == drawingToolbar() && _painterView) _painterView->clearMask();
}

void QuillmereViewController::drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* panel, double size)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushSize(size);
}

void QuillmereViewController::drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* panel, double s)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushSoftness(s);
}

void QuillmereViewController::drawingToolbarControllerOpacityDidChange(DrawingToolbarController* panel, double o)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushOpacity(o);
}

QImage QuillmereViewController::previewImageForDrawingToolbarController(DrawingToolbarController* panel, QSize size,
                                                                        double brushSize, double brushSoftness,
                                                                        double brushOpacity)
{
    // A null image tells the panel that there is no preview to draw.
    if (panel != drawingToolbar() || !_painterView) return {};
    return _painterView->previewImageWithSize(size, brushSize, brushSoftness, brushOpacity);
}

void QuillmereViewController::drawingToolbarControllerApplyMask(DrawingToolbarController* panel, const CIImagePtr& mask)
{
    if (panel == drawingToolbar() && _painterView) _painterView->applyMask(mask);
}

// ---- Keys.

bool QuillmereViewController::painterKeyEvent(QKeyEvent* e)
{
    // False lets the key go on untouched, so a dialog or another window in front keeps its own
    // keys.
    if (_tool != QuillmereTool::MaskPainter || !m_window || QApplication::activeWindow() != m_window.data()) return false;
    // A text field needs its spaces and letters, so nothing is taken while one has the focus.
    if (_isDisabledInteraction || qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
    // The space bar is recognised by one rule on the way down and on the way up.
    const bool space = KeyEquivalent::character(e) == QLatin1Char(' ');
    if (e->type() == QEvent::KeyRelease) {
        // Holding a key down can produce repeated release and press pairs. Only the real release
        // ends the move mode, otherwise it would flicker while the bar is held.
        if (space && !e->isAutoRepeat() && _painterView) _painterView->setMoveImageUsingSpace(false);
        return space;
    }
    if (space && _painterView) _painterView->setMoveImageUsingSpace(true);
    if (DrawingToolbarController* panel = drawingToolbar()) panel->keyDown(e);
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt || e->key() == Qt::Key_Control) {
        if (_painterView) _painterView->flagsChanged();
    }
    // The panel has seen each press by now; this only decides which ones stop here. A bracket is
    // swallowed, while a letter such as A goes to the panel and then also to the focus widget.
    return space || e->key() == Qt::Key_BracketLeft || e->key() == Qt::Key_BracketRight ||
           e->key() == Qt::Key_Backslash || e->key() == Qt::Key_X;
}
