#pragma once
// A kernel filter over two images: the first ("inputImage") decides where the result exists,
// the second ("inputImageSecond") is read alongside it. The mask painter's "ComposeTwoMasks" and
// "EraseFilter" are filters of this class.
#include "CoreImage/CICustomFilter.h"

inline const QString kCIInputImageSecondKey = QStringLiteral("inputImageSecond");

class CICustomFilterTwoImages : public CICustomFilter {
public:
    using CICustomFilter::CICustomFilter;
    static CIFilterPtr filterWithName(const QString& name);
    // Registers the name with this class; false, and nothing registered, without such a kernel.
    static bool registerFilter(const QString& name);

    CIImagePtr outputImage() const override;
};
