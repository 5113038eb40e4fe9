#pragma once
// Colour profiles made by the tests with Little CMS: a wide-gamut one laid out like Adobe RGB
// (1998) and plain sRGB, as the bytes a picture file carries.
#include "UI/DisplayColor.h"
#include <QByteArray>
#include <QColor>
#include <lcms2.h>

namespace IccProfiles {

inline QByteArray bytesOf(cmsHPROFILE profile)
{
    QByteArray out;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return out;
}

// Adobe RGB's primaries and white point, with its gamma of 563/256.
inline QByteArray adobeRgb()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return bytesOf(p);
}

inline QByteArray srgb() { return bytesOf(cmsCreate_sRGBProfile()); }

// What an opaque colour of the wide profile is in sRGB, worked out in floating point on its own.
inline void toSrgb(const QByteArray& profile, const uint8_t in[3], double out[3])
{
    cmsHPROFILE src = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE dst = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_DBL, dst, TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    const double v[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
    cmsDoTransform(t, v, out, 1);
    for (int i = 0; i < 3; ++i) out[i] = out[i] * 255.0;
    cmsDeleteTransform(t);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
}

// How the editor shows an opaque colour of a picture tagged with `profile`.
inline QRgb shownOnScreen(const QByteArray& profile, QColor colour)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(colour);
    DisplayColor::convert(DisplayColor::transformForProfile(profile), pixel);
    return pixel.pixel(0, 0);
}

} // namespace IccProfiles
