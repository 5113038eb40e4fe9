/*
 * Turns per-pixel functions into lazy images. Applying a kernel only records the kernel, its input
 * images and its arguments in an image node. When that node is rendered, it clips the request to
 * its own pixels and runs the kernel on the rest, which renders the inputs over the region grown
 * by the reach and calls the function for each pixel centre. A process-wide table behind one mutex
 * maps names to shared kernels.
 */
#include "CoreImage/CIKernel.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <mutex>

CIPixel CISampler::pixel(int x, int y) const
{
    // The right and top edges are exclusive: a rectangle starting at x 10 with width 4 holds
    // pixels 10 to 13. The index below relies on this check.
    if (x < m_rect.x || y < m_rect.y || x >= m_rect.right() || y >= m_rect.top()) return {};
    const float* p = m_data + (size_t(y - m_rect.y) * m_rect.width + (x - m_rect.x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

CIPixel CISampler::sample(QPointF pt) const
{
    // Moves pixel centres onto whole numbers. The point (3.5, 2.5) becomes (3, 2) with no fraction
    // and is read directly; (4.0, 2.5) becomes (3.5, 2) and averages pixels 3 and 4 of row 2.
    double u = pt.x() - 0.5, v = pt.y() - 0.5;
    int ix = int(std::floor(u)), iy = int(std::floor(v));
    float fx = float(u - ix), fy = float(v - iy);
    if (fx == 0 && fy == 0) return pixel(ix, iy);
    CIPixel p00 = pixel(ix, iy), p10 = pixel(ix + 1, iy), p01 = pixel(ix, iy + 1), p11 = pixel(ix + 1, iy + 1);
    auto mix = [&](float a, float b, float c, float d) {
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
    };
    return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
            mix(p00.a, p10.a, p01.a, p11.a)};
}

namespace {

std::mutex& registryMutex()
{
    // Built on first use, so registration also works during static initialisation.
    static std::mutex m;
    return m;
}
// Callers must hold registryMutex() for as long as they use the returned table.
QHash<QString, CIKernelPtr>& registry()
{
    static QHash<QString, CIKernelPtr> r;
    return r;
}

class KernelImage final : public CIImage {
public:
    KernelImage(CIKernelPtr kernel, const QRectF& extent, std::vector<CIImagePtr> images, std::vector<float> args)
        : CIImage(extent), m_kernel(std::move(kernel)), m_images(std::move(images)), m_args(std::move(args)),
          m_pixels(PixelRect::enclosing(extent))
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        PixelRect in = region.intersected(m_pixels);
        // The intersection lies inside the region, so equal areas mean nothing was clipped and the
        // kernel can write straight to the output.
        if (in.area() == region.area()) {
            m_kernel->run(region, m_images, m_args, out);
            return;
        }
        std::fill(out, out + region.area() * 4, 0.0f);
        if (in.isEmpty()) return;
        // The kernel packs its rows to the width of the rectangle it is given, so a clipped part
        // needs its own buffer before its rows are spread out.
        ScratchBuffer part(in.area() * 4);
        m_kernel->run(in, m_images, m_args, part.data());
        // For a region at (0, 0) 10 pixels wide and a part at (4, 2), the part's first row starts
        // at pixel 2 * 10 + 4 = 24, which is float 96.
        for (int y = 0; y < in.height; ++y)
            std::copy_n(part.data() + size_t(y) * in.width * 4, size_t(in.width) * 4,
                        out + (size_t(in.y - region.y + y) * region.width + (in.x - region.x)) * 4);
    }

private:
    CIKernelPtr m_kernel;
    std::vector<CIImagePtr> m_images;
    std::vector<float> m_args;
    PixelRect m_pixels;
};

} // namespace

CIKernel::CIKernel(QString name, int inputCount, Function function, int reach)
    : m_name(std::move(name)), m_inputCount(std::max(0, inputCount)), m_function(std::move(function)),
      m_reach(std::max(0, reach))
{
}

void CIKernel::registerKernel(const CIKernelPtr& kernel)
{
    if (!kernel || kernel->name().isEmpty()) return;
    std::lock_guard lock(registryMutex());
    registry().insert(kernel->name(), kernel);
}

CIKernelPtr CIKernel::kernelWithName(const QString& name)
{
    std::lock_guard lock(registryMutex());
    return registry().value(name);
}

QStringList CIKernel::registeredKernelNames()
{
    std::lock_guard lock(registryMutex());
    QStringList names = registry().keys();
    names.sort();
    return names;
}

CIImagePtr CIKernel::applyWithExtent(const QRectF& extent, const std::vector<CIImagePtr>& images,
                                     const std::vector<float>& args) const
{
    // An empty function is refused here because calling it during a render would throw.
    if (!m_function || int(images.size()) != m_inputCount) return nullptr;
    for (const CIImagePtr& im : images)
        if (!im) return nullptr;
    // The registry hands out shared kernels; a kernel made on the stack is copied into the graph.
    auto self = std::make_shared<const CIKernel>(*this);
    return std::make_shared<KernelImage>(std::move(self), extent, images, args);
}

void CIKernel::run(const PixelRect& region, const std::vector<CIImagePtr>& images, const std::vector<float>& args,
                   float* out) const
{
    PixelRect reachRect = region.adjusted(m_reach);
    std::vector<ScratchBuffer> inputs;
    std::vector<CISampler> samplers;
    // Samplers keep raw pointers into the input buffers. Reserving stops the vector from moving
    // its elements as it grows.
    inputs.reserve(images.size());
    samplers.reserve(images.size());
    for (const CIImagePtr& im : images) {
        inputs.emplace_back(*im, reachRect);
        samplers.emplace_back(inputs.back().data(), reachRect);
    }
    const float* a = args.empty() ? nullptr : args.data();
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x) {
            CIPixel p = m_function(samplers.data(), a, QPointF(region.x + x + 0.5, region.y + y + 0.5));
            float* o = out + (size_t(y) * region.width + x) * 4;
            o[0] = p.r; o[1] = p.g; o[2] = p.b; o[3] = p.a;
        }
}
