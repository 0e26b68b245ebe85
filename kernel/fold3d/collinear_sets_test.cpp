// Tests of the collinear fold sets and of the bundles of folds between the
// same two faces: a set at a face with a curved crease and its merged line,
// no set without one, locked bundles and the fold kept as hinge, duplicates,
// and the removal of short kinks from fold lines.

#include "kernel/fold3d/collinear_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_bundles.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class CollinearSetTest : public Fold3dTest {};

// A panel with two straight creases on its top edge against two flaps and,
// when asked, a curved crease on its bottom edge.
struct PanelWithFlaps {
    FoldDesignBuilder b;
    zface* panel;
    zface* flap_left;
    zface* flap_right;
    zfold* left;
    zfold* right;
    explicit PanelWithFlaps(bool curved)
    {
        panel = b.face(0, 0, 100, 50);
        flap_left = b.face(0, 50, 35, 30);
        flap_right = b.face(60, 50, 40, 30);
        zface* below = b.face(0, -30, 100, 30);
        left = b.fold(panel, flap_left, 0, 50, 35, 50);
        right = b.fold(panel, flap_right, 60, 50, 100, 50);
        zfold* bottom = b.fold(panel, below, 0, 0, 100, 0);
        if (curved) {
            // A shallow arc bulging 5 below the panel's edge.
            zgeomline_tag& seg = item_as_line(bottom->line_item)->seg;
            seg.centre = {50, 247.5f};
            seg.radius = 252.5f;
            seg.sweep = 2.0f * std::asin(50.0f / 252.5f);
            seg.length = seg.radius * seg.sweep;
            bottom->mid = {50, -5};
            bottom->edge_kind = 2;
        }
    }
};

}  // namespace

TEST_F(CollinearSetTest, CreasesOnOneLineAtAFaceWithACurvedCreaseFormOneSet)
{
    PanelWithFlaps p(true);
    folddesign_collinear_sets(p.b.d);
    EXPECT_EQ(p.right->fold_kind, 1);   // the longer crease is the main fold
    EXPECT_EQ(p.left->fold_kind, 2);
    EXPECT_EQ(p.flap_right->kind, 1);
    EXPECT_EQ(p.flap_left->kind, 2);
    EXPECT_EQ(p.left->common_face, p.panel);
    EXPECT_EQ(p.left->other_face, p.flap_left);
    EXPECT_EQ(p.left->merged_line, nullptr);
    // The merged line runs from 100 to 0 with a line-type-0 bridge over the gap.
    const zitem* m = p.right->merged_line;
    ASSERT_NE(m, nullptr);
    std::vector<const zitem*> items;
    for (const zitem* it = m; it; it = it->link) items.push_back(it);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->type, 0);
    zcoord_tag s, e;
    item_end_points(items[1], &s, &e);
    EXPECT_NEAR(s.x, 60.0f, 1e-4f);
    EXPECT_NEAR(e.x, 35.0f, 1e-4f);
    item_start_point(items[0], &s);
    item_end_point(items[2], &e);
    EXPECT_NEAR(s.x, 100.0f, 1e-4f);
    EXPECT_NEAR(e.x, 0.0f, 1e-4f);
    EXPECT_NE(p.right->edge_kind, 2);
}

TEST_F(CollinearSetTest, NoSetWithoutACurvedCrease)
{
    PanelWithFlaps p(false);
    folddesign_collinear_sets(p.b.d);
    for (zfold* f = p.b.d->folds; f; f = f->next) {
        EXPECT_EQ(f->fold_kind, 0);
        EXPECT_EQ(f->merged_line, nullptr);
    }
}

TEST_F(CollinearSetTest, DuplicateFoldWithTheHigherStateIsRemoved)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* keep = b.fold(a, c, 0, 50, 50, 50);
    zfold* twin = b.fold(a, c, 0, 50, 50, 50);
    twin->hinge_state = 1;
    keep->hinge_state = 0;
    folddesign_merge_duplicate_folds(b.d);
    EXPECT_EQ(b.d->folds, keep);
    EXPECT_EQ(keep->next, nullptr);
    EXPECT_EQ(b.d->nfolds, 1);
}

TEST_F(CollinearSetTest, BoxCornerJoinedTwiceIsLocked)
{
    // Two non-parallel folds between the same faces: not merged; the longer
    // stays the hinge, unless exactly one of them has line type 2.
    struct Case {
        int long_type, short_type;
        bool long_kept;
    };
    for (const Case& c : {Case{3, 3, true}, Case{3, 2, false}, Case{2, 2, true}}) {
        FoldDesignBuilder b;
        zface* a = b.face(0, 0, 50, 50);
        zface* w = b.face(0, 50, 50, 30);
        zfold* lng = b.fold(a, w, 0, 50, 50, 50, c.long_type);
        zfold* sht = b.fold(a, w, 50, 50, 50, 80, c.short_type);
        folddesign_merge_parallel_folds(doc_, b.d);
        zfold* kept = c.long_kept ? lng : sht;
        zfold* locked = c.long_kept ? sht : lng;
        EXPECT_EQ(kept->hinge_state, 0) << c.long_type << c.short_type;
        EXPECT_EQ(kept->no_hinge, 0);
        EXPECT_EQ(locked->hinge_state, 1);
        EXPECT_EQ(locked->no_hinge, 1);
        EXPECT_EQ(lng->line_item->link, nullptr);   // nothing merged
    }
}

TEST_F(CollinearSetTest, ShortKinkBeforeALongItemIsRemoved)
{
    // A 1.5 mm stub at a right-angle kink between a 20 mm and a 30 mm item is
    // taken out and its neighbours meet at its mid point; a 2 mm stub stays
    // (3 x 2 = 6 exceeds 5).
    for (float stub : {1.5f, 2.0f}) {
        FoldDesignBuilder b;
        zface* a = b.face(0, -20, 60, 20);
        zface* c = b.face(0, 5, 60, 20);
        zfold* f = b.fold(a, c, 0, 0, 20, 0);
        itemlist_append(&f->line_item, FoldDesignBuilder::line(20, 0, 20, stub, 2));
        itemlist_append(&f->line_item, FoldDesignBuilder::line(20, stub, 50, stub, 2));
        folds_remove_kinks(b.d);
        int n = 0;
        for (const zitem* it = f->line_item; it; it = it->link) n++;
        if (stub < 2.0f) {
            ASSERT_EQ(n, 2);
            zcoord_tag e, s;
            item_end_point(f->line_item, &e);
            item_start_point(f->line_item->link, &s);
            EXPECT_NEAR(e.x, 20.0f, 1e-5f);
            EXPECT_NEAR(e.y, stub / 2, 1e-5f);
            EXPECT_NEAR(s.y, stub / 2, 1e-5f);
        } else {
            EXPECT_EQ(n, 3);
        }
    }
}

// The 1.5 mm stub of ShortKinkBeforeALongItemIsRemoved after a crease drawn
// as a straight bezier from (0, 0) to (20, 0): the bezier, too, is cut to end
// at the stub's mid point (20, 0.75), where the next item starts.
TEST_F(CollinearSetTest, KinkAfterABezierJoinsItAtTheStubsMidPoint)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, -20, 60, 20);
    zface* c = b.face(0, 5, 60, 20);
    zfold* f = b.fold(a, c, 0, 0, 20, 0);
    itemlist_free(&f->line_item);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = 2;
    auto* bez = static_cast<zbezier*>(it);
    bez->start = {0, 0};
    bez->control1 = {20.0f / 3, 0};
    bez->control2 = {40.0f / 3, 0};
    bez->end = {20, 0};
    f->line_item = it;
    itemlist_append(&f->line_item, FoldDesignBuilder::line(20, 0, 20, 1.5f, 2));
    itemlist_append(&f->line_item, FoldDesignBuilder::line(20, 1.5f, 50, 1.5f, 2));
    folds_remove_kinks(b.d);
    ASSERT_EQ(itemlist_count(f->line_item), 2);
    zcoord_tag e, s;
    item_end_point(f->line_item, &e);
    item_start_point(f->line_item->link, &s);
    EXPECT_NEAR(e.x, 20.0f, 1e-5f);
    EXPECT_NEAR(e.y, 0.75f, 1e-5f);
    EXPECT_NEAR(s.x, 20.0f, 1e-5f);
    EXPECT_NEAR(s.y, 0.75f, 1e-5f);
}

TEST_F(CollinearSetTest, FullRebuildFromThePanelWalksTheSetAsHinges)
{
    PanelWithFlaps p(true);
    folddesign_set_base_face(doc_, p.b.d, p.panel, 2);
    EXPECT_EQ(p.right->fold_kind, 1);
    EXPECT_EQ(p.left->fold_kind, 2);
    EXPECT_EQ(p.b.d->nfolds, 3);
    for (zfold* f = p.b.d->folds; f; f = f->next) {
        EXPECT_EQ(f->hinge_state, 0);
        EXPECT_EQ(f->face1, p.panel);
    }
    for (zface* f = p.b.d->faces; f; f = f->next) EXPECT_EQ(f->visited, 1);
}

namespace {

// Two panels, 0..100 below and above a crease at y = 50, their outlines
// given as polylines of (x, y, line type of the item ending there).
struct SlottedPanels {
    struct P {
        float x, y;
        int type;
    };
    FoldDesignBuilder b;
    zface* below;
    zface* above;
    static zitem* outline(std::initializer_list<P> pts)
    {
        zitem* head = nullptr;
        const P* prev = nullptr;
        for (const P& p : pts) {
            if (prev) itemlist_append(&head, FoldDesignBuilder::line(prev->x, prev->y, p.x, p.y, p.type));
            prev = &p;
        }
        return head;
    }
    SlottedPanels(zitem* below_outline, zitem* above_outline)
    {
        below = b.face(0, 0, 100, 50);
        above = b.face(0, 50, 100, 50);
        itemlist_free(&below->outline);
        itemlist_free(&above->outline);
        below->outline = below_outline;
        above->outline = above_outline;
    }
};

int item_count(const zitem* c)
{
    int n = 0;
    for (; c; c = c->link) n++;
    return n;
}

int loop_count(const zloop* l)
{
    int n = 0;
    for (; l; l = l->next) n++;
    return n;
}

}  // namespace

TEST_F(CollinearSetTest, CreaseBrokenByTwoSlotsBecomesOneFoldWithSidePieces)
{
    // Slots 2 wide at x 30..32 and 68..70 reach 2 into both panels.
    for (bool bend_meshes : {false, true}) {
        SlottedPanels p(SlottedPanels::outline({{0, 0, 1},
                                                {100, 0, 1},
                                                {100, 50, 1},
                                                {70, 50, 2},
                                                {70, 48, 1},
                                                {68, 48, 1},
                                                {68, 50, 1},
                                                {32, 50, 2},
                                                {32, 48, 1},
                                                {30, 48, 1},
                                                {30, 50, 1},
                                                {0, 50, 2},
                                                {0, 0, 1}}),
                        SlottedPanels::outline({{0, 50, 1},
                                                {30, 50, 2},
                                                {30, 52, 1},
                                                {32, 52, 1},
                                                {32, 50, 1},
                                                {68, 50, 2},
                                                {68, 52, 1},
                                                {70, 52, 1},
                                                {70, 50, 1},
                                                {100, 50, 2},
                                                {100, 100, 1},
                                                {0, 100, 1},
                                                {0, 50, 1}}));
        zfold* l = p.b.fold(p.below, p.above, 0, 50, 30, 50);
        p.b.fold(p.below, p.above, 32, 50, 68, 50);
        p.b.fold(p.below, p.above, 70, 50, 100, 50);
        const double area_below = path_signed_area(p.below->outline);
        p.b.d->bend_meshes_on = bend_meshes ? 1 : 0;
        folddesign_merge_parallel_folds(doc_, p.b.d);
        if (bend_meshes) {
            int n = 0;
            for (zfold* f = p.b.d->folds; f; f = f->next) n++;
            EXPECT_EQ(n, 3);
            EXPECT_EQ(l->side_list1, nullptr);
            continue;
        }
        ASSERT_EQ(p.b.d->folds, l);
        EXPECT_EQ(l->next, nullptr);
        EXPECT_EQ(p.b.d->fold_work, l);
        EXPECT_EQ(p.b.d->nfolds, 1);
        // One fold from the first segment's start to the last segment's end,
        // bridged over both slots.
        EXPECT_NEAR(l->end1.x, 0.0f, 1e-4f);
        EXPECT_NEAR(l->end2.x, 100.0f, 1e-4f);
        EXPECT_NEAR(l->end1.y, 50.0f, 1e-4f);
        EXPECT_NEAR(l->end2.y, 50.0f, 1e-4f);
        EXPECT_NEAR(itemlist_length(l->line_item), 100.0f, 1e-3f);
        EXPECT_EQ(item_count(l->line_item), 5);
        for (const zitem* it = l->line_item; it; it = it->link) {
            zcoord_tag s, e;
            item_end_points(it, &s, &e);
            EXPECT_NEAR(s.y, 50.0f, 1e-4f);
            EXPECT_NEAR(e.y, 50.0f, 1e-4f);
            if (item_length(it) < 3.0f) {
                EXPECT_EQ(it->pointage, 255);   // a bridge over a slot
            }
        }
        EXPECT_NE(l->edge_kind, 2);
        // Two side pieces per face: the slot's three sides in that face.
        EXPECT_EQ(l->side_face1, p.below);
        EXPECT_EQ(l->side_face2, p.above);
        ASSERT_EQ(loop_count(l->side_list1), 2);
        ASSERT_EQ(loop_count(l->side_list2), 2);
        for (const zloop* lp = l->side_list1; lp; lp = lp->next) {
            EXPECT_EQ(item_count(lp->items), 3);
            zsize_tag box;
            itemlist_extent(lp->items, &box);
            EXPECT_NEAR(box.ymin, 48.0f, 1e-4f);
            EXPECT_NEAR(box.xmax - box.xmin, 2.0f, 1e-4f);
        }
        for (const zloop* lp = l->side_list2; lp; lp = lp->next) {
            EXPECT_EQ(item_count(lp->items), 3);
            zsize_tag box;
            itemlist_extent(lp->items, &box);
            EXPECT_NEAR(box.ymax, 52.0f, 1e-4f);
        }
        EXPECT_EQ(l->outline_first, 1);   // the first face runs against the fold, its sides cut lines
        // Plain slots are no notch: the panels keep their outlines.
        EXPECT_NEAR(path_signed_area(p.below->outline), area_below, 1e-3);
    }
}

TEST_F(CollinearSetTest, LockNotchBesideAMergedCreaseIsFilledInItsPanel)
{
    // A dovetail notch from x 60 to 50 under the crease, 2 deep and 2 wider
    // on each side at its bottom; the panel above has a straight cut there.
    const float h = 2.0f * 0.3f / 0.7f;
    SlottedPanels p(SlottedPanels::outline({{0, 0, 1},
                                            {100, 0, 1},
                                            {100, 50, 1},
                                            {60, 50, 2},
                                            {62, 50 - h, 1},
                                            {62, 48 - h, 1},
                                            {48, 48 - h, 1},
                                            {48, 50 - h, 1},
                                            {50, 50, 1},
                                            {0, 50, 2},
                                            {0, 0, 1}}),
                    SlottedPanels::outline(
                        {{0, 50, 1}, {50, 50, 2}, {60, 50, 1}, {100, 50, 2}, {100, 100, 1}, {0, 100, 1}, {0, 50, 1}}));
    zfold* l = p.b.fold(p.below, p.above, 0, 50, 50, 50);
    p.b.fold(p.below, p.above, 60, 50, 100, 50);
    const double before = path_signed_area(p.below->outline);
    EXPECT_LT(before, 5000.0 - 20.0);
    folddesign_merge_parallel_folds(doc_, p.b.d);
    ASSERT_EQ(p.b.d->folds, l);
    EXPECT_EQ(l->next, nullptr);
    EXPECT_NEAR(itemlist_length(l->line_item), 100.0f, 1e-3f);
    // The notch became the straight line over it; the panel above is as it was.
    EXPECT_NEAR(path_signed_area(p.below->outline), 5000.0, 1e-2);
    EXPECT_NEAR(path_signed_area(p.above->outline), 5000.0, 1e-2);
    EXPECT_EQ(item_count(p.above->outline), 6);
    zsize_tag box;
    itemlist_extent(p.below->outline, &box);
    EXPECT_NEAR(box.xmin, 0.0f, 1e-4f);
    EXPECT_NEAR(box.xmax, 100.0f, 1e-4f);
}

TEST_F(CollinearSetTest, SidePieceOnlyANotchOfFiveItemsBecomesALine)
{
    // The same dovetail, then one that is not (its bottom corners pulled in).
    const float h = 2.0f * 0.3f / 0.7f;
    struct Case {
        float bottom_out;
        bool notch;
    };
    for (const Case& c : {Case{2.0f, true}, Case{1.0f, false}}) {
        zitem* piece = SlottedPanels::outline({{60, 50, 1},
                                               {60 + c.bottom_out, 50 - h, 1},
                                               {60 + c.bottom_out, 48 - h, 1},
                                               {50 - c.bottom_out, 48 - h, 1},
                                               {50 - c.bottom_out, 50 - h, 1},
                                               {50, 50, 1}});
        EXPECT_EQ(sidepiece_notch_to_line(&piece), c.notch) << c.bottom_out;
        EXPECT_EQ(item_count(piece), c.notch ? 1 : 5);
        itemlist_free(&piece);
    }
}

namespace {

// A shorter fold lying on a longer one (mid point within 0.1) goes when one
// of the four faces is missing or a sliver (outline x 0.1 above its area);
// between two plain panels both stay.
TEST(FoldBundles, ShorterFoldOnALongerOneGoesBesideAMissingOrSliverFace)
{
    for (const int c : {0, 1, 2}) {   // 0 plain, 1 a face missing, 2 a sliver face
        FoldDesignBuilder b;
        zface* lo = b.face(0, -50, 100, 50);
        zface* hi = b.face(0, 0, 100, c == 2 ? 0.15f : 50);   // 0.1 x 200.3 > 15
        zfold* longer = b.fold(lo, hi, 0, 0, 100, 0);
        zfold* shorter = b.fold(lo, c == 1 ? nullptr : hi, 20, 0, 40, 0);
        folddesign_drop_sliver_overlaps(b.d);
        int n = 0;
        bool has_shorter = false;
        for (zfold* f = b.d->fold_work; f; f = f->work_next, n++) has_shorter = has_shorter || f == shorter;
        EXPECT_EQ(has_shorter, c == 0) << c;
        EXPECT_EQ(n, c == 0 ? 2 : 1) << c;
        (void)longer;
    }
}

// A notch drawn with a stub of 0.02 before it: the stub goes (the next item
// reaches back to its start) and the five items left are the notch (w = 1,
// 0.3/0.7 of it across), replaced by one line from the stub's start to the end.
TEST(FoldBundles, NotchAfterATinyFirstItemBecomesOneLine)
{
    const float h = 0.3f / 0.7f;
    const zcoord_tag p[7] = {{-0.02f, 0}, {0, 0}, {-1, h}, {-1, 1 + h}, {11, 1 + h}, {11, h}, {10, 0}};
    zitem* piece = nullptr;
    for (int i = 0; i < 6; i++) itemlist_append(&piece, FoldDesignBuilder::line(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, 1));
    ASSERT_TRUE(sidepiece_notch_to_line(&piece));
    ASSERT_EQ(itemlist_count(piece), 1);
    zcoord_tag s{}, e{};
    item_end_points(piece, &s, &e);
    EXPECT_NEAR(s.x, -0.02f, 1e-5f);
    EXPECT_NEAR(e.x, 10.0f, 1e-5f);
    itemlist_free(&piece);
}

}  // namespace

namespace {

// Two folds on one line between the same two faces, but the upper face's
// outline passes 1 from the point at half the first fold (farther than
// 0.3): nothing is merged, the bundle goes to the end of the work chain and
// every fold keeps its line and state.
TEST_F(CollinearSetTest, BundleWhoseFaceLiesOffItsMainFoldIsNotMerged)
{
    FoldDesignBuilder b;
    zface* lo = b.face(0, -50, 100, 50);
    zface* hi = b.face(0, 1, 100, 50);
    zface* side = b.face(100, -50, 50, 50);
    zfold* l = b.fold(lo, hi, 0, 0, 20, 0);
    zfold* x = b.fold(lo, hi, 30, 0, 50, 0);
    zfold* z = b.fold(lo, side, 100, -50, 100, 0);
    folddesign_merge_parallel_folds(doc_, b.d);
    std::vector<zfold*> order;
    for (zfold* f = b.d->fold_work; f; f = f->work_next) order.push_back(f);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], l);
    EXPECT_EQ(order[1], z);
    EXPECT_EQ(order[2], x);
    for (zfold* f : {l, x}) {
        EXPECT_EQ(itemlist_count(f->line_item), 1);
        EXPECT_EQ(f->hinge_state, 0);
        EXPECT_EQ(f->side_list1, nullptr);
    }
    EXPECT_NEAR(itemlist_length(l->line_item), 20.0f, 1e-4f);
}

}  // namespace

// The bridge from the end of one fold line to the start of the next: a
// joint turning by b at each end (first line at +b, second at -b, their ends
// 2 apart) is bridged by the arc through the apex 1 x tan(b / 2) off the
// middle of the gap, left of the gap for b > 0 and right for b < 0, and that
// arc runs the short way from one end to the other; too small a bend gives a
// straight line, too large a bend a straight line and no smooth join.
TEST_F(CollinearSetTest, BridgeOverAGapIsTheArcThroughItsApex)
{
    constexpr double deg = geom_pi_d / 180.0;
    struct {
        double bend;   // degrees
        int smooth;
        bool arc;
    } cases[] = {{10, 1, true}, {-10, 1, true}, {19.5, 1, true}, {1.5, 1, false}, {25, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bend);
        const double b = c.bend * deg;
        const zcoord_tag q{static_cast<float>(10 * std::cos(b)), static_cast<float>(10 * std::sin(b))};
        const zcoord_tag r{q.x + 2, q.y};
        zitem* first = line_item(0, 0, q.x, q.y, 2);
        zitem* second =
            line_item(r.x, r.y, r.x + static_cast<float>(10 * std::cos(b)), r.y - static_cast<float>(10 * std::sin(b)), 2);
        zgeomline_tag out{};
        EXPECT_EQ(chains_bridge(first, second, &out), c.smooth);
        EXPECT_NEAR(out.start.x, q.x, 1e-4f);
        EXPECT_NEAR(out.end.x, r.x, 1e-4f);
        EXPECT_EQ(out.radius > 0, c.arc);
        if (c.arc) {
            const double s = std::tan(b / 2);   // the apex's offset
            EXPECT_NEAR(out.radius, (1 + s * s) / (2 * std::fabs(s)), 1e-3);
            EXPECT_NEAR(out.length, 2 * out.radius * std::asin(1 / out.radius), 1e-3);
            zcoord_tag m;
            seg_point_at(&out, out.length / 2, &m);
            EXPECT_NEAR(m.x, q.x + 1, 1e-3);
            EXPECT_NEAR(m.y, q.y + s, 1e-3);
        }
        item_free(&first);
        item_free(&second);
    }
    // Ends closer than 0.1: smooth when the tangents agree to a dot product above 0.95.
    for (double turn : {17.0, 19.0}) {
        zitem* first = line_item(0, 0, 10, 0, 2);
        zitem* second = line_item(10.05f, 0, 10.05f + static_cast<float>(5 * std::cos(turn * deg)),
                                  static_cast<float>(5 * std::sin(turn * deg)), 2);
        zgeomline_tag out{};
        EXPECT_EQ(chains_bridge(first, second, &out), turn < 18 ? 1 : 0) << turn;
        EXPECT_LT(out.radius, 0.0f);
        EXPECT_NEAR(out.length, 0.05f, 1e-4f);
        item_free(&first);
        item_free(&second);
    }
}

// Two creases of one set meeting the panel's edge at a shallow peak: the left
// one rises 5 degrees from (0, 50), the right one falls 5 degrees to
// (100, 50 - 40 tan 5), and a cut runs level between them from 35 to 60. The
// main fold's merged line (the right crease is the longer) bridges the gap
// with the arc through the apex 12.5 tan 2.5 = 0.546 above the middle of the
// gap at x 47.5, and the merged line bends: edge kind 2.
TEST_F(CollinearSetTest, BridgeOfAPeakedSetIsAnArcOverTheGap)
{
    const float t5 = std::tan(5.0f * geom_pi / 180.0f);
    const float top = 50 + 35 * t5;   // both inner crease ends
    const float right_end = top - 40 * t5;
    FoldDesignBuilder b;
    zface* panel = face_new();
    itemlist_append(&panel->outline, FoldDesignBuilder::line(0, 0, 100, 0, 1));
    itemlist_append(&panel->outline, FoldDesignBuilder::line(100, 0, 100, right_end, 1));
    itemlist_append(&panel->outline, FoldDesignBuilder::line(100, right_end, 60, top, 2));
    itemlist_append(&panel->outline, FoldDesignBuilder::line(60, top, 35, top, 1));
    itemlist_append(&panel->outline, FoldDesignBuilder::line(35, top, 0, 50, 2));
    itemlist_append(&panel->outline, FoldDesignBuilder::line(0, 50, 0, 0, 1));
    b.d->faces = panel;
    zface* flap_left = b.face(0, 60, 35, 30);
    zface* flap_right = b.face(60, 60, 40, 30);
    zface* below = b.face(0, -30, 100, 30);
    zfold* left = b.fold(panel, flap_left, 0, 50, 35, top);
    zfold* right = b.fold(panel, flap_right, 60, top, 100, right_end);
    zfold* bottom = b.fold(panel, below, 0, 0, 100, 0);
    zgeomline_tag& seg = item_as_line(bottom->line_item)->seg;   // curved: bulging 5 below
    seg.centre = {50, 247.5f};
    seg.radius = 252.5f;
    seg.sweep = 2.0f * std::asin(50.0f / 252.5f);
    seg.length = seg.radius * seg.sweep;
    bottom->mid = {50, -5};
    bottom->edge_kind = 2;

    folddesign_collinear_sets(b.d);
    EXPECT_EQ(right->fold_kind, 1);
    EXPECT_EQ(left->fold_kind, 2);
    EXPECT_EQ(right->edge_kind, 2);
    std::vector<const zitem*> items;
    for (const zitem* it = right->merged_line; it; it = it->link) items.push_back(it);
    ASSERT_EQ(items.size(), 3u);
    const zitem* bridge = items[1];
    EXPECT_EQ(bridge->type, 0);
    ASSERT_EQ(bridge->kind, TLINE);
    const zgeomline_tag& s = item_as_line(bridge)->seg;
    EXPECT_GT(s.radius, 0.0f);
    EXPECT_NEAR(s.start.x, 60.0f, 1e-3f);
    EXPECT_NEAR(s.end.x, 35.0f, 1e-3f);
    EXPECT_LT(s.length, 25.1f);   // the short way over the gap
    zcoord_tag m;
    seg_point_at(&s, s.length / 2, &m);
    EXPECT_NEAR(m.x, 47.5f, 1e-2f);
    EXPECT_NEAR(m.y, top + 12.5f * std::tan(2.5f * geom_pi / 180.0f), 1e-2f);
}

// Two folds between a panel and its flap, end to end along y = 0: a straight
// one from (0, 0) to (60, 0) and a straight bezier from (60, 0) to (100, 0),
// the face's curved fold. The bezier's mid point (t = 0.5) is (80, 0), 20 away
// from the straight fold, so the two do not overlap; they join smoothly at
// (60, 0) and the straight fold does not hold the bezier within 0.5: one line.
// (Its start alone lies on the straight fold.)
TEST_F(CollinearSetTest, BezierFoldIsMeasuredAtItsMidPoint)
{
    FoldDesignBuilder b;
    zface* panel = b.face(0, -50, 100, 50);
    zface* flap = b.face(0, 0, 100, 30);
    zfold* a = b.fold(panel, flap, 0, 0, 60, 0);
    zfold* z = b.fold(panel, flap, 60, 0, 100, 0);
    itemlist_free(&z->line_item);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = 2;
    auto* bez = static_cast<zbezier*>(it);
    bez->start = {60, 0};
    bez->control1 = {60 + 40.0f / 3, 0};
    bez->control2 = {60 + 80.0f / 3, 0};
    bez->end = {100, 0};
    z->line_item = it;
    z->mid = {80, 0};
    z->edge_kind = 2;
    EXPECT_TRUE(folds_same_line(b.d, a, z));
    EXPECT_TRUE(folds_same_line(b.d, z, a));
}

// The set of CreasesOnOneLineAtAFaceWithACurvedCreaseFormOneSet with the
// panel's top edge drawn as a straight bezier from (100, 50) to (0, 50): the
// set's direction is that edge's at the main fold's mid point, (-1, 0), and
// the merged line runs from 100 to 0 as before.
TEST_F(CollinearSetTest, SetDirectionFollowsABezierEdgeOfTheCommonFace)
{
    PanelWithFlaps p(true);
    zitem* top = p.panel->outline->link->link;
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = 1;
    auto* bez = static_cast<zbezier*>(it);
    bez->start = {100, 50};
    bez->control1 = {200.0f / 3, 50};
    bez->control2 = {100.0f / 3, 50};
    bez->end = {0, 50};
    it->link = top->link;
    p.panel->outline->link->link = it;
    top->link = nullptr;
    item_free(&top);
    folddesign_collinear_sets(p.b.d);
    ASSERT_EQ(p.right->fold_kind, 1);
    const zitem* m = p.right->merged_line;
    ASSERT_NE(m, nullptr);
    zcoord_tag s, e;
    chain_end_points(m, &s, &e);
    EXPECT_NEAR(s.x, 100.0f, 1e-3f);
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(itemlist_length(m), 100.0f, 1e-2f);
}

// The left crease of the panel runs 0.02 past the right one's start (0 to
// 60.02 against 60 to 100) and is the main fold. Along the set's direction
// (-1, 0) the right crease starts before the merged line and ends 0.02 inside
// it: only its part before the merged line's start is taken, so the merged
// line runs from 100 to 0 without a bridge, 100 long.
TEST_F(CollinearSetTest, OverlappingMemberAddsOnlyItsPartBeyondTheMergedLine)
{
    PanelWithFlaps p(true);
    zgeomline_tag& seg = item_as_line(p.left->line_item)->seg;
    seg.end = {60.02f, 50};
    seg.length = 60.02f;
    p.left->end2 = {60.02f, 50};
    p.left->mid = {30.01f, 50};
    folddesign_collinear_sets(p.b.d);
    ASSERT_EQ(p.left->fold_kind, 1);
    EXPECT_EQ(p.right->fold_kind, 2);
    const zitem* m = p.left->merged_line;
    ASSERT_NE(m, nullptr);
    zcoord_tag s, e;
    chain_end_points(m, &s, &e);
    EXPECT_NEAR(s.x, 100.0f, 1e-3f);
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(itemlist_length(m), 100.0f, 1e-2f);
    for (const zitem* it = m; it; it = it->link) EXPECT_NE(it->type, 0);
}

// One side's slot runs along the merged line (0,0)-(100,0) from 20 to 80;
// the other side has no run over that span but two notches inside it, at 60
// to 65 and at 30 to 35 (listed in that order). That side gets a new run from
// (20,0) to (80,0): the merged line's stretch with both notches spliced in by
// position, 10 + 11 + 25 + 11 + 15 = 72 long in 9 items.
TEST(FoldBundles, SideRunWithoutCounterpartIsCompletedWithTheNotchesInItsSpan)
{
    auto run = [](std::initializer_list<zcoord_tag> pts) {
        std::vector<zcoord_tag> p(pts);
        zitem* items = nullptr;
        for (size_t i = 0; i + 1 < p.size(); i++)
            itemlist_append(&items, FoldDesignBuilder::line(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, 1));
        zloop* l = loop_new(&l);
        l->items = items;
        return l;
    };
    zitem* merged = FoldDesignBuilder::line(0, 0, 100, 0, 2);
    zloop* runs = nullptr;
    looplist_append(run({{20, 0}, {20, -5}, {80, -5}, {80, 0}}), &runs);
    zloop* other = nullptr;
    looplist_append(run({{60, 0}, {60, 3}, {65, 3}, {65, 0}}), &other);
    looplist_append(run({{30, 0}, {30, 3}, {35, 3}, {35, 0}}), &other);
    sidepieces_complete(&runs, merged, &other);
    ASSERT_EQ(looplist_count(other), 3);
    const zitem* made = other->next->next->items;
    zcoord_tag s, e;
    chain_end_points(made, &s, &e);
    EXPECT_NEAR(s.x, 20.0f, 1e-4f);
    EXPECT_NEAR(e.x, 80.0f, 1e-4f);
    EXPECT_NEAR(itemlist_length(made), 72.0f, 1e-3f);
    EXPECT_EQ(itemlist_count(const_cast<zitem*>(made)), 9);
    looplist_free(&runs);
    looplist_free(&other);
    itemlist_free(&merged);
}
