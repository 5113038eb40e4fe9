#pragma once
// Opening caps pictures at a pixel count: larger ones are scaled down, keeping their proportions,
// to a little under the cap before anything else touches them.
#include "Graphics/Image.h"
#include <QSize>

// Whether a picture of `width` × `height` pixels is above `maxPixels` (counted in double
// precision; a picture of exactly `maxPixels` is not).
bool imageNeedsScaleDown(int width, int height, double maxPixels);

// The size a picture above the cap is scaled to: with L and S its long and short side, the long
// side becomes floor(sqrt(L / S × maxPixels)) − 1 and the short one follows the proportion,
// whole pixels kept. Pictures within the cap keep their size.
QSize scaledDownImageSize(int width, int height, double maxPixels);

// `image` scaled to scaledDownImageSize (area averaging), with its properties; the same image
// when it is within the cap; nothing for nothing. Safe on any thread.
ImagePtr scaleDownImage(const ImagePtr& image, double maxPixels);
