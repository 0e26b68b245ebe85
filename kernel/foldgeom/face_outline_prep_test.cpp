// Tests of the face outline services of the fold-model build: small detours
// cut out of an outline, the gap close of a closed chain, closed runs and
// slits taken out of chains and loops, and the face prepared for meshing.

#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/face_repair.h"
#include "kernel/foldgeom/outline_oracle.h"
#include "kernel/foldgeom/outline_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/label_anchor.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class FaceOutlinePrepTest : public Fold3dTest {
protected:
    static zitem* chain_of(std::initializer_list<std::array<float, 4>> lines, int type = 1)
    {
        zitem* c = nullptr;
        for (const auto& l : lines)
            itemlist_append(&c, line_item(l[0], l[1], l[2], l[3], type));
        return c;
    }
};

TEST_F(FaceOutlinePrepTest, FaceOutlinesLoseDetoursThatGoOnStraight)
{
    // A 0.5 high, 0.02 wide detour along the bottom of a 20 x 10 face: cut
    // out where the outline goes on straight after it, kept where it turns.
    // A 3 x 3 loop-back that goes on straight is cut and put back: its area
    // is not small against its length.
    struct zcase {
        const char* what;
        float wide;        // width of the loop-back
        float high;        // its height
        bool turning;      // the outline turns after it
        bool cut;
    };
    for (zcase c : {zcase{"straight on", 0.02f, 0.5f, false, true}, zcase{"turning", 0.02f, 0.5f, true, false},
                    zcase{"large", 3, 3, false, false}}) {
        zfolddesign* d = add_design(0);
        zface* f = face_new();
        d->faces = f;
        zitem* o = nullptr;
        float x = 10 + c.wide;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10, 0, 10, c.high));
        itemlist_append(&o, line_item(10, c.high, x, c.high));
        itemlist_append(&o, line_item(x, c.high, x, 0));
        if (c.wide > 1) {   // the large loop comes right back
            itemlist_append(&o, line_item(x, 0, 10, 0));
            x = 10;
        }
        if (!c.turning) {
            itemlist_append(&o, line_item(x, 0, 20, 0));
            itemlist_append(&o, line_item(20, 0, 20, 10));
        } else {
            itemlist_append(&o, line_item(x, 0, x, -10));
            itemlist_append(&o, line_item(x, -10, 20, 10));
        }
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        const int before = itemlist_count(o);
        section_build(doc_, o, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        face_outline_straighten(d);
        EXPECT_EQ(itemlist_count(f->outline), c.cut ? before - 3 : before) << c.what;
        if (c.cut) {
            EXPECT_NEAR(path_signed_area(f->outline), 200.0, 1e-3);
            EXPECT_FLOAT_EQ(item_end_point_val(f->outline).x, 10.0f);
        }
        // The tree is the outline's again.
        zitem* threaded = nullptr;
        section_item_list(f->tree, &threaded);
        EXPECT_EQ(threaded, f->outline) << c.what;
    }
}

// A face outline that needs repair (a bridge to a cut-out) is meshed from
// its straightened outer loop: a 0.02 wide detour along the bottom leaves the
// mesh's outline, while the face's own outline keeps it.
TEST_F(FaceOutlinePrepTest, MeshOfARepairedOutlineIsStraightened)
{
    const auto saved = fold_build_hooks.outline_straighten;
    fold_build_hooks.outline_straighten = outline_straighten;
    zfolddesign* d = add_design(1);
    zface* f = d->faces;
    itemtree_free(&f->tree);
    f->outline = nullptr;
    matrix3x4_identity(&f->frame);
    zitem* list = chain_of({{0, 0, 30, 0}, {30, 0, 30, 0.5f}, {30, 0.5f, 30.02f, 0.5f}, {30.02f, 0.5f, 30.02f, 0},
                            {30.02f, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 25}},
                           2);
    itemlist_append(&list, line_item(0, 25, 40, 25, 99));
    itemlist_concat(chain_of({{40, 25, 40, 30}, {40, 30, 60, 30}, {60, 30, 60, 20}, {60, 20, 40, 20}, {40, 20, 40, 25}}),
                    &list);
    itemlist_append(&list, line_item(40, 25, 0, 25, 99));
    itemlist_append(&list, line_item(0, 25, 0, 0, 2));
    section_build(doc_, list, 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    const int before = itemlist_count(f->outline);

    ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
    const zfacemesh* m = f->mesh;
    ASSERT_NE(m, nullptr);
    float ymax_below_top = 0;
    for (const zitem* it = m->outline; it; it = it->link)
        for (const zcoord_tag p : {item_start_point_val(it), item_end_point_val(it)})
            if (p.y < 25)
                ymax_below_top = std::max(ymax_below_top, p.y);
    EXPECT_LT(ymax_below_top, 0.25f);
    EXPECT_NEAR(std::fabs(path_signed_area(m->outline)), 5000, 0.05);
    EXPECT_EQ(itemlist_count(f->outline), before);
    fold_build_hooks.outline_straighten = saved;
}

TEST_F(FaceOutlinePrepTest, GapsCloseUpToTheTolerance)
{
    // Gaps of 0.012 close at tolerance 0.015 (the shorter item moves), a gap
    // of 0.02 stays and is reported.
    for (float gap : {0.012f, 0.02f}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 20, 0));
        itemlist_append(&o, line_item(20, gap, 20, 10));
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        EXPECT_EQ(contour_close_gaps(o, 0.015f), gap > 0.015f) << gap;
        zcoord_tag s = item_start_point_val(o->link);
        EXPECT_NEAR(s.y, gap > 0.015f ? gap : 0.0f, 1e-6) << gap;
        itemlist_free(&o);
    }
}

TEST_F(FaceOutlinePrepTest, RuleTypesOfLinesOnAFoldGiveItsPreset)
{
    // Rule 41: a notch of 90 degrees for pointage 2; rule 42: a
    // recompensation rule with ratio 0.4.
    zruletype* notch = ruletype_entry_new();
    notch->code = 41;
    notch->kind = RTK_NOTCH;
    notch->p1.real = 90;
    notch->p3.half[0] = 2;
    zruletype* recomp = ruletype_entry_new();
    recomp->code = 42;
    recomp->kind = RTK_RECOMP;
    recomp->p1.real = 0.4f;
    notch->next = recomp;
    recomp->next = doc_->ruletypes;
    doc_->ruletypes = notch;
    struct zcase {
        const char* what;
        int16_t type;
        int16_t pointage;
        bool on_fold;
        float preset;      // radians
        uint8_t reversed;
        int16_t line_type;
        float ratio;
    };
    const zcase cases[] = {
        {"notch, its side", 41, 2, true, 1.5707964f, 0, 2, 0},
        {"notch, other side", 41, 3, true, -1.5707964f, 1, 8, 0},
        {"recompensation", 42, 2, true, 0, 0, 5, 0.4f},
        {"off the fold", 41, 2, false, 0, 0, 5, 0},
    };
    for (const zcase& c : cases) {
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        f->line_item = line_item(0, 0, 100, 0, 5);
        f->dir = {1, 0};
        fold_set_ends(f);
        fold_append(f, &d->folds);
        zitem* items = c.on_fold ? line_item(100, 0, 0, 0, c.type) : line_item(0, 10, 100, 10, c.type);
        items->pointage = c.pointage;
        fold_build_hooks.presets_apply(doc_, items, d);
        EXPECT_NEAR(f->preset, c.preset, 1e-6) << c.what;
        EXPECT_EQ(f->reversed, c.reversed) << c.what;
        EXPECT_EQ(f->line_item->type, c.line_type) << c.what;
        EXPECT_FLOAT_EQ(f->radius_ratio, c.ratio) << c.what;
        itemlist_free(&items);
        folddesign_build_release(&d);
    }
}

TEST_F(FaceOutlinePrepTest, ClosedRunsLeaveAChainWhereItGoesOnStraight)
{
    // A run from (10, 0) that comes back to it: a triangle or a flat spike,
    // after which the chain goes on straight or turns.
    struct zcase {
        const char* what;
        bool flat;         // out and back along one line
        bool straight_on;  // the chain goes on along x after the run
        bool make_loops;
        int loops;         // loops returned
        int left;          // items left in the chain
    };
    const zcase cases[] = {
        {"triangle, straight on", false, true, true, 1, 2},
        {"triangle, turning", false, false, true, 0, 5},
        {"flat spike, straight on", true, true, true, 0, 2},
        {"triangle kept in the chain", false, true, false, 0, 5},
    };
    for (const zcase& c : cases) {
        zitem* chain = chain_of({{0, 0, 10, 0}, {10, 0, 10, -3}});
        if (c.flat)
            itemlist_append(&chain, line_item(10, -3, 10, 0));
        else
            itemlist_concat(chain_of({{10, -3, 13, -3}, {13, -3, 10, 0}}), &chain);
        itemlist_append(&chain, c.straight_on ? line_item(10, 0, 20, 0) : line_item(10, 0, 10, 10));
        zloop* loops = chain_extract_loops(&chain, true, c.make_loops);
        EXPECT_EQ(looplist_count(loops), c.loops) << c.what;
        EXPECT_EQ(itemlist_count(chain), c.left) << c.what;
        if (c.loops) {
            EXPECT_NEAR(std::fabs(path_signed_area(loops->items)), 4.5, 1e-4) << c.what;
        }
        looplist_free(&loops);
        itemlist_free(&chain);
    }
}

TEST_F(FaceOutlinePrepTest, SquareRunTakenOutAndPutBack)
{
    // A 2 x 2 square run round at x = 10, the chain going on straight after
    // it: taken out as one loop of 4 and put back whole.
    zitem* c = chain_of({{0, 0, 10, 0}, {10, 0, 10, -2}, {10, -2, 12, -2}, {12, -2, 12, 0}, {12, 0, 10, 0}, {10, 0, 20, 0}});
    zloop* loops = chain_extract_loops(&c, true, true);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_EQ(itemlist_count(loops->items), 4);
    EXPECT_EQ(itemlist_count(c), 2);
    chain_put_loops(&loops, &c);
    EXPECT_EQ(loops, nullptr);
    EXPECT_EQ(itemlist_count(c), 6);
    itemlist_free(&c);
    // A thin run (area below 1 % of its length) is dropped; a run followed by
    // a turn stays in the chain.
    c = chain_of({{0, 0, 10, 0}, {10, 0, 10, -5}, {10, -5, 10.01f, -5}, {10.01f, -5, 10, 0}, {10, 0, 20, 0}});
    loops = chain_extract_loops(&c, true, true);
    EXPECT_EQ(loops, nullptr);
    EXPECT_EQ(itemlist_count(c), 2);
    itemlist_free(&c);
    c = chain_of({{0, 0, 10, 0}, {10, 0, 10, -2}, {10, -2, 12, -2}, {12, -2, 12, 0}, {12, 0, 10, 0}, {10, 0, 10, 10}});
    loops = chain_extract_loops(&c, true, true);
    EXPECT_EQ(loops, nullptr);
    EXPECT_EQ(itemlist_count(c), 6);
    itemlist_free(&c);
}

TEST_F(FaceOutlinePrepTest, SlitsAreCutOutOfLoops)
{
    // A 10 x 10 loop with a slit from its top edge down to (5, 5): the way
    // back is as long (a slit) or 0.3 longer (a notch that stays).
    for (float back : {5.0f, 5.3f}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain_of({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10}, {5, 10, 5, 5}});
        itemlist_append(&l->items, line_item(5, 5, 5, 5 + back));
        if (back > 5.0f)
            itemlist_append(&l->items, line_item(5, 5 + back, 5, 10));
        itemlist_concat(chain_of({{5, 10, 0, 10}, {0, 10, 0, 0}}), &l->items);
        const int before = itemlist_count(l->items);
        zitem* slits = nullptr;
        EXPECT_EQ(loops_cut_slits(l, &slits), back == 5.0f) << back;
        if (back == 5.0f) {
            ASSERT_EQ(itemlist_count(slits), 1);
            EXPECT_NEAR(item_length(slits), 5.0f, 1e-4);
            EXPECT_EQ(itemlist_count(l->items), before - 2);
            EXPECT_NEAR(path_signed_area(l->items), 100.0, 1e-3);
        } else {
            EXPECT_EQ(slits, nullptr);
            EXPECT_EQ(itemlist_count(l->items), before);
        }
        itemlist_free(&slits);
        looplist_free(&l);
    }
}

class FacePrepareTest : public FaceOutlinePrepTest {
protected:
    void TearDown() override
    {
        folddesign_build_release(&d_);
        FaceOutlinePrepTest::TearDown();
    }
    zface* face_of(zitem* outline, zitem* inner)
    {
        zface* f = face_new();
        f->outline = outline;
        face_tree_rebuild(doc_, f);
        f->inner_items = inner;
        face_append(f, &d_->faces);
        return f;
    }
    zfolddesign* d_ = folddesign_new();
};

TEST_F(FacePrepareTest, CleanRectangleKeepsItsOutline)
{
    zface* f = face_of(rect(0, 0, 100, 50), nullptr);
    const zitem* old_first = f->outline;
    EXPECT_EQ(face_outline_prepare(doc_, d_, f, false), 0);
    EXPECT_EQ(itemlist_count(f->outline), 4);
    // Written again: new items, in the face's outline section below 29900.
    EXPECT_NE(f->outline, old_first);
    ASSERT_NE(f->tree, nullptr);
    zitem* listed = nullptr;
    section_item_list(f->tree, &listed);
    EXPECT_EQ(listed, f->outline);
    EXPECT_LT(itemtree_last_line(f->tree), 29900);
    EXPECT_NEAR(path_signed_area(f->outline), 5000.0, 1e-3);
    EXPECT_EQ(f->holes, nullptr);
    EXPECT_EQ(f->inner_items, nullptr);
    // Without a document, or with holes already, nothing is done.
    EXPECT_EQ(face_outline_prepare(nullptr, d_, f, false), 0);
}

// An outline that its clean build narrows (the only closed loop is a small
// square off to the side; the large outline is open by a gap of 6, too wide
// for the loop search around the outline's left side): the outline is
// rebuilt from the largest contour of the kept items, the open 10 by 10
// chain, and keeps its extent.
TEST_F(FacePrepareTest, NarrowedOutlineIsRebuiltFromTheLargestContour)
{
    zitem* outline = chain_of({{10, 8, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {0, 0, 10, 0}, {10, 0, 10, 2}});
    itemlist_concat(rect(20, 4, 1, 1), &outline);
    zface* f = face_of(outline, nullptr);
    face_outline_prepare(doc_, d_, f, false);
    zsize_tag b;
    itemlist_extent(f->outline, &b);
    EXPECT_NEAR(b.xmin, 0.0f, 1e-4f);
    EXPECT_NEAR(b.xmax, 10.0f, 1e-4f);
    EXPECT_NEAR(b.ymin, 0.0f, 1e-4f);
    EXPECT_NEAR(b.ymax, 10.0f, 1e-4f);
}

TEST_F(FacePrepareTest, InnerItemsBecomeHolesOrStayOpenOrGo)
{
    // At caliper 0.5 inner chains shorter than 0.2 go. A square whose ends
    // are 0.05 apart is closed into a hole; a line inside it goes with it; a
    // type-206 line goes; a slit stays an open inner line.
    d_->caliper = 0.5f;
    zitem* inner = chain_of({{20, 10, 20, 30}, {30, 10, 30, 10.15f}});
    itemlist_concat(chain_of({{40, 40, 50, 40}, {50, 40, 50, 50}, {50, 50, 40, 50}, {40, 50, 40, 40.05f}}), &inner);
    itemlist_append(&inner, line_item(44, 45, 46, 45));
    itemlist_append(&inner, line_item(60, 10, 60, 30, 206));
    zface* f = face_of(rect(0, 0, 100, 100), inner);
    EXPECT_EQ(face_outline_prepare(doc_, d_, f, false), 4);
    ASSERT_EQ(looplist_count(f->holes), 1);
    EXPECT_EQ(itemlist_count(f->holes->items), 5);
    EXPECT_NEAR(path_signed_area(f->holes->items), 100.0, 0.5);
    ASSERT_EQ(itemlist_count(f->inner_items), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(f->inner_items).x, 20.0f);
    ASSERT_NE(f->inner_tree, nullptr);
    EXPECT_NEAR(path_signed_area(f->outline), 10000.0, 1e-2);
}

// A closed square marked 3 in its 16-bit word (pointage 3; line type 5,
// none of 1 or 3) stays loose among the inner contours, so the cut line
// inside it is not taken away with it; the square then closes into a loop
// of its own and joins the face's loops, and the line stays an open inner
// line. The same square with the 8-bit subtype byte 3 and pointage 2 is a
// plain inner loop, and the line inside it goes.
TEST_F(FacePrepareTest, MarkedLoopsStayLooseUntilTheyCloseOnTheirOwn)
{
    d_->caliper = 0.5f;
    for (const bool marked : {true, false}) {
        zitem* inner = chain_of({{10, 10, 20, 10}, {20, 10, 20, 20}, {20, 20, 10, 20}, {10, 20, 10, 10}});
        for (zitem* it = inner; it; it = it->link) {
            it->type = 5;
            it->subtype = marked ? 0 : 3;
            it->pointage = marked ? 3 : 2;
        }
        itemlist_append(&inner, line_item(12, 15, 18, 15));
        zface* f = face_of(rect(0, 0, 40, 30), inner);
        EXPECT_EQ(face_outline_prepare(doc_, d_, f, false), 2) << marked;
        ASSERT_EQ(looplist_count(f->holes), 1) << marked;
        EXPECT_NEAR(std::fabs(path_signed_area(f->holes->items)), 100.0, 1e-3) << marked;
        EXPECT_EQ(itemlist_count(f->inner_items), marked ? 1 : 0) << marked;
    }
}

TEST_F(FacePrepareTest, ManyInnerChainsAreKeptOnlyWhenAsked)
{
    // Past 500 inner contours without keep_many the count is 0 and the loose
    // cut lines go; the cut-outs closed into inner loops stay with the face
    // either way. Up to 500 everything is kept.
    struct Case {
        const char* what;
        int lines;
        int squares;
    };
    for (const Case& c : {Case{"501 lines", 501, 0}, Case{"501 cut-outs", 0, 501}, Case{"500 cut-outs", 0, 500},
                          Case{"499 cut-outs and 2 lines", 2, 499}}) {
        for (bool keep : {false, true}) {
            zitem* inner = nullptr;
            for (int k = 0; k < c.squares; k++) {
                const float x = 5 + 1.1f * float(k % 250), y = 20 + 2.0f * float(k / 250);
                itemlist_concat(rect(x, y, 0.5f, 0.5f), &inner);
            }
            for (int k = 0; k < c.lines; k++) {
                const float x = 5 + 1.1f * float(k);
                itemlist_append(&inner, line_item(x, 40, x, 60));
            }
            zface* f = face_of(rect(0, 0, 600, 100), inner);
            const int n = c.lines + c.squares;
            const bool kept = keep || n <= 500;
            EXPECT_EQ(face_outline_prepare(doc_, d_, f, keep), kept ? n : 0) << c.what << keep;
            EXPECT_EQ(itemlist_count(f->inner_items), kept ? c.lines : 0) << c.what << keep;
            EXPECT_EQ(looplist_count(f->holes), c.squares) << c.what << keep;
            folddesign_build_release(&d_);
            d_ = folddesign_new();
        }
    }
}

TEST_F(FacePrepareTest, InnerLoopsPastTheLimitAreLeftToTheComplexityCheck)
{
    // 501 small cut-outs and a larger one. Without keep_many the face keeps
    // all 502 loops and the build's complexity check lets the smallest go
    // (the 501 of one size at once), leaving the larger one; with keep_many
    // the check refuses the design.
    for (bool keep : {false, true}) {
        zitem* inner = rect(5, 60, 2, 2);
        for (int k = 0; k < 501; k++)
            itemlist_concat(rect(5 + 1.1f * float(k % 250), 20 + 2.0f * float(k / 250), 0.5f, 0.5f), &inner);
        zface* f = face_of(rect(0, 0, 600, 100), inner);
        EXPECT_EQ(face_outline_prepare(doc_, d_, f, keep), keep ? 502 : 0) << keep;
        EXPECT_EQ(looplist_count(f->holes), 502) << keep;
        EXPECT_EQ(folddesign_check_complexity(d_, keep ? 1 : 0), keep ? FOLD_BUILD_COMPLEX : FOLD_BUILD_OK) << keep;
        if (!keep) {
            ASSERT_EQ(looplist_count(f->holes), 1);
            EXPECT_NEAR(std::fabs(path_signed_area(f->holes->items)), 4.0, 1e-3);
        }
        folddesign_build_release(&d_);
        d_ = folddesign_new();
    }
}

// A square hole of side 100 at (100, 100) whose sides are runs of n half
// circles bulging out of it.
zitem* scalloped_square(int n)
{
    const float step = 100.0f / n;
    const std::array<std::array<float, 4>, 4> sides = {
        {{100, 100, 1, 0}, {200, 100, 0, 1}, {200, 200, -1, 0}, {100, 200, 0, -1}}};
    zitem* c = nullptr;
    for (const auto& s : sides)
        for (int k = 0; k < n; k++) {
            const float x = s[0] + s[2] * step * k, y = s[1] + s[3] * step * k;
            itemlist_append(&c, item_new_arc_radius(x, y, x + s[2] * step, y + s[3] * step, 0.5f * step));
        }
    for (zitem* it = c; it; it = it->link)
        it->type = 1;
    return c;
}

bool all_straight(const zitem* list)
{
    for (const zitem* it = list; it; it = it->link)
        if (it->kind != TLINE || item_as_line(it)->seg.radius > 0)
            return false;
    return true;
}

TEST_F(FacePrepareTest, CurvedHolesKeepTheirArcsWithinTheMeshBudget)
{
    // A round hole of two half circles stays two arcs. Scalloped holes whose
    // lines would pass the budget are made into lines: 400 half circles fit
    // at tolerance 1 with 4 lines each; 1000 smaller ones still weigh too
    // much at tolerance 4 and keep its 2 lines each.
    struct Case {
        int scallops;
        int items;
        bool straight;
    };
    for (const Case& c : {Case{0, 2, false}, Case{100, 1600, true}, Case{250, 2000, true}}) {
        zitem* hole = nullptr;
        if (c.scallops == 0) {
            itemlist_append(&hole, item_new_arc_radius(140, 150, 160, 150, 10));
            itemlist_append(&hole, item_new_arc_radius(160, 150, 140, 150, 10));
            for (zitem* it = hole; it; it = it->link)
                it->type = 1;
        } else {
            hole = scalloped_square(c.scallops);
        }
        zface* f = face_of(rect(0, 0, 300, 300), hole);
        EXPECT_EQ(face_outline_prepare(doc_, d_, f, false), 1) << c.scallops;
        ASSERT_EQ(looplist_count(f->holes), 1) << c.scallops;
        EXPECT_EQ(itemlist_count(f->holes->items), c.items) << c.scallops;
        EXPECT_EQ(all_straight(f->holes->items), c.straight) << c.scallops;
        const double area = c.scallops == 0 ? geom_pi_d * 100.0 : 10000.0 + geom_pi_d * 5000.0 / c.scallops;
        EXPECT_NEAR(path_signed_area(f->holes->items), area, 0.02 * area) << c.scallops;
        EXPECT_EQ(f->inner_items, nullptr) << c.scallops;
        folddesign_build_release(&d_);
        d_ = folddesign_new();
    }
}


// Damaged 20 x 10 outlines (gaps, a doubled edge, spikes) come out of the
// preparation as valid counter-clockwise polygons whose area lies within
// perimeter x 0.005 of the clean rectangle's (shapely).
TEST_F(FacePrepareTest, PreparedDamagedOutlinesAgreeWithGeos)
{
    auto polyline = [](std::initializer_list<zcoord_tag> pts) {
        zitem* out = nullptr;
        const zcoord_tag* prev = nullptr;
        for (const zcoord_tag& p : pts) {
            if (prev) itemlist_append(&out, line_item(prev->x, prev->y, p.x, p.y));
            prev = &p;
        }
        return out;
    };
    zitem* gapped = polyline({{0, 0}, {20, 0}, {20, 10}, {10.02f, 10}});
    itemlist_concat(polyline({{10, 10}, {0, 10}, {0, 0.015f}}), &gapped);
    zitem* spike_inside = polyline({{0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 6}, {12, 10}, {0, 10}, {0, 0}});
    struct zcase {
        const char* what;
        zitem* outline;
        bool despike;
    };
    const std::vector<zcase> cases = {
        {"clean", polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}), false},
        {"two gaps", gapped, false},
        {"doubled edge", polyline({{0, 0}, {20, 0}, {0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}), false},
        {"spike out", polyline({{0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 14}, {12, 10}, {0, 10}, {0, 0}}), false},
        {"spike in", spike_inside, true},
    };
    std::vector<std::string> requests;
    for (const zcase& c : cases) {
        zface* f = face_of(c.outline, nullptr);
        // A spike into the face is cut by the build's spike pass first.
        if (c.despike) face_outlines_despike(doc_, d_);
        face_outline_prepare(doc_, d_, f, false);
        EXPECT_TRUE(chain_closed(f->outline)) << c.what;
        requests.push_back(corners_text(f->outline) + "| 0 0 20 0 20 10 0 10");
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

class FoldModelSetsTest : public Fold3dTest {
protected:
    zfolddesign* design(int16_t set, float x = 0)
    {
        zfolddesign* d = folddesign_new();
        d->tear_set = set;
        zface* f = face_new();
        section_build(doc_, rect(x, 0, 100, 50), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        d->faces = f;
        d->caliper = 1;
        matrix3x4_identity(&d->frame);
        foldmodel_design_append(doc_, d);
        return d;
    }
};

// One entry per set number, with the first design of it, in chain order;
// designs outside any set are left out.
TEST_F(FoldModelSetsTest, DesignsByNumberTakeTheFirstOfEachSet)
{
    std::vector<zsetdesign> sets{{9, nullptr}};
    EXPECT_EQ(designs_by_number(nullptr, &sets), 0);
    EXPECT_TRUE(sets.empty());
    zfolddesign* d[6];
    const int16_t numbers[6] = {0, 3, 5, 3, 0, 7};
    for (int i = 0; i < 6; i++)
        d[i] = design(numbers[i]);
    ASSERT_EQ(designs_by_number(doc_, &sets), 3);
    const zsetdesign want[3] = {{3, d[1]}, {5, d[2]}, {7, d[5]}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sets[i].value, want[i].value) << i;
        EXPECT_EQ(sets[i].design, want[i].design) << i;
    }
}

// The fold pass places the label of the whole chain below its box, at its
// front, for the chain's first design.
TEST_F(FoldModelSetsTest, FoldPassStartAnchorsTheLabelBelowTheChain)
{
    doc_->fold->show_thickness = 1;
    zfolddesign* a = design(0, 0);
    design(0, 200);
    zlabelanchor an{1, 1, 1, nullptr};
    fold_pass_start(doc_, doc_, &an);
    EXPECT_NEAR(an.x, 150.0f, 1e-3f);
    EXPECT_NEAR(an.y, -2.5f, 1e-3f);
    EXPECT_NEAR(an.z, 0.5f, 1e-3f);
    EXPECT_EQ(an.design, a);
}

}  // namespace

// The slit's way back 0.2 shorter than the way in (p longer: e is r's end,
// the cut-out line runs from (5, 9.8) to (5, 5), r shrinks to nothing) or 0.2
// longer (p shorter: e is p's start (5, 10), the line runs from there to
// (5, 5), p shrinks to nothing and r keeps (5, 10)..(5, 10.2)).
TEST_F(FaceOutlinePrepTest, SlitsCutOutEitherWayOfWhichSideIsLonger)
{
    struct zcase {
        float back;
        float ex, ey;
        float after_p_start_y;   // the item after the top edge starts at (5, y) and ends at (5, this)
    };
    for (zcase c : {zcase{4.8f, 5, 9.8f, 9.8f}, zcase{5.2f, 5, 10, 10.2f}}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain_of({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10}, {5, 10, 5, 5}});
        itemlist_append(&l->items, line_item(5, 5, 5, 5 + c.back));
        itemlist_concat(chain_of({{5, 5 + c.back, 0, 10}, {0, 10, 0, 0}}), &l->items);
        zitem* slits = nullptr;
        EXPECT_TRUE(loops_cut_slits(l, &slits)) << c.back;
        ASSERT_EQ(itemlist_count(slits), 1) << c.back;
        EXPECT_NEAR(item_start_point_val(slits).x, c.ex, 1e-5) << c.back;
        EXPECT_NEAR(item_start_point_val(slits).y, c.ey, 1e-5) << c.back;
        EXPECT_NEAR(item_end_point_val(slits).x, 5.0f, 1e-5) << c.back;
        EXPECT_NEAR(item_end_point_val(slits).y, 5.0f, 1e-5) << c.back;
        // One of the two slit sides is gone; the other runs from (5, 10) on.
        ASSERT_EQ(itemlist_count(l->items), 6) << c.back;
        const zitem* side = l->items->link->link->link;
        EXPECT_NEAR(item_start_point_val(side).y, 10.0f, 1e-5) << c.back;
        EXPECT_NEAR(item_end_point_val(side).y, c.after_p_start_y, 1e-5) << c.back;
        itemlist_free(&slits);
        looplist_free(&l);
    }
}

// Two triangles of area 4.5 in a row, both back at (10, 0), then straight
// on: the loop end is the last item coming back, so one loop of six items
// and area 9 is taken out. When that last item has code 99 and flagged items
// are not kept, nothing is taken out (the first triangle is no loop end).
TEST_F(FaceOutlinePrepTest, TheLastReturnEndsTheRunAndAFlaggedOneStopsIt)
{
    struct zcase {
        int16_t last_code;
        bool keep;
        int loops;
        int left;
    };
    for (zcase c : {zcase{1, false, 1, 2}, zcase{99, false, 0, 8}, zcase{99, true, 1, 2}}) {
        zitem* chain = chain_of({{0, 0, 10, 0}, {10, 0, 10, -3}, {10, -3, 13, -3}, {13, -3, 10, 0},
                                 {10, 0, 13, 3}, {13, 3, 10, 3}});
        itemlist_append(&chain, line_item(10, 3, 10, 0, c.last_code));
        itemlist_append(&chain, line_item(10, 0, 20, 0));
        zloop* loops = chain_extract_loops(&chain, c.keep, true);
        ASSERT_EQ(looplist_count(loops), c.loops) << c.last_code << c.keep;
        EXPECT_EQ(itemlist_count(chain), c.left) << c.last_code << c.keep;
        if (loops) {
            EXPECT_EQ(itemlist_count(loops->items), 6);
            EXPECT_NEAR(std::fabs(path_signed_area(loops->items)), 9.0, 1e-3);
        }
        looplist_free(&loops);
        itemlist_free(&chain);
    }
}
