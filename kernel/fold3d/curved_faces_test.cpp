// Tests of the curved-face pass: the folds collected around a face, the
// passes over a design, the strips a face is divided into, the joins of the
// strip record, the rulings of strips and the equalising of path counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_entries.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

class CurvedFacesTest : public Fold3dTest {
protected:
    FoldDesignBuilder b;

    // A face with the given closed outline (cut lines through the points).
    zface* face_from(const std::vector<zcoord_tag>& pts)
    {
        zface* f = face_new();
        f->id = ++b.next_id;
        for (size_t i = 0; i < pts.size(); i++) {
            const zcoord_tag p = pts[i], q = pts[(i + 1) % pts.size()];
            itemlist_append(&f->outline, FoldDesignBuilder::line(p.x, p.y, q.x, q.y, 1));
        }
        zface** at = &b.d->faces;
        while (*at) at = &(*at)->next;
        *at = f;
        return f;
    }
    zfold* curved(zface* a, zface* c, float x0, float y0, float x1, float y1)
    {
        zfold* f = b.fold(a, c, x0, y0, x1, y1);
        f->edge_kind = 2;
        return f;
    }
    static int path_count(const zfold* f) { return f->mechanism ? f->mechanism->path_count : 0; }
};

TEST_F(CurvedFacesTest, FirstFailureIsKeptAndClearsTheBendMeshFlag)
{
    zface* f1 = b.face(0, 0, 10, 10);
    zface* f2 = b.face(10, 0, 10, 10);
    b.d->bend_meshes_on = 1;
    EXPECT_EQ(foldmodel_error_set(doc_, b.d, f1), nullptr);
    EXPECT_EQ(foldmodel_error_set(doc_, b.d, f2), doc_);
    EXPECT_EQ(doc_->fold->fail_fold, f1);
    EXPECT_EQ(b.d->bend_meshes_on, 0);
    doc_->fold->fail_fold = nullptr;
}

// The tolerance of parallel doubles is 2 x caliper + 0.005 = 1.005 here: a
// shorter fold 1.0 off the longer one's line is dropped whichever way it is
// drawn, one 1.02 off is kept (no cut-line end lies near its ends).
TEST_F(CurvedFacesTest, ParallelDoublesWithinTwiceTheCaliper)
{
    struct Case {
        const char* name;
        float depth;
        bool backwards;
        bool kept;
    } cases[] = {{"1.0 apart", 1.0f, false, false},
                 {"1.0 apart, drawn backwards", 1.0f, true, false},
                 {"1.02 apart", 1.02f, false, true},
                 {"0.3 apart, longer drawn backwards", 0.3f, true, false}};
    for (const Case& c : cases) {
        zface* f = face_from({{0, 0}, {20, 0}, {20, c.depth}, {80, c.depth}, {80, 0}, {100, 0}, {100, 50}, {0, 50}});
        FoldDesignBuilder local;
        local.d->caliper = 0.5f;
        local.d->faces = f;
        zfold* longer = c.backwards ? local.fold(f, nullptr, 100, 0, 0, 0) : local.fold(f, nullptr, 0, 0, 100, 0);
        zfold* shorter = c.backwards ? local.fold(f, nullptr, 80, c.depth, 20, c.depth)
                                     : local.fold(f, nullptr, 20, c.depth, 80, c.depth);
        zfold* out[100];
        const int n = face_folds_collect(local.d, f, out);
        local.d->faces = nullptr;
        ASSERT_GE(n, 1) << c.name;
        EXPECT_EQ(out[0], longer) << c.name;
        EXPECT_EQ(n == 2 && out[1] == shorter, c.kept) << c.name;
    }
}

// A curved fold bowing 3 off a straight fold (beyond the tolerance 1.005)
// is still a double when both its ends meet the ends of the outline's cut
// runs within the tolerance of the straight fold, those ends lie to the
// right of the outline, and the two run parallel at its middle: it is
// dropped, whichever way it is drawn.
TEST_F(CurvedFacesTest, BowedFoldBesideAStraightOneIsADoubleByItsEnds)
{
    for (const bool backwards : {false, true}) {
        zface* f = face_new();
        itemlist_append(&f->outline, FoldDesignBuilder::line(0, 0, 20, 0, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(20, 0, 20, 0.5f, 1));
        zitem* arc = item_new_arc_radius(20, 0.5f, 80, 0.5f, -181.25f);
        arc->type = 2;
        itemlist_append(&f->outline, arc);
        itemlist_append(&f->outline, FoldDesignBuilder::line(80, 0.5f, 80, 0, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(80, 0, 100, 0, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(100, 0, 100, 50, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(100, 50, 0, 50, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(0, 50, 0, 0, 1));
        FoldDesignBuilder local;
        local.d->caliper = 0.5f;
        local.d->faces = f;
        zfold* straight = local.fold(f, nullptr, 0, 0, 100, 0);
        zfold* bowed = backwards ? local.fold(f, nullptr, 80, 0.5f, 20, 0.5f) : local.fold(f, nullptr, 20, 0.5f, 80, 0.5f);
        itemlist_free(&bowed->line_item);
        bowed->line_item = backwards ? item_new_arc_radius(80, 0.5f, 20, 0.5f, 181.25f)
                                     : item_new_arc_radius(20, 0.5f, 80, 0.5f, -181.25f);
        bowed->line_item->type = 2;
        bowed->edge_kind = 2;
        bowed->mid = {50, 3};
        zfold* out[100];
        const int n = face_folds_collect(local.d, f, out);
        local.d->faces = nullptr;
        EXPECT_EQ(n, 1) << backwards;
        EXPECT_EQ(out[0], straight) << backwards;
        // A thin board (tolerance 0.007): the cut-run ends lie 0.5 off the
        // straight fold, so both folds stay.
        local.d->caliper = 0.001f;
        local.d->faces = f;
        EXPECT_EQ(face_folds_collect(local.d, f, out), 2) << backwards;
        local.d->faces = nullptr;
        itemlist_free(&f->outline);
        face_free(&f);
    }
}

// A short curved fold continuing the circle of a longer one past its end
// (its middle 0.873 from that end, within the tolerance 1.005) lies on the
// longer fold's carrier, the circle: it is no double and stays.
TEST_F(CurvedFacesTest, FoldOnTheCircleOfAnArcFoldIsNoDouble)
{
    auto at = [](float deg) {
        const double a = deg * 3.14159265358979 / 180.0;
        return zcoord_tag{static_cast<float>(50 * std::cos(a)), static_cast<float>(50 * std::sin(a))};
    };
    auto arc = [](zcoord_tag p, zcoord_tag q, int type) {
        zitem* it = item_new_arc_radius(p.x, p.y, q.x, q.y, 50);
        it->type = static_cast<int16_t>(type);
        return it;
    };
    const zcoord_tag a0 = at(0), a90 = at(90), c0 = at(90.2f), c1 = at(91.8f), e = at(100);
    zface* f = face_new();
    itemlist_append(&f->outline, FoldDesignBuilder::line(0, 0, a0.x, a0.y, 1));
    itemlist_append(&f->outline, arc(a0, a90, 2));
    itemlist_append(&f->outline, arc(a90, c0, 1));
    itemlist_append(&f->outline, arc(c0, c1, 2));
    itemlist_append(&f->outline, arc(c1, e, 1));
    itemlist_append(&f->outline, FoldDesignBuilder::line(e.x, e.y, 0, 0, 1));
    FoldDesignBuilder local;
    local.d->caliper = 0.5f;
    local.d->faces = f;
    zfold* longer = local.fold(f, nullptr, a0.x, a0.y, a90.x, a90.y);
    itemlist_free(&longer->line_item);
    longer->line_item = arc(a0, a90, 2);
    longer->mid = at(45);
    zfold* shorter = local.fold(f, nullptr, c0.x, c0.y, c1.x, c1.y);
    itemlist_free(&shorter->line_item);
    shorter->line_item = arc(c0, c1, 2);
    shorter->mid = at(91);
    longer->edge_kind = shorter->edge_kind = 2;
    zfold* out[100];
    EXPECT_EQ(face_folds_collect(local.d, f, out), 2);
    local.d->faces = nullptr;
    itemlist_free(&f->outline);
    face_free(&f);
}

TEST_F(CurvedFacesTest, CollectKeepsTheFirstHundredFoldsInChainOrder)
{
    zface* f = b.face(0, 0, 1100, 50);
    std::vector<zfold*> made;
    for (int i = 0; i < 105; i++) made.push_back(b.fold(f, nullptr, 10.0f * i + 1, 0, 10.0f * i + 9, 0));
    zfold* out[100];
    ASSERT_EQ(face_folds_collect(b.d, f, out), 100);
    for (int i = 0; i < 100; i++) EXPECT_EQ(out[i], made[i]) << i;
}

TEST_F(CurvedFacesTest, CollectDropsTheShorterOfParallelFoldsButKeepsOneOnTheLongerLine)
{
    // The outline runs along y = 0 and, in a notch 0.3 deep, along y = 0.3.
    zface* f = face_from({{0, 0}, {20, 0}, {20, 0.3f}, {80, 0.3f}, {80, 0}, {100, 0}, {100, 50}, {0, 50}});
    struct Case {
        const char* name;
        float y;
        bool kept;
    } cases[] = {{"parallel 0.3 apart", 0.3f, false}, {"on the longer line", 0.0f, true}};
    for (const Case& c : cases) {
        FoldDesignBuilder local;
        local.d->caliper = 0.5f;
        local.d->faces = f;
        zfold* longer = local.fold(f, nullptr, 0, 0, 100, 0);
        zfold* shorter = local.fold(f, nullptr, 20, c.y, 80, c.y);
        zfold* out[100];
        const int n = face_folds_collect(local.d, f, out);
        local.d->faces = nullptr;
        ASSERT_GE(n, 1) << c.name;
        EXPECT_EQ(out[0], longer) << c.name;
        EXPECT_EQ(n == 2 && out[1] == shorter, c.kept) << c.name;
    }
}

TEST_F(CurvedFacesTest, StraightUngluedFoldsWithoutBendParametersLeaveTheFaceFlat)
{
    zface* f = b.face(0, 0, 100, 40);
    zface* g = b.face(0, 40, 100, 40);
    zfold* k = b.fold(f, g, 100, 40, 0, 40);
    EXPECT_FALSE(face_curved_update_if_needed(doc_, b.d, 2, f));
    EXPECT_EQ(folddesign_curved_faces_update(doc_, b.d), 2);
    EXPECT_EQ(f->curved, nullptr);
    EXPECT_EQ(g->curved, nullptr);
    EXPECT_EQ(k->mechanism, nullptr);
}

TEST_F(CurvedFacesTest, FaceBetweenTwoParallelCurvedFoldsGetsOneStrip)
{
    zface* f = b.face(0, 0, 100, 40);
    zfold* low = curved(f, nullptr, 0, 0, 100, 0);
    zfold* high = curved(f, nullptr, 100, 40, 0, 40);
    // Pass 1 gives both folds a record, repeats once unchanged, then pass 2.
    EXPECT_EQ(folddesign_curved_faces_update(doc_, b.d), 3);
    ASSERT_NE(f->curved, nullptr);
    ASSERT_EQ(f->curved->nstrips, 1);
    const zcurvedstrip& s = f->curved->strips[0];
    EXPECT_EQ(path_count(low), 1);
    EXPECT_EQ(path_count(high), 1);
    EXPECT_TRUE((s.fold1 == low && s.fold2 == high) || (s.fold1 == high && s.fold2 == low));
    EXPECT_TRUE(s.path1 && s.path2 && s.path1 != s.path2);
    EXPECT_NEAR(strip_area(&s), 4000.0f, 1.0f);
    EXPECT_EQ(s.path1->strip1, &s);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// A simple face between a long and a short type-206 fold: the long one finds
// no partner across (it is more than twice the short one), the short one
// pairs with it and its strip is made first. The face being simple, that
// strip's outline becomes the whole face, and it keeps its folds and paths:
// the short fold first.
TEST_F(CurvedFacesTest, SimpleFaceStripKeepsItsFoldsAndPaths)
{
    zface* f = face_new();
    f->id = ++b.next_id;
    const struct {
        float x0, y0, x1, y1;
        int type;
    } sides[] = {{0, 0, 20, 0, 206}, {20, 0, 20, 10, 1}, {20, 10, 12, 10, 1},
                 {12, 10, 7, 10, 206}, {7, 10, 0, 10, 1}, {0, 10, 0, 0, 1}};
    for (const auto& e : sides) itemlist_append(&f->outline, FoldDesignBuilder::line(e.x0, e.y0, e.x1, e.y1, e.type));
    b.d->faces = f;
    zfold* longer = b.fold(f, nullptr, 0, 0, 20, 0, 206);
    zfold* shorter = b.fold(f, nullptr, 12, 10, 7, 10, 206);
    longer->edge_kind = shorter->edge_kind = 5;
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    ASSERT_NE(f->curved, nullptr);
    EXPECT_EQ(f->curved->simple, 1);
    ASSERT_EQ(f->curved->nstrips, 1);
    const zcurvedstrip& s = f->curved->strips[0];
    EXPECT_NEAR(strip_area(&s), 200.0f, 1e-2f);
    ASSERT_NE(longer->mechanism, nullptr);
    ASSERT_NE(shorter->mechanism, nullptr);
    EXPECT_EQ(s.fold1, shorter);
    EXPECT_EQ(s.fold2, longer);
    EXPECT_EQ(s.path1, &shorter->mechanism->path[0]);
    EXPECT_EQ(s.path2, &longer->mechanism->path[0]);
}

// Once its strips are made, the face's outline section is refilled with a
// fresh copy of the outline, and the faces of the design's copies that show
// that section take it.
TEST_F(CurvedFacesTest, DividedFaceRefillsItsOutlineSectionForItsCopies)
{
    zface* f = b.face(0, 0, 100, 40);
    section_build(doc_, f->outline, 0, &f->tree);
    f->outline = nullptr;
    section_item_list(f->tree, &f->outline);
    b.d->source_design = b.d;
    zfolddesign* copy = folddesign_new();
    copy->source_design = b.d;
    zface* g = face_new();
    g->tree = f->tree;
    g->outline = f->outline;
    g->outline_shared = 1;
    copy->faces = g;
    foldmodel_design_append(doc_, copy);
    curved(f, nullptr, 0, 0, 100, 0);
    curved(f, nullptr, 100, 40, 0, 40);
    const zitem* before = f->outline;
    folddesign_curved_faces_update(doc_, b.d);
    ASSERT_NE(f->curved, nullptr);
    EXPECT_EQ(f->curved->nstrips, 1);
    EXPECT_NE(f->outline, before);
    EXPECT_EQ(itemlist_count(f->outline), 4);
    EXPECT_NEAR(itemlist_length(f->outline), 280.0f, 1e-3f);
    EXPECT_EQ(g->outline, f->outline);
    g->tree = nullptr;
    g->outline = nullptr;
    itemtree_free(&f->tree);
    f->outline = nullptr;
}

// Whichever way the two curved folds are drawn, they face each other across
// the face, each takes one path and the one strip between them covers the
// face (4,000).
TEST_F(CurvedFacesTest, ParallelCurvedFoldsDrawnEitherWayGiveOneStrip)
{
    for (int ways = 0; ways < 4; ways++) {
        FoldDesignBuilder local;
        local.d->caliper = 0.5f;
        zface* f = local.face(0, 0, 100, 40);
        const bool low_back = ways & 1, high_back = ways & 2;
        zfold* low = low_back ? local.fold(f, nullptr, 100, 0, 0, 0) : local.fold(f, nullptr, 0, 0, 100, 0);
        zfold* high = high_back ? local.fold(f, nullptr, 0, 40, 100, 40) : local.fold(f, nullptr, 100, 40, 0, 40);
        low->edge_kind = high->edge_kind = 2;
        folddesign_curved_faces_update(doc_, local.d);
        EXPECT_EQ(doc_->fold->fail_fold, nullptr) << ways;
        ASSERT_NE(f->curved, nullptr) << ways;
        ASSERT_EQ(f->curved->nstrips, 1) << ways;
        const zcurvedstrip& s = f->curved->strips[0];
        EXPECT_EQ(path_count(low), 1) << ways;
        EXPECT_EQ(path_count(high), 1) << ways;
        EXPECT_TRUE((s.fold1 == low && s.fold2 == high) || (s.fold1 == high && s.fold2 == low)) << ways;
        EXPECT_NEAR(strip_area(&s), 4000.0f, 1.0f) << ways;
    }
}

TEST_F(CurvedFacesTest, StraightPartnerOfACurvedFoldBecomesEdgeKindThree)
{
    zface* f = b.face(0, 0, 100, 40);
    curved(f, nullptr, 0, 0, 100, 0);
    zfold* straight = b.fold(f, nullptr, 100, 40, 0, 40);
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(straight->edge_kind, 3);
    EXPECT_NE(straight->mechanism, nullptr);
    ASSERT_NE(f->curved, nullptr);
    EXPECT_EQ(f->curved->nstrips, 1);
}

TEST_F(CurvedFacesTest, SeventhStripRecordsTheFaceAsFailing)
{
    // Seven curved folds along the bottom, nothing across: seven free strips.
    zface* f = b.face(0, 0, 700, 50);
    for (int i = 0; i < 7; i++) curved(f, nullptr, 100.0f * i + 10, 0, 100.0f * i + 90, 0);
    b.d->bend_meshes_on = 1;
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, f);
    EXPECT_EQ(b.d->bend_meshes_on, 0);
    ASSERT_NE(f->curved, nullptr);
    EXPECT_EQ(f->curved->nstrips, 0);
    doc_->fold->fail_fold = nullptr;
}

TEST_F(CurvedFacesTest, SixFreeStripsCoverTheFaceWithoutFailure)
{
    // The gaps between the folds' strips go to the strips beside them.
    zface* f = b.face(0, 0, 600, 50);
    std::vector<zfold*> folds;
    for (int i = 0; i < 6; i++) folds.push_back(curved(f, nullptr, 100.0f * i + 10, 0, 100.0f * i + 90, 0));
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    ASSERT_NE(f->curved, nullptr);
    ASSERT_EQ(f->curved->nstrips, 6);
    float total = 0.0f;
    for (int i = 0; i < 6; i++) {
        const zcurvedstrip& s = f->curved->strips[i];
        total += strip_area(&s);
        EXPECT_TRUE(s.fold1 && s.path1 && !s.path2) << i;
        EXPECT_GE(s.box.xmax - s.box.xmin, 80.0f - 1e-3f) << i;
        EXPECT_TRUE(s.box.xmin <= s.fold1->end1.x + 1e-3f && s.box.xmax >= s.fold1->end2.x - 1e-3f) << i;
    }
    EXPECT_NEAR(total, 600.0f * 50.0f, 1.0f);
}

TEST_F(CurvedFacesTest, ShortFoldItemsOfTheOutlineAreTakenIntoTheirCutNeighbour)
{
    struct Case {
        const char* name;
        float length;
        int type;
        bool absorbed;
    } cases[] = {{"fold 0.2", 0.2f, 2, true}, {"fold 0.5", 0.5f, 2, false}, {"cut 0.2", 0.2f, 1, false}};
    for (const Case& c : cases) {
        zface* f = face_new();
        const float x = 50.0f + c.length;
        itemlist_append(&f->outline, FoldDesignBuilder::line(0, 0, 50, 0, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(50, 0, x, 0, c.type));
        itemlist_append(&f->outline, FoldDesignBuilder::line(x, 0, 100, 0, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(100, 0, 100, 40, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(100, 40, 0, 40, 1));
        itemlist_append(&f->outline, FoldDesignBuilder::line(0, 40, 0, 0, 1));
        face_outline_absorb_short_folds(doc_, b.d, f);
        EXPECT_EQ(itemlist_count(f->outline), c.absorbed ? 5 : 6) << c.name;
        EXPECT_NEAR(itemlist_length(f->outline), 280.0f, 1e-3f) << c.name;
        itemlist_free(&f->outline);
        face_free(&f);
    }
}

// A strip outline of the rectangle with its four sides as division lines.
zitem* division_rect(float x, float y, float w, float h)
{
    zitem* list = nullptr;
    itemlist_append(&list, FoldDesignBuilder::line(x, y, x + w, y, 14));
    itemlist_append(&list, FoldDesignBuilder::line(x + w, y, x + w, y + h, 14));
    itemlist_append(&list, FoldDesignBuilder::line(x + w, y + h, x, y + h, 14));
    itemlist_append(&list, FoldDesignBuilder::line(x, y + h, x, y, 14));
    return list;
}

TEST_F(CurvedFacesTest, JoinsBeyondFiveAreNotWritten)
{
    // Six strips in a grid of three by two share seven division lines.
    zface* f = b.face(0, 0, 30, 20);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    zcurvedpath dummy{};
    for (int i = 0; i < 6; i++) {
        strip_items_set(&cf->strips[i], division_rect(10.0f * (i % 3), 10.0f * (i / 3), 10, 10));
        cf->strips[i].path1 = &dummy;
        cf->strips[i].path2 = &dummy;
    }
    cf->nstrips = 6;
    cf->nslots = 77;   // the field after the joins
    strips_joins_build(f, nullptr, 0);
    EXPECT_EQ(cf->njoins, curvedface_max_joins);
    EXPECT_EQ(cf->nslots, 77);
    EXPECT_EQ(cf->slots, nullptr);
    for (int j = 0; j < cf->njoins; j++) {
        const zstripjoin& jn = cf->joins[j];
        EXPECT_LT(jn.strip1, jn.strip2);
        EXPECT_NEAR(std::hypot(jn.end.x - jn.start.x, jn.end.y - jn.start.y), 10.0f, 1e-4f);
    }
    cf->nslots = 0;
}

}  // namespace

namespace {

// A failure names a face: it goes when the designs holding that face go, so
// that a later conversion is not stopped by a face that no longer exists.
TEST_F(CurvedFacesTest, FailureGoesWithTheDesignsHoldingItsFace)
{
    zfolddesign* other = folddesign_new();
    zface* kept = face_new();
    other->faces = kept;
    zface* failing = face_new();
    b.d->faces = failing;
    doc_->fold->fail_fold = failing;
    folddesigns_delete(doc_, other);   // does not hold the failing face
    EXPECT_EQ(doc_->fold->fail_fold, failing);
    folddesigns_delete(doc_, b.d);
    b.d = nullptr;
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);

    doc_->fold->fail_fold = kept;   // any non-null face
    foldmodel_designs_clear(doc_->fold);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// The design's bend of its curved folds does nothing once a failure is
// recorded; without one every curved fold is bent and its end rulings are
// unit vectors.
TEST_F(CurvedFacesTest, DesignBendStopsAtARecordedFailure)
{
    zface* l = b.face(0, 0, 10, 10);
    zface* r = b.face(10, 0, 10, 10);
    zfold* f = curved(l, r, 10, 0, 10, 10);
    zcurvedfold* c = curvedfold_new();
    c->path_count = 1;
    zcurvedpath& p = c->path[0];
    p.count = p.capacity = 5;
    p.vertices = static_cast<zcurvedvertex*>(std::calloc(5, sizeof(zcurvedvertex)));
    for (int k = 0; k < 5; k++) {
        const double t = 0.2 + 0.15 * k;
        p.vertices[k].point = {static_cast<float>(30 * std::cos(t)), static_cast<float>(30 * std::sin(t))};
        p.vertices[k].ruling1 = {static_cast<float>(-std::cos(t)), static_cast<float>(-std::sin(t))};
        p.vertices[k].ruling2 = {static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t))};
    }
    f->mechanism = c;
    f->bend_angle = 2.0f;
    doc_->fold->fail_fold = l;
    folddesign_bend_curved_folds(doc_, b.d);
    for (int k = 0; k < 5; k++) EXPECT_EQ(p.vertices[k].ruling1_3d.x, 0.0f) << k;
    doc_->fold->fail_fold = nullptr;
    folddesign_bend_curved_folds(doc_, b.d);
    for (const int k : {0, 4}) {
        const zcoord3& u = p.vertices[k].ruling1_3d;
        EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 0.01f) << k;
    }
    // Bent by 2 radians: the rulings leave the sheet.
    EXPECT_GT(std::fabs(p.vertices[2].ruling2_3d.z), 0.1f);
}

}  // namespace

namespace {

// A remainder piece that runs out and straight back (a spike longer than
// 1.0 whose end returns within 0.04 of its start) loses both items; a
// shorter spike or one that does not come back stays.
TEST_F(CurvedFacesTest, SpikeOfARemainderPieceIsDropped)
{
    const struct {
        float out;    // length of the spike
        float back;   // how far from its start the return ends
        bool dropped;
    } cases[] = {{2.0f, 0.0f, true}, {2.0f, 0.03f, true}, {0.8f, 0.0f, false}, {2.0f, 0.2f, false}};
    for (const auto& c : cases) {
        zitem* chain = nullptr;
        itemlist_append(&chain, FoldDesignBuilder::line(0, 0, 10, 0, 1));
        itemlist_append(&chain, FoldDesignBuilder::line(10, 0, 10 + c.out, 0, 1));
        itemlist_append(&chain, FoldDesignBuilder::line(10 + c.out, 0, 10, c.back, 1));
        itemlist_append(&chain, FoldDesignBuilder::line(10, c.back, 10, 10, 1));
        itemlist_append(&chain, FoldDesignBuilder::line(10, 10, 0, 0, 1));
        EXPECT_EQ(itemlist_drop_spike(0.04f, 1.0f, &chain), c.dropped) << c.out << " " << c.back;
        EXPECT_EQ(itemlist_count(chain), c.dropped ? 3 : 5);
        itemlist_free(&chain);
    }
}

}  // namespace

// A side chain running from x = 10 to x = 20 beside a fold line from x = 0
// to x = 30 splits the line there and marks the stretch between: a line
// item and a bezier (its control points on the line) alike.
TEST_F(CurvedFacesTest, SideChainsMarkTheirStretchOfTheFoldLine)
{
    for (const bool bezier : {false, true}) {
        FoldDesignBuilder d;
        zface* p = d.face(0, -10, 30, 10);
        zface* q = d.face(0, 0, 30, 10);
        zfold* f = d.fold(p, q, 0, 0, 30, 0);
        if (bezier) {
            itemlist_free(&f->line_item);
            zitem* it = nullptr;
            item_new(&it, TBEZIER);
            it->type = 2;
            item_as_bezier(it)->start = {0, 0};
            item_as_bezier(it)->control1 = {10, 0};
            item_as_bezier(it)->control2 = {20, 0};
            item_as_bezier(it)->end = {30, 0};
            f->line_item = it;
        }
        loop_new(&f->side_list1)->items = FoldDesignBuilder::line(10, 2, 20, 2, 1);
        folddesign_fold_lines_mark_sides(d.d);
        std::vector<const zitem*> items;
        for (const zitem* it = f->line_item; it; it = it->link) items.push_back(it);
        ASSERT_EQ(items.size(), 3u) << bezier;
        const float ends[4] = {0, 10, 20, 30};
        for (int k = 0; k < 3; k++) {
            zcoord_tag a{}, e{};
            item_end_points(items[k], &a, &e);
            EXPECT_NEAR(a.x, ends[k], 0.01f) << bezier << " " << k;
            EXPECT_NEAR(e.x, ends[k + 1], 0.01f) << bezier << " " << k;
            EXPECT_EQ(items[k]->pointage == 255, k == 1) << bezier << " " << k;
        }
    }
}

namespace {

zitem* rect_chain(float x, float y, float w, float h)
{
    zitem* c = FoldDesignBuilder::line(x, y, x + w, y, 1);
    itemlist_append(&c, FoldDesignBuilder::line(x + w, y, x + w, y + h, 1));
    itemlist_append(&c, FoldDesignBuilder::line(x + w, y + h, x, y + h, 1));
    itemlist_append(&c, FoldDesignBuilder::line(x, y + h, x, y, 1));
    return c;
}

}  // namespace

// A path whose end lies more than 0.5 off the strip's outline (20 x 6) is
// let go with its fold; a lone second pair moves into the first.
TEST_F(CurvedFacesTest, StripPathsOffTheOutlineAreLetGo)
{
    zfold f1{}, f2{};
    struct {
        zcoord_tag a0, a1, b0, b1;
        bool keep_a, keep_b, moved;
    } cases[] = {
        {{0, 0}, {20, 0}, {0, 6.4f}, {20, 6}, true, true, false},
        {{0, 0}, {20, 0}, {0, 6.6f}, {20, 6}, true, false, false},
        {{0, -1}, {20, 0}, {0, 6}, {20, 6}, false, true, true},
    };
    for (auto& c : cases) {
        zcurvedstrip st{};
        strip_items_set(&st, rect_chain(0, 0, 20, 6));
        zcurvedpath pa{}, pb{};
        pa.start = c.a0, pa.end = c.a1, pb.start = c.b0, pb.end = c.b1;
        st.path1 = &pa, st.fold1 = &f1, st.path2 = &pb, st.fold2 = &f2, st.rev2 = 1;
        strip_paths_check(&st);
        if (c.moved) {
            EXPECT_EQ(st.path1, &pb);
            EXPECT_EQ(st.fold1, &f2);
            EXPECT_EQ(st.path2, nullptr);
            EXPECT_EQ(st.fold2, nullptr);
        } else {
            EXPECT_EQ(st.path1, c.keep_a ? &pa : nullptr) << c.b0.y;
            EXPECT_EQ(st.fold2, c.keep_b ? &f2 : nullptr) << c.b0.y;
            EXPECT_EQ(st.path2, c.keep_b ? &pb : nullptr) << c.b0.y;
        }
        strip_items_set(&st, nullptr);
    }
}

// Strips with both paths first, then one, then none; among equals the larger
// first unless it is within 1 %. Slivers (area below 1, or below 0.2 x
// outline length) go, the smallest first, while more than one strip is left.
TEST_F(CurvedFacesTest, StripsSortedAndSliversDropped)
{
    zcurvedpath p{};
    zcurvedface* cf = curvedface_new();
    struct {
        float w, h;
        bool p1, p2;
    } strips[4] = {{10, 10, true, false}, {10, 5, true, true}, {20, 10, false, false}, {10, 5.04f, true, true}};
    for (int i = 0; i < 4; i++) {
        strip_items_set(&cf->strips[i], rect_chain(0, 0, strips[i].w, strips[i].h));
        cf->strips[i].path1 = strips[i].p1 ? &p : nullptr;
        cf->strips[i].path2 = strips[i].p2 ? &p : nullptr;
    }
    strips_sort(cf, 4);
    const float order[4] = {50, 50.4f, 100, 200};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(strip_area(&cf->strips[i]), order[i], 0.01f) << i;
    for (int i = 0; i < 4; i++) strip_items_set(&cf->strips[i], nullptr);

    // 20 x 6 stays, 10 x 0.5 (area 5 > 0.2 x 21) stays, 10 x 0.3 (3 < 4.12)
    // and 0.5 x 0.5 (below 1) go.
    const float sizes[4][2] = {{20, 6}, {0.5f, 0.5f}, {10, 0.5f}, {10, 0.3f}};
    for (int i = 0; i < 4; i++) strip_items_set(&cf->strips[i], rect_chain(0, 0, sizes[i][0], sizes[i][1]));
    int count = 4;
    strips_drop_slivers(cf, &count);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(strip_area(&cf->strips[0]), 120, 0.01f);
    EXPECT_NEAR(strip_area(&cf->strips[1]), 5, 0.01f);
    EXPECT_EQ(cf->strips[2].items, nullptr);
    // One strip is never dropped, whatever its size.
    strip_items_set(&cf->strips[1], nullptr);
    strip_items_set(&cf->strips[0], rect_chain(0, 0, 0.5f, 0.5f));
    count = 1;
    strips_drop_slivers(cf, &count);
    EXPECT_EQ(count, 1);
    curvedface_free(&cf);
}

// Four folds round a 10 x 10 square, three curved: the corners close within
// tol (a gap of exactly tol does not) and the opposite sides span each
// other; the straight side is marked curved when its middle bulges more than
// 0.2 off its chord.
TEST_F(CurvedFacesTest, QuadOfCurvedFolds)
{
    struct {
        float bulge, gap;
        int ncurved;
        bool quad;
        int16_t edge;
    } cases[] = {
        {0.3f, 0, 3, true, 2}, {0.1f, 0, 3, true, 0}, {0.3f, 1.0f, 3, false, 0}, {0.3f, 0, 2, false, 0},
    };
    for (auto& c : cases) {
        zfold folds[4] = {};
        const zcoord_tag p[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        zfacefoldentry e[4] = {};
        for (int i = 0; i < 4; i++) {
            e[i].fold = &folds[i];
            folds[i].edge_kind = i < 3 ? 2 : 0;
            e[i].first = p[i];
            e[i].second = p[(i + 1) % 4];
            e[i].mid = {(e[i].first.x + e[i].second.x) / 2, (e[i].first.y + e[i].second.y) / 2};
            e[i].chord = 10;
        }
        e[3].mid.x -= c.bulge;
        e[1].first.y += c.gap;
        EXPECT_EQ(face_quad_curved_test(e, c.ncurved, 4, 1.0f), c.quad) << c.bulge << " " << c.gap;
        EXPECT_EQ(folds[3].edge_kind, c.edge) << c.bulge << " " << c.gap;
    }
}

// A fold of fold kind 3 keeps its own line's ends and middle, but its line
// values become those of its merged line, and its second reversed flag
// differs from the first when the merged line runs the other way.
TEST_F(CurvedFacesTest, KindThreeEntryTakesItsMergedLine)
{
    zface* f = b.face(0, 0, 30, 10);
    zfold* g = b.fold(f, nullptr, 10, 0, 20, 0);
    g->fold_kind = 3;
    for (const bool against : {true, false}) {
        itemlist_free(&g->merged_line);
        g->merged_line = against ? FoldDesignBuilder::line(30, 0, 0, 0, 2) : FoldDesignBuilder::line(0, 0, 30, 0, 2);
        zfacefoldentry e{};
        e.fold = g;
        e.line = g->line_item;
        face_fold_entries_build(f, &e, 1);
        EXPECT_NEAR(e.start.x, 10, 1e-4f);
        EXPECT_NEAR(e.end.x, 20, 1e-4f);
        EXPECT_NEAR(e.mid.x, 15, 1e-4f);
        EXPECT_NEAR(e.line_start.x, against ? 30 : 0, 1e-4f) << against;
        EXPECT_NEAR(e.line_end.x, against ? 0 : 30, 1e-4f) << against;
        EXPECT_NEAR(e.line_mid.x, 15, 1e-4f) << against;
        EXPECT_EQ(e.reversed2 != e.reversed, against) << against;
    }
}

// Positions are measured from the start of the longest cut whatever item
// the outline begins with: a face 100 x 50 whose top is cut in two and
// whose outline starts up its right edge is measured from (0, 0). A line
// along the bottom from x = 30 to 70 lies at 50 and runs with the outline;
// one down the right edge from y = 40 to 10 at 125 and one along the top
// from x = 20 to 80 at 200 run against it. Three entries are sorted by
// position; two are filled but keep their order.
TEST_F(CurvedFacesTest, EntriesAreMeasuredFromTheLongestCutAndSortedFromThree)
{
    zface* f = b.face(0, 0, 100, 50);
    itemlist_free(&f->outline);
    for (zitem* it : {FoldDesignBuilder::line(100, 0, 100, 50, 1), FoldDesignBuilder::line(100, 50, 50, 50, 1),
                      FoldDesignBuilder::line(50, 50, 0, 50, 1), FoldDesignBuilder::line(0, 50, 0, 0, 1),
                      FoldDesignBuilder::line(0, 0, 100, 0, 1)})
        itemlist_append(&f->outline, it);
    zitem* lines[3] = {FoldDesignBuilder::line(20, 50, 80, 50, 2), FoldDesignBuilder::line(30, 0, 70, 0, 2),
                       FoldDesignBuilder::line(100, 40, 100, 10, 2)};
    struct {
        float position;
        int reversed;
        float first_x, first_y, chord;
    } want[3] = {{200, 1, 80, 50, 60}, {50, 0, 30, 0, 40}, {125, 1, 100, 10, 30}};
    for (const int n : {3, 2}) {
        zfacefoldentry e[3] = {};
        for (int i = 0; i < n; i++) e[i].line = lines[i];
        face_fold_entries_build(f, e, n);
        // With three the order is by position: bottom, right edge, top.
        const int order[3] = {n == 3 ? 1 : 0, n == 3 ? 2 : 1, 0};
        for (int i = 0; i < n; i++) {
            const auto& w = want[order[i]];
            EXPECT_EQ(e[i].line, lines[order[i]]) << n << " " << i;
            EXPECT_NEAR(e[i].position, w.position, 1e-3f) << n << " " << i;
            EXPECT_EQ(e[i].reversed, w.reversed) << n << " " << i;
            EXPECT_NEAR(e[i].first.x, w.first_x, 1e-4f) << n << " " << i;
            EXPECT_NEAR(e[i].first.y, w.first_y, 1e-4f) << n << " " << i;
            EXPECT_NEAR(e[i].chord, w.chord, 1e-4f) << n << " " << i;
        }
    }
    for (zitem*& it : lines) itemlist_free(&it);
}

// Three folds round a corner, two of them glued (slots of role 1 in a
// mechanism): a glued corner when the two meet end to start within 0.1,
// not when they stand apart, and not when two glued folds of equal chord
// run against each other.
TEST_F(CurvedFacesTest, GluedCornerOfThreeFolds)
{
    zfold folds[3] = {};
    zmechanism* m = mechanism_new();
    m->kind = 1;
    m->active = 1;
    b.d->mechanisms = m;
    struct {
        zcoord_tag p[3][2];
        bool third_glued;
        bool expect;
    } cases[] = {
        {{{{0, 0}, {10, 0}}, {{10, 0.05f}, {10, 6}}, {{10, 6}, {0, 0}}}, false, true},
        {{{{0, 0}, {10, 0}}, {{10, 0.2f}, {10, 6}}, {{10, 6}, {0, 0}}}, false, false},
        {{{{0, 0}, {10, 0}}, {{10, 0}, {10, 6}}, {{10, 6.01f}, {0.01f, 6.01f}}}, true, false},
    };
    for (auto& c : cases) {
        m->arms[0].folds[0] = &folds[0];
        m->arms[0].folds[2] = &folds[1];
        m->arms[0].folds[5] = c.third_glued ? &folds[2] : nullptr;
        zfacefoldentry e[3] = {};
        for (int i = 0; i < 3; i++) {
            e[i].fold = &folds[i];
            e[i].first = c.p[i][0];
            e[i].second = c.p[i][1];
            e[i].chord = std::hypot(e[i].second.x - e[i].first.x, e[i].second.y - e[i].first.y);
        }
        EXPECT_EQ(face_glued_corner_test(b.d, e), c.expect) << c.p[1][0].y << " " << c.third_glued;
    }
}

// Six pairs of curved folds across a 50 deep face make six strips. Gaps of
// 3 between them are slivers of crease and division lines only (area 150
// below twice their outline 106): they are dropped, and the face does not
// fail for want of a seventh place. Gaps of 30 (area 1500) would need a
// seventh strip: the face fails.
TEST_F(CurvedFacesTest, SliverBetweenSixStripsIsDroppedWithoutFailure)
{
    struct {
        float gap;
        bool fails;
    } cases[] = {{3.0f, false}, {30.0f, true}};
    for (const auto& c : cases) {
        FoldDesignBuilder local;
        const float step = 80 + c.gap, width = 5 * step + 80;
        zface* f = face_new();
        f->id = 1;
        for (int i = 0; i < 6; i++) {
            itemlist_append(&f->outline, FoldDesignBuilder::line(step * i, 0, step * i + 80, 0, 2));
            if (i < 5) itemlist_append(&f->outline, FoldDesignBuilder::line(step * i + 80, 0, step * (i + 1), 0, 2));
        }
        itemlist_append(&f->outline, FoldDesignBuilder::line(width, 0, width, 50, 1));
        for (int i = 5; i >= 0; i--) {
            itemlist_append(&f->outline, FoldDesignBuilder::line(step * i + 80, 50, step * i, 50, 2));
            if (i > 0) itemlist_append(&f->outline, FoldDesignBuilder::line(step * i, 50, step * i - c.gap, 50, 2));
        }
        itemlist_append(&f->outline, FoldDesignBuilder::line(0, 50, 0, 0, 1));
        local.d->faces = f;
        for (int i = 0; i < 6; i++) {
            local.fold(f, nullptr, step * i, 0, step * i + 80, 0)->edge_kind = 2;
            local.fold(f, nullptr, step * i + 80, 50, step * i, 50)->edge_kind = 2;
        }
        folddesign_curved_faces_update(doc_, local.d);
        ASSERT_NE(f->curved, nullptr) << c.gap;
        EXPECT_EQ(doc_->fold->fail_fold == f, c.fails) << c.gap;
        if (!c.fails) {
            ASSERT_EQ(f->curved->nstrips, 6);
            for (int s = 0; s < 6; s++) {
                EXPECT_NEAR(strip_area(&f->curved->strips[s]), 4000.0f, 1.0f) << s;
                EXPECT_TRUE(f->curved->strips[s].path1 && f->curved->strips[s].path2) << s;
            }
        }
        doc_->fold->fail_fold = nullptr;
    }
}

// Free strips of two curved folds that do not face each other cross: the
// bottom fold's (x 100..200, all heights) and the left fold's (y 900..1000,
// all widths). The left strip minus the bottom one keeps its larger loop
// (x 200..1000, area 80,000), which no longer touches the left fold, so the
// strip lets its path go. The rest of the face (x 0..100 and x 200..1000
// below 900) goes to the bottom strip, the only one sharing division lines
// with both pieces: 920,000.
TEST_F(CurvedFacesTest, CrossingFreeStripsAreCutApart)
{
    zface* f = b.face(0, 0, 1000, 1000);
    zfold* low = curved(f, nullptr, 100, 0, 200, 0);
    zfold* left = curved(f, nullptr, 0, 1000, 0, 900);
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_EQ(path_count(low), 1);
    EXPECT_EQ(path_count(left), 1);
    ASSERT_NE(f->curved, nullptr);
    ASSERT_EQ(f->curved->nstrips, 2);
    const zcurvedstrip& a = f->curved->strips[0];
    const zcurvedstrip& c = f->curved->strips[1];
    EXPECT_NEAR(strip_area(&a), 920000.0f, 10.0f);
    EXPECT_EQ(a.fold1, low);
    EXPECT_EQ(a.path2, nullptr);
    EXPECT_NEAR(strip_area(&c), 80000.0f, 10.0f);
    EXPECT_EQ(c.fold1, nullptr);
    EXPECT_EQ(c.path1, nullptr);
    EXPECT_NEAR(c.box.xmin, 200.0f, 1e-3f);
    EXPECT_NEAR(c.box.ymin, 900.0f, 1e-3f);
}

// The bottom fold's free strip (x 0.5..999.5 of a face 1000 x 10000) covers
// the left fold's (y 9900..10000, facing nothing) but for two slivers of
// 0.5 x 100 (1.2 x 201 above 50): the left strip is emptied and dropped,
// and the bottom strip takes the slivers at its sides: one strip, the face.
TEST_F(CurvedFacesTest, CoveredFreeStripIsEmptiedAndDropped)
{
    zface* f = b.face(0, 0, 1000, 10000);
    zfold* low = curved(f, nullptr, 0.5f, 0, 999.5f, 0);
    zfold* left = curved(f, nullptr, 0, 10000, 0, 9900);
    folddesign_curved_faces_update(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_EQ(path_count(left), 1);
    ASSERT_NE(f->curved, nullptr);
    ASSERT_EQ(f->curved->nstrips, 1);
    EXPECT_EQ(f->curved->strips[0].fold1, low);
    EXPECT_NEAR(strip_area(&f->curved->strips[0]), 1.0e7f, 50.0f);
}
