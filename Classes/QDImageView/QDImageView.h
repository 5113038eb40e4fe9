#pragma once
// The editor's canvas: the picture being edited with the processed preview over it, kept as a
// small tree of layers (frame, opacity, z order, transform, hidden) that this one widget paints.
// Previews arrive with a cross-fade.
#include "Additional/Controls/LVDropView.h"
#include "Graphics/Image.h"
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QDImageView;
class QVariantAnimation;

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
    // Applied about the frame's centre.
    QTransform transform;
    // The pixels of a Snapshot layer (the outgoing preview during a cross-fade).
    QImage snapshot;
};

class QDImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCrossFadeMs = 500;
    static constexpr double kFitMargin = 40;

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
    void setDisabled(bool on) { _isDisabled = on; }
    // The free area pictures are laid out in.
    QRectF extraVisibleRect() const;
    bool canZoomToFit() const;
    void zoomToFitAnimated(bool animated);
    void zoomToFitAnimated(bool animated, const std::function<void()>& completion);
    // The Apply button of the crop tool follows whether a crop is possible; without the crop tool
    // there is nothing to apply.
    void validateCropButton();

    // ---- The layer tree, bottom to top (read by tests and by the other canvas tools).
    std::vector<QString> layerNames() const;
    const CanvasLayer* layerNamed(const QString& name) const;
    CanvasLayer* imageLayer();
    CanvasLayer* previewLayer() const { return _previewLayer.get(); }
    CanvasLayer* animationLayer() const { return _animationLayer.get(); }
    QSize correctedSize() const { return _correctedSize; }
    QSize correctedPreviewSize() const { return _correctedPreviewSize; }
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
    void resetCursorRects() {}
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
};
