// Inner polygon repairs, notch insertion, and the loops of a face: slot
// creases, vertex snapping and repeated loops.

#include "kernel/fold3d/inner_polygon.h"

#include <string>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/face_loops.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

using InnerPolygonTest = FaceContoursTest;

zitem* arc_item(zcoord_tag s, zcoord_tag e, zcoord_tag c, float sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 14;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = s;
    g.end = e;
    g.centre = c;
    g.radius = std::hypot(s.x - c.x, s.y - c.y);
    g.sweep = sweep;
    g.length = std::fabs(sweep) * g.radius;
    return it;
}

TEST_F(InnerPolygonTest, GapsSpikesAndBacktracks)
{
    // After a cut item, a gap wider than the way to the successor's end
    // drops the successor: a gap of 0.004 is no gap, one of 0.006 is.
    for (float gap : {0.004f, 0.006f}) {
        zitem* chain = line_item(0, 0, 10, 0, 1);
        itemlist_append(&chain, line_item(10 + gap, 0, 10.002f, 0.001f, 1));
        itemlist_append(&chain, line_item(10.002f, 0.001f, 10, 10, 1));
        itemlist_append(&chain, line_item(10, 10, 0, 10, 1));
        itemlist_append(&chain, line_item(0, 10, 0, 0, 1));
        chain_repair_gaps(&chain);
        EXPECT_EQ(itemlist_count(chain), gap < 0.005f ? 5 : 4) << gap;
        itemlist_free(&chain);
    }
    // A spike of an arc out and back of 0.8 collapses; of 1.2 it stays.
    for (float len : {0.8f, 1.2f}) {
        const float r = 2 * len / geom_pi;
        zitem* chain = line_item(0, 0, 10, 0, 14);
        itemlist_append(&chain, arc_item({10, 0}, {10 + r, -r}, {10 + r, 0}, geom_half_pi));
        itemlist_append(&chain, arc_item({10 + r, -r}, {10, 0}, {10 + r, 0}, -geom_half_pi));
        itemlist_append(&chain, line_item(10, 0, 10, 10, 14));
        EXPECT_EQ(chain_repair_spikes(&chain), len < 1.0f) << len;
        EXPECT_EQ(itemlist_count(chain), len < 1.0f ? 2 : 4) << len;
        itemlist_free(&chain);
    }
    // Collinear items that run on and come back: the line ends where the
    // chain turns back.
    zitem* chain = line_item(0, 0, 10, 0, 14);
    itemlist_append(&chain, line_item(10, 0, 12, 0, 14));
    itemlist_append(&chain, line_item(12, 0, 7, 0, 14));
    itemlist_append(&chain, line_item(7, 0, 7, 5, 1));
    EXPECT_TRUE(chain_repair_spikes(&chain));
    ASSERT_EQ(itemlist_count(chain), 2);
    EXPECT_NEAR(item_end_point_val(chain).x, 7.0f, 1e-5);
    itemlist_free(&chain);
}

TEST_F(InnerPolygonTest, NotchesInsertedWhereTheirEndsFit)
{
    for (float apart : {0.022f, 0.03f}) {
        zitem* polygon = rect(0, 0, 10, 10);
        // A notch whose ends lie 0.01 off the bottom edge, apart as given.
        zitem* notch = line_item(5, -0.01f, 5 + apart / 2, -0.5f, 1);
        itemlist_append(&notch, line_item(5 + apart / 2, -0.5f, 5 + apart, -0.01f, 1));
        zcontour* notches = contour_new();
        notches->items = notch;
        zitem* cut = polygon_insert_notches(notches, &polygon);
        EXPECT_EQ(cut, nullptr);
        const bool inserted = apart < 0.025f;
        EXPECT_EQ(itemlist_count(polygon) > 5, inserted) << apart;
        if (inserted) {
            int notch_items = 0;
            for (const zitem* it = polygon; it; it = it->link)
                notch_items += it->type == 102;
            EXPECT_EQ(notch_items, 4);
        }
        contourlist_free(&notches);
        itemlist_free(&polygon);
    }
}

TEST_F(InnerPolygonTest, OutlineStretchReplacedOnlyWhenLengthsAgree)
{
    for (float bulge : {0.1f, 0.7f}) {
        zitem* outline = rect(0, 0, 10, 10);
        // A joint from (10, 2) to (10, 3) against the outline stretch between.
        zitem* joint = line_item(10, 2, 10 + bulge, 2.5f, 1);
        itemlist_append(&joint, line_item(10 + bulge, 2.5f, 10, 3, 1));
        outline_replace_stretch(joint, &outline);
        const float grown = itemlist_length(joint) - 1.0f;
        EXPECT_NEAR(itemlist_length(outline), grown <= 0.3f ? 40 + grown : 40, 1e-4) << bulge;
        itemlist_free(&joint);
        itemlist_free(&outline);
    }
}

TEST_F(InnerPolygonTest, SlotCreaseGetsABandOnItsLeft)
{
    // Board of caliper 0.8 in solid board: a flat crease 1.2 wide.
    design_->caliper = 0.8f;
    zloop* loops = nullptr;
    zloop* slot = nullptr;
    loop_new(&slot);
    slot->items = line_item(0, 0, 10, 0, 2);
    itemlist_append(&slot->items, line_item(10, 0, 10, -1, 1));
    itemlist_append(&slot->items, line_item(10, -1, 0, -1, 1));
    itemlist_append(&slot->items, line_item(0, -1, 0, 0, 1));
    looplist_append(slot, &loops);
    zcontour* bands = slot_crease_contours(design_, &loops);
    ASSERT_EQ(contourlist_count(bands), 3);
    EXPECT_EQ(count_role(bands, 2), 1);
    EXPECT_EQ(count_role(bands, 1), 2);
    EXPECT_NEAR(area_sum(bands), 10 * 1.2, 1e-3);
    for (const zcontour* c = bands; c; c = c->next)
        EXPECT_GT(path_signed_area(c->items), 0.0) << "band on the left, counter-clockwise";
    // The crease is cut 0.3 from both ends in the new loop.
    ASSERT_EQ(looplist_count(loops), 2);
    const zitem* e = loops->next->items;
    EXPECT_NEAR(item_length(e), 0.3f, 1e-5);
    EXPECT_NEAR(item_length(e->link), 9.4f, 1e-5);
    EXPECT_EQ(loops->next->kind, LOOP_OPEN);

    // Two fold lines in a loop: no band.
    zloop* two = nullptr;
    loop_new(&two);
    two->items = rect(20, 0, 5, 5, 2);
    zloop* list = two;
    zcontour* none = slot_crease_contours(design_, &list);
    EXPECT_EQ(none, nullptr);
    looplist_free(&list);

    // A loop vertex 0.008 from a contour vertex moves onto it; 0.012 away not.
    for (float off : {0.008f, 0.012f}) {
        zloop* near = nullptr;
        loop_new(&near);
        near->items = line_item(-5, 5, 0, off, 1);
        itemlist_append(&near->items, line_item(0, off, -5, -5, 1));
        loops_snap_to_contours(bands, near);
        EXPECT_NEAR(item_end_point_val(near->items).y, off < 0.01f ? 0.0f : off, 1e-6) << off;
        EXPECT_NEAR(item_start_point_val(near->items->link).y, off < 0.01f ? 0.0f : off, 1e-6) << off;
        looplist_free(&near);
    }
    contourlist_free(&bands);
    looplist_free(&loops);
}

TEST_F(InnerPolygonTest, RepeatedLoopsKeepTheOneWithMoreFoldLength)
{
    struct Case {
        int type_a, type_b;
        bool keep_first;
    };
    const Case cases[] = {{1, 2, false}, {2, 1, true}, {1, 1, true}};
    for (const Case& c : cases) {
        zloop* list = nullptr;
        zloop* a = nullptr;
        zloop* b = nullptr;
        loop_new(&a);
        loop_new(&b);
        a->items = rect(0, 0, 5, 5, c.type_a);
        b->items = rect(0, 0, 5, 5, c.type_b);
        looplist_append(a, &list);
        looplist_append(b, &list);
        looplist_drop_duplicates(&list);
        ASSERT_EQ(looplist_count(list), 1);
        EXPECT_EQ(list == a, c.keep_first);
        looplist_free(&list);
    }
}

TEST_F(InnerPolygonTest, ShortJointsOfASideContourNotchTheOutline)
{
    // A side contour whose joint line s runs from (5, 1) down to the
    // outline at (5, 0), between a side line and a cut line: with joint
    // lengths between x - 0.005 and 2x the outline detours up to s's far end
    // and back to the point 0.02 along it.
    struct row {
        float x;
        bool mirrored;   // cut line before the joint, side line after it
        bool notch;
    };
    const row rows[] = {{0.8f, false, true}, {1.004f, false, true}, {1.006f, false, false},
                        {0.5f, false, false}, {0.8f, true, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + (r.mirrored ? " mirrored" : ""));
        zitem* outline = rect(0, 0, 20, 10);
        zcontour* c = contour_new();
        if (!r.mirrored) {
            itemlist_append(&c->items, line_item(4, 1, 5, 1, 0));
            itemlist_append(&c->items, line_item(5, 1, 5, 0, 14));
            itemlist_append(&c->items, line_item(5, 0, 4, 0, 1));
            itemlist_append(&c->items, line_item(4, 0, 4, 1, 0));
        } else {
            itemlist_append(&c->items, line_item(6, 0, 5, 0, 1));
            itemlist_append(&c->items, line_item(5, 0, 5, 1, 14));
            itemlist_append(&c->items, line_item(5, 1, 6, 1, 0));
            itemlist_append(&c->items, line_item(6, 1, 6, 0, 0));
        }
        contour_notch_short_joints(r.x, c, &outline);
        int notch_items = 0;
        for (const zitem* it = outline; it; it = it->link)
            notch_items += it->type == 102;
        EXPECT_EQ(notch_items, r.notch ? 2 : 0);
        EXPECT_EQ(itemlist_count(outline), r.notch ? 7 : 4);
        // The contour's joint now meets its cut line at the outline point
        // 0.02 beside (5, 0).
        const zitem* s_item = c->items->link;
        const zcoord_tag at = r.mirrored ? item_start_point_val(s_item) : item_end_point_val(s_item);
        EXPECT_NEAR(at.x, r.notch ? (r.mirrored ? 4.98f : 5.02f) : 5.0f, 1e-4);
        EXPECT_NEAR(at.y, 0, 1e-4);
        EXPECT_NEAR(path_signed_area(outline), 200 - (r.notch ? 0.01 : 0.0), 1e-4);
        contourlist_free(&c);
        itemlist_free(&outline);
    }
}

// A 10 x 10 face with one crease run along its bottom: band edge (0, 1) to
// (10, 1), joints (10, 0)-(10, 1) and (0, 1)-(0, 0) that are joint lines,
// the cut stretch round the other three sides. The reversed joints double
// back along the cut items; the back-track repair leaves the rectangle
// (0, 1), (10, 1), (10, 10), (0, 10) and the outline as it was.
TEST_F(InnerPolygonTest, TheInnerPolygonRunsAlongTheBandAndTheCutStretch)
{
    zedgerun run{};
    run.fold_items = line_item(0, 0, 10, 0, 2);
    run.band_ext = line_item(0, 1, 10, 1, 14);
    run.joint_end = line_item(10, 0, 10, 1, 14);
    run.joint_next = line_item(0, 1, 0, 0, 14);
    itemlist_append(&run.cut_items, line_item(10, 0, 10, 10, 1));
    itemlist_append(&run.cut_items, line_item(10, 10, 0, 10, 1));
    itemlist_append(&run.cut_items, line_item(0, 10, 0, 0, 1));
    zitem* outline = rect(0, 0, 10, 10);
    zitem* inner = inner_outline_build(&run, 1, &outline, nullptr, 0.5f, false);
    ASSERT_EQ(itemlist_count(inner), 4);
    EXPECT_NEAR(path_signed_area(inner), 90.0, 1e-4);
    const float corners[4][2] = {{0, 1}, {10, 1}, {10, 10}, {0, 10}};
    int k = 0;
    for (const zitem* it = inner; it; it = it->link, ++k) {
        EXPECT_NEAR(item_start_point_val(it).x, corners[k][0], 1e-5);
        EXPECT_NEAR(item_start_point_val(it).y, corners[k][1], 1e-5);
        EXPECT_EQ(it->pointage, 0);
    }
    EXPECT_EQ(itemlist_count(outline), 4);
    itemlist_free(&inner);
    itemlist_free(&outline);
    edgeruns_free_lists(&run, 1);
}

// Joint lines (0, 0)-(2, 0)-(4, 0) followed by a cut line to (5, 0) and an
// item r starting at (5, dy): with r's start within 0.005 of their line the
// joints become one line to r's start and the cut line goes.
TEST_F(InnerPolygonTest, JointRunsMergeOverACutLineUpToTheNextItem)
{
    for (float dy : {0.0f, 0.004f, 0.006f}) {
        SCOPED_TRACE(std::to_string(dy));
        zitem* chain = line_item(0, 0, 2, 0, 14);
        itemlist_append(&chain, line_item(2, 0, 4, 0, 14));
        itemlist_append(&chain, line_item(4, 0, 5, 0, 1));
        itemlist_append(&chain, line_item(5, dy, 5, 5, 1));
        itemlist_append(&chain, line_item(5, 5, 0, 0, 1));
        chain_merge_joint_runs(chain);
        const bool merged = dy < 0.005f;
        ASSERT_EQ(itemlist_count(chain), merged ? 3 : 5);
        if (merged) {
            EXPECT_EQ(chain->type, 14);
            EXPECT_NEAR(item_end_point_val(chain).x, 5.0f, 1e-5);
            EXPECT_NEAR(item_end_point_val(chain).y, dy, 1e-6);
            EXPECT_NEAR(item_start_point_val(chain->link).y, dy, 1e-6);
        }
        itemlist_free(&chain);
    }
}

// A back-track (0, 0)-(10, 0)-(12, 0)-(7, 0) followed by an item starting
// off the line: the line ends at (7, 0), and a straight piece of its type
// bridges to the next start when that lies less than 1.3 x 5 away.
TEST_F(InnerPolygonTest, ABackTrackIsBridgedToANearNextItem)
{
    for (float up : {0.5f, 6.4f, 6.6f}) {
        SCOPED_TRACE(std::to_string(up));
        zitem* chain = line_item(0, 0, 10, 0, 14);
        itemlist_append(&chain, line_item(10, 0, 12, 0, 14));
        itemlist_append(&chain, line_item(12, 0, 7, 0, 14));
        itemlist_append(&chain, line_item(7, up, 0, up, 1));
        EXPECT_TRUE(chain_repair_spikes(&chain));
        const bool bridged = up < 6.5f;
        ASSERT_EQ(itemlist_count(chain), bridged ? 3 : 2);
        EXPECT_NEAR(item_end_point_val(chain).x, 7.0f, 1e-5);
        if (bridged) {
            const zitem* b = chain->link;
            EXPECT_EQ(b->type, 14);
            EXPECT_NEAR(item_start_point_val(b).x, 7.0f, 1e-5);
            EXPECT_NEAR(item_end_point_val(b).y, up, 1e-5);
        }
        itemlist_free(&chain);
    }
}

// Joint lines (0, 0)-(2, 0)-(4, 0) running straight on, and (4, 0)-(4, 1)
// turning: the notch item of the outline under (2, 0) is split there, the
// cut item under (4, 0) is not, and every notch item becomes a cut item.
TEST_F(InnerPolygonTest, StraightJointsSplitNotchItemsWhichThenBecomeCutItems)
{
    zcontour* c = contour_new();
    itemlist_append(&c->items, line_item(0, 0, 2, 0, 14));
    itemlist_append(&c->items, line_item(2, 0, 4, 0, 14));
    itemlist_append(&c->items, line_item(4, 0, 4, 1, 14));
    itemlist_append(&c->items, line_item(4, 1, 0, 0, 0));
    zitem* outline = line_item(-1, 0, 3, 0, 102);
    itemlist_append(&outline, line_item(3, 0, 6, 0, 1));
    itemlist_append(&outline, line_item(6, 0, -1, 0, 102));
    outline_split_at_straight_joints(c, &outline);
    ASSERT_EQ(itemlist_count(outline), 4);
    EXPECT_NEAR(item_end_point_val(outline).x, 2.0f, 1e-5);
    for (const zitem* it = outline; it; it = it->link)
        EXPECT_EQ(it->type, 1);
    // Contour vertices inside an outline item split it, (0, 0) and (4, 0);
    // (2, 0) is already an end, (4, 1) lies off the outline.
    outline_split_at_contour_vertices(c, outline);
    ASSERT_EQ(itemlist_count(outline), 6);
    const float ends[6] = {0, 2, 3, 4, 6, -1};
    int k = 0;
    for (const zitem* it = outline; it; it = it->link, ++k)
        EXPECT_NEAR(item_end_point_val(it).x, ends[k], 1e-5);
    contourlist_free(&c);
    itemlist_free(&outline);
}

// Three loops with the box 0..5 x 0..5: a of cut lines, b of creases with
// its left side in two at (0, 2.5), c of cut lines with its left side bent in
// to (1, 2.5). Every pair counts, a loop marked already included: b's fold
// length marks a; a's corners lie on c and c's fold length is not larger,
// so c is marked too; b's vertex (0, 2.5) lies off c. Only b stays.
TEST_F(InnerPolygonTest, EveryPairOfRepeatedLoopsIsCompared)
{
    zloop* list = nullptr;
    zloop* a = nullptr;
    zloop* b = nullptr;
    zloop* c = nullptr;
    loop_new(&a);
    loop_new(&b);
    loop_new(&c);
    a->items = rect(0, 0, 5, 5, 1);
    itemlist_append(&b->items, line_item(0, 0, 5, 0, 2));
    itemlist_append(&b->items, line_item(5, 0, 5, 5, 2));
    itemlist_append(&b->items, line_item(5, 5, 0, 5, 2));
    itemlist_append(&b->items, line_item(0, 5, 0, 2.5f, 2));
    itemlist_append(&b->items, line_item(0, 2.5f, 0, 0, 2));
    itemlist_append(&c->items, line_item(0, 0, 5, 0, 1));
    itemlist_append(&c->items, line_item(5, 0, 5, 5, 1));
    itemlist_append(&c->items, line_item(5, 5, 0, 5, 1));
    itemlist_append(&c->items, line_item(0, 5, 1, 2.5f, 1));
    itemlist_append(&c->items, line_item(1, 2.5f, 0, 0, 1));
    looplist_append(a, &list);
    looplist_append(b, &list);
    looplist_append(c, &list);
    looplist_drop_duplicates(&list);
    ASSERT_EQ(looplist_count(list), 1);
    EXPECT_EQ(list, b);
    looplist_free(&list);
}

// A slot crease running right to left gets its band on its left, below it.
TEST_F(InnerPolygonTest, ASlotCreaseRunningLeftwardsGetsItsBandBelow)
{
    design_->caliper = 0.8f;
    zloop* loops = nullptr;
    zloop* slot = nullptr;
    loop_new(&slot);
    slot->items = line_item(10, 0, 0, 0, 2);
    itemlist_append(&slot->items, line_item(0, 0, 0, 1, 1));
    itemlist_append(&slot->items, line_item(0, 1, 10, 1, 1));
    itemlist_append(&slot->items, line_item(10, 1, 10, 0, 1));
    looplist_append(slot, &loops);
    zcontour* bands = slot_crease_contours(design_, &loops);
    ASSERT_EQ(contourlist_count(bands), 3);
    EXPECT_EQ(bands->kind, 2);
    EXPECT_NEAR(area_sum(bands), 12.0, 1e-3);
    for (const zcontour* c = bands; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            EXPECT_LE(item_start_point_val(it).y, 1e-5f);
    // The quad: B' (0, -1.2), A' (10, -1.2), c (9.7, 0), d (0.3, 0).
    const zcoord_tag quad[4] = {{0, -1.2f}, {10, -1.2f}, {9.7f, 0}, {0.3f, 0}};
    for (const zcoord_tag& v : quad) {
        bool found = false;
        for (const zitem* it = bands->items; it; it = it->link)
            found = found || (std::fabs(item_start_point_val(it).x - v.x) < 1e-4f &&
                              std::fabs(item_start_point_val(it).y - v.y) < 1e-4f);
        EXPECT_TRUE(found) << v.x << " " << v.y;
    }
    contourlist_free(&bands);
    looplist_free(&loops);
}

// A hole 10 x 10 crossed by the bend line x = 5 gets vertices at (5, 0) and
// (5, 10), its chain still in order round the hole.
TEST_F(InnerPolygonTest, HoleItemsAreSplitWhereBendLinesCrossThem)
{
    zloop* hole = nullptr;
    loop_new(&hole);
    hole->items = rect(0, 0, 10, 10);
    zitem* bends = line_item(5, -3, 5, 13, 14);
    loops_split_at_bend_lines(bends, hole, nullptr);
    ASSERT_EQ(itemlist_count(hole->items), 6);
    const float ends[6][2] = {{5, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}, {0, 0}};
    int k = 0;
    for (const zitem* it = hole->items; it; it = it->link, ++k) {
        EXPECT_NEAR(item_end_point_val(it).x, ends[k][0], 1e-5);
        EXPECT_NEAR(item_end_point_val(it).y, ends[k][1], 1e-5);
    }
    EXPECT_EQ(itemlist_count(bends), 1);
    itemlist_free(&bends);
    looplist_free(&hole);
}


// Ends of every item of a chain, in order.
std::vector<zcoord_tag> chain_vertices(const zitem* list)
{
    std::vector<zcoord_tag> v;
    for (const zitem* it = list; it; it = it->link)
        v.push_back(item_end_point_val(it));
    return v;
}

// A crease running up the y axis from A (0, 0) to B (0, 10): the right
// normal is +x, so the band of width w lies at x = -w; c and d lie w / 4
// in from the ends. Each joint c-A' and d-B' is cut at the five profile
// stations.
TEST_F(InnerPolygonTest, AnUpwardSlotCreaseGetsItsBandOnTheLeftPieceByPiece)
{
    design_->caliper = 0.8f;
    zcreaseprofile prof{};
    crease_profile_offsets(design_, 2, nullptr, &prof);
    const float w = prof.w;
    ASSERT_GT(w, 0.0f);
    zloop* loops = nullptr;
    zloop* slot = nullptr;
    loop_new(&slot);
    slot->items = polygon({{0, 0, 2}, {0, 10, 1}, {1, 10, 1}, {1, 0, 1}}, false);
    looplist_append(slot, &loops);
    zloop* other = nullptr;
    loop_new(&other);
    other->items = rect(20, 0, 5, 5);
    looplist_append(other, &loops);
    zcontour* bands = slot_crease_contours(design_, &loops);
    ASSERT_EQ(contourlist_count(bands), 3);

    // The band loop comes after the loops given: A c d B B' A' back to A.
    ASSERT_EQ(looplist_count(loops), 3);
    const zloop* band = loops->next->next;
    EXPECT_EQ(band->kind, LOOP_OPEN);
    const std::vector<zcoord_tag> bv = chain_vertices(band->items);
    const zcoord_tag want[6] = {{0, w / 4}, {0, 10 - w / 4}, {0, 10}, {-w, 10}, {-w, 0}, {0, 0}};
    ASSERT_EQ(bv.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(bv[k].x, want[k].x, 1e-5) << k;
        EXPECT_NEAR(bv[k].y, want[k].y, 1e-5) << k;
    }
    std::vector<int> types;
    for (const zitem* it = band->items; it; it = it->link)
        types.push_back(it->type);
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3), (std::vector<int>{2, 2, 2}));

    // Quad B' A' c d: l, five pieces of j1 reversed, f, five pieces of j2.
    const zcontour* quad = bands;
    const zcontour* first = quad->next;
    const zcontour* last = first->next;
    EXPECT_EQ(quad->kind, 2);
    EXPECT_EQ(first->kind, 1);
    EXPECT_EQ(last->kind, 1);
    EXPECT_EQ(itemlist_count(quad->items), 12);
    EXPECT_EQ(itemlist_count(first->items), 7);
    EXPECT_EQ(itemlist_count(last->items), 7);
    EXPECT_NEAR(item_start_point_val(quad->items).x, -w, 1e-5);
    EXPECT_NEAR(item_start_point_val(quad->items).y, 10, 1e-5);
    EXPECT_NEAR(path_signed_area(quad->items), (10 - w / 4) * w, 1e-3);
    EXPECT_NEAR(path_signed_area(first->items), w * w / 8, 1e-4);
    EXPECT_NEAR(path_signed_area(last->items), w * w / 8, 1e-4);
    // m A'->A, e A->c, then j1 from c: its first piece ends at o1 / w of
    // the way to A'.
    const std::vector<zcoord_tag> fv = chain_vertices(first->items);
    EXPECT_NEAR(fv[0].x, 0, 1e-5);
    EXPECT_NEAR(fv[0].y, 0, 1e-5);
    EXPECT_NEAR(fv[1].y, w / 4, 1e-5);
    EXPECT_NEAR(fv[2].x, -w * prof.o[1] / w, 1e-4);
    EXPECT_NEAR(fv[2].y, w / 4 - (w / 4) * prof.o[1] / w, 1e-4);
    EXPECT_NEAR(fv[6].x, -w, 1e-5);
    EXPECT_NEAR(fv[6].y, 0, 1e-5);
    contourlist_free(&bands);
    looplist_free(&loops);
}

// Snapping takes a contour vertex strictly closer than 0.01, and of two at
// the same distance the first met; repeated loops are those whose starts
// lie within 0.005 of the other loop.
TEST_F(InnerPolygonTest, SnapAndRepeatBoundaries)
{
    zcontour* contours = contour_new();
    contours->items = line_item(-1, 0.004f, 0, 0.004f, 14);      // ends at (0, 0.004)
    zcontour* second = contour_new();
    second->items = line_item(-1, -0.004f, 0, -0.004f, 14);      // ends at (0, -0.004)
    contourlist_append(second, &contours);
    zcontour* third = contour_new();
    third->items = line_item(99, 0, 100, 0, 14);                 // ends at (100, 0)
    contourlist_append(third, &contours);
    struct row {
        float x, y, want_y;
    };
    // Both 0.004 away: the first contour's vertex wins. Exactly 0.01 away:
    // not closer than 0.01, no move; 0.008 away: moves.
    const row rows[] = {{0, 0, 0.004f}, {100, 0.01f, 0.01f}, {100, 0.008f, 0}};
    for (const row& r : rows) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = line_item(r.x - 5, 5, r.x, r.y, 1);
        itemlist_append(&l->items, line_item(r.x, r.y, r.x - 5, -5, 1));
        loops_snap_to_contours(contours, l);
        EXPECT_EQ(item_end_point_val(l->items).y, r.want_y) << r.x << " " << r.y;
        EXPECT_EQ(item_start_point_val(l->items->link).y, r.want_y) << r.x << " " << r.y;
        looplist_free(&l);
    }
    contourlist_free(&contours);

    for (float off : {0.004f, 0.006f}) {
        zloop* list = nullptr;
        zloop* s = nullptr;
        loop_new(&s);
        s->items = polygon({{0, 0, 1}, {2.5f, off, 1}, {5, 0, 1}, {5, 5, 1}, {0, 5, 1}}, false);
        looplist_append(s, &list);
        zloop* t = nullptr;
        loop_new(&t);
        t->items = rect(0, 0, 5, 5);
        looplist_append(t, &list);
        looplist_drop_duplicates(&list);
        // Equal fold lengths: the earlier loop stays.
        EXPECT_EQ(looplist_count(list), off < 0.005f ? 1 : 2) << off;
        EXPECT_EQ(list, s);
        looplist_free(&list);
    }
}


// A round hole of radius 5 drawn as two half circles, either way round,
// crossed by the bend line x = 3: each half is cut at (3, 4) or (3, -4),
// the pieces follow their arc in the loop and keep the circle's length.
TEST_F(InnerPolygonTest, ArcsOfAHoleAreSplitWhereBendLinesCrossThemEitherWayRound)
{
    const float pi = 3.14159265f;
    for (bool ccw : {true, false}) {
        SCOPED_TRACE(ccw ? "counter-clockwise" : "clockwise");
        const float sweep = ccw ? pi : -pi;
        zloop* hole = nullptr;
        loop_new(&hole);
        hole->items = arc_item({5, 0}, {-5, 0}, {0, 0}, sweep);
        itemlist_append(&hole->items, arc_item({-5, 0}, {5, 0}, {0, 0}, sweep));
        zitem* bends = line_item(3, -13, 3, 13, 14);
        loops_split_at_bend_lines(bends, hole, nullptr);
        ASSERT_EQ(itemlist_count(hole->items), 4);
        const float y = ccw ? 4.0f : -4.0f;
        const float ends[4][2] = {{3, y}, {-5, 0}, {3, -y}, {5, 0}};
        int k = 0;
        zcoord_tag prev = {5, 0};
        for (const zitem* it = hole->items; it; it = it->link, ++k) {
            EXPECT_NEAR(item_start_point_val(it).x, prev.x, 1e-4) << k;
            EXPECT_NEAR(item_start_point_val(it).y, prev.y, 1e-4) << k;
            EXPECT_NEAR(item_end_point_val(it).x, ends[k][0], 1e-3) << k;
            EXPECT_NEAR(item_end_point_val(it).y, ends[k][1], 1e-3) << k;
            prev = item_end_point_val(it);
        }
        EXPECT_NEAR(itemlist_length(hole->items), 10 * pi, 1e-3);
        itemlist_free(&bends);
        looplist_free(&hole);
    }
}

}  // namespace
