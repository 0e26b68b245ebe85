// The place of a label inside a closed outline.

#include "kernel/geom/label_place.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/geom/geom_test_fixture.h"

namespace {

using geomtest::list_holder;

// The index wraps round, so the last point is joined back to the first and the outline is closed.
// The order of the points sets the orientation and with it the sign of the area.
void polygon(list_holder* h, const std::vector<std::pair<float, float>>& pts)
{
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        h->add(geomtest::line(a.first, a.second, b.first, b.second));
    }
}

TEST(LabelPlace, AlongTheLongestEdgeHalfAWidthInside)
{
    // The expected angle and point belong to the first of the longest edges. In the last case that
    // is the top edge at y = 20, and width 10 moves the label 5 down to y = 15.
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> pts;
        float width;
        float angle, x, y;
    } cases[] = {
        {"counter-clockwise strip", {{0, 0}, {80, 0}, {80, 20}, {0, 20}}, 20, 0, 40, 10},
        {"clockwise strip", {{0, 0}, {0, 20}, {80, 20}, {80, 0}}, 20, 0, 40, 10},
        {"upright strip reads upwards", {{0, 0}, {20, 0}, {20, 80}, {0, 80}}, 20, 1.5707963f, 10, 40},
        {"edge running right to left", {{80, 20}, {0, 20}, {0, 0}, {80, 0}}, 10, 0, 40, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_holder h;
        polygon(&h, c.pts);
        zcoord_tag p{};
        EXPECT_NEAR(section_label_place(h.list, c.width, &p), c.angle, 1e-5);
        EXPECT_NEAR(p.x, c.x, 1e-4);
        EXPECT_NEAR(p.y, c.y, 1e-4);
    }
}

TEST(LabelPlace, WithoutALongEnoughEdgeAPointInside)
{
    // A U whose box centre lies in its notch: the point is in the widest leg.
    list_holder h;
    // Width 100 asks for an edge longer than 70, while the longest here is 30, so the fallback
    // runs. The horizontal at y = 15 crosses the legs from 0 to 12 and from 20 to 30, and the
    // wider one has its middle at x = 6.
    polygon(&h, {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {12, 10}, {12, 30}, {0, 30}});
    zcoord_tag p{};
    // The fallback returns a literal zero, so an exact comparison holds.
    EXPECT_EQ(section_label_place(h.list, 100, &p), 0.0f);
    EXPECT_NEAR(p.x, 6.0f, 1e-4);
    EXPECT_NEAR(p.y, 15.0f, 1e-4);
}

}  // namespace
