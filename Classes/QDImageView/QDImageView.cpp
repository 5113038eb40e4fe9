#include "QDImageView/QDImageView.h"
#include "CoreImage/SetAlphaKernel.h"
#include "UI/ImageConversion.h"
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

QDImageView::QDImageView(QWidget* parent)
    : QWidget(parent)
{
    _initilization();
}

QDImageView::~QDImageView()
{
    stopFade();
}

void QDImageView::_initilization()
{
    // The crop makes its result opaque with this kernel.
    SetAlphaKernel::registerOnce();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    ensureImageLayer();
    _isCropOn = false;
    m_isCompareMode = false;
    m_delayedRedraw = new QTimer(this);
    m_delayedRedraw->setSingleShot(true);
    m_delayedRedraw->setInterval(100);
    connect(m_delayedRedraw, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// ---- Layer tree.

QDImageView::LayerPtr QDImageView::makeLayer(const QString& name, CanvasLayer::Content c)
{
    auto l = std::make_shared<CanvasLayer>();
    l->name = name;
    l->content = c;
    return l;
}

void QDImageView::addOnTop(const LayerPtr& layer)
{
    removeLayer(layer);
    m_layers.push_back(layer);
}

void QDImageView::insertBelow(const LayerPtr& layer, const LayerPtr& above)
{
    removeLayer(layer);
    auto it = std::find(m_layers.begin(), m_layers.end(), above);
    m_layers.insert(it, layer);
}

void QDImageView::insertAbove(const LayerPtr& layer, const LayerPtr& below)
{
    removeLayer(layer);
    auto it = std::find(m_layers.begin(), m_layers.end(), below);
    if (it == m_layers.end()) m_layers.push_back(layer);
    else m_layers.insert(it + 1, layer);
}

void QDImageView::removeLayer(const LayerPtr& layer)
{
    m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), layer), m_layers.end());
}

QDImageView::LayerPtr QDImageView::ensureImageLayer()
{
    if (_imageLayer) return _imageLayer;
    _imageLayer = makeLayer("photo", CanvasLayer::Content::SourceImage);
    _imageLayer->frame = QRectF(0, 0, width(), height());
    if (_cropLayer) insertBelow(_imageLayer, _cropLayer);
    else addOnTop(_imageLayer);
    return _imageLayer;
}

CanvasLayer* QDImageView::imageLayer()
{
    return ensureImageLayer().get();
}

QDImageView::LayerPtr QDImageView::makePreviewLayer()
{
    auto l = makeLayer("previewLayer", CanvasLayer::Content::PreviewImage);
    l->frame = ensureImageLayer()->frame;
    if (_cropLayer) insertBelow(l, _cropLayer);
    else if (_animationLayer) insertBelow(l, _animationLayer);
    else addOnTop(l);
    return l;
}

QDImageView::LayerPtr QDImageView::copyOfPreviewLayer(const QImage& contents)
{
    auto l = makeLayer("animation", CanvasLayer::Content::Snapshot);
    l->frame = _previewLayer->frame;
    l->transform = _previewLayer->transform;
    l->snapshot = contents;
    l->opacity = 1.0;
    return l;
}

std::vector<QString> QDImageView::layerNames() const
{
    std::vector<QString> out;
    for (const auto& l : m_layers) out.push_back(l->name);
    return out;
}

const CanvasLayer* QDImageView::layerNamed(const QString& name) const
{
    for (const auto& l : m_layers)
        if (l->name == name) return l.get();
    return nullptr;
}

bool QDImageView::isCrossFading() const
{
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

void QDImageView::stopFade()
{
    if (m_fade) {
        QVariantAnimation* a = m_fade;
        m_fade = nullptr;
        a->disconnect(this);
        a->stop();
        a->deleteLater();
    }
}

void QDImageView::fadeLayer(const LayerPtr& layer, qreal from, qreal to, std::function<void()> done)
{
    stopFade();
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(kCrossFadeMs);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setStartValue(from);
    anim->setEndValue(to);
    layer->opacity = from;
    std::weak_ptr<CanvasLayer> weak = layer;
    connect(anim, &QVariantAnimation::valueChanged, this, [this, weak](const QVariant& v) {
        if (auto l = weak.lock()) l->opacity = v.toDouble();
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, [this, weak, to, anim, done = std::move(done)] {
        if (auto l = weak.lock()) l->opacity = to;
        if (m_fade == anim) m_fade = nullptr;
        anim->deleteLater();
        if (done) done();
        update();
    });
    m_fade = anim;
    anim->start();
}

// ---- Pictures.

void QDImageView::setImage(const ImagePtr& image)
{
    if (image == _image) return;
    _image = image;
    _imageRef = ImageConversion::toQImage(image);
    _correctedSize = _imageRef.isNull() ? QSize() : _imageRef.size();
    update();
    const float w = float(_correctedSize.width()), h = float(_correctedSize.height());
    _maxCropWidthHeight = std::round(std::sqrt(w * w + h * h));
}

void QDImageView::setImage(const ImagePtr& image, bool animated)
{
    (void)animated;
    if (image == _image) return;
    setImage(image);
    zoomToFitAnimated(false);
    validateCropButton();
}

void QDImageView::validateCropButton()
{
    if (_delegate && _isCropOn) _delegate->setStateForCropButton(true);
}

void QDImageView::setPreviewImage(const ImagePtr& image, bool animated)
{
    (void)animated;
    setPreviewImage(image);
}

void QDImageView::setPreviewImage(const ImagePtr& image)
{
    if (image == _previewImage) return;

    if (!image) {
        if (_previewLayer) {
            ensureImageLayer()->frame = _previewLayer->frame;
            removeLayer(_previewLayer);
            _previewLayer.reset();
        }
        _previewImage.reset();
        _previewImageRef = QImage();
        stopFade();
        if (_animationLayer) {
            removeLayer(_animationLayer);
            _animationLayer.reset();
        }
        update();
        resetCursorRects();
        return;
    }

    const QImage outgoing = _previewImageRef;
    if (m_isCompareMode && _previewLayer) {
        // A swap in place: the layout of the comparison stays, the old preview fades out over it.
        stopFade();
        if (_animationLayer) removeLayer(_animationLayer);
        _animationLayer = copyOfPreviewLayer(outgoing);
        const QPointF centre = _previewLayer->frame.center();
        removeLayer(_previewLayer);
        _previewLayer = makePreviewLayer();
        _previewLayer->frame.moveCenter(centre);
        _previewImage = image;
        _previewImageRef = ImageConversion::toQImage(image);
        insertAbove(_animationLayer, _previewLayer);
        resetCursorRects();
        auto anim = _animationLayer;
        fadeLayer(anim, 1.0, 0.0, [this, anim] {
            removeLayer(anim);
            if (_animationLayer == anim) _animationLayer.reset();
        });
        update();
        return;
    }

    _previewImage = image;
    _previewImageRef = ImageConversion::toQImage(image);
    _correctedPreviewSize = _previewImageRef.isNull() ? QSize() : _previewImageRef.size();
    zoomToFitAnimated(false, [this, outgoing] { installFittedPreview(outgoing); });
}

void QDImageView::installFittedPreview(const QImage& outgoing)
{
    stopFade();
    if (_animationLayer) {
        removeLayer(_animationLayer);
        _animationLayer.reset();
    }
    if (_previewLayer) {
        _animationLayer = copyOfPreviewLayer(outgoing);
        _animationLayer->opacity = 0;
        removeLayer(_previewLayer);
        _previewLayer.reset();
        addOnTop(_animationLayer);
    }
    _previewLayer = makePreviewLayer();
    resetCursorRects();
    if (_animationLayer) {
        auto anim = _animationLayer;
        fadeLayer(anim, 1.0, 0.0, [this, anim] {
            removeLayer(anim);
            if (_animationLayer == anim) _animationLayer.reset();
        });
    } else {
        fadeLayer(_previewLayer, 0.0, 1.0, nullptr);
    }
    _forceCustomCursor = false;
    if (_delegate) _delegate->compareModeIsReady(true);
    update();
}

QPointF QDImageView::previewCenter() const
{
    if (_previewLayer) return _previewLayer->frame.center();
    return _imageLayer ? _imageLayer->frame.center() : QPointF();
}

void QDImageView::commitChangesAnimated(bool)
{
    update();
}

void QDImageView::delayedSetNeedDisplayForImageLayer()
{
    m_delayedRedraw->start();
}

// ---- Layout.

void QDImageView::setScale(double s)
{
    if (s == m_scale) return;
    m_scale = s;
    if (_delegate) _delegate->imageScaleDidChange(s, this);
}

QRectF QDImageView::extraVisibleRect() const
{
    QRectF r(rect());
    r.setWidth(r.width() - _rightMargin);
    r.setHeight(r.height() - _bottomMargin);
    if (m_isCompareMode && m_dataSource) r.setHeight(r.height() - double(m_dataSource->appButtomContentViewHeight()));
    return r;
}

bool QDImageView::canZoomToFit() const
{
    if (!_image) return false;
    const QRectF R = extraVisibleRect();
    const double w = _image->size().width(), h = _image->size().height();
    const double aw = R.width() - kFitMargin, ah = R.height() - kFitMargin;
    const bool fits100 = ah >= h && aw >= w;
    if (_previewImage) return !fits100;
    if (fits100) return false;
    if (!m_autoCenterEnabled) return true;
    const double s = m_scale;
    if (aw > w * s && std::abs(ah - h * s) < 1) return false;
    if (h * s < ah && std::abs(aw - w * s) < 1) return false;
    return true;
}

QRectF QDImageView::centredTarget(double w, double h) const
{
    const QRectF R = extraVisibleRect();
    return QRectF(std::round(R.x() + R.width() / 2 - w / 2), std::round(R.y() + R.height() / 2 - h / 2), w, h);
}

void QDImageView::zoomToFitAnimated(bool animated)
{
    (void)animated;
    LayerPtr active = _previewLayer && _previewImage ? _previewLayer : ensureImageLayer();
    const QSize px = active == _previewLayer ? _correctedPreviewSize : _correctedSize;
    if (px.width() == 0 || px.height() == 0) return;
    m_autoCenterEnabled = true;
    const QRectF R = extraVisibleRect();
    const float sH = float((R.height() - kFitMargin) / px.height());
    const float sW = float((R.width() - kFitMargin) / px.width());
    const double s = (sH > 1 && sW > 1) ? 1.0 : double(std::min(sH, sW));
    setScale(s);
    const QRectF T = centredTarget(px.width() * s, px.height() * s);
    active->frame = T;
    if (active == _previewLayer && !m_isCompareMode) ensureImageLayer()->frame = T;
    update();
}

void QDImageView::zoomToFitAnimated(bool animated, const std::function<void()>& completion)
{
    (void)animated;
    LayerPtr active = _previewLayer ? _previewLayer : ensureImageLayer();
    QSizeF size0 = _previewImage ? _previewImage->size() : (_image ? _image->size() : QSizeF());
    if (size0.width() <= 0 || size0.height() <= 0) {
        if (completion) completion();
        return;
    }
    const QRectF R = extraVisibleRect();
    double sH = (R.height() - kFitMargin) / size0.height();
    double sW = (R.width() - kFitMargin) / size0.width();
    if (_previewImage && _image && !canZoomToFit()) {
        sW = _image->size().width() / size0.width();
        sH = _image->size().height() / size0.height();
    }
    double s;
    if (!_previewImage && sW >= 1 && sH >= 1) s = 1;
    else s = double(std::min(float(sW), float(sH)));
    setScale(s);
    active->transform = QTransform();
    const QRectF T = centredTarget(std::round(size0.width() * s), std::round(size0.height() * s));
    if (T != active->frame) {
        active->frame = T;
        if (active == _previewLayer && !m_isCompareMode) ensureImageLayer()->frame = T;
    }
    m_autoCenterEnabled = true;
    update();
    if (completion) completion();
}

void QDImageView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The picture stays centred and fitted while the window changes size.
    if (m_autoCenterEnabled && (_image || _previewImage)) {
        if (_previewImage) zoomToFitAnimated(false, nullptr);
        else zoomToFitAnimated(false);
    } else if (!_image) {
        ensureImageLayer()->frame = QRectF(rect());
    }
}

// ---- Drawing.

void QDImageView::drawLayer(QPainter& p, const CanvasLayer& layer)
{
    const QImage* img = nullptr;
    switch (layer.content) {
    case CanvasLayer::Content::SourceImage: img = &_imageRef; break;
    case CanvasLayer::Content::PreviewImage: img = &_previewImageRef; break;
    case CanvasLayer::Content::Snapshot: img = &layer.snapshot; break;
    default: return;
    }
    if (img->isNull() || layer.frame.isEmpty()) return;
    p.save();
    p.setOpacity(layer.opacity);
    if (!layer.transform.isIdentity()) {
        const QPointF c = layer.frame.center();
        p.translate(c);
        p.setTransform(layer.transform, true);
        p.translate(-c);
    }
    p.drawImage(layer.frame, *img);
    p.restore();
}

void QDImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The view's drop shadow, under whatever picture shows.
    const CanvasLayer* base = _previewLayer && !_previewImageRef.isNull() ? _previewLayer.get() : _imageLayer.get();
    if (base && !base->hidden && !(base == _imageLayer.get() && _imageRef.isNull()) && !base->frame.isEmpty()) {
        QRectF s = base->frame.translated(5, 5);
        for (int i = 3; i >= 1; --i) {
            QColor c(0, 0, 0, int(255 * 0.8 / (i + 1)));
            p.fillRect(s.adjusted(-i, -i, i, i), c);
        }
    }
    for (const auto& l : m_layers)
        if (!l->hidden && l->opacity > 0) drawLayer(p, *l);
}

// ---- Input.

void QDImageView::registerForDraggedTypes(const QStringList& types)
{
    m_dragTypes = types;
    setAcceptDrops(!types.isEmpty());
}

void QDImageView::dragEnterEvent(QDragEnterEvent* e)
{
    if (_delegate && _delegate->canReadDataFromPasteboard(e->mimeData()) && (e->possibleActions() & Qt::CopyAction)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void QDImageView::dragMoveEvent(QDragMoveEvent* e)
{
    if (_delegate && _delegate->canReadDataFromPasteboard(e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void QDImageView::dropEvent(QDropEvent* e)
{
    if (!_delegate || !_delegate->canReadDataFromPasteboard(e->mimeData())) {
        e->ignore();
        return;
    }
    _delegate->readDataFromPasteboard(e->mimeData());
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

bool QDImageView::sendPreviewClick(QPointF point)
{
    if (!_previewImage || !_previewLayer || _previewLayer->hidden || !m_dataSource || !m_postProcessDelegate) return false;
    if (!m_dataSource->needsToShowCrosshairCursor()) return false;
    const QRectF f = _previewLayer->frame;
    if (!f.contains(point)) return false;
    m_postProcessDelegate->previewClickedAtPoint(QPointF(point.x() - f.x(), f.bottom() - point.y()),
                                                 QRectF(0, 0, f.width(), f.height()));
    return true;
}

void QDImageView::mouseMoveEvent(QMouseEvent* e)
{
    const bool crosshair = _previewImage && m_dataSource && m_dataSource->needsToShowCrosshairCursor() &&
                           _previewLayer && _previewLayer->frame.contains(e->position());
    setCursor(crosshair ? Qt::CrossCursor : Qt::ArrowCursor);
    // Dragging keeps moving the centre; each new render replaces the one in flight.
    if (m_centreDragging && (e->buttons() & Qt::LeftButton) && !_isDisabled) {
        sendPreviewClick(e->position());
        e->accept();
        return;
    }
    QWidget::mouseMoveEvent(e);
}

void QDImageView::mouseReleaseEvent(QMouseEvent* e)
{
    m_centreDragging = false;
    QWidget::mouseReleaseEvent(e);
}

void QDImageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && !_isDisabled && sendPreviewClick(e->position())) {
        m_centreDragging = true;
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton && _delegate) {
        const bool onPicture = _imageLayer && _imageLayer->frame.contains(e->position());
        if (!onPicture) _delegate->showBackgroundPopUpFromPoint(e->position(), this);
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}
