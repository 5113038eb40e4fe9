#pragma once
// 3-D vectors, 4 × 4 matrices, point shapes, a quadrilateral-to-rectangle resampler and blurs
// whose radius grows with the distance from a centre.
#include <cstdint>
#include <vector>

struct vec_t {
    float x = 0, y = 0, z = 0;
};

struct shape_t {
    std::vector<vec_t> points;
    int count() const { return int(points.size()); }
};

struct outline_t {
    std::vector<shape_t> shapes;
    int count() const { return int(shapes.size()); }
};

// m holds the matrix transposed: m[4·j + i] is row i, column j (both from 0).
struct Matrix4 {
    float m[16] = {};
};

// ---------------------------------------------------------------- matrices

// The sixteen values are the rows of A, one after the other.
Matrix4 init_matrix(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24, float a31,
                    float a32, float a33, float a34, float a41, float a42, float a43, float a44);
// The first three components of A · (p, 1); no perspective division. Inline: per-pixel colour
// formulas call it on every pixel.
inline vec_t matr4_rdot(vec_t p, const Matrix4& M)
{
    const float* m = M.m;
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
// The product A · B (B applied first).
Matrix4 matr4_mul(const Matrix4& A, const Matrix4& B);

// ---------------------------------------------------------------- vectors

vec_t vec_xyz(float x, float y, float z);
vec_t vec_ex();
vec_t vec_ey();
vec_t vec_ez();
vec_t vec_null();
vec_t vec_add(vec_t a, vec_t b);
vec_t vec_diff(vec_t a, vec_t b);
vec_t vec_scale(vec_t a, float k);
float vec_mul(vec_t a, vec_t b); // dot product
vec_t vec_cross(vec_t a, vec_t b);
float vec_abs(vec_t a);
float vec_abssq(vec_t a);
// a / |a|, or the zero vector when |a| is not above 1e-50.
vec_t vec_unit(vec_t a);
int vec_equal(vec_t a, vec_t b);
int vec_nearly_equal(vec_t a, vec_t b, float e);
float vec_angle(vec_t a, vec_t b);
// ((a·b)/(b·b))·b, or a itself when b·b is not positive.
vec_t vec_proj(vec_t a, vec_t b);
// The part of a perpendicular to b.
vec_t vec_ncomp(vec_t a, vec_t b);
// Distance of p from the line through a and b.
float vec_ndist(vec_t p, vec_t a, vec_t b);
// Where the line through p and q crosses the plane through o perpendicular to n.
vec_t vec_surf_proj(vec_t p, vec_t q, vec_t n, vec_t o);
// Rotates `count` points in place about the axis through the origin by `angle` radians
// (right-handed); nothing happens for a zero angle or a zero axis.
void rot_ax(vec_t* points, int count, vec_t axis, float angle);
// a rotated about the direction of w by the angle |w|.
vec_t vec_rotate(vec_t a, vec_t w);

// ---------------------------------------------------------------- shapes

void shape_copy(int count, const vec_t* points, shape_t* s);
void outline_copy(int count, const shape_t* shapes, outline_t* o);
void shape_flip(shape_t* s);
void shape_trans(shape_t* s, vec_t v);
// Every point: coordinates along u, v and u × v (unit) scaled by s_v, s_uv and s_u, rotated by
// `angle` about u, back to world coordinates around `centre`.
void shape_rot_ax(shape_t* s, vec_t u, vec_t centre, float angle, vec_t v, float s_v, float s_uv, float s_u);
// Copies s to out without the points that nearly equal (within 0.1) the next one, the last
// compared with the first; answers how many were left out.
int remove_idle_points(const shape_t* s, shape_t* out);
// Signed area in x, y.
float shape_area(int count, const vec_t* points);
vec_t tri_center(vec_t a, vec_t b, vec_t c);
float tri_area_xy(vec_t a, vec_t b, vec_t c);
float tri_vol_xy(vec_t a, vec_t b, vec_t c);

// ---------------------------------------------------------------- resampling and radial blurs

struct quad_point_t {
    float x = 0, y = 0;
};
struct quad_point_i_t {
    int x = 0, y = 0;
};

// Fills width × height 32-bit values: row i runs from p0 + (p1 − p0)·i/height to
// p3 + (p2 − p3)·i/height, column j samples that line at j/width. The source is taken to have
// the output's size; a sample outside it gives `fallback`.
void quad2rect(const uint8_t* src, uint32_t* dst, int width, int height, int src_bypr, int unused, quad_point_t p0,
               quad_point_t p1, quad_point_t p2, quad_point_t p3, uint32_t fallback);
// The same with integer corners and fixed-point steps of 11 fractional bits.
void quad2rect_i(const uint8_t* src, uint32_t* dst, int width, int height, int src_bypr, int unused,
                 quad_point_i_t p0, quad_point_i_t p1, quad_point_i_t p2, quad_point_i_t p3, uint32_t fallback);

// Box mean of bytes 1 to 3 (argb) or 0 to 2 (rgba) whose half-size grows with the distance from
// (cx, cy) beyond D, up to R; windows are cut at the edges.
void blur_radial_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cx,
                      int cy, int R, int D);
void blur_radial_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cx,
                      int cy, int R, int D);
// The same with a half-size that grows with the distance from row cy only.
void blur_vertical_argb(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cy,
                        int R, int D);
void blur_vertical_rgba(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr, int cy,
                        int R, int D);
