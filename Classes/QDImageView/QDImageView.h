#pragma once
// The editor's canvas: the picture being edited with the processed preview over it, kept as a
// small tree of layers (frame, opacity, z order, transform, hidden) that this one widget paints.
// Previews arrive with a cross-fade.
#include "Additional/Controls/LVDropView.h"
#include "Additional/QuillmereTool.h"
#include "Graphics/Image.h"
#include "Graphics/ImageTransform.h"
#include "Foundation/WorkerThread.h"
#include "UI/ImagePyramid.h"
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QDImageView;
class QVariantAnimation;
class QNativeGestureEvent;

class QDImageViewDelegate : public LVDropDelegate {
public:
    // After every scale change, with the new scale.
    virtual void imageScaleDidChange(double scale, QDImageView* view) { (void)scale, (void)view; }
    // Sent after each fitted preview installation: a comparison is possible now.
    virtual void compareModeIsReady(bool ready) = 0;
    // The Apply button of the crop tool.
    virtual void setStateForCropButton(bool enabled) { (void)enabled; }
    // A right press outside the picture.
    virtual void showBackgroundPopUpFromPoint(QPointF point, QDImageView* view) { (void)point, (void)view; }
    // At every crop-overlay drawing, with the crop's size in pixels.
    virtual void cropResolutionWidth(uint64_t width, uint64_t height, QDImageView* view)
    {
        (void)width, (void)height, (void)view;
    }
    // The end of a trackpad gesture that turned the picture outside the crop tool.
    virtual void finalizeRotationGesture() {}
    // The editor's current tool (a double click hides the strip only with the strip or the effect panel up).
    virtual QuillmereTool currentMainTool() { return QuillmereTool::EffectsStrip; }
};

class QDImageViewDataSource {
public:
    virtual ~QDImageViewDataSource() = default;
    virtual int64_t appButtomContentViewHeight() = 0;
    virtual bool needsToShowCrosshairCursor() = 0;
};

class QDImageViewPostProcessDelegate {
public:
    virtual ~QDImageViewPostProcessDelegate() = default;
    virtual void previewClickedAtPoint(QPointF point, QRectF previewFrame) { (void)point, (void)previewFrame; }
    virtual void previewDoubleClickedWithActionString(const QString& action) { (void)action; }
};

// One layer of the canvas. Frames are in the view's coordinates (origin top left, y down).
struct CanvasLayer {
    enum class Content { None, SourceImage, PreviewImage, Crop, Snapshot };
    QString name;
    Content content = Content::None;
    QRectF frame;
    qreal opacity = 1.0;
    bool hidden = false;
    // Drawing order among layers; equal values keep the tree's order.
    qreal zPosition = 0;
    // Applied about the frame's centre.
    QTransform transform;
    // The pixels of a Snapshot layer (the outgoing preview during a cross-fade).
    QImage snapshot;
};

class QDImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCrossFadeMs = 500;
    static constexpr int kLayoutMs = 200;
    static constexpr double kFitMargin = 40;
    // Zoom factor of one step, and of one pinch step.
    static constexpr double kZoomStep = 1.414214;
    static constexpr float kPinchStep = 1.03f;
    // At least this much of a panned picture stays in view.
    static constexpr double kPanKeep = 100;
    // Layers larger than this (points × contents scale) on their longer side are not made.
    static constexpr double kMaxLayerSide = 10000;
    // The crop: smallest side in pixels, grab squares, pixel limit of the result.
    static constexpr double kMinCropSide = 40;
    static constexpr double kCornerGrab = 40;
    static constexpr double kMaxCropPixels = 32000000.0;

    explicit QDImageView(QWidget* parent = nullptr);
    ~QDImageView() override;

    QDImageViewDelegate* delegate() const { return _delegate; }
    void setDelegate(QDImageViewDelegate* d) { _delegate = d; }
    QDImageViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(QDImageViewDataSource* d) { m_dataSource = d; }
    QDImageViewPostProcessDelegate* postProcessDelegate() const { return m_postProcessDelegate; }
    void setPostProcessDelegate(QDImageViewPostProcessDelegate* d) { m_postProcessDelegate = d; }

    // ---- Pictures.
    void setImage(const ImagePtr& image);
    void setImage(const ImagePtr& image, bool animated);
    void setPreviewImage(const ImagePtr& image);
    void setPreviewImage(const ImagePtr& image, bool animated);
    ImagePtr image() const { return _image; }
    ImagePtr previewImage() const { return _previewImage; }
    QPointF previewCenter() const;
    void commitChangesAnimated(bool animated);
    void delayedSetNeedDisplayForImageLayer();
    // Accepted and ignored: the canvas keeps its own (clear) background.
    void setBackgroundColor(const QColor&) {}

    // ---- Layout.
    double scale() const { return m_scale; }
    void setScale(double s);
    double rightMargin() const { return _rightMargin; }
    void setRightMargin(double m) { _rightMargin = m; }
    double bottomMargin() const { return _bottomMargin; }
    void setBottomMargin(double m) { _bottomMargin = m; }
    bool autoCenterEnabled() const { return m_autoCenterEnabled; }
    void setAutoCenterEnabled(bool on) { m_autoCenterEnabled = on; }
    bool isCompareMode() const { return m_isCompareMode; }
    void setIsCompareMode(bool on) { m_isCompareMode = on; }
    bool isDisabled() const { return _isDisabled; }
    void setDisabled(bool on);
    // The free area pictures are laid out in.
    QRectF extraVisibleRect() const;
    bool canZoomToFit() const;
    void zoomToFitAnimated(bool animated);
    void zoomToFitAnimated(bool animated, const std::function<void()>& completion);
    void zoomInAnimated(bool animated);
    bool canZoomIn() const;
    void zoomOutAnimated(bool animated);
    bool canZoomOut() const;
    void zoomInAnimated(bool animated, double factor);
    void zoomOutAnimated(bool animated, double factor);
    void zoomToActualSizeAnimated(bool animated);
    bool canZoomToActualSize() const;
    void centerImageAnimated(bool animated);
    void _moveImageInContent();
    void zoomToFitRect(const QRectF& rect, QPointF centerPoint, bool animated);
    void fitImageIfNeededAnimated(bool animated);
    void keepImageVisible();
    // Moves the active layer to `target`, animated or at once, then settles the operation.
    void handleLayerZoomSetAnimated(bool animated, const QRectF& target);
    void handleLayerZoomSetAnimated(bool animated, const QRectF& target, const std::function<void()>& completion);
    bool isLayoutAnimating() const;
    // Pans by a trackpad's scrolling deltas (points), as a drag would.
    void scrollBy(QPointF delta, bool invertedFromDevice = false);
    // Device pixels per point of the canvas's screen (2 on a Retina-class screen); follows the
    // screen unless set.
    double contentScale() const;
    void setContentScale(double s) { m_contentScale = s; }
    enum Operation { ZoomOut = 0, ActualSize = 2, LeavingCompare = 6, Settled = 7 };
    int operation() const { return m_operation; }

    // ---- Compare.
    bool readyToEnterCompareMode() const;
    void enterCompareMode();
    void leaveCompareMode();
    void fitCompareModeAnimated(bool animated);
    void showQuickCompare(bool show);
    bool isQuickCompareShown() const { return _imageLayer && _imageLayer->zPosition > 0; }
    void _fitImageLayerToCompareAnimated(bool animated);
    void _fitPreviewLayerToCompareAnimated(bool animated);

    // ---- Turning and mirroring.
    // The crop tool's turn in degrees, clockwise on screen.
    double rotationAngle() const;
    void rotateImageForCropToAngle(double degrees, bool animated = false);
    // Sets the stored turn in radians directly (the trackpad's rotation), within one turn.
    void rotate(double radians);
    void flipHorizontalAnimated(bool animated);
    void flipVerticalAnimated(bool animated);
    bool isFlippedHorizontal() const { return _isFlippedHorizontal; }
    bool isFlippedVertical() const { return _isFlippedVertical; }
    bool haveChanges() const { return _haveChanges; }
    void cancelChangesForRotationTab();
    static double getValidatedRotationDegree(double degrees);
    double currentValidatedRotationDegree() const { return getValidatedRotationDegree(rotationAngle()); }
    // The transform the image layer shows the crop tool's turn and mirrors with.
    QTransform cropToolTransform() const;
    // Gives the canvas a picture that the owner turned (or mirrored) at full size: shown at once,
    // then fitted, with the turn animated from where it was.
    void setRotatedImage(const ImagePtr& image, double turnedByDegrees);

    // ---- The crop tool.
    bool isCropOn() const { return _isCropOn; }
    void setCropToolOn(bool on);
    QRectF cropFrame() const { return _cropFrame; }
    void setCropFrame(const QRectF& frame);
    // Resizes the crop about its centre to a size in pixels.
    void setCropSize(QSizeF pixels);
    void setProportionsConstrain(int index);
    int proportionsConstrain() const { return _proportionsConstrain; }
    QPointF proportionsConstrainAspect() const { return _proportionsConstrainAspect; }
    QString proportionsConstrainText() const { return _proportionsConstrainText; }
    QSizeF calc_constrained_size(const QSizeF& size) const;
    void setLtCornerPosition(QPointF p);
    void setRtCornerPosition(QPointF p);
    void setRbCornerPosition(QPointF p);
    void setLbCornerPosition(QPointF p);
    QRectF cornerRect(int index) const;
    uint64_t cropWidthInPixels() const;
    uint64_t cropHeightInPixels() const;
    // The size in pixels of the picture Apply makes now: the frame as Apply rounds it, cut to the
    // turned picture. The frame's own size while it misses the picture. The size label and the
    // delegate show this, so that what the user reads is what the crop makes.
    QSize cropResultSize() const;
    // The Apply button of the crop tool follows whether a crop changes anything.
    void validateCropButton();
    // True when the crop would be too large to make.
    bool isCanCrop() const;
    // What Apply bakes: the turn, mirrors and crop rectangle in pixels of the source.
    ImageTransformGeometry cropGeometry() const;
    // Bakes the turn, mirrors and crop into a new picture on a worker; `done` gets it on the main
    // thread once the canvas shows it (nothing when the crop came out empty). Answers false when
    // there is nothing to crop or a crop is already running.
    bool applyCrop(std::function<void(ImagePtr)> done);
    bool isCropRunning() const { return m_cropRunning; }
    // The enforced limits of the overlay (smallest and largest side), as its drawing applies them.
    void enforceCropLimits();
    // Sends the delegate the size Apply would make now.
    void showCropResultSize();

    // ---- Input.
    bool needsToShowOpenHand() const;
    void forceCustomCursorSet();
    void resetCursorRects();
    // The cursor the canvas shows at a point, after resetCursorRects.
    QCursor cursorAt(QPointF point) const;

    // ---- The layer tree, bottom to top (read by tests and by the other canvas tools).
    std::vector<QString> layerNames() const;
    const CanvasLayer* layerNamed(const QString& name) const;
    CanvasLayer* imageLayer();
    CanvasLayer* previewLayer() const { return _previewLayer.get(); }
    CanvasLayer* animationLayer() const { return _animationLayer.get(); }
    QSize correctedSize() const { return _correctedSize; }
    QSize correctedPreviewSize() const { return _correctedPreviewSize; }
    CanvasLayer* cropLayer() const { return _cropLayer.get(); }
    // The pre-scaled copies the source is drawn from.
    const ImagePyramid& imagePyramid() const { return m_pyramid; }
    // Whether the copies of a large picture are still being made on a worker (the picture shows
    // once they arrive).
    bool isPreparingImage() const { return m_pictureJob != nullptr; }
    // Pictures up to this many pixels are converted at once on the calling thread.
    static constexpr int64_t kImmediatePicturePixels = 2'000'000;
    double maxCropWidthHeight() const { return _maxCropWidthHeight; }
    bool isCrossFading() const;
    // Drops accepted from the delegate's MIME types.
    void registerForDraggedTypes(const QStringList& types);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    using LayerPtr = std::shared_ptr<CanvasLayer>;
    void _initilization();
    LayerPtr makeLayer(const QString& name, CanvasLayer::Content c);
    void insertBelow(const LayerPtr& layer, const LayerPtr& above);
    void insertAbove(const LayerPtr& layer, const LayerPtr& below);
    void addOnTop(const LayerPtr& layer);
    void removeLayer(const LayerPtr& layer);
    LayerPtr ensureImageLayer();
    LayerPtr makePreviewLayer();
    LayerPtr copyOfPreviewLayer(const QImage& contents);
    void fadeLayer(const LayerPtr& layer, qreal from, qreal to, std::function<void()> done);
    void stopFade();
    void installFittedPreview(const QImage& outgoing);
    QRectF centredTarget(double w, double h) const;
    void drawLayer(QPainter& p, const CanvasLayer& layer);
    void drawCropOverlay(QPainter& p);
    void toggleFlip(bool horizontal);
    void setLayerFrame(const LayerPtr& layer, const QRectF& frame);
    void settle();
    void stopLayout();
    QRectF limitedPan(QRectF frame) const;
    void cropPress(QPointF point);
    void cropDrag(QPointF point);
    void panDrag(QPointF point);
    void scheduleCursorRebuild();
    void nativeGesture(QNativeGestureEvent* e);
    void onDoubleClick();
    // Hands a press on the shown preview to the post-process delegate as an effect centre, in the
    // preview's own coordinates with the origin at its bottom left; answers whether it did.
    bool sendPreviewClick(QPointF point);
    bool m_centreDragging = false;

    QDImageViewDelegate* _delegate = nullptr;
    QDImageViewDataSource* m_dataSource = nullptr;
    QDImageViewPostProcessDelegate* m_postProcessDelegate = nullptr;
    ImagePtr _image;
    QImage _imageRef;
    ImagePtr _previewImage;
    QImage _previewImageRef;
    std::vector<LayerPtr> m_layers;
    LayerPtr _imageLayer;
    LayerPtr _previewLayer;
    LayerPtr _animationLayer;
    LayerPtr _cropLayer;
    QPointer<QVariantAnimation> m_fade;
    double m_scale = 1.0;
    bool m_autoCenterEnabled = true;
    bool m_isCompareMode = false;
    double _rightMargin = 0, _bottomMargin = 0;
    bool _isDisabled = false;
    bool _forceCustomCursor = false;
    bool _isCropOn = false;
    double _maxCropWidthHeight = 0;
    QSize _correctedSize, _correctedPreviewSize;
    QStringList m_dragTypes;
    class QTimer* m_delayedRedraw = nullptr;

    ImagePyramid m_pyramid;
    // The worker making the copies of the current large picture.
    std::shared_ptr<WorkerThread::State> m_pictureJob;
    void installPicture(ImagePyramid pyramid);
    std::vector<QPointer<QVariantAnimation>> m_layoutAnims;
    LayerPtr _activeLayer;
    int m_operation = Settled;
    double m_contentScale = 0;
    double _rotationAngle = 0;
    bool _isFlippedHorizontal = false, _isFlippedVertical = false, _haveChanges = false;
    bool _isGestureProcessed = false, _isRotationProcessed = false, _isZoomingProcessed = false;
    QRectF _cropFrame;
    QRectF _previousBoundsRect;
    int _cropDragCornerIndex = -1;
    QPointF _startCropPoint;
    bool m_cropDragging = false;
    int _proportionsConstrain = 0;
    QPointF _proportionsConstrainAspect;
    QString _proportionsConstrainText = QStringLiteral("?:?");
    QPointF clickPoint, _startDragPoint;
    bool m_panning = false;
    bool m_cropRunning = false;
    // The size last sent to the delegate's resolution fields.
    QSize m_cropSizeShown;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Cursor areas, first match wins.
    std::vector<std::pair<QRectF, QCursor>> m_cursorRects;
    QCursor _customCrosshairCursor, _customCropLeftCursor, _customCropRightCursor;
    class QTimer* m_cursorRebuild = nullptr;
};
