/*
 * Replaces the editor's canvas with a painting view for the mask of one effect, and takes it away
 * again. Entering the tool starts a full-size render without the mask in beginEnter(); its result
 * arrives in finishEntering(), and finalizeEnter() builds the view, the scroll bars and the key
 * filter. Apply and Cancel hand the mask to the render service's link before they change the tool,
 * because the view that holds it is torn down afterwards by scheduleLeave() and beginLeave().
 * Entering and leaving register each other as undo steps. Calls from the brush panel reach the
 * view only from the panel the window shows now.
 */
#include "QuillmereViewController/QuillmereMaskPainter.h"
#include "Additional/Controls/QDScroller.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include "PostProcess/PostProcess.h"
#include "QDImageView/QDImageView.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "UI/KeyEquivalent.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

namespace {
constexpr int kBarThickness = QDScroller::kThickness;
// Used both as the brush panel's top offset and as the top of the vertical scroll bar, so the two
// start at the same height.
constexpr int kTopReserve = 49;
// The time the disabled canvas stays behind the new painter before it is hidden.
constexpr int kCanvasFadeDelayMilliseconds = 300;

RenderServiceMaskLink* maskLink() { return RenderServiceMaskLink::shared(); }

// Keys reach the window wherever the focus is; while the painter is open the space bar holds
// the move mode and every key also goes to the brush panel's shortcuts. A key is taken at the
// window, where each one arrives exactly once before it travels through the focus widget and its
// parents.
class PainterKeys : public QObject {
public:
    PainterKeys(QObject* parent, QWidget* window, std::function<bool(QKeyEvent*)> handle)
        : QObject(parent), m_window(window), m_handle(std::move(handle))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The filter sits on the application and sees events of all kinds, so the type test must
        // come before the cast to QKeyEvent.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        if (!m_window || watched != m_window->windowHandle()) return false;
        // True from the handler ends the event here; false lets it travel on to the focus widget.
        return m_handle(static_cast<QKeyEvent*>(e));
    }

private:
    QPointer<QWidget> m_window;
    std::function<bool(QKeyEvent*)> m_handle;
};
} // namespace

// The owner is kept as a plain pointer and used without a null test, so it must be valid and
// outlive this object.
QuillmereMaskPainter::QuillmereMaskPainter(QuillmereMaskPainterOwner* owner, QObject* parent)
    : QObject(parent), m_owner(owner)
{
}

void QuillmereMaskPainter::installTool()
{
    m_owner->setToolPanelFactory(
        QuillmereTool::MaskPainter,
        [this]() -> QWidget* {
            auto* panel = new DrawingToolbarController;
            panel->setDelegate(this);
            return panel;
        },
        kTopReserve, true);
}

DrawingToolbarController* QuillmereMaskPainter::drawingToolbar() const
{
    // Null while the window has no panel for this tool, so callers have to test the result.
    return qobject_cast<DrawingToolbarController*>(m_owner->toolPanel(QuillmereTool::MaskPainter));
}

bool QuillmereMaskPainter::drawAvailable() const
{
    // A mask limits an effect; a preset or a frame has no single effect to limit.
    PostProcess* effect = m_owner->selectedPostProcess();
    return effect && !effect->isFrame() && m_owner->image();
}

// ---- Entering and leaving.

void QuillmereMaskPainter::enterToPainterAfterCancelWithEffect(PostProcess* effect)
{
    // Differs from enterToPainterWithEffect() in the step it registers: here the opposite is
    // Cancel, there it is leaving with the painted mask.
    m_owner->validateUndoRedoButtonsState();
    if (effect) m_owner->setSelectedPostProcess(effect);
    m_owner->setTool(QuillmereTool::MaskPainter);
    if (UndoManager* undo = m_owner->undoManager()) undo->registerUndo(this, [this] { cancelFromPainter(); });
}

void QuillmereMaskPainter::enterToPainterWithEffect(PostProcess* effect)
{
    m_owner->validateUndoRedoButtonsState();
    // A null effect keeps the current selection, and an effect already selected is not selected a
    // second time.
    if (effect && effect != m_owner->selectedPostProcess()) m_owner->setSelectedPostProcess(effect);
    m_owner->setTool(QuillmereTool::MaskPainter);
    if (UndoManager* undo = m_owner->undoManager()) undo->registerUndo(this, [this] { exitFromPainter(); });
}

void QuillmereMaskPainter::cancelFromPainter() { cancelButtonDidClick(drawingToolbar()); }

void QuillmereMaskPainter::beginEnter()
{
    // Set before the render is requested, so isEntering() is already true for anything that asks
    // during that call.
    m_entering = true;
    painterBackImage = m_owner->savedImageWithoutFrame();
    m_owner->generateImageForSelectedPostProcessOrPreset();
    // When no render is running there is no result to wait for, so the waiting state is dropped
    // and the mask setting stays untouched.
    if (!m_owner->isRenderingFullSize()) {
        m_entering = false;
        return;
    }
    QuillmereRenderLink::shared()->setGenerateWithoutMask(true);
}

void QuillmereMaskPainter::finishEntering(const ImagePtr& frontImage)
{
    // Masks are switched on again before the painter is built, so later renders include them.
    QuillmereRenderLink::shared()->setGenerateWithoutMask(false);
    painterFrontImage = frontImage;
    finalizeEnter();
}

void QuillmereMaskPainter::finalizeEnter()
{
    // Cleared before the tests below, so an early return does not leave the painter waiting. The
    // tool may have changed while the render ran, and the view needs both pictures.
    m_entering = false;
    QWidget* content = m_owner->contentView();
    if (m_owner->tool() != QuillmereTool::MaskPainter || !content || !painterFrontImage || !painterBackImage) return;
    // A view from an earlier entry is hidden at once, because deleteLater() removes it only when
    // control is back in the event loop.
    if (_painterView) {
        _painterView->hide();
        _painterView->deleteLater();
    }
    auto* painter = new CIMicroPaintView(content->rect(), painterFrontImage, painterBackImage, content);
    painter->setObjectName("painterView");
    painter->setUndoManager(m_owner->undoManager());
    painter->setOwner(this);
    _painterView = painter;
    if (!_hScroller) {
        _hScroller = new QDScroller(Qt::Horizontal, content);
        _hScroller->setObjectName("painterHorizontalScroller");
    }
    if (!_vScroller) {
        _vScroller = new QDScroller(Qt::Vertical, content);
        _vScroller->setObjectName("painterVerticalScroller");
    }
    if (!_scrollerSquare) {
        _scrollerSquare = new QLabel(content);
        _scrollerSquare->setObjectName("painterScrollerSquare");
        _scrollerSquare->setStyleSheet("background: rgb(49, 49, 49);");
    }
    layout();
    painter->show();
    painter->viewBoundsDidChange(painter->rect());
    painter->setControlVerticalScroller(_vScroller, _hScroller, _scrollerSquare);
    // Scroll bars kept from an earlier entry would lie under the newly created painter. The brush
    // panel is raised after them and so ends up on top.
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
    if (QDImageView* canvas = m_owner->imageView()) canvas->setDisabled(true);
    // The delayed call holds only a weak reference. Once this object is destroyed, m_alive is
    // gone, lock() gives null and `this` is not touched.
    std::weak_ptr<bool> alive = m_alive;
    DelayedCall::after(kCanvasFadeDelayMilliseconds, [this, alive] {
        if (alive.lock()) hideImageView();
    });
    // One filter serves the whole stay in the painter; a second one would handle each key twice.
    if (!m_keys) {
        m_keys = new PainterKeys(this, m_owner->sheetParent(), [this](QKeyEvent* e) { return keyEvent(e); });
        qApp->installEventFilter(m_keys);
    }
}

void QuillmereMaskPainter::hideImageView()
{
    QDImageView* canvas = m_owner->imageView();
    // Tested again because the user may have left during the delay; hiding the canvas then would
    // undo the show() in beginLeave().
    if (m_owner->tool() == QuillmereTool::MaskPainter && _painterView && canvas) canvas->hide();
}

void QuillmereMaskPainter::layout()
{
    QWidget* content = m_owner->contentView();
    if (!_painterView || !content) return;
    const QRect c = content->rect();
    const int panelWidth = DrawingToolbarController::kWidth;
    // The bars sit along the bottom and along the brush panel's left edge, below the top bar.
    const int t = kBarThickness;
    // For example, with a content view of 1000 by 700, a panel 200 wide and bars 10 thick, the
    // horizontal bar is 790 wide at y 690, the vertical bar is at x 790 from y 49 with height 641,
    // and the square fills the corner at 790, 690.
    if (_hScroller) _hScroller->setGeometry(0, c.height() - t, c.width() - panelWidth - t, t);
    if (_vScroller) _vScroller->setGeometry(c.width() - panelWidth - t, kTopReserve, t, c.height() - kTopReserve - t);
    if (_scrollerSquare) _scrollerSquare->setGeometry(c.width() - panelWidth - t, c.height() - t, t, t);
    // The fit needs a picture that already has a frame, a scale and a size; finalizeEnter() does
    // the first fit itself after showing the view.
    if (!_painterView->pictureFrame().isEmpty() && _painterView->scale() > 0 && !_painterView->originalImageSize().isEmpty())
        _painterView->zoomToFitRect(QRectF(), false);
}

void QuillmereMaskPainter::scheduleLeave()
{
    // Keys stop at once, ahead of the rest of the teardown. deleteLater() keeps the filter object
    // alive through a key event it may still be handling, and the null pointer lets the next entry
    // install a new one.
    if (m_keys) {
        qApp->removeEventFilter(m_keys);
        m_keys->deleteLater();
        m_keys = nullptr;
    }
    // Leaving can happen while the render without the mask is still pending, so both of its flags
    // are reset here as well.
    QuillmereRenderLink::shared()->setGenerateWithoutMask(false);
    m_entering = false;
    std::weak_ptr<bool> alive = m_alive;
    // Runs from the event loop, after the tool change has finished. If the painter's tool has been
    // entered again by then, nothing is torn down.
    DelayedCall::after(0, [this, alive] {
        if (alive.lock() && m_owner->tool() != QuillmereTool::MaskPainter) beginLeave();
    });
}

void QuillmereMaskPainter::beginLeave()
{
    for (QWidget* w : {static_cast<QWidget*>(_hScroller.data()), static_cast<QWidget*>(_vScroller.data()),
                       static_cast<QWidget*>(_scrollerSquare.data()), static_cast<QWidget*>(_painterView.data())})
        if (w) {
            w->hide();
            w->deleteLater();
        }
    // Cleared by hand because a QPointer turns null only on actual deletion. Until then
    // finalizeEnter() would take these dying widgets for usable ones.
    _hScroller = nullptr;
    _vScroller = nullptr;
    _scrollerSquare = nullptr;
    _painterView = nullptr;
    painterBackImage.reset();
    painterFrontImage.reset();
    if (QDImageView* canvas = m_owner->imageView()) canvas->show();
}

// ---- Apply and Cancel.

void QuillmereMaskPainter::applyButtonDidClick(DrawingToolbarController* panel)
{
    // The separate null test matters: with no panel shown, drawingToolbar() is null too and the
    // comparison alone would let a null panel through.
    if (!panel || panel != drawingToolbar()) return;
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    m_owner->rebuildWorkingBitmaps();
    UndoManager* undo = m_owner->undoManager();
    // The group makes everything registered while leaving a single undo step.
    if (undo) undo->beginUndoGrouping();
    exitFromPainter();
    if (undo) undo->endUndoGrouping();
}

void QuillmereMaskPainter::exitFromPainter()
{
    // Read before setTool(), since the tool change may alter the selection; the comparison further
    // down checks that it is still the same effect.
    PostProcess* effect = m_owner->selectedPostProcess();
    // Must come before setTool(), while the view still exists. Without a view the link keeps the
    // mask it has.
    if (_painterView) maskLink()->setMask(_painterView->originalSizeMask());
    if (maskLink()->mask()) m_owner->setShowingMask(true);
    const bool adjust = effect && effect == m_owner->adjustFilter();
    // The painter returns to where the effect came from: the Adjust tool for its own filter, the
    // effect panel for others.
    m_owner->setTool(adjust ? QuillmereTool::Adjust : QuillmereTool::EffectPanel);
    m_owner->reloadEffectsTableView();
    // The effect is shown again, now through the mask.
    if (!adjust && effect && m_owner->selectedPostProcess() == effect) m_owner->reloadPreviewWithPP(effect, true);
    if (UndoManager* undo = m_owner->undoManager())
        undo->registerUndo(this, [this, effect] { enterToPainterWithEffect(effect); });
    m_owner->validateUndoRedoButtonsState();
}

void QuillmereMaskPainter::cancelButtonDidClick(DrawingToolbarController* panel)
{
    // Unlike Apply, this accepts null when no panel is shown, so cancelFromPainter() also works as
    // an undo step without a panel.
    if (panel != drawingToolbar()) return;
    PostProcess* effect = m_owner->selectedPostProcess();
    UndoManager* undo = m_owner->undoManager();
    if (undo) undo->beginUndoGrouping();
    // Comes before the mask is handed over below, so the link receives the restored one. During an
    // undo the restoring is skipped and the view's current mask is passed on as it stands.
    if (_painterView && !(undo && undo->isUndoing())) _painterView->restoreStartMask();
    QuillmereRenderLink::shared()->cancelGeneratingImage();
    m_owner->rebuildWorkingBitmaps();
    if (_painterView) maskLink()->setMask(_painterView->originalSizeMask());
    m_owner->reloadEffectsTableView();
    const bool adjust = effect && effect == m_owner->adjustFilter();
    m_owner->setTool(adjust ? QuillmereTool::Adjust : QuillmereTool::EffectPanel);
    if (!adjust && effect && m_owner->selectedPostProcess() == effect) m_owner->reloadPreviewWithPP(effect, true);
    if (undo) {
        undo->registerUndo(this, [this, effect] { enterToPainterAfterCancelWithEffect(effect); });
        undo->endUndoGrouping();
    }
    m_owner->validateUndoRedoButtonsState();
}

void QuillmereMaskPainter::buttonPaintClick()
{
    // Without a view the button opens the painter; with one it turns the painted result into the
    // editor's picture.
    if (!_painterView) {
        m_owner->setTool(QuillmereTool::MaskPainter);
        return;
    }
    if (ImagePtr result = _painterView->resultImage()) {
        UndoManager* undo = m_owner->undoManager();
        if (undo) undo->beginUndoGrouping();
        // Set inside the undo group, so the new picture and the action name belong to one step.
        m_owner->_setImage(result, false);
        if (undo) {
            undo->setActionName(QStringLiteral("Apply Drawing"));
            undo->endUndoGrouping();
        }
        m_owner->cleanSelectedEffects();
        m_owner->setTool(QuillmereTool::EffectsStrip);
    } else {
        // No result image: the picture stays as it is and the effect panel comes back.
        m_owner->setTool(QuillmereTool::EffectPanel);
    }
}

// ---- Masks handed back by undo steps.

void QuillmereMaskPainter::applyMask(const CIImagePtr& mask)
{
    // Without both a view and a panel the mask cannot be applied yet, so it is kept for
    // laterMaskApplying() to hand out.
    if (_painterView && drawingToolbar()) drawingToolbarControllerApplyMask(drawingToolbar(), mask);
    else _laterMaskApplying = mask;
}

// ---- The brush panel, forwarded to the painter.

void QuillmereMaskPainter::invertMaskForDrawingToolbarController(DrawingToolbarController* panel)
{
    // As in the forwards below, a call from a panel no longer shown, or one made before the render
    // has produced a view, is ignored.
    if (panel == drawingToolbar() && _painterView) _painterView->invertMask();
}

void QuillmereMaskPainter::drawingToolbarControllerShowMask(DrawingToolbarController* panel, bool show)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setShowMask(show);
}

void QuillmereMaskPainter::drawingToolbarControllerEraseMask(DrawingToolbarController* panel, bool erase)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setEraseMask(erase);
}

void QuillmereMaskPainter::drawingToolbarControllerMoveImage(DrawingToolbarController* panel, bool move)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setMoveImage(move);
}

void QuillmereMaskPainter::clearMaskForDrawingToolbarController(DrawingToolbarController* panel)
{
    if (panel == drawingToolbar() && _painterView) _painterView->clearMask();
}

void QuillmereMaskPainter::drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* panel, double size)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushSize(size);
}

void QuillmereMaskPainter::drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* panel, double s)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushSoftness(s);
}

void QuillmereMaskPainter::drawingToolbarControllerOpacityDidChange(DrawingToolbarController* panel, double o)
{
    if (panel == drawingToolbar() && _painterView) _painterView->setBrushOpacity(o);
}

QImage QuillmereMaskPainter::previewImageForDrawingToolbarController(DrawingToolbarController* panel, QSize size,
                                                                     double brushSize, double brushSoftness,
                                                                     double brushOpacity)
{
    // An empty QImage tells the panel that there is nothing to preview.
    if (panel != drawingToolbar() || !_painterView) return {};
    return _painterView->previewImageWithSize(size, brushSize, brushSoftness, brushOpacity);
}

void QuillmereMaskPainter::drawingToolbarControllerApplyMask(DrawingToolbarController* panel, const CIImagePtr& mask)
{
    if (panel == drawingToolbar() && _painterView) _painterView->applyMask(mask);
}

// ---- Keys.

bool QuillmereMaskPainter::keyEvent(QKeyEvent* e)
{
    QWidget* window = m_owner->sheetParent();
    // Keys are left alone while another window, such as a dialog, is active, and below while a
    // text field has the focus, so that typing a space or a bracket still works there.
    if (m_owner->tool() != QuillmereTool::MaskPainter || !window || QApplication::activeWindow() != window) return false;
    if (m_owner->isDisabledInteraction() || qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
    // The space bar is recognised by one rule on the way down and on the way up.
    const bool space = KeyEquivalent::character(e) == QLatin1Char(' ');
    if (e->type() == QEvent::KeyRelease) {
        // A held key can send repeated releases; ignoring those keeps the move mode on until the
        // key really goes up.
        if (space && !e->isAutoRepeat() && _painterView) _painterView->setMoveImageUsingSpace(false);
        return space;
    }
    if (space && _painterView) _painterView->setMoveImageUsingSpace(true);
    if (DrawingToolbarController* panel = drawingToolbar()) panel->keyDown(e);
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt || e->key() == Qt::Key_Control) {
        if (_painterView) _painterView->flagsChanged();
    }
    // Only these keys are consumed. Others, modifiers included, travel on although the panel has
    // already seen them.
    return space || e->key() == Qt::Key_BracketLeft || e->key() == Qt::Key_BracketRight ||
           e->key() == Qt::Key_Backslash || e->key() == Qt::Key_X;
}
