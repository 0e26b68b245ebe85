// Drag constructions: exact axis directions, tangents to circles (and their
// failures), line intersections, snap points of texts, trims between arcs,
// common tangents, arcs through points and chains of connected lines.

#include "kernel/draw/drag_construct.h"

#include <random>

#include "kernel/draw/draw_test_fixture.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/segment.h"

namespace {

double len(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

}  // namespace

class ConstructTest : public DrawTest {};

TEST_F(ConstructTest, DirectionAnglesOfAxisPairsAreExact)
{
    EXPECT_EQ(direction_angle({3, 1}, {3, 9}), geom_half_pi);
    EXPECT_EQ(direction_angle({3, 9}, {3, 1}), static_cast<float>(1.5 * geom_pi_d));
    EXPECT_EQ(direction_angle({3, 1}, {3 + 1e-6f, 9}), geom_half_pi);   // within the relative test
    EXPECT_EQ(direction_angle({0, 0}, {-5, 0}), geom_pi);
    EXPECT_EQ(direction_angle({0, 0}, {5, 0}), 0.0f);
    struct { zcoord_tag b; double want; } cases[] = {
        {{1, 1}, geom_pi_d / 4}, {{-1, 1}, 3 * geom_pi_d / 4},
        {{-1, -1}, 5 * geom_pi_d / 4}, {{1, -1}, 7 * geom_pi_d / 4}};
    for (const auto& c : cases) EXPECT_NEAR(direction_angle({0, 0}, c.b), c.want, 1e-6);
}

TEST_F(ConstructTest, TangentPointsTouchTheCircleAtRightAngles)
{
    construct_failed_clear();
    zcoord_tag p{1, 1}, c{0, 0};
    zcoord_tag t = tangent_point(p, c, 5);   // p lies inside
    EXPECT_TRUE(construct_failed());
    EXPECT_EQ(t.x, p.x);
    EXPECT_EQ(t.y, p.y);
    construct_failed_clear();
    t = tangent_point({10, 0}, c, 0.5f);
    EXPECT_FALSE(construct_failed());
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    int checked = 0;
    for (int i = 0; i < 500; ++i) {
        zcoord_tag pp{u(rng), u(rng)}, cc{u(rng), u(rng)};
        float r = u(rng);
        double d = len(pp, cc);
        if (d < 1.0 || std::fabs(r) > d - 1.0 || std::fabs(r) < 1.0) continue;
        construct_failed_clear();
        zcoord_tag tt = tangent_point(pp, cc, r);
        ASSERT_FALSE(construct_failed());
        EXPECT_NEAR(len(tt, cc), std::fabs(r), 1e-3 * d);
        double dot = (double(tt.x) - pp.x) * (double(tt.x) - cc.x) + (double(tt.y) - pp.y) * (double(tt.y) - cc.y);
        EXPECT_NEAR(dot / (d * std::fabs(r)), 0.0, 1e-4);
        ++checked;
    }
    EXPECT_GT(checked, 100);
    // The sign of the radius picks the side.
    zcoord_tag a = tangent_point({10, 0}, c, 5), b = tangent_point({10, 0}, c, -5);
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, -b.y, 1e-5);
}

TEST_F(ConstructTest, LineIntersectionsAndFeet)
{
    construct_failed_clear();
    zcoord_tag p{1, 2};
    zcoord_tag r = lines_intersect(p, 0.3f, {5, 5}, 0.3f + geom_pi);
    EXPECT_TRUE(construct_failed());
    EXPECT_EQ(r.x, 1);
    construct_failed_clear();
    r = lines_intersect({7, 0}, geom_half_pi, {0, 0}, static_cast<float>(geom_pi_d / 4));
    EXPECT_FALSE(construct_failed());
    EXPECT_EQ(r.x, 7);
    EXPECT_NEAR(r.y, 7, 1e-5);
    r = lines_intersect({0, 1}, 0, {0, 0}, static_cast<float>(geom_pi_d / 4));
    EXPECT_NEAR(r.x, 1, 1e-5);
    EXPECT_NEAR(r.y, 1, 1e-5);
    zcoord_tag f = line_foot({3, 4}, {0, 1}, 0);
    EXPECT_EQ(f.x, 3);
    EXPECT_EQ(f.y, 1);
    f = line_foot({3, 4}, {0, 0}, static_cast<float>(geom_pi_d / 4));
    EXPECT_NEAR(f.x, 3.5, 1e-5);
    EXPECT_NEAR(f.y, 3.5, 1e-5);
    float along = 0, off = 0;
    f = line_project({0, 0}, {10, 0}, {4, -3}, &along, &off);
    EXPECT_FLOAT_EQ(along, 4);
    EXPECT_FLOAT_EQ(off, -3);
    // Ends closer than the construction minimum have no direction: the foot is the start.
    f = line_project({2, 1}, {2.5f, 1}, {6, 4}, &along, &off);
    EXPECT_EQ(f.x, 2);
    EXPECT_EQ(f.y, 1);
    EXPECT_EQ(along, 0);
    EXPECT_EQ(off, 0);
    EXPECT_FALSE(construct_failed());
}

TEST_F(ConstructTest, SnapPointsOfARotatedText)
{
    // A text 20 wide, 4 high, bottom-left justified (6), turned by 30 degrees.
    const float a = static_cast<float>(geom_pi_d / 6);
    zitem* t = text_item(100, 5, 5, 20, 4, a, 6);
    zcoord_tag centre = item_snap_point(t, 4);
    EXPECT_NEAR(centre.x, 5 + 10 * std::cos(a) - 2 * std::sin(a), 1e-4);
    EXPECT_NEAR(centre.y, 5 + 10 * std::sin(a) + 2 * std::cos(a), 1e-4);
    zcoord_tag bl = item_snap_point(t, 6);
    EXPECT_NEAR(bl.x, 5, 1e-4);
    EXPECT_NEAR(bl.y, 5, 1e-4);
    zcoord_tag tl = item_snap_point(t, 0), other = item_snap_point(t, 9);
    EXPECT_EQ(tl.x, other.x);
    EXPECT_EQ(tl.y, other.y);
    EXPECT_NEAR(tl.x, 5 - 4 * std::sin(a), 1e-4);
    item_free(&t);
    // A line has no corners: the outputs stay as they were.
    zitem* l = line_item(100, 0, 0, 3, 3);
    zcoord_tag c1{9, 9}, c2{9, 9}, c3{9, 9}, c4{9, 9};
    item_corners(l, &c1, &c2, &c3, &c4);
    EXPECT_EQ(c1.x, 9);
    item_free(&l);
    zgeomline_tag circle{};
    circle.radius = -2;
    circle.centre = {1, 1};
    zcoord_tag q = circle_quadrant_point(&circle, 3);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.y, -1);
    zcoord_tag z = unit_vector({0.001f, 0.001f});
    EXPECT_EQ(z.x, 0);
}

TEST_F(ConstructTest, TrimBetweenTwoArcsTakesTheCrossingNearTheGivenPoints)
{
    zitem* a1 = arc_item(100, 0, 0, 10, 0, static_cast<float>(geom_pi_d));
    zitem* a2 = arc_item(200, 10, 0, 10, static_cast<float>(geom_pi_d / 2), static_cast<float>(geom_pi_d));
    const zgeomline_tag& s1 = item_as_line(a1)->seg;
    const zgeomline_tag& s2 = item_as_line(a2)->seg;
    zcoord_tag taken{}, p1{}, p2{};
    bool side = false, beyond = false;
    ASSERT_EQ(segments_intersect(&s1, &s2, &p1, &p2), 2);
    int n = trim_intersection(&s1, &s2, true, {5, 9}, {5, 8}, &taken, &side, &beyond);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(taken.x, 5, 1e-3);
    EXPECT_NEAR(taken.y, 8.660254, 1e-3);
    n = trim_intersection(&s1, &s2, true, {5, -9}, {5, -8}, &taken, &side, &beyond);
    EXPECT_NEAR(taken.y, -8.660254, 1e-3);
    item_free(&a1);
    item_free(&a2);
}

// From (0, 0) to the circle about (20, 0): D = 20. A radius up to D - 1 gives
// the true tangent point c - (r^2/D)u + sign(r)(|r|h/D)n with n = u turned
// clockwise; between D - 1 and D + 1 h is 0; beyond D + 1, or D below 1,
// the construction fails and gives p.
TEST_F(ConstructTest, TangentPointsAtTheLimitsOfTheCircle)
{
    struct Case {
        zcoord_tag p;
        float r;
        bool fails;
        float x, y;
    } cases[] = {
        {{0, 0}, 5, false, 18.75f, -4.8412f},
        {{0, 0}, -5, false, 18.75f, 4.8412f},
        {{0, 0}, 19, false, 1.95f, -5.9327f},   // |r| = D - 1: h = sqrt(400 - 361), 19h/20
        {{0, 0}, 19.5f, false, 0.9875f, 0},     // h = 0
        {{0, 0}, 21, false, -2.05f, 0},          // |r| = D + 1: still a point
        {{0, 0}, 21.01f, true, 0, 0},
        {{19.001f, 0}, 0.5f, true, 19.001f, 0},  // D below 1
        {{0, 0}, 0.999f, false, 20, 0},          // radius below 1: the centre
    };
    for (const Case& c : cases) {
        construct_failed_clear();
        zcoord_tag t = tangent_point(c.p, {20, 0}, c.r);
        EXPECT_EQ(construct_failed(), c.fails) << c.r;
        EXPECT_NEAR(t.x, c.x, 2e-3) << c.r;
        EXPECT_NEAR(t.y, c.y, 2e-3) << c.r;
    }
}

// The upper half circle about the origin and the left half circle about
// (10, 0) cross (as carriers) at (5, 8.66) and (5, -8.66). Two counter-
// clockwise arcs: the first crossing is RIGHT, the second LEFT. The side
// is negated when the given point lies beyond the crossing along the first
// arc and the keep-side switch is off.
TEST_F(ConstructTest, TrimSideAndBeyondFollowTheGivenPoint)
{
    zitem* a1 = arc_item(100, 0, 0, 10, 0, static_cast<float>(geom_pi_d));
    zitem* a2 = arc_item(200, 10, 0, 10, static_cast<float>(geom_pi_d / 2), static_cast<float>(geom_pi_d));
    const zgeomline_tag& s1 = item_as_line(a1)->seg;
    const zgeomline_tag& s2 = item_as_line(a2)->seg;
    zcoord_tag p1{}, p2{}, taken{};
    ASSERT_EQ(segments_intersect(&s1, &s2, &p1, &p2), 2);
    const bool upper_first = p1.y > 0;
    bool side = false, beyond = false;
    // (5, 9) lies 10.64 along the first arc, past the crossing at 10.47.
    EXPECT_EQ(trim_intersection(&s1, &s2, true, {5, 9}, {5, 8}, &taken, &side, &beyond), 2);
    EXPECT_NEAR(taken.y, 8.660254, 1e-3);
    EXPECT_TRUE(beyond);
    EXPECT_EQ(side, !upper_first);
    trim_intersection(&s1, &s2, false, {5, 9}, {5, 8}, &taken, &side, &beyond);
    EXPECT_EQ(side, upper_first);
    // (9, 4.36) lies 4.5 along: before the crossing.
    trim_intersection(&s1, &s2, false, {9, 4.36f}, {5, 9}, &taken, &side, &beyond);
    EXPECT_NEAR(taken.y, 8.660254, 1e-3);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(side, !upper_first);
    item_free(&a1);
    item_free(&a2);
}

TEST_F(ConstructTest, CommonTangentsAndArcsThroughPoints)
{
    zcoord_tag n{};
    EXPECT_FALSE(common_tangent_normal(1, {0, 0}, 1, {0.001f, 0}, 1, &n));
    ASSERT_TRUE(common_tangent_normal(2, {0, 0}, 2, {10, 0}, 1, &n));
    EXPECT_NEAR(std::fabs(n.y), 1, 1e-6);   // equal circles: outer tangents are horizontal
    EXPECT_NEAR(n.x, 0, 1e-6);
    EXPECT_FALSE(common_tangent_normal(6, {0, 0}, 6, {10, 0}, 2, &n));   // inner tangents of overlapping circles

    construct_failed_clear();
    zcoord_tag centre{};
    zcoord_tag t = tangent_arc_through({0, 0}, {10, 10}, -10, 0, &centre);
    EXPECT_FALSE(construct_failed());
    EXPECT_NEAR(len(centre, {10, 10}), 10, 1e-3);
    EXPECT_NEAR(centre.x, t.x, 1e-4);   // the tangent at t is horizontal
    // An arc leaving the origin along +x through (10, 10), dragged from the
    // origin: the circle of radius 10 above the line, given negative.
    float r = arc_radius_through({0, 0}, {10, 10}, 0, {0, 0});
    EXPECT_NEAR(r, -10, 1e-3);
    EXPECT_FALSE(construct_failed());
    float rr = 3;
    float dir = tangent_direction({0, 0}, &rr, {10, 0});
    EXPECT_EQ(rr, -3);
    EXPECT_NEAR(std::fabs(std::sin(dir)), 0.3, 1e-3);
}

TEST_F(ConstructTest, ChainsFromAPoint)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    add_line(doc_->root, 200, 10, 10, 10, 0);   // reversed on the way
    add_line(doc_->root, 300, 10, 10, 0, 10);
    zrefset* set = nullptr;
    itemref_node_new(&set);
    itemref_init(doc_, doc_->root, &set->ref);
    itemref_range_new(&set->ranges);
    set->ranges->first = 100;
    set->ranges->last = 300;
    zitem* chain = chain_from_point({0, 0}, set);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(itemlist_count(chain), 3);
    EXPECT_FALSE(chain_has_gap(chain));
    zcoord_tag e = item_end_point_val(chain->link);
    EXPECT_NEAR(e.y, 10, 1e-6);
    char sp[ITEMREF_PATH_MAX], ep[ITEMREF_PATH_MAX];
    itemlist_free(&chain);
    chain = chain_from_point_ends({0, 0}, set, sp, ep);
    EXPECT_NE(chain, nullptr);
    itemlist_free(&chain);

    add_line(doc_->root, 400, 50, 50, 60, 60);   // detached
    set->ranges->last = 400;
    EXPECT_EQ(chain_from_point({0, 0}, set), nullptr);
    itemref_set_free(&set);

    zitem* one = line_item(100, 0, 0, 1, 0);
    EXPECT_FALSE(chain_has_gap(one));
    EXPECT_FALSE(chain_has_gap(nullptr));
    one->link = line_item(200, 1.004f, 0, 2, 0);
    EXPECT_FALSE(chain_has_gap(one));
    one->link->link = line_item(300, 2.01f, 0, 3, 0);
    EXPECT_TRUE(chain_has_gap(one));
    itemlist_free(&one);
}

TEST_F(ConstructTest, FramedSnapPointsUseTheFrameOfTheSection)
{
    add_section(doc_->root, 100, "F", 992);
    zitemtree* frame = section_find_line(doc_->root, 100);
    add_line(frame, 100, 0, 0, 40, 20);
    zitem* t = text_item(200, 5, 5, 10, 2, 0, 6);
    zitemref root;
    itemref_init(doc_, doc_->root, &root);
    zcoord_tag c = item_snap_point_framed(t, &root, 4);
    EXPECT_FLOAT_EQ(c.x, 20);
    EXPECT_FLOAT_EQ(c.y, 10);
    zitemref inner;
    itemref_init(doc_, frame, &inner);
    c = item_snap_point_framed(t, &inner, 4);   // no frame in there: the text's own box
    EXPECT_FLOAT_EQ(c.x, 10);
    EXPECT_FLOAT_EQ(c.y, 6);
    zcoord_tag out{};
    tangent_point_for({10, 0}, {0, 0}, 5, &out);
    EXPECT_NEAR(std::hypot(out.x, out.y), 5, 1e-4);
    item_free(&t);
}

// The centre of the circle that touches the tangent through p and passes
// through q: tangent along x at (0, 0) and q = (0, 10) give (0, 5).
TEST_F(ConstructTest, TangentArcCentre)
{
    zcoord_tag c = tangent_arc_centre({0, 0}, geom_half_pi, {0, 10});
    EXPECT_NEAR(c.x, 0.0f, 1e-4);
    EXPECT_NEAR(c.y, 5.0f, 1e-4);
    c = tangent_arc_centre({0, 0}, geom_pi, {10, 0});   // tangent upwards
    EXPECT_NEAR(c.x, 5.0f, 1e-4);
    EXPECT_NEAR(c.y, 0.0f, 1e-4);
}

// The three ways of arc_radius_through, along +x from the origin: the circle
// touching the line at the foot of the drag point (5, 0) through (10, 10) has
// its centre at (5, 6.25); a drag point beyond the target (20, 0) gives half
// the distance of the target from the line; a target behind the start, where
// no arc touching the line ahead reaches it, gives the circle touching the
// line at the start (centre (0, +-10)). Above the line the radius is
// negative, below it positive.
TEST_F(ConstructTest, ArcRadiusThroughOnEachBranch)
{
    struct Case {
        zcoord_tag b, d;
        float want;
    } cases[] = {
        {{10, 10}, {5, 0}, -6.25f},
        {{10, 10}, {20, 0}, -5.0f},
        {{-10, 10}, {5, 0}, -10.0f},
        {{-10, -10}, {5, 0}, 10.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(arc_radius_through({0, 0}, c.b, 0, c.d), c.want, 1e-3) << c.b.x << "," << c.b.y;
        EXPECT_FALSE(construct_failed());
    }
    // A target straight ahead on the line: no circle touches the line at the
    // drag foot (5, 0) and passes through (10, 0), nor one touching it at the
    // start, so the arc is straight: radius 0. A flag left set by an earlier
    // construction does not change a sound arc.
    EXPECT_NEAR(arc_radius_through({0, 0}, {10, 0}, 0, {5, 3}), 0.0f, 1e-4);
    tangent_point({0, 0}, {0, 0}, 5);   // fails, sets the flag
    ASSERT_TRUE(construct_failed());
    EXPECT_NEAR(arc_radius_through({0, 0}, {6, 4}, 0, {3, 1}), -3.125f, 1e-3);
    construct_failed_clear();
    // Common tangents of the circles of radius 2 at the origin and 4 at
    // (10, 0): an outer one (which 1) and an inner one (which -2).
    zcoord_tag n{};
    ASSERT_TRUE(common_tangent_normal(2, {0, 0}, 4, {10, 0}, 1, &n));
    EXPECT_NEAR(n.x, -0.2, 1e-5);
    EXPECT_NEAR(n.y, -0.9797959, 1e-5);
    ASSERT_TRUE(common_tangent_normal(2, {0, 0}, 4, {10, 0}, -2, &n));
    EXPECT_NEAR(n.x, 0.6, 1e-5);
    EXPECT_NEAR(n.y, 0.8, 1e-5);
}

// Hand-worked cases: the common tangents of two circles of radius 5 at (0, 0)
// and (20, 0) (outer ones below and above, the inner one through (10, 0)
// touching at 60 degrees), and the tangent from (10, 0) to the first circle.
TEST_F(ConstructTest, CommonTangentsAndTangentDirectionByHand)
{
    struct Case {
        int which;
        float nx, ny;
    };
    for (Case c : {Case{1, 0.0f, -1.0f}, Case{4, 0.0f, 1.0f}, Case{2, 0.5f, -0.8660254f}}) {
        zcoord_tag n{};
        ASSERT_TRUE(common_tangent_normal(5, {0, 0}, 5, {20, 0}, c.which, &n)) << c.which;
        EXPECT_NEAR(n.x, c.nx, 1e-5) << c.which;
        EXPECT_NEAR(n.y, c.ny, 1e-5) << c.which;
    }
    zcoord_tag n{};
    EXPECT_FALSE(common_tangent_normal(5, {0, 0}, 5, {0.004f, 0}, 1, &n));   // centres closer than 0.005
    EXPECT_FALSE(common_tangent_normal(5, {0, 0}, 5, {9, 0}, 2, &n));        // inner tangents of overlapping circles
    float r = 5;
    EXPECT_NEAR(tangent_direction({0, 0}, &r, {10, 0}), geom_pi_d / 6, 1e-5);
    EXPECT_EQ(r, -5.0f);
}
