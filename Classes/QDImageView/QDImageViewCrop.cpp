// The crop tool of the canvas and the turn and mirrors it shows: a crop frame with four corners,
// aspect presets, limits in image pixels, the dimmed overlay with thirds and a size label, the
// state of Apply, and the bake of turn, mirrors and crop into a new picture on a worker.
#include "QDImageView/QDImageView.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/WorkerThread.h"
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// Pi at float precision. Turning degrees into the stored angle and reading them back both use this
// one constant, so the error cancels: 90 degrees is stored as about -1.5707964 and rotationAngle()
// gives 90 again.
constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;
// Distance in canvas points: a dragged corner keeps this far from the edges, and a moved frame
// keeps at least this much of itself on the canvas.
constexpr double kDragInset = 5;

// One entry of the aspect menu, addressed by its index. Zeros in w and h mean the entry carries no
// ratio of its own, so setProportionsConstrain() reads them only for 1 to 7.
struct Preset {
    const char* label;
    double w, h;
};
// Index 8 takes the source's own pixel size.
constexpr Preset kPresets[9] = {{"?:?", 0, 0}, {"1:1", 1, 1},  {"2:3", 2, 3},  {"3:2", 3, 2},         {"3:4", 3, 4},
                                {"4:3", 4, 3}, {"9:16", 9, 16}, {"16:9", 16, 9}, {"Image Size", 0, 0}};
}

// ---- Turn and mirrors shown by the crop tool.

QTransform QDImageView::cropToolTransform() const
{
    QTransform t;
    // Stored negated, as a turn counter-clockwise with y up: on this y-down canvas the same
    // number turns the other way, which is the clockwise turn the user asked for.
    t.rotateRadians(-_rotationAngle);
    // Qt puts each new step in front of the earlier ones, so a point is mirrored first and turned
    // afterwards. The mirrors therefore follow the picture's own axes whatever the angle is;
    // swapping these lines with the turn would change the result at most angles.
    if (_isFlippedVertical) t.scale(1, -1);
    if (_isFlippedHorizontal) t.scale(-1, 1);
    return t;
}

// Undoes the conversion of rotateImageForCropToAngle(): the result is in degrees, positive for a
// clockwise turn, the opposite sign of the stored radians.
double QDImageView::rotationAngle() const
{
    return _rotationAngle / -kPiF * 180.0;
}

// Takes degrees clockwise as an absolute angle, not as a step added to the current turn. Infinite
// or NaN input is refused before any state changes, since it would spoil the transform and
// everything derived from the angle.
void QDImageView::rotateImageForCropToAngle(double degrees, bool animated)
{
    (void)animated;
    if (!std::isfinite(degrees)) return;
    _haveChanges = true;
    _rotationAngle = -degrees / 180.0 * kPiF;
    ensureImageLayer()->transform = cropToolTransform();
    update();
    std::weak_ptr<bool> alive = m_alive;
    // Apply is judged 100 ms later. That check also clears _haveChanges when the turn is back at
    // zero with no mirror set, so the mark made above does not outlive a turn that was undone.
    QTimer::singleShot(100, this, [this, alive] {
        if (alive.lock()) validateCropButton();
    });
}

// Unlike rotateImageForCropToAngle(), this takes radians in the stored sign and neither marks a
// change nor checks Apply. One full turn at most is folded away: 7 rad is about 401 degrees and
// becomes about 0.717, while an input beyond two turns stays beyond one.
void QDImageView::rotate(double r)
{
    if (!std::isfinite(r)) return;
    if (r / kPiF * 180.0 > 360) r -= kTwoPiF;
    if (r / kPiF * 180.0 < -360) r += kTwoPiF;
    _rotationAngle = r;
    ensureImageLayer()->transform = cropToolTransform();
    update();
}

void QDImageView::toggleFlip(bool horizontal)
{
    bool& flag = horizontal ? _isFlippedHorizontal : _isFlippedVertical;
    flag = !flag;
    ensureImageLayer()->transform = cropToolTransform();
    // This has to run before the mark is set: when no turn and no mirror is left,
    // validateCropButton() clears _haveChanges and would wipe out a mark made earlier.
    validateCropButton();
    // A mirror counts as a change even when a second one undid the first.
    _haveChanges = true;
    update();
}

void QDImageView::flipHorizontalAnimated(bool) { toggleFlip(true); }
void QDImageView::flipVerticalAnimated(bool) { toggleFlip(false); }

void QDImageView::cancelChangesForRotationTab()
{
    _isFlippedHorizontal = _isFlippedVertical = false;
    _haveChanges = false;
}

// Snaps an angle to quarter turns and returns it with the opposite sign. Whole quarters are
// counted off, and a rest of more than 15 degrees counts as one more: 100 leaves 10 and gives -90,
// 110 leaves 20 and gives -180, -100 gives 90.
double QDImageView::getValidatedRotationDegree(double x)
{
    if (!std::isfinite(x)) return 0;
    if (x >= 360) x -= 360;
    else if (x <= -360) x += 360;
    int count = 0;
    if (x >= 0) {
        // The comparison is strict, so exactly 90 stays as the rest. It is then over 15 and
        // counted below, which makes one quarter and not two.
        while (x > 90) {
            x -= 90;
            ++count;
        }
    } else {
        while (x < -90) {
            x += 90;
            ++count;
        }
    }
    if (x > 15 || x < -15) ++count;
    const double turn = count * 90.0;
    return x >= 0 ? -turn : turn;
}

void QDImageView::setRotatedImage(const ImagePtr& image, double)
{
    // The turn is already in the pixels: the layer shows them upright and fits them.
    _rotationAngle = 0;
    ensureImageLayer()->transform = QTransform();
    setImage(image, true);
}

// ---- Crop frame.

void QDImageView::setCropToolOn(bool on)
{
    if (on && !_isCropOn) {
        if (!_cropLayer) {
            _cropLayer = makeLayer("crop", CanvasLayer::Content::Crop);
            addOnTop(_cropLayer);
        }
        // The layer is kept between openings, so its frame is renewed each time to match the
        // canvas as it is now.
        _cropLayer->frame = QRectF(rect());
        const QRectF R = extraVisibleRect();
        // The frame starts as the middle three fifths of the free area: with 1000 by 500 free it
        // begins at (200, 100) and measures 600 by 300.
        setCropFrame(QRectF(R.x() + R.width() / 5, R.y() + R.height() / 5, R.width() - 2 * R.width() / 5,
                            R.height() - 2 * R.height() / 5));
        _isCropOn = true;
        _cropLayer->hidden = false;
        // setCropFrame() above ran while _isCropOn was still false, so it reported nothing to the
        // delegate. The state of Apply is therefore sent again here; the size follows from the
        // first paint of the overlay if it differs from the one last sent.
        validateCropButton();
        update();
    } else if (!on && _isCropOn) {
        _isCropOn = false;
        if (_cropLayer) _cropLayer->hidden = true;
        // A turn that was shown but not baked is dropped on closing. Transform and angle are reset
        // together, because the fitting code reads the angle and the layer is drawn by the
        // transform.
        ensureImageLayer()->transform = QTransform();
        _rotationAngle = 0;
        update();
    }
    scheduleCursorRebuild();
}

// The common way to install a frame. The frame is stored first, since both the reported size and
// the state of Apply are computed from it. No limit or preset is applied here; callers have to
// pass a frame that already obeys them.
void QDImageView::setCropFrame(const QRectF& frame)
{
    _cropFrame = frame;
    // Remembers the canvas size this frame belongs to. centerImageAnimated() measures from it how
    // far picture and frame have to shift after a resize.
    _previousBoundsRect = QRectF(rect());
    showCropResultSize();
    validateCropButton();
    update();
}

void QDImageView::setCropSize(QSizeF pixels)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // sizes.
    if (!(pixels.width() > 0) || !(pixels.height() > 0) || !std::isfinite(pixels.width()) || !std::isfinite(pixels.height()))
        return;
    // Image pixels times the scale give canvas points, and the frame keeps its centre. At scale
    // 0.5, asking for 200 by 200 pixels in a frame of 400 by 300 at (100, 100) gives 100 by 100 at
    // (250, 200).
    const QSizeF n(pixels.width() * m_scale, pixels.height() * m_scale);
    const QRectF f = _cropFrame;
    setCropFrame(QRectF(f.x() + (f.width() - n.width()) / 2, f.y() + (f.height() - n.height()) / 2, n.width(), n.height()));
}

// Index 0 frees the frame but leaves the last ratio stored, which does no harm as the users of the
// ratio test the index for 0 first. Index 8 takes the picture's size as both the ratio and the new
// frame.
void QDImageView::setProportionsConstrain(int i)
{
    if (i < 0 || i > 8) return;
    _proportionsConstrain = i;
    _proportionsConstrainText = QString::fromLatin1(kPresets[i].label);
    if (i >= 1 && i <= 7) _proportionsConstrainAspect = QPointF(kPresets[i].w, kPresets[i].h);
    if (i == 8) _proportionsConstrainAspect = QPointF(_correctedSize.width(), _correctedSize.height());
    const QPointF c = _cropFrame.center();
    if (i >= 1 && i <= 7) {
        const double w = _cropFrame.width(), h = _cropFrame.height();
        const double a = _proportionsConstrainAspect.x() / _proportionsConstrainAspect.y();
        if (w > 0 && h > 0) {
            // The new frame has the wanted ratio and the same area as the old one, so switching
            // presets back and forth does not shrink it. A frame of 400 by 100 set to 1:1 becomes
            // 200 by 200.
            const double nh = std::sqrt(w * h / a), nw = w * h / nh;
            _cropFrame = QRectF(c.x() - nw / 2, c.y() - nh / 2, nw, nh);
        }
    } else if (i == 8) {
        const double nw = _correctedSize.width() * m_scale, nh = _correctedSize.height() * m_scale;
        _cropFrame = QRectF(c.x() - nw / 2, c.y() - nh / 2, nw, nh);
    }
    setCropFrame(_cropFrame);
}

// The longer side of the ratio leads and the other is computed from it, ignoring what was passed
// in for that side. Under 16:9 a size of 320 by 50 becomes 320 by 180; under 9:16, 50 by 320
// becomes 180 by 320.
QSizeF QDImageView::calc_constrained_size(const QSizeF& size) const
{
    if (_proportionsConstrain == 0 || _proportionsConstrainAspect.y() == 0) return size;
    const double c = _proportionsConstrainAspect.x() / double(float(_proportionsConstrainAspect.y()));
    if (c >= 1) return QSizeF(size.width(), size.width() / c);
    return QSizeF(c * size.height(), size.height());
}

// Corners are numbered clockwise from the top left. cropPress() stores this index and cropDrag()
// picks the corner setter by it, so the order has to stay the same in all three. An index outside
// 0 to 3 gives an empty rectangle.
QRectF QDImageView::cornerRect(int index) const
{
    const QRectF& f = _cropFrame;
    const QPointF corners[4] = {f.topLeft(), f.topRight(), f.bottomRight(), f.bottomLeft()};
    if (index < 0 || index > 3) return {};
    return QRectF(corners[index].x() - kCornerGrab / 2, corners[index].y() - kCornerGrab / 2, kCornerGrab, kCornerGrab);
}

void QDImageView::setLtCornerPosition(QPointF p)
{
    // The opposite corner is the anchor and the frame is rebuilt from it. A pointer dragged past
    // the anchor gives a negative size here, which cropDrag() replaces by the minimum size
    // afterwards.
    const QPointF rb = _cropFrame.bottomRight();
    const QSizeF s = calc_constrained_size(QSizeF(rb.x() - p.x(), rb.y() - p.y()));
    _cropFrame = QRectF(rb.x() - s.width(), rb.y() - s.height(), s.width(), s.height());
}

void QDImageView::setRtCornerPosition(QPointF p)
{
    const QPointF lb = _cropFrame.bottomLeft();
    // With a preset the corner may land away from the pointer, as only the anchor is fixed. Anchor
    // (100, 400), pointer (300, 350) and 1:1 give 200 by 50, corrected to 200 by 200, so the top
    // lies at 200 and not at 350.
    const QSizeF s = calc_constrained_size(QSizeF(p.x() - lb.x(), lb.y() - p.y()));
    _cropFrame = QRectF(lb.x(), lb.y() - s.height(), s.width(), s.height());
}

void QDImageView::setRbCornerPosition(QPointF p)
{
    const QPointF lt = _cropFrame.topLeft();
    const QSizeF s = calc_constrained_size(QSizeF(p.x() - lt.x(), p.y() - lt.y()));
    _cropFrame = QRectF(lt.x(), lt.y(), s.width(), s.height());
}

void QDImageView::setLbCornerPosition(QPointF p)
{
    const QPointF rt = _cropFrame.topRight();
    const QSizeF s = calc_constrained_size(QSizeF(rt.x() - p.x(), p.y() - rt.y()));
    _cropFrame = QRectF(rt.x() - s.width(), rt.y(), s.width(), s.height());
}

uint64_t QDImageView::cropWidthInPixels() const
{
    // A frame side can be negative for a moment, and converting a negative double to an unsigned
    // type is undefined, hence the floor at zero. A scale that is not positive gives 0 rather than
    // a division by it.
    return m_scale > 0 ? uint64_t(std::max(0.0, std::round(_cropFrame.width() / m_scale))) : 0;
}

uint64_t QDImageView::cropHeightInPixels() const
{
    return m_scale > 0 ? uint64_t(std::max(0.0, std::round(_cropFrame.height() / m_scale))) : 0;
}

QSize QDImageView::cropResultSize() const
{
    // Uses the same geometry and the same source size as applyCrop(), so the size shown is the
    // size Apply would bake. The plain size of the frame stands in when there is no picture or
    // outputRect() gives nothing.
    const QRect out = _image ? ImageTransform::outputRect(_correctedSize, cropGeometry()) : QRect();
    if (out.isEmpty()) return QSize(int(cropWidthInPixels()), int(cropHeightInPixels()));
    return out.size();
}

void QDImageView::showCropResultSize()
{
    if (!_isCropOn || !_delegate) return;
    const QSize s = cropResultSize();
    // Recorded so that the overlay can tell on its next paint whether the reported size is out of
    // date.
    m_cropSizeShown = s;
    _delegate->cropResolutionWidth(uint64_t(s.width()), uint64_t(s.height()), this);
}

// ---- Pressing and dragging in the crop tool.

void QDImageView::cropPress(QPointF point)
{
    // The drag starts from the position of what was grabbed, not from the pointer, so nothing
    // jumps when the press is a few points off. The top left corner serves for moving the whole
    // frame; a corner hit replaces it below.
    _startCropPoint = _cropFrame.topLeft();
    m_cropDragging = true;
    _cropDragCornerIndex = -1;
    const QPointF corners[4] = {_cropFrame.topLeft(), _cropFrame.topRight(), _cropFrame.bottomRight(), _cropFrame.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
        // Corners are tested before the frame itself because half of each grab square or more lies
        // outside it. If the squares of a tiny frame overlap, the lowest index wins.
        if (cornerRect(i).contains(point)) {
            _cropDragCornerIndex = i;
            _startCropPoint = corners[i];
            setCursor(i % 2 == 0 ? _customCropLeftCursor : _customCropRightCursor);
            return;
        }
    }
    if (!_cropFrame.contains(point)) {
        // Outside the frame a press pans the picture instead.
        m_autoCenterEnabled = false;
        m_cropDragging = false;
        m_panning = true;
        _startDragPoint = ensureImageLayer()->frame.topLeft();
        if (needsToShowOpenHand()) setCursor(Qt::ClosedHandCursor);
        return;
    }
    setCursor(needsToShowOpenHand() ? Qt::ClosedHandCursor : Qt::ArrowCursor);
}

void QDImageView::cropDrag(QPointF point)
{
    // Computed from the start of the press each time, not added to the last position. What a limit
    // cuts off is thus not lost, and the frame meets the pointer again when it comes back.
    QPointF P = _startCropPoint + (point - clickPoint);
    const QRectF F(rect());
    const double Bh = m_dataSource ? double(m_dataSource->appButtomContentViewHeight()) : 0;
    const double s = m_scale, M = _maxCropWidthHeight;
    if (_cropDragCornerIndex >= 0) {
        const int i = _cropDragCornerIndex;
        // Keeps the grabbed corner on the canvas and above the strip of height Bh at the bottom.
        // The top is tested after the bottom, so on a canvas too low for both the top wins.
        if (P.x() - kDragInset < F.left()) P.setX(kDragInset);
        if (P.y() + kDragInset > F.height() - Bh) P.setY(F.height() - Bh - kDragInset);
        if (P.x() > F.width() - kDragInset) P.setX(F.width() - kDragInset);
        if (P.y() < kDragInset) P.setY(kDragInset);
        switch (i) {
        case 0: setLtCornerPosition(P); break;
        case 1: setRtCornerPosition(P); break;
        case 2: setRbCornerPosition(P); break;
        default: setLbCornerPosition(P); break;
        }
        QRectF f = _cropFrame;
        // The edges opposite the grabbed corner stay where they are while a limit applies.
        const bool keepBottom = i == 0 || i == 1, keepRight = i == 0 || i == 3;
        const double bottom = f.y() + f.height();
        // Resizing keeps the top edge in place, so for the two upper corners the frame is moved
        // back until its bottom edge is where it was.
        if (f.height() < kMinCropSide * s) {
            f.setHeight(kMinCropSide * s);
            if (keepBottom) f.moveTop(bottom - f.height());
        }
        // The limit is given in image pixels and the frame in canvas points, hence the scale. A
        // limit of zero or less means there is none.
        const double L = double(float(s * M));
        if (M > 0 && (f.height() >= L || f.width() >= L)) {
            const double ax = _proportionsConstrainAspect.x(), ay = _proportionsConstrainAspect.y();
            const bool preset = _proportionsConstrain != 0 && ax > 0 && ay > 0;
            const double b2 = f.y() + f.height(), r2 = f.x() + f.width();
            // The longer side is cut to the limit; the other follows the preset or, without one,
            // is only capped. At scale 0.5 with a limit of 4000, L is 2000: a 16:9 frame of 2400
            // by 1350 becomes 2000 by 1125.
            if (f.height() > f.width()) {
                f.setHeight(L);
                f.setWidth(preset ? L * ax / ay : std::min(L, f.width()));
            } else if (f.width() > f.height()) {
                f.setWidth(L);
                f.setHeight(preset ? L * ay / ax : std::min(L, f.height()));
            } else {
                f.setWidth(L);
                f.setHeight(L);
            }
            if (keepRight) f.moveLeft(r2 - f.width());
            if (keepBottom) f.moveTop(b2 - f.height());
        }
        // Tested last, since a width derived from the ratio can come out too narrow. The height is
        // not computed again, so the minimum goes before the preset.
        if (f.width() < kMinCropSide * s) {
            const double r3 = keepRight ? f.x() + f.width() : 0;
            f.setWidth(kMinCropSide * s);
            if (keepRight) f.moveLeft(r3 - f.width());
        }
        setCropFrame(f);
    } else {
        const double w = _cropFrame.width(), h = _cropFrame.height();
        // A moved frame may leave the canvas except for a margin of kDragInset: a frame 200 wide
        // goes no further left than -195.
        if (P.x() + w - kDragInset < F.left()) P.setX(kDragInset - w);
        if (P.y() > F.height() - Bh - kDragInset) P.setY(F.height() - Bh - kDragInset);
        if (P.x() > F.width() - kDragInset) P.setX(F.width() - kDragInset);
        if (P.y() + h - kDragInset < 0) P.setY(kDragInset - h);
        setCropFrame(QRectF(P, _cropFrame.size()));
    }
    update();
}

// ---- Apply.

void QDImageView::validateCropButton()
{
    if (!_delegate) return;
    const QRectF I = ensureImageLayer()->frame, C = _cropFrame;
    bool enabled;
    // The cast drops the fraction, so a turn of less than one degree is treated as no turn.
    const long degrees = std::isfinite(rotationAngle()) ? long(rotationAngle()) : 0;
    if (degrees % 360 != 0 || _isFlippedHorizontal || _isFlippedVertical) {
        enabled = _haveChanges ? true : !C.contains(I);
    } else {
        enabled = !C.contains(I);
        _haveChanges = false;
    }
    // A frame that misses the picture would leave nothing to bake, so this overrides a pending
    // turn or mirror too.
    if (!C.contains(I) && !C.intersects(I)) enabled = false;
    if (_isCropOn) _delegate->setStateForCropButton(enabled);
}

bool QDImageView::isCanCrop() const
{
    if (!_imageLayer || !(m_scale > 0)) return false;
    // The picture as shown, turned: its bounding box is what the crop can take from.
    const QRectF I = _imageLayer->frame;
    // The transform turns about the origin, so the picture's centre is moved there first and back
    // afterwards. A picture of 400 by 200 turned by 90 degrees gives a box of 200 by 400 around
    // the same centre.
    const QRectF shown = cropToolTransform().mapRect(I.translated(-I.center())).translated(I.center());
    const QRectF r = _cropFrame.intersected(shown);
    if (r.isEmpty()) return false;
    return (r.width() / m_scale) * (r.height() / m_scale) > kMaxCropPixels;
}

ImageTransformGeometry QDImageView::cropGeometry() const
{
    ImageTransformGeometry g;
    g.angle = rotationAngle();
    g.flipHorizontal = _isFlippedHorizontal;
    g.flipVertical = _isFlippedVertical;
    const QRectF I = _imageLayer ? _imageLayer->frame : QRectF();
    const double s = m_scale > 0 ? m_scale : 1;
    const QPointF c = I.center();
    // The frame is measured from the picture's centre, the one point a turn or mirror leaves in
    // place, and in image pixels. With the centre at (500, 400) and scale 0.5, a frame at (400,
    // 300) of 200 by 100 becomes (-200, -200) of 400 by 200.
    g.cropFromCentre = QRectF((_cropFrame.x() - c.x()) / s, (_cropFrame.y() - c.y()) / s, _cropFrame.width() / s,
                              _cropFrame.height() / s);
    return g;
}

// True means the work has started and the result arrives later on the main queue; false means
// nothing was started and done is not called. One bake runs at a time, guarded by m_cropRunning.
bool QDImageView::applyCrop(std::function<void(ImagePtr)> done)
{
    if (m_cropRunning || !_image || _cropFrame.isEmpty()) return false;
    const ImageTransformGeometry g = cropGeometry();
    const QSize srcSize = _correctedSize;
    const QRect out = ImageTransform::outputRect(srcSize, g);
    if (out.isEmpty()) return false;
    _haveChanges = false;
    m_cropRunning = true;
    // Picture, frame and scale are captured as they are now, so zooming or panning during the bake
    // does not shift the result. The shared pointer keeps the pixels alive for the worker and also
    // serves to recognise the picture afterwards.
    const ImagePtr source = _image;
    const QRectF I = ensureImageLayer()->frame;
    const double s = m_scale;
    std::weak_ptr<bool> alive = m_alive;
    WorkerThread::start([this, alive, source, g, srcSize, out, I, s, done] {
        ImagePtr result = ImageTransform::apply(*source, g);
        MainQueue::async([this, alive, source, result, g, srcSize, out, I, s, done] {
            // If the canvas is gone, no member may be touched and done is not called either.
            if (!alive.lock()) return;
            m_cropRunning = false;
            // A picture installed meanwhile (an undo, another file) wins over the crop.
            if (!result || _image != source) {
                if (done) done(nullptr);
                return;
            }
            // out is measured from the top left of the turned picture's box, so that box is placed
            // around the old centre first. Centre (500, 400), scale 0.5, a box of 800 by 600 and
            // out at (100, 50) put the new picture at (350, 275).
            const QSize turned = ImageTransform::turnedSize(srcSize, g.angle);
            const QPointF c = I.center();
            _rotationAngle = 0;
            _isFlippedHorizontal = _isFlippedVertical = false;
            setImage(result);
            // The old layer was drawn with the turn and mirrors in its transform. They are in the
            // pixels now, so the layer is dropped instead of being reused.
            if (_imageLayer) removeLayer(_imageLayer);
            _imageLayer.reset();
            LayerPtr layer = ensureImageLayer();
            // The new picture lies where the crop frame was.
            layer->frame = QRectF(c.x() - turned.width() * s / 2 + out.x() * s, c.y() - turned.height() * s / 2 + out.y() * s,
                                  out.width() * s, out.height() * s);
            update();
            if (done) done(result);
        });
    });
    return true;
}

// Applies the same size limits as cropDrag(), but resizes around the centre, as no grabbed corner
// says which edges should stay.
void QDImageView::enforceCropLimits()
{
    if (!(m_scale > 0)) return;
    const double s = m_scale, M = _maxCropWidthHeight;
    const double wp = double(cropWidthInPixels()), hp = double(cropHeightInPixels());
    QRectF f = _cropFrame;
    const QPointF c = f.center();
    auto centreH = [&](double h) {
        f.setHeight(h);
        f.moveTop(c.y() - h / 2);
    };
    auto centreW = [&](double w) {
        const double cx = f.center().x();
        f.setWidth(w);
        f.moveLeft(cx - w / 2);
    };
    const double ax = _proportionsConstrainAspect.x(), ay = _proportionsConstrainAspect.y();
    const bool preset = _proportionsConstrain != 0 && ax > 0 && ay > 0;
    if (hp < kMinCropSide) {
        centreH(kMinCropSide * s);
    } else if (M > 0 && (hp >= M || wp >= M)) {
        const double L = double(float(M * s));
        // The longer side gets the limit and the other follows the preset. At scale 0.5 with a
        // limit of 4000, a 3:4 frame whose height is over the limit becomes 1500 by 2000 canvas
        // points.
        if (wp < hp) {
            centreH(L);
            if (preset) centreW(L * ax / ay);
            else if (wp > M) centreW(L);
        } else if (wp > hp) {
            centreW(L);
            if (preset) centreH(L * ay / ax);
            else if (hp > M) centreH(L);
        } else {
            centreW(L);
            centreH(L);
        }
    }
    // Adding a half matches the rounding of the pixel counts: if the minimum were 10, a width of
    // 9.5 pixels would pass as 10 and 9.4 would be widened.
    if (f.width() / s + 0.5 < kMinCropSide) centreW(kMinCropSide * s);
    // A frame already within the limits is left alone, which spares the delegate calls and the
    // repaint.
    if (f != _cropFrame) setCropFrame(f);
}

// ---- The overlay.

void QDImageView::drawCropOverlay(QPainter& p)
{
    if (!_isCropOn) return;
    const QRectF f = _cropFrame;
    p.save();
    QPainterPath dim;
    dim.addRect(QRectF(rect()));
    dim.addRect(f);
    // Under the odd-even rule the area inside both rectangles counts twice and stays unfilled, so
    // the dimming gets a hole exactly where the frame is.
    dim.setFillRule(Qt::OddEvenFill);
    p.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5));
    // The same dashes are drawn in white and then in black, one point further right and down, so
    // the lines can be seen on light and on dark pictures.
    for (int pass = 0; pass < 2; ++pass) {
        QPen pen(pass == 0 ? Qt::white : Qt::black, 1);
        pen.setDashPattern({6, 6});
        pen.setDashOffset(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF shift = pass == 0 ? QPointF() : QPointF(1, 1);
        p.drawRect(f.translated(shift));
        for (int k = 1; k <= 2; ++k) {
            const double x = f.x() + f.width() * k / 3, y = f.y() + f.height() * k / 3;
            p.drawLine(QPointF(x, f.top()) + shift, QPointF(x, f.bottom()) + shift);
            p.drawLine(QPointF(f.left(), y) + shift, QPointF(f.right(), y) + shift);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(f.center(), 6, 6);
    p.setOpacity(0.5);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0, 255, 0));
    for (const QPointF& c : {f.topLeft(), f.topRight(), f.bottomRight(), f.bottomLeft()}) p.drawEllipse(c, 6, 6);
    p.setOpacity(1);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(17);
    p.setFont(font);
    p.setPen(QColor(255, 255, 0));
    // Above the frame, or just inside it when the frame reaches the top of the canvas.
    const double labelY = f.y() - 10 - 17 >= 0 ? f.y() - 10 : f.y() + 24;
    const QSize made = cropResultSize();
    // The point is the text's baseline. With the frame's top at 20 there is no room for the 27
    // points needed above it, so the baseline goes to 44 and the text 6 points to the right, clear
    // of the frame's edge.
    p.drawText(QPointF(f.x() + (labelY > f.y() ? 6 : 0), labelY), QStringLiteral("%1x%2").arg(made.width()).arg(made.height()));
    // A turn, a mirror or a pan changes what the frame takes without moving the frame: the
    // resolution fields follow whenever the label does.
    if (made != m_cropSizeShown) {
        std::weak_ptr<bool> alive = m_alive;
        // Sent after the paint has finished, so the delegate is not called from inside it.
        // showCropResultSize() records the new size, which ends the repetition.
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock()) showCropResultSize();
        });
    }
    p.restore();
}
