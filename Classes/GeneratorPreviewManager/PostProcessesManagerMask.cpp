// Mask state of the render service and the blend of a result with the source picture through
// the painted mask.
#include "Additional/NSImageAdditional.h"
#include "Additional/NotificationNames.h"
#include "CoreImage/CIContext.h"
#include "CoreImage/CIFilter.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"

namespace {


} // namespace

void PostProcessesManager::setUndoManager(UndoManager* u)
{
    if (_undoManager && _undoManager != u) _undoManager->removeAllActionsWithTarget(this);
    _undoManager = u;
}

void PostProcessesManager::setMask(const CIImagePtr& mask)
{
    if (mask == _mask) return;
    setHideMask(false);
    // Registered with the service's own undo manager: the editor clears the delegate after every
    // delivery, and a step registered through it would be lost.
    if (_undoManager) {
        const CIImagePtr old = _mask;
        _undoManager->registerUndo(this, [this, old] { setMask(old); });
    }
    NotificationCenter::defaultCenter().postNotification(kUndoManagerStackChanged);
    if (_mask) setRecentMask(_mask);
    _mask = mask;
    _maskCashedProperties.clear();
    // Every effect thumbnail shows the mask, so each is rendered again.
    for (PostProcess* e : nonFrameProcesses()) e->setPreviewImage(nullptr);
}

void PostProcessesManager::setHideMask(bool hide)
{
    if (hide == _hideMask) return;
    if (_undoManager) {
        const bool old = _hideMask;
        _undoManager->registerUndo(this, [this, old] { setHideMask(old); });
    }
    NotificationCenter::defaultCenter().postNotification(kUndoManagerStackChanged);
    _hideMask = hide;
    NotificationCenter::defaultCenter().postNotification(kPostProcessesManagerHideMaskDidChange);
}

CIImagePtr PostProcessesManager::scaledImageFromImage(const CIImagePtr& image, double scale) const
{
    CIFilterPtr f = CIFilter::filterWithName(QStringLiteral("CIAffineTransform"));
    if (!f || !image) return nullptr;
    f->setValue(ciValue(image), kCIInputImageKey);
    f->setValue(QVariant::fromValue(AffineTransform::scale(scale, scale)), kCIInputTransformKey);
    return f->outputImage();
}

ImagePtr PostProcessesManager::maskedImage(const ImagePtr& result)
{
    const int W = result->pixelWidth(), H = result->pixelHeight();
    if (!_originalImage || !_mask || _mask->extent().width() <= 0 || W <= 0 || H <= 0) return result;

    const QString key = QStringLiteral("{%1, %2}").arg(W).arg(H);
    CIImagePtr background = _maskCashedProperties.value(key);
    if (!background) {
        // At the picture's own size the picture is its own cover: scaling it would only copy it.
        const bool ownSize = _originalImage->pixelWidth() == W && _originalImage->pixelHeight() == H;
        ImagePtr cover = ownSize ? _originalImage : NSImageAdditional::scaledImageToCoverSize(_originalImage, QSizeF(W, H));
        background = CIImage::imageWithImage(cover);
        if (!background) return result;
        _maskCashedProperties.insert(key, background);
    }
    CIImagePtr picture = CIImage::imageWithImage(result);
    if (!picture || background->extent().width() <= 0) return result;

    // Both factors use widths only.
    const double maskFactor = W / _mask->extent().width();
    const double backgroundFactor = picture->extent().width() / background->extent().width();
    CIFilterPtr blend = CIFilter::filterWithName(QStringLiteral("CIBlendWithMask"));
    if (!blend) return result;
    blend->setValue(ciValue(picture), kCIInputImageKey);
    blend->setValue(ciValue(scaledImageFromImage(background, backgroundFactor)), kCIInputBackgroundImageKey);
    blend->setValue(ciValue(scaledImageFromImage(_mask, maskFactor)), kCIInputMaskImageKey);
    CIImagePtr out = blend->outputImage();
    if (!out || out->isEmpty()) return result;

    // Rendered once, band by band, straight into a plain picture: a 16-bit copy of the whole
    // picture in between would only cost memory and time.
    CIContext context({{kCIContextUseSoftwareRenderer, true}});
    ImagePtr blended = context.createImage(out, out->extent());
    return blended ? blended : result;
}
