#pragma once
// Colour management for display: a picture tagged with a colour profile (Adobe RGB, a camera's
// own, any RGB profile) is shown converted to the screen's sRGB, so that its colours look as
// they are meant to. Only what is drawn is converted: effects, saving and the clipboard keep the
// picture's own values and its profile.
//
// The editor shows one picture at a time; it names that picture's profile here when it installs
// the picture, and every view that shows the picture or something made from it (the canvas, the
// strip's thumbnails, the mask painter) converts what it draws through it.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <memory>

namespace DisplayColor {

// One conversion from a profile's colours to sRGB, for premultiplied 32-bit Qt images. Safe to
// use from several threads at once.
class Transform;
using TransformPtr = std::shared_ptr<const Transform>;

// The conversion for the ICC profile `icc`; nothing when there is no profile, when it cannot be
// read, is not an RGB profile, or changes no colour by more than rounding (sRGB itself).
TransformPtr transformForProfile(const QByteArray& icc);

// Converts the rows `part` of `image` (Format_ARGB32_Premultiplied; the whole image for an
// empty part) in place, over all cores. Nothing happens without a transform.
void convert(const TransformPtr& transform, QImage& image, const QRect& part = {});

// The profile of the picture being edited (empty bytes for none) and its conversion.
void setPictureProfile(const QByteArray& icc);
TransformPtr pictureTransform();

// `image` converted for display through the picture's profile, in place.
inline void toScreen(QImage& image, const QRect& part = {}) { convert(pictureTransform(), image, part); }

} // namespace DisplayColor
