// Tests of the face outline repair: the diagnosis and its two rebuilds, the
// notch bridge across a fold line, the split of a self-touching outline, the
// spike cut and the hole arcs made lines. Repaired outlines of damaged faces
// are checked against GEOS (shapely, testdata/repair_oracle.py).

#include "kernel/foldgeom/face_repair.h"
#include "kernel/foldgeom/outline_oracle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class FaceRepairTest : public Fold3dTest {
protected:
    using pts = std::vector<zcoord_tag>;
    // The open polyline through the points.
    static zitem* polyline(const pts& p, int type = 1)
    {
        zitem* list = nullptr;
        for (size_t i = 0; i + 1 < p.size(); i++) itemlist_append(&list, line_item(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, type));
        return list;
    }
    // A design with one face whose outline (in its own tree) is the list.
    zface* face_with(zitem* outline)
    {
        design_ = folddesign_new();
        design_->caliper = 0.5f;
        foldmodel_design_append(doc_, design_);
        zface* f = face_new();
        design_->faces = f;
        section_build(doc_, outline, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        return f;
    }
    // A fold of the face from a to b.
    void fold_on(zface* face, zcoord_tag a, zcoord_tag b)
    {
        zfold* f = fold_new();
        f->face1 = face;
        f->end1 = a;
        f->end2 = b;
        f->next = design_->folds;
        design_->folds = f;
    }
    // Folds all round the w x h rectangle at (x, y).
    void folds_round(zface* face, float x, float y, float w, float h)
    {
        fold_on(face, {x, y}, {x + w, y});
        fold_on(face, {x + w, y}, {x + w, y + h});
        fold_on(face, {x + w, y + h}, {x, y + h});
        fold_on(face, {x, y + h}, {x, y});
    }
    zfolddesign* design_ = nullptr;
};

TEST_F(FaceRepairTest, DiagnosisChoosesTheRebuild)
{
    // outline, folds round the 20 x 10 rectangle, expected items and area,
    // and whether the outline is left as it was.
    struct zcase {
        const char* what;
        zitem* outline;
        int items;
        double area;
        bool unchanged;
        int type;   // rule type of the first item afterwards (0: any)
    };
    zitem* two = rect(0, 0, 8, 10);
    itemlist_concat(rect(12, 0, 8, 10), &two);
    // Bottom edge run forth, back and forth again: 40 of 100 doubled.
    zitem* doubled = polyline({{0, 0}, {20, 0}, {0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}});
    for (zcase c : {zcase{"clean", rect(0, 0, 20, 10), 4, 200, true, 1},
                    zcase{"two separate squares", two, 4, 200, false, 2},
                    zcase{"doubled edge", doubled, 4, 200, false, 1}}) {
        zface* f = face_with(c.outline);
        folds_round(f, 0, 0, 20, 10);
        const zitem* first = f->outline;
        face_outlines_repair(doc_, design_);
        EXPECT_EQ(itemlist_count(f->outline), c.items) << c.what;
        EXPECT_NEAR(path_signed_area(f->outline), c.area, 1e-3) << c.what;
        EXPECT_TRUE(chain_closed(f->outline)) << c.what;
        EXPECT_EQ(f->outline == first, c.unchanged) << c.what;
        if (c.type) {
            EXPECT_EQ(f->outline->type, c.type) << c.what;
        }
        // The section holds the outline.
        zitem* threaded = nullptr;
        section_item_list(f->tree, &threaded);
        EXPECT_EQ(threaded, f->outline) << c.what;
    }
}

TEST_F(FaceRepairTest, DoubledShortEdgeAndFaceWithoutFoldsStay)
{
    // A doubled stretch of less than 30 % is left; a face outline with a gap
    // but no fold to rebuild from is closed across its own gap, and its
    // design is listed among the linked designs.
    zitem* doubled = polyline({{0, 0}, {5, 0}, {0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}});
    zface* f = face_with(doubled);
    face_outlines_repair(doc_, design_);
    EXPECT_EQ(itemlist_count(f->outline), 6);
    EXPECT_EQ(doc_->fold->nlinked_designs, 0);

    zitem* gap = polyline({{0, 0}, {20, 0}, {20, 10}, {10.5f, 10}});
    itemlist_concat(polyline({{10, 10}, {0, 10}, {0, 0}}), &gap);
    zface* g = face_with(gap);
    face_outlines_repair(doc_, design_);
    EXPECT_TRUE(chain_closed(g->outline));
    EXPECT_NEAR(path_signed_area(g->outline), 200.0, 1e-3);
    // Pieced together: its design joins the model's linked designs.
    ASSERT_EQ(doc_->fold->nlinked_designs, 1);
    EXPECT_EQ(doc_->fold->linked_designs[0], design_);
    EXPECT_EQ(design_->main_face, g);
}

TEST_F(FaceRepairTest, DoubledShareEitherSideOfSeventyPercent)
{
    // The 20 x 10 rectangle whose bottom edge first runs x forth and back:
    // 60 + 2x long, 60 once the doubles are gone. x = 13 leaves 60 / 86 =
    // 0.698 (below 0.7: followed again, four items); x = 12.5 leaves 60 / 85
    // = 0.706 and the outline stays as it was. A face without an outline
    // beside them is passed over.
    for (auto [x, refollowed] : {std::pair<float, bool>{13.0f, true}, {12.5f, false}}) {
        zface* f = face_with(polyline({{0, 0}, {x, 0}, {0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}));
        folds_round(f, 0, 0, 20, 10);
        zface* empty = face_new();
        f->next = empty;
        const zitem* first = f->outline;
        face_outlines_repair(doc_, design_);
        EXPECT_EQ(f->outline == first, !refollowed) << x;
        EXPECT_EQ(itemlist_count(f->outline), refollowed ? 4 : 6) << x;
        EXPECT_NEAR(path_signed_area(f->outline), 200.0, 1e-3) << x;
        EXPECT_EQ(empty->outline, nullptr);
    }
}

TEST_F(FaceRepairTest, OutlinesWithoutLengthOrAreaAreRebuiltFromTheFolds)
{
    // Closed outlines without gaps: a 20 x h sliver is rebuilt from the folds
    // round the 20 x 10 rectangle when its area 20 h is below 0.005 of its
    // length 40 + 2 h (h = 0.0100: 0.2 against 0.2001), kept at h = 0.0102
    // (0.204 against 0.2001); a square of side 0.049 (length 0.196) is
    // rebuilt for being shorter than 0.2, one of side 0.051 (0.204) kept.
    struct zcase {
        float w, h;
        bool rebuilt;
    };
    for (zcase c : {zcase{20, 0.0100f, true}, zcase{20, 0.0102f, false}, zcase{0.049f, 0.049f, true},
                    zcase{0.051f, 0.051f, false}}) {
        zface* f = face_with(rect(0, 0, c.w, c.h));
        folds_round(f, 0, 0, 20, 10);
        const zitem* first = f->outline;
        face_outlines_repair(doc_, design_);
        EXPECT_EQ(f->outline != first, c.rebuilt) << c.w << " x " << c.h;
        EXPECT_NEAR(path_signed_area(f->outline), c.rebuilt ? 200.0 : double(c.w) * c.h, 1e-4) << c.w << " x " << c.h;
    }
    // No design: nothing to do.
    face_outlines_repair(doc_, nullptr);
}

TEST_F(FaceRepairTest, OpenOutlineWithClosingItemKeepsItsLoop)
{
    // A closed rectangle followed by a stray clockwise square far off: the
    // rectangle's loop leads, the square follows it; with the square outside
    // a second counter-clockwise loop the folds rebuild the outline.
    zitem* o = rect(0, 0, 20, 10);
    zitem* hole = rect(5, 3, 2, 2);
    chain_reverse(&hole);
    itemlist_concat(hole, &o);
    zface* f = face_with(o);
    folds_round(f, 0, 0, 30, 10);
    face_outlines_repair(doc_, design_);
    EXPECT_EQ(itemlist_count(f->outline), 8);
    EXPECT_NEAR(path_signed_area(f->outline), 196.0, 1e-3);
}

TEST_F(FaceRepairTest, FromFoldsNeedsAFold)
{
    zface* f = face_with(rect(0, 0, 5, 5));
    EXPECT_FALSE(face_outline_from_folds(doc_, design_, f));
    EXPECT_NEAR(path_signed_area(f->outline), 25.0, 1e-4);
    // Folds given clockwise and out of order still make one ccw loop.
    fold_on(f, {0, 0}, {0, 8});
    fold_on(f, {6, 8}, {6, 0});
    fold_on(f, {0, 8}, {6, 8});
    fold_on(f, {6, 0}, {0, 0});
    EXPECT_TRUE(face_outline_from_folds(doc_, design_, f));
    EXPECT_TRUE(chain_closed(f->outline));
    EXPECT_NEAR(path_signed_area(f->outline), 48.0, 1e-3);
}

TEST_F(FaceRepairTest, NotchAcrossAFoldIsBridgedInside)
{
    // A fold along the bottom, a notch 1 wide cut down across it to -1.
    struct zcase {
        const char* what;
        float fold_end;   // the fold runs from (0, 0) to here
        int fold_type;
        bool cut;
    };
    for (zcase c : {zcase{"notch", 10, 2, true}, zcase{"fold too short", 2, 2, false},
                    zcase{"no fold line", 10, 1, false}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, c.fold_end, 0, c.fold_type));
        if (c.fold_end < 10) itemlist_append(&o, line_item(c.fold_end, 0, 10, 0));
        itemlist_concat(polyline({{10, 0}, {10, 10}, {5.5f, 10}, {5.5f, -1}, {4.5f, -1}, {4.5f, 10}, {0, 10}, {0, 0}}), &o);
        // Start elsewhere: the routine turns the list to its longest fold.
        chain_rotate_to_item(o->link->link, &o);
        const int before = itemlist_count(o);
        EXPECT_EQ(outline_cut_fold_notches(&o), c.cut) << c.what;
        EXPECT_EQ(itemlist_count(o), before) << c.what;
        if (c.cut) {
            EXPECT_TRUE(item_is_fold_line(o)) << c.what;
            bool bridge = false;
            for (const zitem* it = o; it; it = it->link) {
                const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
                EXPECT_GE(std::min(s.y, e.y), 0.0f) << c.what;   // nothing left below the fold
                if (std::fabs(s.y - 0.03f) < 1e-4f && std::fabs(e.y - 0.03f) < 1e-4f) {
                    bridge = true;
                    EXPECT_NEAR(s.x, 5.5f, 1e-4) << c.what;
                    EXPECT_NEAR(e.x, 4.5f, 1e-4) << c.what;
                    EXPECT_EQ(it->type, 1) << c.what;
                }
            }
            EXPECT_TRUE(bridge) << c.what;
            EXPECT_TRUE(chain_closed(o)) << c.what;
        }
        itemlist_free(&o);
    }
    zitem* none = nullptr;
    EXPECT_FALSE(outline_cut_fold_notches(&none));
}

TEST_F(FaceRepairTest, NotchAcrossACurvedFoldIsBridgedToo)
{
    // The bottom fold is an arc from (0, 0) to (10, 0) of sweep 0.4 (radius
    // 5 / sin 0.2 = 25.17, sagging to y = -0.5); the notch sides at x = 5.5
    // and 4.5 run down to -2 and cross it at y = 25.17 - sqrt(25.17^2 -
    // 0.5^2) - 0.5 = -0.495. The fold is 10.07 long, so it is looked at: the
    // bridge joins the points 0.03 inside both crossings, y = -0.465.
    zitem* o = line_item(0, 0, 10, 0, 2);
    const zcoord_tag a{0, 0}, b{10, 0};
    arc_from_chord(&item_as_line(o)->seg, &a, &b, 0.4f);
    ASSERT_GT(item_as_line(o)->seg.radius, 0.0f);
    itemlist_concat(polyline({{10, 0}, {10, 10}, {5.5f, 10}, {5.5f, -2}, {4.5f, -2}, {4.5f, 10}, {0, 10}, {0, 0}}), &o);
    const double r = 5.0 / std::sin(0.2), sag = r - std::sqrt(r * r - 0.25) - (r - r * std::cos(0.2));
    ASSERT_TRUE(outline_cut_fold_notches(&o));
    bool bridge = false;
    for (const zitem* it = o; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        EXPECT_GT(std::min(s.y, e.y), -0.6f);   // the notch's bottom is gone
        if (std::fabs(s.x - 5.5f) < 1e-4f && std::fabs(e.x - 4.5f) < 1e-4f) {
            bridge = true;
            EXPECT_NEAR(s.y, sag + 0.03, 1e-3);
            EXPECT_NEAR(e.y, sag + 0.03, 1e-3);
        }
    }
    EXPECT_TRUE(bridge);
    EXPECT_TRUE(chain_closed(o));
    itemlist_free(&o);
}

TEST_F(FaceRepairTest, NotchWhoseRunWrapsPastTheListEndIsLeft)
{
    // The list starts at its longest fold L (y = -20); the fold F at x = 50
    // crosses the cut K (y = 0, last in the list) 10 along it and then, past
    // the list's end and L, the cut M (y = 2) 10 along it. The run from K to
    // M would take L with it: the notch is left and the list stays whole.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, -20, 100, -20, 2));
    itemlist_append(&o, line_item(40, 2, 60, 2, 1));
    itemlist_append(&o, line_item(50, -5, 50, 5, 2));
    itemlist_append(&o, line_item(40, 0, 60, 0, 1));
    EXPECT_FALSE(outline_cut_fold_notches(&o));
    ASSERT_EQ(itemlist_count(o), 4);
    EXPECT_NEAR(item_length(o), 100.0f, 1e-4);
    EXPECT_NEAR(item_length(o->link->link->link), 20.0f, 1e-4);
    itemlist_free(&o);
}

TEST_F(FaceRepairTest, SelfTouchingOutlineSplitsIntoTwo)
{
    // Two squares touching at (5, 5): both come out; a thin sliver in place
    // of the second changes nothing.
    struct zcase {
        const char* what;
        float high;   // height of the second part
        bool split;
    };
    for (zcase c : {zcase{"figure eight", 5, true}, zcase{"sliver", 0.01f, false}}) {
        zitem* o = polyline({{0, 0}, {5, 0}, {5, 5}, {10, 5}, {10, 5 + c.high}, {5, 5 + c.high}, {5, 5}, {0, 5}, {0, 0}});
        const int before = itemlist_count(o);
        zitem* second = outline_split_two(&o);
        EXPECT_EQ(second != nullptr, c.split) << c.what;
        if (second) {
            EXPECT_NEAR(path_signed_area(o), 25.0, 1e-3) << c.what;
            EXPECT_NEAR(path_signed_area(second), 25.0, 1e-3) << c.what;
            EXPECT_TRUE(chain_closed(o) && chain_closed(second)) << c.what;
        } else {
            EXPECT_EQ(itemlist_count(o), before) << c.what;
        }
        itemlist_free(&o);
        itemlist_free(&second);
    }
}

TEST_F(FaceRepairTest, SpikesAreCutOutLoopBacksKept)
{
    struct zcase {
        const char* what;
        pts spike;   // the detour from (10, 0) back to (10, 0)
        int items;   // outline items afterwards
    };
    for (zcase c : {zcase{"thin spike", {{10, 0}, {10, 3}, {10, 0}}, 5},
                    zcase{"wide loop-back", {{10, 0}, {10, 3}, {10, 2}, {14, 2}, {10, 0}}, 9}}) {
        zitem* o = polyline({{0, 0}, {10, 0}});
        itemlist_concat(polyline(c.spike), &o);
        itemlist_concat(polyline({{10, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}), &o);
        zface* f = face_with(o);
        face_outlines_despike(doc_, design_);
        EXPECT_EQ(itemlist_count(f->outline), c.items) << c.what;
        EXPECT_TRUE(chain_closed(f->outline)) << c.what;
    }
}

TEST_F(FaceRepairTest, HoleArcsBecomeLinesAndFillTheInsideSection)
{
    zface* f = face_with(rect(0, 0, 20, 20));
    zloop* l = nullptr;
    loop_new(&l);
    itemlist_append(&l->items, item_new_arc_radius(12, 10, 8, 10, 2));
    itemlist_append(&l->items, item_new_arc_radius(8, 10, 12, 10, 2));
    looplist_append(l, &f->holes);
    zloop* square = nullptr;
    loop_new(&square);
    square->items = rect(2, 2, 1, 1);
    looplist_append(square, &f->holes);
    f->inner_tree = nullptr;
    section_build(doc_, line_item(15, 15, 16, 16), 0, &f->inner_tree);
    face_holes_arcs_to_lines(doc_, design_);
    int lines = 0;
    for (const zloop* h = f->holes; h; h = h->next)
        for (const zitem* it = h->items; it; it = it->link) {
            EXPECT_LT(item_as_line(it)->seg.radius, 0.0f);
            lines++;
        }
    EXPECT_GT(lines, 6);
    EXPECT_EQ(itemlist_count(f->inner_items), lines);
    zitem* threaded = nullptr;
    section_item_list(f->inner_tree, &threaded);
    EXPECT_EQ(threaded, f->inner_items);
    itemtree_free(&f->inner_tree);
    f->inner_items = nullptr;
    looplist_free(&f->holes);
}

TEST_F(FaceRepairTest, RepairedDamagedOutlinesAgreeWithGeos)
{
    // Damaged 20 x 10 faces with folds on their left and bottom edges: the
    // repaired outline is a valid counter-clockwise polygon whose area lies
    // within perimeter x 0.005 of the clean rectangle's. Spiked outlines go
    // through the spike cut first, as the fold build runs them.
    struct zcase {
        const char* what;
        zitem* outline;
        bool despike;
    };
    auto gapped = [](float g) {
        zitem* o = polyline({{0, 0}, {20, 0}, {20, 10}, {10 + g, 10}});
        itemlist_concat(polyline({{10, 10}, {0, 10}, {0, 0}}), &o);
        return o;
    };
    zitem* two_gaps = polyline({{0, 0}, {9.9f, 0}});
    itemlist_concat(polyline({{10, 0}, {20, 0}, {20, 10}, {10.03f, 10}}), &two_gaps);
    itemlist_concat(polyline({{10, 10}, {0, 10}, {0, 0}}), &two_gaps);
    zitem* spiked = polyline({{0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 14}, {12, 10}, {0, 10}, {0, 0}});
    zitem* spiked_doubled =
        polyline({{0, 0}, {20, 0}, {0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 13}, {12, 10}, {0, 10}, {0, 0}});
    const std::vector<zcase> cases = {
        {"gap 0.5", gapped(0.5f), false},
        {"gap 0.03", gapped(0.03f), false},
        {"two gaps", two_gaps, false},
        {"doubled", polyline({{0, 0}, {20, 0}, {0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}), false},
        {"spike", spiked, true},
        {"spike and doubled", spiked_doubled, true},
    };
    std::vector<std::string> requests;
    const std::string clean = "0 0 20 0 20 10 0 10";
    for (const zcase& c : cases) {
        zface* f = face_with(c.outline);
        fold_on(f, {0, 0}, {20, 0});
        fold_on(f, {0, 10}, {0, 0});
        if (c.despike) face_outlines_despike(doc_, design_);
        face_outlines_repair(doc_, design_);
        EXPECT_TRUE(chain_closed(f->outline)) << c.what;
        requests.push_back(corners_text(f->outline) + "| " + clean);
    }
    const std::vector<std::string> answers = repair_oracle(requests);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        int valid = 0, ccw = 0;
        double diff = 1e9, perimeter = 0;
        ASSERT_EQ(std::sscanf(answers[i].c_str(), "%d %d %lf %lf", &valid, &ccw, &diff, &perimeter), 4) << answers[i];
        EXPECT_EQ(valid, 1) << cases[i].what;
        EXPECT_EQ(ccw, 1) << cases[i].what;
        EXPECT_LE(diff, perimeter * 0.005) << cases[i].what;
    }
}


TEST_F(FaceRepairTest, NotchWithCurvedSidesIsBridgedToo)
{
    // The notch of the straight case with its two sides drawn as beziers
    // along the same lines (control points at thirds): K from (5.5, 10) down
    // to (5.5, -1) and M from (4.5, -1) up to (4.5, 10) cross the fold at
    // y = 0. The bridge joins (5.5, 0.03) and (4.5, 0.03); K ends and M
    // starts there, and the notch's bottom is gone.
    zitem* o = line_item(0, 0, 10, 0, 2);
    itemlist_concat(polyline({{10, 0}, {10, 10}, {5.5f, 10}}), &o);
    itemlist_append(&o, contour_test::bezier({5.5f, 10}, {5.5f, 19.0f / 3}, {5.5f, 8.0f / 3}, {5.5f, -1}));
    itemlist_append(&o, line_item(5.5f, -1, 4.5f, -1));
    itemlist_append(&o, contour_test::bezier({4.5f, -1}, {4.5f, 8.0f / 3}, {4.5f, 19.0f / 3}, {4.5f, 10}));
    itemlist_concat(polyline({{4.5f, 10}, {0, 10}, {0, 0}}), &o);
    ASSERT_TRUE(outline_cut_fold_notches(&o));
    bool bridge = false;
    for (const zitem* it = o; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        EXPECT_GE(std::min(s.y, e.y), 0.0f);
        if (std::fabs(s.x - 5.5f) < 1e-3f && std::fabs(e.x - 4.5f) < 1e-3f) {
            bridge = true;
            // A point along a bezier is found to within the 0.02 of its
            // nearest-point search: the marks lie 0.03 inside within 0.005.
            EXPECT_NEAR(s.y, 0.03f, 0.005);
            EXPECT_NEAR(e.y, 0.03f, 0.005);
            EXPECT_EQ(it->kind, TLINE);
            EXPECT_EQ(it->type, 1);
        }
    }
    EXPECT_TRUE(bridge);
    EXPECT_TRUE(chain_closed(o));
    itemlist_free(&o);
}

TEST_F(FaceRepairTest, NotchAcrossABezierFoldIsBridgedToo)
{
    // The straight notch of 1 across a fold line drawn as a bezier from
    // (0, 0) to (10, 0) (control points at thirds): the bridge joins
    // (5.5, 0.03) and (4.5, 0.03).
    zitem* o = contour_test::bezier({0, 0}, {10.0f / 3, 0}, {20.0f / 3, 0}, {10, 0}, 2);
    ASSERT_TRUE(item_is_fold_line(o));
    itemlist_concat(polyline({{10, 0}, {10, 10}, {5.5f, 10}, {5.5f, -1}, {4.5f, -1}, {4.5f, 10}, {0, 10}, {0, 0}}), &o);
    ASSERT_TRUE(outline_cut_fold_notches(&o));
    bool bridge = false;
    for (const zitem* it = o; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        EXPECT_GE(std::min(s.y, e.y), 0.0f);
        if (std::fabs(s.x - 5.5f) < 1e-4f && std::fabs(e.x - 4.5f) < 1e-4f) {
            bridge = true;
            EXPECT_NEAR(s.y, 0.03f, 1e-4);
            EXPECT_NEAR(e.y, 0.03f, 1e-4);
        }
    }
    EXPECT_TRUE(bridge);
    EXPECT_TRUE(chain_closed(o));
    itemlist_free(&o);
}
}  // namespace

namespace {

// An open outline (closing item after the 20 x 10 rectangle) followed by
// more squares. Loops are assembled in mode 7, oriented by nesting: a 2 x 2
// square inside the rectangle becomes a clockwise hole and follows the
// rectangle (8 items, area 196); a 12 x 6 square holding a 2 x 2 one gives
// two counter-clockwise loops, the small inside the rectangle: only the
// rectangle is used (4 items, area 200); a square outside the rectangle is a
// second counter-clockwise loop outside it: the folds round 30 x 10 rebuild
// the outline (area 300).
TEST_F(FaceRepairTest, SeveralCounterClockwiseLoopsKeepTheLargestOrGoToTheFolds)
{
    struct zcase {
        const char* what;
        bool ring;
        float sx;
        int items;
        double area;
    };
    for (zcase c : {zcase{"hole", false, 5, 8, 196.0}, zcase{"island in a hole", true, 8, 4, 200.0},
                    zcase{"outside", false, 25, 4, 300.0}}) {
        zitem* o = rect(0, 0, 20, 10);
        if (c.ring)
            itemlist_concat(rect(4, 2, 12, 6), &o);
        itemlist_concat(rect(c.sx, 4, 2, 2), &o);
        zface* f = face_with(o);
        folds_round(f, 0, 0, 30, 10);
        face_outlines_repair(doc_, design_);
        EXPECT_EQ(itemlist_count(f->outline), c.items) << c.what;
        EXPECT_NEAR(path_signed_area(f->outline), c.area, 1e-3) << c.what;
    }
}

}  // namespace

namespace {

// A bow tie crossing itself at (5, 5): split at the crossing and assembled
// in mode 7 (oriented by nesting, both at the outer level) it gives two
// counter-clockwise triangles of area 25; three loops (a bow tie with a
// third lobe) change nothing.
TEST_F(FaceRepairTest, CrossingOutlineSplitsIntoTwoTrianglesOnlyTwo)
{
    zitem* o = polyline({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 0}});
    zitem* second = outline_split_two(&o);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(path_signed_area(o), 25.0, 1e-3);
    EXPECT_NEAR(path_signed_area(second), 25.0, 1e-3);
    EXPECT_EQ(itemlist_count(o), 3);
    EXPECT_EQ(itemlist_count(second), 3);
    itemlist_free(&o);
    itemlist_free(&second);

    o = polyline({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 20}, {10, 20}, {0, 0}});
    const int before = itemlist_count(o);
    EXPECT_EQ(outline_split_two(&o), nullptr);
    EXPECT_EQ(itemlist_count(o), before);
    itemlist_free(&o);
}

}  // namespace

namespace {

// Bad input: an empty list, a list without a fold line, and a design whose
// face has no outline change nothing and report nothing cut.
TEST_F(FaceRepairTest, EmptyOrFoldlessInputsChangeNothing)
{
    zitem* none = nullptr;
    EXPECT_FALSE(outline_cut_fold_notches(&none));
    EXPECT_EQ(outline_split_two(&none), nullptr);
    zitem* o = rect(0, 0, 10, 10);
    EXPECT_FALSE(outline_cut_fold_notches(&o));
    EXPECT_EQ(itemlist_count(o), 4);
    itemlist_free(&o);
    zface* f = face_with(nullptr);
    face_outlines_despike(doc_, design_);
    face_holes_arcs_to_lines(doc_, design_);
    face_outlines_repair(doc_, design_);
    EXPECT_EQ(f->outline, nullptr);
    face_outlines_despike(doc_, nullptr);
    face_holes_arcs_to_lines(doc_, nullptr);
}

}  // namespace
