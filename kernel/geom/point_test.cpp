// Tests of points, vectors and angles: the kernel-wide thresholds.

#include "kernel/geom/point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/item.h"

namespace {

TEST(Point, SameIsStrictAtTheFloatTolerance)
{
    zcoord_tag o{0.0f, 0.0f};
    zcoord_tag near{0.0049f, 0.0049f};
    zcoord_tag at{0.005f, 0.0f};
    EXPECT_TRUE(point_same(&o, &near));
    EXPECT_FALSE(point_same(&o, &at));
    EXPECT_FALSE(point_same_xy(0.0f, 0.0f, 0.0f, -0.005f));
    EXPECT_TRUE(point_within(&o, &near, 0.01f));
}

TEST(Point, DistanceIsExactAlongAxes)
{
    EXPECT_EQ(point_dist(0.0f, 0.0f, 3.0f, 0.0f), 3.0f);
    EXPECT_EQ(point_dist(1.0f, 7.25f, 1.0f, -0.5f), 7.75f);
    EXPECT_EQ(point_dist(0.0f, 0.0f, 3.0f, 4.0f), 5.0f);
}

TEST(Point, PolarAnglesAndUnitDirections)
{
    zcoord_tag o{0.0f, 0.0f}, down{0.0f, -1.0f};
    float d, a;
    point_polar_to(&o, &o, &d, &a);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(a, geom_half_pi);
    point_polar_to(&o, &down, &d, &a);
    EXPECT_FLOAT_EQ(a, 3.0f * geom_half_pi);
    EXPECT_GE(a, 0.0f);

    zcoord_tag p{0.004f, 0.0f}, u;
    point_unit_dir(&o, &p, &u, &d);
    EXPECT_FLOAT_EQ(d, 0.004f);
    EXPECT_EQ(u.x, 0.0f);
    EXPECT_EQ(u.y, 0.0f);
}

TEST(Point, UnitDirectionKeepsShortDistances)
{
    // Only coincident points give the zero vector; a distance under 1 keeps
    // its direction (the bisector of two unit normals is as short as 0.5 at
    // a turn of 150 degrees).
    struct dir_case {
        float x2, y2;
        float ux, uy, d;
    };
    const dir_case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.9f, 0.0f, 1.0f, 0.0f, 0.9f},
        {0.0f, -0.004f, 0.0f, -1.0f, 0.004f},
        {0.3f, 0.4f, 0.6f, 0.8f, 0.5f},
        {2.0f, 0.0f, 1.0f, 0.0f, 2.0f},
    };
    for (const dir_case& c : cases) {
        float d = -1.0f;
        const zcoord_tag u = point_unit_dir_xy(0.0f, 0.0f, c.x2, c.y2, &d);
        EXPECT_NEAR(u.x, c.ux, 1e-6) << c.x2 << "," << c.y2;
        EXPECT_NEAR(u.y, c.uy, 1e-6) << c.x2 << "," << c.y2;
        EXPECT_NEAR(d, c.d, 1e-6) << c.x2 << "," << c.y2;
    }
}

TEST(Angle, NormalisesIntoHalfOpenRange)
{
    EXPECT_FLOAT_EQ(angle_norm_pi(-geom_pi), geom_pi);
    EXPECT_FLOAT_EQ(angle_norm_pi(geom_pi), geom_pi);
    EXPECT_NEAR(angle_norm_pi(7.0), 7.0 - 6.2831855, 1e-6);
    EXPECT_NEAR(angle_norm_pi(-7.0), -7.0 + 6.2831855, 1e-6);
    EXPECT_TRUE(angle_same_mod2pi(0.0f, geom_2pi));
    EXPECT_FALSE(angle_same_mod2pi(0.0f, 0.001f));
}

TEST(Angle, QuadrantIndexTable)
{
    struct { float deg; int q; } cases[] = {{-90, 3}, {-10, 0}, {89, 1}, {0, 0}, {180, 2}, {315, 4}};
    for (auto c : cases)
        EXPECT_EQ(angle_quadrant(c.deg), c.q) << c.deg;
}

TEST(Vector, SnapCrossAndIntersections)
{
    float x = 0.000001f, y = -3.0f;
    dir_snap_axis(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, -1.0f);
    x = 0.3f;
    y = 0.4f;
    dir_snap_axis(&x, &y);
    EXPECT_EQ(x, 0.3f);

    zcoord_tag p{0, 0}, u{1, 0}, q{0, 1}, v{1, 0}, out{42, 42};
    EXPECT_EQ(line_line_intersect(&p, &u, &q, &v, &out), 0);
    EXPECT_EQ(out.x, 42.0f);  // untouched when parallel
    zcoord_tag w{0, 1}, q2{3, -5};
    EXPECT_EQ(line_line_intersect(&p, &u, &q2, &w, &out), 1);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_GT(vec_cross(&u, &w), 0.0f);
    EXPECT_FLOAT_EQ(span_point_dist(10.0f, 5.0f, -2.0f), 2.0f);
    EXPECT_FLOAT_EQ(span_point_dist(10.0f, 13.0f, 4.0f), 5.0f);
}

TEST(Vector, AngleDimensionVertexOfParallelLegsIsTheFirstPoint)
{
    zdimitem d{};
    d.p1 = {1, 1};
    d.p3 = {5, 1};
    d.p2 = {1, 3};
    d.p4 = {5, 3};
    zcoord_tag v;
    angledim_vertex(&d, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 1.0f);
    d.p2 = {0, 2};
    d.p4 = {0, 5};
    angledim_vertex(&d, &v);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
}

}  // namespace
