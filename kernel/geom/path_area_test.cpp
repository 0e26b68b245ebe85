// Tests of the signed path area: orientation of squares and circles, the two
// arc forms, beziers against a fine polyline, and paths far from the origin.

#include "kernel/geom/path_area.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/core/item.h"

using namespace contour_test;

TEST(PathArea, UnitSquareAndCircleOrientation)
{
    list_holder ccw(polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true));
    list_holder cw(polyline({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true));
    EXPECT_DOUBLE_EQ(path_signed_area(ccw.items), 1.0);
    EXPECT_DOUBLE_EQ(path_signed_area(cw.items), -1.0);
    const float r = 3.0f;
    list_holder circle(arc(2, 1, r, 0.3f, 6.2831855f));
    EXPECT_NEAR(path_signed_area(circle.items), M_PI * r * r, 1e-4);
    list_holder cw_circle(arc(2, 1, r, 0.3f, -6.2831855f));
    EXPECT_NEAR(path_signed_area(cw_circle.items), -M_PI * r * r, 1e-4);
    EXPECT_EQ(path_signed_area(nullptr), 0.0);
}

TEST(PathArea, FlatArcsTakeTheSeriesTerm)
{
    // A wrong stored length shows which form was used: the series term reads
    // the length, the centre form the radius and centre.
    const zcoord_tag origin{0, 0};
    for (float sweep : {0.1f, 0.2f}) {
        list_holder a(arc(0, -10, 10, 1.5707964f - sweep / 2, sweep));
        zgeomline_tag s = item_as_line(a.items)->seg;
        const double chord = static_cast<double>(s.start.x) * s.end.y - static_cast<double>(s.end.x) * s.start.y;
        const double segment = 100.0 * (sweep - std::sin(static_cast<double>(sweep)));
        EXPECT_NEAR(segment_area_term(&s, &origin), chord + segment, 0.01 * segment);
        s.length *= 2.0f;
        const double doubled = sweep < 0.15f ? chord + 4.0 * segment : chord + segment;
        EXPECT_NEAR(segment_area_term(&s, &origin), doubled, 0.01 * segment) << "sweep " << sweep;
    }
}

TEST(PathArea, MixedPathMeasuredFromItsFirstItem)
{
    // A half disc of radius 2 closed by its diameter, far from the origin.
    for (float ox : {0.0f, 5000.0f}) {
        list_holder half(chain({line(ox - 2, 7000, ox + 2, 7000), arc(ox, 7000, 2, 0, 3.1415927f)}));
        EXPECT_NEAR(path_signed_area(half.items), 2.0 * M_PI, 1e-3) << ox;
    }
}

TEST(PathArea, BezierMatchesFinePolyline)
{
    const zcoord_tag pts[][4] = {
        {{0, 0}, {4, 6}, {8, -3}, {10, 2}},
        {{1, 1}, {-5, 8}, {12, 9}, {3, -2}},
        {{100, 200}, {140, 260}, {60, 230}, {120, 190}},
    };
    for (const auto& p : pts) {
        list_holder path(chain({bezier(p[0], p[1], p[2], p[3]), line(p[3].x, p[3].y, p[0].x, p[0].y)}));
        double shoelace = 0.0;
        const int n = 10000;
        double px = p[0].x, py = p[0].y;
        for (int i = 1; i <= n + 1; ++i) {
            double x, y;
            if (i <= n) {
                const double t = static_cast<double>(i) / n, u = 1.0 - t;
                x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
                y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
            } else {
                x = p[0].x;
                y = p[0].y;
            }
            shoelace += (px - p[0].x) * (y - p[0].y) - (x - p[0].x) * (py - p[0].y);
            px = x;
            py = y;
        }
        shoelace *= 0.5;
        const double area = path_signed_area(path.items);
        EXPECT_NEAR(area, shoelace, 1e-5 * std::fabs(shoelace));
    }
}
