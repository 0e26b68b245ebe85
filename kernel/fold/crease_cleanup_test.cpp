// Tests of the crease clean-up: collinear crease pieces joined over small
// gaps (and not over a cut), crease ends fitted to the cut lines, and cut
// lines that repeat a crease removed, densely or one by one.

#include "kernel/fold/crease_cleanup.h"

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold/fold_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"

namespace {

class CreaseCleanupTest : public FlatDesignTest {
protected:
    void TearDown() override
    {
        itemlist_free(&cuts_);
        itemlist_free(&creases_);
        itemlist_free(&problems_);
        FlatDesignTest::TearDown();
    }
    static const zgeomline_tag& seg(const zitem* it) { return item_as_line(const_cast<zitem*>(it))->seg; }
    // The 100 x 50 rectangle of cut lines at the origin.
    void box()
    {
        itemlist_append(&cuts_, line_item(0, 0, 100, 0));
        itemlist_append(&cuts_, line_item(100, 0, 100, 50));
        itemlist_append(&cuts_, line_item(100, 50, 0, 50));
        itemlist_append(&cuts_, line_item(0, 50, 0, 0));
    }
    void crease(float x0, float y0, float x1, float y1, int type = 2)
    {
        itemlist_append(&creases_, line_item(x0, y0, x1, y1, type));
    }
    // An arc of the circle about (cx, cy) from angle a0 to angle a1
    // (counter-clockwise when a1 > a0).
    static zitem* arc_item(float cx, float cy, float r, float a0, float a1, int type = 2)
    {
        zitem* it = line_item(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
                              cy + r * std::sin(a1), type);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = a1 - a0;
        s.length = std::fabs(a1 - a0) * r;
        return it;
    }
    // The item is an arc of the circle about (cx, cy) with radius r from
    // angle a0 to angle a1, in either direction.
    static void expect_arc(const zitem* it, float cx, float cy, float r, float a0, float a1)
    {
        const zgeomline_tag& s = seg(it);
        ASSERT_GT(s.radius, 0) << "a line, not an arc";
        EXPECT_NEAR(s.radius, r, 1e-3f);
        EXPECT_NEAR(s.centre.x, cx, 1e-3f);
        EXPECT_NEAR(s.centre.y, cy, 1e-3f);
        EXPECT_NEAR(s.length, std::fabs(a1 - a0) * r, 2e-3f);
        expect_points(it, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1));
    }
    static void expect_points(const zitem* it, float x0, float y0, float x1, float y1)
    {
        const zgeomline_tag& s = seg(it);
        const bool fwd = std::hypot(s.start.x - x0, s.start.y - y0) < 2e-3f && std::hypot(s.end.x - x1, s.end.y - y1) < 2e-3f;
        const bool back = std::hypot(s.start.x - x1, s.start.y - y1) < 2e-3f && std::hypot(s.end.x - x0, s.end.y - y0) < 2e-3f;
        EXPECT_TRUE(fwd || back) << "(" << s.start.x << "," << s.start.y << ")-(" << s.end.x << "," << s.end.y << ")";
    }
    static void expect_ends(const zitem* it, float x0, float y0, float x1, float y1)
    {
        const zgeomline_tag& s = seg(it);
        const bool fwd = std::hypot(s.start.x - x0, s.start.y - y0) < 1e-3f && std::hypot(s.end.x - x1, s.end.y - y1) < 1e-3f;
        const bool back = std::hypot(s.start.x - x1, s.start.y - y1) < 1e-3f && std::hypot(s.end.x - x0, s.end.y - y0) < 1e-3f;
        EXPECT_TRUE(fwd || back) << "(" << s.start.x << "," << s.start.y << ")-(" << s.end.x << "," << s.end.y << ")";
        EXPECT_NEAR(s.length, std::hypot(x1 - x0, y1 - y0), 1e-3f);
    }

    zitem* cuts_ = nullptr;
    zitem* creases_ = nullptr;
    zitem* problems_ = nullptr;
};

TEST_F(CreaseCleanupTest, CollinearPiecesJoinOverSmallClearGaps)
{
    struct Case {
        const char* what;
        float gap;          // between the pieces along y = 20
        bool reversed;      // second piece drawn backwards
        bool cut_across;    // a cut line crosses the gap
        int second_type;
        int want_creases;
        int want_markers;
    } cases[] = {
        {"3 apart", 3, false, false, 2, 1, 0},
        {"3 apart, drawn backwards", 3, true, false, 2, 1, 0},
        {"a cut crosses the gap", 3, false, true, 2, 2, 0},
        {"1 apart: joined with a marker", 1, false, false, 2, 1, 1},
        {"more than 10 apart", 10.5f, false, false, 2, 2, 0},
        {"other line type", 3, false, false, 3, 2, 0},
        {"other line type 1 apart: apart with a marker", 1, false, false, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        crease(10, 20, 40, 20);
        const float x = 40 + c.gap;
        if (c.reversed)
            crease(90, 20, x, 20, c.second_type);
        else
            crease(x, 20, 90, 20, c.second_type);
        if (c.cut_across)
            itemlist_append(&cuts_, line_item(40 + c.gap / 2, 15, 40 + c.gap / 2, 25));
        creases_join_collinear(cuts_, &creases_, 1.5875f, 0.5f, &problems_);
        ASSERT_EQ(itemlist_count(creases_), c.want_creases);
        if (c.want_creases == 1)
            expect_ends(creases_, 10, 20, 90, 20);
        ASSERT_EQ(itemlist_count(problems_), c.want_markers);
        if (c.want_markers) {
            EXPECT_EQ(problems_->type, 4);
            EXPECT_TRUE(item_is_circle(problems_));
        }
    }
}

// Arc creases join along their circle like lines along their carrier.
TEST_F(CreaseCleanupTest, ArcPiecesOfOneCircleJoinOverSmallClearGaps)
{
    const float r = 20, a0 = 0.3f, a1 = 1.2f, a3 = 2.8f;
    struct Case {
        const char* what;
        float gap;         // along the circle
        bool reversed;     // second piece drawn clockwise
        bool cut_across;   // a radial cut line crosses the gap
        float radius2;     // of the second piece's circle
        int want_creases;
        int want_markers;
    } cases[] = {
        {"3 apart", 3, false, false, r, 1, 0},
        {"3 apart, drawn backwards", 3, true, false, r, 1, 0},
        {"a cut crosses the gap", 3, false, true, r, 2, 0},
        {"1 apart: joined with a marker", 1, false, false, r, 1, 1},
        {"more than 10 apart", 10.5f, false, false, r, 2, 0},
        {"another circle", 3, false, false, r + 0.5f, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        itemlist_append(&creases_, arc_item(50, 0, r, a0, a1));
        const float a2 = a1 + c.gap / r;
        itemlist_append(&creases_, c.reversed ? arc_item(50, 0, c.radius2, a3, a2) : arc_item(50, 0, c.radius2, a2, a3));
        if (c.cut_across) {
            const float m = 0.5f * (a1 + a2);
            itemlist_append(&cuts_, line_item(50 + 15 * std::cos(m), 15 * std::sin(m), 50 + 25 * std::cos(m), 25 * std::sin(m)));
        }
        creases_join_collinear(cuts_, &creases_, 1.5875f, 0.5f, &problems_);
        ASSERT_EQ(itemlist_count(creases_), c.want_creases);
        if (c.want_creases == 1)
            expect_arc(creases_, 50, 0, r, a0, a3);
        EXPECT_EQ(itemlist_count(problems_), c.want_markers);
    }
}

TEST_F(CreaseCleanupTest, LineLyingInTheGapBecomesType14)
{
    // The gap piece runs from 39.995 to 41.005: a line in the gap must lie
    // within it; one reaching 0.002 past its start is no gap line, and the
    // gap, shorter than the fixed gap, gets its marker instead.
    struct Case {
        float x0;
        int want_type;
        int want_markers;
    } cases[] = {{40, 14, 0}, {39.997f, 14, 0}, {39.993f, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        TearDown();
        SetUp();
        crease(10, 20, 40, 20);
        crease(41, 20, 90, 20);
        itemlist_append(&cuts_, line_item(c.x0, 20, 41, 20, 5));
        creases_join_collinear(cuts_, &creases_, 1.5875f, 0.5f, &problems_);
        EXPECT_EQ(itemlist_count(creases_), 1);
        EXPECT_EQ(cuts_->type, c.want_type);
        EXPECT_EQ(itemlist_count(problems_), c.want_markers);
    }
}

TEST_F(CreaseCleanupTest, CreaseEndsMeetTheCutLines)
{
    box();
    crease(30, 0.5f, 30, 49.5f);    // short at both ends: lengthened
    crease(60, -0.2f, 60, 50.2f);    // a little past the cuts: trimmed
    crease(70, -1, 70, 51);          // far past them: kept whole
    crease(90, 0.01f, 90, 50);       // within 0.02 of the cut: onto it
    crease(45, 10, 45, 40);          // reaches no cut
    crease(0.015f, 25, 99.99f, 25);  // horizontal, ends all but on the sides
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    const zitem* c = creases_;
    expect_ends(c, 30, 0, 30, 50);
    EXPECT_EQ(c->pointage, 2);
    c = c->link;
    expect_ends(c, 60, 0, 60, 50);
    c = c->link;
    expect_ends(c, 70, -1, 70, 51);
    c = c->link;
    expect_ends(c, 90, 0, 90, 50);
    c = c->link;
    expect_ends(c, 45, 10, 45, 40);
    EXPECT_EQ(c->pointage, CREASE_LOOSE_POINTAGE);
    EXPECT_EQ(c->type, 0);   // loose, though no contour list takes its copy
    c = c->link;
    expect_ends(c, 0, 25, 100, 25);
}

// An arc crease is lengthened or cut along its own circle onto the cut line
// it meets, within half its radius when that is less than the extension.
TEST_F(CreaseCleanupTest, ArcCreaseEndsMeetTheCutLinesAlongTheirCircle)
{
    const float pi = 3.14159265f;
    box();
    // Half circles standing on the bottom cut, their ends 1.2 above it
    // (radius 20 and 2) or 0.2 below it.
    const float up20 = std::asin(1.2f / 20), down20 = std::asin(0.2f / 20), up2 = std::asin(1.2f / 2);
    itemlist_append(&creases_, arc_item(30, 0, 20, up20, pi - up20));
    itemlist_append(&creases_, arc_item(75, 0, 20, pi + down20, -down20));   // drawn clockwise
    itemlist_append(&creases_, arc_item(90, 0, 2, up2, pi - up2));
    itemlist_append(&creases_, arc_item(50, 25, 10, 0, 2 * pi));   // a full circle inside
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    const zitem* c = creases_;
    expect_arc(c, 30, 0, 20, 0, pi);
    EXPECT_EQ(c->pointage, 2);
    c = c->link;
    expect_arc(c, 75, 0, 20, 0, pi);
    c = c->link;
    // 1.2 along its circle is more than half its radius: it meets no cut.
    expect_arc(c, 90, 0, 2, up2, pi - up2);
    EXPECT_EQ(c->pointage, CREASE_LOOSE_POINTAGE);
    c = c->link;
    EXPECT_TRUE(item_is_circle(c));
    EXPECT_EQ(c->pointage, CREASE_LOOSE_POINTAGE);
}

// A crease meeting no cut line leaves the creases (line type 0, pointage
// 257) and its copy (pointage 6) joins the contour list, unless one of its
// ends lies within 0.1 of a contour; a crease of type 206 stays as it is.
TEST_F(CreaseCleanupTest, LooseCreasesJoinTheContoursUnlessTheyEndOnOne)
{
    box();
    zcontour* contours = contour_new();
    contours->items = line_item(10, 20, 20, 20, 1);
    item_extent(contours->items, &contours->box);
    crease(15, 20.09f, 15, 40);   // ends 0.09 above the contour
    crease(25, 20.2f, 25, 40);    // 0.2 above it
    crease(35, 10, 35, 40, 206);
    const int pointage206 = creases_->link->link->pointage;
    crease_ends_adjust(cuts_, 1.5875f, &creases_, &contours);
    const zitem* c = creases_;
    EXPECT_EQ(c->type, 2);
    EXPECT_EQ(c->pointage, CREASE_LOOSE_POINTAGE);
    c = c->link;
    EXPECT_EQ(c->type, 0);
    EXPECT_EQ(c->pointage, CREASE_LOOSE_POINTAGE);
    c = c->link;
    EXPECT_EQ(c->type, 206);
    EXPECT_EQ(c->pointage, pointage206);
    ASSERT_NE(contours->next, nullptr);
    EXPECT_EQ(contours->next->next, nullptr);
    ASSERT_NE(contours->next->items, nullptr);
    EXPECT_EQ(contours->next->items->pointage, 6);
    expect_ends(contours->next->items, 25, 20.2f, 25, 40);
    contourlist_free(&contours);
}

TEST_F(CreaseCleanupTest, EndOfACreaseContinuedByAnotherStays)
{
    box();
    crease(30, 0.5f, 30, 20);
    crease(30, 20, 30, 49.5f);
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    expect_ends(creases_, 30, 0, 30, 20);
    expect_ends(creases_->link, 30, 20, 30, 50);
}

TEST_F(CreaseCleanupTest, DenseCutsOnALongCreaseAreRemovedKeepingCutTypes)
{
    for (int n : {20, 21}) {
        SCOPED_TRACE(n);
        TearDown();
        SetUp();
        crease(0, 0, 100, 0);
        for (int i = 0; i < n; i++)
            itemlist_append(&cuts_, line_item(i * 4.0f, 0, i * 4.0f + 2, 0));
        itemlist_append(&cuts_, line_item(0, 10, 100, 10, 1));
        itemlist_append(&cuts_, line_item(0, 20, 100, 20, 261));
        itemlist_append(&cuts_, line_item(0, 30, 100, 30, 5));
        dense_cuts_on_creases_remove(creases_, &cuts_);
        if (n == 20) {
            EXPECT_EQ(itemlist_count(cuts_), n + 3);   // untouched
            continue;
        }
        ASSERT_EQ(itemlist_count(cuts_), 2);
        EXPECT_EQ(cuts_->type, 1);
        EXPECT_EQ(cuts_->link->type, 261);
    }
}

// A piece whose end lies 0.004 past the crease's end and 0.004 beside it
// (0.0057 away) is counted by its mid point but not marked.
TEST_F(CreaseCleanupTest, DenseCutsAreMarkedOnlyWhenBothEndsLieOnTheCrease)
{
    crease(0, 0, 100, 0);
    for (int i = 0; i < 21; i++)
        itemlist_append(&cuts_, line_item(i * 4.0f, 0, i * 4.0f + 2, 0));
    itemlist_append(&cuts_, line_item(98, 0, 100.004f, 0.004f));
    dense_cuts_on_creases_remove(creases_, &cuts_);
    ASSERT_EQ(itemlist_count(cuts_), 1);
    EXPECT_NEAR(seg(cuts_).start.x, 98, 1e-4f);
}

TEST_F(CreaseCleanupTest, DenseCutsOnALongArcCreaseAreRemoved)
{
    for (int n : {20, 21}) {
        SCOPED_TRACE(n);
        TearDown();
        SetUp();
        itemlist_append(&creases_, arc_item(50, 0, 20, 0, 3.1f));
        for (int i = 0; i < n; i++)
            itemlist_append(&cuts_, arc_item(50, 0, 20, i * 0.14f, i * 0.14f + 0.07f, 1));
        itemlist_append(&cuts_, line_item(0, 30, 100, 30, 1));
        dense_cuts_on_creases_remove(creases_, &cuts_);
        EXPECT_EQ(itemlist_count(cuts_), n == 20 ? n + 1 : 1);
    }
}

TEST_F(CreaseCleanupTest, CutsAlongAFoldGoUnlessTheyMeetAnotherCut)
{
    box();
    crease(0, 25, 100, 25);
    itemlist_append(&cuts_, line_item(10, 25.1f, 20, 25.1f));       // loose along the fold: goes
    itemlist_append(&cuts_, line_item(30, 25.05f, 40, 25.15f));     // far end meets the cut below: stays
    itemlist_append(&cuts_, line_item(40, 25.15f, 40, 30));
    itemlist_append(&cuts_, line_item(60, 25.1f, 60.1f, 25.3f));     // across the fold: stays
    itemlist_append(&cuts_, line_item(70, 25.5f, 80, 25.5f));       // too far from it: stays
    itemlist_append(&cuts_, line_item(82, 25, 90, 25, 261));        // type 261 on it: goes
    cuts_on_folds_remove(creases_, &cuts_);
    EXPECT_EQ(itemlist_count(cuts_), 4 + 4);
    for (const zitem* k = cuts_; k; k = k->link) {
        const zgeomline_tag& s = seg(k);
        EXPECT_FALSE(s.start.x == 10 && s.end.x == 20);
        EXPECT_FALSE(s.start.x == 82);
    }
}

// "Within 0.2 of the fold" is the distance to the fold: an end 0.15 past
// the fold's end and 0.15 beside it lies 0.212 away, so its cut stays; one
// 0.1 past and 0.15 beside (0.18 away) goes.
TEST_F(CreaseCleanupTest, CutsPastAFoldsEndAreMeasuredFromItsEndPoint)
{
    crease(20, 25, 80, 25);
    itemlist_append(&cuts_, line_item(70, 25.1f, 80.15f, 25.15f));   // stays
    itemlist_append(&cuts_, line_item(30, 25.1f, 19.9f, 25.15f));    // goes
    cuts_on_folds_remove(creases_, &cuts_);
    ASSERT_EQ(itemlist_count(cuts_), 1);
    EXPECT_NEAR(seg(cuts_).start.x, 70, 1e-4f);
}

TEST_F(CreaseCleanupTest, CutMeetingOnlyACutThatGoesAlongTheFoldGoesToo)
{
    // Two cuts along the fold end to end: the second's far end (30, 25.15)
    // meets nothing, so it goes; then the first's far end (20, 25.1) meets
    // nothing either, and it goes as well, whichever is met first.
    for (bool first_listed_first : {true, false}) {
        SCOPED_TRACE(first_listed_first);
        itemlist_free(&cuts_);
        itemlist_free(&creases_);
        box();
        crease(0, 25, 100, 25);
        zitem* a = line_item(10, 25.05f, 20, 25.1f);
        zitem* b = line_item(20, 25.1f, 30, 25.15f);
        itemlist_append(&cuts_, first_listed_first ? a : b);
        itemlist_append(&cuts_, first_listed_first ? b : a);
        cuts_on_folds_remove(creases_, &cuts_);
        EXPECT_EQ(itemlist_count(cuts_), 4);
    }
}

TEST_F(CreaseCleanupTest, CutsAlongAnArcFoldGoLikeThoseAlongAStraightOne)
{
    itemlist_append(&creases_, arc_item(50, 0, 20, 0, 3.1f));
    itemlist_append(&cuts_, arc_item(50, 0, 20.1f, 1.0f, 1.3f, 1));   // loose along the fold: goes
    itemlist_append(&cuts_, line_item(50 + 19.9f * std::cos(2.0f), 19.9f * std::sin(2.0f), 50 + 30 * std::cos(2.0f),
                                      30 * std::sin(2.0f)));              // across the fold: stays
    cuts_on_folds_remove(creases_, &cuts_);
    ASSERT_EQ(itemlist_count(cuts_), 1);
    EXPECT_LT(seg(cuts_).radius, 0);
}

TEST_F(CreaseCleanupTest, SizeToleranceAndCrossingTest)
{
    box();
    EXPECT_NEAR(section_size_tolerance(cuts_), 1.4f, 1e-5f);
    EXPECT_EQ(section_size_tolerance(nullptr), 0.0f);
    // A crossing counts from -0.02 along the piece up to 0.02 short of its
    // end: a piece starting on the bottom side crosses it, one ending on it
    // does not.
    struct Case {
        zcoord_tag a, b;
        bool want;
    } cases[] = {
        {{50, -10}, {50, 10}, true},
        {{50, 0}, {50, 10}, true},
        {{50, 0.004f}, {50, 10}, true},    // within the intersection tolerance before the start
        {{50, -0.015f}, {50, 10}, true},
        {{50, 10}, {50, 0}, false},
        {{50, 10}, {50, -0.01f}, false},
        {{50, 10}, {50, -0.03f}, true},
        {{50, 10}, {50, 10.001f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.y << " to " << c.b.y);
        EXPECT_EQ(segment_crosses_section(c.a, c.b, cuts_), c.want);
    }
}

TEST_F(CreaseCleanupTest, CutStoppingShortOfACreaseEndIsLengthenedOntoIt)
{
    // The bottom cut ends 1 short of the crease's foot; the crease ends on it.
    itemlist_append(&cuts_, line_item(0, 0, 29, 0));
    itemlist_append(&cuts_, line_item(30, 50, 0, 50));
    crease(30, 0, 30, 50);
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    expect_ends(creases_, 30, 0, 30, 50);
    expect_ends(cuts_, 0, 0, 30, 0);
    EXPECT_EQ(creases_->pointage, 2);
}

}  // namespace

namespace {

// A cut line running on from a crease's carrier without crossing it bounds
// that end as a crossing would: the crease is drawn 1 short of the cut
// before it and reaches it; one running on past its end is met there.
TEST_F(CreaseCleanupTest, CutRunningOnFromACreaseBoundsItsEnd)
{
    itemlist_append(&cuts_, line_item(100, 0, 100, 50));
    itemlist_append(&cuts_, line_item(-10, 25, -1, 25));
    crease(0, 25, 100, 25);
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    expect_ends(creases_, -1, 25, 100, 25);

    itemlist_free(&cuts_);
    itemlist_free(&creases_);
    itemlist_append(&cuts_, line_item(0, 0, 0, 50));
    itemlist_append(&cuts_, line_item(101, 25, 110, 25));
    crease(0, 25, 100, 25);
    crease_ends_adjust(cuts_, 1.5875f, &creases_);
    expect_ends(creases_, 0, 25, 101, 25);
}

}  // namespace

namespace {

// A crease stopping 1 short of where a cut line stopping 1 short would meet
// it: the cut line is lengthened onto the crossing; the crease reaches it
// too unless something lies across the piece between them (here a line of
// type 14), and then the start stays where it is.
TEST_F(CreaseCleanupTest, CreaseReachesACrossingBeyondItsEndUnlessSomethingLiesBetween)
{
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        itemlist_free(&cuts_);
        itemlist_free(&creases_);
        itemlist_append(&cuts_, line_item(0, 0, 29, 0));
        itemlist_append(&cuts_, line_item(0, 50, 60, 50));
        if (blocked)
            itemlist_append(&cuts_, line_item(25, 0.5f, 35, 0.5f, 14));
        crease(30, 1, 30, 50);
        crease_ends_adjust(cuts_, 1.5875f, &creases_);
        expect_ends(cuts_, 0, 0, 30, 0);
        if (blocked)
            expect_ends(creases_, 30, 1, 30, 50);
        else
            expect_ends(creases_, 30, 0, 30, 50);
    }
}

// A cut drawn twice along a fold is one cut: its copy is not another cut
// line for its far end to meet, so both copies go, as a copy lying within
// the other does; a cut meeting a cut across the fold stays.
TEST_F(CreaseCleanupTest, CutDrawnTwiceAlongAFoldGoesWithItsCopy)
{
    struct Case {
        const char* what;
        float x0, x1;   // of the second cut along the fold
        bool across;    // a cut across the fold at x = 30
        int want;       // cut lines left beside the box's four
    } cases[] = {
        {"drawn twice", 30, 60, false, 0},
        {"drawn twice backwards", 60, 30, false, 0},
        {"a piece of it drawn again", 40, 50, false, 0},
        {"drawn twice, meeting a cut across", 30, 60, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        itemlist_free(&cuts_);
        itemlist_free(&creases_);
        box();
        crease(0, 25, 100, 25);
        itemlist_append(&cuts_, line_item(30, 25, 60, 25));
        itemlist_append(&cuts_, line_item(c.x0, 25, c.x1, 25));
        if (c.across)
            itemlist_append(&cuts_, line_item(30, 20, 30, 30));
        cuts_on_folds_remove(creases_, &cuts_);
        EXPECT_EQ(itemlist_count(cuts_), 4 + c.want);
    }
}

}  // namespace
