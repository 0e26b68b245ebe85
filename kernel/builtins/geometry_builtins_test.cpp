// Geometry builtins: plane geometry on numbers, construction segments in
// millimetres, filleted corners, points at a parameter, bridge centres and
// the division texts of DIVNEAR, on a small section of lines and arcs.

#include "kernel/builtins/geometry_builtins.h"

#include <cmath>

#include "kernel/builtins/geometry_builtin_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/level.h"

namespace {

using namespace geometry_fixture;

class GeometryBuiltinsTest : public GeometryFixture {};

TEST_F(GeometryBuiltinsTest, PlaneGeometryOnNumbers)
{
    current_doc_set(nullptr);
    const real_row rows[] = {
        {"ANGLE", {0, 0, 0, 0}, OK, {90}},
        {"ANGLE", {0, 0, -1, 0}, OK, {180}},
        {"ANGLE", {1, 1, 1, 0}, OK, {270}},
        {"DISTANCE", {1, 1, 4, 5}, OK, {5}},
        {"ARCCOS", {1.0001f}, "UIDARG", {1.0001f}},
        {"ARCCOS", {-1}, OK, {180}},
        {"ARCCOS", {0.5f}, OK, {60}},
        {"ARCSIN", {-1}, OK, {-90}},
        {"ARCSIN", {-1.5f}, "UIDARG", {-1.5f}},
        {"ARCTHRO", {0, 0, 1, 1, 2, 0}, OK, {-1}},
        {"ARCTHRO", {0, 0, 1, -1, 2, 0}, OK, {1}},
        {"ARCTHRO", {0, 0, 1, 1, 2, 2}, OK, {0}},
        {"ALIGNOSCAL", {0, 0, 1, 0, 1, 1, 0, 0, 2, 0}, OK, {2, 1}},
        {"ALIGNOSCAL", {0, 0, 0, 1, 1, 1, 0, 0, 0, 2}, OK, {1, 2}},
        {"ALIGNOSCAL", {3, 3, 3, 3, 1, 1, 7, 8, 2, 0}, OK, {7, 8}},  // a degenerate frame gives P4
        {"ANCHOR", {1, 2, 0.5f, 4, 6}, OK, {3, 5}},
    };
    for (const real_row& r : rows)
        check(r);
}

// The ranges hold at their ends: a direction a hair below the x axis is
// below 360 (0 to below 360), and the half turn of ARCCos(-1) is 180, the
// top of (-180, 180], however the degree factor rounds.
TEST_F(GeometryBuiltinsTest, AnglesKeepToTheirRanges)
{
    current_doc_set(nullptr);
    for (float dy : {-1e-7f, -3e-7f, -1e-6f}) {
        zstate->value_top = 0;
        for (float v : {0.0f, 0.0f, 1.0f, dy})
            valstack_push(v);
        EXPECT_EQ(call(builtin_of("ANGLE")), OK);
        const std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_GE(got[0], 0.0f) << dy;
        EXPECT_LT(got[0], 360.0f) << dy;
    }
    check_row({"ARCCOS", {-1}, OK, {180}}, 0.0f);
    check_row({"ANGLE", {1, 1, 1, 1.0001f}, OK, {90}}, 1e-6f);
}

// CSRADAT: the tangent from Q = (0, 30) to the circle of radius 10 about
// (0, 10) meets it at 30 degrees from the line of centres, in any units.
TEST_F(GeometryBuiltinsTest, TangentDirectionToACircle)
{
    for (float unit : {1.0f, 25.4f}) {
        with_document(unit);
        check({"CSRADAT", {0, 0, 0, 30 / unit, 10 / unit, 0}, OK, {120}});
    }
}

// Construction segments are pushed in millimetres: CONX in an inch document.
TEST_F(GeometryBuiltinsTest, ConstructionSegments)
{
    add(line(0, 0, 50, 0), 100);
    add(conline({10, 10}, {0, 1}), 200);
    add(arc({0, 0}, 10, 0, PI_F / 2), 300);
    const real_row rows[] = {
        {"CONY", {10, 5}, OK, {10, 5, 110, 5, 0, 0, -1, 100, 0}},
    };
    for (const real_row& r : rows)
        check(r);
    item_row("CONEXTEND", 100, {}, OK, {0, 0, 50, 0, 0, 0, -1, 50, 0});
    item_row("CONEXTEND", 200, {}, OK, {10, 10, 10, 110, 10, 10, -1, 100, 0});
    item_row("CONNORMAL", 100, {20, 3}, OK, {20, 3, 20, -97, 0, 0, -1, 100, 0});  // right of travel
    item_row("CONTAN", 100, {20, 3}, OK, {20, 3, 120, 3, 0, 0, -1, 100, 0});
    item_row("CONNORMAL", 300, {0, 10}, OK, {0, 10, 0, 110, 0, 0, -1, 100, 0});   // radial on an arc
    item_row("CONTAN", 400, {0, 0}, "UILNEX", {});
    // A point off the arc: the normal and the direction are still unit
    // vectors, so the segment is 100 long as its length says.
    item_row("CONNORMAL", 300, {0, 20}, OK, {0, 20, 0, 120, 0, 0, -1, 100, 0});
    item_row("CONNORMAL", 300, {0, 5}, OK, {0, 5, 0, 105, 0, 0, -1, 100, 0});
    item_row("CONTAN", 300, {0, 20}, OK, {0, 20, -100, 20, 0, 0, -1, 100, 0});
    with_document(25.4f);
    check({"CONX", {10, 5}, OK, {254, 127, 254, 227, 0, 0, -1, 100, 0}});
}

// The other turn and the other items: a clockwise arc turns its normal
// inward and its direction of travel the other way, a clockwise fillet has
// the same corner, a bezier gives its point at the parameter, and an inch
// document divides the first frame's threshold by the unit factor only.
TEST_F(GeometryBuiltinsTest, ClockwiseArcsBeziersAndInchFrames)
{
    add(arc({0, 0}, 10, PI_F / 2, -PI_F / 2), 500);                      // (0,10) to (10,0) clockwise
    add(arc({0, 0}, 10, PI_F, -170.0f * PI_F / 180.0f), 600);            // 170 degrees clockwise
    zitem* curve = make(TBEZIER);
    zbezier* z = item_as_bezier(curve);
    z->start = {0, 0};
    z->control1 = {0, 8};
    z->control2 = {8, 8};
    z->end = {8, 0};
    add(curve, 700);
    item_row("CONNORMAL", 500, {0, 20}, OK, {0, 20, 0, -80, 0, 0, -1, 100, 0});  // inward
    item_row("CONTAN", 500, {0, 20}, OK, {0, 20, 100, 20, 0, 0, -1, 100, 0});
    item_row("CORNER", 500, {}, OK, {10, 10});
    item_row("CORNER", 600, {}, "UILCON", {});
    item_row("DIVIDE", 500, {0.25f}, OK, {10 * std::sin(PI_F / 8), 10 * std::cos(PI_F / 8)});
    item_row("DIVIDE", 700, {0.5f}, OK, {4, 6});  // (P0 + 3 P1 + 3 P2 + P3) / 8
    item_row("CONTAN", 700, {1, 1}, "UILDAT", {});
    item_row("CORNER", 700, {}, "UILDAT", {});
    with_document(25.4f);
    const real_row rows[] = {
        // A short first frame keeps its scale d2 / d1 = 100.
        {"ALIGNOSCAL", {0, 0, 0.01f, 0, 0.01f, 0.01f, 0, 0, 1, 0}, OK, {1, 0.01f}},
        // d2 = 0.004 is below 0.005, in any unit: P4.
        {"ALIGNOSCAL", {0, 0, 1, 0, 0.5f, 0.5f, 3, 4, 3.004f, 4}, OK, {3, 4}},
        {"CONY", {1, 2}, OK, {25.4f, 50.8f, 125.4f, 50.8f, 0, 0, -1, 100, 0}},
    };
    for (const real_row& r : rows)
        check(r);
}

TEST_F(GeometryBuiltinsTest, CornersOfFilletArcs)
{
    add(arc({0, 0}, 10, 0, PI_F / 2), 100);                 // quarter fillet
    add(arc({0, 0}, 10, 0, 170.0f * PI_F / 180.0f), 200);  // too large a sweep
    add(line(0, 0, 5, 5), 300);
    add(conline({0, 0}, {1, 0}), 400);
    item_row("CORNER", 100, {}, OK, {10, 10});
    item_row("CORNER", 200, {}, "UILCON", {});
    item_row("CORNER", 300, {}, "UILARC", {});
    item_row("CORNER", 150, {}, OK, {0, 10});  // an empty line: the end of the line before it
    item_row("CORNER", 400, {}, "UILDAT", {});
    item_row("CORNER", 50, {}, "UILNEX", {});
}

TEST_F(GeometryBuiltinsTest, PointsAtAParameterAndBridgeCentres)
{
    add(line(0, 0, 10, 0), 100);
    add(conline({0, 0}, {0, 1}), 200);
    add(arc({0, 0}, 10, 0, PI_F), 300);
    zitem* bridged = line(0, 0, 100, 0);
    zbridgework w{};
    w.kind = 3;
    w.count = 2;
    w.width = 4.0f;
    w.pos[0] = 20.0f;
    w.pos[1] = 70.0f;
    item_bridge_pattern_set(&w, bridged);
    add(bridged, 400);
    item_row("DIVIDE", 100, {0.25f}, OK, {2.5f, 0});
    item_row("DIVIDE", 300, {0.5f}, OK, {0, 10});
    item_row("DIVIDE", 200, {30}, OK, {0, 30});   // a distance along a construction line
    item_row("BRIPOS", 400, {1}, OK, {20, 0});
    item_row("BRIPOS", 400, {1.6f}, OK, {70, 0});
    item_row("BRIPOS", 400, {0.4f}, "UIDVAL", {});
    item_row("BRIPOS", 400, {3}, "UIDVAL", {});
    item_row("BRIPOS", 400, {2.49f}, OK, {70, 0});    // 2.99 truncated
    item_row("BRIPOS", 400, {-0.4f}, "UIDVAL", {});   // 0.1 truncated: 0
    item_row("BRIPOS", 200, {1}, "UILDAT", {});
    with_document(25.4f);
    item_row("DIVIDE", 200, {1}, OK, {0, 1});     // one inch along it, in inches
}

// ANCHORREF writes the point near an item as an expression on the design's
// line ends and middles.
TEST_F(GeometryBuiltinsTest, AnchorReferences)
{
    add(line(0, 0, 30, 0), 105);
    add(line(30, 0, 30, 20), 200);
    item_row("ANCHORREF", 105, {0.003f, -0.002f}, OK, {});
    EXPECT_EQ(top_text(), "START(:S,1.05)");
    item_row("ANCHORREF", 200, {30, 20}, OK, {});
    EXPECT_EQ(top_text(), "END(:S,2.00)");
    add(conline({0, 0}, {1, 0}), 400);
    item_row("ANCHORREF", 400, {1, 1}, "UIDREF", {});   // a construction line has no extent
    item_row("ANCHORREF", 300, {30, 20}, "UILNEX", {});
    EXPECT_EQ(zstate->text_top, 0);
}

TEST_F(GeometryBuiltinsTest, DivisionTextsOfPickedPoints)
{
    add(line(0, 0, 10, 0), 100);
    with_design_view();
    auto divnear = [&](std::vector<float> in, bool with_item) {
        // Call order x, y, then the item operand, then the mode: the
        // compiled order of DIVNEAR(x, y, ref).
        zstate->value_top = 0;
        zstate->text_top = 0;
        valstack_push(in[0]);
        valstack_push(in[1]);
        if (with_item) {
            textstack_push(":S", 2);
            valstack_push(1.0f);
        }
        valstack_push(in[2]);
        return call(builtin_of("DIVNEAR"));
    };
    doc_->displayed = 0;
    EXPECT_EQ(divnear({2.5f, 0, 0}, false), "UIPNOC");
    doc_->displayed = 1;
    ASSERT_EQ(divnear({2.5f, 1, 1}, true), OK);
    EXPECT_NE(top_text().find("DIV((:S,1),0.25)"), std::string::npos) << top_text();
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(zstate->value_top, 0);
    ASSERT_EQ(divnear({500, 500, 0}, false), OK);  // nothing near: empty text, no code
    EXPECT_EQ(top_text(), "");
    ASSERT_EQ(divnear({7.5f, 0.5f, 0}, false), OK);
    EXPECT_NE(top_text().find("0.75"), std::string::npos) << top_text();
    EXPECT_EQ(divnear({2, 0, 1}, true), OK);
    zstate->text_top = 0;
    valstack_push(1.0f);
    valstack_push(1.0f);
    textstack_push(":S", 2);
    valstack_push(3.0f);
    valstack_push(1.0f);
    EXPECT_EQ(call(builtin_of("DIVPLOT")), "UILNEX");

    // The nearest item is divided, not a neighbour whose end lies within the
    // aperture: 0.2 off line 1, 0.3 off a stub standing on it at x = 10.
    add(line(0, 0, 20, 0), 300);
    add(line(10, 5, 10, 0), 400);
    section_delete_line(section_, 100);
    ASSERT_EQ(divnear({10.3f, 0.2f, 0}, false), OK);
    EXPECT_NE(top_text().find(",0.515)"), std::string::npos) << top_text();
}

}  // namespace
