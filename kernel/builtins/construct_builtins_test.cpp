// Construction builtins: points from lengths and circles, extensions by run
// and rise, projections, the fit of a box into a frame, offsets of points
// from items, intersections of items and of offset items, and the reference
// texts of construction lines under a line.

#include "kernel/builtins/construct_builtins.h"

#include <cmath>

#include "kernel/builtins/geometry_builtin_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/level.h"

namespace {

using namespace geometry_fixture;

class ConstructBuiltinsTest : public GeometryFixture {
protected:
    void SetUp() override
    {
        GeometryFixture::SetUp();
        itemref_init(doc_, section_, &doc_->pos);  // :S is the working section
        doc_->in_use = 1;
    }
};

TEST_F(ConstructBuiltinsTest, PointsFromNumbers)
{
    const real_row rows[] = {
        {"LENOFF", {5, 3, 1, 1}, OK, {3, 4}},
        {"LENOFF", {5, 3, 2, 2}, OK, {-4, 3}},
        {"LENOFF", {5, 6, 2, 2}, OK, {0, 5}},     // the leg is clamped to the hypotenuse
        {"LENOFF", {5, -6, 7, 1}, OK, {-5, 0}},   // ... and then the side is not looked at
        {"LENOFF", {5, 3, 3, 1}, "UIDVAL", {5, 3, 3, 1}},
        {"LENOFF", {5, 3, 1, 3}, "UIDVAL", {5, 3, 1, 3}},
        {"LENXORD", {5, 3, 0, 0, 2}, OK, {3, -4}},
        {"LENXORD", {5, 7, 0, 0, 1}, OK, {5, 0}},
        {"LENXORD", {5, -7, 1, 2, 1}, OK, {-4, 2}},
        {"LENXORD", {5, 3, 0, 0, 0}, "UIDVAL", {5, 3, 0, 0, 0}},
        {"LENYORD", {5, 4, 0, 0, 1}, OK, {3, 4}},
        {"LENYORD", {5, 4, 0, 0, 2}, OK, {-3, 4}},
        {"OURUNPT", {0, 0, 10, 0, 5, 1}, OK, {15, 0}},
        {"OURUNPT", {0, 0, 10, 0, 5, 3}, "UILCON", {0, 0, 10, 0, 5, 3}},
        {"OURUNPT", {0, 0, -10, -10, 5, 2}, OK, {-15, -15}},  // the run follows the line's sense
        {"OURUNPT", {0, 0, 10, 20, 4, 3}, OK, {12, 24}},
        {"OURUNPT", {0, 0, 0, 10, 4, 2}, "UILCON", {0, 0, 0, 10, 4, 2}},
        {"OURUNPT", {0, 0, 0, 10, 4, 4}, "UIDVAL", {0, 0, 0, 10, 4, 4}},
        {"PROJLEN", {-3, 4, 0, 0, 0}, OK, {3}},   // behind S still positive
        {"PROJRAD", {3, -4, 0, 0, 0}, OK, {-4}},
        {"PROJRAD", {3, -4, 0, 0, 90}, OK, {-3}},
        {"SCALE3PTS", {0, 0, 10, 0, 5, 7}, OK, {0.5f}},
        {"SCALE3PTS", {0, 0, 10, 0, -20, 1}, OK, {-2}},
        {"SCALE3PTS", {3, 3, 3, 3, 5, 7}, OK, {0}},         // coincident points: 0, not 0/0
        {"SCALE3PTS", {3, 3, 3.004f, 3, 5, 7}, OK, {0}},    // closer than 0.005: 0
    };
    for (const real_row& r : rows)
        check(r);
}

TEST_F(ConstructBuiltinsTest, BoxFits)
{
    // A 10 x 5 box into a 100 x 100 frame with margin 10.
    const real_row rows[] = {
        {"PFITSCALE", {0, 0, 10, 5, 0, 0, 100, 100, 0, 10}, OK, {8}},
        {"PFITSCALE", {0, 0, 10, 5, 0, 0, 100, 100, 90, 10}, OK, {8}},
        {"PFITPOS", {0, 0, 10, 5, 0, 0, 100, 100, 1, 0, 10, 0, 1}, OK, {10, 85}},   // top left
        {"PFITPOS", {0, 0, 10, 5, 0, 0, 100, 100, 1, 0, 10, 0, 9}, OK, {80, 10}},   // bottom right
        {"PFITPOS", {0, 0, 10, 5, 0, 0, 100, 100, 2, 0, 10, 0, 5}, OK, {40, 45}},   // centre, scale 2
        {"PFITPOS", {0, 0, 10, 5, 0, 0, 100, 100, 1, 0, 10, 0, 10}, "UIDVAL",
         {0, 0, 10, 5, 0, 0, 100, 100, 1, 0, 10, 0, 10}},
    };
    for (const real_row& r : rows)
        check(r);
}

// A point left of a rightward line: OFFset positive, OFFSET2 negative; on an
// arc both are measured against the direction of travel.
TEST_F(ConstructBuiltinsTest, OffsetsOfPointsFromItems)
{
    add(line(0, 0, 10, 0), 100);
    add(arc({0, 0}, 10, 0, PI_F / 2), 200);   // counter-clockwise quarter
    add(conline({0, 0}, {1, 0}), 300);
    add(line(0, 0, 0.001f, 0), 400);
    auto offsets = [&](int line_number, float x, float y) {
        std::vector<float> out;
        for (const char* name : {"OFFSET", "OFFSET2"}) {
            zstate->value_top = 0;
            zstate->text_top = 0;
            valstack_push(x);
            valstack_push(y);
            textstack_push(":S", 2);
            valstack_push(line_number / 100.0f);
            const std::string c = call(builtin_of(name));
            out.push_back(c == OK && zstate->value_top == 1 ? zstate->value_stack[1] : -999.0f);
        }
        return out;
    };
    EXPECT_EQ(offsets(100, 5, 3), (std::vector<float>{3, -3}));
    EXPECT_EQ(offsets(100, 5, -3), (std::vector<float>{-3, 3}));
    EXPECT_EQ(offsets(100, 14, 3), (std::vector<float>{3, -5}));   // OFFSET2 to the nearest end
    std::vector<float> inside = offsets(200, 3, 4);                 // left of travel, 5 inside
    EXPECT_NEAR(inside[0], 5, 1e-4f);
    EXPECT_NEAR(inside[1], -5, 1e-4f);
    EXPECT_EQ(offsets(300, 50, 2)[0], 2);
    EXPECT_EQ(offsets(300, 50, 2)[1], -999.0f);                     // OFFSET2 takes lines only
    EXPECT_NEAR(offsets(400, 3, 4)[0], 5, 1e-4f);                   // a dot: the plain distance
    zstate->value_top = 0;
    zstate->text_top = 0;
    valstack_push(1);
    valstack_push(1);
    textstack_push(":S", 2);
    valstack_push(9.0f);
    EXPECT_EQ(call(builtin_of("OFFSET2")), "UILNEX");
    item_row("MIDOFFSET", 100, {2}, OK, {5, -2});
    item_row("MIDOFFSET", 400, {2}, "UILZER", {});
    item_row("MIDOFFSET", 300, {2}, "UILDAT", {});
}

TEST_F(ConstructBuiltinsTest, IntersectionsOfItemsAndSegments)
{
    add(line(0, 0, 10, 10), 100);
    add(line(0, 10, 10, 0), 200);
    add(line(20, 0, 20, 10), 300);
    add(conline({0, 5}, {1, 0}), 400);
    add(arc({0, 0}, 10, 0, PI_F), 500);
    auto inter = [&](int a, int b, float k) { return on_pair("INTERSECT", a, b, {k}); };
    ASSERT_EQ(inter(100, 200, 0), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{5, 5}));
    ASSERT_EQ(inter(300, 400, 0), OK);   // the construction line is unbounded
    EXPECT_EQ(real_stack(), (std::vector<float>{20, 5}));
    EXPECT_EQ(inter(100, 300, 0), "UILCON");
    ASSERT_EQ(inter(500, 400, 6), OK);   // the general intersection: the first of two
    std::vector<float> p = real_stack();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1], 100, 1e-2f);
    EXPECT_NEAR(p[1], 5, 1e-3f);
    EXPECT_EQ(inter(100, 900, 0), "UILNEX");
    EXPECT_EQ(inter(100, 200, -1), "UIDVAL");
    // Segment operands are unbounded: two short segments that meet only when extended.
    zstate->value_top = 0;
    zstate->text_top = 0;
    for (float v : {0.f, 0.f, 1.f, 1.f, 0.f, 0.f, -1.f, std::sqrt(2.f), 0.f,
                    10.f, 0.f, 9.f, 1.f, 0.f, 0.f, -1.f, std::sqrt(2.f), 0.f, 0.f})
        valstack_push(v);
    ASSERT_EQ(call(builtin_of("CINTERSECT")), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{5, 5}));
}

TEST_F(ConstructBuiltinsTest, IntersectionsOfOffsetItems)
{
    add(line(0, 0, 10, 0), 100);
    add(line(20, -10, 20, 10), 200);
    add(line(0, 5, 10, 5), 300);
    auto intoffset = [&](int a, int b, float la, float lb) { return on_pair("INTOFFSET", a, b, {la, lb}); };
    // The first moves down by 2 (right of travel), the second left by 3.
    ASSERT_EQ(intoffset(100, 200, 2, -3), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{17, -2}));
    EXPECT_EQ(intoffset(100, 300, 1, 1), "UILINT");   // parallel lines never meet
    with_document(25.4f);
    ASSERT_EQ(intoffset(100, 200, 0, 0), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{20 / 25.4f, 0}));
}

// LINECon finds the construction line that carries a line; none gives an
// empty text and leaves no code.
TEST_F(ConstructBuiltinsTest, ConstructionLinesUnderALine)
{
    add(line(2, 3, 8, 3), 100);
    add(line(2, 4, 8, 4), 200);
    add(conline({0, 0}, {0, 1}), 300);
    add(conline({50, 3}, {-1, 0}), 412);
    ItemBuiltinsTest::on(builtin_of("LINECON"), 100);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(top_text(), "(4.12)");
    ItemBuiltinsTest::on(builtin_of("LINECON"), 200);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(top_text(), "");
    EXPECT_EQ(zstate->text_top, 1);
    ItemBuiltinsTest::on(builtin_of("LINECON"), 300);
    EXPECT_EQ(code(), "UILDAT");
    doc_->displayed = 0;
    ItemBuiltinsTest::on(builtin_of("LINEPCON"), 100);
    EXPECT_EQ(code(), "UIPNOC");
    doc_->in_use = 0;
    ItemBuiltinsTest::on(builtin_of("LINECON"), 100);
    EXPECT_EQ(code(), "UWSCUR");
}

TEST_F(ConstructBuiltinsTest, InsideTheWorkingSectionsOutline)
{
    check({"INSIDE", {5, 5}, OK, {3}});   // no items
    add(line(0, 0, 10, 0), 100);
    add(line(10, 0, 10, 10), 200);
    add(line(10, 10, 0, 10), 300);
    add(line(0, 10, 0, 0), 400);
    check({"INSIDE", {5, 5}, OK, {1}});
    check({"INSIDE", {10, 5}, OK, {0}});
    check({"INSIDE", {15, 5}, OK, {3}});
    with_document(25.4f);
    check({"INSIDE", {5 / 25.4f, 5 / 25.4f}, OK, {1}});
    doc_->in_use = 0;
    check({"INSIDE", {5, 5}, "UWSCUR", {5, 5}});
}

TEST_F(ConstructBuiltinsTest, ClockwiseOutlineWindsNegatively)
{
    add(line(0, 0, 0, 10), 100);
    add(line(0, 10, 10, 10), 200);
    add(line(10, 10, 10, 0), 300);
    add(line(10, 0, 0, 0), 400);
    check({"INSIDE", {5, 5}, OK, {2}});
}

TEST_F(ConstructBuiltinsTest, NearestPickedPoint)
{
    add(line(0, 0, 10, 0), 100);
    with_design_view();
    doc_->displayed = 0;
    check({"NEARPLOT", {0.5f, 0}, "UIPNOC", {}});
    doc_->displayed = 1;
    check({"NEARPLOT", {0.5f, 0.2f}, OK, {}});
    EXPECT_NE(top_text().find("START"), std::string::npos) << top_text();
    // Away from the ends the line itself is picked: its reference.
    check({"NEARPLOT", {5, 0.2f}, OK, {}});
    EXPECT_EQ(top_text(), "1");
    check({"NEARPLOT", {500, 500}, OK, {}});
    EXPECT_EQ(top_text(), "");
}

// Code that was compiled wrongly or read from a damaged file may call any of
// these builtins on stacks that lack their arguments: each refuses with
// "CICODE" and leaves the stacks alone.
TEST_F(ConstructBuiltinsTest, ShortStacksAreRefused)
{
    const int numbers[] = {128, 47, 129, 190, 191, 163, 147, 150, 151, 193, 204, 205, 227, 228, 195, 196, 126,
                           153, 154, 177, 1, 2, 3, 4, 6, 8, 10, 74, 90, 75, 51, 52, 53, 57, 58, 60, 91, 37,
                           92, 93, 256, 274, 278, 277, 275, 276, 266, 39, 244, 247, 245, 246, 254, 255, 241,
                           249, 262, 235, 236, 280, 281, 282, 283, 286, 288, 284, 291, 267};
    for (int number : numbers) {
        zstate->value_top = 0;
        zstate->text_top = 0;
        EXPECT_EQ(call(number), "CICODE") << number;
        EXPECT_EQ(zstate->value_top, 0) << number;
        EXPECT_EQ(zstate->text_top, 0) << number;
    }
}

}  // namespace
