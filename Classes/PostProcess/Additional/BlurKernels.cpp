/*
 * Blurs 8-bit interleaved pixels with box and Gaussian kernels and turns R + G + B differences
 * into edge masks. The ARGB blurs try the faster kernels first and run the plain loops here when
 * those return false. The edge variants work on a copy with its last column replaced, write edge
 * strength into an alpha byte, blur that byte into one colour channel and spread it to the other
 * two. Colour starts at byte 1 in ARGB and byte 0 in RGBA. Box blurs take row strides in bytes,
 * while gaussianBlur expects rows packed at width × pixel step.
 */
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/BlurKernelsFast.h"
#include "PostProcess/Additional/EdgeBlurSampled.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Edge strength of the R + G + B sums (`sums`, width × height) at one pixel; outside neighbours
// take the pixel's own sum.
inline uint8_t edgeValue(const std::vector<int>& sums, int width, int height, int x, int y)
{
    const int c = sums[size_t(y) * size_t(width) + size_t(x)];
    auto at = [&](int dx, int dy) {
        int sx = x + dx, sy = y + dy;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) return c;
        return sums[size_t(sy) * size_t(width) + size_t(sx)];
    };
    const int n = at(0, -1), s = at(0, 1), w = at(-1, 0), e = at(1, 0);
    const int nw = at(-1, -1), ne = at(1, -1), sw = at(-1, 1), se = at(1, 1);
    // The side neighbours weigh 2 and the corners 1, and the total is halved. With sums 30 higher
    // on the right than on the left, gx is (−60 − 60) >> 1 = −60 and gy is 0, so the result is 255
    // − 60 = 195. A flat area gives 255, and a strength of 255 or more gives 0.
    const int gy = ((n - s) * 2 + nw + ne - sw - se) >> 1;
    const int gx = ((w - e) * 2 + nw + sw - ne - se) >> 1;
    const int m = int(std::sqrt(float(gx * gx + gy * gy)));
    return uint8_t(255 - std::min(m, 255));
}

// Rows are independent in both steps below: they run in bands on every core.
std::vector<int> channelSums(const uint8_t* src, int width, int height, int bypr, int first)
{
    std::vector<int> sums(size_t(width) * size_t(height));
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* row = src + size_t(y) * size_t(bypr);
            int* out = sums.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = row + size_t(x) * 4 + first;
                out[x] = p[0] + p[1] + p[2];
            }
        }
    });
    return sums;
}

// Edge values into byte `out` of each destination pixel.
void edgesInto(const uint8_t* src, int src_bypr, int first, uint8_t* dst, int dst_bypr, int out, int width,
               int height)
{
    // All sums are taken before the first edge byte is written, so src and dst may be the same
    // buffer.
    std::vector<int> sums = channelSums(src, width, height, src_bypr, first);
    Parallel::forRanges(height, Parallel::grainFor(height), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = dst + size_t(y) * size_t(dst_bypr) + out;
            // The top and bottom rows and very narrow pictures need the neighbour tests at every
            // pixel; other rows need them only at their two ends.
            if (y == 0 || y == height - 1 || width < 3) {
                for (int x = 0; x < width; ++x) row[size_t(x) * 4] = edgeValue(sums, width, height, x, int(y));
                continue;
            }
            // Inside the picture every neighbour exists: the same formula without the edge tests.
            const int* a = sums.data() + size_t(y - 1) * size_t(width);
            // a, c and b are the rows above, at and below y. This must stay the same formula as
            // edgeValue, or a seam would show next to the border pixels.
            const int* c = a + width;
            const int* b = c + width;
            row[0] = edgeValue(sums, width, height, 0, int(y));
            for (int x = 1; x < width - 1; ++x) {
                const int gy = ((a[x] - b[x]) * 2 + a[x - 1] + a[x + 1] - b[x - 1] - b[x + 1]) >> 1;
                const int gx = ((c[x - 1] - c[x + 1]) * 2 + a[x - 1] + b[x - 1] - a[x + 1] - b[x + 1]) >> 1;
                const int m = int(std::sqrt(float(gx * gx + gy * gy)));
                row[size_t(x) * 4] = uint8_t(255 - std::min(m, 255));
            }
            row[size_t(width - 1) * 4] = edgeValue(sums, width, height, width - 1, int(y));
        }
    });
}

// A private copy of the source whose last column repeats the one before it in `first`..+2.
std::vector<uint8_t> copyWithoutLastColumn(const uint8_t* src, int width, int height, int bypr, int first)
{
    // Copies height × bypr bytes, so the source must include the padding of its last row too.
    std::vector<uint8_t> copy(src, src + size_t(height) * size_t(bypr));
    // A picture one pixel wide has no column to repeat and is copied unchanged.
    if (width >= 2) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = copy.data() + size_t(y) * size_t(bypr);
            std::memcpy(row + size_t(width - 1) * 4 + first, row + size_t(width - 2) * 4 + first, 3);
        }
    }
    return copy;
}

void spreadByte(uint8_t* dst, int width, int height, int bypr, int from, int to0, int to1)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * size_t(bypr);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[to0] = p[to1] = p[from];
        }
    }
}

// A tap position reflected back into 0..n−1 about the centre; still outside (a kernel wider than
// the picture) it stops at the last position sampled at step d, the only ones the passes wrote.
inline int mirrorTap(int p, int mirrored, int n, int d)
{
    // For n = 9 and d = 3 the passes wrote positions 0, 3 and 6. A tap at −3 around x = 3 mirrors
    // to 9, which is outside as well, so it stops at (8 / 3) × 3 = 6.
    if (p >= 0 && p < n) return p;
    return clampi(mirrored, 0, ((n - 1) / d) * d);
}

void fillGaussianRows(float* table, int rows, int spacingRadius)
{
    const size_t spacing = size_t(4) * size_t(2 * spacingRadius + 1);
    for (int i = 1; i <= rows; ++i) {
        // Row i holds the 2i + 1 weights of radius i, but rows start 4 × (2 × spacingRadius + 1)
        // floats apart whatever their length.
        float* row = table + size_t(i - 1) * spacing;
        const double q = 1.0 / (i * 2.5066282746310002 * i * 0.25);
        double sum = 0;
        for (int k = -i; k <= i; ++k) {
            // The factor q in front cancels when the row is divided by its total; only the q in
            // the exponent shapes the curve. For i = 1, q is about 1.596 and the weights end near
            // 0.14, 0.71 and 0.14.
            row[k + i] = float(std::exp(-double(k) * k * q) * q);
            sum += row[k + i];
        }
        const float total = float(sum);
        for (int k = 0; k <= 2 * i; ++k) row[k] /= total;
    }
}

} // namespace

// A box blur with running sums: colsum[x] holds the column total of the 2·ry + 1 rows around y,
// and total slides over those columns, so the work per pixel does not grow with the radii. colsum
// needs width entries. src and dst may share a buffer only at different bytes of the pixel,
// because rows already passed are read again when they leave the window.
void fast_blur(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int src_step,
               int dst_step, int ry, int rx, int* colsum)
{
    if (!src || !dst || !colsum || width <= 0 || height <= 0) return;
    ry = std::max(0, ry);
    rx = std::max(0, rx);
    auto s = [&](int x, int y) { return int(src[size_t(y) * size_t(src_bypr) + size_t(x) * size_t(src_step)]); };
    for (int x = 0; x < width; ++x) {
        int sum = 0;
        // Rows beyond the picture repeat the edge row: for ry = 2 the first window is rows 0, 0,
        // 0, 1, 2.
        for (int k = -ry; k <= ry; ++k) sum += s(x, clampi(k, 0, height - 1));
        colsum[x] = sum;
    }
    // The window area must stay at or below 8,421,504, since 255 times a larger one no longer fits
    // the int total.
    const int divisor = (2 * ry + 1) * (2 * rx + 1);
    for (int y = 0; y < height; ++y) {
        int total = 0;
        for (int k = -rx; k <= rx; ++k) total += colsum[clampi(k, 0, width - 1)];
        uint8_t* out = dst + size_t(y) * size_t(dst_bypr);
        for (int x = 0; x < width; ++x) {
            out[size_t(x) * size_t(dst_step)] = uint8_t(total / divisor);
            // Moves the window one column on, with both ends held at the edge. For rx = 1 at x = 0
            // it goes from columns 0, 0, 1 to 0, 1, 2.
            total += colsum[std::min(x + rx + 1, width - 1)] - colsum[std::max(x - rx, 0)];
        }
        const uint8_t* enter = src + size_t(std::min(y + ry + 1, height - 1)) * size_t(src_bypr);
        const uint8_t* leave = src + size_t(std::max(y - ry, 0)) * size_t(src_bypr);
        for (int x = 0; x < width; ++x)
            colsum[x] += int(enter[size_t(x) * size_t(src_step)]) - int(leave[size_t(x) * size_t(src_step)]);
    }
}

namespace {
void fastBlurChannels(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                      int rx, int first, int count, int step)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    // One buffer serves all channels because fast_blur refills it at the start. Bytes of dst
    // outside the chosen channels keep their values.
    std::vector<int> colsum(static_cast<size_t>(width));
    for (int c = first; c < first + count; ++c)
        fast_blur(src + c, dst + c, width, height, src_bypr, dst_bypr, step, step, ry, rx, colsum.data());
}
}

BlurReads BlurReads::grid(int width, int height, int step_x, int step_y)
{
    BlurReads reads;
    if (step_x <= 1 && step_y <= 1) return reads;
    // A width of 10 with step_x 4 lists columns 0, 4 and 8. The lower limit of 1 keeps a zero or
    // negative step from looping without end when only the other direction is sampled.
    for (int y = 0; y < height; y += std::max(1, step_y)) reads.rows.push_back(y);
    for (int x = 0; x < width; x += std::max(1, step_x)) reads.cols.push_back(x);
    return reads;
}

void fast_blur_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx, const BlurReads& reads)
{
    // A helper that returns false passes the work on: sampled positions first, then the whole
    // picture, then the plain channel loops.
    if (!reads.every() && boxBlurARGBAt(src, dst, width, height, src_bypr, dst_bypr, ry, rx, reads.rows, reads.cols))
        return;
    if (boxBlurARGBFast(src, dst, width, height, src_bypr, dst_bypr, ry, rx)) return;
    fastBlurChannels(src, dst, width, height, src_bypr, dst_bypr, ry, rx, 1, 3, 4);
}

void fast_blur_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx)
{
    fastBlurChannels(src, dst, width, height, src_bypr, dst_bypr, ry, rx, 0, 3, 4);
}

void fast_blur_mono(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                    int rx)
{
    fastBlurChannels(src, dst, width, height, src_bypr, dst_bypr, ry, rx, 0, 1, 1);
}

void edges_detection_argb_to_alpha_channel(const uint8_t* src, uint8_t* dst, int width, int height, int bypr)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    edgesInto(src, bypr, 1, dst, bypr, 0, width, height);
}

void edges_detection_rgba_to_alpha_channel(uint8_t* buffer, int width, int height, int bypr)
{
    if (!buffer || width <= 0 || height <= 0) return;
    std::vector<int> sums = channelSums(buffer, width, height, bypr, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Border pixels are set to 255, meaning no edge, whereas the ARGB version computes
            // them with the pixel's own sum in place of missing neighbours.
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            buffer[size_t(y) * size_t(bypr) + size_t(x) * 4 + 3] =
                border ? uint8_t(255) : edgeValue(sums, width, height, x, y);
        }
    }
}

void fast_blur_ed_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                       int rx, const BlurReads& reads)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    if (!reads.every() && edgeBlurARGBAt(src, dst, width, height, src_bypr, dst_bypr, ry, rx, reads.rows, reads.cols))
        return;
    if (edgeBlurARGBFast(src, dst, width, height, src_bypr, dst_bypr, ry, rx)) return;
    std::vector<uint8_t> copy = copyWithoutLastColumn(src, width, height, src_bypr, 1);
    edgesInto(copy.data(), src_bypr, 1, dst, dst_bypr, 0, width, height);
    std::vector<int> colsum(static_cast<size_t>(width));
    // Reads byte 0 and writes byte 1 of the same buffer, which works because the two planes do not
    // overlap. Alpha keeps the unblurred edges.
    fast_blur(dst, dst + 1, width, height, dst_bypr, dst_bypr, 4, 4, ry, rx, colsum.data());
    spreadByte(dst, width, height, dst_bypr, 1, 2, 3);
}

void fast_blur_ed_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int ry,
                       int rx)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    std::vector<uint8_t> copy = copyWithoutLastColumn(src, width, height, src_bypr, 0);
    // The edges go into the private copy's alpha, so neither the source nor the alpha of dst is
    // changed, unlike in the ARGB version.
    edges_detection_rgba_to_alpha_channel(copy.data(), width, height, src_bypr);
    std::vector<int> colsum(static_cast<size_t>(width));
    fast_blur(copy.data() + 3, dst, width, height, src_bypr, dst_bypr, 4, 4, ry, rx, colsum.data());
    spreadByte(dst, width, height, dst_bypr, 0, 1, 2);
}

void fast_blur_ed_argb_gaussian(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                                int, int, const float* weights, int count, int step)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    std::vector<uint8_t> copy = copyWithoutLastColumn(src, width, height, src_bypr, 1);
    // The Gaussian addresses rows as width × 4 bytes; keep the edge plane in that layout.
    std::vector<uint8_t> plane(size_t(width) * size_t(height) * 4, 0);
    edgesInto(copy.data(), src_bypr, 1, plane.data(), width * 4, 0, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = plane.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // With a step above 1 gaussianBlur writes only the sampled pixels. Loading the old
            // values first keeps the copy back from putting zeros into the pixels between them.
            p[1] = dst[size_t(y) * size_t(dst_bypr) + size_t(x) * 4 + 1];
        }
    gaussianBlur(plane.data(), plane.data() + 1, width, height, weights, count, 4, 4, step);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = plane.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            uint8_t* d = dst + size_t(y) * size_t(dst_bypr) + size_t(x) * 4;
            d[0] = p[0];
            d[1] = d[2] = d[3] = p[1];
        }
}

std::vector<float> gaussianMatrixForRadius(int r)
{
    if (r < 1) return {};
    // The last row is not padded: r = 2 puts row 1 at index 0 and row 2 at 20, and the table ends
    // after 20 + 5 = 25 floats.
    std::vector<float> table(size_t(r - 1) * 4 * size_t(2 * r + 1) + size_t(2 * r + 1), 0.0f);
    fillGaussianRows(table.data(), r, r);
    return table;
}

void gaussianBlur(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n,
                  int src_pixel_step, int dst_pixel_step, int d)
{
    if (!src || !dst || !weights || n < 1 || width <= 0 || height <= 0) return;
    if (d < 1) d = 1;
    // n must be odd, so that the taps reach equally far to both sides; n = 5 with d = 3 gives e =
    // 2 and taps from −6 to +6. With an even n the last tap would lie d beyond the reach the
    // interior limits allow for.
    const int e = (n - 1) / 2;
    const int span = e * d;
    std::vector<uint8_t> scratch(size_t(width) * size_t(height), 0);
    // Fractions are cut off, not rounded: 200.9 becomes 200.
    auto toByte = [](double v) { return uint8_t(std::clamp(int(v), 0, 255)); };

    // Horizontal pass. Inside the picture's interior each tap is added across the whole row at
    // once (a loop the compiler can vectorise); every output still adds its taps in order.
    std::vector<double> line(static_cast<size_t>(width)), hacc(static_cast<size_t>(width));
    // From inner0 up to but not including inner1 every tap lies inside the row. For n = 5, d = 2
    // and width 20 the span is 4, so the outputs at 4, 6 and on to 14 need no mirroring. When the
    // kernel is wider than the row the range is empty and the loop for the ends does all the work.
    const int inner0 = ((span + d - 1) / d) * d, inner1 = width - span;
    for (int y = 0; y < height; y += d) {
        const uint8_t* row = src + size_t(y) * size_t(width) * size_t(src_pixel_step);
        uint8_t* out = scratch.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) line[size_t(x)] = row[size_t(x) * size_t(src_pixel_step)];
        if (inner0 < inner1) {
            for (int x = inner0; x < inner1; x += d) hacc[size_t(x)] = 0;
            for (int i = 0; i < n; ++i) {
                const double w = weights[i];
                // Shifted so that l[x] is the sample tap i needs for output x; x starts at span or
                // later, so the index does not fall below 0.
                const double* l = line.data() + (i * d - span);
                if (d == 1) {
                    for (int x = inner0; x < inner1; ++x) hacc[size_t(x)] += w * l[x];
                } else {
                    for (int x = inner0; x < inner1; x += d) hacc[size_t(x)] += w * l[x];
                }
            }
            for (int x = inner0; x < inner1; x += d) out[x] = toByte(hacc[size_t(x)]);
        }
        for (int x = 0; x < width; x += d) {
            if (x >= inner0 && x < inner1) continue;
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                int p = mirrorTap(x - span + i * d, x + span - i * d, width, d);
                sum += double(weights[i]) * line[size_t(p)];
            }
            out[x] = toByte(sum);
        }
    }

    // Vertical pass row by row, accumulating each tap row across the sampled columns; every output
    // still adds its taps in the same order.
    std::vector<double> acc(static_cast<size_t>(width));
    // dst is first written here, after the horizontal pass has read all of src, so both may name
    // the same bytes.
    for (int y = 0; y < height; y += d) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int i = 0; i < n; ++i) {
            // y and the taps are multiples of d, and so is the limit mirrorTap stops at, so only
            // scratch rows filled by the first pass are read.
            const int q = mirrorTap(y - span + i * d, y + span - i * d, height, d);
            const uint8_t* row = scratch.data() + size_t(q) * size_t(width);
            const double w = weights[i];
            for (int x = 0; x < width; x += d) acc[size_t(x)] += w * row[x];
        }
        uint8_t* out = dst + size_t(y) * size_t(width) * size_t(dst_pixel_step);
        // Pixels between the sampled columns and rows are left as they were in dst.
        for (int x = 0; x < width; x += d) out[size_t(x) * size_t(dst_pixel_step)] = toByte(acc[size_t(x)]);
    }
}

void gaussianBlurARGB(const uint8_t* src, uint8_t* dst, int width, int height, const float* weights, int n, int d,
                      bool finishAlpha)
{
    if (!src || !dst) return;
    // Only the unsampled helper is handed finishAlpha; with d above 1 alpha is not finished in the
    // fallback either.
    if (d <= 1 ? gaussianBlurARGBFast(src, dst, width, height, weights, n, finishAlpha)
               : gaussianBlurARGBFastSampled(src, dst, width, height, weights, n, d))
        return;
    for (int c = 1; c <= 3; ++c) gaussianBlur(src + c, dst + c, width, height, weights, n, 4, 4, d);
    if (!finishAlpha || d > 1) return;
    // Alpha is copied unblurred, and fully transparent pixels get zero colour so that blurred
    // colour does not remain under them. The single loop relies on rows of exactly width × 4
    // bytes.
    for (size_t i = 0; i < size_t(width) * size_t(height) * 4; i += 4) {
        dst[i] = src[i];
        if (!dst[i]) dst[i + 1] = dst[i + 2] = dst[i + 3] = 0;
    }
}
