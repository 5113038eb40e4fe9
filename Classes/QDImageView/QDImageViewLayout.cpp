// Where the canvas puts its pictures: the free area, fitting with a margin, zoom steps with their
// caps, actual size, re-centring, panning within limits, and the side-by-side comparison. Every
// move goes through one layout step that moves the active layer at once or over 0.2 s.
#include "QDImageView/QDImageView.h"
#include "UI/ScrollInput.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
// One over the square root of two, so two steps out halve the scale.
constexpr double kZoomOutStep = 0.7071068;
// In canvas points: zooming out is offered while at least one side of the picture is longer than
// this.
constexpr double kMinZoomedSide = 300;

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}
}

double QDImageView::contentScale() const
{
    // A value set explicitly goes first. Otherwise the screen's ratio is reduced to 1 or 2: a
    // ratio of 1.5 counts as 1, a ratio of 3 as 2, and without a screen it is 1.
    if (m_contentScale > 0) return m_contentScale;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double r = s ? s->devicePixelRatio() : 1.0;
    return r >= 2 ? 2.0 : 1.0;
}

// The part of the canvas not covered by the margins, always starting at the top left. It shrinks
// to zero and never below, so the fitting code meets an empty area rather than a negative one.
QRectF QDImageView::extraVisibleRect() const
{
    QRectF r(rect());
    r.setWidth(std::max(0.0, r.width() - _rightMargin));
    r.setHeight(std::max(0.0, r.height() - _bottomMargin));
    if (m_isCompareMode && m_dataSource)
        r.setHeight(std::max(0.0, r.height() - double(m_dataSource->appButtomContentViewHeight())));
    return r;
}

// Stores the scale and tells the delegate, but does not resize the picture: callers compute the
// matching frame and lay it out themselves. Zero, negative, infinite and NaN values are ignored,
// and the same value again sends no message.
void QDImageView::setScale(double s)
{
    if (s == m_scale || !std::isfinite(s) || s <= 0) return;
    if (_isCropOn && _cropLayer) update();
    m_scale = s;
    if (_delegate) _delegate->imageScaleDidChange(s, this);
}

// ---- The layout step.

bool QDImageView::isLayoutAnimating() const
{
    for (const auto& a : m_layoutAnims)
        if (a && a->state() == QAbstractAnimation::Running) return true;
    return false;
}

void QDImageView::stopLayout()
{
    // The list is emptied first and each animation is disconnected before it stops, so neither of
    // its handlers runs any more. The completion of an interrupted layout is therefore never
    // called, and the layer stays at the frame it had reached.
    auto anims = std::move(m_layoutAnims);
    m_layoutAnims.clear();
    for (auto& a : anims) {
        if (!a) continue;
        a->disconnect(this);
        a->stop();
        a->deleteLater();
    }
}

void QDImageView::setLayerFrame(const LayerPtr& layer, const QRectF& frame)
{
    if (layer) layer->frame = frame;
}

void QDImageView::handleLayerZoomSetAnimated(bool animated, const QRectF& target)
{
    // The usual ending of a layout. After an animated one with the crop tool open, the crop frame
    // is put around the whole picture again; a layout at once leaves the crop frame alone.
    handleLayerZoomSetAnimated(animated, target, [this, animated] {
        settle();
        if (animated && _isCropOn) setCropFrame(ensureImageLayer()->frame);
    });
}

// Moves the active layer to the target, so callers set _activeLayer and the scale before calling
// it. Without animation the completion runs before this returns; otherwise it runs when the
// animation ends, unless stopLayout() cuts it short.
void QDImageView::handleLayerZoomSetAnimated(bool animated, const QRectF& target, const std::function<void()>& completion)
{
    LayerPtr active = _activeLayer ? _activeLayer : ensureImageLayer();
    // Outside the comparison the preview lies over the source picture, so the source's layer is
    // taken along to the same frame and is in place when it is shown.
    const bool follow = !m_isCompareMode && active == _previewLayer;
    if (!animated) {
        // A layout at once replaces whatever was moving these layers.
        stopLayout();
        setLayerFrame(active, target);
        if (follow) setLayerFrame(ensureImageLayer(), target);
        update();
        if (completion) completion();
        return;
    }
    // Outside the comparison one layout moves the pictures at a time; the comparison moves its
    // two halves side by side.
    if (!m_isCompareMode) stopLayout();
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(kLayoutMs);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Read after the previous layout was stopped, so a new move continues from where the layers
    // are now instead of jumping.
    const QRectF from = active->frame;
    const QRectF imageFrom = ensureImageLayer()->frame;
    // Weak, because a layer can be removed while it is moving, as applyCrop() does. The animation
    // then skips it instead of keeping it alive.
    std::weak_ptr<CanvasLayer> weak = active, image = _imageLayer;
    connect(anim, &QVariantAnimation::valueChanged, this, [this, weak, image, from, imageFrom, target, follow](const QVariant& v) {
        const double t = v.toDouble();
        if (auto l = weak.lock()) l->frame = lerp(from, target, t);
        if (follow)
            if (auto i = image.lock()) i->frame = lerp(imageFrom, target, t);
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, [this, anim, weak, image, target, follow, completion] {
        // Sets the exact target, so the final frame does not depend on interpolated values. Later
        // tests compare the frame with a target to decide whether a layout is needed.
        if (auto l = weak.lock()) l->frame = target;
        if (follow)
            if (auto i = image.lock()) i->frame = target;
        // Taken off the list before the completion runs, so isLayoutAnimating() no longer counts
        // this one and the completion can start another layout.
        m_layoutAnims.erase(std::remove(m_layoutAnims.begin(), m_layoutAnims.end(), anim), m_layoutAnims.end());
        anim->deleteLater();
        update();
        if (completion) completion();
    });
    m_layoutAnims.push_back(anim);
    anim->start();
}

void QDImageView::settle()
{
    if (m_operation == LeavingCompare) {
        m_operation = Settled;
    } else if (m_operation == ZoomOut) {
        // Cleared before the check, because the check may start a layout that ends in settle()
        // again; that second call must not find ZoomOut still set.
        m_operation = Settled;
        _moveImageInContent();
    }
    scheduleCursorRebuild();
}

// Only the position is rounded to whole points; the size is kept, as it has to match the scale.
// With 1000 points free, a width of 301 gives x = 349.5, which becomes 350.
QRectF QDImageView::centredTarget(double w, double h) const
{
    const QRectF R = extraVisibleRect();
    return QRectF(std::round(R.x() + R.width() / 2 - w / 2), std::round(R.y() + R.height() / 2 - h / 2), w, h);
}

// ---- Fitting.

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
    if (_rotationAngle != 0) return true;
    const double s = m_scale;
    // Already fitted means one side is within a point of the room available and the other has
    // space left. With 900 by 700 available, a picture of 2000 by 1000 at 0.45 measures 900 by
    // 450, so there is nothing to do.
    if (aw > w * s && std::abs(ah - h * s) < 1) return false;
    if (h * s < ah && std::abs(aw - w * s) < 1) return false;
    if (std::abs(aw - w * s) < 1 && std::abs(ah - h * s) < 1) return false;
    return true;
}

void QDImageView::zoomToFitAnimated(bool animated)
{
    if (m_isCompareMode) {
        // The comparison has its own fitting and is animated whatever the caller asked for.
        fitCompareModeAnimated(true);
        return;
    }
    LayerPtr active = _previewLayer && _previewImage ? _previewLayer : ensureImageLayer();
    const QSize px = active == _previewLayer ? _correctedPreviewSize : _correctedSize;
    if (px.width() <= 0 || px.height() <= 0) return;
    _activeLayer = active;
    // The turned picture's bounding box is what has to fit, so a square at 45 degrees fits by
    // its diagonal rather than by a turned vector that can be zero wide.
    const double theta = _rotationAngle;
    // Absolute values, because a side's extent does not depend on the direction of the turn. A
    // picture of 1000 by 500 at 90 degrees needs 500 by 1000, and a square of 1000 at 45 degrees
    // needs about 1414 each way.
    const double c = std::abs(std::cos(theta)), s = std::abs(std::sin(theta));
    const double Wr = px.width() * c + px.height() * s, Hr = px.width() * s + px.height() * c;
    m_autoCenterEnabled = true;
    const QRectF R = extraVisibleRect();
    const float sH = float((R.height() - kFitMargin) / Hr);
    const float sW = float((R.width() - kFitMargin) / Wr);
    // A picture with room to spare stays at 1. A canvas smaller than the margin would give a
    // negative scale; it is raised to zero and ends the call below.
    const double scale = (sH > 1 && sW > 1) ? 1.0 : std::max(0.0, double(std::min(sH, sW)));
    if (scale <= 0) return;
    setScale(scale);
    // The frame takes the unturned size. The turn is in the layer's transform, so using the turned
    // box here would count it twice.
    const QRectF T = centredTarget(px.width() * scale, px.height() * scale);
    if (T != active->frame) handleLayerZoomSetAnimated(animated, T);
    else if (active == _previewLayer) ensureImageLayer()->frame = T;
    // The crop frame follows where the picture goes, not where it is on the way there.
    if (_proportionsConstrain == 0 || _proportionsConstrain == 8) setCropFrame(T);
    update();
}

// This version fits the picture upright and drops a turn that is shown. Each way out runs the
// completion, also when there is nothing to fit, so a caller may rely on it unless the animation
// is stopped early.
void QDImageView::zoomToFitAnimated(bool animated, const std::function<void()>& completion)
{
    LayerPtr active = _previewLayer ? _previewLayer : ensureImageLayer();
    QSizeF size0 = _previewImage ? _previewImage->size() : (_image ? _image->size() : QSizeF());
    if (size0.width() <= 0 || size0.height() <= 0) {
        if (completion) completion();
        return;
    }
    const QRectF R = extraVisibleRect();
    double sH = (R.height() - kFitMargin) / size0.height();
    double sW = (R.width() - kFitMargin) / size0.width();
    // The source fits at 100 percent here, so the preview is scaled to cover the same area. A
    // preview of 800 by 600 for a source of 400 by 300 gets 0.5 and shows at 400 by 300.
    if (_previewImage && _image && !canZoomToFit()) {
        sW = _image->size().width() / size0.width();
        sH = _image->size().height() / size0.height();
    }
    double s;
    // Only the source is held at 1. A preview may be enlarged, since it can have fewer pixels than
    // the picture it stands for.
    if (!_previewImage && sW >= 1 && sH >= 1) s = 1;
    else s = double(std::min(float(sW), float(sH)));
    if (s <= 0) {
        if (completion) completion();
        return;
    }
    setScale(s);
    // Transform and angle are cleared together; a leftover angle would make the next fit reserve
    // room for a turn that is no longer shown.
    if (!active->transform.isIdentity()) {
        active->transform = QTransform();
        _rotationAngle = 0;
    }
    _activeLayer = active;
    const QRectF T = centredTarget(std::round(size0.width() * s), std::round(size0.height() * s));
    // With the frame already in place no layout runs, so the completion has to be called from
    // here.
    if (T == active->frame) {
        if (active == _previewLayer && !m_isCompareMode) ensureImageLayer()->frame = T;
        if (completion) completion();
    } else {
        handleLayerZoomSetAnimated(animated, T, completion);
    }
    m_autoCenterEnabled = true;
    update();
}

void QDImageView::zoomToFitRect(const QRectF& rect, QPointF, bool animated)
{
    if (!_image) return;
    const QSizeF p = _image->size();
    // There is no cap at 1 here, so a small picture is enlarged to fill the given rectangle. A
    // rectangle smaller than the margin gives no positive scale and is ignored.
    const double s = double(std::min(float((rect.height() - kFitMargin) / p.height()), float((rect.width() - kFitMargin) / p.width())));
    if (!(s > 0)) return;
    setScale(s);
    ensureImageLayer()->transform = QTransform();
    _rotationAngle = 0;
    _activeLayer = _imageLayer;
    const double w = p.width() * s, h = p.height() * s;
    handleLayerZoomSetAnimated(animated, QRectF(std::round(rect.x() + rect.width() / 2 - w / 2),
                                                std::round(rect.y() + rect.height() / 2 - h / 2), w, h));
    // The place was chosen by the caller and not by centring, so canZoomToFit() should offer a fit
    // again.
    m_autoCenterEnabled = false;
}

void QDImageView::fitImageIfNeededAnimated(bool)
{
    const QRectF R = extraVisibleRect();
    // Acts only when the picture reaches the right end of the free area or passes it, for instance
    // after the right margin has grown.
    if (ensureImageLayer()->frame.right() >= R.right()) keepImageVisible();
    if (_isCropOn) update();
}

void QDImageView::keepImageVisible()
{
    const QRectF R = extraVisibleRect();
    QRectF f = ensureImageLayer()->frame;
    // Shifts the picture without resizing it: with the free area ending at 800, a picture from 300
    // to 900 moves to 200 to 800.
    f.moveRight(R.right());
    _imageLayer->frame = f;
    update();
}

// ---- Zoom.

bool QDImageView::canZoomIn() const
{
    // One image pixel never covers more than one device pixel.
    if (m_scale * contentScale() >= 1) return false;
    // The second limit is on the layer itself: its longer side, counted in device pixels, may not
    // already be over kMaxLayerSide.
    const QRectF f = _imageLayer ? _imageLayer->frame : QRectF();
    return std::max(f.width(), f.height()) * contentScale() <= kMaxLayerSide;
}

bool QDImageView::canZoomOut() const
{
    // One long side is enough, so a narrow picture can still be reduced. At 2000 by 100 a scale of
    // 0.2 gives 400 and allows a step, while 0.1 gives 200 and does not. The step is not cut at
    // the bound and can end below it.
    return _correctedSize.width() * m_scale > kMinZoomedSide || _correctedSize.height() * m_scale > kMinZoomedSide;
}

bool QDImageView::canZoomToActualSize() const
{
    // Actual size means one image pixel on one device pixel, which is a scale of 0.5 when the
    // content scale is 2. Exactly this value is what zoomToActualSizeAnimated() aims for.
    return !_previewImage && _image && m_scale != 1.0 / contentScale();
}

void QDImageView::zoomInAnimated(bool animated)
{
    if (_previewImage || !_image) return;
    // Steps that arrive while a layout is moving are dropped. A fast wheel would otherwise pile up
    // scale changes faster than the picture can follow.
    if (animated && isLayoutAnimating()) return;
    // The cap applies before the step is taken, so a step in never makes the picture smaller.
    const double cap = 1.0 / contentScale();
    const double n = std::min(m_scale * kZoomStep, cap);
    if (n <= m_scale) return;
    const double old = m_scale;
    setScale(n);
    const QPointF c = ensureImageLayer()->frame.center();
    // Computed from the picture's own size and not from the current frame, so rounding does not
    // add up over many steps. The centre of the frame stays where it is.
    const double w = _correctedSize.width() * n, h = _correctedSize.height() * n;
    _activeLayer = _imageLayer;
    handleLayerZoomSetAnimated(animated, QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h));
    if (!(old >= 1 && n >= 1)) update();
}

void QDImageView::zoomOutAnimated(bool animated)
{
    if (_previewImage || !_image || !canZoomOut()) return;
    if (animated && isLayoutAnimating()) return;
    // Set before the layout, as a layout at once calls settle() before returning. settle() then
    // checks that the smaller picture has not been left with its centre outside the canvas.
    m_operation = ZoomOut;
    const double n = m_scale * kZoomOutStep;
    setScale(n);
    const QPointF c = ensureImageLayer()->frame.center();
    const double w = _correctedSize.width() * n, h = _correctedSize.height() * n;
    _activeLayer = _imageLayer;
    handleLayerZoomSetAnimated(animated, QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h));
}

void QDImageView::zoomInAnimated(bool animated, double factor)
{
    // A factor of 1 or less, or NaN, is refused, so this can only enlarge. The cap is a scale of 1
    // here, not one over the content scale as in the fixed step.
    if (_previewImage || !_image || !(factor > 1)) return;
    const QRectF f = ensureImageLayer()->frame;
    if (std::max(f.width(), f.height()) * contentScale() > kMaxLayerSide) return;
    const double n = std::min(1.0, m_scale * factor);
    if (n <= m_scale) return;
    setScale(n);
    const QPointF c = f.center();
    const double w = _correctedSize.width() * n, h = _correctedSize.height() * n;
    _activeLayer = _imageLayer;
    handleLayerZoomSetAnimated(animated, QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h));
    delayedSetNeedDisplayForImageLayer();
}

void QDImageView::zoomOutAnimated(bool animated, double factor)
{
    if (_previewImage || !_image || !canZoomOut() || !(factor > 1)) return;
    m_operation = ZoomOut;
    // The factor divides: 2 halves the scale. Like the fixed step, it leaves it to settle() to
    // bring back a lost picture.
    const double n = m_scale / factor;
    setScale(n);
    const QPointF c = ensureImageLayer()->frame.center();
    const double w = _correctedSize.width() * n, h = _correctedSize.height() * n;
    _activeLayer = _imageLayer;
    handleLayerZoomSetAnimated(animated, QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h));
    delayedSetNeedDisplayForImageLayer();
}

void QDImageView::zoomToActualSizeAnimated(bool animated)
{
    if (_previewImage || !_image) return;
    m_operation = ActualSize;
    const double cs = contentScale();
    const double w = _correctedSize.width() / cs, h = _correctedSize.height() / cs;
    // Equals one over the content scale: a picture of 3000 by 2000 at content scale 2 takes 1500
    // by 1000 points at 0.5. Unlike the zoom steps, the result goes to the middle of the free
    // area.
    setScale(w / _correctedSize.width());
    _activeLayer = ensureImageLayer();
    handleLayerZoomSetAnimated(animated, centredTarget(w, h));
}

void QDImageView::centerImageAnimated(bool animated)
{
    m_autoCenterEnabled = true;
    if (!_image) return;
    const double w = _image->size().width() * m_scale, h = _image->size().height() * m_scale;
    const QRectF b(rect());
    // The picture moves by half of what the canvas gained since the crop frame was last set:
    // growing from 800 to 1000 wide shifts it by 100. This has to be read before setCropFrame()
    // below, which stores the new bounds and so makes the next shift zero.
    const double dx = float(b.width() / 2 - _previousBoundsRect.width() / 2);
    const double dy = float(b.height() / 2 - _previousBoundsRect.height() / 2);
    const QPointF P = ensureImageLayer()->frame.center();
    _activeLayer = _imageLayer;
    handleLayerZoomSetAnimated(animated, QRectF(P.x() + dx - w / 2, P.y() + dy - h / 2, w, h));
    QRectF crop = _cropFrame;
    // Shifted by the same amount as the picture, so the frame goes on covering the same part of
    // it.
    crop.translate(dx, dy);
    setCropFrame(crop);
    update();
}

void QDImageView::_moveImageInContent()
{
    m_operation = Settled;
    if (!_imageLayer || !_image) return;
    const QPointF M = _imageLayer->frame.center();
    const QRectF F(rect());
    // Only the centre counts: a picture that hangs half over an edge stays, and one whose centre
    // lies on the edge or beyond is fetched back.
    if (M.x() <= F.left() || M.x() >= F.right() || M.y() <= F.top() || M.y() >= F.bottom()) {
        // Lost: the picture comes back to the middle of the free area at its size.
        m_autoCenterEnabled = true;
        _activeLayer = _imageLayer;
        const QRectF f = _imageLayer->frame;
        handleLayerZoomSetAnimated(true, centredTarget(f.width(), f.height()));
    }
}

// ---- Panning.

QRectF QDImageView::limitedPan(QRectF f) const
{
    const QRectF F(rect());
    const double Bh = m_dataSource ? double(m_dataSource->appButtomContentViewHeight()) : 0;
    const double w = f.width(), h = f.height();
    double x = f.x(), y = f.y();
    // At least kPanKeep points of the picture stay in reach on each side, and the strip at the
    // bottom does not count as reachable. If kPanKeep were 40, a picture 300 wide could go left to
    // -260 and no further.
    if (x + w - kPanKeep < F.left()) x = kPanKeep - w;
    if (y > F.height() - Bh - kPanKeep) y = F.height() - Bh - kPanKeep;
    if (x > F.width() - kPanKeep) x = F.width() - kPanKeep;
    if (y + h < kPanKeep) y = kPanKeep - h;
    f.moveTopLeft(QPointF(x, y));
    return f;
}

void QDImageView::panDrag(QPointF point)
{
    if (_previewImage) return;
    QRectF f = ensureImageLayer()->frame;
    // Counted from the press and not from the last move, so travel cut off by the limits is not
    // lost and the picture stays under the pointer.
    f.moveTopLeft(_startDragPoint + (point - clickPoint));
    // A layout still running would overwrite the frame at its next tick and fight the drag.
    stopLayout();
    _imageLayer->frame = limitedPan(f);
    if (_imageLayer->frame.contains(point)) setCursor(Qt::ClosedHandCursor);
    update();
}

void QDImageView::scrollBy(QPointF delta, bool invertedFromDevice)
{
    if (_previewImage || !_image) return;
    const double d = invertedFromDevice ? -1 : 1;
    if (delta.isNull()) return;
    QRectF f = ensureImageLayer()->frame;
    // Each event adds to the current frame, as a scroll has no starting point. The sign is
    // reversed for a device that reports inverted scrolling.
    f.translate(delta.x() * d, delta.y() * d);
    stopLayout();
    _imageLayer->frame = limitedPan(f);
    m_autoCenterEnabled = false;
    update();
}

void QDImageView::wheelEvent(QWheelEvent* e)
{
    // Accepted before the tests, so a disabled canvas or one showing a preview does not pass the
    // scroll on to its parent.
    e->accept();
    if (_isDisabled || _previewImage) return;
    switch (ScrollInput::wheelIntent(*e, true)) {
    case ScrollInput::Wheel::Pan: scrollBy(QPointF(e->pixelDelta()), e->inverted()); break;
    case ScrollInput::Wheel::ZoomIn: zoomInAnimated(true); break;
    case ScrollInput::Wheel::ZoomOut: zoomOutAnimated(true); break;
    case ScrollInput::Wheel::Nothing: break;
    }
    // Moving the picture under a crop frame that stays put can change whether the frame still cuts
    // something off it.
    validateCropButton();
}

// ---- Side-by-side comparison.

bool QDImageView::readyToEnterCompareMode() const
{
    return _previewImage && _previewLayer && _previewImage != _image;
}

void QDImageView::enterCompareMode()
{
    // The flag comes first, because both layouts depend on it: the free area then leaves out the
    // strip at the bottom, and starting the second animation does not stop the first.
    m_isCompareMode = true;
    ensureImageLayer()->hidden = false;
    update();
    // The source goes first and the preview second, so the scale and the active layer are those of
    // the preview when it is done, provided it could be laid out.
    _fitImageLayerToCompareAnimated(true);
    _fitPreviewLayerToCompareAnimated(true);
    m_autoCenterEnabled = false;
    scheduleCursorRebuild();
}

void QDImageView::leaveCompareMode()
{
    if (!m_isCompareMode) return;
    m_operation = LeavingCompare;
    // Cleared before fitting; with the flag still set, zoomToFitAnimated() would lay out the two
    // halves again.
    m_isCompareMode = false;
    zoomToFitAnimated(true);
    update();
    scheduleCursorRebuild();
}

void QDImageView::fitCompareModeAnimated(bool animated)
{
    _fitImageLayerToCompareAnimated(animated);
    _fitPreviewLayerToCompareAnimated(animated);
}

void QDImageView::_fitImageLayerToCompareAnimated(bool animated)
{
    if (!_image) return;
    // Each picture fits its own half of the free area, centred in it.
    const QRectF R = extraVisibleRect();
    const double half = R.width() / 2;
    const double w0 = _image->size().width(), h0 = _image->size().height();
    // The margin is taken off each half, not once off the whole width, so both pictures have the
    // same room. Without a positive scale the layer is left where it is.
    const float sV = float((R.height() - kFitMargin) / h0), sH = float((half - kFitMargin) / w0);
    const double s = (sV >= 1 && sH >= 1) ? 1.0 : double(std::min(sV, sH));
    if (!(s > 0)) return;
    setScale(s);
    LayerPtr layer = ensureImageLayer();
    if (!layer->transform.isIdentity()) {
        layer->transform = QTransform();
        _rotationAngle = 0;
    }
    const double w = w0 * s, h = h0 * s;
    _activeLayer = layer;
    // The source takes the left half: with 1200 points free its centre lies at 300.
    handleLayerZoomSetAnimated(animated, QRectF(std::round(R.x() + half / 2 - w / 2), std::round(R.y() + R.height() / 2 - h / 2), w, h),
                               [this] { scheduleCursorRebuild(); });
}

void QDImageView::_fitPreviewLayerToCompareAnimated(bool animated)
{
    if (!_previewImage || !_previewLayer) return;
    const QRectF R = extraVisibleRect();
    const double half = R.width() / 2;
    const double w1 = _previewImage->size().width(), h1 = _previewImage->size().height();
    double sV = (R.height() - kFitMargin) / h1, sH = (half - kFitMargin) / w1;
    if (sV >= 1 && sH >= 1 && _image) {
        // Room to spare: the preview shows at the source's own size.
        sV = _image->size().height() / h1;
        // This is the case where the preview has room at full size. A preview of 300 by 200 for a
        // source of 600 by 400 gets a scale of 2, so details can be compared at equal size.
        sH = _image->size().width() / w1;
    }
    const double s = double(std::min(float(sV), float(sH)));
    if (!(s > 0)) return;
    setScale(s);
    if (!_previewLayer->transform.isIdentity()) {
        _previewLayer->transform = QTransform();
        _rotationAngle = 0;
    }
    const double w = w1 * s, h = h1 * s;
    _activeLayer = _previewLayer;
    // The right half: with 1200 points free the centre lies at 900, level with the source on the
    // left.
    handleLayerZoomSetAnimated(animated,
                               QRectF(std::round(R.x() + half + half / 2 - w / 2), std::round(R.y() + R.height() / 2 - h / 2), w, h),
                               [this] { scheduleCursorRebuild(); });
}

void QDImageView::showQuickCompare(bool show)
{
    // Only the stacking order changes and no frame moves. Outside the comparison the layout keeps
    // both layers on the same frame, so the source appears in the preview's place.
    ensureImageLayer()->zPosition = show ? 100000 : 0;
    update();
}
