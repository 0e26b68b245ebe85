// Tests of the DXF entities: arcs and their sweeps, bulges, polylines,
// solids, ellipses, splines, extrusions, leaders, viewports and the limits
// on counts and values.

#include "kernel/readers/dxf_entities.h"

#include <cmath>

#include "kernel/readers/dxf_test_fixture.h"

using namespace dxftest;

namespace {

// Each test writes a small drawing as code and value pairs, reads it as an ENTITIES section and
// checks the chain of items that comes out. The status code6 is asserted blank first, so a failed
// read ends the test before its items are looked at. The later checks find items by kind or by
// their place in the chain, so they also fix the order in which items are linked. Drawings that
// mix refused entities with good ones show that reading goes on after a refusal.
constexpr float TOL = 1e-4f;

class DxfEntities : public DxfTest {};

const zgeomline_tag& seg(const zitem* it)
{
    return item_as_line(it)->seg;
}

// Only x and y are compared, so a difference in z passes unnoticed here.
void expect_point(zcoord_tag p, float x, float y, float tol = TOL)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

TEST_F(DxfEntities, ArcsAndCircles)
{
    drawing e;
    // The angles run through zero: 10 - 350 is negative, and a full turn added gives the sweep of
    // 20 degrees expected below.
    e.p(0, "ARC").p(8, "0").p(10, 0.0).p(20, 0.0).p(40, 5.0).p(50, 350.0).p(51, 10.0);
    e.p(0, "ARC").p(8, "0").p(10, 0.0).p(20, 0.0).p(40, -5.0).p(50, 350.0).p(51, 10.0);
    e.p(0, "CIRCLE").p(8, "0").p(10, 5.0).p(20, 0.0).p(40, 2.0);
    e.p(0, "CIRCLE").p(8, "0").p(10, 5.0).p(20, 0.0).p(40, 2.0).p(210, 0.0).p(220, 0.0).p(230, -1.0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto arcs = r.of_kind(0, TLINE);
    ASSERT_EQ(arcs.size(), 4u);
    const double d2r = 3.14159265358979 / 180.0;
    EXPECT_NEAR(seg(arcs[0]).sweep, 20 * d2r, TOL);
    expect_point(seg(arcs[0]).start, 5 * std::cos(350 * d2r), 5 * std::sin(350 * d2r));
    // Radius -5: from 10 to 350 (sweep 340), turned end for end.
    EXPECT_NEAR(seg(arcs[1]).radius, 5.0f, TOL);
    // The tolerance is wider than TOL because the sweep is large, about -5.934 radians.
    EXPECT_NEAR(seg(arcs[1]).sweep, -340 * d2r, 1e-3);
    expect_point(seg(arcs[1]).start, 5 * std::cos(350 * d2r), 5 * std::sin(350 * d2r));
    expect_point(seg(arcs[1]).end, 5 * std::cos(10 * d2r), 5 * std::sin(10 * d2r));
    EXPECT_NEAR(seg(arcs[2]).sweep, 2 * 3.14159265f, TOL);
    // A circle starts and ends at its lowest point: centre (5, 0) and radius 2 give (5, -2).
    expect_point(seg(arcs[2]).start, 5, -2);
    expect_point(seg(arcs[2]).centre, 5, 0);
    // Extrusion (0, 0, -1) mirrors the plane: centre (5, 0) comes out at (-5, 0).
    expect_point(seg(arcs[3]).centre, -5, 0);
}

TEST_F(DxfEntities, PolylinesAndBulges)
{
    drawing e;
    // A bulge belongs to the segment that leaves its vertex and is the tangent of a quarter of the
    // sweep, so 1 means 4 * 45 = 180 degrees.
    e.p(0, "LWPOLYLINE").p(8, "0").i(90, 2).i(70, 0).p(10, 0.0).p(20, 0.0).p(42, 1.0).p(10, 10.0).p(20, 0.0);
    // Flag 1 in code 70 closes the polyline, so three vertices give three segments.
    e.p(0, "LWPOLYLINE").p(8, "0").i(90, 3).i(70, 1).p(10, 0.0).p(20, 0.0).p(10, 10.0).p(20, 0.0).p(10, 10.0).p(20, 5.0);
    e.p(0, "POLYLINE").p(8, "0").i(66, 1).p(10, 0.0).p(20, 0.0).i(70, 1);
    e.p(0, "VERTEX").p(8, "0").p(10, 0.0).p(20, 0.0);
    e.p(0, "VERTEX").p(8, "0").p(10, 4.0).p(20, 0.0).p(42, -1.0);
    e.p(0, "VERTEX").p(8, "0").p(10, 4.0).p(20, 4.0);
    e.p(0, "SEQEND").p(8, "0");
    e.p(0, "POLYLINE").p(8, "0").i(66, 1).i(70, 16);    // a mesh gives nothing
    e.p(0, "VERTEX").p(8, "0").p(10, 0.0).p(20, 0.0).p(0, "SEQEND");
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    std::vector<zitem*> all;
    for (zitem* it = r.main(); it != nullptr; it = it->link)
        all.push_back(it);
    // Each polyline gives a section item, its segments and a closing null item: 1 + 1 + 1, then 1
    // + 3 + 1 twice. The mesh adds neither a section nor a null item.
    ASSERT_EQ(all.size(), 3u + 5u + 5u);
    EXPECT_EQ(section_name(all[0]), "PL1");
    EXPECT_EQ(item_as_section(all[0])->sclass, 1000);
    // Bulge 1: a half circle below the chord, counter-clockwise.
    const zgeomline_tag& h = seg(all[1]);
    expect_point(h.centre, 5, 0);
    EXPECT_NEAR(h.sweep, 3.14159265f, 1e-3);
    expect_point(h.start, 0, 0);
    expect_point(h.end, 10, 0);
    EXPECT_EQ(all[2]->kind, TNULL);
    EXPECT_EQ(section_name(all[3]), "PL2");
    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ(all[static_cast<size_t>(i)]->kind, TLINE);
    // The closing segment runs from the third vertex (10, 5) back to the first.
    expect_point(seg(all[6]).end, 0, 0);
    // The third section stands at 3 + 5 = 8, so its segments are items 9 to 11 and the one with
    // the bulge is item 10.
    EXPECT_EQ(section_name(all[8]), "PL3");
    EXPECT_LT(seg(all[10]).sweep, 0.0f);      // negative bulge: clockwise
    expect_point(seg(all[11]).end, 0, 0);     // closing segment
}

TEST_F(DxfEntities, SolidsTracesAndFaces)
{
    drawing e;
    // The fourth corner repeats the third, so the outline has three sides and not four.
    e.p(0, "SOLID").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 4.0).p(21, 0.0).p(12, 0.0).p(22, 3.0).p(13, 0.0).p(23, 3.0);
    e.p(0, "TRACE").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 4.0).p(21, 0.0).p(12, 0.0).p(22, 3.0).p(13, 4.0).p(23, 3.0);
    // A face may leave out the fourth corner and then has three sides; the TRACE below without it
    // is refused.
    e.p(0, "3DFACE").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 4.0).p(21, 0.0).p(12, 0.0).p(22, 3.0);
    e.p(0, "TRACE").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 4.0).p(21, 0.0).p(12, 0.0).p(22, 3.0);   // invalid
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    std::vector<std::string> names;
    std::vector<size_t> lines;
    // A line is counted to the last section met, which relies on the section item being linked
    // before its lines.
    for (zitem* it = r.main(); it != nullptr; it = it->link)
        if (it->kind == TSECTION) {
            names.push_back(section_name(it));
            lines.push_back(0);
        } else if (it->kind == TLINE) {
            ++lines.back();
        }
    // The number in the names runs on across the three kinds of entity, and the refused TRACE
    // leaves no section behind.
    EXPECT_EQ(names, (std::vector<std::string>{"SO1", "TR2", "TH3"}));
    EXPECT_EQ(lines, (std::vector<size_t>{3, 4, 3}));
}

TEST_F(DxfEntities, EllipseRunsThroughZero)
{
    drawing e;
    // The parameters go from 5 up through a full turn to 1, a sweep of 1 - 5 + 6.283 = 2.283
    // radians.
    e.p(0, "ELLIPSE").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 10.0).p(21, 0.0).p(40, 0.5).p(41, 5.0).p(42, 1.0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto arcs = r.of_kind(0, TLINE);
    ASSERT_GE(arcs.size(), 2u);
    expect_point(seg(arcs.front()).start, 10 * std::cos(5.0), 5 * std::sin(5.0), 0.05f);
    expect_point(seg(arcs.back()).end, 10 * std::cos(1.0), 5 * std::sin(1.0), 0.05f);
    bool through_zero = false;
    for (zitem* a : arcs) {
        const zgeomline_tag& s = seg(a);
        // A piece counts when it starts on the x axis or leads from below it to above it.
        if (std::fabs(s.start.y) < 1e-3 || (s.start.y < 0 && s.end.y > 0))
            through_zero = true;
        // every piece lies on the ellipse (x/10)^2 + (y/5)^2 = 1
        double v = std::pow(s.end.x / 10.0, 2) + std::pow(s.end.y / 5.0, 2);
        EXPECT_NEAR(v, 1.0, 0.02);
    }
    EXPECT_TRUE(through_zero);
}

TEST_F(DxfEntities, Splines)
{
    auto spline = [](drawing& e, int degree, const std::vector<double>& knots,
                     const std::vector<std::pair<double, double>>& ctrl) {
        // The counts are written before the values, as the reader requires, and come from the
        // lists, so they always agree with the number of values written.
        e.p(0, "SPLINE").p(8, "0").i(70, 8).i(71, degree).i(72, static_cast<int>(knots.size()));
        e.i(73, static_cast<int>(ctrl.size()));
        for (double k : knots)
            e.p(40, k);
        for (auto& c : ctrl)
            e.p(10, c.first).p(20, c.second).p(30, 0.0);
    };
    drawing e;
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. With only the end knots, each
    // repeated four times, the spline is a single Bezier with the same control points.
    spline(e, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    spline(e, 1, {0, 0, 1, 1}, {{0, 0}, {1, 2}});                    // degree 1: nothing
    spline(e, 3, {0, 0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}});   // knot count wrong
    e.p(0, "SPLINE").p(8, "0").p(10, 1.0).i(71, 3).i(72, 8).i(73, 4);          // value before counts
    // The counts fit each other, 70000 + 3 + 1 = 70004, so it is the limit DXF_SPLINE_MAX of 65536
    // that refuses them.
    e.p(0, "SPLINE").p(8, "0").i(71, 3).i(72, 70004).i(73, 70000);               // counts too large
    e.line(0, 0, 1, 0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto bez = r.of_kind(0, TBEZIER);
    ASSERT_EQ(bez.size(), 1u);
    const zbezier* b = item_as_bezier(bez[0]);
    expect_point(b->start, 0, 0);
    expect_point(b->control1, 1, 2);
    expect_point(b->control2, 3, 2);
    expect_point(b->end, 4, 0);
    EXPECT_EQ(r.of_kind(0, TLINE).size(), 1u);
}

TEST_F(DxfEntities, LeadersAndNestedSections)
{
    drawing e;
    e.p(0, "LEADER").p(8, "0").p(10, 0.0).p(20, 0.0).p(10, 5.0).p(20, 0.0).p(10, 5.0).p(20, 5.0);
    e.line(1, 1, 2, 2);
    // The line inside the nested section is read like the one before it, which makes the two lines
    // counted at the end.
    e.p(0, "SECTION").p(2, "NESTED");
    e.line(0, 0, 1, 1);
    e.p(0, "ENDSEC");
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto arrows = r.of_kind(0, TARROW);
    // Three points give two arrows, one for each leg of the leader.
    ASSERT_EQ(arrows.size(), 2u);
    // The last arrow comes first; the first one carries the head.
    expect_point(item_as_arrow(arrows[1])->end, 0, 0);
    expect_point(item_as_arrow(arrows[1])->start, 5, 0);
    EXPECT_FLOAT_EQ(item_as_arrow(arrows[1])->head_size, 0.18f);
    EXPECT_FLOAT_EQ(item_as_arrow(arrows[0])->head_size, 0.0f);
    EXPECT_EQ(item_as_arrow(arrows[0])->flags, 1);
    EXPECT_EQ(r.of_kind(0, TLINE).size(), 2u);
}

TEST_F(DxfEntities, ViewportMapsPaperSpace)
{
    drawing e;
    e.p(0, "VIEWPORT").p(8, "0").i(67, 1).p(10, 0.0).p(20, 0.0).p(30, 0.0).p(40, 100.0).p(41, 100.0).i(69, 1);
    e.p(0, "VIEWPORT").p(8, "0").i(67, 1).p(10, 50.0).p(20, 50.0).p(30, 0.0).p(40, 100.0).p(41, 50.0).i(69, 2);
    // The extended data carry the view: target, direction, twist 0, view height 100 and view
    // centre (10, 20).
    e.p(1001, "ACAD").p(1000, "MVIEW").p(1002, "{").i(1070, 16).p(1010, 0.0).p(1020, 0.0).p(1030, 0.0);
    e.p(1010, 0.0).p(1020, 0.0).p(1030, 1.0).p(1040, 0.0).p(1040, 100.0).p(1040, 10.0).p(1040, 20.0);
    e.p(1002, "}");
    // Code 67 puts this line in paper space, so the viewport maps it; the next line has no such
    // code and keeps its coordinates.
    e.p(0, "LINE").p(8, "0").i(67, 1).p(10, 50.0).p(20, 50.0).p(11, 60.0).p(21, 50.0);
    e.line(0, 0, 1, 0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto lines = r.of_kind(0, TLINE);
    ASSERT_EQ(lines.size(), 2u);
    // scale 100 / 50 = 2; (50, 50) goes to the view centre (10, 20).
    expect_point(seg(lines[0]).start, 10, 20);
    // The end lies 10 to the right of the viewport centre, so x becomes 10 + 10 * 2 = 30.
    expect_point(seg(lines[0]).end, 30, 20);
    EXPECT_EQ(lines[0]->line, 0);
    expect_point(seg(lines[1]).end, 1, 0);
}

TEST_F(DxfEntities, ValuesOutOfRangeMakeAnEntityInvalid)
{
    drawing e;
    // Neither 1e400 nor nan is a finite float, so the pair is marked bad and the whole circle is
    // passed over.
    e.p(0, "CIRCLE").p(8, "0").p(10, "1e400").p(20, 0.0).p(40, 2.0);
    e.p(0, "CIRCLE").p(8, "0").p(10, "nan").p(20, 0.0).p(40, 2.0);
    // Cut to 32 bits, 4294967297 would become 1 and match the one vertex; the integer scan refuses
    // it and hands on -1 instead.
    e.p(0, "LWPOLYLINE").p(8, "0").p(90, "4294967297").p(10, 0.0).p(20, 0.0);
    e.p(0, "CIRCLE").p(8, "0").p(10, 1.0).p(20, 0.0).p(40, 2.0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.of_kind(0, TLINE).size(), 1u);
    expect_point(seg(r.of_kind(0, TLINE)[0]).centre, 1, 0);
}

} // namespace
