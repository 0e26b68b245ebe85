// Edge runs: short-run merging, bands fitted to narrow faces, extended band
// edges, the kinds of corner between two runs, and an edge-fold corner whose
// bands never cross, and cut stretches that become runs of their own.

#include "kernel/fold3d/edge_run.h"

#include <algorithm>
#include <cmath>

#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/edgerun_joints.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class EdgeRunTest : public FaceContoursTest {
protected:
    void TearDown() override
    {
        edgeruns_free_lists(runs_, n_);
        FaceContoursTest::TearDown();
    }
    zedgerun& run(zitem* fold, zitem* cut = nullptr)
    {
        zedgerun& r = runs_[n_++];
        r = zedgerun{};
        r.fold_items = fold;
        r.cut_items = cut;
        return r;
    }
    zedgerun runs_[4] = {};
    int n_ = 0;
};

TEST_F(EdgeRunTest, ShortRunLimitFollowsTheCaliper)
{
    struct Case {
        float caliper;
        float stretch;
        float limit;
    };
    const Case cases[] = {
        {0.5f, 100, 1.5f},
        {2.0f, 100, 2.2f},
        {6.0f, 100, 5.0f},
        {0.5f, 1.2f, 1.195f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caliper);
        for (float len : {c.limit - 0.002f, c.limit + 0.002f}) {
            // A stretch along a fold line, so only its length counts.
            add_fold(0, 0, 20, 0);
            run(line_item(0, 0, len, 0, 2));
            run(line_item(0, 0, 20, 0, 2));
            edgeruns_merge_short(design_, c.caliper, c.stretch, runs_, &n_);
            EXPECT_EQ(n_, len < c.limit ? 1 : 2) << len;
            EXPECT_NEAR(itemlist_length(runs_[0].fold_items) + itemlist_length(runs_[0].cut_items),
                        len < c.limit ? 20 + len : len, 1e-3);
            edgeruns_free_lists(runs_, n_);
            n_ = 0;
            foldlist_free(&design_->folds);
        }
    }
    // A stretch under 3 long off every fold goes; on a fold it stays.
    for (float offset : {0.05f, 0.2f}) {
        add_fold(0, offset, 10, offset);
        run(line_item(0, 0, 2.5f, 0, 2));
        run(line_item(5, 5, 25, 5, 2));
        add_fold(5, 5, 25, 5);
        edgeruns_merge_short(design_, 0.5f, 100, runs_, &n_);
        EXPECT_EQ(n_, offset < 0.1f ? 2 : 1);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
        foldlist_free(&design_->folds);
    }
}

TEST_F(EdgeRunTest, TwoBandsOfANarrowFace)
{
    struct Case {
        float depth;
        bool touch;
        float after;
    };
    const Case cases[] = {{2.5f, true, 2.0f}, {1.5f, false, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        zedgerun& a = run(line_item(0, 0, 20, 0, 2));
        zedgerun& b = run(line_item(20, 4, 0, 4, 2));
        edgerun_band_offset(&a, c.depth, nullptr);
        edgerun_band_offset(&b, c.depth, nullptr);
        EXPECT_EQ(edgeruns_fit_two_bands(runs_), c.touch);
        EXPECT_NEAR(chain_first_point(a.band).y, c.after, 1e-4);
        EXPECT_NEAR(chain_first_point(b.band).y, 4 - c.after, 1e-4);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// Two stretches bent at their middles, (0, 0.8)-(10, 0)-(20, 0.8) and
// (20, 4)-(10, 4.8)-(0, 4), bands 2.5 deep on their inner sides: the gap from
// (10, 0) to the second stretch is 48 / 10.032 = 4.785 < 5, so k = 0.957;
// the chords (40) over the lengths (40.128) are 0.9968 < 0.998, so k = 0.718
// and both bands are rebuilt 1.794 deep. Bands 1.998 deep on two straight
// stretches 4 apart touch (3.996 >= 4 - 0.005); 1.997 deep they do not.
TEST_F(EdgeRunTest, TwoBandsOfANarrowFaceBentOrAtTheTouchTolerance)
{
    zitem* s0 = line_item(0, 0.8f, 10, 0, 2);
    itemlist_append(&s0, line_item(10, 0, 20, 0.8f, 2));
    zitem* s1 = line_item(20, 4, 10, 4.8f, 2);
    itemlist_append(&s1, line_item(10, 4.8f, 0, 4, 2));
    zedgerun& a = run(s0);
    zedgerun& b = run(s1);
    edgerun_band_offset(&a, 2.5f, nullptr);
    edgerun_band_offset(&b, 2.5f, nullptr);
    EXPECT_TRUE(edgeruns_fit_two_bands(runs_));
    const float k = 0.75f * (48.0f / std::hypot(10.0f, 0.8f)) / 5.0f;
    for (const zedgerun* r : {&a, &b}) {
        const zcoord_tag p = chain_first_point(r->band);
        EXPECT_NEAR(chain_point_dist(r->fold_items, &p), 2.5f * k, 2e-3);
    }
    edgeruns_free_lists(runs_, n_);
    n_ = 0;

    for (const float depth : {1.998f, 1.997f}) {
        SCOPED_TRACE(depth);
        zedgerun& c = run(line_item(0, 0, 20, 0, 2));
        zedgerun& d = run(line_item(20, 4, 0, 4, 2));
        edgerun_band_offset(&c, depth, nullptr);
        edgerun_band_offset(&d, depth, nullptr);
        EXPECT_EQ(edgeruns_fit_two_bands(runs_), depth > 1.9975f);
        EXPECT_NEAR(chain_first_point(c.band).y, depth, 1e-4);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// A run 1 long after a 20 long one (caliper 0.5: limit 2 x 0.5 + 3 = 4)
// gets a band 0.15 deep (0.3 x 0.5); its extended band edge, 0.27 longer at
// both ends, crosses the first fold stretch when the run starts at x = 20,
// so it is merged and the first run, with a band of its own, is blocked. At
// x = 25 the band edge passes beside the stretch and nothing is merged.
TEST_F(EdgeRunTest, ShortRunWhoseBandCrossesTheNextStretchIsMerged)
{
    design_->caliper = 0.5f;
    for (const float x : {20.0f, 25.0f}) {
        SCOPED_TRACE(x);
        zedgerun& a = run(line_item(0, 0, 20, 0, 2));
        zedgerun& b = run(line_item(x, 0, x, 1, 2));
        edgerun_band_offset(&a, 1.0f, nullptr);
        for (zedgerun* r : {&a, &b}) {
            r->joint_end = line_item(0, 0, 1, 1, 14);
            r->joint_next = line_item(1, 1, 2, 2, 14);
        }
        const int merges = edgeruns_merge_blocked(design_, runs_, &n_);
        const bool crossed = x == 20.0f;
        EXPECT_EQ(merges, crossed ? 1 : 0);
        EXPECT_EQ(n_, crossed ? 1 : 2);
        EXPECT_EQ(runs_[0].blocked, crossed ? 1 : 0);
        EXPECT_NEAR(itemlist_length(runs_[0].cut_items), crossed ? 1 : 0, 1e-4);
        if (crossed) {
            EXPECT_EQ(runs_[0].cut_items->type, 1);
        }
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// One run whose cut stretch reaches 3 from its fold stretch: a band wider
// than that (5) is rebuilt 0.7 x 3 = 2.1 deep; one of 3 is left.
TEST_F(EdgeRunTest, SingleBandFittedToTheFaceDepth)
{
    for (const float w : {5.0f, 3.0f}) {
        zitem* cut = line_item(20, 0, 20, 3, 1);
        itemlist_append(&cut, line_item(20, 3, 0, 3, 1));
        itemlist_append(&cut, line_item(0, 3, 0, 0, 1));
        zedgerun& a = run(line_item(0, 0, 20, 0, 2), cut);
        edgerun_band_offset(&a, 1.0f, nullptr);
        edgerun_fit_band_depth(&a, w);
        EXPECT_NEAR(chain_first_point(a.band).y, w > 3 ? 2.1f : 1.0f, 1e-4) << w;
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// Runs left without joints after a merge get straight cut lines (type 1):
// from the end of the fold stretch to the end of the extended band edge, and
// from the next band's start to the next fold stretch; with a profile each
// is shaped into five pieces of pointage 2.
TEST_F(EdgeRunTest, MissingJointsAreStraightJointLines)
{
    zedgerun& a = run(line_item(0, 0, 20, 0, 2));
    zedgerun& b = run(line_item(20, 0, 20, 20, 2));
    edgerun_band_offset(&a, 1.0f, nullptr);
    edgerun_band_offset(&b, 1.0f, nullptr);
    EXPECT_EQ(edgeruns_fill_missing_joints(runs_, n_), 2);
    ASSERT_NE(a.joint_end, nullptr);
    ASSERT_NE(a.joint_next, nullptr);
    const zcoord_tag ee = chain_last_point(a.joint_end), ns = chain_first_point(a.joint_next);
    EXPECT_NEAR(chain_first_point(a.joint_end).x, 20, 1e-4);
    EXPECT_NEAR(ee.x, 21.8f, 1e-4);   // the band edge 1 in, 1.8 longer
    EXPECT_NEAR(ee.y, 1, 1e-4);
    EXPECT_NEAR(ns.x, 19, 1e-4);
    EXPECT_NEAR(ns.y, -1.8f, 1e-4);
    EXPECT_NEAR(chain_last_point(a.joint_next).y, 0, 1e-4);
    for (const zedgerun* r : {&a, &b})
        for (const zitem* j : {r->joint_end, r->joint_next})
            for (const zitem* it = j; it; it = it->link) EXPECT_EQ(it->type, 1);
    edgeruns_free_lists(runs_, n_);
    n_ = 0;

    // With a profile (offsets 0, 0.2, 0.4, 0.6, 0.8 across a width of 1) the
    // joint from (20, 0) to (21.8, 1) is cut at 0.2, 0.4, 0.6 and 0.8 of its
    // length and ends at the end of the extended band edge.
    zedgerun& c = run(line_item(0, 0, 20, 0, 2));
    zedgerun& d = run(line_item(20, 0, 20, 20, 2));
    edgerun_band_offset(&c, 1.0f, nullptr);
    edgerun_band_offset(&d, 1.0f, nullptr);
    for (zedgerun* r : {&c, &d}) {
        r->profile.o[0] = 0.0f;
        r->profile.o[1] = 0.2f;
        r->profile.o[2] = 0.4f;
        r->profile.o[3] = 0.6f;
        r->profile.o[4] = 0.8f;
        r->profile.w = 1.0f;
    }
    edgeruns_fill_missing_joints(runs_, n_);
    ASSERT_EQ(itemlist_count(c.joint_end), 5);
    const float len = itemlist_length(c.joint_end);
    EXPECT_NEAR(len, std::hypot(1.8f, 1.0f), 1e-4);
    float at = 0.0f;
    for (const zitem* it = c.joint_end; it; it = it->link) {
        at += item_length(it);
        EXPECT_EQ(it->type, 1);
        EXPECT_EQ(it->pointage, 2);
    }
    EXPECT_NEAR(item_length(c.joint_end), 0.2f * len, 1e-4);
    EXPECT_NEAR(at, len, 1e-4);
}

TEST_F(EdgeRunTest, ExtendedBandEdge)
{
    zedgerun& open = run(line_item(0, 0, 20, 0, 2));
    edgerun_band_offset(&open, 1.0f, nullptr);
    EXPECT_NEAR(itemlist_length(open.band_ext) - itemlist_length(open.band), 3.6f, 1e-4);
    EXPECT_NEAR(chain_first_point(open.band).y, 1.0f, 1e-5);   // inward: left of travel

    // A fold stretch whose first item is shorter than 0.02 loses it; a single
    // short item stays.
    zitem* two = line_item(0, 0, 0.01f, 0, 2);
    two->link = line_item(0.01f, 0, 0.01f, 10, 2);
    zedgerun& r = run(two);
    edgerun_band_offset(&r, 1.0f, nullptr);
    EXPECT_NEAR(itemlist_length(r.band), 10, 1e-4);
    zitem* one = line_item(0, 0, 0.01f, 0, 2);
    itemlist_drop_short_ends(0.02f, &one);
    EXPECT_EQ(itemlist_count(one), 1);
    itemlist_free(&one);
}

TEST_F(EdgeRunTest, CornerKinds)
{
    struct Case {
        const char* what;
        float cut;       // length of the cut stretch between the runs
        int mode;
        float arc;       // radius of the cut when it is an arc: > 0 bowed out
                         // of the face (counter-clockwise), < 0 bowed into it
    };
    // The bands cross at (9.2, 0.8), left of the cut going up: its offset is
    // positive (0.8 from a straight cut, about 0.86 and 0.74 from arcs of
    // radius 5 bowed 0.057 out or in), above 0.1 x and 0.2 v = 0.3.
    const Case cases[] = {
        {"fold stretches meet", 0.0f, 1, 0},
        {"short cut, bands cross beside it", 1.5f, 2, 0},
        {"short arc cut bowed out, bands cross beside it", 1.5f, 2, 5},
        {"short arc cut bowed in, bands cross beside it", 1.5f, 2, -5},
        {"cut longer than 2x", 2.0f, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A along the bottom, up the cut, B up the right side.
        zitem* cut = c.cut > 0 ? line_item(10, 0, 10, c.cut, 1) : nullptr;
        if (c.arc != 0) {
            itemlist_free(&cut);
            cut = item_new_arc_radius(10, 0, 10, c.cut, c.arc);
            cut->type = 1;
        }
        zedgerun& a = run(line_item(0, 0, 10, 0, 2), cut);
        zedgerun& b = run(line_item(10, c.cut, 10, 10, 2), line_item(10, 10, 0, 0, 1));
        edgerun_band_offset(&a, 0.8f, nullptr);
        edgerun_band_offset(&b, 0.8f, nullptr);
        crease_profile_offsets(design_, 2, nullptr, &a.profile);
        b.profile = a.profile;
        zitem* outline = line_item(0, 0, 10, 0, 2);
        edgerun_join_next(0.8f, &a, &b, &outline);
        EXPECT_EQ(a.joint_mode, c.mode);
        if (c.mode == 1) {
            EXPECT_NEAR(a.band_end.x, 9.2f, 1e-3);
            EXPECT_NEAR(a.band_end.y, 0.8f, 1e-3);
            EXPECT_EQ(itemlist_count(a.joint_end), 5);
        }
        itemlist_free(&outline);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// Bands 0.8 deep (reach 0.75 x 0.8 = 0.6) that never cross: A's band edge
// (y = 0.8, ending at x = 10) meets the cut stretch from (10, 0) at x = 10.4
// when the cut runs to (11, 2), 0.4 beyond the band's end: the band ends
// there and the joint is the cut up to it; at x = 11 when the cut runs to
// (12, 1.6), 1.0 beyond: not used, the band ends at its own end (10, 0.8)
// and the joint is the straight line to the fold end.
TEST_F(EdgeRunTest, BandCrossingTheCutStretchBeyondReachIsNotUsed)
{
    struct Case {
        float ex, ey;   // end of the cut stretch, start of B
        bool bandcut;
        float jx;       // x of the band corner on y = 0.8
    };
    const Case cases[] = {{11, 2, true, 10.4f}, {12, 1.6f, false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ex);
        zedgerun& a = run(line_item(0, 0, 10, 0, 2), line_item(10, 0, c.ex, c.ey, 1));
        zedgerun& b = run(line_item(c.ex, c.ey, 20, c.ey, 2));
        edgerun_band_offset(&a, 0.8f, nullptr);
        edgerun_band_offset(&b, 0.8f, nullptr);
        zitem* outline = line_item(0, 0, 10, 0, 2);
        edgerun_join_next(0.8f, &a, &b, &outline);
        EXPECT_EQ(a.joint_mode, 0);
        EXPECT_EQ(a.band_cuts_cut != 0, c.bandcut);
        ASSERT_NE(a.joint_end, nullptr);
        const zcoord_tag s = chain_first_point(a.joint_end);
        const zcoord_tag e = chain_last_point(a.joint_end);
        EXPECT_NEAR(s.x, 10, 1e-4);
        EXPECT_NEAR(s.y, 0, 1e-4);
        EXPECT_NEAR(e.x, c.jx, 1e-3);
        EXPECT_NEAR(e.y, 0.8f, 1e-3);
        EXPECT_NEAR(chain_last_point(a.band_ext).x, c.jx, 1e-3);
        itemlist_free(&outline);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

// Creases preset to opposite sides meeting at (10, 0) without a cut between
// them, bands 0.8 deep crossing at P = (9.2, 0.8): F = (9.2, 0) lies 9.2
// along A (1 < 9.2 < 9.995), G = (10, 0.8) lies 0.8 along B (0.005 < 0.8 <
// 9); both stretches are cut back there, a straight cut joins F to G and the
// corner becomes one of mode 2. Presets of one sign keep the corner of mode 1.
TEST_F(EdgeRunTest, OpposedPresetsCutBothFoldStretchesBack)
{
    for (const float pb : {-0.3f, 0.3f}) {
        SCOPED_TRACE(pb);
        const bool back = pb < 0;
        zedgerun& a = run(line_item(0, 0, 10, 0, 2));
        zedgerun& b = run(line_item(10, 0, 10, 10, 2));
        a.preset = 0.3f;
        b.preset = pb;
        edgerun_band_offset(&a, 0.8f, nullptr);
        edgerun_band_offset(&b, 0.8f, nullptr);
        zitem* outline = line_item(0, 0, 10, 0, 2);
        edgerun_join_next(0.8f, &a, &b, &outline);
        EXPECT_EQ(a.joint_mode, back ? 2 : 1);
        EXPECT_EQ(a.cut_back, back ? 1 : 0);
        EXPECT_NEAR(itemlist_length(a.fold_items), back ? 9.2f : 10.0f, 1e-3);
        EXPECT_NEAR(itemlist_length(b.fold_items), back ? 9.2f : 10.0f, 1e-3);
        EXPECT_NEAR(a.fold_end.x, back ? 9.2f : 10.0f, 1e-3);
        EXPECT_NEAR(a.next_fold_start.y, back ? 0.8f : 0.0f, 1e-3);
        EXPECT_NEAR(itemlist_length(a.cut_items), back ? std::hypot(0.8f, 0.8f) : 0.0f, 1e-3);
        EXPECT_NEAR(chain_last_point(a.joint_end).x, 9.2f, 1e-3);
        EXPECT_NEAR(chain_last_point(a.joint_end).y, 0.8f, 1e-3);
        EXPECT_NEAR(chain_last_point(a.joint_next).x, 10.0f, 1e-3);
        EXPECT_NEAR(chain_last_point(a.joint_next).y, back ? 0.8f : 0.0f, 1e-3);
        itemlist_free(&outline);
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
    }
}

TEST_F(EdgeRunTest, EdgeFoldCornerWithoutCrossingBandsUsesTheFoldCrossing)
{
    zedgerun& a = run(line_item(0, 0, 10, 0, 2));
    zedgerun& b = run(line_item(10, 0, 10, 10, 4));
    a.preset = 0.3f;
    edgerun_band_offset(&a, 1.0f, nullptr);
    // B's band lies far away: the extended bands never cross.
    b.band = line_item(20, 20, 20, 30, 14);
    b.band_ext = line_item(20, 20, 20, 30, 14);
    zitem* outline = line_item(0, 0, 10, 0, 2);
    itemlist_append(&outline, line_item(10, 0, 10, 10, 4));
    itemlist_append(&outline, line_item(10, 10, 0, 0, 1));
    edgerun_join_next(1.0f, &a, &b, &outline);
    EXPECT_EQ(a.joint_mode, 2);
    EXPECT_NEAR(a.band_end.x, 10.0f, 1e-4);
    EXPECT_NEAR(a.band_end.y, 1.0f, 1e-4);
    // The edge fold's stretch up to the band became a cut on both lists.
    EXPECT_NEAR(itemlist_length(a.cut_items), 1.0f, 1e-4);
    EXPECT_EQ(a.cut_items->type, 1);
    EXPECT_NEAR(chain_first_point(b.fold_items).y, 1.0f, 1e-4);
    EXPECT_EQ(outline->link->type, 1);
    itemlist_free(&outline);
}

// An edge fold A (type 4) along the bottom meets a crease B preset to one
// side going up from (10, 0); bands 1 deep cross at (9, 1). B's band edge
// (x = 9) crosses A's fold stretch at (9, 0): A keeps (0, 0)-(9, 0), the
// rest becomes the cut stretch, and the corner is one point (9, 1).
TEST_F(EdgeRunTest, EdgeFoldCornerOfThePresetNextRun)
{
    zedgerun& a = run(line_item(0, 0, 10, 0, 4));
    zedgerun& b = run(line_item(10, 0, 10, 10, 2));
    b.preset = 0.3f;
    edgerun_band_offset(&a, 1.0f, nullptr);
    edgerun_band_offset(&b, 1.0f, nullptr);
    zitem* outline = line_item(0, 0, 10, 0, 4);
    itemlist_append(&outline, line_item(10, 0, 10, 10, 2));
    itemlist_append(&outline, line_item(10, 10, 0, 0, 1));
    edgerun_join_next(1.0f, &a, &b, &outline);
    EXPECT_EQ(a.joint_mode, 2);
    EXPECT_NEAR(itemlist_length(a.fold_items), 9.0f, 1e-4);
    ASSERT_NE(a.cut_items, nullptr);
    EXPECT_NEAR(itemlist_length(a.cut_items), 1.0f, 1e-4);
    EXPECT_EQ(a.cut_items->type, 1);
    EXPECT_NEAR(a.fold_end.x, 9.0f, 1e-4);
    EXPECT_NEAR(a.next_fold_start.x, 10.0f, 1e-4);
    EXPECT_NEAR(a.band_end.x, 9.0f, 1e-4);
    EXPECT_NEAR(a.band_end.y, 1.0f, 1e-4);
    EXPECT_NEAR(chain_first_point(a.joint_end).x, 9.0f, 1e-4);
    EXPECT_NEAR(chain_last_point(a.joint_end).y, 1.0f, 1e-4);
    EXPECT_NEAR(chain_last_point(a.joint_next).x, 10.0f, 1e-4);
    EXPECT_NEAR(chain_last_point(a.joint_next).y, 0.0f, 1e-4);
    EXPECT_NEAR(itemlist_length(a.band_ext), 10.8f, 1e-3);
    EXPECT_NEAR(itemlist_length(b.band_ext), 10.8f, 1e-3);
    EXPECT_EQ(outline->type, 4);
    EXPECT_NEAR(item_length(outline), 9.0f, 1e-4);
    EXPECT_EQ(outline->link->type, 1);
    EXPECT_NEAR(item_length(outline->link), 1.0f, 1e-4);
    itemlist_free(&outline);

    // Without a band on the next run only the fold ends are recorded.
    edgeruns_free_lists(runs_, n_);
    n_ = 0;
    zedgerun& c = run(line_item(0, 0, 10, 0, 2));
    zedgerun& d = run(line_item(10, 0, 10, 10, 2));
    edgerun_band_offset(&c, 1.0f, nullptr);
    zitem* none = nullptr;
    edgerun_join_next(1.0f, &c, &d, &none);
    EXPECT_EQ(c.joint_end, nullptr);
    EXPECT_EQ(c.joint_mode, 0);
    EXPECT_NEAR(c.fold_end.x, 10.0f, 1e-5);
    EXPECT_NEAR(c.next_fold_start.y, 0.0f, 1e-5);
}

// The crossing nearest to the end of A and the start of B, kept only
// strictly beyond fa of A and strictly before fb of B: B crosses A at 2.5
// (1 along B) and at 8 (8 along B).
TEST_F(EdgeRunTest, BestCrossingOfTwoChains)
{
    zitem* a = line_item(0, 0, 10, 0, 2);
    zitem* b = line_item(2.5f, -1, 2.5f, 1, 2);
    itemlist_append(&b, line_item(2.5f, 1, 8, 1, 2));
    itemlist_append(&b, line_item(8, 1, 8, -1, 2));
    const struct {
        float fa, fb;
        bool found;
        float x;
    } cases[] = {{0.2f, 1, true, 2.5f}, {0.25f, 1, true, 8}, {0.2f, 0.75f, true, 2.5f}, {0.25f, 0.75f, false, 0}};
    for (const auto& c : cases) {
        zcoord_tag p{-1, -1};
        EXPECT_EQ(chains_crossing_best(a, b, c.fa, c.fb, &p), c.found) << c.fa << " " << c.fb;
        if (c.found) {
            EXPECT_NEAR(p.x, c.x, 1e-4) << c.fa << " " << c.fb;
        }
    }
    zcoord_tag p{};
    EXPECT_FALSE(chains_crossing_best(a, a, 0, 1, &p));
    EXPECT_FALSE(chains_crossing_best(nullptr, b, 0, 1, &p));
    itemlist_free(&a);
    itemlist_free(&b);
}

// Profiles and band widths of a crease run (type 2) followed by a cut-like
// run (type 1) on thin board without edge folds: the crease's band lies its
// profile's width in, a short leading item (0.01, not tangent) dropped
// first; the cut-like run gets the band width of type 1; x is that last
// width and u the widest profile computed.
TEST_F(EdgeRunTest, ProfilesOfACreaseAndACutLikeRun)
{
    zitem* fold = line_item(0, -0.01f, 0, 0, 2);
    itemlist_append(&fold, line_item(0, 0, 20, 0, 2));
    zedgerun& a = run(fold);
    zedgerun& b = run(line_item(20, 0, 20, 20, 1));
    float x = -1, u = -1;
    edgeruns_set_profiles(design_, runs_, 0, &x, &u);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(u, 0.0f);
    edgeruns_set_profiles(design_, runs_, n_, &x, &u);
    zcreaseprofile p2{}, p1{};
    crease_profile_offsets(design_, 2, nullptr, &p2);
    crease_profile_offsets(design_, 1, nullptr, &p1);
    const float w1 = crease_band_width(design_, 1);
    ASSERT_GT(p2.w, 0.0f);
    EXPECT_NEAR(a.profile.w, p2.w, 1e-6);
    EXPECT_NEAR(b.profile.w, p1.w, 1e-6);
    EXPECT_EQ(a.preset, 0.0f);
    EXPECT_NEAR(x, w1, 1e-6);
    EXPECT_NEAR(u, std::max(p1.w, p2.w), 1e-6);
    ASSERT_NE(a.band, nullptr);
    EXPECT_NEAR(chain_first_point(a.band).x, 0.0f, 1e-4);
    EXPECT_NEAR(chain_first_point(a.band).y, p2.w, 1e-4);
    EXPECT_NEAR(itemlist_length(a.band), 20.0f, 1e-3);
    EXPECT_NEAR(itemlist_length(a.band_ext), 20.0f + 3.6f * p2.w, 1e-3);
    ASSERT_NE(b.band, nullptr);
    EXPECT_NEAR(chain_first_point(b.band).x, 20.0f - w1, 1e-4);
}

TEST_F(EdgeRunTest, OutlineStretchOverTheListEnd)
{
    // The outline starts in the middle of the stretch to mark.
    zitem* outline = line_item(0, 5, 0, 0, 2);
    itemlist_append(&outline, line_item(0, 0, 10, 0, 1));
    itemlist_append(&outline, line_item(10, 0, 10, 10, 1));
    itemlist_append(&outline, line_item(10, 10, 0, 10, 1));
    itemlist_append(&outline, line_item(0, 10, 0, 5, 2));
    zitem* along = line_item(0, 8, 0, 2, 1);
    outline_mark_cut_along(along, &outline);
    for (const zitem* it = outline; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        const zcoord_tag e = item_end_point_val(it);
        const bool inside = s.x == 0 && e.x == 0 && std::fmin(s.y, e.y) >= 2 - 1e-4 && std::fmax(s.y, e.y) <= 8 + 1e-4;
        if (inside)
            EXPECT_EQ(it->type, 1);
        else if (s.x == 0 && e.x == 0) {
            EXPECT_EQ(it->type, 2);
        }
    }
    EXPECT_NEAR(itemlist_length(outline), 40, 1e-4);
    itemlist_free(&along);
    itemlist_free(&outline);
}

TEST_F(EdgeRunTest, CutStretchesThatGetABandOfTheirOwn)
{
    // Caliper 0.5: a long stretch is 1.85 or more.
    struct Case {
        const char* what;
        int cut_type;
        float cut_len;
        int crush;
        bool chain107;      // a type-107 chain lies along the stretch
        int outline_type;   // type of one face outline item
        bool split;
    };
    const Case cases[] = {
        {"short cut", 1, 1.8f, 1, false, 1, false},
        {"long cut, board not crushed", 1, 1.9f, 0, false, 1, false},
        {"long cut, crushed edges", 1, 1.9f, 1, false, 1, true},
        {"perforation of any length", 105, 0.5f, 0, false, 1, true},
        {"along a type-107 chain", 1, 0.5f, 0, true, 1, true},
        {"face with a tear line", 105, 0.5f, 1, false, 108, false},
    };
    for (const Case& c : cases) {
        design_->edge_crush = static_cast<uint8_t>(c.crush);
        face_->outline = line_item(0, 0, 10, 0, c.outline_type);
        zcontour* chains = nullptr;
        if (c.chain107) {
            chains = contour_new();
            chains->items = line_item(10, 0.3f, 10 + c.cut_len, 0.3f, 107);
        }
        run(line_item(0, 0, 10, 0, 2), line_item(10, 0, 10 + c.cut_len, 0, c.cut_type));
        zitem* cut = runs_[0].cut_items;
        EXPECT_EQ(edgeruns_split_cut_stretches(doc_, design_, face_, chains, runs_, &n_), c.split) << c.what;
        ASSERT_EQ(n_, c.split ? 2 : 1) << c.what;
        if (c.split) {
            EXPECT_EQ(runs_[0].cut_items, nullptr);
            EXPECT_EQ(runs_[1].fold_items, cut);
            EXPECT_EQ(runs_[1].cut_items, nullptr);
            EXPECT_EQ(runs_[1].fixed_band, chains ? chains->items : nullptr) << c.what;
        }
        edgeruns_free_lists(runs_, n_);
        n_ = 0;
        contourlist_free(&chains);
        itemlist_free(&face_->outline);
    }
    // No run is made once the array is full.
    zedgerun full[edgerun_max] = {};
    int n = edgerun_max;
    full[0].fold_items = line_item(0, 0, 10, 0, 2);
    full[0].cut_items = line_item(10, 0, 12, 0, 105);
    EXPECT_FALSE(edgeruns_split_cut_stretches(doc_, design_, face_, nullptr, full, &n));
    EXPECT_EQ(n, edgerun_max);
    edgeruns_free_lists(full, 1);
}

// Vertices of a fold stretch split the band edge opposite them; an item of
// type code 0 on the band edge, though nearer, is passed over.
TEST_F(EdgeRunTest, BandEdgeSplitOppositeStretchVerticesPassesUntypedItems)
{
    zitem* fold = line_item(0, 0, 10, 0, 2);
    itemlist_append(&fold, line_item(10, 0, 20, 0, 2));
    zedgerun& r = run(fold);
    r.band_ext = line_item(0, -2, 20, -2, 2);
    itemlist_append(&r.band_ext, line_item(10, -1, 10, -1.5f, 0));
    edgerun_align_band_vertices(design_, &r);
    int typed = 0;
    bool split_at_foot = false;
    for (const zitem* it = r.band_ext; it; it = it->link) {
        if (it->type == 0) continue;
        typed++;
        const zcoord_tag e = item_end_point_val(it);
        if (std::fabs(e.x - 10) < 1e-4f && std::fabs(e.y + 2) < 1e-4f) split_at_foot = true;
    }
    EXPECT_EQ(typed, 2);
    EXPECT_TRUE(split_at_foot);
}

}  // namespace
