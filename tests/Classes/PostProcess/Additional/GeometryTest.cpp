/*
 * Checks the vector, matrix, shape and resampling helpers against results that can be worked out
 * by hand. Small inputs go through one helper or a short chain; expectVec compares coordinates
 * within a tolerance, while exact comparison is kept for values that must come through unrounded.
 * Degenerate input, such as a null axis or a null direction, is tested beside the ordinary case.
 * In the shape test the steps build on each other, so a change to the flip or the shift moves the
 * points expected after it.
 */
#include "PostProcess/Additional/Geometry.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

void expectVec(vec_t v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

} // namespace

TEST(Matrix, RowsTimesPointAndOne)
{
    Matrix4 M = init_matrix(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 0);
    // The rows are multiplied by (x, y, z, 1), so the fourth column acts as a shift: 1 + 5, 2 + 6,
    // 3 + 7. The zero bottom row does not affect the result.
    expectVec(matr4_rdot({1, 2, 3}, M), 6, 8, 10);
    EXPECT_EQ(M.m[12], 5) << "stored transposed";
    // Not symmetric on purpose of the check: (1, 0, 0) must pick the first column, 1, 4, 7,
    // whereas swapped rows and columns would give 1, 2, 3.
    Matrix4 A = init_matrix(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1);
    expectVec(matr4_rdot({1, 0, 0}, A), 1, 4, 7);
}

TEST(Matrix, ProductIsARealProduct)
{
    Matrix4 A = init_matrix(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    Matrix4 B = init_matrix(0, -1, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 C = matr4_mul(A, B);
    const vec_t p{1, 2, 3};
    // B acts first: (1, 2, 3) becomes (-2, 3, 3) and then, under A, (-3, 9, 12). The other order
    // would end at (-6, 5, 12), so this also fixes the order of the factors in matr4_mul.
    vec_t applied = matr4_rdot(matr4_rdot(p, B), A);
    vec_t once = matr4_rdot(p, C);
    expectVec(once, applied.x, applied.y, applied.z);
    Matrix4 I = init_matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 AI = matr4_mul(A, I);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(AI.m[i], A.m[i]);
}

TEST(Vectors, BasicsAndDegenerateCases)
{
    expectVec(vec_unit(vec_null()), 0, 0, 0);
    expectVec(vec_unit({3, 0, 4}), 0.6f, 0, 0.8f);
    // Compared exactly, because a cosine rounded to just above 1 would turn an unguarded acos into
    // NaN.
    EXPECT_EQ(vec_angle({0.3f, 0.7f, 0.1f}, {0.3f, 0.7f, 0.1f}), 0.0f);
    EXPECT_NEAR(vec_angle(vec_ex(), vec_ey()), M_PI / 2, 1e-6);
    expectVec(vec_cross(vec_ex(), vec_ey()), 0, 0, 1);
    EXPECT_FLOAT_EQ(vec_mul({1, 2, 3}, {4, 5, 6}), 32);
    expectVec(vec_proj({2, 3, 0}, vec_ex()), 2, 0, 0);
    // A null direction gives nothing to project on, and the vector comes back unchanged.
    expectVec(vec_proj({2, 3, 0}, vec_null()), 2, 3, 0);
    expectVec(vec_ncomp({2, 3, 0}, vec_ex()), 0, 3, 0);
    EXPECT_FLOAT_EQ(vec_ndist({0, 5, 0}, {-1, 0, 0}, {1, 0, 0}), 5);
    EXPECT_EQ(vec_equal({1, 2, 3}, {1, 2, 3}), 1);
    EXPECT_EQ(vec_nearly_equal({1, 2, 3}, {1.05f, 2, 3}, 0.1f), 1);
    EXPECT_EQ(vec_nearly_equal({1, 2, 3}, {1.2f, 2, 3}, 0.1f), 0);
    // The line from (0, 0, 1) to (0, 0, -1) meets the plane z = 0.5 at (0, 0, 0.5).
    expectVec(vec_surf_proj({1, 1, 1}, {1, 1, -1}, vec_ez(), {0, 0, 0.5f}), 1, 1, 0.5f);
}

TEST(Vectors, RotationAboutAnAxis)
{
    vec_t p = vec_ex();
    rot_ax(&p, 1, vec_ez(), float(M_PI / 2));
    expectVec(p, 0, 1, 0);
    vec_t q{1, 2, 3};
    // A null axis must leave the point where it is, whatever the angle.
    rot_ax(&q, 1, vec_null(), 1);
    expectVec(q, 1, 2, 3);
    // The second argument carries axis and angle together: its direction is the axis, its length
    // the angle in radians.
    expectVec(vec_rotate(vec_ey(), vec_scale(vec_ex(), float(M_PI / 2))), 0, 0, 1);
    // Any axis: the component along it stays, the length stays.
    vec_t r{1, 2, 3};
    rot_ax(&r, 1, {1, 1, 1}, 0.7f);
    EXPECT_NEAR(vec_mul(r, vec_unit({1, 1, 1})), vec_mul({1, 2, 3}, vec_unit({1, 1, 1})), 1e-5f);
    EXPECT_NEAR(vec_abs(r), vec_abs({1, 2, 3}), 1e-5f);
}

TEST(Shapes, CopyFlipMoveRotateAndArea)
{
    const vec_t square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    shape_t s;
    shape_copy(4, square, &s);
    ASSERT_EQ(s.count(), 4);
    EXPECT_FLOAT_EQ(shape_area(4, s.points.data()), 4);
    // Reversing the order of the points turns the signed area from 4 to -4 and puts the old last
    // point, (0, 2, 0), first; the shift then makes it (1, 3, 1).
    shape_flip(&s);
    EXPECT_FLOAT_EQ(shape_area(4, s.points.data()), -4);
    shape_trans(&s, {1, 1, 1});
    expectVec(s.points[0], 1, 3, 1);

    outline_t o;
    outline_copy(1, &s, &o);
    ASSERT_EQ(o.count(), 1);
    expectVec(o.shapes[0].points[3], 1, 1, 1);

    shape_t one;
    shape_copy(1, square + 1, &one);
    shape_rot_ax(&one, vec_ez(), vec_null(), float(M_PI / 2), vec_ex(), 1, 1, 1);
    expectVec(one.points[0], 0, 2, 0);

    EXPECT_FLOAT_EQ(tri_area_xy({0, 0, 2}, {2, 0, 2}, {0, 2, 2}), 2);
    // The area 2 times the height 2 at which the triangle lies above z = 0.
    EXPECT_FLOAT_EQ(tri_vol_xy({0, 0, 2}, {2, 0, 2}, {0, 2, 2}), 4);
    expectVec(tri_center({0, 0, 0}, {3, 0, 0}, {0, 3, 0}), 1, 1, 0);
}

TEST(Shapes, IdlePointsAreLeftOut)
{
    const vec_t pts[4] = {{0, 0, 0}, {0.05f, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    shape_t s, out;
    shape_copy(4, pts, &s);
    EXPECT_EQ(remove_idle_points(&s, &out), 1);
    ASSERT_EQ(out.count(), 3);
    // Of the two points 0.05 apart, the earlier one is dropped and the later one kept.
    expectVec(out.points[0], 0.05f, 0, 0);
}

TEST(Resampling, QuadToRectIdentityAndFallback)
{
    const int w = 4, h = 3;
    std::vector<uint32_t> src(w * h), dst(w * h), dsti(w * h);
    for (int i = 0; i < w * h; ++i) src[i] = 1000 + i;
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
    // The corners run top left, bottom left, bottom right, top right; the last argument is the
    // colour for pixels that fall outside the source.
    quad2rect(bytes, dst.data(), w, h, w * 4, 0, {0, 0}, {0, 3}, {4, 3}, {4, 0}, 7);
    EXPECT_EQ(dst, src);
    quad2rect_i(bytes, dsti.data(), w, h, w * 4, 0, {0, 0}, {0, 3}, {4, 3}, {4, 0}, 7);
    EXPECT_EQ(dsti, src);
    // Shifted one column left of the picture: the first column falls outside.
    quad2rect(bytes, dst.data(), w, h, w * 4, 0, {-1, 0}, {-1, 3}, {3, 3}, {3, 0}, 7);
    EXPECT_EQ(dst[0], 7u);
    EXPECT_EQ(dst[1], 1000u);
}

TEST(RadialBlurs, CentreStaysSharpAndUniformStaysUniform)
{
    const int w = 9, h = 9;
    std::vector<uint8_t> src(w * h * 4, 0), dst(w * h * 4, 0);
    for (int i = 0; i < w * h; ++i) {
        src[i * 4] = 255;
        src[i * 4 + 1] = uint8_t((i * 53) % 256);
        src[i * 4 + 2] = 80;
        src[i * 4 + 3] = 80;
    }
    blur_radial_argb(src.data(), dst.data(), w, h, w * 4, w * 4, 4, 4, 40, 0);
    const int c = (4 * w + 4) * 4;
    // The blurred copy must match here although the neighbours differ in this channel.
    EXPECT_EQ(dst[c + 1], src[c + 1]) << "no blur at the centre";
    EXPECT_EQ(dst[2], 80);
    // src[1] is 0, so any share taken from brighter neighbours shows, provided it survives
    // rounding.
    EXPECT_NE(dst[1], src[1]) << "the corner is blurred";
    blur_vertical_argb(src.data(), dst.data(), w, h, w * 4, w * 4, 4, 8, 0);
    EXPECT_EQ(dst[c + 1], src[c + 1]);
    EXPECT_EQ(dst[3], 80);
    // The source alpha is 255 and dst started at 0, so a copied alpha would be noticed.
    EXPECT_EQ(dst[0], 0) << "alpha is left alone";
}
