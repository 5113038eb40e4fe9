#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/Additional/BlurKernels.h"
#include <algorithm>
#include <cmath>

namespace {
int passRadius(int radius)
{
    return std::clamp(radius, 1, GaussianBlur::kMaxPassRadius);
}

// Weighted sums of bytes 1, 2, 3 over the 2r + 1 taps; `tap(i)` answers the pixel of tap i.
template <class Tap>
void sumTaps(const float* weights, int r, Tap tap, float sums[3])
{
    sums[0] = sums[1] = sums[2] = 0;
    for (int i = 0; i <= 2 * r; ++i) {
        const uint8_t* p = tap(i);
        sums[0] += weights[i] * p[1];
        sums[1] += weights[i] * p[2];
        sums[2] += weights[i] * p[3];
    }
}
}

GaussianBlur& GaussianBlur::sharedGaussianBlur()
{
    static GaussianBlur sSharedGaussianBlur;
    return sSharedGaussianBlur;
}

GaussianBlur::GaussianBlur()
{
    gaussianMatrixForRadius(kMaxPassRadius);
}

const float* GaussianBlur::gaussianMatrixForRadius(uint64_t r)
{
    if (r < 1) r = 1;
    if (r > _maxRadius) {
        const uint64_t m = std::max<uint64_t>(r, 30);
        _maxRadius = m;
        _kernelMatrix.assign(size_t(10 * m * (2 * m + 1)), 0.0f);
        // Same rows as the free function, at this table's spacing.
        std::vector<float> rows = ::gaussianMatrixForRadius(int(m));
        std::copy(rows.begin(), rows.end(), _kernelMatrix.begin());
    }
    return _kernelMatrix.data() + size_t(r - 1) * 4 * size_t(2 * _maxRadius + 1);
}

void GaussianBlur::gaussianBlurFirstPassForData(const uint8_t* data, Texture* toTexture, int radius, int stepX, int X,
                                                int Y)
{
    if (!data || !toTexture || !toTexture->data) return;
    const int W = toTexture->width, H = toTexture->height;
    if (X < 0 || Y < 0 || X >= W || Y >= H) return;
    const int r = passRadius(radius);
    const int step = std::max(1, stepX);
    const float* weights = gaussianMatrixForRadius(uint64_t(r));
    const int last = std::max(0, H - step);
    float s[3];
    sumTaps(weights, r, [&](int i) {
        const int row = Y - step * r + i * step;
        return data + (size_t(row < 0 ? 0 : (row >= H ? last : row)) * size_t(W) + size_t(X)) * 4;
    }, s);
    uint8_t* out = toTexture->data + (size_t(Y) * size_t(W) + size_t(X)) * 4;
    for (int c = 0; c < 3; ++c) out[c + 1] = uint8_t(std::clamp(int(s[c]), 0, 255));
}

rgb_t GaussianBlur::gaussianBlurSecondPassForTexture(const Texture* texture, int radius, int stepX, int X, int Y)
{
    if (!texture || !texture->data) return {};
    const int W = texture->width, H = texture->height;
    if (X < 0 || Y < 0 || X >= W || Y >= H) return {};
    const int r = passRadius(radius);
    const int step = std::max(1, stepX);
    const float* weights = gaussianMatrixForRadius(uint64_t(r));
    // The last column the first pass wrote; W − step when W is a multiple of the step.
    const int last = ((W - 1) / step) * step;
    const uint8_t* row = texture->data + size_t(Y) * size_t(W) * 4;
    float s[3];
    sumTaps(weights, r, [&](int i) {
        const int col = X - step * r + i * step;
        return row + size_t(col < 0 ? 0 : (col >= W ? last : col)) * 4;
    }, s);
    auto channel = [](float v) { return float(std::clamp(int(v), 0, 255)) / 255.0f; };
    return {channel(s[0]), channel(s[1]), channel(s[2])};
}
