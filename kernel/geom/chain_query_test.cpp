// Tests of chain queries: nearest points against dense sampling, points at
// distances, pieces outside a rotated rectangle, ray runs and item equality.

#include "kernel/geom/chain_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/geom/geom_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"

using namespace geomtest;

namespace {

// A wandering open chain of lines and arcs, end to start.
zitem* random_chain(int n, unsigned seed)
{
    // The seed comes from the caller, so a failing case can be run again with the same chain.
    // Position and heading are carried in double and narrowed to float when an item is made.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> len(0.5, 6.0), turn(-1.5, 1.5), coin(0.0, 1.0);
    zitem* list = nullptr;
    double x = 0, y = 0, dir = 0;
    for (int i = 0; i < n; ++i) {
        if (coin(rng) < 0.5) {
            double l = len(rng);
            double nx = x + l * std::cos(dir), ny = y + l * std::sin(dir);
            itemlist_append(&list, line(static_cast<float>(x), static_cast<float>(y), static_cast<float>(nx),
                                        static_cast<float>(ny)));
            x = nx;
            y = ny;
        } else {
            double r = len(rng), sw = turn(rng);
            double side = sw > 0 ? 1.0 : -1.0;
            // The centre lies at r along the normal to the heading, on the left for a positive
            // sweep and on the right for a negative one, so the arc leaves along the current
            // heading. With dir = 0, r = 2 and sw > 0 at the origin, the centre is (0, 2) and a0
            // is -pi/2.
            double cx = x - side * r * std::sin(dir), cy = y + side * r * std::cos(dir);
            double a0 = std::atan2(y - cy, x - cx);
            zitem* a = arc(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(r), a0, sw);
            itemlist_append(&list, a);
            // The next item starts from the arc's stored end, not from a separately computed one,
            // so rounding opens no gap between them.
            x = seg(a).end.x;
            y = seg(a).end.y;
            dir += sw;
        }
        // Turns the heading by up to 0.45 radians, which gives the joints corners as well as
        // near-tangential passages.
        dir += turn(rng) * 0.3;
    }
    return list;
}

// Checks the foot from both sides: 201 samples on each item may not come nearer to p than the foot
// does, and walking the returned distance along the chain must lead back to the same foot.
TEST(ChainNearest, NoSampledPointBeatsTheNearestPoint)
{
    list_holder chain(random_chain(40, 7));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-40.0f, 80.0f);
    for (int k = 0; k < 40; ++k) {
        zcoord_tag p{coord(rng), coord(rng)};
        zcoord_tag foot;
        float along = 0;
        zitem* best = chain_nearest_point(chain.list, &p, &foot, &along);
        ASSERT_NE(best, nullptr);
        float d = point_dist(p.x, p.y, foot.x, foot.y);
        for (const zitem* it = chain.list; it != nullptr; it = it->link) {
            const zgeomline_tag& s = seg(it);
            for (int i = 0; i <= 200; ++i) {
                zcoord_tag q;
                seg_point_at(&s, s.length * i / 200.0f, &q);
                // The 1e-3 allows for float rounding in the sampled points; a sample at the foot
                // itself may come out slightly nearer than d.
                ASSERT_GE(point_dist(p.x, p.y, q.x, q.y), d - 1e-3f);
            }
        }
        // The distance along reaches the foot.
        zcoord_tag again;
        chain_point_at(chain.list, along, &again);
        EXPECT_NEAR(again.x, foot.x, 2e-3);
        EXPECT_NEAR(again.y, foot.y, 2e-3);
        EXPECT_NEAR(itemlist_min_dist(&p, chain.list), d, 1e-4);
    }
    zcoord_tag p{0, 0}, foot;
    float along = 0;
    EXPECT_EQ(chain_nearest_point(nullptr, &p, &foot, &along), nullptr);
    // The empty-list value here is 1e11, not the 1e10 from which the nearest-item searches start.
    EXPECT_EQ(itemlist_min_dist(&p, nullptr), 1e11f);
}

// The search skips items that cannot win; it must find what a plain walk
// over every item finds (the first strictly nearest item), to the bit, for
// points far off, near the chain, inside arcs' circles and at their centres.
TEST(ChainNearest, SkippingItemsFindsWhatAFullWalkFinds)
{
    list_holder chain(random_chain(300, 5));
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-150.0f, 250.0f), jitter(-0.5f, 0.5f);
    std::vector<zcoord_tag> points;
    for (int k = 0; k < 300; ++k) points.push_back({coord(rng), coord(rng)});
    // Points within 0.5 of the joints give close contests between neighbouring items. At an arc's
    // centre the whole arc is equally far, so the result there depends on how the tie along the
    // arc is settled.
    for (const zitem* it = chain.list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg(it);
        points.push_back({s.end.x + jitter(rng), s.end.y + jitter(rng)});
        if (s.radius > 0.0f) points.push_back(s.centre);
    }
    for (const zcoord_tag& p : points) {
        const zitem* want = nullptr;
        zcoord_tag want_foot{0, 0};
        // The reference walk starts from the same 1e10 and sums the stored lengths in float in
        // chain order. Summing in double or in another order could change the last bits and fail
        // the exact comparisons below.
        float want_along = 0.0f, best = 1e10f, cum = 0.0f;
        for (const zitem* it = chain.list; it != nullptr; it = it->link) {
            zcoord_tag f;
            float a = 0.0f, d = 0.0f;
            item_nearest_point(&p, it, &f, &a, &d);
            // The strict comparison keeps the first of equally near items, as at a joint where the
            // end of one item and the start of the next are the same point.
            if (d < best) {
                best = d;
                want = it;
                want_foot = f;
                want_along = cum + a;
            }
            // Added after the comparison, so that want_along counts just the items before the
            // winner plus the distance on the winner itself.
            cum += seg(it).length;
        }
        zcoord_tag foot;
        float along = 0.0f;
        ASSERT_EQ(chain_nearest_point(chain.list, &p, &foot, &along), want) << p.x << "," << p.y;
        EXPECT_EQ(foot.x, want_foot.x);
        EXPECT_EQ(foot.y, want_foot.y);
        EXPECT_EQ(along, want_along);
    }
}

// The first item has type code 0 and the second has 1. From (4, 1) the first is at distance 1 and
// the second at 6, so the two searches must disagree: one takes type 0 into account and the other
// passes over it.
TEST(ChainNearest, ItemFractionAndUntypedItems)
{
    list_holder chain(line(0, 0, 10, 0, 0));
    chain.add(line(10, 0, 10, 10, 1));
    zcoord_tag p{4, 1}, foot;
    float fraction = 0, along = 0;
    EXPECT_EQ(itemlist_nearest_item(chain.list, &p, &fraction, &foot), chain.list);
    EXPECT_FLOAT_EQ(fraction, 0.4f);
    // Type 0 neither competes nor counts in the distance along.
    zitem* it = chain_nearest_seg_point(chain.list, &p, &along, &foot);
    EXPECT_EQ(it, chain.list->link);
    // The foot is (10, 1). Had the untyped item counted, the distance along would be 11 instead of
    // 1.
    EXPECT_FLOAT_EQ(along, 1.0f);
    EXPECT_EQ(foot.x, 10.0f);
    EXPECT_FLOAT_EQ(foot.y, 1.0f);
    // Projected on the line x = 10 this point falls at y = -3, before the item's start at y = 0.
    zcoord_tag below{12, -3};
    chain_nearest_seg_point(chain.list, &below, &along, &foot);
    EXPECT_EQ(along, 0.0f);  // clamped to the start
    EXPECT_EQ(foot.y, 0.0f);
    zcoord_tag q{12, 4};
    chain_nearest_seg_point(chain.list, &q, &along, &foot);
    EXPECT_FLOAT_EQ(along, 4.0f);
}

TEST(ChainPointAt, EndsAndOffsets)
{
    list_holder chain(line(0, 0, 10, 0));
    chain.add(arc(10, 5, 5, -geom_pi_d / 2, geom_pi_d / 2));  // (10,0) to (15,5)
    zcoord_tag p;
    // Distance 0 is already reached by the first item's length of 10, so the first item is
    // returned with its start.
    EXPECT_EQ(chain_point_at(chain.list, 0.0f, &p), chain.list);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(chain_point_at(chain.list, 1000.0f, &p), chain.list->link);
    EXPECT_NEAR(p.x, 15.0f, 1e-5);
    EXPECT_NEAR(p.y, 5.0f, 1e-5);
    // The rest after the line is 5 pi/4, half of the quarter arc, so the point is about (13.54,
    // 1.46). The check tests just that it lies on the circle.
    chain_point_at(chain.list, 10.0f + 5.0f * geom_pi / 4, &p);
    EXPECT_NEAR(point_dist(p.x, p.y, 10, 5), 5.0f, 1e-4);
    // Left of travel on the line is +y; beyond the end the arc is extended.
    chain_point_at_offset(chain.list, 4.0f, 1.0f, &p);
    EXPECT_NEAR(p.x, 4.0f, 1e-5);
    EXPECT_NEAR(p.y, 1.0f, 1e-5);
    // The rest of 5 pi is twice the arc's own length, so the arc is carried on to (10, 10). Travel
    // there is towards -x, its left is -y, and the offset of 1 gives (10, 9).
    chain_point_at_offset(chain.list, 10.0f + 5.0f * geom_pi, 1.0f, &p);
    EXPECT_NEAR(p.x, 10.0f, 1e-3);  // half a turn round: the top of the circle, moved inwards
    EXPECT_NEAR(p.y, 9.0f, 1e-3);

    // The distances add up to 2 + 1 = 3, and the negative offset moves the point to the right of
    // travel, to (3, -1).
    zsegoffset rec{2.0f, -1.0f};
    seg_point_offset_at(&rec, 1.0f, &seg(chain.list), &p);
    EXPECT_NEAR(p.x, 3.0f, 1e-6);
    EXPECT_NEAR(p.y, -1.0f, 1e-6);
    // 10 + 0 reaches the end of the segment, so the offset is taken from the next item. With the
    // segment's own direction the result would be (10, 1).
    zsegoffset at_end{10.0f, 1.0f};
    zitem* up = line(10, 0, 10, 5);
    seg_point_offset_at_joint(&at_end, 0.0f, &seg(chain.list), up, &p);
    EXPECT_NEAR(p.x, 9.0f, 1e-6);  // left of the next item's direction (+y)
    EXPECT_NEAR(p.y, 0.0f, 1e-6);
    item_free(&up);

    zcoord_tag dir;
    chain_eval_at_length(nullptr, nullptr, 3.0f, &p, &dir);
    EXPECT_EQ(dir.x, 1.0f);
    chain_eval_at_length(nullptr, chain.list, 1e6f, &p, &dir);
    EXPECT_NEAR(p.x, 15.0f, 1e-5);
    EXPECT_NEAR(dir.y, 1.0f, 1e-5);
}

// Checks the half-length point independently of the arc conversion by summing chords of the curve
// itself up to the parameter found.
TEST(ChainPointAt, BezierPointAtLength)
{
    list_holder b(bezier({0, 0}, {3, 8}, {9, -6}, {12, 2}));
    float total = item_length(b.list);
    zpcurvepoint q;
    item_eval_at_length(nullptr, b.list, total / 2, &q);
    // The point found splits the curve into halves of equal length.
    zpcurve form;
    item_to_pcurve(b.list, &form);
    double len = 0;
    zcoord_tag prev = b.list ? item_as_bezier(b.list)->start : zcoord_tag{};
    // Stops at the last of 4000 steps not beyond q.t, so less than one step of the curve is left
    // out of the sum; the tolerance of 0.05 has to cover that.
    for (int i = 1; i <= 4000 && i / 4000.0f <= q.t; ++i) {
        zcoord_tag r;
        pcurve_point_at(&form, i / 4000.0f, &r);
        len += point_dist(prev.x, prev.y, r.x, r.y);
        prev = r;
    }
    EXPECT_NEAR(len, total / 2, 0.05);
    EXPECT_NEAR(std::hypot(q.tangent.x, q.tangent.y), 1.0, 1e-5);
}

TEST(RectSplit, PiecesOutside)
{
    const zcoord_tag m{0, 0}, u{1, 0};
    zgeomline_tag out[rect_split_outputs];
    // Starts at a value no split can give, so a count that is never written shows up in the first
    // case.
    int count = -1;
    struct line_case {
        zcoord_tag p, q;
        int pieces;
    } cases[] = {
        {{-10, 0}, {10, 0}, 2},  // through the centre
        {{-1, 0}, {1, 1}, 0},    // wholly inside
        {{-10, 8}, {10, 8}, 1},  // wholly outside
    };
    // The rectangle of width 10 and height 6 about the origin covers x from -5 to 5 and y from -3
    // to 3. The first line is therefore cut at x = -5 and x = 5.
    for (const line_case& c : cases) {
        zgeomline_tag s;
        seg_set_line(&s, &c.p, &c.q);
        EXPECT_EQ(seg_split_by_rect(&s, &m, 10, 6, &u, &count, out), c.pieces);
        EXPECT_EQ(count, c.pieces);
    }
    zgeomline_tag s;
    zcoord_tag a{-10, 0}, b{10, 0};
    seg_set_line(&s, &a, &b);
    seg_split_by_rect(&s, &m, 10, 6, &u, &count, out);
    EXPECT_FLOAT_EQ(out[0].end.x, -5.0f);
    EXPECT_FLOAT_EQ(out[1].start.x, 5.0f);
    EXPECT_FLOAT_EQ(out[0].length, 5.0f);
    zcoord_tag c{-10, 8}, d{10, 8};
    seg_set_line(&s, &c, &d);
    seg_split_by_rect(&s, &m, 10, 6, &u, &count, out);
    // With a single piece the second output holds the last piece, which is the first one again.
    EXPECT_EQ(out[1].start.x, out[0].start.x);
    EXPECT_EQ(out[1].end.x, out[0].end.x);

    // A circle crossing every side twice: eight crossings, five outside pieces
    // (the one round the start is cut by the start), all written.
    list_holder circle(arc(0, 0, 5.5f, 0, geom_2pi_d));
    EXPECT_EQ(seg_split_by_rect(&seg(circle.list), &m, 10, 10, &u, &count, out), 5);
    float swept = 0;
    for (const zgeomline_tag& piece : out) {
        EXPECT_GT(piece.sweep, 0.0f);
        swept += piece.sweep;
    }
    // On each side the circle lies outside for twice acos(5/5.5), and four sides make eight times
    // that, about 3.44 radians. Cutting one of these arcs at the start adds a piece but leaves the
    // sum unchanged.
    EXPECT_NEAR(swept, 8 * std::acos(5.0 / 5.5), 1e-3);
}

TEST(RayDistance, NearestCrossingOrLimit)
{
    list_holder square(line(0, 0, 10, 0));
    square.add(line(10, 0, 10, 10));
    square.add(line(10, 10, 0, 10));
    square.add(line(0, 10, 0, 0));
    zcoord_tag p{5, 3}, up{0, 1}, right{1, 0};
    // Upwards the side y = 10 is 7 away and downwards y = 0 is 3 away; with no item excluded the
    // smaller counts.
    EXPECT_FLOAT_EQ(ray_nearest_item_dist(square.list, nullptr, &p, 50, &up), 3.0f);  // both ways
    // Excluding the bottom side also stops the search along -v, which leaves the 7 upwards.
    EXPECT_FLOAT_EQ(ray_nearest_item_dist(square.list, square.list, &p, 50, &up), 7.0f);
    EXPECT_FLOAT_EQ(ray_nearest_item_dist(square.list, nullptr, &p, 50, &right), 5.0f);
    zcoord_tag far{50, 50};
    // The vertical through x = 50 misses the square, so the limit comes back unchanged.
    EXPECT_EQ(ray_nearest_item_dist(square.list, nullptr, &far, 20, &up), 20.0f);
}

TEST(ItemSame, EndsAndMidpoints)
{
    list_holder a(line(0, 0, 10, 0));
    list_holder b(line(10, 0, 0, 0));
    list_holder c(arc(5, 0, 5, geom_pi_d, -geom_pi_d));  // (0,0) over the top to (10,0)
    list_holder d(arc(5, 0, 5, geom_pi_d, geom_pi_d));   // (0,0) under to (10,0)
    EXPECT_TRUE(item_same(a.list, b.list));
    // Both arcs join (0, 0) and (10, 0); their midpoints (5, 5) and (5, -5) tell them apart.
    EXPECT_FALSE(item_same(c.list, d.list));
    EXPECT_FALSE(item_same(a.list, c.list));
    list_holder e(line(0.01f, 0, 10, 0.01f));
    EXPECT_FALSE(item_same(a.list, e.list));
    EXPECT_TRUE(item_same_tol(a.list, e.list, 0.02f));
    // The ends are 0.01 apart, and a distance equal to the tolerance does not pass.
    EXPECT_FALSE(item_same_tol(a.list, e.list, 0.01f));
}

}  // namespace

namespace {

// Four sides in order from (x0, y0), each starting where the one before ends. The caller owns the
// list.
zitem* rectangle(float x0, float y0, float x1, float y1)
{
    zitem* l = nullptr;
    itemlist_append(&l, line(x0, y0, x1, y0));
    itemlist_append(&l, line(x1, y0, x1, y1));
    itemlist_append(&l, line(x1, y1, x0, y1));
    itemlist_append(&l, line(x0, y1, x0, y0));
    return l;
}

TEST(ChainShape, MatchesUnderTransforms)
{
    xform_identity_init();
    bridge_pattern_hash_init();
    // A 20 x 10 rectangle about (10, 5), and the same turned 90 degrees about its centre.
    list_holder a(rectangle(0, 0, 20, 10));
    list_holder b(rectangle(5, -5, 15, 15));
    ztransform_tag turn;
    zcoord_tag centre{10, 5};
    // The turn takes (0, 0) to (15, -5) and (20, 0) to (15, 15), so the bottom side of A lands on
    // the right side of B.
    xform_rotation_about(geom_half_pi, 1.0f, &centre, &turn);
    EXPECT_TRUE(chain_match_xform(a.list, &turn, b.list));
    // Untransformed, the counts and the total lengths of 60 still agree, so it is the item
    // matching that must refuse.
    EXPECT_FALSE(chain_match_xform(a.list, &xform_identity, b.list));
    EXPECT_TRUE(chain_same_items_xform(a.list, &turn, b.list));
    EXPECT_TRUE(chain_same_shape_xform(a.list, &turn, b.list));
    EXPECT_FALSE(chain_same_shape(a.list, b.list));

    // One item split in two: counts differ by one; the shape still matches.
    list_holder c(rectangle(0, 0, 20, 10));
    zitem* first = c.list;
    zitem* half = line(10, 0, 20, 0);
    // The new half takes over the rest of the chain before the first item is linked to it; the
    // other order would lose the remaining sides.
    half->link = first->link;
    first->link = half;
    item_as_line(first)->seg.end.x = 10;
    // The stored length does not follow the changed end point and has to be set with it.
    item_as_line(first)->seg.length = 10;
    list_holder a6(rectangle(0, 0, 20, 10));
    // Six items or more are needed for one unmatched item to be tolerated.
    for (int i = 0; i < 2; ++i) {
        // The same two short lines go on both chains, giving 6 and 7 items, and they match each
        // other. What stays unmatched is the whole bottom side on one chain and its two halves on
        // the other.
        a6.add(line(30, 0, 31, 0));
        c.add(line(30, 0, 31, 0));
    }
    EXPECT_TRUE(chain_same_shape(a6.list, c.list));
    EXPECT_FALSE(chain_same_shape(c.list, a6.list));  // two unmatched halves in seven items
    EXPECT_FALSE(chain_same_items(a6.list, c.list));
    // Joining turns the two halves back into one side, so the bottom sides can match.
    EXPECT_TRUE(chain_same_joined(c.list, a6.list, 0.02f));
    EXPECT_TRUE(chain_same_shape(nullptr, nullptr));
}

}  // namespace
