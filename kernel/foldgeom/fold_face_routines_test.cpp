// Tests of the fold and face routines: bend parameters, collinear angles,
// fold matching and duplicates, faces held flat and the face-fold walk.

#include "kernel/foldgeom/fold_face_routines.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

class FoldFaceRoutinesTest : public Fold3dTest {
protected:
    // A row of n faces (10 x 10 squares) joined left to right by folds.
    zfolddesign* row(int n)
    {
        zfolddesign* d = folddesign_new();
        zface* prev = nullptr;
        for (int k = 0; k < n; k++) {
            zface* f = face_new();
            f->outline = rect(10.0f * k, 0, 10, 10);
            face_append(f, &d->faces);
            if (prev)
                fold(d, prev, f, 10.0f * k, 0, 10.0f * k, 10);
            prev = f;
        }
        return d;
    }
    zfold* fold(zfolddesign* d, zface* a, zface* b, float x0, float y0, float x1, float y1, int type = 2)
    {
        zfold* f = fold_new();
        f->face1 = a;
        f->face2 = b;
        f->line_item = line_item(x0, y0, x1, y1, type);
        fold_set_ends(f);
        f->mid = point_mid(f->end1, f->end2);
        fold_append(f, &d->folds);
        return f;
    }
    zface* face(zfolddesign* d, int k) { return folddesign_face_at(d, k + 1); }
};

TEST_F(FoldFaceRoutinesTest, BendParamsCompareAnglesAndPositionsApart)
{
    const float base[5] = {1, 2, 3, 10, 20};
    struct zcase {
        int index;
        float delta;
        bool equal;
    };
    // Words 0 and 1 are positions (0.005), words 2 to 4 angles (1e-5), as
    // the face mesh variants compare them.
    for (zcase c : {zcase{0, 0.004f, true}, zcase{1, 0.006f, false}, zcase{2, 0.5e-5f, true}, zcase{3, 2e-5f, false},
                    zcase{4, 0.004f, false}}) {
        float other[5] = {1, 2, 3, 10, 20};
        other[c.index] += c.delta;
        EXPECT_EQ(fold_params_equal(base, other), c.equal) << c.index;
    }
    EXPECT_TRUE(fold_params_equal(nullptr, nullptr));
    EXPECT_FALSE(fold_params_equal(base, nullptr));
    EXPECT_FALSE(fold_params_equal(nullptr, base));
}

TEST_F(FoldFaceRoutinesTest, CollinearFoldsOfOneFacePairTakeOneAngle)
{
    zfolddesign* d = row(2);
    zfold* a = d->folds;
    zfold* b = fold(d, face(d, 0), face(d, 1), 10, 10, 10, 20);  // goes on from a's end
    zfold* c = fold(d, face(d, 0), face(d, 1), 10, 30, 10, 40);  // shares no end
    a->bend_angle = float(M_PI);
    b->bend_angle = 1.0f;
    c->bend_angle = 2.0f;
    folds_align_collinear_angles(d);
    EXPECT_EQ(a->bend_angle, 1.0f);
    EXPECT_EQ(c->bend_angle, 2.0f);
    a->bend_angle = 0.5f;
    folds_align_collinear_angles(d);
    EXPECT_EQ(b->bend_angle, 0.5f);
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, MatchAndRemoveDuplicateFolds)
{
    zfolddesign* d = row(3);
    zfold* first = d->folds;
    zfold* probe = fold_new();
    probe->line_item = line_item(10.03f, 2, 10.03f, 8);
    fold_set_ends(probe);
    probe->mid = {10.03f, 5};
    EXPECT_EQ(fold_match_by_midpoint(probe, d), first);
    probe->mid = {10.06f, 5};
    EXPECT_EQ(fold_match_by_midpoint(probe, d), nullptr);
    fold_free(&probe);

    // A shorter fold on the first one, between the same faces, goes.
    zfold* dup = fold(d, face(d, 1), face(d, 0), 10, 2, 10, 8);
    EXPECT_TRUE(folds_remove_duplicates(d));
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfolds, 2);
    (void)dup;
    // One between other faces stops the search: nothing goes.
    fold(d, face(d, 2), face(d, 1), 10, 2, 10, 8);
    EXPECT_FALSE(folds_remove_duplicates(d));
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfolds, 3);
    folddesign_build_release(&d);
}

// Worked from the score: a probe 10 long with its mid point at (5, 0.03).
// X from (0,0) to (10,0) lies 0.03 away, score 0.03; Y from (0,0.04) to
// (30,0.04) lies 0.01 away but is 20 longer, score 0.01 + min(1, 0.2) =
// 0.21; Z 0.07 away is out of reach. X wins; without X, Y; with Z alone
// (bad input: nothing within 0.05) none.
TEST_F(FoldFaceRoutinesTest, MatchByMidPointWeighsTheLengthDifference)
{
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    zface* b = face_new();
    face_append(a, &d->faces);
    face_append(b, &d->faces);
    zfold* z = fold(d, a, b, 0, 0.1f, 10, 0.1f);
    zfold* y = fold(d, a, b, 0, 0.04f, 30, 0.04f);
    zfold* x = fold(d, a, b, 0, 0, 10, 0);
    zfold* probe = fold_new();
    probe->line_item = line_item(0, 0.03f, 10, 0.03f);
    fold_set_ends(probe);
    probe->mid = {5, 0.03f};
    EXPECT_EQ(fold_match_by_midpoint(probe, d), x);
    fold_remove(x, &d->folds);
    EXPECT_EQ(fold_match_by_midpoint(probe, d), y);
    fold_remove(y, &d->folds);
    EXPECT_EQ(d->folds, z);
    EXPECT_EQ(fold_match_by_midpoint(probe, d), nullptr);
    fold_free(&probe);
    folddesign_build_release(&d);
}

// The faces of the other copies of the source that show the same inside
// section take the face's inner items; a face of another inside section and
// the face's own design keep theirs.
TEST_F(FoldFaceRoutinesTest, ExtraItemsGoToTheCopiesFacesOfTheSameInsideSection)
{
    zfolddesign* src = folddesign_new();
    src->source_design = src;
    zfolddesign* cp = folddesign_new();
    cp->source_design = src;
    zface* f = face_new();
    zface* g = face_new();
    zface* h = face_new();
    face_append(f, &src->faces);
    face_append(g, &cp->faces);
    face_append(h, &cp->faces);
    zitemtree* inside = itemtree_node_new();
    zitemtree* other = itemtree_node_new();
    f->inner_tree = g->inner_tree = inside;
    h->inner_tree = other;
    f->inner_items = line_item(1, 1, 2, 2);
    zitem* own = line_item(5, 5, 6, 6);
    h->inner_items = own;
    foldmodel_design_append(doc_, src);
    foldmodel_design_append(doc_, cp);
    face_extra_propagate(doc_, src, f);
    EXPECT_EQ(g->inner_items, f->inner_items);
    EXPECT_EQ(h->inner_items, own);
    // No inside section: nothing is handed on.
    g->inner_items = nullptr;
    f->inner_tree = nullptr;
    face_extra_propagate(doc_, src, f);
    EXPECT_EQ(g->inner_items, nullptr);
    itemlist_free(&f->inner_items);
    itemlist_free(&h->inner_items);
    g->inner_tree = h->inner_tree = nullptr;
    itemtree_free(&inside);
    itemtree_free(&other);
}

TEST_F(FoldFaceRoutinesTest, FacesWithASideHoldFlatButKeepTheirCode99)
{
    zfolddesign* d = row(3);
    face(d, 0)->side_mode = 1;
    face(d, 1)->side_mode = 2;
    face(d, 0)->outline->type = 99;
    item_as_line(d->folds->next->line_item)->type = 4;
    d->folds->line_item->type = 8;
    faces_hold_flat(d);
    std::vector<zitem*> a = itemlist_to_vector(face(d, 0)->outline);
    EXPECT_EQ(a[0]->type, 99);
    EXPECT_EQ(a[1]->type, 4);
    EXPECT_EQ(face(d, 1)->outline->type, 9);
    EXPECT_EQ(face(d, 2)->outline->type, 1);
    for (zfold* f = d->folds; f; f = f->next) {
        EXPECT_EQ(f->held_flat, 1);
        EXPECT_FLOAT_EQ(f->bend_angle, float(M_PI));
    }
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, WalkStopsAtExcludedFaces)
{
    zfolddesign* d = row(4);
    zfaceswalk w;
    EXPECT_EQ(faces_walk_start(d, face(d, 0), nullptr, 0, &w), 4);
    EXPECT_EQ(w.folds_seen.size(), 3u);
    EXPECT_TRUE(w.faces_left.empty());
    zface* stop[1] = {face(d, 2)};
    EXPECT_EQ(faces_walk_start(d, face(d, 0), stop, 1, &w), 2);
    EXPECT_EQ(w.faces_seen[1], face(d, 1));
    EXPECT_EQ(w.folds_seen.size(), 2u);  // the fold into the excluded face is reached
    face(d, 1)->kind = 99;
    EXPECT_EQ(faces_walk_start(d, face(d, 3), nullptr, 0, &w), 2);
    EXPECT_EQ(faces_walk_start(d, face(d, 3), stop, 1, &w), 1);
    folddesign_build_release(&d);
}

// A walk that stopped at an excluded face goes on from a fold: the fold is
// taken, then both its faces and everything still reachable from them; a
// fold already taken starts nothing.
TEST_F(FoldFaceRoutinesTest, WalkGoesOnFromAFold)
{
    zfolddesign* d = row(4);
    zfaceswalk w;
    zface* stop[1] = {face(d, 1)};
    ASSERT_EQ(faces_walk_start(d, face(d, 0), stop, 1, &w), 1);
    zfold* third = d->folds->next->next;   // between faces 2 and 3
    folds_component_walk(&w, nullptr, 0, third);
    ASSERT_EQ(w.faces_seen.size(), 4u);
    EXPECT_EQ(w.faces_seen[1], face(d, 2));
    EXPECT_EQ(w.faces_seen[2], face(d, 1));
    EXPECT_EQ(w.faces_seen[3], face(d, 3));
    EXPECT_EQ(w.folds_seen.size(), 3u);
    EXPECT_TRUE(w.faces_left.empty());
    EXPECT_TRUE(w.folds_left.empty());
    folds_component_walk(&w, nullptr, 0, third);
    EXPECT_EQ(w.folds_seen.size(), 3u);
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, FoldsOnTheOtherRegionsPathMoveToIt)
{
    zregion* a = tearregion_new();
    zregion* b = tearregion_new();
    b->path = rect(10, 0, 10, 10);
    for (float x : {10.0f, 5.0f, 20.0f}) {
        zfold* f = fold_new();
        f->line_item = line_item(x, 0, x, 10, 2);
        fold_append(f, &a->folds);
    }
    zfold* kept = a->folds->next;
    zfold* own = fold_new();
    fold_append(own, &b->folds);
    folds_move_to_region(a, b);
    EXPECT_EQ(a->folds, kept);
    EXPECT_EQ(kept->next, nullptr);
    ASSERT_NE(b->folds->next, nullptr);
    EXPECT_EQ(item_as_line(b->folds->next->line_item)->seg.start.x, 10.0f);
    EXPECT_EQ(item_as_line(b->folds->next->next->line_item)->seg.start.x, 20.0f);
    tearregion_free(&a);
    tearregion_free(&b);
}

}  // namespace

namespace {

// A bend with one profile entry per (start, end, segments) given.
void bend_profiles_set(zfold* f, std::initializer_list<zbendprofile> entries)
{
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nprofiles = static_cast<int32_t>(entries.size());
    f->bend->profiles = static_cast<zbendprofile*>(std::calloc(entries.size(), sizeof(zbendprofile)));
    int k = 0;
    for (const zbendprofile& e : entries)
        f->bend->profiles[k++] = e;
}

// A design whose tear-away contours are the given item lists.
zfolddesign* with_tears(std::initializer_list<zitem*> lines)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    for (zitem* l : lines) {
        zcontour* c = contour_new();
        c->items = l;
        contourlist_append(c, &d->tear_contours);
    }
    return d;
}

zitem* chain_of(std::initializer_list<zitem*> items)
{
    zitem* list = nullptr;
    for (zitem* it : items) itemlist_append(&list, it);
    return list;
}

TEST_F(FoldFaceRoutinesTest, TearPiecesAreTestedPieceByPieceBetweenTurns)
{
    struct zcase {
        const char* what;
        float tear_y;       // the tear line runs along y = tear_y under the first leg
        float leg;          // length of the first leg
        bool tears;
    };
    for (zcase c : {zcase{"tear beside the first leg", 0.4f, 10, true},
                    zcase{"tear too far", 0.6f, 10, false},
                    zcase{"leg no longer than caliper + 1", 0.4f, 1.4f, false}}) {
        zfolddesign* d = with_tears({line_item(0, c.tear_y, c.leg, c.tear_y, 1)});
        zitem* l = chain_of({line_item(0, 0, c.leg, 0), line_item(c.leg, 0, c.leg, 10)});
        // Taken whole, the chain's middle would lie near the corner, far from the tear.
        EXPECT_EQ(tear_pieces_test(doc_, d, nullptr, l), c.tears) << c.what;
        EXPECT_EQ(item_length(l), c.leg) << "the chain is left as it was";
        itemlist_free(&l);
        folddesign_build_release(&d);
    }
    zfolddesign* d = with_tears({});
    zitem* l = line_item(0, 0, 10, 0);
    EXPECT_FALSE(tear_pieces_test(doc_, d, nullptr, l));  // no tear-away contours
    itemlist_free(&l);
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, TearStripTestsCutEdgesOrItsCreases)
{
    // A 100 x 2 strip cut along both long sides, the bottom ending in a connector.
    zfolddesign* d = with_tears({line_item(70, -1, 80, -1, 1)});
    zface* f = face_new();
    f->outline = chain_of({line_item(0, 0, 50, 0, 1), line_item(50, 0, 100, 0, 105), line_item(100, 0, 100, 2, 4),
                           line_item(100, 2, 0, 2, 1), line_item(0, 2, 0, 0, 4)});
    face_append(f, &d->faces);
    bool with_105 = false;
    EXPECT_TRUE(face_tear_strip_test(doc_, d, f, nullptr, &with_105));
    EXPECT_TRUE(with_105);
    contourlist_free(&d->tear_contours);
    d->tear_contours = contour_new();
    d->tear_contours->items = line_item(40, 3, 60, 3, 1);   // beside the top cut
    EXPECT_TRUE(face_tear_strip_test(doc_, d, f, nullptr, &with_105));
    EXPECT_FALSE(with_105);

    // A 10 x 10 face of creases with a cut of 3 (below 0.8 of its mean width 5):
    // the creases are tested, the cut is not.
    zfolddesign* e = with_tears({line_item(1, 11, 2, 11, 1)});
    zface* g = face_new();
    g->outline = chain_of({line_item(0, 0, 10, 0, 4), line_item(10, 0, 10, 10, 4), line_item(10, 10, 3, 10, 4),
                           line_item(3, 10, 0, 10, 1), line_item(0, 10, 0, 0, 4)});
    face_append(g, &e->faces);
    EXPECT_FALSE(face_tear_strip_test(doc_, e, g, nullptr, &with_105));
    zcontour* near_bottom = contour_new();
    near_bottom->items = line_item(4, -2, 6, -2, 1);
    contourlist_append(near_bottom, &e->tear_contours);
    EXPECT_TRUE(face_tear_strip_test(doc_, e, g, nullptr, &with_105));
    EXPECT_FALSE(with_105);
    folddesign_build_release(&d);
    folddesign_build_release(&e);
}

TEST_F(FoldFaceRoutinesTest, ItemsOnPartLinesNeedEveryCreaseOnAPartLine)
{
    zitem* part = line_item(0, 0, 10, 0, 4);
    part->subtype = 4;
    zfolddesign* d = with_tears({part, line_item(0, 5, 10, 5, 9)});  // the second has subtype 0
    struct zcase {
        const char* what;
        float y;
        int16_t type;
        bool on;
    };
    for (zcase c : {zcase{"crease on the part line", 0.02f, 4, true}, zcase{"just too far", 0.03f, 9, false},
                    zcase{"on a line of another subtype", 5, 9, false}, zcase{"no crease at all", 0, 1, false}}) {
        zitem* l = line_item(2, c.y, 8, c.y, c.type);
        EXPECT_EQ(items_on_part_lines(d, l), c.on) << c.what;
        itemlist_free(&l);
    }
    zitem* both = chain_of({line_item(2, 0, 8, 0, 9), line_item(2, 5, 8, 5, 4)});
    EXPECT_FALSE(items_on_part_lines(d, both));
    itemlist_free(&both);
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, BentNormalNeedsAnActiveKind1Mechanism)
{
    zfolddesign* d = row(1);
    zface* f = face(d, 0);
    const zcoord_tag p{5, 5};
    const zcoord3 up{0, 0, 1}, down{0, 0, -1};
    zcoord3 n{9, 9, 9};
    EXPECT_FALSE(face_normal_bent(d, f, &p, &up, &n));
    EXPECT_EQ(n.x, 9.0f);
    d->mechanisms = mechanism_new();
    d->mechanisms->kind = 1;
    d->mechanisms->active = 1;
    // A flat panel: the normal of its plane, on the side of the vector.
    ASSERT_TRUE(face_normal_bent(d, f, &p, &down, &n));
    EXPECT_NEAR(n.z, -1.0f, 1e-6);
    ASSERT_TRUE(face_normal_bent(d, f, &p, &up, &n));
    EXPECT_NEAR(n.z, 1.0f, 1e-6);
    EXPECT_NEAR(std::hypot(n.x, n.y), 0.0f, 1e-6);
    mechanismlist_free(&d->mechanisms);
    folddesign_build_release(&d);
}

}  // namespace

TEST_F(FoldFaceRoutinesTest, CreaseProfilesGiveEveryItemASegmentWithinTheCount)
{
    struct zcase {
        std::vector<float> xs;  // item ends along y = 0
        int32_t segments;
        int32_t expect_count;
        std::vector<int32_t> per_item;
    };
    const zcase cases[] = {
        {{0, 50, 50.5f, 100.5f}, 2, 4, {2, 1, 1}},          // raised to 4; the short item keeps one
        {{0, 10, 20, 30}, 9, 9, {3, 3, 3}},                  // spread by the running length
        {{0, 1, 2, 3, 4, 5, 6}, 4, 6, {1, 1, 1, 1, 1, 1}},  // more items than the count: one each
    };
    for (const zcase& c : cases) {
        zfolddesign* d = row(2);
        zfold* f = d->folds;
        itemlist_free(&f->line_item);
        for (size_t i = 0; i + 1 < c.xs.size(); i++)
            itemlist_append(&f->line_item, line_item(c.xs[i], 0, c.xs[i + 1], 0, 2));
        bend_profiles_set(f, {zbendprofile{{c.xs.front(), 0}, {c.xs.back(), 0}, c.segments, nullptr, 0}});
        EXPECT_EQ(crease_profiles_resample(d, 1), 1);
        const zbendprofile& e = f->bend->profiles[0];
        ASSERT_EQ(e.segments, c.expect_count);
        ASSERT_EQ(e.npoints, c.expect_count + 1);
        // Points per item: those lying in [x_i, x_(i+1)) of each item.
        size_t item = 0;
        std::vector<int32_t> got(c.per_item.size(), 0);
        for (int32_t k = 0; k < e.segments; k++) {
            while (item + 1 < got.size() && e.points[k].point.x >= c.xs[item + 1] - 1e-4f)
                item++;
            got[item]++;
            EXPECT_EQ(e.points[k].point.y, 0.0f);
        }
        EXPECT_EQ(got, c.per_item);
        EXPECT_NEAR(e.points[e.segments].point.x, c.xs.back(), 1e-4f);
        folddesign_build_release(&d);
    }
}

TEST_F(FoldFaceRoutinesTest, CreaseProfilesChooseFoldsByModeAndKind)
{
    zfolddesign* d = row(4);
    zfold* plain = d->folds;             // kind 0: mode 1 only
    zfold* main = plain->next;           // kind 1: always; mode 1 replaces its line
    zfold* bridged = main->next;         // kind 4: never
    main->fold_kind = 1;
    bridged->fold_kind = 4;
    for (zfold* f = d->folds; f; f = f->next)
        bend_profiles_set(f, {zbendprofile{f->end1, f->end2, 5, nullptr, 0}});
    plain->line_item->subtype = 255;     // its points carry code 0
    zfold* glue = fold_new();
    glue->line_item = line_item(0, 20, 10, 20, 2);
    fold_set_ends(glue);
    bend_profiles_set(glue, {zbendprofile{glue->end1, glue->end2, 5, nullptr, 0}});
    d->glue_folds = glue;

    crease_profiles_resample(d, 1);
    EXPECT_EQ(plain->bend->profiles[0].npoints, 6);
    EXPECT_EQ(plain->bend->profiles[0].points[2].code, 0);
    EXPECT_EQ(bridged->bend->profiles[0].npoints, 0);
    EXPECT_EQ(glue->bend->profiles[0].npoints, 0);
    EXPECT_EQ(itemlist_count(main->line_item), 5);
    EXPECT_EQ(main->line_item->type, 2);
    EXPECT_EQ(itemlist_count(plain->line_item), 1);

    // Mode 2 walks the glue folds, and of them only kinds 1 and 3.
    crease_profiles_resample(d, 2);
    EXPECT_EQ(glue->bend->profiles[0].npoints, 0);
    glue->fold_kind = 3;
    crease_profiles_resample(d, 2);
    EXPECT_EQ(glue->bend->profiles[0].npoints, 6);
    EXPECT_EQ(itemlist_count(glue->line_item), 1);
    foldlist_free(&d->glue_folds);
    folddesign_build_release(&d);
}

TEST_F(FoldFaceRoutinesTest, PerforatedStretchesOfAFoldLineSplitTheOutlinesUnderThem)
{
    // The fold at x = 10 is a crease with a perforated stretch from y = 4 to
    // 6. The first face's outline runs up along it, the second's down.
    zfolddesign* d = row(2);
    zfold* f = d->folds;
    itemlist_free(&f->line_item);
    itemlist_append(&f->line_item, line_item(10, 0, 10, 4, 2));
    itemlist_append(&f->line_item, line_item(10, 4, 10, 6, 103));
    itemlist_append(&f->line_item, line_item(10, 6, 10, 10, 2));
    fold_set_ends(f);
    struct zcase {
        int face;
        std::vector<std::pair<float, int>> pieces;  // end y and code of the pieces along x = 10
    };
    const zcase cases[] = {{0, {{4, 1}, {6, 103}, {10, 2}}}, {1, {{6, 1}, {4, 103}, {0, 2}}}};
    for (const zcase& c : cases) {
        zface* fc = face(d, c.face);
        fold_line_crease_types(d, fc);
        std::vector<std::pair<float, int>> got;
        for (zitem* it = fc->outline; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            if (s.x == 10 && e.x == 10)
                got.emplace_back(e.y, it->type);
        }
        EXPECT_EQ(got, c.pieces) << c.face;
    }
    folddesign_build_release(&d);
}
