/*
 * Computes vector and matrix arithmetic, moves and measures point shapes, resamples a
 * quadrilateral into a rectangle and blurs with a window that varies per pixel. The vector
 * functions take and return values and build on one another: projection rests on the dot product,
 * and perpendicular parts, line distances and plane crossings rest on projection. The rotation and
 * shape functions instead change the caller's points. The four blurs differ only in their first
 * channel byte and in how a pixel's half-size is found, and share one box-mean routine. No state
 * is kept between calls.
 */
#include "PostProcess/Additional/Geometry.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- matrices

Matrix4 init_matrix(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24, float a31,
                    float a32, float a33, float a34, float a41, float a42, float a43, float a44)
{
    const float a[4][4] = {{a11, a12, a13, a14}, {a21, a22, a23, a24}, {a31, a32, a33, a34}, {a41, a42, a43, a44}};
    // Element (i, j) goes to m[4·j + i], the layout matr4_rdot reads: a14, for example, lands in
    // m[12], the amount added to x.
    Matrix4 M;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M.m[4 * j + i] = a[i][j];
    return M;
}

Matrix4 matr4_mul(const Matrix4& A, const Matrix4& B)
{
    Matrix4 C;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            // With the transposed layout, A.m[4k + i] is row i, column k of A and B.m[4j + k] is
            // row k, column j of B. The two offsets are not interchangeable: swapping them would
            // give B · A.
            for (int k = 0; k < 4; ++k) sum += A.m[4 * k + i] * B.m[4 * j + k];
            C.m[4 * j + i] = sum;
        }
    return C;
}

// ---------------------------------------------------------------- vectors

vec_t vec_xyz(float x, float y, float z) { return {x, y, z}; }
vec_t vec_ex() { return {1, 0, 0}; }
vec_t vec_ey() { return {0, 1, 0}; }
vec_t vec_ez() { return {0, 0, 1}; }
vec_t vec_null() { return {0, 0, 0}; }
vec_t vec_add(vec_t a, vec_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec_t vec_diff(vec_t a, vec_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec_t vec_scale(vec_t a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float vec_mul(vec_t a, vec_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vec_t vec_cross(vec_t a, vec_t b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec_abs(vec_t a) { return std::sqrt(vec_abssq(a)); }
float vec_abssq(vec_t a) { return vec_mul(a, a); }

vec_t vec_unit(vec_t a)
{
    // The squares are summed in double because those of very small floats would underflow to 0 in
    // float: 1e-30 squared is 1e-60. Even the smallest non-zero float stays above the 1e-50 limit.
    const double len = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    // Written as a negated comparison so that a NaN length also answers the zero vector, which
    // callers such as rot_ax test for.
    if (!(len > 1e-50)) return vec_null();
    return {float(a.x / len), float(a.y / len), float(a.z / len)};
}

int vec_equal(vec_t a, vec_t b) { return a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 0; }

// Compares each axis on its own, so the tolerance is a box and not a distance. The comparison is
// strict: with e of 0 even identical points answer 0.
int vec_nearly_equal(vec_t a, vec_t b, float e)
{
    return std::fabs(a.x - b.x) < e && std::fabs(a.y - b.y) < e && std::fabs(a.z - b.z) < e ? 1 : 0;
}

float vec_angle(vec_t a, vec_t b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos has no answer.
    return std::acos(std::clamp(vec_mul(vec_unit(a), vec_unit(b)), -1.0f, 1.0f));
}

vec_t vec_proj(vec_t a, vec_t b)
{
    const float bb = vec_mul(b, b);
    // Avoids dividing by zero. As a itself is answered here, vec_ncomp answers the zero vector for
    // such a b.
    if (!(bb > 0)) return a;
    return vec_scale(b, vec_mul(a, b) / bb);
}

vec_t vec_ncomp(vec_t a, vec_t b)
{
    return vec_diff(a, vec_proj(a, b));
}

float vec_ndist(vec_t p, vec_t a, vec_t b)
{
    return vec_abs(vec_ncomp(vec_diff(p, a), vec_diff(b, a)));
}

vec_t vec_surf_proj(vec_t p, vec_t q, vec_t n, vec_t o)
{
    // The point of the plane nearest the origin; the rest works with heights above the plane along
    // n and adds this point back at the end.
    const vec_t o2 = vec_proj(o, n);
    const float np = vec_mul(n, p) - vec_mul(n, o2);
    const float nq = vec_mul(n, q) - vec_mul(n, o2);
    // The heights np and nq both carry the factor |n|, which cancels, so n need not be a unit
    // vector. The heights of p and q must differ. With n = (0, 0, 1), o = (0, 0, 1), p = (0, 0, 3)
    // and q = (4, 0, -1), np is 2, nq is -2 and t is 0.5, giving (2, 0, 1).
    const float t = np / (np - nq);
    const vec_t pp = vec_ncomp(p, n), qq = vec_ncomp(q, n);
    return vec_add(vec_add(pp, vec_scale(vec_diff(qq, pp), t)), o2);
}

namespace {

// A right-handed frame (a, b, n) around the unit axis n.
void frameAround(vec_t n, vec_t& a, vec_t& b)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Starts from the coordinate axis least aligned with n. An axis parallel to n would leave
    // nothing after the subtraction below, and a nearly parallel one would leave mostly rounding
    // error. For n = (0, 0, 1) this picks x, so a = (1, 0, 0) and b = (0, 1, 0).
    vec_t e = ax <= ay && ax <= az ? vec_ex() : (ay <= az ? vec_ey() : vec_ez());
    a = vec_unit(vec_diff(e, vec_scale(n, vec_mul(e, n))));
    b = vec_cross(n, a);
}

} // namespace

void rot_ax(vec_t* points, int count, vec_t axis, float angle)
{
    if (!points || angle == 0) return;
    const vec_t n = vec_unit(axis);
    if (vec_abssq(n) == 0) return;
    vec_t a, b;
    frameAround(n, a, b);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        const vec_t p = points[i];
        // Splits the point into its part along the axis, which the rotation keeps, and two
        // coordinates in the plane across it, which turn as in 2-D. A quarter turn about z takes
        // (1, 0, 0) to pa = 1, pb = 0, then ra ≈ 0, rb = 1, so to (0, 1, 0).
        const float pn = vec_mul(p, n), pa = vec_mul(p, a), pb = vec_mul(p, b);
        const float ra = pa * c - pb * s, rb = pa * s + pb * c;
        points[i] = vec_add(vec_scale(n, pn), vec_add(vec_scale(a, ra), vec_scale(b, rb)));
    }
}

vec_t vec_rotate(vec_t a, vec_t w)
{
    // a is this function's own copy, so rotating it in place leaves the caller's vector alone. A
    // zero w gives angle 0 and a comes back unchanged.
    rot_ax(&a, 1, w, vec_abs(w));
    return a;
}

// ---------------------------------------------------------------- shapes

void shape_copy(int count, const vec_t* points, shape_t* s)
{
    if (!s) return;
    count = std::max(0, count);
    // Resizes only when the count differs. With null points, a shape that already has `count`
    // points therefore keeps them, and any other gets `count` zero points.
    if (s->count() != count) s->points.assign(size_t(count), vec_t{});
    if (points) std::copy(points, points + count, s->points.begin());
}

void outline_copy(int count, const shape_t* shapes, outline_t* o)
{
    if (!o) return;
    count = std::max(0, count);
    // Follows the same rule as shape_copy: null shapes only set the number of shapes, and an
    // outline that already has that many keeps its contents.
    if (o->count() != count) o->shapes.assign(size_t(count), shape_t{});
    if (!shapes) return;
    for (int i = 0; i < count; ++i) shape_copy(shapes[i].count(), shapes[i].points.data(), &o->shapes[size_t(i)]);
}

void shape_flip(shape_t* s)
{
    // Reversing the order of the points also reverses the sign that shape_area answers.
    if (s) std::reverse(s->points.begin(), s->points.end());
}

void shape_trans(shape_t* s, vec_t v)
{
    if (!s) return;
    for (vec_t& p : s->points) p = vec_add(p, v);
}

void shape_rot_ax(shape_t* s, vec_t u, vec_t centre, float angle, vec_t v, float s_v, float s_uv, float s_u)
{
    // Scaling happens only together with a rotation: at angle 0 the points stay as they are,
    // whatever the scales.
    if (!s || angle == 0) return;
    const vec_t uu = vec_unit(u);
    if (vec_abssq(uu) == 0) return;
    // v should be perpendicular to u. Otherwise the coordinates along uu and vv overlap, and
    // adding the parts up again does not rebuild the point.
    const vec_t vv = vec_unit(v), ww = vec_unit(vec_cross(u, v));
    const float c = std::cos(angle), sn = std::sin(angle);
    for (vec_t& p : s->points) {
        const vec_t d = vec_diff(p, centre);
        // The scales apply before the turn, so they follow the shape's original axes and not the
        // rotated ones.
        const float cu = vec_mul(d, uu) * s_u, cv = vec_mul(d, vv) * s_v, cw = vec_mul(d, ww) * s_uv;
        const float rv = cv * c - cw * sn, rw = cv * sn + cw * c;
        p = vec_add(centre, vec_add(vec_scale(uu, cu), vec_add(vec_scale(vv, rv), vec_scale(ww, rw))));
    }
}

int remove_idle_points(const shape_t* s, shape_t* out)
{
    if (!s || !out) return 0;
    const int n = s->count();
    // Collected apart from the input, so s and out may be the same shape.
    std::vector<vec_t> kept;
    kept.reserve(size_t(n));
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        const vec_t& p = s->points[size_t(i)];
        const vec_t& next = s->points[size_t((i + 1) % n)];
        // The comparison is with the next original point, not the last one kept, so a close run
        // shrinks to its final point: x of 0, 0.06, 0.12 and 5 keeps 0.12 and 5. If every point
        // nearly equals its successor, none is left. The n > 1 test saves a single point from
        // being compared with itself.
        if (n > 1 && vec_nearly_equal(p, next, 0.1f)) {
            std::fprintf(stderr, "removed point #%d\n", i);
            ++removed;
            continue;
        }
        kept.push_back(p);
    }
    out->points = std::move(kept);
    return removed;
}

float shape_area(int count, const vec_t* points)
{
    if (!points || count <= 0) return 0;
    float area = 0;
    for (int i = 0; i < count; ++i) {
        const vec_t& a = points[i];
        const vec_t& b = points[(i + 1) % count];
        // Adds the signed trapezoid between each edge and the x axis, the last point joining the
        // first. With y upwards, counter-clockwise is positive: in the square (0,0), (1,0), (1,1),
        // (0,1) only the third edge counts, with 2 · 1 · 0.5 = 1.
        area += (b.y + a.y) * (a.x - b.x) * 0.5f;
    }
    return area;
}

vec_t tri_center(vec_t a, vec_t b, vec_t c)
{
    return vec_scale(vec_add(vec_add(a, b), c), 1.0f / 3);
}

float tri_area_xy(vec_t a, vec_t b, vec_t c)
{
    const vec_t pts[3] = {a, b, c};
    return shape_area(3, pts);
}

float tri_vol_xy(vec_t a, vec_t b, vec_t c)
{
    // Signed area times mean height is the volume between the triangle and the plane z = 0. Summed
    // over a closed surface with consistently ordered triangles, the parts outside cancel and the
    // enclosed volume remains.
    return tri_area_xy(a, b, c) * (a.z + b.z + c.z) / 3;
}

// ---------------------------------------------------------------- resampling

namespace {
uint32_t read32(const uint8_t* src, int src_bypr, int x, int y)
{
    uint32_t v;
    // Copied bytewise because src need not be aligned for 32-bit reads; the four bytes keep their
    // order in memory.
    std::memcpy(&v, src + size_t(y) * size_t(src_bypr) + size_t(x) * 4, 4);
    return v;
}
}

void quad2rect(const uint8_t* src, uint32_t* dst, int width, int height, int src_bypr, int, quad_point_t p0,
               quad_point_t p1, quad_point_t p2, quad_point_t p3, uint32_t fallback)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    for (int i = 0; i < height; ++i) {
        const float t = float(i) / float(height);
        // The left end moves from p0 towards p1 and the right end from p3 towards p2, so the
        // corners run round the quadrilateral. As t stays below 1, the line from p1 to p2 itself
        // is not sampled.
        const float lx = p0.x + (p1.x - p0.x) * t, ly = p0.y + (p1.y - p0.y) * t;
        const float rx = p3.x + (p2.x - p3.x) * t, ry = p3.y + (p2.y - p3.y) * t;
        for (int j = 0; j < width; ++j) {
            const float s = float(j) / float(width);
            const float x = lx + (rx - lx) * s, y = ly + (ry - ly) * s;
            uint32_t v = fallback;
            // Tested before the conversion to int, which would turn -0.5 into column 0. The min
            // guards against a float(width) or float(height) that was rounded up.
            if (x >= 0 && y >= 0 && x < float(width) && y < float(height))
                v = read32(src, src_bypr, std::min(width - 1, int(x)), std::min(height - 1, int(y)));
            dst[size_t(i) * size_t(width) + size_t(j)] = v;
        }
    }
}

void quad2rect_i(const uint8_t* src, uint32_t* dst, int width, int height, int src_bypr, int, quad_point_i_t p0,
                 quad_point_i_t p1, quad_point_i_t p2, quad_point_i_t p3, uint32_t fallback)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    constexpr int kBits = 11;
    for (int i = 0; i < height; ++i) {
        // The row ends are worked out afresh from i, so no error builds up from row to row. 64
        // bits are needed: a span of 4000 becomes 8,192,000 once shifted, and times row 1000
        // exceeds 32 bits.
        const int64_t lx = (int64_t(p0.x) << kBits) + ((int64_t(p1.x - p0.x) << kBits) * i) / height;
        const int64_t ly = (int64_t(p0.y) << kBits) + ((int64_t(p1.y - p0.y) << kBits) * i) / height;
        const int64_t rx = (int64_t(p3.x) << kBits) + ((int64_t(p2.x - p3.x) << kBits) * i) / height;
        const int64_t ry = (int64_t(p3.y) << kBits) + ((int64_t(p2.y - p3.y) << kBits) * i) / height;
        // Each step loses less than 1/2048 of a pixel, so the drift along a row stays below
        // width/2048 pixels. Corners (0, 0), (0, height), (width, height), (width, 0) give steps
        // of exactly 2048 and 0, and so copy the source.
        const int64_t dx = (rx - lx) / width, dy = (ry - ly) / width;
        int64_t fx = lx, fy = ly;
        for (int j = 0; j < width; ++j, fx += dx, fy += dy) {
            // The shift rounds downwards, so a position just left of or above the source becomes
            // -1 and takes the fallback; a division would round it to 0.
            const int64_t x = fx >> kBits, y = fy >> kBits;
            uint32_t v = fallback;
            if (x >= 0 && y >= 0 && x < width && y < height) v = read32(src, src_bypr, int(x), int(y));
            dst[size_t(i) * size_t(width) + size_t(j)] = v;
        }
    }
}

// ---------------------------------------------------------------- radial blurs

namespace {

// Box means of three channels starting at byte `first`, with a half-size per pixel from `half`.
template <class Half>
void variableBoxMean(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int first,
                     Half half)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    const size_t W = size_t(width) + 1;
    // Summed-area tables, one per channel, with a zero first row and column.
    std::vector<int64_t> sat(W * (size_t(height) + 1) * 3, 0);
    // The whole table is summed before any output is written, so dst may be src. Sums are 64-bit
    // because 255 times the pixel count passes 32 bits on large pictures.
    for (int y = 0; y < height; ++y) {
        int64_t row[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + size_t(y) * size_t(src_bypr) + size_t(x) * 4 + first;
            for (int c = 0; c < 3; ++c) {
                row[c] += p[c];
                // The entry one right and one below pixel (x, y) holds the sum of everything up to
                // and including that pixel: the entry above plus this row so far.
                sat[((size_t(y) + 1) * W + size_t(x) + 1) * 3 + size_t(c)] =
                    sat[(size_t(y) * W + size_t(x) + 1) * 3 + size_t(c)] + row[c];
            }
        }
    }
    auto at = [&](int x, int y, int c) { return sat[(size_t(y) * W + size_t(x)) * 3 + size_t(c)]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = std::max(0, half(x, y));
            const int x0 = std::max(0, x - k), x1 = std::min(width - 1, x + k);
            const int y0 = std::max(0, y - k), y1 = std::min(height - 1, y + k);
            // Counts only pixels inside the picture, so edges do not darken: at x = 1 with k = 3
            // in a row of 10, columns 0 to 4 count, which is 5. The pixel itself is always in the
            // window, so n is at least 1.
            const int64_t n = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
            uint8_t* d = dst + size_t(y) * size_t(dst_bypr) + size_t(x) * 4 + first;
            for (int c = 0; c < 3; ++c) {
                // Takes the strips left of and above the window from the large sum, then adds back
                // the corner removed twice. Four reads serve any window size, so the cost does not
                // grow with the blur.
                const int64_t s = at(x1 + 1, y1 + 1, c) - at(x0, y1 + 1, c) - at(x1 + 1, y0, c) + at(x0, y0, c);
                d[c] = uint8_t(s / n);
            }
        }
    }
}

int radialReach(int distance, int R, int D, int width, double factor)
{
    const double halfWidth = width / 2.0;
    // Nothing is added within D of the centre. With width 1000, R = 50, D = 100 and distance 350,
    // factor 1 gives 250 · 50 / 500 = 25 and factor 0.2 gives 5. Width scales vertical distances
    // too, so both directions grow at the same rate.
    const double v = std::floor(std::max(0, distance - D) * double(R) / halfWidth * factor);
    return int(std::min(double(R), v));
}

void radial(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cx, int cy,
            int R, int D, int first)
{
    variableBoxMean(src, dst, width, height, src_bypr, dst_bypr, first, [&](int x, int y) {
        const int rx = radialReach(std::abs(x - cx), R, D, width, 0.2);
        const int ry = radialReach(std::abs(y - cy), R, D, width, 0.2);
        // The mean of the two reaches serves as half-size for both directions, so each window is
        // square before the edges cut it. With the numbers above, a pixel 350 to the side of the
        // centre and level with it gets (5 + 0) / 2 = 2.
        return (rx + ry) / 2;
    });
}

void vertical(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cy, int R,
              int D, int first)
{
    variableBoxMean(src, dst, width, height, src_bypr, dst_bypr, first,
                    [&](int, int y) { return radialReach(std::abs(y - cy), R, D, width, 1.0) / 2; });
}

} // namespace

void blur_radial_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cx,
                      int cy, int R, int D)
{
    // Starting at byte 1 leaves byte 0 of each output pixel untouched, so with a separate dst the
    // caller must fill the alpha itself.
    radial(src, dst, width, height, src_bypr, dst_bypr, cx, cy, R, D, 1);
}

void blur_radial_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cx,
                      int cy, int R, int D)
{
    radial(src, dst, width, height, src_bypr, dst_bypr, cx, cy, R, D, 0);
}

void blur_vertical_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cy,
                        int R, int D)
{
    vertical(src, dst, width, height, src_bypr, dst_bypr, cy, R, D, 1);
}

void blur_vertical_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cy,
                        int R, int D)
{
    // Starting at byte 0 covers bytes 0 to 2; here byte 3 is the one that keeps what dst held
    // before.
    vertical(src, dst, width, height, src_bypr, dst_bypr, cy, R, D, 0);
}
