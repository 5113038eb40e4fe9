/*
 * Lets the user paint a grey mask that decides, pixel by pixel, how much of a front picture shows
 * over a background picture, and zooms, scrolls and drags the blended result. The mask is kept in
 * imageAccumulator at working size; _mask is the snapshot taken after a whole change or a finished
 * stroke. Mouse events pass through workingPointForEvent into strokeBegin, strokeTo and strokeEnd,
 * which collect coverage, join it to the mask the stroke started from and write the touched pixels
 * to the display buffer. Whole-mask edits register undo, write the accumulator, then call
 * finishWholeMaskChange. View moves compute a picture rectangle with y upward and hand it to
 * applyFrame.
 */
#include "CIPainter/CIMicroPaintView.h"
#include "Additional/NotificationNames.h"
#include "Foundation/Parallel.h"
#include "UI/ScrollInput.h"
#include "Additional/Controls/QDScroller.h"
#include "Additional/NSImageAdditional.h"
#include "CIPainter/Filters/CICustomFilterTwoImages.h"
#include "CIPainter/Filters/CIFilterRadialBrush.h"
#include "CoreImage/CIContext.h"
#include "CoreImage/MaskKernels.h"
#include "DrawingToolbarController/DrawingToolbarController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/RenderServiceMaskLink.h"
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {
const QString kComposeTwoMasks = QStringLiteral("ComposeTwoMasks");
const QString kEraseFilter = QStringLiteral("EraseFilter");
// zoomIn multiplies by this and zoomOut divides by it, so one step each way returns to the same
// scale.
constexpr double kZoomStep = 1.15;
constexpr double kMaxActualSizeArea = 160000000.0;
constexpr double kMinZoomedSide = 300;
constexpr double kEdge = 10;
// Sliders hold whole numbers, so a position from 0 to 1 is stored in ten-thousandths; setKnob
// writes it and the scroll handlers divide it out again.
constexpr int kKnobRange = 10000;

// A mask level as the 16-bit sample it is stored as.
inline uint16_t toWord(float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); }

// The image with its edge pixels repeated outward, so that scaling it does not fade its border
// into the transparency around it.
class EdgeClampedImage final : public CIImage {
public:
    explicit EdgeClampedImage(CIImagePtr input)
        : CIImage(QRectF(-kHalf, -kHalf, 2 * kHalf, 2 * kHalf)), m_input(std::move(input)),
          m_bounds(PixelRect::enclosing(m_input->extent()))
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        // With no pixel to repeat, the clamps below would get an upper bound under their lower
        // one, so an empty input renders as transparent.
        if (m_bounds.isEmpty()) {
            std::fill(out, out + region.area() * 4, 0.0f);
            return;
        }
        // right() and top() lie one past the last pixel, hence the minus 1.
        auto cx = [&](int x) { return std::clamp(x, m_bounds.x, m_bounds.right() - 1); };
        auto cy = [&](int y) { return std::clamp(y, m_bounds.y, m_bounds.top() - 1); };
        // The part of the input that the region maps to, at least one pixel each way. With input
        // columns 0 to 99, a region of columns -5 to 9 reads columns 0 to 9, and one of columns
        // 200 to 210 reads column 99 alone.
        const PixelRect src{cx(region.x), cy(region.y), cx(region.right() - 1) - cx(region.x) + 1,
                            cy(region.top() - 1) - cy(region.y) + 1};
        ScratchBuffer in(*m_input, src);
        for (int y = 0; y < region.height; ++y) {
            const float* row = in.data() + size_t(cy(region.y + y) - src.y) * src.width * 4;
            float* o = out + size_t(y) * region.width * 4;
            for (int x = 0; x < region.width; ++x)
                std::copy_n(row + size_t(cx(region.x + x) - src.x) * 4, 4, o + size_t(x) * 4);
        }
    }

private:
    // Large enough to act as endless for a picture, while the full side of 2^29 still fits an int.
    static constexpr double kHalf = 1 << 28;
    CIImagePtr m_input;
    PixelRect m_bounds;
};

// A mask scaled about the origin, its border kept at its own grey and its extent whole pixels.
CIImagePtr scaledMask(const CIImagePtr& mask, double sx, double sy)
{
    if (!mask || (sx == 1.0 && sy == 1.0)) return mask;
    const QRectF e = mask->extent();
    // The crop falls on whole pixels: a width of 333 scaled by 3.003 comes to 999.999 and is
    // cropped to 1000, the sliver being filled by the repeated edge.
    const QRectF extent(std::round(e.x() * sx), std::round(e.y() * sy), std::round(e.width() * sx),
                        std::round(e.height() * sy));
    return std::make_shared<EdgeClampedImage>(mask)
        ->imageByApplyingTransform(AffineTransform::scale(sx, sy))
        ->imageByCroppingToRect(extent);
}
CIImagePtr scaledMask(const CIImagePtr& mask, double factor) { return scaledMask(mask, factor, factor); }

// Shows the image where the mask is white and the background where it is black, with a mix in
// between.
CIImagePtr blendWithMask(const CIImagePtr& image, const CIImagePtr& background, const CIImagePtr& mask)
{
    CIFilterPtr f = CIFilter::filterWithName(QStringLiteral("CIBlendWithMask"));
    f->setValue(ciValue(image), kCIInputImageKey);
    f->setValue(ciValue(background), kCIInputBackgroundImageKey);
    f->setValue(ciValue(mask), kCIInputMaskImageKey);
    return f->outputImage();
}

// Each vector holds the weights of the input's red, green, blue and alpha for one output channel,
// and the bias is added afterwards. The alpha weights are left at the filter's default.
CIImagePtr colorMatrix(const CIImagePtr& image, const CIVector& r, const CIVector& g, const CIVector& b,
                       const CIVector& bias)
{
    CIFilterPtr f = CIFilter::filterWithName(QStringLiteral("CIColorMatrix"));
    f->setValue(ciValue(image), kCIInputImageKey);
    f->setValue(QVariant::fromValue(r), "inputRVector");
    f->setValue(QVariant::fromValue(g), "inputGVector");
    f->setValue(QVariant::fromValue(b), "inputBVector");
    f->setValue(QVariant::fromValue(bias), "inputBiasVector");
    return f->outputImage();
}

// Every colour channel times `k` (a source-in over a white of alpha k, for opaque inputs).
CIImagePtr scaledCoverage(const CIImagePtr& image, double k)
{
    return colorMatrix(image, CIVector(k, 0, 0, 0), CIVector(0, k, 0, 0), CIVector(0, 0, k, 0), CIVector(0, 0, 0, 0));
}

// Called by each view's constructor; the once flag makes the second and later calls do nothing,
// even when they come from several threads.
void registerFiltersOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CIFilterRadialBrush::registerFilter();
        MaskKernels::registerOnce();
        CICustomFilterTwoImages::registerFilter(kEraseFilter);
        CICustomFilterTwoImages::registerFilter(kComposeTwoMasks);
    });
}

// Rounds in single precision, so a value a hair under a half goes up: 10.49999999 becomes 10.5 as
// a float and then 11.
double roundf1(double v) { return double(std::round(float(v))); }

// Makes a bar follow the picture: proportion is the share of the content that is visible, value
// the position from 0 to 1.
void setKnob(QDScroller* bar, double proportion, double value)
{
    if (!bar) return;
    // The bar is only being brought into line with the picture, so its listeners are not told of
    // the new range and value.
    const QSignalBlocker block(bar);
    // The upper bound also keeps 1 - proportion, the divisor below, away from zero.
    proportion = std::clamp(proportion, 0.01, 0.99);
    bar->setRange(0, kKnobRange);
    // Qt draws the knob as page / (range + page) of the bar, and this solves that for the page. A
    // proportion of 0.25 gives 3333, and 3333 / 13333 is 0.25 again.
    bar->setPageStep(int(std::lround(kKnobRange * proportion / (1 - proportion))));
    bar->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * kKnobRange)));
}

double barLength(const QDScroller* bar, bool horizontal)
{
    if (!bar) return 0;
    return horizontal ? bar->width() : bar->height();
}

// Asks isHidden, not isVisible, so a bar that was told to show counts as shown even while its
// window is not yet on screen.
bool shown(const QWidget* w) { return w && !w->isHidden(); }
} // namespace

// Keeps the originals for the final result and picks the working pictures that painting and
// display use: the originals themselves if they are small enough, otherwise reduced copies. If
// either picture is missing no working picture is set, and viewBoundsDidChange then makes no mask.
CIMicroPaintView::CIMicroPaintView(const QRect& frame, const ImagePtr& frontImage, const ImagePtr& backgroundImage,
                                   QWidget* parent)
    : SampleCIView(frame, parent)
{
    registerFiltersOnce();
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    _originalFrontImage = frontImage;
    _originalBackgroundImage = backgroundImage;
    originA = CIImage::imageWithImage(backgroundImage);
    originB = CIImage::imageWithImage(frontImage);
    if (!frontImage || !backgroundImage) return;
    const double W = frontImage->pixelWidth(), H = frontImage->pixelHeight();
    if (W * H <= kMaxWorkingPixels) {
        imageA = originA;
        imageB = originB;
        m_workingBack = backgroundImage;
        m_workingFront = frontImage;
        _scaleFactorFromOriginal = 1;
    } else {
        // The long side L of a picture with this ratio and the largest allowed area satisfies L *
        // L / ratio = area. For a limit of 6,000,000, say, and a ratio of 1.5, L is 3000; flooring
        // and taking 1 off gives 2999, just under the limit.
        const double ratio = std::max(W, H) / std::min(W, H);
        const double side = std::floor(std::sqrt(ratio * kMaxWorkingPixels)) - 1;
        const QSizeF fit = NSImageAdditional::scaledSizeToFitSize(frontImage, QSizeF(side, side));
        ImagePtr front = NSImageAdditional::scaledImageToCoverSize(frontImage, fit, NSImageAdditional::kInterpolationHigh);
        ImagePtr back =
            NSImageAdditional::scaledImageToCoverSize(backgroundImage, fit, NSImageAdditional::kInterpolationHigh);
        // Both reduced pictures are taken or neither, since the blend and the strokes read them
        // side by side.
        if (front && back) {
            imageA = CIImage::imageWithImage(back);
            imageB = CIImage::imageWithImage(front);
            m_workingBack = back;
            m_workingFront = front;
            // Taken from the width the reduced picture really got, so rounding is included: 6000
            // over 2999 gives 2.0007, not 2.
            _scaleFactorFromOriginal = W / front->pixelWidth();
        }
    }
}

CIMicroPaintView::~CIMicroPaintView() = default;

QSize CIMicroPaintView::workingSize() const
{
    if (!imageA) return {};
    return {int(imageA->extent().width()), int(imageA->extent().height())};
}

// ---- Mask.

CIImagePtr CIMicroPaintView::displayImageWithMask(const CIImagePtr& mask) const
{
    // The red view lays red over the background picture and leaves the front one out. Its 0.8 lets
    // a fifth of the picture show through a full mask and has to agree with the factor in
    // showMaskedArea, or the colours would jump when a stroke ends.
    if (!imageA || !imageB) return nullptr;
    if (_showMask && mask) {
        CIImagePtr red = MaskKernels::constantColorImage({1, 0, 0, 1})->imageByCroppingToRect(imageA->extent());
        return blendWithMask(red, imageA, scaledCoverage(mask, 0.8));
    }
    return blendWithMask(imageB, imageA, mask);
}

// Builds the display from the snapshot, not from the accumulator, so _mask has to be refreshed
// before this is called.
void CIMicroPaintView::validateMask() { setImage(displayImageWithMask(_mask)); }

void CIMicroPaintView::setShowMask(bool on)
{
    if (on == _showMask) return;
    _showMask = on;
    validateMask();
}

void CIMicroPaintView::viewBoundsDidChange(const QRect&)
{
    // The mask is made on the first call that finds a working picture; later changes of bounds
    // leave it alone.
    if (m_laidOut || !imageA) return;
    m_laidOut = true;
    const QRectF extent = imageA->extent();
    // Four 16-bit samples a pixel, the layout that joinStroke and showMaskedArea index directly.
    imageAccumulator = CIImageAccumulator::imageAccumulatorWithExtent(extent, kCIFormatRGBA16);
    // Opaque black is the empty mask: nothing of the front picture shows.
    imageAccumulator->setImage(MaskKernels::constantColorImage({0, 0, 0, 1}));
    _mask = imageAccumulator->image();
    CIImagePtr chosen;
    if (CIImagePtr managerMask = RenderServiceMaskLink::shared()->mask();
        managerMask && managerMask->extent().width() > 0) {
        // The shared mask may have another size; it is scaled to the working width and read back
        // from the accumulator, so _startMask holds the levels as stored here. restoreStartMask
        // goes back to it.
        chosen = scaledMask(managerMask, extent.width() / managerMask->extent().width());
        setMaskContents(chosen);
        _mask = imageAccumulator->image();
        _startMask = _mask;
        chosen = _mask;
    }
    // A mask waiting in the owner takes precedence over the shared one, but does not become
    // _startMask.
    if (_owner && _owner->laterMaskApplying()) chosen = _owner->laterMaskApplying();
    // Setting the first mask is not something to undo. The matching enable below has to run on
    // every path, so no return belongs between the two.
    if (_undoManager) _undoManager->disableUndoRegistration();
    applyMask(chosen);
    // Dropped once it is used, so that it is not applied a second time.
    if (_owner) _owner->setLaterMaskApplying(nullptr);
    if (_undoManager) _undoManager->enableUndoRegistration();
}

CIImagePtr CIMicroPaintView::undoMask() { return _mask; }

// Call this before changing the mask, because it captures _mask as the state to return to. The
// undo action holds the owner and the snapshot, not this view, so the owner has to live as long as
// the action does. The notification goes out even when nothing was registered.
void CIMicroPaintView::registerUndoStep()
{
    if (_undoManager && _owner && _undoManager->isUndoRegistrationEnabled()) {
        CIMicroPaintViewOwner* owner = _owner;
        const CIImagePtr snapshot = undoMask();
        _undoManager->registerUndo(owner, [owner, snapshot] { owner->applyMask(snapshot); });
    }
    NotificationCenter::defaultCenter().postNotification(kUndoManagerStackChanged);
}

// Replaces the whole mask. Black goes in first, so parts the image does not reach end up empty,
// and a null or empty image clears the mask. It needs an accumulator and leaves _mask stale until
// finishWholeMaskChange.
void CIMicroPaintView::setMaskContents(const CIImagePtr& image)
{
    imageAccumulator->setImage(MaskKernels::constantColorImage({0, 0, 0, 1}));
    if (image && !image->isEmpty()) imageAccumulator->setImage(image, image->extent());
}

// The last step of each whole-mask edit: the snapshot is taken first because the display is built
// from it.
void CIMicroPaintView::finishWholeMaskChange()
{
    _mask = imageAccumulator->image();
    validateMask();
    undoMask();
}

void CIMicroPaintView::invertMask()
{
    if (!imageAccumulator) return;
    registerUndoStep();
    // Each colour becomes 1 minus itself: a level of 0.25 is turned into -0.25 and the bias lifts
    // it to 0.75. The alpha bias is 0, so the mask stays opaque.
    imageAccumulator->setImage(colorMatrix(_mask, CIVector(-1, 0, 0, 0), CIVector(0, -1, 0, 0), CIVector(0, 0, -1, 0),
                                           CIVector(1, 1, 1, 0)));
    finishWholeMaskChange();
}

void CIMicroPaintView::clearMask()
{
    if (!imageAccumulator) return;
    registerUndoStep();
    setMaskContents(nullptr);
    finishWholeMaskChange();
}

// Accepts a mask of another size and scales it evenly by the ratio of widths: one 6000 wide is
// halved for a working picture 3000 wide. A null mask or one without width clears instead. The
// step can be undone while registration is enabled.
void CIMicroPaintView::applyMask(const CIImagePtr& mask)
{
    if (!imageAccumulator) return;
    registerUndoStep();
    if (mask && mask->extent().width() > 0)
        setMaskContents(scaledMask(mask, imageA->extent().width() / mask->extent().width()));
    else setMaskContents(nullptr);
    finishWholeMaskChange();
}

// Goes through applyMask or clearMask, so a reset can be undone like other edits.
void CIMicroPaintView::restoreStartMask()
{
    if (_startMask) applyMask(_startMask);
    else clearMask();
}

// Renders the whole mask to a picture and tests that for black, so the cost grows with the mask's
// size. A missing mask and a failed render both count as cleared.
bool CIMicroPaintView::isMaskCleared() const
{
    if (!_mask) return true;
    ImagePtr eight = CIContext().createImage(_mask, _mask->extent());
    return !eight || NSImageAdditional::isBlackColorImage(eight);
}

// Null stands for a mask with nothing painted; fullSizeMask returns a black mask as it is.
CIImagePtr CIMicroPaintView::originalSizeMask() const
{
    if (isMaskCleared()) return nullptr;
    return fullSizeMask();
}

CIImagePtr CIMicroPaintView::fullSizeMask() const
{
    // At a factor of 1 the working mask already has the picture's size and is returned itself.
    if (!_mask || !originB || _scaleFactorFromOriginal == 1) return _mask;
    // Made once for each state of the mask (every change replaces the snapshot _mask), so that
    // whoever blends with it reads stored levels instead of scaling the working mask again.
    if (m_fullSizeMaskOf == _mask && m_fullSizeMask) return m_fullSizeMask;
    // Each side is scaled to the picture's own, so that rounding the working size leaves no row
    // or column of the picture outside the mask.
    const QRectF w = _mask->extent(), full = originB->extent();
    // A mask of 2999 x 1999 for a picture of 6000 x 4000 gets the factors 2.0007 and 2.001. With
    // the first factor for both sides it would be 3999 rows high, one short.
    const CIImagePtr scaled = scaledMask(_mask, full.width() / w.width(), full.height() / w.height());
    const PixelRect rect = PixelRect::enclosing(scaled->extent());
    std::shared_ptr<std::vector<uint16_t>> levels;
    try {
        levels = std::make_shared<std::vector<uint16_t>>(rect.area());
    } catch (const std::bad_alloc&) {
        // Without memory for the stored levels the caller gets the scaling image, which is worked
        // out whenever it is read. Nothing is cached, so the next call tries again.
        return scaled;
    }
    uint16_t* out = levels->data();
    // Bands are as wide as the rectangle, so the band's first row gives the place of all its
    // samples, and different bands write to different rows.
    renderInBands(*scaled, rect, [&](const PixelRect& band, const float* samples) {
        uint16_t* row = out + size_t(band.y - rect.y) * size_t(rect.width);
        // A mask is grey, so one channel, green, carries the level.
        for (size_t i = 0, n = band.area(); i < n; ++i)
            row[i] = toWord(samples[i * 4 + 1]);
    });
    m_fullSizeMask = CIImage::imageWithGrey16(std::move(levels), rect);
    m_fullSizeMaskOf = _mask;
    return m_fullSizeMask;
}

ImagePtr CIMicroPaintView::resultImage() const
{
    // The result is blended from the originals, with the mask brought up to their size; at a
    // factor of 1 the working pictures are the originals. Null until the display, the mask and
    // both originals exist.
    if (!image() || !_mask || !originA || !originB) return nullptr;
    const bool scaled = _scaleFactorFromOriginal != 1;
    CIImagePtr out = scaled ? blendWithMask(originB, originA, fullSizeMask())
                            : blendWithMask(imageB, imageA, _mask);
    if (!out) return nullptr;
    return CIContext().createImage(out, originB->extent());
}

// ---- Brush and strokes.

void CIMicroPaintView::setBrushSize(double size)
{
    if (size == _brushSize) return;
    // The size is a diameter on screen, and divided by the scale it is in working pixels. At scale
    // 4 a size of 3 would be 0.75 pixel; it is refused and the toolbar is asked for 4, exactly one
    // pixel.
    if (size / scale() >= 1) {
        _brushSize = size;
        // A size the user picks makes the remembered one obsolete. While a zoom changes the size
        // it is kept, so that zoomOut can bring it back.
        if (!_isZoom) storedBrushSize = 0;
        refreshCursor();
    } else if (_owner && _owner->drawingToolbar()) {
        _owner->drawingToolbar()->setBrushSize(scale());
    }
    _isZoom = false;
}

void CIMicroPaintView::needUndoAgain()
{
    _needUndo = true;
    undoMask();
}

namespace {
// One dab laid into a stroke's coverage (one float a working pixel, lowest row first), swept from
// the stroke's previous dab at `from` to its centre: the pixels whose centres lie in the squares
// of the two dabs and between them keep the larger of what they hold and the strength at their
// distance from that line. A stroke is then as strong at each point as one dab is at its distance
// from the path, so across its length it falls off as one dab does from its centre (the faint dab
// edges beside the path do not add up into a hard edge) and along it the spacing of the dabs
// leaves no ripple. The first dab of a stroke is swept from its own centre, a plain dab. Pixels
// the squares' fractional edges only graze keep what they hold (writing them would put blank
// seams into the stroke).
PixelRect layDab(std::vector<float>& coverage, const PixelRect& whole, QPointF from, QPointF centre, double r0,
                 double r1)
{
    const float ax = float(from.x()), ay = float(from.y()), cx = float(centre.x()), cy = float(centre.y());
    const float fr0 = float(r0), fr1 = float(r1);
    const QRectF square = QRectF(cx - fr1, cy - fr1, 2 * fr1, 2 * fr1).united(QRectF(ax - fr1, ay - fr1, 2 * fr1, 2 * fr1));
    // A pixel counts if its centre, at x + 0.5, is inside. For a span from 2.3 to 7.6, x0 is 2
    // (centre 2.5) and x1 is 8, one past pixel 7 (centre 7.5).
    const int x0 = int(std::ceil(square.left() - 0.5)), x1 = int(std::floor(square.right() - 0.5)) + 1;
    const int y0 = int(std::ceil(square.top() - 0.5)), y1 = int(std::floor(square.bottom() - 0.5)) + 1;
    const PixelRect pixels = PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(whole);
    // Tells the caller that nothing was laid, so its record of touched pixels does not grow.
    if (pixels.isEmpty()) return {};
    const double outer = double(fr1) * double(fr1);
    const double ux = double(cx) - ax, uy = double(cy) - ay, length2 = ux * ux + uy * uy;
    // Rows are independent, so a large dab is shared among the cores.
    Parallel::forRanges(pixels.height, Parallel::grainFor(pixels.height), [&](int64_t r0_, int64_t r1_) {
    for (int y = pixels.y + int(r0_); y < pixels.y + int(r1_); ++y) {
        // Shifted by whole.x so that row can be indexed with the picture's own x.
        float* row = coverage.data() + size_t(y - whole.y) * size_t(whole.width) - whole.x;
        const double py = y + 0.5 - double(ay);
        for (int x = pixels.x; x < pixels.right(); ++x) {
            // Full coverage stays full whatever the dab adds.
            if (row[x] >= 1.0f) continue;
            const double px = x + 0.5 - double(ax);
            // How far along the sweep the nearest point lies, held to 0..1 so both ends are round.
            // From (0.5, 0.5) to (10.5, 0.5), pixel (4, 3) has its centre 4 along and 3 up: t is
            // 0.4 and the distance 3. A sweep without length uses 0 and avoids dividing by zero.
            const double t = length2 > 0 ? std::clamp((px * ux + py * uy) / length2, 0.0, 1.0) : 0.0;
            const double dx = px - t * ux, dy = py - t * uy;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= outer) continue;
            const float k = MaskKernels::brushStrength(float(std::sqrt(d2)), fr0, fr1, 1.0f);
            row[x] = std::max(row[x], k);
        }
    }
    });
    // Encloses the pixels that may have changed, including those that were skipped or kept their
    // value.
    return pixels;
}

} // namespace

void CIMicroPaintView::joinStroke(const PixelRect& area)
{
    // The stroke reaches the mask it started from at the brush's opacity once. Erasing takes the
    // slider's opacity as it stands: 50 % leaves half of what was painted.
    const PixelRect whole = imageAccumulator->pixelRect();
    // Painting at 0.5 gives 1 - 0.5 * 0.5 = 0.75, erasing at 0.5 gives 0.5. The preview uses the
    // painting curve too.
    const float o = float(m_strokeErases ? _brushOpacity : 1 - (1 - _brushOpacity) * (1 - _brushOpacity));
    // Each pixel is worked out anew from the mask before the stroke and the stroke's whole
    // coverage, so joining the same area again for later dabs does not build up. This holds only
    // while the base and the samples written are separate stores.
    const uint16_t* base = m_strokeBase->data();
    uint16_t* mask = imageAccumulator->mutableSamples();
    Parallel::forRanges(area.height, Parallel::grainFor(area.height), [&](int64_t r0, int64_t r1) {
    for (int y = area.y + int(r0); y < area.y + int(r1); ++y) {
        const size_t row = size_t(y - whole.y) * size_t(whole.width);
        const float* stroke = m_strokeCoverage.data() + row - whole.x;
        for (int x = area.x; x < area.right(); ++x) {
            const size_t i = (row + size_t(x - whole.x)) * 4;
            const float before = float(base[i + 1]) * (1.0f / 65535.0f);
            const float s = stroke[x] * o;
            const uint64_t v = toWord(m_strokeErases ? MaskKernels::erase(s, before) : MaskKernels::compose(before, s));
            // An opaque grey sample: the level in red, green and blue, alpha full.
            const uint64_t sample = v | v << 16 | v << 32 | uint64_t(65535) << 48;
            // Copies all four samples at once. On a little-endian machine the low 16 bits land
            // first as red and the top 16 last as alpha.
            std::memcpy(mask + i, &sample, sizeof sample);
        }
    }
    });
}

void CIMicroPaintView::showMaskedArea(const PixelRect& area)
{
    // The picture through the mask (or the red mask over it), written straight into what is
    // shown, as the blend of the display image would render it.
    QImage& shown = displayBuffer();
    const PixelRect display = displayedRect();
    // Only the part inside the display buffer is drawn; the mask itself already holds the rest.
    const PixelRect part = area.intersected(display);
    if (part.isEmpty() || shown.isNull() || !m_workingBack || !m_workingFront) return;
    const PixelRect whole = imageAccumulator->pixelRect();
    const uint16_t* mask = imageAccumulator->samples()->data();
    // This height finds the rows of both pictures, so they have to be equally tall. Their row
    // lengths are taken separately.
    const int h = m_workingBack->pixelHeight();
    const int bw = m_workingBack->pixelWidth(), fw = m_workingFront->pixelWidth();
    // Taken once here: the rows below are written from several threads, and a scan line asked of
    // a shared picture may copy it.
    uint8_t* shownBits = shown.bits();
    const qsizetype shownStride = shown.bytesPerLine();
    Parallel::forRanges(part.height, Parallel::grainFor(part.height), [&](int64_t r0, int64_t r1) {
    for (int y = part.y + int(r0); y < part.y + int(r1); ++y) {
        // Pictures store their top row first; the mask and the display's rectangle grow upward.
        const uint8_t* a = m_workingBack->data() + (size_t(h - 1 - y) * size_t(bw) + size_t(part.x)) * 4;
        // In a picture 100 rows high, y = 0 is the bottom and reads stored row 99.
        const uint8_t* b = m_workingFront->data() + (size_t(h - 1 - y) * size_t(fw) + size_t(part.x)) * 4;
        const uint16_t* m = mask + (size_t(y - whole.y) * size_t(whole.width) + size_t(part.x - whole.x)) * 4;
        uint8_t* d = shownBits + qsizetype(display.top() - 1 - y) * shownStride + size_t(part.x - display.x) * 4;
        for (int x = 0; x < part.width; ++x, a += 4, b += 4, m += 4, d += 4) {
            // The mask's level as a fraction of 65536, and each byte moved that far from the
            // picture towards the effect (or the red), rounded.
            int k = int(m[1]) + (m[1] >> 15);
            int over[4]; // alpha, red, green, blue
            if (_showMask) {
                // Unsigned because a full level makes 65536 * 52429 = 3435986944, which fits 32
                // bits only without a sign.
                k = int((uint32_t(k) * 52429u) >> 16); // 0.8 of the level
                // Opaque red: alpha and red move towards 255, green and blue towards 0.
                over[0] = a[0] + (((255 - a[0]) * k + 32768) >> 16);
                over[1] = a[1] + (((255 - a[1]) * k + 32768) >> 16);
                over[2] = a[2] - ((a[2] * k + 32768) >> 16);
                over[3] = a[3] - ((a[3] * k + 32768) >> 16);
            } else {
                // A full mask has k = 65535 + 1 = 65536, which yields exactly b. From 200 towards
                // 100 at a level of 32768, k is 32769, the shift gives -50 and the byte becomes
                // 150.
                for (int c = 0; c < 4; ++c) over[c] = a[c] + (((b[c] - a[c]) * k + 32768) >> 16);
            }
            const int alpha = over[0];
            // Written as blue, green, red, alpha. Premultiplied colour may not exceed its alpha,
            // and separately rounded channels could end up above it.
            d[0] = uint8_t(std::min(over[3], alpha));
            d[1] = uint8_t(std::min(over[2], alpha));
            d[2] = uint8_t(std::min(over[1], alpha));
            d[3] = uint8_t(alpha);
        }
    }
    });
    // Runs after all rows are written and before the repaint, so the converted pixels are what
    // gets painted.
    showInScreenColours(part);
    repaintImageRect(QRectF(part.x, part.y, part.width, part.height));
}

void CIMicroPaintView::strokeBegin(QPointF point, double pressure)
{
    if (!imageAccumulator) return;
    _isMouseEntered = true;
    _dragged = false;
    _drawing = true;
    // _mask does not change until strokeEnd, so the step registered here returns to the state
    // before the stroke.
    if (_needUndo) registerUndoStep();
    // Fixed for the whole stroke; switching the eraser halfway does not change what the stroke
    // does.
    m_strokeErases = _eraseMask;
    // Both modes collect the stroke's own coverage at full strength; it reaches the mask at the
    // brush's opacity once, so the many overlapping dabs of one stroke never go beyond it.
    _previousMask = _mask;
    // The levels before the stroke, which joinStroke starts from for each area it updates.
    m_strokeBase = imageAccumulator->samples();
    const PixelRect whole = imageAccumulator->pixelRect();
    // A new buffer is needed for the first stroke or after a change of size; otherwise the old one
    // is reused and cleaned.
    if (m_strokeCoverage.size() != whole.area()) {
        m_strokeCoverage.assign(whole.area(), 0.0f);
    } else {
        // Only what the last stroke touched needs clearing.
        for (int y = m_strokeTouched.y; y < m_strokeTouched.top(); ++y)
            std::fill_n(m_strokeCoverage.data() + size_t(y - whole.y) * size_t(whole.width) +
                            size_t(m_strokeTouched.x - whole.x),
                        size_t(m_strokeTouched.width), 0.0f);
    }
    // From here on it has to enclose all coverage this stroke lays, or leftovers would show up in
    // the next one.
    m_strokeTouched = {};
    strokeTo(point, pressure);
}

void CIMicroPaintView::strokeTo(QPointF pt, double pressure)
{
    if (!imageAccumulator) return;
    // A move that arrives without a stroke starts one. strokeBegin sets _drawing before it calls
    // back here, so the two do not loop.
    if (!_drawing) {
        strokeBegin(pt, pressure);
        return;
    }
    // The point (0, 0) stands for no previous point, which marks the first dab of a stroke.
    const QPointF old = _lastDrawedPoint;
    _lastDrawedPoint = pt;
    // The radius in working pixels: a brush of 40 at scale 2 and full pressure gives 10.
    const double R = double(float(pressure)) * (_brushSize / 2) / scale();
    Dab dab;
    // Softness spreads the edge evenly to both sides of R. With R = 10, a softness of 0 gives 10
    // and 10, 50 gives 5 and 15, and 100 gives 0 and 20.
    dab.r0 = R * (1 - _brushSoftness / 100);
    dab.r1 = 2 * R - dab.r0;
    if (!m_strokeBase || !_previousMask) return;
    const double D = 2 * dab.r1;
    // A dab less than one working pixel across is not laid.
    if (D < 1) return;
    const PixelRect whole = imageAccumulator->pixelRect();
    // Each event ends with a dab at its point: a later event sweeps on from there.
    QPointF previous = old == QPointF(0, 0) ? pt : old;
    // Sweeps from the last dab to c and widens the touched rectangle. It moves on even when the
    // dab fell outside the mask, so a stroke that returns comes in from the right place.
    auto lay = [&](QPointF c) {
        const PixelRect laid = layDab(m_strokeCoverage, whole, previous, c, dab.r0, dab.r1);
        previous = c;
        if (laid.isEmpty()) return;
        if (m_strokeTouched.isEmpty()) {
            m_strokeTouched = laid;
            return;
        }
        const int x0 = std::min(m_strokeTouched.x, laid.x), y0 = std::min(m_strokeTouched.y, laid.y);
        const int x1 = std::max(m_strokeTouched.right(), laid.right()), y1 = std::max(m_strokeTouched.top(), laid.top());
        m_strokeTouched = {x0, y0, x1 - x0, y1 - y0};
    };

    QRectF dirty;
    if (old == QPointF(0, 0)) {
        dirty = QRectF(pt.x() - dab.r1, pt.y() - dab.r1, D, D);
    } else {
        const int n = int(dab.r1);
        // Dabs lie a fifth of the outer radius apart, in whole pixels: 3 for a radius of 15, and 1
        // for any radius below 10.
        const int step = n >= 5 ? n / 5 : 1;
        // Walks the axis with the longer travel, so dabs are at most about 1.4 steps apart and the
        // division below is not by zero.
        const bool xMajor = std::abs(pt.x() - old.x()) > std::abs(pt.y() - old.y());
        const double a = xMajor ? old.x() : old.y(), b = xMajor ? pt.x() : pt.y();
        // Too short a move draws nothing and puts the old point back, so small moves add up: with
        // a step of 3, two moves of 2 are measured as 4 the second time and drawn.
        if (step > std::abs(b - a)) {
            _lastDrawedPoint = old;
            return;
        }
        // The line through both points in the form used below. From (2, 3) to (10, 7), c0 is 14 -
        // 30 = -16, and at x = 6 the height is (16 + 24) / 8 = 5.
        const double c0 = old.x() * pt.y() - pt.x() * old.y();
        const double lo = std::min(a, b), hi = std::max(a, b);
        // Counts upward even if the pointer moved the other way. Going from x = 10 to x = 2, the
        // first dab sweeps from 10 down to the low end and later ones cover parts again, which is
        // harmless because coverage keeps the larger value.
        for (int i = int(lo + 1); i < int(hi); i += step) {
            const QPointF c = xMajor ? QPointF(i, (-c0 - (old.y() - pt.y()) * i) / (pt.x() - old.x()))
                                     : QPointF((-c0 - (pt.x() - old.x()) * i) / (old.y() - pt.y()), i);
            lay(c);
        }
        dirty = QRectF(QPointF(std::min(old.x(), pt.x()) - dab.r1, std::min(old.y(), pt.y()) - dab.r1),
                       QPointF(std::max(old.x(), pt.x()) + dab.r1, std::max(old.y(), pt.y()) + dab.r1));
    }
    const PixelRect area = PixelRect::enclosing(dirty).intersected(whole);
    dirty = QRectF(area.x, area.y, area.width, area.height);
    lay(pt);
    // mouseMoveEvent uses this to choose the cursor, so it is set even when the stroke has left
    // the picture.
    m_lastDirty = dirty;
    if (area.isEmpty()) return;
    // Only the dirty rectangle is touched, in the mask and on screen.
    joinStroke(area);
    // Reads the mask levels joinStroke has just written, so it has to come second.
    showMaskedArea(area);
}

void CIMicroPaintView::strokeEnd()
{
    _lastDrawedPoint = QPointF(0, 0);
    if (!_drawing) {
        _dragged = false;
        return;
    }
    _needUndo = false;
    QPointer<CIMicroPaintView> self(this);
    QTimer::singleShot(100, this, [self] {
        if (self && !self->_drawing) self->_needUndo = true;
    });
    // The snapshot now takes in the stroke, and the display image is rebuilt from it; until here
    // the stroke had reached only the accumulator and the display buffer.
    _mask = imageAccumulator->image();
    needUndoAgain();
    adoptImage(displayImageWithMask(_mask));
    _previousMask.reset();
    // Releases the levels from before the stroke; strokeTo lays nothing without them until the
    // next strokeBegin.
    m_strokeBase.reset();
    _drawing = false;
    _dragged = false;
}

// Draws one white dab in the middle of a black picture, for a brush of diameter d, softness s from
// 0 to 100 and opacity o from 0 to 1.
QImage CIMicroPaintView::previewImageWithSize(QSize size, double d, double s, double o)
{
    const double R = d / 2;
    const double r0 = R * (1 - s / 100);
    // The preview shows the same outer radius as a stroke of this brush at scale 1.
    const double r1 = 2 * R - r0;
    CIFilterPtr dabFilter = CIFilterRadialBrush::filterWithName();
    dabFilter->setValue(QVariant::fromValue(CIVector(size.width() / 2.0, size.height() / 2.0)), kCIInputCenterKey);
    dabFilter->setValue(QVariant::fromValue(CIVector(1, 1, 1, o * o)), kCIInputColor0Key);
    dabFilter->setValue(QVariant::fromValue(CIVector(1, 1, 1, 0)), kCIInputColor1Key);
    dabFilter->setValue(r0, kCIInputRadius0Key);
    // Keeps the outer radius at half a pixel or more for very small brushes.
    dabFilter->setValue(std::max(r1, 0.5), kCIInputRadius1Key);
    dabFilter->setValue(1.0, kCIInputSoftnessKey);
    dabFilter->setValue(1.0, kCIInputOpacityKey);
    CIImagePtr dab = scaledCoverage(dabFilter->outputImage(), 1 - (1 - o) * (1 - o));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    // Without a dab, or with an empty size, the plain black picture is the result.
    if (!dab || size.isEmpty()) return out;
    const QRectF area(0, 0, size.width(), size.height());
    CIImagePtr over = blendWithMask(MaskKernels::constantColorImage({1, 1, 1, 1})->imageByCroppingToRect(area),
                                    MaskKernels::constantColorImage({0, 0, 0, 1})->imageByCroppingToRect(area),
                                    dab);
    // Renders straight into the QImage's memory; on a little-endian machine its ARGB32 pixels have
    // the byte order blue, green, red, alpha.
    CIContext().render(over, out.bits(), int(out.bytesPerLine()), {0, 0, size.width(), size.height()},
                       kCIFormatBGRA8);
    return out;
}

// ---- Geometry.

QSizeF CIMicroPaintView::superSize() const
{
    return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size());
}

// The widget's rectangle in its parent, with y measured upward from the parent's bottom edge. In a
// parent 600 high, a view at y = 100 and 200 high gets y = 300.
QRectF CIMicroPaintView::upFrame() const
{
    const QRect g = geometry();
    return QRectF(g.x(), superSize().height() - g.y() - g.height(), g.width(), g.height());
}

QRectF CIMicroPaintView::realFrame() const
{
    // The whole picture in Qt's downward coordinates, which may reach beyond the parent. Until
    // validateFrame has stored a rectangle, the widget's own one stands in.
    if (_realFrame.isEmpty()) return QRectF(geometry());
    const QRectF& R = _realFrame;
    return QRectF(R.x(), superSize().height() - R.y() - R.height(), R.width(), R.height());
}

QRectF CIMicroPaintView::fittingRect() const
{
    const QSizeF s = superSize();
    // With y upward, a parent of 1339 x 779 gives 1000 x 700 at (15, 15), leaving 324 free at the
    // right and 64 at the top.
    return QRectF(15, 15, s.width() - 339, s.height() - 79);
}

// Takes the wanted rectangle of the whole picture, y upward, decides which bars are needed and
// sets their knobs, stores the full rectangle in _realFrame and returns the visible part for the
// widget.
QRectF CIMicroPaintView::validateFrame(const QRectF& r)
{
    const QSizeF sup = superSize();
    const QRectF fit = fittingRect();
    double x = roundf1(r.x()), y = roundf1(r.y()), w = roundf1(r.width()), h = roundf1(r.height());
    const double hLen = barLength(_hScroller, true) - _widthMargin;
    const double vLen = barLength(_vScroller, false) - _widthMargin;
    const double hThick = _hScroller ? _hScroller->height() : 0, vThick = _vScroller ? _vScroller->width() : 0;
    // The horizontal branch sets b, the strip its bar takes at the bottom, and the vertical branch
    // uses it, so their order matters.
    double b = 0, q = kRightReserve;
    // For a bar 800 long, a picture 795 wide still does without it and one of 796 needs it.
    const bool needH = _hScroller && w + 5 > hLen;
    const bool needV = _vScroller && h + 5 > vLen;
    if (!needH) {
        if (_hScroller) _hScroller->hide();
        // A picture that needs no bar is centred, whatever position was asked for.
        x = std::round(fit.x() + fit.width() / 2 - w / 2);
    } else {
        const double e = needV ? vThick - 3 : 0;
        _hScroller->show();
        b = hThick - 3;
        // The knob is at 0 when the left edge stands at kEdge, and at 1 when the picture is moved
        // fully left. With w = 1200, e = 0 and a length of 800, x = -190 gives -200 / -400 = 0.5.
        setKnob(_hScroller, hLen / (w + e), (x - kEdge) / -(w + e - hLen));
    }
    if (!needV) {
        if (_vScroller) _vScroller->hide();
        y = std::round(fit.y() + fit.height() / 2 - h / 2);
    } else {
        _vScroller->show();
        q = vThick - 3 + kRightReserve;
        // The slider counts from the top while y grows upward, hence the 1 added: the picture's
        // bottom edge resting at kEdge + b puts the knob at the end.
        setKnob(_vScroller, vLen / (h + b), (y - kEdge - b) / ((h + b) - vLen) + 1);
    }
    if (_scrollerSqare) _scrollerSqare->setVisible(needH || needV);
    // Stored before clipping, because the next zoom, scroll or drag starts from the whole picture.
    _realFrame = QRectF(x, y, w, h);
    if (!parentWidget()) return _realFrame;
    // Cuts away what lies outside: x = -190 with a width of 1200 becomes x = 0 with 1010, and the
    // right side is trimmed afterwards.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < b) {
        h += y - b;
        y = b;
    }
    if (x + w > sup.width() - q) w = sup.width() - q - x;
    if (y + h > sup.height() - kTopReserve) h = sup.height() - kTopReserve - y;
    return QRectF(x, y, std::max(0.0, w), std::max(0.0, h));
}

// The one place that moves the widget: the visible part is turned from upward y into Qt's downward
// y.
void CIMicroPaintView::applyFrame(const QRectF& picture)
{
    const QRectF view = validateFrame(picture);
    const double sh = superSize().height();
    setGeometry(QRectF(view.x(), sh - view.y() - view.height(), view.width(), view.height()).toRect());
    update();
}

// Keeps the picture from being moved past its ends, on an axis whose bar is shown. It goes by the
// bars as the last validateFrame left them; the other axis is centred later by validateFrame.
void CIMicroPaintView::limit(double& x, double& y, double w, double h) const
{
    const QSizeF sup = superSize();
    const bool hShown = shown(_hScroller), vShown = shown(_vScroller);
    if (hShown) {
        const double ev = vShown ? _vScroller->width() - 3 : 0;
        x = std::min(x, kEdge);
        // With 1000 usable, a width of 1500 and no vertical bar, x may run from -510 to 10.
        if (x + w < (sup.width() - kRightReserve) - kEdge - ev) x = (sup.width() - kRightReserve) - kEdge - ev - w;
    }
    if (vShown) {
        // The highest place the picture's bottom edge may take, clear of the horizontal bar.
        const double top = hShown ? _hScroller->height() - 3 + kEdge : kEdge;
        y = std::min(y, top);
        if (y + h < (sup.height() - kTopReserve) - kEdge) y = (sup.height() - kTopReserve) - kEdge - h;
    }
}

// An empty rectangle means the fitting area. The picture is shrunk to fit but not enlarged: 4000 x
// 3000 in 1000 x 700 gives the smaller ratio, 0.2333, while one that is smaller both ways stays at
// 1.
void CIMicroPaintView::zoomToFitRect(const QRectF& rect, bool)
{
    const QRectF r = rect.isEmpty() ? fittingRect() : rect;
    const QSize ws = workingSize();
    if (ws.isEmpty()) return;
    // The other zoom methods return early while this size is not positive, so a fit has to come
    // first.
    _originalImageSize = QSizeF(ws);
    const float rw = float(r.width() / ws.width()), rh = float(r.height() / ws.height());
    const double s = rw > 1 && rh > 1 ? 1.0 : double(std::min(rw, rh));
    setScale(s);
    const double w = ws.width() * s, h = ws.height() * s;
    applyFrame(QRectF(std::round(r.x() + r.width() / 2 - w / 2), std::round(r.y() + r.height() / 2 - h / 2), w, h));
}

// Shows one original pixel for each unit of the view, so a working picture reduced by 2 is drawn
// at scale 2, unless that would be too large.
void CIMicroPaintView::zoomToActualSize()
{
    const double W0 = _originalImageSize.width(), H0 = _originalImageSize.height();
    if (W0 <= 0 || H0 <= 0) return;
    const double f = _scaleFactorFromOriginal;
    double w = std::round(W0 * f), h = std::round(H0 * f);
    double s = f;
    if (w * h >= kMaxActualSizeArea && _originalFrontImage) {
        const double fw = _originalFrontImage->pixelWidth(), fh = _originalFrontImage->pixelHeight();
        // Solves side * a * side = the largest area. An original of 20000 x 10000 has a = 2, so
        // the sides become 8944 and 17889 and the scale follows from the width.
        const double a = std::max(fw, fh) / std::min(fw, fh);
        const double side = std::sqrt(kMaxActualSizeArea / a), longSide = a * side;
        if (fw > fh) {
            w = std::round(longSide);
            h = std::round(side);
        } else {
            w = std::round(side);
            h = std::round(longSide);
        }
        s = w / W0;
    }
    setScale(s);
    const QRectF f0 = upFrame();
    applyFrame(QRectF(std::round(f0.center().x() - w / 2), std::round(f0.center().y() - h / 2), w, h));
}

void CIMicroPaintView::zoomIn()
{
    const double W0 = _originalImageSize.width(), H0 = _originalImageSize.height();
    if (W0 <= 0 || H0 <= 0) return;
    const double n = scale() * kZoomStep;
    const double w = std::round(W0 * n), h = std::round(H0 * n);
    // The brush stays at least one working pixel wide, or the zoom is refused.
    while (_brushSize / n < 1) {
        // Only the first enlargement stores the size, so it stays the one the user chose over
        // several zoom steps.
        if (storedBrushSize == 0) storedBrushSize = _brushSize;
        _isZoom = true;
        const double before = _brushSize;
        if (_owner && _owner->drawingToolbar()) _owner->drawingToolbar()->setBrushSize(n);
        _isZoom = false;
        // If the toolbar did not make the brush larger, the loop could not end; the zoom is given
        // up before scale or frame has changed.
        if (_brushSize <= before) return;
    }
    const QRectF R = pictureFrame();
    const QPointF c = upFrame().center();
    setScale(n);
    // Keeps the picture point under the view's centre in place. With the centre at 500 and a
    // picture from -100, 800 wide, that point is 0.75 across; at the new width of 920, x becomes
    // 500 - 690 = -190.
    double x = std::round(c.x() - w / 2) + w / 2 - w * (c.x() - R.x()) / R.width();
    double y = std::round(c.y() - h / 2) + h / 2 - h * (c.y() - R.y()) / R.height();
    limit(x, y, w, h);
    applyFrame(QRectF(x, y, w, h));
}

void CIMicroPaintView::zoomOut()
{
    const double W0 = _originalImageSize.width(), H0 = _originalImageSize.height();
    if (W0 <= 0 || H0 <= 0) return;
    const double n = scale() / kZoomStep;
    const double w = W0 * n, h = H0 * n;
    const QRectF R = pictureFrame();
    const QPointF c = upFrame().center();
    double x = std::round(c.x() - w / 2) + w / 2 - w * (c.x() - R.x()) / R.width();
    double y = std::round(c.y() - h / 2) + h / 2 - h * (c.y() - R.y()) / R.height();
    // Refused before anything is changed: a side of 340 would come to 295.7, under the smallest
    // allowed.
    if (w <= kMinZoomedSide || h <= kMinZoomedSide) return;
    limit(x, y, w, h);
    // Has to come before the toolbar call, since setBrushSize checks against the current scale:
    // with the old one, a size of n would be 1 / 1.15 of a pixel and be refused.
    setScale(n);
    if (storedBrushSize != 0 && _owner && _owner->drawingToolbar()) {
        _isZoom = true;
        // While the remembered size is still under one working pixel the brush just follows the
        // scale; once it fits again it is restored and forgotten.
        if (n > storedBrushSize) {
            _owner->drawingToolbar()->setBrushSize(n);
        } else {
            const double stored = storedBrushSize;
            storedBrushSize = 0;
            _owner->drawingToolbar()->setBrushSize(stored);
        }
        _isZoom = false;
    }
    applyFrame(QRectF(x, y, w, h));
}

void CIMicroPaintView::scrollBy(QPointF delta)
{
    const QRectF R = pictureFrame();
    // Moves the picture by twice the delta, with the sign of y turned because the rectangle grows
    // upward. An axis without a bar keeps its place.
    double x = R.x() + 2 * delta.x(), y = R.y() - 2 * delta.y();
    if (!shown(_hScroller)) x = R.x();
    if (!shown(_vScroller)) y = R.y();
    limit(x, y, R.width(), R.height());
    applyFrame(QRectF(x, y, R.width(), R.height()));
}

void CIMicroPaintView::dragPictureTo(QPointF parentPoint)
{
    const QRectF R = pictureFrame();
    // _startPoint is the distance from the picture's origin to the point that was grabbed, so that
    // point stays under the pointer.
    double x = parentPoint.x() - _startPoint.x(), y = parentPoint.y() - _startPoint.y();
    if (!shown(_hScroller)) x = R.x();
    if (!shown(_vScroller)) y = R.y();
    limit(x, y, R.width(), R.height());
    applyFrame(QRectF(x, y, R.width(), R.height()));
}

// ---- Scroll bars.

void CIMicroPaintView::setControlVerticalScroller(QDScroller* vertical, QDScroller* horizontal, QLabel* square)
{
    // A bar is hidden until validateFrame finds it necessary. A bar passed in again is not
    // connected twice. The action signal is used because the user's actions raise it and setValue
    // in setKnob does not.
    if (vertical != _vScroller) {
        _vScroller = vertical;
        if (vertical) {
            vertical->hide();
            connect(vertical, &QAbstractSlider::actionTriggered, this, &CIMicroPaintView::verticalScroll);
        }
    }
    if (horizontal != _hScroller) {
        _hScroller = horizontal;
        if (horizontal) {
            horizontal->hide();
            connect(horizontal, &QAbstractSlider::actionTriggered, this, &CIMicroPaintView::horizontalScroll);
        }
    }
    if (square != _scrollerSqare) {
        _scrollerSqare = square;
        if (square) square->hide();
    }
    _widthMargin = 0;
}

void CIMicroPaintView::horizontalScroll(int action)
{
    if (!_hScroller) return;
    const QSizeF sup = superSize();
    const QRectF R = pictureFrame();
    const double page = barLength(_hScroller, true) - _widthMargin;
    // The same test validateFrame makes for the vertical bar, so that the range here matches the
    // one the knob was set with.
    const double e = _vScroller && R.height() + 5 > barLength(_vScroller, false) - _widthMargin ? _vScroller->width() - 3 : 0;
    const double ev = shown(_vScroller) ? _vScroller->width() - 3 : 0;
    double x = R.x();
    switch (action) {
    case QAbstractSlider::SliderPageStepSub:
        x = std::min(kEdge, R.x() + page);
        break;
    case QAbstractSlider::SliderMove:
        // The inverse of the knob formula in validateFrame: halfway, with 400 to scroll, gives 10
        // - 200 = -190. The slider position is read because Qt has not yet passed it on as the
        // value at this moment.
        x = kEdge - double(_hScroller->sliderPosition()) / kKnobRange * (R.width() + e - page);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        x = std::max(R.x() - page, (sup.width() - kRightReserve) - kEdge - ev - R.width());
        break;
    // Other actions, such as single steps, do not move the picture.
    default:
        return;
    }
    applyFrame(QRectF(x, R.y(), R.width(), R.height()));
}

void CIMicroPaintView::verticalScroll(int action)
{
    if (!_vScroller) return;
    const QSizeF sup = superSize();
    const QRectF R = pictureFrame();
    const double page = barLength(_vScroller, false) - _widthMargin;
    const double b = _hScroller && R.width() + 5 > barLength(_hScroller, true) - _widthMargin ? _hScroller->height() - 3 : 0;
    const double top = shown(_hScroller) ? _hScroller->height() - 3 + kEdge : kEdge;
    double y = R.y();
    switch (action) {
    case QAbstractSlider::SliderPageStepSub:
        // Paging back shows more of the picture's top, which with y upward means lowering the
        // picture.
        y = std::max(R.y() - page, (sup.height() - kTopReserve) - kEdge - R.height());
        break;
    case QAbstractSlider::SliderMove: {
        const double T = R.height() + b - page;
        // With T = 300 and b = 0, position 0 gives y = -290, the picture's top, and the last
        // position gives 10, its bottom.
        y = double(_vScroller->sliderPosition()) / kKnobRange * T - T + kEdge + b;
        break;
    }
    case QAbstractSlider::SliderPageStepAdd:
        y = std::min(top, R.y() + page);
        break;
    default:
        return;
    }
    applyFrame(QRectF(R.x(), y, R.width(), R.height()));
}

// ---- Move modes and cursors.

void CIMicroPaintView::setMoveImage(bool on)
{
    if (on == _moveImage) return;
    _moveImage = on;
    flagsChanged();
}

void CIMicroPaintView::setMoveImageUsingSpace(bool on)
{
    if (on == _moveImageUsingSpace) return;
    _moveImageUsingSpace = on;
    flagsChanged();
}

void CIMicroPaintView::flagsChanged()
{
    // The two switches are kept apart so that turning one off leaves the other in force.
    _showHandForDragging = _moveImage || _moveImageUsingSpace;
    refreshCursor();
}

void CIMicroPaintView::refreshCursor()
{
    _currentCursor = currentBrushCursor();
    setCursor(_currentCursor);
}

QCursor CIMicroPaintView::handCursor() const { return QCursor(_dragged ? Qt::ClosedHandCursor : Qt::OpenHandCursor); }

namespace {
// A white ring with a black one just inside it stays visible on light and dark pictures. Larger
// brushes get a centre mark, a plus for painting and a minus for erasing, its black bars edged in
// white.
void drawBrushRing(QPainter& p, double d, double softness, bool paintMode, bool opaque)
{
    const double edgeAlpha = opaque ? 1.0 : 0.7;
    QColor white(255, 255, 255), black(0, 0, 0);
    white.setAlphaF(float(edgeAlpha));
    black.setAlphaF(float(edgeAlpha));
    QColor fill(255, 255, 255);
    fill.setAlphaF(0.15f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(white, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, d - 2, d - 2));
    p.setPen(QPen(black, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, d - 4, d - 4));
    const double rd = std::round(d);
    if (rd > 20) {
        const double v = std::floor(rd / 2);
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(v - 3, v - 1, 7, 3), white);
        if (paintMode) p.fillRect(QRectF(v - 1, v - 3, 3, 7), white);
        p.fillRect(QRectF(v - 2, v, 5, 1), black);
        if (paintMode) p.fillRect(QRectF(v, v - 2, 1, 5), black);
    }
    // The yellow ring shrinks with softness: at 40 across, a softness of 50 gives 30 and 100 gives
    // 20. It is left out when nothing would remain of it.
    const double t = (1 - softness / 200) * rd;
    if (t - 2 > 0) {
        QColor yellow(255, 255, 0);
        yellow.setAlphaF(opaque ? 1.0f : 0.5f);
        p.setPen(QPen(yellow, 1));
        p.drawEllipse(QRectF((rd - t) / 2 + 1, (rd - t) / 2 + 1, t - 2, t - 2));
    }
}
} // namespace

QCursor CIMicroPaintView::currentBrushCursor()
{
    if (_showHandForDragging) return handCursor();
    // At least 2, so that the pixmap is not empty; the hot spot is its centre.
    const int d = std::max(2, int(std::round(_brushSize)));
    QPixmap pm(d, d);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        drawBrushRing(p, _brushSize, _brushSoftness, !_eraseMask, false);
    }
    return QCursor(pm, d / 2, d / 2);
}

QCursor CIMicroPaintView::additionalDrawingCursorWithDiametr(double x)
{
    if (x == 0) x = _brushSize;
    const double c = std::round(std::max(x, 8.0));
    const double t = (1 - _brushSoftness / 200) * c;
    if (c == _lastDiametr && t == _insideLastDiametr && _brushOpacity == _lastBrushOpacity)
        return _additionalDrawingCursor;
    QPixmap pm{int(c), int(c)};
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        drawBrushRing(p, c, _brushSoftness, !_eraseMask, true);
    }
    _additionalDrawingCursor = QCursor(pm, int(c) / 2, int(c) / 2);
    _lastDiametr = c;
    _insideLastDiametr = t;
    _lastBrushOpacity = _brushOpacity;
    return _additionalDrawingCursor;
}

// ---- Events.

QPointF CIMicroPaintView::workingPointForEvent(QPointF p) const
{
    // From widget coordinates to working pixels, y upward: add the view's offset inside the
    // picture, then divide by the scale. With the view at (0, 0) and 500 high, the picture at
    // (-190, 0) and scale 2, the point (10, 100) becomes (100, 200).
    const QRectF f = upFrame(), R = pictureFrame();
    const double s = scale() > 0 ? scale() : 1;
    return QPointF((f.x() - R.x() + p.x()) / s, (f.y() - R.y() + (height() - p.y())) / s);
}

void CIMicroPaintView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const QRectF f = upFrame();
    const QPointF parentPoint(f.x() + e->position().x(), f.y() + height() - e->position().y());
    if (_moveImage || _moveImageUsingSpace) {
        _dragged = true;
        _drawing = false;
        const QRectF R = pictureFrame();
        // In this upward rectangle topLeft is the corner with the smallest x and y, so the lower
        // left one on screen.
        _startPoint = parentPoint - R.topLeft();
        dragPictureTo(parentPoint);
        setCursor(rect().contains(e->position().toPoint()) ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::ArrowCursor));
        return;
    }
    strokeBegin(workingPointForEvent(e->position()));
    setCursor(additionalDrawingCursorWithDiametr(_brushSize));
}

void CIMicroPaintView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && (_moveImage || _moveImageUsingSpace)) {
        zoomToFitRect(QRectF(), false);
        return;
    }
    // Qt sends a double click in place of the second press, so without this a second quick dab
    // would not begin on the click.
    mousePressEvent(e);
}

void CIMicroPaintView::mouseMoveEvent(QMouseEvent* e)
{
    // Mouse tracking is on, so moves also arrive with no button held.
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QRectF f = upFrame();
    const QPointF parentPoint(f.x() + e->position().x(), f.y() + height() - e->position().y());
    if (_moveImage || _moveImageUsingSpace) {
        // Move mode came on while the button was already down, so the picture is grabbed from
        // here.
        if (!_dragged) {
            _dragged = true;
            _drawing = false;
            _startPoint = parentPoint - pictureFrame().topLeft();
        }
        dragPictureTo(parentPoint);
        return;
    }
    const QPointF pt = workingPointForEvent(e->position());
    if (!_drawing) strokeBegin(pt);
    else strokeTo(pt);
    // The brush cursor stays as long as the last painted area touches the view; beyond it the
    // arrow is shown.
    const QRectF shownPart = viewRectForImageRect(m_lastDirty);
    if (shownPart.intersects(QRectF(rect())) || rect().contains(shownPart.topLeft().toPoint()))
        setCursor(additionalDrawingCursorWithDiametr(_brushSize));
    else setCursor(Qt::ArrowCursor);
}

void CIMicroPaintView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (_drawing) {
        strokeEnd();
        refreshCursor();
        return;
    }
    // Remembered because the flag is cleared before handCursor reads it, which then gives the open
    // hand.
    const bool grabbed = _dragged;
    _lastDrawedPoint = QPointF(0, 0);
    _drawing = false;
    _dragged = false;
    if (grabbed) setCursor(rect().contains(e->position().toPoint()) ? handCursor() : QCursor(Qt::ArrowCursor));
}

void CIMicroPaintView::wheelEvent(QWheelEvent* e)
{
    switch (ScrollInput::wheelIntent(*e, false)) {
    case ScrollInput::Wheel::Pan: scrollBy(QPointF(e->pixelDelta())); break;
    case ScrollInput::Wheel::ZoomIn: zoomIn(); break;
    case ScrollInput::Wheel::ZoomOut: zoomOut(); break;
    case ScrollInput::Wheel::Nothing: break;
    }
}

bool CIMicroPaintView::event(QEvent* e)
{
    if (e->type() == QEvent::NativeGesture) {
        const int d = ScrollInput::pinchDirection(*static_cast<QNativeGestureEvent*>(e));
        if (d > 0) zoomIn();
        else if (d < 0) zoomOut();
        // The gesture is taken even when it has no direction, so it does not reach the base class.
        return true;
    }
    return SampleCIView::event(e);
}

void CIMicroPaintView::enterEvent(QEnterEvent* e)
{
    SampleCIView::enterEvent(e);
    // During a stroke or drag the cursor in use stays, even if the pointer leaves the view and
    // comes back.
    if (_drawing || _dragged) return;
    _isMouseEntered = true;
    refreshCursor();
}

void CIMicroPaintView::leaveEvent(QEvent* e)
{
    SampleCIView::leaveEvent(e);
    if (_drawing || _dragged) return;
    _isMouseEntered = false;
}
