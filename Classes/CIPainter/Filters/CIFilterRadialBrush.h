#pragma once
// One soft round brush dab from the kernel "RadialBrush": colour 0 (scaled by the opacity) within
// radius 0 of the centre, colour 1 from radius 1 on, a smooth fall between. The dab exists only
// on the square around its outer radius.
#include "CoreImage/CIFilter.h"

inline const QString kCIInputCenterKey = QStringLiteral("inputCenter");
inline const QString kCIInputColor0Key = QStringLiteral("inputColor0");
inline const QString kCIInputColor1Key = QStringLiteral("inputColor1");
inline const QString kCIInputRadius0Key = QStringLiteral("inputRadius0");
inline const QString kCIInputRadius1Key = QStringLiteral("inputRadius1");
inline const QString kCIInputSoftnessKey = QStringLiteral("inputSoftness");
inline const QString kCIInputOpacityKey = QStringLiteral("inputOpacity");

class CIFilterRadialBrush : public CIFilter {
public:
    CIFilterRadialBrush();
    static CIFilterPtr filterWithName(const QString& name = {});
    // Registers "RadialBrush" with this class as its constructor; always true.
    static bool registerFilter();

    // Colours are CIVector (r, g, b, a), unpremultiplied; the centre a CIVector (x, y).
    CIImagePtr outputImage() const override;
};
