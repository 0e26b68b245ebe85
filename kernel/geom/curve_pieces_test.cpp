// Tests of arcs into beziers and of arcs and beziers into lines: piece
// counts by sweep, step and tolerance, the pieces' ends and points on the
// curve, and the items that stay as they are.

#include "kernel/geom/curve_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geom/curve_convert.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// An arc about the origin from angle a0 with the sweep, type 7, pointage 3.
zitem* arc_item(float radius, float a0, float sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 7;
    it->pointage = 3;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.radius = radius;
    s.centre = {0.0f, 0.0f};
    s.start = {radius * std::cos(a0), radius * std::sin(a0)};
    s.end = {radius * std::cos(a0 + sweep), radius * std::sin(a0 + sweep)};
    s.sweep = sweep;
    // The length carries no sign, while the sweep keeps its own.
    s.length = std::fabs(radius * sweep);
    return it;
}

// The vector only borrows the items; the list still owns them, and the pointers go stale once it
// is freed.
std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (; list != nullptr; list = list->link)
        v.push_back(list);
    return v;
}

zcoord_tag bezier_mid(const zbezier* b)
{
    // At t = 0.5 the cubic's weights are 1/8, 3/8, 3/8 and 1/8.
    return {0.125f * b->start.x + 0.375f * b->control1.x + 0.375f * b->control2.x + 0.125f * b->end.x,
            0.125f * b->start.y + 0.375f * b->control1.y + 0.375f * b->control2.y + 0.125f * b->end.y};
}

TEST(CurvePieces, ArcsBecomeOneToFourBeziersOnTheCircle)
{
    struct Case {
        float sweep;
        int beziers;
    };
    // The sweeps lie on both sides of the first switch, at about 1.363, and reach the cap: 1.3 +
    // 0.637 truncates to 1, 1.4 + 0.637 to 2, and a full turn to 6, cut to 4. The negative one
    // shows that only the size of the sweep counts.
    const Case cases[] = {{1.3f, 1}, {1.4f, 2}, {-2.5f, 3}, {6.2831855f, 4}, {0.2f, 1}};
    for (const Case& c : cases) {
        zitem* list = arc_item(10.0f, 0.3f, c.sweep);
        // Copied because the conversion frees the item.
        zgeomline_tag arc = item_as_line(list)->seg;
        itemlist_arcs_to_beziers(&list);
        std::vector<zitem*> v = items_of(list);
        ASSERT_EQ(static_cast<int>(v.size()), c.beziers) << c.sweep;
        const zbezier* first = item_as_bezier(v.front());
        const zbezier* last = item_as_bezier(v.back());
        // Compared exactly, since the outer ends are copied from the arc and not computed; the
        // inner joints get a tolerance.
        EXPECT_EQ(first->start.x, arc.start.x);
        EXPECT_EQ(last->end.x, arc.end.x);
        EXPECT_EQ(last->end.y, arc.end.y);
        for (size_t i = 0; i < v.size(); ++i) {
            const zbezier* b = item_as_bezier(v[i]);
            EXPECT_EQ(b->kind, TBEZIER);
            EXPECT_EQ(b->type, 7);
            EXPECT_EQ(b->pointage, 3);
            if (i > 0) {
                EXPECT_NEAR(b->start.x, item_as_bezier(v[i - 1])->end.x, 1e-4);
                EXPECT_NEAR(b->start.y, item_as_bezier(v[i - 1])->end.y, 1e-4);
            }
            zcoord_tag m = bezier_mid(b);
            // The arc is centred on the origin, so the distance of the middle from there must be
            // the radius.
            EXPECT_NEAR(std::hypot(m.x, m.y), 10.0, 0.02) << c.sweep << " piece " << i;
        }
        itemlist_free(&list);
    }
}

TEST(CurvePieces, ArcsAndBeziersBecomeLines)
{
    // A half circle of radius 10: tolerance mode without the radius factor
    // gives trunc(pi * 1.0 * (sqrt(10) * 1.3 + 2)) + 1 = 20 lines; step 1
    // gives trunc(pi * (sqrt(10) + 0.3)) + 1 = 11.
    struct Case {
        float value;
        int lines;
    };
    const Case cases[] = {{0.0f, 20}, {1.0f, 11}};
    for (const Case& c : cases) {
        zitem* list = arc_item(10.0f, 0.0f, 3.1415927f);
        itemlist_arcs_to_lines(&list, c.value);
        std::vector<zitem*> v = items_of(list);
        ASSERT_EQ(static_cast<int>(v.size()), c.lines) << c.value;
        for (zitem* it : v) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            // A negative radius is how a segment is marked as straight.
            EXPECT_LT(s.radius, 0.0f);
            EXPECT_EQ(it->type, 7);
            EXPECT_EQ(it->pointage, 3);
            // Each line ends on the circle, as the division points are taken on the curve and not
            // on its chord.
            EXPECT_NEAR(std::hypot(s.end.x, s.end.y), 10.0, 1e-3);
        }
        EXPECT_NEAR(item_as_line(v.back())->seg.end.x, -10.0f, 1e-4);
        itemlist_free(&list);
    }

    // A straight line stays the same item; a straight bezier of chord 3
    // becomes 1 + trunc(0.5 * sqrt(4 * 1.5)) = 2 lines; a text stays.
    zcoord_tag p{0, 0}, q{5, 0};
    zitem* list = item_new_line_plain(&p, &q);
    zitem* line = list;
    zitem* bez = nullptr;
    item_new(&bez, TBEZIER);
    zbezier* b = item_as_bezier(bez);
    b->start = {0, 0};
    b->control1 = {1, 0};
    b->control2 = {2, 0};
    b->end = {3, 0};
    line->link = bez;
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    bez->link = text;
    itemlist_arcs_to_lines(&list, 0.0f);
    std::vector<zitem*> v = items_of(list);
    ASSERT_EQ(v.size(), 4u);
    // Comparing the pointers shows that the item itself was kept, not replaced by an equal one.
    EXPECT_EQ(v[0], line);
    // The control points are evenly spaced, so x is 3t and the joint at t = 1/2 lies at 1.5.
    EXPECT_NEAR(item_as_line(v[1])->seg.end.x, 1.5f, 1e-4);
    EXPECT_EQ(item_as_line(v[2])->seg.end.x, 3.0f);
    EXPECT_EQ(v[3], text);
    itemlist_free(&list);
}

} // namespace

namespace {

TEST(CurveSplits, FullCircleGivesFourQuarters)
{
    bridge_pattern_hash_init();
    geomtest::list_holder c(geomtest::arc(0, 0, 5, 0, geom_2pi_d));
    itemlist_split_wide_arcs(c.list);
    ASSERT_EQ(itemlist_count(c.list), 4);
    // The ends of the quarters in counter-clockwise order from (5, 0), where the circle starts.
    const zcoord_tag ends[] = {{0, 5}, {-5, 0}, {0, -5}, {5, 0}};
    int i = 0;
    for (const zitem* it = c.list; it != nullptr; it = it->link, ++i) {
        const zgeomline_tag& s = geomtest::seg(it);
        EXPECT_NEAR(s.sweep, geom_half_pi, 1e-4);
        EXPECT_NEAR(s.end.x, ends[i].x, 1e-4);
        EXPECT_NEAR(s.end.y, ends[i].y, 1e-4);
    }
    // An arc of three and a half quarters from the right: split at the axes,
    // then no piece turns more than a quarter.
    geomtest::list_holder w(geomtest::arc(0, 0, 5, 0.3, 5.5));
    itemlist_split_arcs_quarter(w.list);
    // Splitting must lose no turn: the signed sweeps have to add up to the 5.5 put in.
    float total = 0;
    for (const zitem* it = w.list; it != nullptr; it = it->link) {
        EXPECT_LE(std::fabs(geomtest::seg(it).sweep), geom_half_pi + 1e-4);
        total += geomtest::seg(it).sweep;
        if (it->link != nullptr) {
            EXPECT_TRUE(point_same(&geomtest::seg(it).end, &geomtest::seg(it->link).start));
        }
    }
    EXPECT_NEAR(total, 5.5f, 1e-4);
}

TEST(CurveSplits, MiddleSplitsByTheSweepStop)
{
    bridge_pattern_hash_init();
    geomtest::list_holder c(geomtest::arc(0, 0, 5, 0, 2.0));
    c.add(geomtest::arc(0, 0, 5, 2.0, 2.0, 102));  // type 102 is never split
    // Sweep 2.0 is halved to 1.0 and then to 0.5, the first value under 0.6, which gives four
    // pieces; the item of type 102 makes five.
    itemlist_split_arcs_by_sweep_ex(0.6f, 0.0f, c.list);
    ASSERT_EQ(itemlist_count(c.list), 5);
    EXPECT_NEAR(geomtest::seg(c.list).sweep, 0.5f, 1e-5);
    // A limit of 0 with no floor would split for ever: the passes are bounded.
    geomtest::list_holder d(geomtest::arc(0, 0, 5, 0, 2.0));
    itemlist_split_arcs_by_sweep_ex(0.0f, 0.0f, d.list);
    EXPECT_LE(itemlist_count(d.list), 100001);
}

TEST(CurveSplits, FlattenJoinAndBeziersOfChains)
{
    bridge_pattern_hash_init();
    // A nearly straight arc followed by a line continuing its chord.
    geomtest::list_holder l(geomtest::arc(0, -1000, 1000, geom_pi_d / 2 + 0.005, -0.005));
    zcoord_tag e = geomtest::seg(l.list).end;
    zcoord_tag s = geomtest::seg(l.list).start;
    // The line runs from the arc's end to the mirror image of its start, so it has the chord's
    // direction and length. The chord is about 5 long and the arc rises only about 0.003 above it,
    // against the 0.01 passed below.
    l.add(geomtest::line(e.x, e.y, 2 * e.x - s.x, 2 * e.y - s.y));
    itemlist_flatten_join(0.01f, l.list);
    ASSERT_EQ(itemlist_count(l.list), 1);
    EXPECT_LT(geomtest::seg(l.list).radius, 0.0f);

    // One bezier for a quarter circle made of two arcs.
    geomtest::list_holder q(geomtest::arc(0, 0, 10, 0, geom_pi_d / 4));
    q.add(geomtest::arc(0, 0, 10, geom_pi_d / 4, geom_pi_d / 4));
    // The target starts with all its points at 0, so the values checked later must come from the
    // call, while its type 33 has to survive it.
    geomtest::list_holder z(geomtest::bezier({0, 0}, {0, 0}, {0, 0}, {0, 0}, 33));
    chain_to_one_bezier(q.list, z.list);
    const zbezier* b = item_as_bezier(z.list);
    EXPECT_EQ(z.list->type, 33);
    EXPECT_NEAR(b->start.x, 10.0f, 1e-5);
    EXPECT_NEAR(b->end.y, 10.0f, 1e-5);
    // The end handles of the first and last arcs, stretched to the whole length.
    zcoord_tag c1, c2, d1, d2;
    // Each arc covers half of the chain, so its own handle is doubled to suit the whole length. At
    // the start (10, 0) that gives 10 + 2 (c1.x - 10) for x and 2 c1.y for y.
    arc_bezier_handles(&geomtest::seg(q.list), &c1, &c2);
    arc_bezier_handles(&geomtest::seg(q.list->link), &d1, &d2);
    EXPECT_NEAR(b->control1.x, 10.0f + 2.0f * (c1.x - 10.0f), 1e-4);
    EXPECT_NEAR(b->control1.y, 2.0f * c1.y, 1e-3);
    EXPECT_NEAR(b->control2.x, 2.0f * d2.x, 1e-3);
    EXPECT_NEAR(b->control2.y, 10.0f + 2.0f * (d2.y - 10.0f), 1e-4);

    zbezier out{};
    geomtest::list_holder ln(geomtest::line(0, 0, 10, 0, 5, 3));
    item_seg_to_bezier(item_as_line(ln.list), &out);
    EXPECT_EQ(out.type, 5);
    EXPECT_EQ(out.pointage, 3);
    // The handles are 0.35 of the length: 3.5 from either end of a line of 10.
    EXPECT_FLOAT_EQ(out.control1.x, 3.5f);
    EXPECT_FLOAT_EQ(out.control2.x, 6.5f);
}

TEST(CurvePieces, ArcBeziersStayOnTheCircleForAllSweeps)
{
    for (double sweep = 0.1; sweep <= geom_2pi_d + 1e-9; sweep += 0.1) {
        for (double sense : {1.0, -1.0}) {
            zitem* a = geomtest::arc(3, -2, 7, 0.4, sense * std::fmin(sweep, geom_2pi_d));
            // Room for the largest result, four pieces of four points.
            zcoord_tag pts[16];
            int n = arc_to_bezier_points(&geomtest::seg(a), pts);
            // The points are a copy, so the arc can go before they are used.
            item_free(&a);
            double worst = 0;
            for (int k = 0; k < n; ++k) {
                const zcoord_tag* p = pts + 4 * k;
                for (int i = 0; i <= 64; ++i) {
                    // Each piece is sampled at 65 parameters with the Bernstein form of the cubic;
                    // t = 0 and t = 1 take in its ends.
                    double t = i / 64.0, u = 1 - t;
                    double x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
                    double y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
                    worst = std::fmax(worst, std::fabs(std::hypot(x - 3, y + 2) - 7));
                }
            }
            // The allowed error is relative to the radius 7, so 0.0014.
            EXPECT_LT(worst, 2e-4 * 7) << sweep;
        }
    }
}

TEST(CurvePieces, ExtremeStepValuesStayBounded)
{
    struct value_case {
        float value;
        // Value -1 turns on the radius factor, 4.0 at this radius: pi * (sqrt(10) * 4 + 2) is
        // 46.02, so 47 lines.
        int lines;
    } cases[] = {{0.0f, 20}, {-1.0f, 47}};
    for (const value_case& c : cases) {
        zitem* half = geomtest::arc(0, 0, 10, 0, geom_pi_d);
        itemlist_append(&half, geomtest::line(-10, 0, -10, -5));
        itemlist_arcs_to_lines(&half, c.value);
        EXPECT_EQ(itemlist_count(half), c.lines + 1);  // the straight line stays
        itemlist_free(&half);
    }
    zitem* list = geomtest::arc(0, 0, 10, 0, geom_pi_d);
    // Radius over step is far above 60, so the smaller of two counts is taken: 47 by tolerance
    // against a length count capped at 100000.
    itemlist_arcs_to_lines(&list, 1e-30f);
    EXPECT_LE(itemlist_count(list), 100000);
    itemlist_free(&list);
    list = geomtest::arc(0, 0, 10, 0, geom_pi_d);
    itemlist_arcs_to_lines(&list, std::nanf(""));
    EXPECT_EQ(itemlist_count(list), 20);  // as the value 0
    itemlist_free(&list);
}

}  // namespace
