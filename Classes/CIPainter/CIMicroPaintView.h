#pragma once
// The mask painter: the picture with the selected effect laid over it through a grey mask that
// the user paints with a soft round brush (white: the effect shows, black: the picture shows).
// Pictures above two megapixels are painted on scaled working copies; the mask handed back is
// scaled to the full picture. Every stroke and whole-mask change is one undo step, registered
// through the owner so that it reaches the painter open at the time (or the next one).
//
// Geometry follows the parent's coordinates with y growing upward (the picture's own
// convention); the view's Qt geometry is converted at the edges.
#include "CIPainter/SampleCIView.h"
#include "CoreImage/CIFilter.h"
#include "CoreImage/CIImageAccumulator.h"
#include "Graphics/Image.h"
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <memory>

class DrawingToolbarController;
class QDScroller;
class QLabel;
class UndoManager;

class CIMicroPaintViewOwner {
public:
    virtual ~CIMicroPaintViewOwner() = default;
    // Target of every mask undo step.
    virtual void applyMask(const CIImagePtr& mask) = 0;
    // A mask an undo step handed back while no painter was open.
    virtual CIImagePtr laterMaskApplying() const = 0;
    virtual void setLaterMaskApplying(const CIImagePtr& mask) = 0;
    virtual DrawingToolbarController* drawingToolbar() const = 0;
};

class CIMicroPaintView : public SampleCIView {
    Q_OBJECT
public:
    // Working pictures hold at most this many pixels.
    static constexpr double kMaxWorkingPixels = 2000000.0;
    // Space the brush panel and the window's top bar take from the picture area.
    static constexpr double kRightReserve = 309, kTopReserve = 49;

    CIMicroPaintView(const QRect& frame, const ImagePtr& frontImage, const ImagePtr& backgroundImage,
                     QWidget* parent = nullptr);
    ~CIMicroPaintView() override;

    // ---- Pictures and mask.
    void validateMask();
    void invertMask();
    void applyMask(const CIImagePtr& mask);
    void restoreStartMask();
    void clearMask();
    bool isShowMask() const { return _showMask; }
    void setShowMask(bool on);
    static QSizeF maxSizeForSmallResolution() { return {kMaxWorkingPixels, kMaxWorkingPixels}; }
    // The effect shown through the mask at full size; nothing without a mask or a display.
    ImagePtr resultImage() const;
    void viewBoundsDidChange(const QRect& bounds) override;
    CIImagePtr undoMask();
    bool isMaskCleared() const;
    // The mask at the picture's full size; nothing for an empty mask.
    CIImagePtr originalSizeMask() const;
    CIImagePtr mask() const { return _mask; }
    CIImagePtr startMask() const { return _startMask; }
    double scaleFactorFromOriginal() const { return _scaleFactorFromOriginal; }
    QSize workingSize() const;
    UndoManager* undoManager() const { return _undoManager; }
    void setUndoManager(UndoManager* u) { _undoManager = u; }
    CIMicroPaintViewOwner* owner() const { return _owner; }
    void setOwner(CIMicroPaintViewOwner* o) { _owner = o; }

    // ---- Brush and strokes.
    double brushSize() const { return _brushSize; }
    void setBrushSize(double size);
    double brushSoftness() const { return _brushSoftness; }
    void setBrushSoftness(double s) { _brushSoftness = s; }
    double brushOpacity() const { return _brushOpacity; }
    void setBrushOpacity(double o) { _brushOpacity = o; }
    bool isEraseMask() const { return _eraseMask; }
    void setEraseMask(bool on) { _eraseMask = on; }
    void needUndoAgain();
    QImage previewImageWithSize(QSize size, double brushSize, double brushSoftness, double brushOpacity);
    // A stroke in working-picture pixels (y up): the first point, further points, the end.
    void strokeBegin(QPointF workingPoint, double pressure = 1.0);
    void strokeTo(QPointF workingPoint, double pressure = 1.0);
    void strokeEnd();
    bool isDrawing() const { return _drawing; }
    // The rectangle (working pixels) the last stroke event changed.
    QRectF lastDirtyRect() const { return m_lastDirty; }

    // ---- Zoom, panning, scroll bars, cursors.
    void setControlVerticalScroller(QDScroller* vertical, QDScroller* horizontal, QLabel* square);
    void verticalScroll(int action);
    void horizontalScroll(int action);
    bool isMoveImage() const { return _moveImage; }
    void setMoveImage(bool on);
    bool isMoveImageUsingSpace() const { return _moveImageUsingSpace; }
    void setMoveImageUsingSpace(bool on);
    void setScale(double s) override { SampleCIView::setScale(s); }
    // The whole zoomed picture, y up in the parent; the view covers only its visible part.
    QRectF pictureFrame() const { return _realFrame.isEmpty() ? upFrame() : _realFrame; }
    QRectF realFrame() const override;
    QRectF validateFrame(const QRectF& pictureFrame);
    void zoomToFitRect(const QRectF& rect, bool animated);
    void zoomToActualSize();
    void zoomIn();
    void zoomOut();
    // Pans by the scrolling deltas of a trackpad (points).
    void scrollBy(QPointF delta);
    void flagsChanged();
    QCursor currentBrushCursor();
    QCursor additionalDrawingCursorWithDiametr(double diameter);
    QRectF fittingRect() const;
    // The view's frame, y up in the parent.
    QRectF upFrame() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }

private:
    struct Dab {
        double r0 = 0, r1 = 0;
    };
    void registerUndoStep();
    void setMaskContents(const CIImagePtr& image);
    void finishWholeMaskChange();
    CIImagePtr displayImageWithMask(const CIImagePtr& mask) const;
    CIImagePtr fullSizeMask() const;
    // The stroke's coverage joined to the mask it started from, and that part shown, inside
    // `area` (working pixels) only.
    void joinStroke(const PixelRect& area);
    void showMaskedArea(const PixelRect& area);
    QPointF workingPointForEvent(QPointF viewPoint) const;
    QSizeF superSize() const;
    void limit(double& x, double& y, double w, double h) const;
    void applyFrame(const QRectF& picture);
    void dragPictureTo(QPointF parentPoint);
    void refreshCursor();
    QCursor handCursor() const;

    std::unique_ptr<CIImageAccumulator> imageAccumulator;
    // A stroke collects its own coverage here (one value a working pixel, lowest row first)
    // before it joins the mask it started from, m_strokeBase; m_strokeTouched bounds what it laid.
    std::vector<float> m_strokeCoverage;
    PixelRect m_strokeTouched;
    std::shared_ptr<const std::vector<uint16_t>> m_strokeBase;
    double _brushSize = 40, storedBrushSize = 0, _brushSoftness = 100, _brushOpacity = 1;
    double _scaleFactorFromOriginal = 1;
    bool _dragged = false, _drawing = false, m_strokeErases = false;
    QPointF _startPoint, _lastDrawedPoint;
    ImagePtr _originalFrontImage, _originalBackgroundImage;
    // The working pictures behind imageA and imageB, read directly while a stroke is shown.
    ImagePtr m_workingBack, m_workingFront;
    CIImagePtr imageA, imageB, _mask, originA, originB;
    QRectF _realFrame;
    bool _showMask = false, _eraseMask = false, _moveImage = false, _moveImageUsingSpace = false;
    bool _showHandForDragging = false, _isMouseEntered = false;
    QCursor _currentCursor, _additionalDrawingCursor;
    double _lastDiametr = -1, _insideLastDiametr = -1, _lastBrushOpacity = -1;
    double _widthMargin = 0;
    QPointer<QDScroller> _vScroller, _hScroller;
    QPointer<QLabel> _scrollerSqare;
    UndoManager* _undoManager = nullptr;
    CIImagePtr _startMask, _previousMask;
    CIMicroPaintViewOwner* _owner = nullptr;
    bool _needUndo = true, _isZoom = false;
    bool m_laidOut = false;
    QRectF m_lastDirty;
    // The mask at the picture's full size, and the working mask it was made from.
    mutable CIImagePtr m_fullSizeMask, m_fullSizeMaskOf;
};
