/*
 * Shows a picture, an optional effect preview over it and a crop overlay as a stack of CanvasLayer
 * records in m_layers, which paintEvent draws by zPosition. setImage turns the source into an
 * ImagePyramid, on a worker when it is large, and setPreviewImage swaps previews with a
 * cross-fade. A left press is offered to the preview click first, then to the crop, then to
 * panning, and the flag set there steers the following moves. Changes of layers or mode call
 * resetCursorRects, whose areas decide the cursor. Widgets and layers are touched on the main
 * thread; the worker hands its result back through MainQueue.
 */
#include "QDImageView/QDImageView.h"
#include "Additional/NotificationNames.h"
#include "CoreImage/SetAlphaKernel.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "UI/DisplayColor.h"
#include "UI/ImageConversion.h"
#include "UI/ScrollInput.h"
#include "UI/SkinImage.h"
#include <QNativeGestureEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

QDImageView::QDImageView(QWidget* parent)
    : QWidget(parent)
{
    _initilization();
}

// Clearing the shared flag tells a result already queued by the worker that the view is gone, and
// the cancelled mark lets a running job stop at its next check.
QDImageView::~QDImageView()
{
    *m_alive = false;
    if (m_pictureJob) m_pictureJob->cancelled = true;
    stopFade();
    stopLayout();
}

namespace {
// The hot spot belongs to the artwork, so the standard cursor used when the artwork is missing
// keeps its own.
QCursor cursorFromArtwork(const QString& name, int hotX, int hotY, Qt::CursorShape fallback)
{
    const QImage art = SkinImage::named(name);
    if (art.isNull()) return QCursor(fallback);
    return QCursor(QPixmap::fromImage(art), hotX, hotY);
}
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
    // Starting a running single-shot timer begins its wait anew, so a burst of requests ends in
    // one repaint 100 ms after the last. The cursor timer below works the same way with 200 ms.
    m_delayedRedraw = new QTimer(this);
    m_delayedRedraw->setSingleShot(true);
    m_delayedRedraw->setInterval(100);
    connect(m_delayedRedraw, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_cursorRebuild = new QTimer(this);
    m_cursorRebuild->setSingleShot(true);
    m_cursorRebuild->setInterval(200);
    connect(m_cursorRebuild, &QTimer::timeout, this, &QDImageView::resetCursorRects);
    _customCrosshairCursor = cursorFromArtwork(QStringLiteral("target_cursor"), 19, 19, Qt::CrossCursor);
    _customCropLeftCursor = cursorFromArtwork(QStringLiteral("crop_resize_cursor_l"), 8, 8, Qt::SizeFDiagCursor);
    _customCropRightCursor = cursorFromArtwork(QStringLiteral("crop_resize_cursor_r"), 8, 8, Qt::SizeBDiagCursor);
    // Without tracking, Qt sends moves only while a button is down, and the cursor would not
    // follow the pointer over its areas.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    _previousBoundsRect = QRectF(rect());
}

// ---- Layer tree.

QDImageView::LayerPtr QDImageView::makeLayer(const QString& name, CanvasLayer::Content c)
{
    auto l = std::make_shared<CanvasLayer>();
    l->name = name;
    l->content = c;
    return l;
}

// Taking the layer out first keeps it from being listed twice; adding one that is already present
// just raises it.
void QDImageView::addOnTop(const LayerPtr& layer)
{
    removeLayer(layer);
    m_layers.push_back(layer);
}

// The position is looked up after the removal, because erasing would invalidate the iterator. If
// the reference layer is not in the list, the search gives the end and the layer goes on top.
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

// Creates the layer on first need, filling the view and below the crop overlay if there is one.
// Callers can therefore use the result without a null check.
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

// The new layer starts with the picture's frame and goes under the crop overlay or, without one,
// under an outgoing snapshot, so that the snapshot can fade away over it.
QDImageView::LayerPtr QDImageView::makePreviewLayer()
{
    auto l = makeLayer("previewLayer", CanvasLayer::Content::PreviewImage);
    l->frame = ensureImageLayer()->frame;
    if (_cropLayer) insertBelow(l, _cropLayer);
    else if (_animationLayer) insertBelow(l, _animationLayer);
    else addOnTop(l);
    return l;
}

// Needs an existing preview layer. The snapshot holds its own QImage, so it goes on showing the
// old pixels after _previewImageRef is replaced.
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

// Disconnecting first means the finished handler does not run for a stopped fade, and neither does
// its done callback. Whoever stops a fade must therefore remove the snapshot layer itself.
// deleteLater allows this to be called from one of the animation's own signals.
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

// One fade runs at a time; starting another drops the current one. The handlers hold the layer
// weakly, so a fade does not keep a removed layer alive.
void QDImageView::fadeLayer(const LayerPtr& layer, qreal from, qreal to, std::function<void()> done)
{
    stopFade();
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(kCrossFadeMs);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setStartValue(from);
    anim->setEndValue(to);
    // Set at once, so that a paint before the first animation step already has the starting
    // opacity.
    layer->opacity = from;
    std::weak_ptr<CanvasLayer> weak = layer;
    connect(anim, &QVariantAnimation::valueChanged, this, [this, weak](const QVariant& v) {
        if (auto l = weak.lock()) l->opacity = v.toDouble();
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, [this, weak, to, anim, done = std::move(done)] {
        if (auto l = weak.lock()) l->opacity = to;
        // Cleared before done is called, so a new fade started from the callback is not taken for
        // this one and forgotten.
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
    // Compared by pointer: setting the same picture object again costs nothing, even if its pixels
    // have changed meanwhile.
    if (image == _image) return;
    _image = image;
    _correctedSize = image ? QSize(image->pixelWidth(), image->pixelHeight()) : QSize();
    const float w = float(_correctedSize.width()), h = float(_correctedSize.height());
    // The diagonal: a picture of 3000 × 4000 gives 5000.
    _maxCropWidthHeight = std::round(std::sqrt(w * w + h * h));
    // An older job must not install its copies over the new picture. It is marked so that it stops
    // early, and dropping the pointer makes its result fail the identity test below.
    if (m_pictureJob) m_pictureJob->cancelled = true;
    m_pictureJob.reset();
    // Made once per picture, so that no zoom or pan scales the full-size picture again. For a
    // large picture the conversion and the halved copies take a good part of a second: they are
    // made on a worker, and the window goes on meanwhile.
    // Drawn in the screen's colours; the picture keeps its own values.
    const DisplayColor::TransformPtr colours = DisplayColor::pictureTransform();
    // The product is taken in 64 bits, as 50000 × 50000 would overflow an int. A null picture also
    // takes this direct path.
    if (!image || int64_t(image->pixelWidth()) * image->pixelHeight() <= kImmediatePicturePixels) {
        QImage pixels = ImageConversion::toQImage(image);
        DisplayColor::convert(colours, pixels);
        installPicture(ImagePyramid(std::move(pixels)));
        return;
    }
    // Until the copies arrive the picture is drawn from a reduced copy made at once, about the
    // size the view shows it: an effect just applied shows its result, never the picture it
    // replaced. Reading a few samples of each block keeps that to a few hundredths of a second
    // even for the largest pictures.
    // A view not laid out yet counts as a small window.
    const double dpr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    const QSize shown(std::max(1024, int(width() * dpr)), std::max(768, int(height() * dpr)));
    QImage standIn = ImageConversion::toQImageReduced(image.get(), shown);
    DisplayColor::convert(colours, standIn);
    // A picture not twice the view's size is not reduced: its copy is the real one.
    const bool whole = standIn.size() == _correctedSize;
    installPicture(ImagePyramid(std::move(standIn)));
    if (whole) return;
    // The weak pointer lets the queued result find out whether the view still exists. The job
    // captures the picture and the colour transform by value and reads no member of the view while
    // converting.
    std::weak_ptr<bool> alive = m_alive;
    m_pictureJob = WorkerThread::start([this, image, alive, colours] {
        WorkerThread::State* self = WorkerThread::current();
        QImage pixels = ImageConversion::toQImage(image);
        // Cancelling is cooperative: the flag is looked at after the conversion and again after
        // the copies are built, so a step already begun runs to its end.
        if (self && self->cancelled) return;
        DisplayColor::convert(colours, pixels);
        ImagePyramid pyramid(std::move(pixels));
        if (self && self->cancelled) return;
        // Members are read on the main thread, and after the alive test, which therefore has to
        // stand first in the condition. The self pointer is compared here and not dereferenced.
        MainQueue::async([this, image, alive, self, pyramid = std::move(pyramid)]() mutable {
            // Only the job of the picture still shown installs its copies.
            const auto a = alive.lock();
            if (!a || !*a || !m_pictureJob || m_pictureJob.get() != self || _image != image) return;
            m_pictureJob.reset();
            installPicture(std::move(pyramid));
        });
    });
}

void QDImageView::installPicture(ImagePyramid pyramid)
{
    m_pyramid = std::move(pyramid);
    _imageRef = m_pyramid.base();
    update();
}

void QDImageView::setImage(const ImagePtr& image, bool animated)
{
    (void)animated;
    // Repeats the test of setImage because that one returns silently; without it, setting the same
    // picture again would throw away the user's zoom.
    if (image == _image) return;
    setImage(image);
    zoomToFitAnimated(false);
    validateCropButton();
}

void QDImageView::setPreviewImage(const ImagePtr& image, bool animated)
{
    (void)animated;
    setPreviewImage(image);
}

// Takes one of three ways: a null image removes the preview, a new one during comparison is
// swapped where the old one stands, and otherwise the view is fitted first and the layers are
// exchanged in installFittedPreview.
void QDImageView::setPreviewImage(const ImagePtr& image)
{
    if (image == _previewImage) return;

    if (!image) {
        if (_previewLayer) {
            // The picture takes over the preview's frame, so it appears at the same place and size
            // when the preview goes.
            ensureImageLayer()->frame = _previewLayer->frame;
            removeLayer(_previewLayer);
            _previewLayer.reset();
        }
        _previewImage.reset();
        _previewImageRef = QImage();
        // A stopped fade does not clean up after itself, so its snapshot layer is removed here.
        stopFade();
        if (_animationLayer) {
            removeLayer(_animationLayer);
            _animationLayer.reset();
        }
        update();
        resetCursorRects();
        return;
    }

    // Kept before _previewImageRef is overwritten; the fade needs the old pixels.
    const QImage outgoing = _previewImageRef;
    if (m_isCompareMode && _previewLayer) {
        // A swap in place: the layout of the comparison stays, the old preview fades out over it.
        stopFade();
        // A snapshot left by the fade just stopped would otherwise stay in the list.
        if (_animationLayer) removeLayer(_animationLayer);
        _animationLayer = copyOfPreviewLayer(outgoing);
        const QPointF centre = _previewLayer->frame.center();
        removeLayer(_previewLayer);
        _previewLayer = makePreviewLayer();
        // makePreviewLayer starts from the source picture's frame; moving the centre puts the new
        // preview where the old one stood.
        _previewLayer->frame.moveCenter(centre);
        _previewImage = image;
        _previewImageRef = ImageConversion::toQImage(image);
        DisplayColor::toScreen(_previewImageRef);
        // The snapshot was not in the list until now. Placing it directly above the new preview
        // lets the fade uncover that preview.
        insertAbove(_animationLayer, _previewLayer);
        resetCursorRects();
        auto anim = _animationLayer;
        // The layer is captured by value and compared at the end, so that a later snapshot in
        // _animationLayer is not dropped by mistake.
        fadeLayer(anim, 1.0, 0.0, [this, anim] {
            removeLayer(anim);
            if (_animationLayer == anim) _animationLayer.reset();
        });
        update();
        return;
    }

    _previewImage = image;
    _previewImageRef = ImageConversion::toQImage(image);
    DisplayColor::toScreen(_previewImageRef);
    _correctedPreviewSize = _previewImageRef.isNull() ? QSize() : _previewImageRef.size();
    // The layers are exchanged in the callback given to the fit, where the new preview layer takes
    // the frame the source picture then has.
    zoomToFitAnimated(false, [this, outgoing] { installFittedPreview(outgoing); });
}

// Replacing a preview fades the old one out over the new; a first preview has nothing to cover it
// and fades in over the source picture instead.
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
        // The snapshot must be listed before makePreviewLayer runs, since without a crop overlay
        // that method inserts the new preview directly below it.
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
    // Told once the layers are in place, while the fade may still be running.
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

// Each call restarts the 100 ms wait, so a run of calls repaints after it pauses.
void QDImageView::delayedSetNeedDisplayForImageLayer()
{
    m_delayedRedraw->start();
}

void QDImageView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The crop overlay covers the whole view, whatever the picture's frame is.
    if (_cropLayer) _cropLayer->frame = QRectF(rect());
    // A fitted picture stays fitted; a zoomed or panned one keeps its size and follows the middle.
    if (m_isCompareMode && _image) {
        fitCompareModeAnimated(false);
    } else if (m_autoCenterEnabled && (_image || _previewImage)) {
        if (_previewImage) zoomToFitAnimated(false, nullptr);
        else zoomToFitAnimated(false);
    } else if (_image) {
        centerImageAnimated(false);
        // This branch is reached with the flag already false. Setting it again after the centring
        // makes sure the next resize also centres instead of fitting.
        m_autoCenterEnabled = false;
    } else {
        ensureImageLayer()->frame = QRectF(rect());
    }
    _previousBoundsRect = QRectF(rect());
}

// ---- Drawing.

void QDImageView::drawLayer(QPainter& p, const CanvasLayer& layer)
{
    if (layer.content == CanvasLayer::Content::Crop) {
        // The limits apply as the overlay is drawn, as typed sizes arrive between drawings.
        enforceCropLimits();
        drawCropOverlay(p);
        return;
    }
    // The layer's content kind selects the pixels, so the source and preview layers show a
    // replaced image without being updated themselves. Other kinds draw nothing.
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
    const bool turned = !layer.transform.isIdentity();
    // Moves the origin to the frame's centre, applies the layer's transform on top of the current
    // one and moves back, so the picture turns about its own middle.
    if (turned) {
        const QPointF c = layer.frame.center();
        p.translate(c);
        p.setTransform(layer.transform, true);
        p.translate(-c);
    }
    // The pyramid gets the view's rectangle as the visible part. For a turned layer that rectangle
    // would be in the wrong coordinates, so an empty one is passed.
    if (layer.content == CanvasLayer::Content::SourceImage && !m_pyramid.isNull())
        m_pyramid.draw(p, layer.frame, turned ? QRectF() : QRectF(rect()));
    else
        p.drawImage(layer.frame, *img);
    p.restore();
}

void QDImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The view's drop shadow, under whatever picture shows.
    const CanvasLayer* base = _previewLayer && !_previewImageRef.isNull() ? _previewLayer.get() : _imageLayer.get();
    // No shadow without a visible picture: a hidden layer, an absent source image or an empty
    // frame leaves it out.
    if (base && !base->hidden && !(base == _imageLayer.get() && _imageRef.isNull()) && !base->frame.isEmpty()) {
        p.save();
        if (!base->transform.isIdentity()) {
            const QPointF c = base->frame.center();
            p.translate(c);
            p.setTransform(base->transform, true);
            p.translate(-c);
        }
        QRectF s = base->frame.translated(5, 5);
        // Only around the picture: where the picture is transparent (the corners a straightened
        // crop leaves) the shadow would show through as dark wedges.
        QPainterPath picture;
        picture.addRect(base->frame);
        // The widest ring comes first and is the faintest: the alpha is 204 / 4 = 51 at three
        // pixels, then 68, then 102. Overlapping, they darken towards the picture and give a soft
        // edge.
        for (int i = 3; i >= 1; --i) {
            QColor c(0, 0, 0, int(255 * 0.8 / (i + 1)));
            QPainterPath shadow;
            shadow.addRect(s.adjusted(-i, -i, i, i));
            p.fillPath(shadow.subtracted(picture), c);
        }
        p.restore();
    }
    std::vector<const CanvasLayer*> order;
    for (const auto& l : m_layers) order.push_back(l.get());
    // A stable sort keeps the order of m_layers among equal zPosition values, which the insert
    // methods rely on. It works on a copy of the pointers, so the list itself is unchanged.
    std::stable_sort(order.begin(), order.end(), [](const CanvasLayer* a, const CanvasLayer* b) { return a->zPosition < b->zPosition; });
    for (const CanvasLayer* l : order)
        if (!l->hidden && l->opacity > 0) drawLayer(p, *l);
}

// ---- Input.

void QDImageView::registerForDraggedTypes(const QStringList& types)
{
    m_dragTypes = types;
    // An empty list turns dropping off. Whether particular data is accepted is asked of the
    // delegate in the drag handlers.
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
    // Asked again at the drop itself, before the data is read.
    if (!_delegate || !_delegate->canReadDataFromPasteboard(e->mimeData())) {
        e->ignore();
        return;
    }
    _delegate->readDataFromPasteboard(e->mimeData());
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

// Returns true when the click was passed on, which tells the press handler to do nothing else with
// it. The point is given from the bottom left: for a frame at (100, 50) of 400 × 300, a click at
// (150, 100) becomes x = 50, y = 350 - 100 = 250.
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

void QDImageView::setDisabled(bool on)
{
    _isDisabled = on;
    resetCursorRects();
}

// The hand is offered when dragging would move the plain picture: no preview, no comparison, and a
// picture present.
bool QDImageView::needsToShowOpenHand() const
{
    return !_previewImage && !m_isCompareMode && _image;
}

void QDImageView::forceCustomCursorSet()
{
    _forceCustomCursor = true;
    resetCursorRects();
}

void QDImageView::scheduleCursorRebuild()
{
    m_cursorRebuild->start();
}

void QDImageView::resetCursorRects()
{
    // The list is rebuilt from nothing. While the view is disabled it stays empty, and cursorAt
    // then answers with the arrow.
    m_cursorRects.clear();
    if (!_isDisabled) {
        const bool crosshair = (_previewImage && m_dataSource && m_dataSource->needsToShowCrosshairCursor()) || _forceCustomCursor;
        // Later areas are looked up first: corners over the crosshair over the hand.
        const QRectF R = extraVisibleRect();
        if (needsToShowOpenHand()) {
            QRectF r = ensureImageLayer()->frame;
            const double Bh = m_dataSource ? double(m_dataSource->appButtomContentViewHeight()) : 0;
            // The strip along the bottom spans the whole canvas; the hand stops above it.
            const QRectF strip(0, height() - Bh, width(), Bh);
            if (_isCropOn) r.setBottom(std::min(r.bottom(), height() - Bh));
            else if (R.height() < r.height()) r = R;
            // In a view 800 high with a 120 high strip, a hand area reaching below 680 is cut off
            // at 680. Without a data source the strip is empty and intersects nothing.
            if (r.intersects(strip)) r.setBottom(strip.top());
            m_cursorRects.emplace_back(r, QCursor(Qt::OpenHandCursor));
        } else if (cursor().shape() != Qt::ClosedHandCursor && !m_isCompareMode) {
            m_cursorRects.emplace_back(R, QCursor(Qt::ArrowCursor));
        }
        if (crosshair && _previewLayer) m_cursorRects.emplace_back(_previewLayer->frame, _customCrosshairCursor);
        if (_isCropOn) {
            // Opposite corners share a diagonal, so 0 and 2 take one cursor and 1 and 3 the other.
            m_cursorRects.emplace_back(cornerRect(0), _customCropLeftCursor);
            m_cursorRects.emplace_back(cornerRect(2), _customCropLeftCursor);
            m_cursorRects.emplace_back(cornerRect(1), _customCropRightCursor);
            m_cursorRects.emplace_back(cornerRect(3), _customCropRightCursor);
        }
    }
    // Applied at once, because the pointer may be resting and no mouse move would come to update
    // it.
    if (underMouse()) setCursor(cursorAt(mapFromGlobal(QCursor::pos())));
}

QCursor QDImageView::cursorAt(QPointF point) const
{
    // Searched from the back, so the area added last wins where several overlap.
    for (auto it = m_cursorRects.rbegin(); it != m_cursorRects.rend(); ++it)
        if (it->first.contains(point)) return it->second;
    return QCursor(Qt::ArrowCursor);
}

void QDImageView::mouseMoveEvent(QMouseEvent* e)
{
    // Accepted rather than ignored, so the move does not travel on to the parent widget.
    if (_isDisabled) {
        e->accept();
        return;
    }
    const QPointF pos = e->position();
    if (!(e->buttons() & Qt::LeftButton)) {
        setCursor(cursorAt(pos));
        QWidget::mouseMoveEvent(e);
        return;
    }
    // Dragging keeps moving the centre; each new render replaces the one in flight.
    if (m_centreDragging) {
        sendPreviewClick(pos);
    } else if (_isCropOn && m_cropDragging) {
        cropDrag(pos);
    } else if (m_panning) {
        panDrag(pos);
    }
    validateCropButton();
    e->accept();
}

void QDImageView::mouseReleaseEvent(QMouseEvent* e)
{
    // The drag state is cleared before the early return, so a view disabled in the middle of a
    // drag does not resume it later.
    m_centreDragging = false;
    m_cropDragging = false;
    m_panning = false;
    _cropDragCornerIndex = -1;
    if (_isDisabled || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    if (_delegate) _delegate->imageScaleDidChange(m_scale, this);
    resetCursorRects();
    setCursor(cursorAt(e->position()));
    e->accept();
}

void QDImageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        // Works while disabled too: the background can be chosen over a dialog's dimming.
        const bool onPicture = _imageLayer && _imageLayer->frame.contains(e->position());
        if (!onPicture && _delegate) _delegate->showBackgroundPopUpFromPoint(e->position(), this);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton || _isDisabled) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    clickPoint = e->position();
    // The order sets the priority: a click the preview takes does not start a crop or a pan, and
    // crop mode keeps presses from panning.
    if (sendPreviewClick(clickPoint)) {
        m_centreDragging = true;
        return;
    }
    if (_isCropOn) {
        cropPress(clickPoint);
        return;
    }
    // From here on the user has placed the picture, so a resize centres it instead of fitting it.
    m_autoCenterEnabled = false;
    // With Control held, a press on a preview ends here; otherwise the picture is centred and the
    // press goes on to start a pan.
    if (e->modifiers() & Qt::ControlModifier) {
        if (_previewImage) return;
        centerImageAnimated(true);
    }
    // Read after the centring call, as the pan has to start from where the frame is then.
    _startDragPoint = ensureImageLayer()->frame.topLeft();
    m_panning = true;
    if (needsToShowOpenHand() && cursor().shape() == Qt::OpenHandCursor) setCursor(Qt::ClosedHandCursor);
    else if (!(m_dataSource && m_dataSource->needsToShowCrosshairCursor())) setCursor(Qt::ArrowCursor);
}

void QDImageView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || _isDisabled) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    e->accept();
    onDoubleClick();
}

void QDImageView::onDoubleClick()
{
    // The lower-case copy serves the comparison, while the delegate receives the setting as
    // stored. A missing or unknown setting does nothing.
    const QString raw = UserDefaults::standard().stringForKey(QStringLiteral("k_Double_Click_Action"));
    const QString action = raw.toLower();
    const auto fit = [this] {
        zoomToFitAnimated(true);
        commitChangesAnimated(false);
    };
    if (action == QLatin1String("image fit to screen")) {
        fit();
    } else if (action == QLatin1String("hide bottom menu")) {
        // Without a delegate the effects strip is assumed. In tools other than the two tested
        // below, the double click fits the picture instead.
        const QuillmereTool tool = _delegate ? _delegate->currentMainTool() : QuillmereTool::EffectsStrip;
        if (tool == QuillmereTool::EffectsStrip || tool == QuillmereTool::EffectPanel) {
            if (m_postProcessDelegate) m_postProcessDelegate->previewDoubleClickedWithActionString(raw);
        } else {
            fit();
        }
    }
}

bool QDImageView::event(QEvent* e)
{
    if (e->type() == QEvent::NativeGesture) {
        nativeGesture(static_cast<QNativeGestureEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

// Whichever of zoom and rotation is recognised first holds the gesture until it ends: each sets a
// flag that makes the other be skipped, so a pinch with a slight twist does not turn the picture.
void QDImageView::nativeGesture(QNativeGestureEvent* e)
{
    switch (e->gestureType()) {
    case Qt::BeginNativeGesture:
        _isGestureProcessed = true;
        break;
    case Qt::EndNativeGesture:
        validateCropButton();
        if (_isRotationProcessed && !_isCropOn && _delegate) _delegate->finalizeRotationGesture();
        // The flags are cleared after the rotation test above, which still needs its own.
        _isRotationProcessed = _isZoomingProcessed = _isGestureProcessed = false;
        break;
    case Qt::ZoomNativeGesture: {
        if (_isRotationProcessed) break;
        _isZoomingProcessed = true;
        // Just the sign of the pinch counts; each event changes the zoom by the fixed kPinchStep.
        const int d = ScrollInput::pinchDirection(*e);
        if (d > 0) zoomInAnimated(false, double(kPinchStep));
        else if (d < 0) zoomOutAnimated(false, double(kPinchStep));
        validateCropButton();
        break;
    }
    case Qt::RotateNativeGesture:
        // Turning belongs to crop mode; elsewhere the event is used up without effect.
        if (_isZoomingProcessed || !_isCropOn) break;
        _isRotationProcessed = true;
        // Forty degrees of finger turn make one radian of picture turn.
        rotate(_rotationAngle + e->value() / 40.0);
        validateCropButton();
        // Posted after the turn, so that an observer reading the angle gets the new one.
        NotificationCenter::defaultCenter().postNotification(kAngleDegreesChanged);
        break;
    default:
        break;
    }
}
