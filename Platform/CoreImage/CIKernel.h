#pragma once
// Kernels: per-pixel C++ functions registered by name, applied to one or more images. A kernel
// sees each input through a sampler that can read anywhere within the kernel's reach of the
// destination pixel; its scalar arguments come as floats.
#include "CoreImage/CIImage.h"
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>

// Read access to one input of a kernel over the part of the plane the kernel may reach.
class CISampler {
public:
    CISampler(const float* data, const PixelRect& rect) : m_data(data), m_rect(rect) {}
    // The pixel (x, y); transparent outside the rendered part.
    CIPixel pixel(int x, int y) const;
    // Linear interpolation between pixel centres at the point `p` (pixel (x, y) has its centre at
    // (x + 0.5, y + 0.5)); sampling at a destination pixel's centre answers that pixel exactly.
    CIPixel sample(QPointF p) const;

private:
    const float* m_data;
    PixelRect m_rect;
};

inline CIPixel unpremultiply(CIPixel p)
{
    if (p.a <= 0) return {0, 0, 0, p.a};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}
inline CIPixel premultiply(CIPixel p) { return {p.r * p.a, p.g * p.a, p.b * p.a, p.a}; }

class CIKernel;
using CIKernelPtr = std::shared_ptr<const CIKernel>;

class CIKernel {
public:
    // One destination pixel: `samplers` holds one sampler per input image, `args` the scalar
    // arguments, `dest` the destination pixel's centre in working space.
    using Function = std::function<CIPixel(const CISampler* samplers, const float* args, QPointF dest)>;

    // `reach` is how many pixels beyond the destination pixel the function may read of its
    // inputs (0 for a kernel that reads only the pixel under the destination).
    CIKernel(QString name, int inputCount, Function function, int reach = 0);

    // The kernel registry. Registering a name again replaces the earlier kernel.
    static void registerKernel(const CIKernelPtr& kernel);
    static CIKernelPtr kernelWithName(const QString& name);
    static QStringList registeredKernelNames();

    QString name() const { return m_name; }
    int inputCount() const { return m_inputCount; }
    int reach() const { return m_reach; }

    // The lazy image of this kernel over `extent`; transparent outside it. Nothing when the
    // number of images is not the kernel's input count or an image is missing.
    CIImagePtr applyWithExtent(const QRectF& extent, const std::vector<CIImagePtr>& images,
                               const std::vector<float>& args) const;

    // Evaluates the function for `region`, each input rendered over the region grown by the reach.
    void run(const PixelRect& region, const std::vector<CIImagePtr>& images, const std::vector<float>& args,
             float* out) const;

private:
    QString m_name;
    int m_inputCount;
    Function m_function;
    int m_reach;
};
