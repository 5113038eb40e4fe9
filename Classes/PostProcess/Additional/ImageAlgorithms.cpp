/*
 * Restyles whole pictures, converts colours, solves line equations and rasterises lines and
 * quadrilaterals, all in free functions that keep nothing between calls and answer through the
 * caller's buffers and pointers. The three picture looks read 4-byte pixels and build their own
 * working tables or lists. The quadrilateral code is layered: MinMaxLine turns one edge into
 * leftmost and rightmost columns per row, quadSpans does so for four edges, and
 * get_quadr_brightness and fill_quadr then sum or paint between those columns. Both must index the
 * spans by row + height, because the arrays begin at row −height.
 */
#include "PostProcess/Additional/ImageAlgorithms.h"
#include "PostProcess/Additional/FloodFill.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Two passes: the first stores a level per pixel, the second builds a 64-bin histogram of the disc
// around every pixel and blends the bins' mean colours. The work per pixel grows with the square
// of the radius. Source and destination must be separate buffers, since later discs read source
// pixels whose destination is already written.
void oilify(const uint8_t* src, uint8_t* dst, int width, int height, float size)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    // The fraction goes first, then the halving truncates too: 7.9 becomes 7 and gives radius 3.
    // Sizes 0 and 1 give radius 0, a disc of the pixel alone.
    const int r = int(size) / 2;
    const size_t bypr = size_t(width) * 4;
    std::vector<uint8_t> level(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + y * bypr + size_t(x) * 4;
            const int intensity = int(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
            // 256 intensities on 64 level tables: four intensities per level.
            level[size_t(y) * width + x] = uint8_t(std::clamp(intensity, 0, 255) >> 2);
        }
    int count[64];
    uint32_t sum[64][4];
    float weight[64];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::memset(count, 0, sizeof count);
            std::memset(sum, 0, sizeof sum);
            for (int yy = std::max(0, y - r); yy <= std::min(height - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(width - 1, x + r); ++xx) {
                    const int dx = xx - x, dy = yy - y;
                    if (dx * dx + dy * dy > r * r) continue;
                    const int k = level[size_t(yy) * width + xx];
                    const uint8_t* p = src + yy * bypr + size_t(xx) * 4;
                    ++count[k];
                    for (int b = 0; b < 4; ++b) sum[k][b] += p[b];
                }
            // Starting at 1 keeps the division below valid even when a negative size leaves the
            // disc empty.
            int m = 1;
            for (int k = 0; k < 64; ++k) m = std::max(m, count[k]);
            float wsum = 0;
            for (int k = 0; k < 64; ++k) {
                const float q = float(count[k]) / float(m);
                const float q2 = q * q, q4 = q2 * q2;
                // The eighth power makes the commonest level dominate: a level half as frequent as
                // the top one weighs 1/256, while the top one weighs 1.
                weight[k] = q4 * q4;
                wsum += weight[k];
            }
            uint8_t* d = dst + y * bypr + size_t(x) * 4;
            for (int b = 0; b < 4; ++b) {
                float acc = 0;
                // sum / count is the level's mean colour, so its frequency counts only through the
                // weight. Empty levels are skipped because they would divide by zero.
                for (int k = 0; k < 64; ++k)
                    if (count[k] > 0) acc += float(sum[k][b]) * weight[k] / float(count[k]);
                d[b] = uint8_t(std::clamp(int(acc / (0.000001f + wsum)), 0, 255));
            }
        }
}

// Seeds are taken in row order and each region grows breadth first, one ring of neighbours at a
// time. Painting waits until growth ends, when the mean is known. Pixels refused by one region
// keep mark 0 and later join or seed another, so the scan order shapes the result.
void watercolor(const uint8_t* src, uint8_t* dst, int width, int height, int tolerance)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    const size_t bypr = size_t(width) * 4;
    auto grey = [&](int x, int y) {
        const uint8_t* p = src + y * bypr + size_t(x) * 4;
        return (p[1] + p[2] + p[3]) / 3;
    };
    // The marks live in the destination's byte 0, so leftovers there must be cleared first or
    // those pixels would count as painted.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dst[y * bypr + size_t(x) * 4] = 0;
    std::vector<point_t> region, layer, next;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (dst[y * bypr + size_t(x) * 4] != 0) continue;
            const int g0 = grey(x, y);
            const uint8_t* s = src + y * bypr + size_t(x) * 4;
            uint64_t sr = s[1], sg = s[2], sb = s[3];
            int count = 1;
            dst[y * bypr + size_t(x) * 4] = 1;
            region.assign(1, {x, y, g0});
            layer.assign(1, {x, y, g0});
            // The limit is tested between rings, not per pixel, so a region can end somewhat above
            // 1000. What it did not reach is left for later seeds.
            while (count < 1000 && !layer.empty()) {
                next.clear();
                for (const point_t& p : layer)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = p.x + dx, ny = p.y + dy;
                            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                            uint8_t& mark = dst[ny * bypr + size_t(nx) * 4];
                            if (mark != 0) continue;
                            const int g = grey(nx, ny);
                            // The comparison is with the seed, not the neighbour, so a slow
                            // gradient cannot creep: seed 100 with tolerance 10 takes greys 90 to
                            // 110 only.
                            if (std::abs(g - g0) > tolerance) continue;
                            const uint8_t* q = src + ny * bypr + size_t(nx) * 4;
                            sr += q[1];
                            sg += q[2];
                            sb += q[3];
                            ++count;
                            // Marked on discovery, since several pixels of the ring can touch the
                            // same neighbour and would otherwise add it repeatedly.
                            mark = 1;
                            next.push_back({nx, ny, g});
                        }
                region.insert(region.end(), next.begin(), next.end());
                layer.swap(next);
            }
            for (const point_t& p : region) {
                uint8_t* d = dst + p.y * bypr + size_t(p.x) * 4;
                d[1] = uint8_t(sr / count);
                d[2] = uint8_t(sg / count);
                d[3] = uint8_t(sb / count);
            }
        }
}

// The triangle blur is separable, so a row pass followed by a column pass over its result gives
// the two-dimensional blur. Every sample is summed afresh over 2r + 1 neighbours, so time grows
// with the radius.
void stack_blur(uint32_t* pixels, int width, int height, int radius)
{
    if (!pixels || width <= 0 || height <= 0 || radius < 1) return;
    const int r = radius;
    // The sum of the triangle weights: radius 2 gives 1 + 2 + 3 + 2 + 1 = 9 = 3 × 3. The 32-bit
    // sums hold for radii up to 4103.
    const uint32_t div = uint32_t(r + 1) * uint32_t(r + 1);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    std::vector<uint8_t> line;
    // One pass along rows (step 4 bytes) or columns (step width · 4 bytes).
    auto pass = [&](int count, int lines, size_t step, size_t lineStep) {
        line.resize(size_t(count) * 3);
        for (int l = 0; l < lines; ++l) {
            uint8_t* base = bytes + size_t(l) * lineStep;
            // The line is copied first because results overwrite the pixels that later positions
            // still need unblurred.
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) line[size_t(i) * 3 + c] = base[size_t(i) * step + 1 + c];
            for (int i = 0; i < count; ++i) {
                uint32_t s[3] = {0, 0, 0};
                for (int k = -r; k <= r; ++k) {
                    const int j = std::clamp(i + k, 0, count - 1);
                    const uint32_t w = uint32_t(r + 1 - std::abs(k));
                    for (int c = 0; c < 3; ++c) s[c] += w * line[size_t(j) * 3 + c];
                }
                uint8_t* p = base + size_t(i) * step;
                for (int c = 0; c < 3; ++c) p[1 + c] = uint8_t(s[c] / div);
            }
        }
    };
    pass(width, height, 4, size_t(width) * 4);
    pass(height, width, size_t(width) * 4, 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) bytes[i * 4] = 255;
}

void RGBtoHSV(float r, float g, float b, float* h, float* s, float* v)
{
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float delta = mx - mn;
    *v = mx;
    // Equal channels have no hue, and dividing by their difference would fail.
    if (delta <= 1.1754944e-38f) {
        *h = 0;
        *s = 0;
        return;
    }
    *s = delta / mx;
    // The half-delta terms cancel in the differences below. For (1, 0.5, 0), dg is 0.583 and db
    // 0.667, so the hue is 0.083, which is 30 degrees.
    const float dr = ((mx - r) / 6.0f + delta / 2.0f) / delta;
    const float dg = ((mx - g) / 6.0f + delta / 2.0f) / delta;
    const float db = ((mx - b) / 6.0f + delta / 2.0f) / delta;
    float hue;
    if (r == mx)
        hue = db - dg;
    else if (g == mx)
        hue = 1.0f / 3.0f + dr - db;
    else
        hue = 2.0f / 3.0f + dg - dr;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives −0.083, wrapped to 0.917.
    if (hue < 0) hue += 1;
    if (hue > 1) hue -= 1;
    *h = hue;
}

bool intersect(float* x, float* y, float a1, float b1, float c1, float a2, float b2, float c2)
{
    // Cramer's rule, with d zero for parallel lines. The threshold is absolute, so it depends on
    // how the coefficients are scaled. On false, x and y stay unwritten.
    const float d = a1 * b2 - b1 * a2;
    if (std::fabs(d) < 1e-9f) return false;
    *x = -(b2 * c1 - b1 * c2) / d;
    *y = -(a1 * c2 - a2 * c1) / d;
    return true;
}

bool equivalent(float a1, float b1, float c1, float a2, float b2, float c2)
{
    if (a2 != 0 && b2 != 0 && c2 != 0)
        return std::fabs(a1 / a2 - b1 / b2) < 1 && std::fabs(a1 / a2 - c1 / c2) < 1;
    // A zero coefficient leaves a ratio undefined (the plain form divided by zero): compare the
    // lines by cross products instead, which say the same for proportional coefficients.
    if (a2 == 0 && b2 == 0 && c2 == 0) return false;
    const float scale = std::max({std::fabs(a1), std::fabs(b1), std::fabs(c1)}) *
                        std::max({std::fabs(a2), std::fabs(b2), std::fabs(c2)});
    // The tolerance follows the coefficients' size, so scaling a line does not change the answer:
    // (2, 0, 4) against (1, 0, 2) has scale 8 and all cross products 0.
    const float tol = 1e-6f * scale;
    return std::fabs(a1 * b2 - b1 * a2) <= tol && std::fabs(a1 * c2 - c1 * a2) <= tol &&
           std::fabs(b1 * c2 - c1 * b2) <= tol;
}

float dist_to_line(float angle, float distance, float x, float y)
{
    // Positive on the side the normal points to: angle 0 and distance 10 put x = 12 at +2.
    return std::cos(angle) * x + std::sin(angle) * y - distance;
}

bool intersect_line_rect(float* x1, float* y1, float* x2, float* y2, float angleDeg, float distance, float width,
                         float height)
{
    const float a = angleDeg * float(M_PI) / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    float px[4], py[4];
    int n = 0;
    auto add = [&](float x, float y) {
        // A line through a corner meets two sides there. Unmerged, a diagonal would yield four
        // points and fail the test for two.
        for (int i = 0; i < n; ++i)
            if (std::fabs(px[i] - x) < 1e-3f && std::fabs(py[i] - y) < 1e-3f) return; // a corner
        if (n < 4) {
            px[n] = x;
            py[n] = y;
            ++n;
        }
    };
    // Crossings within rounding of a side's end count as on it (lines through corners).
    const float eps = 1e-4f * std::max({width, height, 1.0f});
    // A horizontal or vertical line never crosses the sides parallel to it, and the near-zero
    // divisor is avoided.
    if (std::fabs(s) > 1e-7f) {
        for (float x : {0.0f, width}) {
            const float y = (distance - c * x) / s;
            if (y >= -eps && y <= height + eps) add(x, std::clamp(y, 0.0f, height));
        }
    }
    if (std::fabs(c) > 1e-7f) {
        for (float y : {0.0f, height}) {
            const float x = (distance - s * y) / c;
            if (x >= -eps && x <= width + eps) add(std::clamp(x, 0.0f, width), y);
        }
    }
    if (n != 2) return false;
    *x1 = px[0];
    *y1 = py[0];
    *x2 = px[1];
    *y2 = py[1];
    return true;
}

void draw_line(uint32_t* buffer, int width, int height, int bypr, int x1, int y1, int x2, int y2, uint32_t value)
{
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    walk_line(x1, y1, x2, y2, [&](long long x, long long y) {
        // Clipping is per pixel, so endpoints may lie outside the buffer.
        if (x >= 0 && x < width && y >= 0 && y < height)
            std::memcpy(bytes + size_t(y) * size_t(bypr) + size_t(x) * 4, &value, 4);
    });
}

// Only rows are clipped, so columns may fall outside the picture and callers must clip them. The
// arrays need rowLast − rowFirst + 1 entries, preset to a high minimum and a low maximum.
void MinMaxLine(int* mins, int* maxs, int rowFirst, int rowLast, int x1, int y1, int x2, int y2)
{
    walk_line(x1, y1, x2, y2, [&](long long x, long long y) {
        if (y < rowFirst || y > rowLast) return;
        const size_t i = size_t(y - rowFirst);
        mins[i] = std::min<long long>(mins[i], x);
        maxs[i] = std::max<long long>(maxs[i], x);
    });
}

namespace {
// The per-row spans of a quadrilateral over rows −height..2·height − 1.
void quadSpans(int height, const int xs[4], const int ys[4], std::vector<int>& mins, std::vector<int>& maxs)
{
    const int first = -height, last = 2 * height - 1;
    // Rows no edge touches keep a minimum above their maximum, which the callers' lo >= hi test
    // skips. For height 100, row 0 sits at index 100.
    mins.assign(size_t(3 * height + 1), 100000);
    maxs.assign(mins.size(), -100000);
    int cy[4];
    for (int i = 0; i < 4; ++i) cy[i] = std::clamp(ys[i], first, last);
    for (int i = 0; i < 4; ++i) {
        // Corners are joined in the given order and the last closes to the first. One span per row
        // means a notch in the outline is bridged.
        const int j = (i + 1) % 4;
        MinMaxLine(mins.data(), maxs.data(), first, last, xs[i], cy[i], xs[j], cy[j]);
    }
}
}

int64_t get_quadr_brightness(const uint8_t* buffer, int width, int height, int bypr, const int xs[4], const int ys[4])
{
    if (!buffer || width <= 0 || height <= 0) return 0;
    std::vector<int> mins, maxs;
    quadSpans(height, xs, ys, mins, maxs);
    // 64 bits, because about 8.4 million bytes of 255 would already overflow an int.
    int64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const int lo = mins[size_t(y + height)], hi = maxs[size_t(y + height)];
        if (lo >= hi) continue;
        const int end = hi > width ? width - 1 : hi;
        // The right end is exclusive: a span from 3 to 7 in a wider picture sums columns 3 to 6.
        for (int x = std::max(lo, 0); x < end; ++x) sum += buffer[size_t(y) * bypr + size_t(x)];
    }
    return sum;
}

bool fill_quadr(uint8_t* buffer, int width, int height, int bypr, const int xs[4], const int ys[4])
{
    if (!buffer || width <= 0 || height <= 0) return false;
    // All corners are checked before any write, so a refusal leaves the buffer untouched, and the
    // clamping in quadSpans then changes nothing.
    for (int i = 0; i < 4; ++i)
        if (!(ys[i] >= -height && ys[i] < 2 * height)) return false;
    std::vector<int> mins, maxs;
    quadSpans(height, xs, ys, mins, maxs);
    for (int y = 0; y < height; ++y) {
        const int lo = mins[size_t(y + height)], hi = maxs[size_t(y + height)];
        if (lo >= hi) continue;
        const int end = hi > width ? width - 1 : hi;
        for (int x = std::max(lo, 0); x < end; ++x) buffer[size_t(y) * bypr + size_t(x) * 4 + 2] = 255;
    }
    return true;
}
