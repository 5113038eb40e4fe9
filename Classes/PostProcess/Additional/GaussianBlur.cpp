#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "Foundation/Parallel.h"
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

bool GaussianBlur::gaussianBlurPassesForRows(const uint8_t* src, uint8_t* tex, int W, int H, int stepX,
                                             const std::function<int(int)>& radiusOfRow,
                                             const std::function<bool()>& cancelled)
{
    if (!src || !tex || W <= 0 || H <= 0) return false;
    GaussianBlur& G = *this;
    const int step = std::max(1, stepX);
    const int cols = (W + step - 1) / step, rows = (H + step - 1) / step;
    const int lastRow = std::max(0, H - step);
    auto storeSums = [&](uint8_t* out, const std::vector<float>& acc) {
        for (int j = 0; j < cols; ++j)
            for (int c = 0; c < 3; ++c)
                out[size_t(j) * step * 4 + 1 + c] = uint8_t(std::clamp(int(acc[size_t(3 * j + c)]), 0, 255));
    };

    // Vertical pass: each tap row is added across the row at once; every output still adds its
    // taps in the order of the per-pixel routine, so the sums are the same floats.
    Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t begin, int64_t end) {
        std::vector<float> acc(size_t(cols) * 3);
        for (int64_t k = begin; k < end && !cancelled(); ++k) {
            const int y = int(k) * step;
            const int r = int(radiusOfRow(y));
            uint8_t* out = tex + size_t(y) * size_t(W) * 4;
            if (r == 0) {
                const uint8_t* s = src + size_t(y) * size_t(W) * 4;
                for (int j = 0; j < cols; ++j)
                    std::copy_n(s + size_t(j) * step * 4 + 1, 3, out + size_t(j) * step * 4 + 1);
                continue;
            }
            const float* w = G.gaussianMatrixForRadius(uint64_t(r));
            std::fill(acc.begin(), acc.end(), 0.0f);
            float* a = acc.data();
            for (int i = 0; i <= 2 * r; ++i) {
                int row = y - step * r + i * step;
                row = row < 0 ? 0 : (row >= H ? lastRow : row);
                const uint8_t* s = src + size_t(row) * size_t(W) * 4;
                const float wi = w[i];
                for (int j = 0; j < cols; ++j) {
                    const uint8_t* p = s + size_t(j) * step * 4;
                    a[3 * j] += wi * p[1];
                    a[3 * j + 1] += wi * p[2];
                    a[3 * j + 2] += wi * p[3];
                }
            }
            storeSums(out, acc);
        }
    });
    if (cancelled()) return false;

    // Horizontal pass in place, one row at a time from a copy of the row padded with its first and
    // last sampled pixels, as the per-pixel routine clamps its taps.
    Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t begin, int64_t end) {
        std::vector<float> acc(size_t(cols) * 3), line;
        for (int64_t k = begin; k < end && !cancelled(); ++k) {
            const int y = int(k) * step;
            const int r = int(radiusOfRow(y));
            if (r == 0) continue;
            uint8_t* row = tex + size_t(y) * size_t(W) * 4;
            line.assign(size_t(cols + 2 * r) * 3, 0.0f);
            for (int q = 0; q < cols + 2 * r; ++q) {
                const uint8_t* p = row + size_t(std::clamp(q - r, 0, cols - 1)) * step * 4;
                for (int c = 0; c < 3; ++c) line[size_t(3 * q + c)] = p[1 + c];
            }
            const float* w = G.gaussianMatrixForRadius(uint64_t(r));
            std::fill(acc.begin(), acc.end(), 0.0f);
            float* a = acc.data();
            for (int i = 0; i <= 2 * r; ++i) {
                const float wi = w[i];
                const float* l = line.data() + size_t(3 * i);
                for (int j = 0; j < 3 * cols; ++j) a[j] += wi * l[j];
            }
            storeSums(row, acc);
        }
    });
    return !cancelled();
}
