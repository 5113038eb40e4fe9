#pragma once
// A filter whose work is one kernel of the kernel registry, found by the filter's name, applied
// to the input image with three scalar inputs "inputParam1" to "inputParam3".
#include "CoreImage/CIFilter.h"
#include "CoreImage/CIKernel.h"

class CICustomFilter : public CIFilter {
public:
    // Loads the kernel of that name, if there is one.
    explicit CICustomFilter(const QString& name);

    // A new filter of that name, with its inputs at their declared defaults.
    static CIFilterPtr filterWithName(const QString& name);
    // Registers the name with this class as the filter made for it. False, and nothing
    // registered, when no kernel has that name.
    static bool registerFilter(const QString& name);

    QString filterName() const { return m_filterName; }
    CIKernelPtr filterKernel() const { return m_filterKernel; }

    QVariantMap customAttributes() const override;
    void setDefaults() override;
    // The kernel over the input, cropped to the input's extent; nothing without input or kernel.
    CIImagePtr outputImage() const override;

protected:
    // The kernel over the input's domain, uncropped.
    CIImagePtr applyKernel() const;
    static QVariantMap registrationAttributes(const QString& name);

private:
    QString m_filterName;
    CIKernelPtr m_filterKernel;
};
