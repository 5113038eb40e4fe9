#pragma once
// The mask painter's hand-over on the window's side: Draw renders the selected effect at full
// size without the mask and puts the painter over the canvas with the brush panel and scroll
// bars; Apply hands the painted mask to the render service, Cancel puts back the mask the painter
// started with. Entering and leaving are undo steps, and so is every mask change.
#include "Additional/QuillmereTool.h"
#include "CIPainter/CIMicroPaintView.h"
#include "DrawingToolbarController/DrawingToolbarController.h"
#include "Graphics/Image.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class PostProcess;
class QDImageView;
class QDScroller;
class QKeyEvent;
class QLabel;
class UndoManager;

// What the mask painter needs of the window that owns it.
class QuillmereMaskPainterOwner {
public:
    virtual ~QuillmereMaskPainterOwner() = default;
    // ---- Tools.
    virtual QuillmereTool tool() const = 0;
    virtual void setTool(QuillmereTool tool) = 0;
    // The panel the window slides in when `tool` is entered, and the one it shows now.
    virtual void setToolPanelFactory(QuillmereTool tool, std::function<QWidget*()> make, int topOffset,
                                     bool releasedOnExit) = 0;
    virtual QWidget* toolPanel(QuillmereTool tool) const = 0;
    // ---- The effect the mask limits.
    virtual PostProcess* selectedPostProcess() const = 0;
    virtual void setSelectedPostProcess(PostProcess* effect) = 0;
    // The Adjust tool's filter, while it exists.
    virtual PostProcess* adjustFilter() const = 0;
    // Starts the full-size render of the selection behind the progress panel.
    virtual void generateImageForSelectedPostProcessOrPreset() = 0;
    virtual bool isRenderingFullSize() const = 0;
    virtual void rebuildWorkingBitmaps() = 0;
    virtual void reloadPreviewWithPP(PostProcess* effect, bool animated) = 0;
    // The strip's entries show again whether their effect has a mask; or its selection goes.
    virtual void reloadEffectsTableView() = 0;
    virtual void cleanSelectedEffects() = 0;
    virtual void setShowingMask(bool showing) = 0;
    // ---- Window: the content view the painter lies in, the canvas under it, and the window
    // whose keys the painter takes.
    virtual QWidget* contentView() const = 0;
    virtual QDImageView* imageView() const = 0;
    virtual QWidget* sheetParent() = 0;
    virtual bool isDisabledInteraction() const = 0;
    // ---- The picture and undo.
    virtual ImagePtr image() const = 0;
    virtual ImagePtr savedImageWithoutFrame() const = 0;
    virtual void _setImage(const ImagePtr& image, bool animated) = 0;
    virtual UndoManager* undoManager() = 0;
    virtual void validateUndoRedoButtonsState() = 0;
};

class QuillmereMaskPainter : public QObject, public DrawingToolbarControllerDelegate, public CIMicroPaintViewOwner {
    Q_OBJECT
public:
    QuillmereMaskPainter(QuillmereMaskPainterOwner* owner, QObject* parent);

    // Gives the window the brush panel of the painter's tool.
    void installTool();
    // An effect is selected whose showing a mask can limit.
    bool drawAvailable() const;

    // ---- Entering and leaving.
    void enterToPainterAfterCancelWithEffect(PostProcess* effect);
    void enterToPainterWithEffect(PostProcess* effect);
    void cancelFromPainter();
    void exitFromPainter();
    void buttonPaintClick();
    // The window has entered the painter's tool: the full-size render without the mask starts.
    void beginEnter();
    // The render the painter waits for: its result becomes the painter's picture.
    bool isEntering() const { return m_entering; }
    void finishEntering(const ImagePtr& frontImage);
    // The render was cancelled: nothing is waited for any more.
    void cancelEntering() { m_entering = false; }
    // The window has left the painter's tool: the painter goes once the tool change is done.
    void scheduleLeave();
    // Places the scroll bars and fits the picture after the window's size changed.
    void layout();

    CIMicroPaintView* painterView() const { return _painterView.data(); }

    // ---- The painter's owner.
    DrawingToolbarController* drawingToolbar() const override;
    void applyMask(const CIImagePtr& mask) override;
    CIImagePtr laterMaskApplying() const override { return _laterMaskApplying; }
    void setLaterMaskApplying(const CIImagePtr& mask) override { _laterMaskApplying = mask; }

    // ---- The brush panel.
    void applyButtonDidClick(DrawingToolbarController* panel) override;
    void cancelButtonDidClick(DrawingToolbarController* panel) override;
    void invertMaskForDrawingToolbarController(DrawingToolbarController* panel) override;
    void drawingToolbarControllerShowMask(DrawingToolbarController* panel, bool show) override;
    void drawingToolbarControllerEraseMask(DrawingToolbarController* panel, bool erase) override;
    void drawingToolbarControllerMoveImage(DrawingToolbarController* panel, bool move) override;
    void clearMaskForDrawingToolbarController(DrawingToolbarController* panel) override;
    void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* panel, double size) override;
    void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* panel, double softness) override;
    void drawingToolbarControllerOpacityDidChange(DrawingToolbarController* panel, double opacity) override;
    QImage previewImageForDrawingToolbarController(DrawingToolbarController* panel, QSize size, double brushSize,
                                                   double brushSoftness, double brushOpacity) override;
    void drawingToolbarControllerApplyMask(DrawingToolbarController* panel, const CIImagePtr& mask) override;

private:
    void finalizeEnter();
    void beginLeave();
    void hideImageView();
    bool keyEvent(QKeyEvent* event);

    QuillmereMaskPainterOwner* m_owner;
    bool m_entering = false;
    ImagePtr painterFrontImage;
    ImagePtr painterBackImage;
    QPointer<CIMicroPaintView> _painterView;
    QPointer<QDScroller> _hScroller, _vScroller;
    QPointer<QLabel> _scrollerSquare;
    CIImagePtr _laterMaskApplying;
    QObject* m_keys = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
