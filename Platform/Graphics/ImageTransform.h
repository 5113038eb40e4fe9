#pragma once
// Turning, mirroring and cropping whole pictures at full size. Every operation makes one new
// buffer and visits each output pixel once, over all cores; quarter turns and mirrors copy whole
// pixels exactly, any other angle samples bilinearly.
//
// Orientation words are the screen's: y grows downward, a positive angle turns clockwise, and
// mirrors happen before the turn.
#include "Graphics/Image.h"
#include <QRectF>

struct ImageTransformGeometry {
    // Clockwise degrees.
    double angle = 0;
    bool flipHorizontal = false;
    bool flipVertical = false;
    // The part to keep, in pixels of the turned picture, measured from that picture's centre
    // (the centre of the source stays the centre). An empty rectangle keeps the whole picture.
    QRectF cropFromCentre;
};

namespace ImageTransform {

// The size of the picture turned by `angle` degrees: its bounding box, in whole pixels.
QSize turnedSize(QSize source, double angle);
// The pixels that a transform of `source` makes: the crop rectangle rounded as the crop tool
// rounds it (origin to the nearest pixel, size down) and cut to the turned picture. Empty when
// they do not meet.
QRect outputRect(QSize source, const ImageTransformGeometry& g);
// The transformed picture; nothing when the result would be empty or memory is short. Quarter
// turns and mirrors keep every pixel as it was, transparency included; at any other angle the
// corners the turned picture does not cover are transparent.
ImagePtr apply(const Image& source, const ImageTransformGeometry& g);

inline ImagePtr rotateQuarter(const Image& source, bool clockwise)
{
    ImageTransformGeometry g;
    g.angle = clockwise ? 90 : -90;
    return apply(source, g);
}
inline ImagePtr flip(const Image& source, bool horizontal)
{
    ImageTransformGeometry g;
    g.flipHorizontal = horizontal;
    g.flipVertical = !horizontal;
    return apply(source, g);
}

} // namespace ImageTransform
