// Tests of the chain edits of the face preparation for meshing.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class MeshOutlinePrepTest : public Fold3dTest {
protected:
    static zitem* polyline(std::initializer_list<zcoord_tag> pts)
    {
        zitem* out = nullptr;
        const zcoord_tag* prev = nullptr;
        for (const zcoord_tag& p : pts) {
            if (prev) itemlist_append(&out, line_item(prev->x, prev->y, p.x, p.y));
            prev = &p;
        }
        return out;
    }
    static zloop* loop_of(zitem* items, zloop** list)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        l->kind = LOOP_CCW;
        looplist_append(l, list);
        return l;
    }
};

TEST_F(MeshOutlinePrepTest, ChainEndsArePulledInToTheirInnerParts)
{
    // Lines of 10 and 5 with a 3 long line between: the first keeps its
    // part after 2, the last its part before 4, the middle is untouched. A
    // single 10 long line keeps the part from 2 to 8.
    zitem* three = nullptr;
    itemlist_append(&three, line_item(0, 0, 10, 0));
    itemlist_append(&three, line_item(10, 0, 10, 3));
    itemlist_append(&three, line_item(10, 3, 5, 3));
    chain_ends_shorten(three);
    EXPECT_FLOAT_EQ(item_start_point_val(three).x, 2.0f);
    EXPECT_NEAR(item_length(three), 8.0f, 1e-5);
    EXPECT_NEAR(item_length(three->link), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(item_end_point_val(three->link->link).x, 6.0f);
    EXPECT_NEAR(item_length(three->link->link), 4.0f, 1e-5);
    itemlist_free(&three);

    zitem* one = line_item(0, 0, 10, 0);
    chain_ends_shorten(one);
    EXPECT_FLOAT_EQ(item_start_point_val(one).x, 2.0f);
    EXPECT_FLOAT_EQ(item_end_point_val(one).x, 8.0f);
    itemlist_free(&one);
    chain_ends_shorten(nullptr);
}

// A U-shaped region crossed by a line through both arms: the chord goes
// across the wider arm, the outline is split at its ends; a line that stays
// outside gives nothing and changes nothing.
TEST_F(MeshOutlinePrepTest, LongestChordInsideTheRegion)
{
    zitem* u = polyline({{0, 0}, {100, 0}, {100, 50}, {55, 50}, {55, 20}, {40, 20}, {40, 50}, {0, 50}, {0, 0}});
    zitemtree* region = loop_work_tree(itemlist_copy(u));
    zitem* across = line_item(-10, 35, 110, 35);
    zitem* out = nullptr;
    zitem* back = chord_longest_inside(across, u, region, &out);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(itemlist_count(out), 1);
    EXPECT_EQ(out->type, 14);
    EXPECT_NEAR(item_start_point_val(out).x, 55.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(out).x, 100.0f, 1e-4f);
    EXPECT_EQ(back->type, 14);
    EXPECT_NEAR(item_start_point_val(back).x, 100.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(back).x, 55.0f, 1e-4f);
    EXPECT_EQ(itemlist_count(u), 10);
    int split_at_35 = 0;
    for (const zitem* it = u; it; it = it->link)
        split_at_35 += item_end_point_val(it).y == 35.0f;
    EXPECT_EQ(split_at_35, 2);
    itemlist_free(&back);
    itemlist_free(&out);

    zitem* above = line_item(-10, 60, 110, 60);
    EXPECT_EQ(chord_longest_inside(above, u, region, &out), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(itemlist_count(u), 10);
    itemlist_free(&above);
    itemlist_free(&across);
    itemtree_free(&region);
    itemlist_free(&u);
}

// A square inside the big one becomes a hole, one beside it stays; a hole
// sharing three corners with the loop around it is cut there into open
// pieces, starting at the first shared corner.
TEST_F(MeshOutlinePrepTest, NestedLoopsMoveToTheHoles)
{
    zloop* loops = nullptr;
    zloop* holes = nullptr;
    zitem* pieces = nullptr;
    loop_of(polyline({{0, 0}, {30, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 30}, {0, 0}}), &loops);
    zloop* small = loop_of(polyline({{50, 50}, {60, 50}, {60, 60}, {50, 60}, {50, 50}}), &loops);
    loop_of(polyline({{200, 0}, {210, 0}, {210, 10}, {200, 10}, {200, 0}}), &loops);
    loop_of(polyline({{30, 30}, {0, 30}, {0, 0}, {30, 0}, {30, 30}}), &holes);
    nested_loops_separate(&loops, &holes, &pieces);
    EXPECT_EQ(looplist_count(loops), 2);
    ASSERT_EQ(looplist_count(holes), 1);
    EXPECT_EQ(holes, small);
    ASSERT_EQ(itemlist_count(pieces), 4);
    const zcoord_tag first = item_start_point_val(pieces);
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    EXPECT_FLOAT_EQ(first.y, 30.0f);
    itemlist_free(&pieces);
    looplist_free(&holes);
    looplist_free(&loops);
}

// Perforation spurs: 29 items of types 103 and 105 get none; 30 get a spur
// of two lines before the 8th, 16th and 24th of them (counted among the
// perforation items only), out to the left of the item by its length and
// back.
TEST_F(MeshOutlinePrepTest, PerforationSpursNeedThirtyItems)
{
    for (int n : {29, 30}) {
        zitem* list = line_item(-1, 0, 0, 0, 1);
        for (int i = 0; i < n; i++)
            itemlist_append(&list, line_item(float(i), 0, float(i + 1), 0, i % 2 ? 103 : 105));
        EXPECT_EQ(dense_outline_tidy(list), n == 30) << n;
        ASSERT_EQ(itemlist_count(list), n == 30 ? 1 + n + 6 : 1 + n) << n;
        int perforations = 0;
        for (const zitem* it = list; it; it = it->link) {
            if (it->type != 14) {
                perforations += it->type != 1;
                continue;
            }
            // A spur: out and back, then the 8th, 16th or 24th item.
            const zitem* back = it->link;
            ASSERT_NE(back, nullptr);
            ASSERT_NE(back->link, nullptr);
            EXPECT_EQ((perforations + 1) % 8, 0) << perforations;
            const zcoord_tag s = item_start_point_val(it), tip = item_end_point_val(it);
            EXPECT_FLOAT_EQ(s.x, float(perforations));
            EXPECT_NEAR(tip.x, s.x, 1e-5f);
            EXPECT_NEAR(tip.y, 1.0f, 1e-5f);
            EXPECT_EQ(item_end_point_val(back).x, s.x);
            EXPECT_EQ(item_start_point_val(back->link).x, s.x);
            it = back;
        }
        EXPECT_EQ(perforations, n);
        itemlist_free(&list);
    }
}

// Perforation items (type 105) split at their middle, or opposite the
// middle of the nearest reference item when that lies more than 0.1 inside;
// with mode 1 the outer 0.02 of both halves become cut pieces and the last
// one is returned. Other types are left whole.
TEST_F(MeshOutlinePrepTest, PerforationsSplitAtTheirMiddle)
{
    struct Case {
        const char* what;
        int mode;
        float ref_x;   // middle of a reference line above, or < 0 for none
        std::vector<float> cuts;
    };
    const Case cases[] = {
        {"middle", 0, -1, {0, 5, 10}},
        {"opposite the reference", 0, 3, {0, 3, 10}},
        {"reference near the end", 0, 9.95f, {0, 5, 10}},
        {"end pieces", 1, -1, {0, 0.02f, 5, 9.98f, 10}},
    };
    for (const Case& c : cases) {
        zitem* items = line_item(0, 0, 10, 0, 105);
        itemlist_append(&items, line_item(10, 0, 20, 0, 1));
        zitem* ref = c.ref_x < 0 ? nullptr : line_item(c.ref_x - 1, 1, c.ref_x + 1, 1);
        zitem* last = wall_items_split(c.mode, ref, items);
        ASSERT_EQ(itemlist_count(items), int(c.cuts.size())) << c.what;
        const zitem* it = items;
        for (size_t k = 0; k + 1 < c.cuts.size(); k++, it = it->link) {
            EXPECT_NEAR(item_start_point_val(it).x, c.cuts[k], 1e-4f) << c.what << k;
            EXPECT_NEAR(item_end_point_val(it).x, c.cuts[k + 1], 1e-4f) << c.what << k;
            const bool end_piece = c.mode == 1 && (k == 0 || k + 2 == c.cuts.size());
            EXPECT_EQ(it->type, end_piece ? 1 : 105) << c.what << k;
        }
        EXPECT_EQ(it->type, 1);   // the cut line after it, whole
        EXPECT_FLOAT_EQ(item_length(it), 10.0f);
        if (c.mode == 1) {
            ASSERT_NE(last, nullptr);
            EXPECT_NEAR(item_start_point_val(last).x, 9.98f, 1e-4f);
        } else {
            EXPECT_EQ(last, nullptr);
        }
        itemlist_free(&ref);
        itemlist_free(&items);
    }
}

// Items split where other chains touch them: at the start points of a
// point list (more than 0.005 from the item's ends, on the item), at the
// first and last points of contours (feet more than 0.1 inside), and in two
// halves.
TEST_F(MeshOutlinePrepTest, ItemsSplitWhereOtherChainsTouch)
{
    {
        zcontour* c = contour_new();
        c->items = line_item(0, 0, 10, 0);
        contour_box_update(c);
        zitem* points = line_item(4, 0, 4, 3);
        itemlist_append(&points, line_item(0.003f, 0, 0, 5));   // at an end
        itemlist_append(&points, line_item(6, 0.1f, 6, 5));     // beside it
        itemlist_append(&points, line_item(30, 0, 30, 5));      // outside the box
        contours_split_at_points(points, c);
        ASSERT_EQ(itemlist_count(c->items), 2);
        EXPECT_FLOAT_EQ(item_end_point_val(c->items).x, 4.0f);
        itemlist_free(&points);
        contourlist_free(&c);
    }
    {
        zitem* outline = line_item(0, 0, 10, 0);
        zcontour* chains = contour_new();
        chains->items = line_item(3, 1, 3, 5);
        itemlist_append(&chains->items, line_item(3, 5, 9.95f, 2));   // last point 0.05 from the end
        contour_box_update(chains);
        outline_split_near_chain_ends(chains, outline);
        ASSERT_EQ(itemlist_count(outline), 2);
        EXPECT_FLOAT_EQ(item_end_point_val(outline).x, 3.0f);
        itemlist_free(&outline);
        contourlist_free(&chains);
    }
    {
        zitem* a = line_item(0, 0, 10, 0);
        item_split_half(a);
        ASSERT_EQ(itemlist_count(a), 2);
        EXPECT_FLOAT_EQ(item_end_point_val(a).x, 5.0f);
        itemlist_free(&a);
        // A half circle splits at its top, both halves on the circle.
        zitem* arc = item_new_arc_radius(10, 0, -10, 0, 10);
        const float whole = item_length(arc);
        item_split_half(arc);
        ASSERT_EQ(itemlist_count(arc), 2);
        const zcoord_tag m = item_end_point_val(arc);
        EXPECT_NEAR(std::hypot(m.x, m.y), 10.0f, 1e-3f);
        EXPECT_NEAR(m.x, 0.0f, 1e-3f);
        EXPECT_NEAR(item_length(arc), whole / 2, 1e-3f);
        EXPECT_NEAR(item_length(arc->link), whole / 2, 1e-3f);
        itemlist_free(&arc);
        zitem* tiny = line_item(0, 0, 0.0005f, 0);
        item_split_half(tiny);
        ASSERT_EQ(itemlist_count(tiny), 2);
        EXPECT_FLOAT_EQ(item_length(tiny), 0.0f);
        itemlist_free(&tiny);
    }
}

// A 100 x 50 outline (area / length x 0.03 = 0.5) with a band along its
// inside, cut across at x 30 and 70: the bottom strip between the chords
// and the rest of the band, both counter-clockwise. A region lying in the
// band narrows it by steps of 0.015 until it is clear; one crossing every
// inset leaves the narrowest band, 0.015.
TEST_F(MeshOutlinePrepTest, RegionInsetSplitIntoTwoBands)
{
    struct Case {
        const char* what;
        zitem* region;
        float width;
    };
    const Case cases[] = {
        {"no region", nullptr, 0.5f},
        {"a region in the band", rect(10, 0.3f, 10, 0.15f), 0.29f},
        {"a region across the band", rect(40, -1, 1, 11), 0.015f},
    };
    for (const Case& c : cases) {
        zcontour* regions = nullptr;
        if (c.region) {
            regions = contour_new();
            regions->items = c.region;
            contour_box_update(regions);
        }
        zcontour* ct = contour_new();
        ct->items = rect(0, 0, 100, 50);
        ct->kind = 5;
        contour_box_update(ct);
        ASSERT_TRUE(region_inset_split(regions, ct, 30, 70)) << c.what;
        ASSERT_EQ(contourlist_count(ct), 2) << c.what;
        // The strip between the chords (top or bottom: both are as wide)
        // and the rest of the band.
        const double w = c.width;
        const double a1 = path_signed_area(ct->items), a2 = path_signed_area(ct->next->items);
        const zcontour* strip = a1 < a2 ? ct : ct->next;
        EXPECT_NEAR(std::min(a1, a2), 40 * w, 1e-3) << c.what;
        EXPECT_NEAR(a1 + a2, 5000 - (100 - 2 * w) * (50 - 2 * w), 0.02) << c.what;
        EXPECT_EQ(ct->next->kind, 5);
        EXPECT_NEAR(strip->box.ymax - strip->box.ymin, c.width, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(strip->box.xmin, 30.0f) << c.what;
        EXPECT_FLOAT_EQ(strip->box.xmax, 70.0f) << c.what;
        for (const zcontour* k = ct; k; k = k->next) {
            zcoord_tag prev = item_end_point_val(chain_last(k->items));
            for (const zitem* it = k->items; it; it = it->link) {
                EXPECT_NEAR(item_start_point_val(it).x, prev.x, 1e-4f) << c.what;
                EXPECT_NEAR(item_start_point_val(it).y, prev.y, 1e-4f) << c.what;
                prev = item_end_point_val(it);
            }
        }
        contourlist_free(&ct);
        contourlist_free(&regions);
    }
    // An open outline, or chords that miss it, change nothing.
    zcontour* open = contour_new();
    open->items = polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    EXPECT_FALSE(region_inset_split(nullptr, open, 30, 70));
    EXPECT_EQ(itemlist_count(open->items), 3);
    zcontour* closed = contour_new();
    closed->items = rect(0, 0, 100, 50);
    EXPECT_FALSE(region_inset_split(nullptr, closed, 30, 170));
    EXPECT_EQ(itemlist_count(closed->items), 4);
    EXPECT_EQ(closed->next, nullptr);
    contourlist_free(&open);
    contourlist_free(&closed);
}

// Corrugation markers (type-99 pairs out and back) at x 30 and 70: a cut
// from the outline's highest corner between them runs down, one from its
// lowest runs up; each splits the first outline item it crosses unless the
// crossing lies within 0.2 of that item's ends. Markers that do not meet cut
// nothing.
TEST_F(MeshOutlinePrepTest, CorrugationMarkersCutTheOutline)
{
    struct Case {
        const char* what;
        float apex_x;
        bool paired;
        int added;
    };
    for (const Case& c : {Case{"crossings inside", 45, true, 2}, Case{"crossings near the ends", 50.1f, true, 0},
                          Case{"markers apart", 45, false, 0}}) {
        zitem* list = polyline({{0, 0}, {50, -10}, {100, 0}, {100, 40}, {c.apex_x, 60}, {0, 40}, {0, 0}});
        itemlist_append(&list, line_item(30, 5, 30, 8, 99));
        const float gap = c.paired ? 0 : 1;
        itemlist_append(&list, line_item(30, 8 + gap, 30, 5 + gap, 99));
        itemlist_append(&list, line_item(70, 20, 70, 25, 99));
        itemlist_append(&list, line_item(70, 25 + gap, 70, 20 + gap, 99));
        corrugation_marker_cuts(list);
        EXPECT_EQ(itemlist_count(list), 10 + c.added) << c.what;
        if (c.added) {
            // Split at (45, -9) and at (50, 58.18).
            EXPECT_NEAR(item_end_point_val(list).x, 45.0f, 1e-4f);
            EXPECT_NEAR(item_end_point_val(list).y, -9.0f, 1e-4f);
            int found = 0;
            for (const zitem* it = list; it; it = it->link)
                found += std::fabs(item_end_point_val(it).x - 50.0f) < 1e-4f &&
                         std::fabs(item_end_point_val(it).y - (60.0f - 20.0f * 5.0f / 55.0f)) < 1e-3f;
            EXPECT_EQ(found, 1);
        }
        itemlist_free(&list);
    }
}

// With the fold geometry's tests in place, a long cut stretch (at least
// 1.7 x caliper + 1) becomes a run of its own when it runs along one of the
// design's tear lines or the design is a tear-away design, even on board
// whose cut edges are not crushed; one away from them, or a short one, does
// not. The type-107 chain nearest to
// the middle of a stretch becomes the new run's band.
TEST_F(MeshOutlinePrepTest, LongCutStretchesAlongTearLinesGetTheirOwnRun)
{
    const zfoldbuildhooks saved = fold_build_hooks;
    fold_build_hooks.nearest_of_list = chain_nearest_of_list;
    fold_build_hooks.tear_pieces = tear_pieces_test;
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* f = face_new();
    f->outline = line_item(0, 0, 10, 0);
    struct Case {
        const char* what;
        float cut_len;
        float tear_y;   // the tear line beside the stretch, or < 0 for none
        bool chain107;
        int tearaway;
        bool split;
        bool band;
    };
    const Case cases[] = {
        {"along a tear line", 3, 0.2f, false, 0, true, false},
        {"far from the tear line", 3, 5, false, 0, false, false},
        {"short, along a tear line", 1.8f, 0.2f, false, 0, false, false},
        {"no tear lines", 3, -1, false, 0, false, false},
        {"no tear lines, a tear-away design", 3, -1, false, 1, true, false},
        {"short, a tear-away design", 1.8f, -1, false, 1, false, false},
        {"a type-107 chain beside it", 0.5f, -1, true, 0, true, true},
    };
    for (const Case& c : cases) {
        d->tearaway_flag = static_cast<int16_t>(c.tearaway);
        if (c.tear_y >= 0) {
            d->tear_contours = contour_new();
            d->tear_contours->items = line_item(10, c.tear_y, 10 + c.cut_len, c.tear_y, 108);
            contour_box_update(d->tear_contours);
        }
        zcontour* chains = nullptr;
        if (c.chain107) {
            chains = contour_new();
            chains->items = line_item(10, 1, 10 + c.cut_len, 1, 107);
            contour_box_update(chains);
        }
        zedgerun runs[2] = {};
        runs[0].fold_items = line_item(0, 0, 10, 0, 2);
        runs[0].cut_items = line_item(10, 0, 10 + c.cut_len, 0, 1);
        int n = 1;
        EXPECT_EQ(edgeruns_split_cut_stretches(doc_, d, f, chains, runs, &n), c.split) << c.what;
        EXPECT_EQ(n, c.split ? 2 : 1) << c.what;
        if (c.split) {
            EXPECT_EQ(runs[1].fixed_band, c.band ? chains->items : nullptr) << c.what;
        }
        edgeruns_free_lists(runs, n);
        contourlist_free(&chains);
        contourlist_free(&d->tear_contours);
    }
    fold_build_hooks = saved;
    itemlist_free(&f->outline);
    face_free(&f);
    folddesign_build_release(&d);
}

// A face's inner lines replaced: with an inside section the section takes
// the new lines (the old ones leave with it) and the faces of the design's
// copies that share the section see them; without one the old list is
// freed.
TEST_F(MeshOutlinePrepTest, InnerLinesReplacedInTheInsideSection)
{
    const zfoldbuildhooks saved = fold_build_hooks;
    fold_build_hooks.extra_propagate = face_extra_propagate;
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    f->outline = rect(0, 0, 100, 100);
    face_tree_rebuild(doc_, f);
    zitem* old = line_item(10, 10, 20, 10);
    itemlist_append(&old, line_item(10, 20, 20, 20));
    section_build(nullptr, old, 0, &f->inner_tree);
    section_item_list(f->inner_tree, &f->inner_items);
    face_append(f, &d->faces);
    face_inner_items_set(doc_, d, f, line_item(30, 30, 40, 30));
    ASSERT_EQ(itemlist_count(f->inner_items), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(f->inner_items).x, 30.0f);
    zitem* listed = nullptr;
    section_item_list(f->inner_tree, &listed);
    EXPECT_EQ(listed, f->inner_items);
    EXPECT_LT(itemtree_last_line(f->inner_tree), 29900);
    // No section: the list is simply replaced.
    zface* g = face_new();
    g->inner_items = line_item(1, 1, 2, 2);
    face_append(g, &d->faces);
    face_inner_items_set(doc_, d, g, line_item(3, 3, 4, 4));
    ASSERT_EQ(itemlist_count(g->inner_items), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(g->inner_items).x, 3.0f);
    fold_build_hooks = saved;
    folddesign_build_release(&d);
}

// Rule ends split where the runs' joint chains end: the last item of a run
// of type 1 or 105 where its own chain ends (more than 0.06 from the item's
// start and 0.02 from its end), its first item where the previous run's
// chain ends (0.02 and 0.06); runs of other types are left whole.
TEST_F(MeshOutlinePrepTest, RuleEndsSplitWhereTheJointChainsEnd)
{
    struct Case {
        const char* what;
        int type;
        float own_x;    // where the run's joint chain ends (0: none)
        float prev_x;   // where the previous run's chain ends (0: none)
        float split_x;  // where the run is split (0: not)
    };
    const Case cases[] = {
        {"own chain inside", 1, 25, 0, 25},
        {"own chain 0.03 before the end", 105, 29.97f, 0, 29.97f},
        {"own chain 0.01 before the end", 1, 29.99f, 0, 0},
        {"own chain 0.03 after the start", 1, 20.03f, 0, 0},
        {"previous chain 0.03 after the start", 1, 0, 20.03f, 20.03f},
        {"previous chain 0.03 before the end", 1, 0, 29.97f, 0},
        {"a crease run", 2, 25, 22, 0},
    };
    for (const Case& c : cases) {
        zedgerun runs[2] = {};
        runs[0].fold_items = line_item(10, 0, 20, 0, 2);
        if (c.prev_x > 0)
            runs[0].joint_end = line_item(c.prev_x, 2, c.prev_x, 0.5f);
        runs[1].fold_items = line_item(20, 0, 30, 0, c.type);
        if (c.own_x > 0)
            runs[1].joint_end = line_item(c.own_x, 2, c.own_x, 0.5f);
        edgeruns_split_cut_ends(nullptr, runs, 2);
        EXPECT_EQ(itemlist_count(runs[0].fold_items), 1) << c.what;
        ASSERT_EQ(itemlist_count(runs[1].fold_items), c.split_x > 0 ? 2 : 1) << c.what;
        if (c.split_x > 0) {
            EXPECT_NEAR(item_end_point_val(runs[1].fold_items).x, c.split_x, 1e-4f) << c.what;
        }
        edgeruns_free_lists(runs, 2);
    }
}

// A doubled-line band 30 x 2 is cut into rungs where the chain ends on its
// third item; ends within half the chain's first item of the item's ends,
// or more than 0.1 off it, cut nothing; the other chain is split under each
// cut. Bands of another kind or with other rules at first and third are
// left whole.
TEST_F(MeshOutlinePrepTest, LadderRungsCutWhereTheChainEndsOnTheBand)
{
    struct Case {
        const char* what;
        int16_t kind;
        int first_type;
        std::vector<float> rung_edges;  // x of the rungs' sides, in order
    };
    const Case cases[] = {
        {"cut band", 5, 1, {0, 10, 20, 30}},
        {"another kind", 2, 1, {0, 30}},
        {"first item a joint line", 5, 14, {0, 30}},
    };
    for (const Case& k : cases) {
        zcontour* band = contour_new();
        band->kind = k.kind;
        itemlist_append(&band->items, line_item(0, 0, 30, 0, k.first_type));
        itemlist_append(&band->items, line_item(30, 0, 30, 2, 14));
        itemlist_append(&band->items, line_item(30, 2, 0, 2, 1));
        itemlist_append(&band->items, line_item(0, 2, 0, 0, 14));
        contour_box_update(band);
        // First item 8 long (margin 4): ends at x 10 (0.05 off) and 20 cut;
        // x 28 lies too near the end, x 15 is 0.5 off the band.
        zitem* chain = nullptr;
        itemlist_append(&chain, line_item(10, 10, 10, 2.05f));
        itemlist_append(&chain, line_item(20, 2, 20, 10));
        itemlist_append(&chain, line_item(28, 10, 28, 2));
        itemlist_append(&chain, line_item(15, 10, 15, 2.5f));
        zitem* other = line_item(0, 2, 30, 2);

        ladder_rungs_cut(chain, &band, other);

        const size_t rungs = k.rung_edges.size() - 1;
        std::vector<std::pair<float, float>> got;
        for (const zcontour* c = band; c; c = c->next) {
            EXPECT_EQ(c->kind, k.kind) << k.what;
            EXPECT_NEAR(c->box.ymax - c->box.ymin, 2.0f, 1e-4f) << k.what;
            EXPECT_NEAR(std::fabs(path_signed_area(c->items)), 2.0f * (c->box.xmax - c->box.xmin), 1e-3f) << k.what;
            got.emplace_back(c->box.xmin, c->box.xmax);
        }
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), rungs) << k.what;
        for (size_t i = 0; i < rungs; ++i) {
            EXPECT_NEAR(got[i].first, k.rung_edges[i], 1e-4f) << k.what;
            EXPECT_NEAR(got[i].second, k.rung_edges[i + 1], 1e-4f) << k.what;
        }
        EXPECT_EQ(itemlist_count(other), static_cast<int>(rungs)) << k.what;
        if (rungs == 3) {
            EXPECT_NEAR(item_end_point_val(other).x, 10.0f, 1e-4f);
            EXPECT_NEAR(item_end_point_val(other->link).x, 20.0f, 1e-4f);
        }
        contourlist_free(&band);
        itemlist_free(&chain);
        itemlist_free(&other);
    }
}

}  // namespace
