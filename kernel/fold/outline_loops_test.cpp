// Tests of the outline loops: contours reduced and dangling chains set apart,
// open chains and inner loops cutting an outline into parts, thin parts set
// aside, loops split where they touch themselves, loops settled with their
// markers and statuses, and the ears of a loop crossing itself cut out.

#include "kernel/fold/outline_loops.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/fold_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

// Builds small outlines from straight segments, hands them to the outline functions and checks
// what comes back by area, length, item count and list order. The static helpers make a bare
// chain, then wrap it in a loop or a contour. A test passes the address of its list head, because
// the functions take items and loops out of the lists, and afterwards it frees whatever the lists
// still hold. Expected areas are compared sorted, so a test does not depend on the order in which
// the parts are listed.
class OutlineLoops : public FlatDesignTest {
protected:
    // A chain of straight lines through the points, in order.
    static zitem* polyline(const std::vector<zcoord_tag>& pts)
    {
        zitem* chain = nullptr;
        // Writing the bound as i + 1 < size keeps an empty vector harmless, where size() - 1 would
        // wrap round. N points give N - 1 items, so a closed outline has to repeat its first point
        // at the end.
        for (size_t i = 0; i + 1 < pts.size(); i++)
            itemlist_append(&chain, line_item(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y));
        return chain;
    }
    static zloop* square_loop()
    {
        zloop* l = nullptr;
        loop_new(&l);
        // Counter-clockwise, so path_signed_area gives +10000; tests that check the direction of
        // the parts rely on that sign.
        l->items = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
        return l;
    }
    static zloop* loop_of(const std::vector<zcoord_tag>& pts, uint16_t kind = LOOP_CCW)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = polyline(pts);
        // The kind is set as given and not derived from the points: an open chain has to be passed
        // with LOOP_OPEN, otherwise it is labelled a counter-clockwise loop.
        l->kind = kind;
        return l;
    }
    static zcontour* contour_of(const std::vector<zcoord_tag>& pts)
    {
        zcontour* c = contour_new();
        c->items = polyline(pts);
        // The box is computed from the items, so this has to follow their assignment; the
        // reduction measures a contour by its width plus height.
        contour_box_update(c);
        return c;
    }
    // A square of side a at (x, y), counter-clockwise.
    static std::vector<zcoord_tag> square(float x, float y, float a)
    {
        return {{x, y}, {x + a, y}, {x + a, y + a}, {x, y + a}, {x, y}};
    }
    // The absolute areas of the loops, sorted.
    static std::vector<float> areas(const zloop* loops)
    {
        std::vector<float> a;
        for (const zloop* l = loops; l; l = l->next)
            a.push_back(std::fabs(path_signed_area(l->items)));
        std::sort(a.begin(), a.end());
        return a;
    }
    static void expect_areas(const zloop* loops, std::vector<float> want)
    {
        std::sort(want.begin(), want.end());
        const std::vector<float> got = areas(loops);
        // The count is checked first because the loop below indexes both vectors. A failed ASSERT
        // leaves only this helper, and the calling test carries on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(got[i], want[i], 0.5f) << i;
    }
    static void expect_closed(const zloop* loops)
    {
        // An empty list passes, so callers check separately that the loops they expect are there.
        for (const zloop* l = loops; l; l = l->next) {
            zcoord_tag s{}, e{};
            chain_end_points(l->items, &s, &e);
            EXPECT_LT(std::hypot(s.x - e.x, s.y - e.y), 0.005f);
        }
    }
    static int count_type(const zitem* list, int type)
    {
        int n = 0;
        for (const zitem* it = list; it; it = it->link)
            n += it->type == type;
        return n;
    }
};

TEST_F(OutlineLoops, ChainAcrossAnOutlineSplitsItInTwo)
{
    zloop* loop = square_loop();
    zitem* chain = polyline({{50, 0}, {40, 50}, {50, 100}});
    zloop* other = open_chain_join(loop, &chain);
    ASSERT_NE(other, nullptr);
    // On success the items of the chain belong to the loops, so the caller's pointer is cleared
    // and there is nothing left to free through it.
    EXPECT_EQ(chain, nullptr);
    const float a = path_signed_area(loop->items);
    const float b = path_signed_area(other->items);
    // Both parts stay counter-clockwise although they run along the chain in opposite senses; that
    // is what the reversed copy in the new loop is for.
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NEAR(a + b, 10000, 0.5f);
    // The bend cuts a triangle of 100 * 10 / 2 = 500 off one half and adds it to the other, giving
    // 4500 and 5500.
    EXPECT_NEAR(std::fabs(a - b), 1000, 0.5f);   // the chain bends 10 off the middle
    for (zloop* l : {loop, other}) {
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        EXPECT_LT(std::hypot(s.x - e.x, s.y - e.y), 0.005f);
    }
    loop_free(&other);
    loop_free(&loop);
}

TEST_F(OutlineLoops, ChainsNotRunningAcrossTheOutlineStayOpen)
{
    // Each case fails another condition. The first has its end (50, 60) off the outline. The
    // second has both ends on it, but its half point (-20, 50) is outside. The third has its half
    // point (50, 0) on the outline and not inside.
    const std::vector<std::vector<zcoord_tag>> cases = {
        {{50, 0}, {50, 60}},               // one end inside
        {{0, 0}, {-20, 50}, {0, 100}},     // both ends on it, running outside
        {{20, 0}, {80, 0}},                // lying on the outline
    };
    for (const auto& pts : cases) {
        zloop* loop = square_loop();
        zitem* chain = polyline(pts);
        zitem* const before = chain;
        EXPECT_EQ(open_chain_join(loop, &chain), nullptr);
        EXPECT_EQ(chain, before);
        EXPECT_NEAR(path_signed_area(loop->items), 10000, 0.5f);
        // A refused chain still belongs to the caller, so it is freed here separately from the
        // loop.
        itemlist_free(&chain);
        loop_free(&loop);
    }
}

TEST_F(OutlineLoops, JoinsRunOverTheListAndTakeTheChainsJoined)
{
    zloop* loops = square_loop();
    zloop* open = nullptr;
    zloop* across = nullptr;
    loop_new(&across);
    across->kind = 3;
    across->items = polyline({{0, 30}, {100, 30}});
    zloop* stray = nullptr;
    loop_new(&stray);
    stray->kind = 3;
    // Both ends lie inside the square and meet nothing, so no path leads from this chain to the
    // outline.
    stray->items = polyline({{10, 60}, {20, 70}});
    looplist_append(across, &open);
    looplist_append(stray, &open);
    EXPECT_EQ(open_chains_join_all(&loops, &open), 1);
    int n = 0;
    for (zloop* l = loops; l; l = l->next)
        n++;
    EXPECT_EQ(n, 2);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->next, nullptr);
    // The chain left over is the same loop object that was appended, not a copy, and it is now the
    // head of the list.
    EXPECT_EQ(open, stray);
    looplist_free(&open);
    looplist_free(&loops);
}

TEST_F(OutlineLoops, EarsAfterACrossingAreCutOut)
{
    // X ends at a crossing at (10, 0); the ear runs round back to it.
    zitem* x = line_item(0, 0, 10, 0);
    // The mark is added on top of line type 1; chain_ears_remove starts looking for an ear only
    // after an item marked this way.
    x->type = static_cast<int16_t>(1 + crossing_mark);
    zitem* chain = x;
    itemlist_concat(polyline({{10, 0}, {15, -5}, {15, 5}, {10, 0}}), &chain);
    zitem* z = line_item(10, 0, 20, 0);
    itemlist_append(&chain, z);
    // The chain holds five items: x, three of the ear and z. The third ear item ends at (10, 0)
    // again, which closes the ear, so those three go.
    chain_ears_remove(&chain);
    EXPECT_EQ(itemlist_count(chain), 2);
    EXPECT_EQ(chain, x);
    // The survivors are the original items relinked, so the pointers held from before the call
    // still apply.
    EXPECT_EQ(x->link, z);
    itemlist_free(&chain);
}

TEST_F(OutlineLoops, LoopCrossingItselfAtItsCornersLosesItsEars)
{
    // A square whose corners overshoot into small ears, starting on its
    // bottom side.
    zloop* loops = nullptr;
    loop_new(&loops);
    // The sides cross at the four corners of the square, which reaches the count of four from
    // which ears are cut out.
    loops->items = polyline({{50, 0}, {110, 0}, {100, -10}, {100, 110}, {110, 100}, {-10, 100}, {0, 110},
                             {0, -10}, {-10, 0}, {50, 0}});
    // Each ear is a triangle with legs of 10 running clockwise, so it counts as -50: 10000 - 4 *
    // 50 = 9800.
    EXPECT_NEAR(path_signed_area(loops->items), 9800, 0.5f);
    zloop* plain = nullptr;
    loop_new(&plain);
    plain->items = polyline({{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}});
    loops->next = plain;
    // Nothing is dropped: the cleaned chain has area 10000, well above 0.95 of 9800, and the
    // second loop does not cross itself.
    EXPECT_FALSE(crossing_loops_clean(&loops));
    ASSERT_NE(loops, nullptr);
    ASSERT_EQ(loops->next, plain);
    EXPECT_NEAR(path_signed_area(loops->items), 10000, 0.5f);
    // The marks of the crossing split have to be gone from the line types, or later code would see
    // types it does not know as plain lines.
    for (const zitem* it = loops->items; it; it = it->link)
        EXPECT_LT(it->type, crossing_mark);
    EXPECT_NEAR(path_signed_area(plain->items), 10000, 0.5f);
    looplist_free(&loops);
}

TEST_F(OutlineLoops, ChainsCutTheOutlineDirectlyOrThroughInnerLoopsAndJunctions)
{
    struct Case {
        const char* what;
        std::vector<std::vector<zcoord_tag>> chains;
        bool hole;
        std::vector<float> want;
    } cases[] = {
        {"both ends on one straight side", {{{0, 30}, {40, 30}, {40, 60}, {0, 60}}}, false, {1200, 8800}},
        {"outline to a hole and on from it", {{{0, 50}, {40, 50}}, {{60, 50}, {100, 50}}}, true, {4800, 4800}},
        {"the same, one chain drawn backwards", {{{40, 50}, {0, 50}}, {{100, 50}, {60, 50}}}, true, {4800, 4800}},
        {"three chains meeting inside",
         {{{0, 50}, {50, 50}}, {{50, 50}, {100, 50}}, {{50, 50}, {50, 100}}},
         false,
         {5000, 2500, 2500}},
    };
    for (const Case& c : cases) {
        // Names the case in failure messages, including those raised inside the helpers, which
        // otherwise show only the helper's own position.
        SCOPED_TRACE(c.what);
        zloop* loops = square_loop();
        zloop* inner = c.hole ? loop_of(square(40, 40, 20)) : nullptr;
        zloop* open = nullptr;
        for (const auto& pts : c.chains)
            looplist_append(loop_of(pts, LOOP_OPEN), &open);
        zitem* aside = nullptr;
        // Only a lower bound is asked of the number of joins, as the cases need different numbers
        // of cuts; the areas below pin down the result.
        EXPECT_GE(open_chains_join_all(&loops, &open, &inner, &aside), 1);
        expect_areas(loops, c.want);
        expect_closed(loops);
        for (const zloop* l = loops; l; l = l->next)
            EXPECT_GT(path_signed_area(l->items), 0);
        EXPECT_EQ(open, nullptr);
        EXPECT_EQ(inner, nullptr);
        EXPECT_EQ(aside, nullptr);
        looplist_free(&loops);
        looplist_free(&open);
        looplist_free(&inner);
    }
}

TEST_F(OutlineLoops, ThinPartOfAPathCutIsSetAside)
{
    // Two chains along y = 4 cut off a strip 4 wide: an inward offset by 5
    // leaves nothing of it.
    zloop* loops = square_loop();
    zloop* open = nullptr;
    // Each chain has one end at (50, 4) inside the square, so neither can be joined alone; the cut
    // has to follow both as one path.
    looplist_append(loop_of({{0, 4}, {50, 4}}, LOOP_OPEN), &open);
    looplist_append(loop_of({{50, 4}, {100, 4}}, LOOP_OPEN), &open);
    zitem* aside = nullptr;
    // The cut counts as a join even though its thin part does not become a loop.
    EXPECT_EQ(open_chains_join_all(&loops, &open, nullptr, &aside), 1);
    expect_areas(loops, {9600});
    // The items set aside still run round the whole strip, 100 * 4 = 400. Its direction is left
    // open, hence the absolute value.
    EXPECT_NEAR(std::fabs(path_signed_area(aside)), 400, 0.5f);
    EXPECT_EQ(open, nullptr);
    itemlist_free(&aside);
    looplist_free(&loops);
}

TEST_F(OutlineLoops, InnerLoopTouchingTheOutlineCutsItsPartOff)
{
    // A rectangle sharing part of the square's left side.
    zloop* loops = square_loop();
    zloop* inner = loop_of({{0, 30}, {40, 30}, {40, 60}, {0, 60}, {0, 30}});
    zloop* open = nullptr;
    // The rectangle meets the outline at (0, 30) and (0, 60) and is cut there into two chains. The
    // three sides reaching into the square have their half point at (40, 45) and join.
    EXPECT_GE(open_chains_join_all(&loops, &open, &inner, nullptr), 1);
    expect_areas(loops, {1200, 8800});
    expect_closed(loops);
    EXPECT_EQ(inner, nullptr);
    // The piece along the outline stays an open chain.
    ASSERT_NE(open, nullptr);
    // This is the side from (0, 60) to (0, 30). Both its ends are on the outline, but its half
    // point (0, 45) is too, so it is not inside and cannot join.
    EXPECT_NEAR(itemlist_length(open->items), 30, 1e-3f);
    looplist_free(&open);
    looplist_free(&loops);
}

TEST_F(OutlineLoops, LoopsThroughOnePointTwiceAreSplitThere)
{
    struct Case {
        const char* what;
        std::vector<zcoord_tag> pts;
        // The two lists tell the pieces apart by direction. The triangle (0, 50), (20, 60), (20,
        // 40) runs clockwise with area 20 * 20 / 2 = 200, so it is expected among the inner loops.
        std::vector<float> want_loops, want_inner;
    } cases[] = {
        {"two squares meeting at a corner",
         {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}, {0, 0}},
         {100, 100},
         {}},
        {"a hole pinched onto the outline",
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}, {20, 60}, {20, 40}, {0, 50}, {0, 0}},
         {10000},
         {200}},
        {"a plain square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zloop* loops = loop_of(c.pts);
        zloop* inner = nullptr;
        // Each split turns one loop into two, so the number of splits is the number of pieces less
        // one. The plain square gives 0: its closing point is the start of only one item.
        EXPECT_EQ(loops_split_at_double_points(&loops, &inner),
                  static_cast<int>(c.want_loops.size() + c.want_inner.size()) - 1);
        expect_areas(loops, c.want_loops);
        expect_closed(loops);
        expect_areas(inner, c.want_inner);
        looplist_free(&loops);
        looplist_free(&inner);
    }
}

TEST_F(OutlineLoops, ContoursAreReducedBySizeDownToTwenty)
{
    // 25 unit squares, 5 squares of side 10 and an open chain.
    zcontour* list = nullptr;
    // Unit squares have size 1 + 1 = 2, so the first pass removes closed contours below 2 * 1.03 +
    // 0.005 = 2.065. Starting from 31 contours it stops at 20, which leaves 14 of these squares.
    for (int i = 0; i < 25; i++)
        contourlist_append(contour_of(square(i * 3.0f, 0, 1)), &list);
    for (int i = 0; i < 5; i++)
        contourlist_append(contour_of(square(i * 20.0f, 50, 10)), &list);
    contourlist_append(contour_of({{0, 100}, {0.5f, 100}}), &list);
    // The smallest go while more than 20 remain; the passes stop when one
    // removes nothing.
    EXPECT_EQ(contours_reduce(10, &list), 11);
    EXPECT_EQ(contourlist_count(list), 20);
    int big = 0, open = 0;
    for (const zcontour* c = list; c; c = c->next) {
        big += (c->box.xmax - c->box.xmin) > 5;
        // The open chain is the only contour made of a single item, which is how it is recognised
        // here. It is smaller than the unit squares but has to survive, since only closed contours
        // are reduced.
        open += c->items->link == nullptr;
    }
    EXPECT_EQ(big, 5);
    EXPECT_EQ(open, 1);
    // Contours of size 1000 or more are never reduced.
    zcontour* large = nullptr;
    for (int i = 0; i < 3; i++)
        contourlist_append(contour_of(square(i * 600.0f, 0, 500)), &large);
    EXPECT_EQ(contours_reduce(1, &large), 0);
    EXPECT_EQ(contourlist_count(large), 3);
    contourlist_free(&large);
    contourlist_free(&list);
}

TEST_F(OutlineLoops, ContourIsSplitAtAPointOnItsInside)
{
    struct Case {
        const char* what;
        // The limits are 0.01 both ways: 0.008 off the line still counts as on it, 0.02 does not,
        // and (99.995, 0) is only 0.005 from an end.
        zcoord_tag p;
        bool split;
    } cases[] = {
        {"on its middle", {50, 0.008f}, true},
        {"near its end", {99.995f, 0}, false},
        {"off it", {50, 0.02f}, false},
        {"on the own contour only", {0, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zcontour* list = contour_of({{0, 0}, {100, 0}});
        // The last case's point is in the middle of this contour, but it is passed as own and
        // therefore skipped; the other contour is 50 away.
        zcontour* own = contour_of({{0, 0}, {0, 100}});
        contourlist_append(own, &list);
        EXPECT_EQ(contour_split_at(own, c.p, list), c.split);
        EXPECT_EQ(contourlist_count(list), c.split ? 3 : 2);
        if (c.split) {
            EXPECT_NEAR(itemlist_length(list->items), 50, 0.01f);
            EXPECT_NEAR(itemlist_length(list->next->items), 50, 0.01f);
            // The second piece goes directly after the first, ahead of what followed before.
            EXPECT_EQ(list->next->next, own);
        }
        contourlist_free(&list);
    }
}

TEST_F(OutlineLoops, DanglingChainsAreSetApartFromTheOutline)
{
    zitem* cuts = polyline(square(0, 0, 100));
    itemlist_concat(polyline({{30, 0}, {30, 40}}), &cuts);         // one end on the outline: dangling
    itemlist_concat(polyline({{200, 0}, {250, 30}}), &cuts);       // free: dangling
    itemlist_concat(polyline({{0, 70}, {50, 60}, {100, 70}}), &cuts);   // across: stays
    // Types and pointage start at values other than the expected 1 and 0, so the checks below show
    // that the call resets them.
    for (zitem* it = cuts; it; it = it->link) {
        it->type = 5;
        it->pointage = 3;
    }
    cuts->link->link->type = 261;   // the top side, which nothing cuts
    // Starts as true so that the false below has to come from the call.
    bool many = true;
    zloop* open = open_chains_separate(1.5875f, &cuts, &many);
    EXPECT_FALSE(many);
    // Each dangling chain is one straight line enclosing nothing; two zeros therefore check that
    // exactly two came back.
    expect_areas(open, {0, 0});
    std::vector<float> lengths;
    for (const zloop* l = open; l; l = l->next) {
        EXPECT_EQ(l->kind, LOOP_OPEN);
        lengths.push_back(itemlist_length(l->items));
    }
    std::sort(lengths.begin(), lengths.end());
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 40, 1e-3f);
    EXPECT_NEAR(lengths[1], std::hypot(50.0f, 30.0f), 1e-3f);
    // The rest: the outline (its bottom cut where the stub met it) and the
    // chain across, all cut lines of pointage 0.
    EXPECT_NEAR(itemlist_length(cuts), 400 + 2 * std::hypot(50.0f, 10.0f), 1e-2f);
    EXPECT_EQ(count_type(cuts, 261), 1);
    EXPECT_EQ(count_type(cuts, 1), itemlist_count(cuts) - 1);
    int on_bottom = 0;
    for (const zitem* it = cuts; it; it = it->link) {
        EXPECT_EQ(it->pointage, 0);
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        // Counts items with both ends at y = 0. The stub at (30, 0) is gone, but the bottom side
        // stays cut in two, 30 and 70 long.
        on_bottom += std::fabs(s.y) < 1e-3f && std::fabs(e.y) < 1e-3f;
    }
    EXPECT_EQ(on_bottom, 2);
    itemlist_free(&cuts);
    looplist_free(&open);

    // A single outline with a wide gap is all the cut lines there are: it
    // dangles, and so comes back as the only chain.
    cuts = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 3}});
    open = open_chains_separate(1.5875f, &cuts, &many);
    EXPECT_EQ(cuts, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->next, nullptr);
    looplist_free(&open);
}

TEST_F(OutlineLoops, ManyContoursSetTheFlagAndAreReduced)
{
    zitem* cuts = nullptr;
    // One contour more than OUTLINE_CONTOURS_MANY. They stand on a grid of pitch 20 with sides of
    // at most 12, so none touches another.
    for (int i = 0; i < 1401; i++)
        itemlist_concat(polyline(square(static_cast<float>(i % 40) * 20, static_cast<float>(i / 40) * 20,
                                        i < 1300 ? 10.0f : 12.0f)),
                        &cuts);
    bool many = false;
    zloop* open = open_chains_separate(1.5875f, &cuts, &many);
    EXPECT_TRUE(many);
    EXPECT_EQ(open, nullptr);
    // The mark is 10 + 10 = 20 and the bound 20.605, so one pass takes all 1300 squares of size 20
    // and none of the 101 of size 24. A pass is not cut short at OUTLINE_CONTOURS_KEEP, so the
    // count falls from 1401 to 101.
    EXPECT_EQ(itemlist_count(cuts), 101 * 4);   // the 1300 smallest went
    itemlist_free(&cuts);
}

TEST_F(OutlineLoops, SettledLoopsAreClosedMarkedAndReported)
{
    struct Case {
        const char* what;
        std::vector<zcoord_tag> outline;
        std::vector<std::vector<zcoord_tag>> holes, chains;
        // Leftover chains are weighed against 0.02 of the loop length: for the square of perimeter
        // 400 that is 8, so a chain of 30 outside gives 11 and one of 5 gives 0. The dot has a
        // perimeter of 0.08, below 0.1, and gives 10 without a marker.
        int32_t want_status;
        // The marker type changes at 1.5875 + 0.005 = 1.5925: the gap of 1 is marked with type 2,
        // the gap of 3 with type 3.
        int want_type2, want_type3;
        float want_problem_length;
    } cases[] = {
        {"closed, nothing left over", square(0, 0, 100), {}, {{{10, 10}, {20, 20}}}, 0, 0, 0, 0},
        {"a gap of 3", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 3}}, {}, {}, 10, 0, 1, 0},
        {"a gap of 1", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 1}}, {}, {}, 10, 1, 0, 0},
        {"a long chain outside", square(0, 0, 100), {}, {{{200, 0}, {200, 30}}}, 11, 0, 0, 30},
        {"a short chain outside", square(0, 0, 100), {}, {{{200, 0}, {200, 5}}}, 0, 0, 0, 0},
        {"a long chain in a hole", square(0, 0, 100), {square(20, 20, 50)}, {{{30, 30}, {60, 60}}}, 11, 0, 0,
         std::hypot(30.0f, 30.0f)},
        {"a dot of an outline", square(0, 0, 0.02f), {}, {}, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zloop* loops = loop_of(c.outline);
        // Holes and chains go into the same list as the outline. The holes are counter-clockwise
        // like it, so their position inside the outline has to tell them apart.
        for (const auto& h : c.holes)
            looplist_append(loop_of(h), &loops);
        for (const auto& k : c.chains)
            looplist_append(loop_of(k, LOOP_OPEN), &loops);
        int32_t status = 0;
        zitem* problems = outline_loops_settle(1.5875f, 2.8f, &loops, &status);
        EXPECT_EQ(status, c.want_status);
        EXPECT_EQ(count_type(problems, 2), c.want_type2);
        EXPECT_EQ(count_type(problems, 3), c.want_type3);
        float len = 0;
        for (const zitem* it = problems; it; it = it->link)
            if (it->type == 1)
                len += item_length(it);
        EXPECT_NEAR(len, c.want_problem_length, 1e-3f);
        ASSERT_NE(loops, nullptr);
        EXPECT_EQ(loops->next, nullptr);   // the holes are not outlines
        // This holds for the cases with a gap as well, since such a loop is closed by a cut line
        // before it comes back.
        expect_closed(loops);
        itemlist_free(&problems);
        looplist_free(&loops);
    }
}

TEST_F(OutlineLoops, SmallClosingOvershootIsCut)
{
    // The last side runs past the start to 0.006 below it, between the limits 0.003 and 0.01, so
    // it is cut at (0, 0). The second loop overshoots by 0.02 and has to stay as it is.
    zloop* l = loop_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, -0.006f}});
    zloop* wide = loop_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, -0.02f}});
    // Linking the loops lets one call handle both, and the single looplist_free at the end
    // releases both.
    l->next = wide;
    loop_gaps_close_small(l);
    zcoord_tag s{}, e{};
    chain_end_points(l->items, &s, &e);
    EXPECT_LT(std::hypot(s.x - e.x, s.y - e.y), 1e-4f);
    chain_end_points(wide->items, &s, &e);
    EXPECT_NEAR(e.y, -0.02f, 1e-5f);
    looplist_free(&l);
}

}  // namespace

namespace {

// A contour whose start lies on another away from its ends splits that one
// there (the second piece after it); one starting at another's end splits
// nothing. The answer says whether a split was made: a second pass finds
// none, nor does an empty list.
TEST_F(OutlineLoops, ContoursSplitAtEndsSaysWhetherItSplit)
{
    auto contour = [](std::initializer_list<zcoord_tag> pts) {
        zcontour* c = contour_new();
        c->items = nullptr;
        // An initializer_list has no index operator, so the points are copied to a vector to pair
        // each with the next.
        const std::vector<zcoord_tag> v(pts);
        for (size_t i = 0; i + 1 < v.size(); i++)
            itemlist_append(&c->items, line_item(v[i].x, v[i].y, v[i + 1].x, v[i + 1].y));
        contour_box_update(c);
        return c;
    };
    zcontour* list = nullptr;
    contourlist_append(contour({{0, 0}, {10, 0}}), &list);
    contourlist_append(contour({{4, 0}, {4, 5}}), &list);
    // Starts at the end of the first contour, so it must not cause a split; only the contour at x
    // = 4 does, which makes four out of three.
    contourlist_append(contour({{10, 0}, {10, 5}}), &list);
    EXPECT_TRUE(contours_split_at_ends(list));
    // An ASSERT, because the checks below follow list->next without testing it.
    ASSERT_EQ(contourlist_count(list), 4);
    EXPECT_NEAR(item_end_point_val(list->items).x, 4.0f, 1e-4f);
    EXPECT_NEAR(item_start_point_val(list->next->items).x, 4.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(list->next->items).x, 10.0f, 1e-4f);
    // After the split, x = 4 is an end of both pieces, so the same point no longer lies away from
    // the ends of a contour. Repeating the call is therefore harmless.
    EXPECT_FALSE(contours_split_at_ends(list));
    EXPECT_EQ(contourlist_count(list), 4);
    EXPECT_FALSE(contours_split_at_ends(nullptr));
    contourlist_free(&list);
}

}  // namespace
