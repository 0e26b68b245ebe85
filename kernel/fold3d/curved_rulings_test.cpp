// Tests of the rulings of curved-face strips: between two paths, to a far
// line, the failure of paths of different counts, the short end rulings
// dropped and the equalising of the path counts of a strip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_rulings.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

class CurvedRulingsTest : public Fold3dTest {
protected:
    FoldDesignBuilder b;

    zfold* curved(zface* a, zface* c, float x0, float y0, float x1, float y1)
    {
        zfold* f = b.fold(a, c, x0, y0, x1, y1);
        f->edge_kind = 2;
        return f;
    }
    // A path of n vertices from (x0, y) stepping dx.
    static void path_fill(zcurvedpath* p, int n, float x0, float y, float dx)
    {
        curvedpath_count_set(p, n);
        for (int i = 0; i < n; i++) p->vertices[i].point = {x0 + dx * i, y};
        p->start = p->vertices[0].point;
        p->end = p->vertices[n - 1].point;
    }
    // A face of the given kind holding one strip between the paths of two folds.
    zcurvedstrip* strip_between(zface* f, zfold* low, zfold* high)
    {
        zcurvedface* cf = curvedface_new();
        f->curved = cf;
        zcurvedstrip* s = &cf->strips[0];
        cf->nstrips = 1;
        strip_items_set(s, itemlist_copy(f->outline));
        s->fold1 = low;
        s->fold2 = high;
        s->path1 = &low->mechanism->path[0];
        s->path2 = &high->mechanism->path[0];
        s->path1->strip1 = s;
        s->path2->strip1 = s;
        return s;
    }
    zfold* with_record(zfold* f, zface* face)
    {
        f->mechanism = curvedfold_new();
        f->mechanism->path_count = 1;
        f->mechanism->face1 = face;
        return f;
    }
};

TEST_F(CurvedRulingsTest, TwoPathsOfTwelveGiveTwelveRulingsJoiningOppositeVertices)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    zfold* high = with_record(curved(f, nullptr, 11, 10, 0, 10), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    path_fill(&high->mechanism->path[0], 12, 11, 10, -1);
    zcurvedstrip* s = strip_between(f, low, high);
    face_rulings_build(doc_, b.d, f, 0, false);
    ASSERT_EQ(s->nrulings, 12);
    const zcurvedvertex* v1 = low->mechanism->path[0].vertices;
    const zcurvedvertex* v2 = high->mechanism->path[0].vertices;
    for (int k = 0; k < 12; k++) {
        const zruling& r = s->rulings[k];
        EXPECT_EQ(r.first, &v1[k]) << k;
        EXPECT_EQ(r.second, &v2[11 - k]) << k;
        EXPECT_NEAR(r.line.length, 10.0f, 1e-4f) << k;
        EXPECT_NEAR(v1[k].ruling1.y, 1.0f, 1e-5f) << k;    // into the strip, side 1
        EXPECT_NEAR(v2[11 - k].ruling1.y, -1.0f, 1e-5f) << k;
    }
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// Paths drawn against the strip's sense, flagged by rev1 and rev2, are
// counted from their other ends: ruling k still joins (k, 0) to (k, 10).
TEST_F(CurvedRulingsTest, ReversedPathsAreCountedFromTheirOtherEnds)
{
    struct Case {
        bool low_back, high_back;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        FoldDesignBuilder local;
        zface* f = local.face(0, 0, 11, 10);
        zfold* low = with_record(c.low_back ? local.fold(f, nullptr, 11, 0, 0, 0) : local.fold(f, nullptr, 0, 0, 11, 0), f);
        zfold* high =
            with_record(c.high_back ? local.fold(f, nullptr, 0, 10, 11, 10) : local.fold(f, nullptr, 11, 10, 0, 10), f);
        low->edge_kind = high->edge_kind = 2;
        if (c.low_back)
            path_fill(&low->mechanism->path[0], 12, 11, 0, -1);
        else
            path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
        if (c.high_back)
            path_fill(&high->mechanism->path[0], 12, 0, 10, 1);
        else
            path_fill(&high->mechanism->path[0], 12, 11, 10, -1);
        zcurvedstrip* s = strip_between(f, low, high);
        s->rev1 = c.low_back;
        s->rev2 = c.high_back;
        face_rulings_build(doc_, local.d, f, 0, false);
        ASSERT_EQ(s->nrulings, 12);
        for (int k = 0; k < 12; k++) {
            const zruling& r = s->rulings[k];
            EXPECT_NEAR(r.line.start.x, static_cast<float>(k), 1e-4f) << k;
            EXPECT_NEAR(r.line.start.y, 0.0f, 1e-4f) << k;
            EXPECT_NEAR(r.line.end.x, static_cast<float>(k), 1e-4f) << k;
            EXPECT_NEAR(r.line.end.y, 10.0f, 1e-4f) << k;
        }
        EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    }
}

TEST_F(CurvedRulingsTest, OnePathRulingsEndOnTheFarLineAcrossTheStrip)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    zcurvedstrip* s = &cf->strips[0];
    cf->nstrips = 1;
    strip_items_set(s, itemlist_copy(f->outline));
    s->fold1 = low;
    s->path1 = &low->mechanism->path[0];
    face_rulings_build(doc_, b.d, f, 0, false);
    ASSERT_EQ(s->nrulings, 12);
    for (int k = 0; k < 12; k++) {
        const zruling& r = s->rulings[k];
        EXPECT_EQ(r.first, &low->mechanism->path[0].vertices[k]) << k;
        EXPECT_EQ(r.second, nullptr) << k;
        EXPECT_NEAR(r.line.end.x, static_cast<float>(k), 1e-3f) << k;
        EXPECT_NEAR(r.line.end.y, 10.0f, 1e-3f) << k;
    }
}

// A path that runs against the face outline: the rulings are taken in
// outline order, so the first ruling starts at the outline's first vertex
// (x = 0, the path's last) and every ruling still runs straight across to
// the far line at y = 10 without crossing its neighbours.
TEST_F(CurvedRulingsTest, OnePathAgainstTheOutlineRulesInOutlineOrder)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 11, 0, 0, 0), f);
    path_fill(&low->mechanism->path[0], 12, 11, 0, -1);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    zcurvedstrip* s = &cf->strips[0];
    cf->nstrips = 1;
    strip_items_set(s, itemlist_copy(f->outline));
    s->fold1 = low;
    s->path1 = &low->mechanism->path[0];
    face_rulings_build(doc_, b.d, f, 0, false);
    ASSERT_EQ(s->nrulings, 12);
    const zcurvedvertex* v = low->mechanism->path[0].vertices;
    for (int k = 0; k < 12; k++) {
        const zruling& r = s->rulings[k];
        EXPECT_EQ(r.first, &v[11 - k]) << k;
        EXPECT_NEAR(r.line.start.x, static_cast<float>(k), 1e-3f) << k;
        EXPECT_NEAR(r.line.end.x, static_cast<float>(k), 1e-3f) << k;
        EXPECT_NEAR(r.line.end.y, 10.0f, 1e-3f) << k;
        EXPECT_NEAR(v[11 - k].ruling1.x, 0.0f, 1e-4f) << k;
        EXPECT_NEAR(v[11 - k].ruling1.y, 1.0f, 1e-4f) << k;
    }
}

// With the outline flag the face outline is split where the rulings cross
// it and its section refilled; a copy of the design whose face shows the
// same section takes the new outline instead of keeping the freed one.
TEST_F(CurvedRulingsTest, SplitFaceOutlineReachesTheCopiesSharingItsSection)
{
    zface* f = b.face(0, 0, 11, 10);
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

    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    zcurvedstrip* s = &cf->strips[0];
    cf->nstrips = 1;
    strip_items_set(s, itemlist_copy(f->outline));
    s->fold1 = low;
    s->path1 = &low->mechanism->path[0];
    const zitem* before = f->outline;
    face_rulings_build(doc_, b.d, f, 0, true);
    ASSERT_EQ(s->nrulings, 12);
    EXPECT_NE(f->outline, before);
    EXPECT_GT(itemlist_count(f->outline), 4);   // the bottom and top sides split
    EXPECT_EQ(g->outline, f->outline);
    g->tree = nullptr;
    g->outline = nullptr;
    itemtree_free(&f->tree);
    f->outline = nullptr;
}

// A main fold (fold kind 1) is its own main fold: the vertices of its main
// path, the crease seen from its other face, take the 3D data and rulings
// of the nearest vertices of its other paths; the flat points stay.
TEST_F(CurvedRulingsTest, MainFoldsMainPathTakesItsOwnCreaseData)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* main = with_record(curved(f, nullptr, 0, 0, 4, 0), f);
    main->fold_kind = 1;
    zcurvedpath& p0 = main->mechanism->path[0];
    zcurvedpath& p2 = main->mechanism->path[curvedfold_main_path];
    path_fill(&p0, 5, 0, 0, 1);
    path_fill(&p2, 5, 0, 0, 1);
    for (int i = 0; i < 5; i++) {
        p0.vertices[i].position = {static_cast<float>(i), 0, 7};
        p0.vertices[i].ruling1 = {0, 1};
    }
    folddesign_paths_copy_from_main(b.d);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(p2.vertices[i].point.x, static_cast<float>(i), 1e-6f) << i;
        EXPECT_NEAR(p2.vertices[i].position.x, static_cast<float>(i), 1e-6f) << i;
        EXPECT_NEAR(p2.vertices[i].position.z, 7.0f, 1e-6f) << i;
        EXPECT_NEAR(p2.vertices[i].ruling1.y, 1.0f, 1e-6f) << i;
    }
}

// The far line lies at the top of the strip's extent across the crease: an
// arc side from (11, 2) to (0, 8) of radius 8 about (3.117, 0.632) reaches
// y = 8.632 between its ends and its middle (7.66), and every ruling ends
// there.
TEST_F(CurvedRulingsTest, FarLineClearsAnArcSideAtItsTop)
{
    zface* f = face_new();
    itemlist_append(&f->outline, FoldDesignBuilder::line(0, 0, 11, 0, 1));
    itemlist_append(&f->outline, FoldDesignBuilder::line(11, 0, 11, 2, 1));
    zitem* arc = item_new_arc_radius(11, 2, 0, 8, 8);
    arc->type = 1;
    itemlist_append(&f->outline, arc);
    itemlist_append(&f->outline, FoldDesignBuilder::line(0, 8, 0, 0, 1));
    b.d->faces = f;
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    zcurvedstrip* s = &cf->strips[0];
    cf->nstrips = 1;
    strip_items_set(s, itemlist_copy(f->outline));
    s->fold1 = low;
    s->path1 = &low->mechanism->path[0];
    face_rulings_build(doc_, b.d, f, 0, false);
    ASSERT_EQ(s->nrulings, 12);
    for (int k = 0; k < 12; k++) {
        EXPECT_NEAR(s->rulings[k].line.end.x, static_cast<float>(k), 1e-3f) << k;
        EXPECT_NEAR(s->rulings[k].line.end.y, 8.632f, 2e-3f) << k;
    }
}

// A strip whose first fold has no crease record ends the face's strips:
// the count is cut to the strips ruled before it, without a failure.
TEST_F(CurvedRulingsTest, StripWithoutACreaseRecordEndsTheStrips)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    zfold* bare = curved(f, nullptr, 11, 10, 0, 10);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    cf->nstrips = 2;
    for (int i = 0; i < 2; i++) strip_items_set(&cf->strips[i], itemlist_copy(f->outline));
    cf->strips[0].fold1 = low;
    cf->strips[0].path1 = &low->mechanism->path[0];
    cf->strips[1].fold1 = bare;
    face_rulings_build(doc_, b.d, f, 0, false);
    EXPECT_EQ(cf->nstrips, 1);
    EXPECT_EQ(cf->strips[0].nrulings, 12);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    cf->nstrips = 2;   // both strips' outlines go with the record
}

TEST_F(CurvedRulingsTest, PathsOfDifferentCountsRecordAFailure)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    zfold* high = with_record(curved(f, nullptr, 11, 10, 0, 10), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    path_fill(&high->mechanism->path[0], 11, 11, 10, -1.1f);
    strip_between(f, low, high);
    b.d->bend_meshes_on = 1;
    folddesign_rulings_build(doc_, b.d, false);
    EXPECT_EQ(doc_->fold->fail_fold, f);
    EXPECT_EQ(b.d->bend_meshes_on, 0);
    doc_->fold->fail_fold = nullptr;
}

TEST_F(CurvedRulingsTest, ShortEndRulingsThatCrossOrVanishAreDropped)
{
    struct Case {
        const char* name;
        zcoord_tag a, c;
        bool dropped;
    } cases[] = {
        {"0.2 crossing the second", {1.1f, 0}, {1.0f, 0.2f}, true},
        {"0.2 beside the second", {0.0f, 0}, {0.0f, 0.2f}, false},
        {"0.05", {0.5f, 0}, {0.5f, 0.05f}, true},
        {"4", {0.5f, 0}, {0.5f, 4.0f}, false},
    };
    for (const Case& c : cases) {
        zcurvedstrip s{};
        s.nrulings = 5;
        s.rulings = static_cast<zruling*>(std::calloc(5, sizeof(zruling)));
        seg_set_line(&s.rulings[0].line, &c.a, &c.c);
        for (int k = 1; k < 5; k++) {
            const zcoord_tag p{1.0f + 2.0f * (k - 1), 0}, q{1.5f + 2.0f * (k - 1), 10};
            seg_set_line(&s.rulings[k].line, &p, &q);
        }
        s.rulings[1].first = reinterpret_cast<zcurvedvertex*>(&s);   // marks the second ruling
        EXPECT_FALSE(strip_rulings_trim_ends(&s)) << c.name;
        EXPECT_EQ(s.nrulings, c.dropped ? 4 : 5) << c.name;
        EXPECT_EQ(s.rulings[0].first == reinterpret_cast<zcurvedvertex*>(&s), c.dropped) << c.name;
        std::free(s.rulings);
    }
}

TEST_F(CurvedRulingsTest, CountsOfTheTwoPathsOfAStripAreEqualisedOnFlatFacesOnly)
{
    // Strips of two plain folds count as flat whatever their face; only a
    // face's first strip takes the face's kind, any later strip counts as
    // flat.
    struct Case {
        int16_t face_kind;
        int16_t fold_kind;
        int low;
        bool second;
    } cases[] = {{0, 0, 9, false}, {3, 1, 9, false}, {1, 0, 9, false}, {1, 1, 7, false},
                 {2, 1, 7, false},  {1, 1, 9, true},  {2, 1, 9, true}};
    for (const Case& c : cases) {
        FoldDesignBuilder local;
        zface* f = local.face(0, 0, 10, 10);
        f->kind = c.face_kind;
        zfold* low = with_record(local.fold(f, nullptr, 0, 0, 10, 0), f);
        low->fold_kind = c.fold_kind;
        zfold* high = with_record(local.fold(f, nullptr, 10, 10, 0, 10), f);
        path_fill(&low->mechanism->path[0], 7, 0, 0, 10.0f / 6);
        path_fill(&high->mechanism->path[0], 9, 10, 10, -10.0f / 8);
        zcurvedstrip* s = strip_between(f, low, high);
        if (c.second) {
            zcurvedface* cf = f->curved;
            cf->strips[1] = *s;
            *s = zcurvedstrip{};
            strip_items_set(s, itemlist_copy(f->outline));
            cf->nstrips = 2;
            low->mechanism->path[0].strip1 = high->mechanism->path[0].strip1 = &cf->strips[1];
        }
        EXPECT_EQ(folddesign_path_counts_equalise(local.d, 1), c.low != 7) << c.face_kind;
        EXPECT_EQ(low->mechanism->path[0].count, c.low) << c.face_kind;
        EXPECT_EQ(high->mechanism->path[0].count, 9) << c.face_kind;
        EXPECT_FALSE(folddesign_path_counts_equalise(local.d, 1)) << c.face_kind;
    }
}

// Mode 2 first gives a main fold its main path from its own line over its
// path0 (vertices at x = 0, 10, .. 40; the line from (10, 0.2) to (30, 0)
// spans vertices 1 to 3: 3 vertices), then a strip of a kind-1 face between
// that main path and a plain fold's path gives the plain path one vertex
// less than the main path, once.
TEST_F(CurvedRulingsTest, MainPathsInitialisedAndPartnersOneShorterInModeTwo)
{
    zface* f = b.face(0, 0, 40, 10);
    f->kind = 1;
    zfold* main = with_record(b.fold(f, nullptr, 10, 0.2f, 30, 0), f);
    main->fold_kind = 1;
    zfold* plain = with_record(b.fold(f, nullptr, 40, 10, 0, 10), f);
    path_fill(&main->mechanism->path[0], 5, 0, 0, 10);
    path_fill(&plain->mechanism->path[0], 9, 40, 10, -5);
    zcurvedface* cf = curvedface_new();
    f->curved = cf;
    cf->nstrips = 1;
    zcurvedstrip* s = &cf->strips[0];
    strip_items_set(s, itemlist_copy(f->outline));
    s->fold1 = main;
    s->fold2 = plain;
    zcurvedpath* mp = &main->mechanism->path[curvedfold_main_path];
    s->path1 = mp;
    s->path2 = &plain->mechanism->path[0];
    main->mechanism->path[0].strip1 = s;
    plain->mechanism->path[0].strip1 = s;

    int a = -1, z = -1;
    fold_main_path_init(b.d, main, &a, &z);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(mp->count, 3);
    EXPECT_EQ(mp->strip1, s);
    EXPECT_FLOAT_EQ(mp->start.x, 10);
    EXPECT_FLOAT_EQ(mp->end.x, 30);

    EXPECT_TRUE(folddesign_path_counts_equalise(b.d, 2));
    EXPECT_EQ(mp->count, 3);
    EXPECT_EQ(plain->mechanism->path[0].count, 2);
    EXPECT_FALSE(folddesign_path_counts_equalise(b.d, 2));
    EXPECT_EQ(plain->mechanism->path[0].count, 2);
}

// A strip without paths beside a strip ruled between two paths of 12
// vertices (rulings straight up at x = 0 .. 11) borrows that strip's end
// ruling nearest to it (x = 11) and its inner neighbour (x = 10); their
// starts lie 1 apart, so the first is turned to end where the second
// starts, and the folds follow the turn.
TEST_F(CurvedRulingsTest, StripWithoutPathsBorrowsTheNearestEndRulingAndItsNeighbour)
{
    zface* f = b.face(0, 0, 11, 10);
    zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
    zfold* high = with_record(curved(f, nullptr, 11, 10, 0, 10), f);
    path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
    path_fill(&high->mechanism->path[0], 12, 11, 10, -1);
    strip_between(f, low, high);
    zcurvedface* cf = f->curved;
    cf->nstrips = 2;
    zcurvedstrip* free_strip = &cf->strips[1];
    zitem* box = FoldDesignBuilder::line(11, 0, 22, 0, 1);
    itemlist_append(&box, FoldDesignBuilder::line(22, 0, 22, 10, 1));
    itemlist_append(&box, FoldDesignBuilder::line(22, 10, 11, 10, 1));
    itemlist_append(&box, FoldDesignBuilder::line(11, 10, 11, 0, 1));
    strip_items_set(free_strip, box);
    face_rulings_build(doc_, b.d, f, 0, false);
    ASSERT_EQ(cf->nstrips, 2);
    ASSERT_EQ(free_strip->nrulings, 2);
    const zcurvedvertex* v1 = low->mechanism->path[0].vertices;
    const zcurvedvertex* v2 = high->mechanism->path[0].vertices;
    const zruling& r0 = free_strip->rulings[0];
    const zruling& r1 = free_strip->rulings[1];
    EXPECT_EQ(r0.first, &v2[0]);
    EXPECT_EQ(r0.second, &v1[11]);
    EXPECT_NEAR(r0.line.start.x, 11, 1e-5f);
    EXPECT_NEAR(r0.line.start.y, 10, 1e-5f);
    EXPECT_NEAR(r0.line.end.y, 0, 1e-5f);
    EXPECT_EQ(r1.first, &v1[10]);
    EXPECT_NEAR(r1.line.start.x, 10, 1e-5f);
    EXPECT_NEAR(r1.line.start.y, 0, 1e-5f);
    EXPECT_NEAR(r1.line.end.y, 10, 1e-5f);
    EXPECT_EQ(free_strip->fold1, high);
    EXPECT_EQ(free_strip->fold2, low);
    EXPECT_EQ(free_strip->rfold1, low);
    EXPECT_EQ(free_strip->rfold2, high);
    EXPECT_EQ(free_strip->chain_ruled, 1);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

}  // namespace

// Beside a middle ruling of length 10: a first ruling just below 3 that
// crosses the second is dropped, one just above 3 stays; one of exactly 0.1
// parallel to the second and off it is dropped; a last ruling of 0.05 is
// dropped and reported; fewer than three rulings are left alone.
TEST_F(CurvedRulingsTest, ShortEndRulingsAtTheirLimits)
{
    struct Case {
        const char* name;
        zcoord_tag a, c;
        int at;   // 0 first, 4 last
        bool dropped;
    } cases[] = {
        {"2.99 crossing", {0.0f, 1.0f}, {2.99f, 1.0f}, 0, true},
        {"3.01 crossing", {0.0f, 1.0f}, {3.01f, 1.0f}, 0, false},
        {"0.1 apart", {-20.0f, 0}, {-20.0f, 0.1f}, 0, true},
        {"0.12 apart", {-20.0f, 0}, {-20.0f, 0.12f}, 0, false},
        {"last 0.05", {20.0f, 0}, {20.0f, 0.05f}, 4, true},
    };
    for (const Case& c : cases) {
        zcurvedstrip s{};
        s.nrulings = 5;
        s.rulings = static_cast<zruling*>(std::calloc(5, sizeof(zruling)));
        for (int k = 0; k < 5; k++) {
            const zcoord_tag p{2.0f * k, 0}, q{2.0f * k, 10};
            seg_set_line(&s.rulings[k].line, &p, &q);
            s.rulings[k].first = reinterpret_cast<zcurvedvertex*>(&s.rulings[k]);
        }
        // The first ruling crossing lies on the second one (x = 2).
        if (c.at == 0 && c.c.x > 1.0f) {
            const zcoord_tag p{0.0f, 1.0f};
            seg_set_line(&s.rulings[0].line, &p, &c.c);
        } else {
            seg_set_line(&s.rulings[c.at].line, &c.a, &c.c);
        }
        const zcurvedvertex* second = s.rulings[1].first;
        EXPECT_EQ(strip_rulings_trim_ends(&s), c.at == 4 && c.dropped) << c.name;
        EXPECT_EQ(s.nrulings, c.dropped ? 4 : 5) << c.name;
        EXPECT_EQ(s.rulings[0].first == second, c.at == 0 && c.dropped) << c.name;
        std::free(s.rulings);
    }
    zcurvedstrip two{};
    two.nrulings = 2;
    two.rulings = static_cast<zruling*>(std::calloc(2, sizeof(zruling)));
    const zcoord_tag p{0, 0}, q{0, 0.01f}, r{0, 10};
    seg_set_line(&two.rulings[0].line, &p, &q);
    seg_set_line(&two.rulings[1].line, &p, &r);
    EXPECT_FALSE(strip_rulings_trim_ends(&two));
    EXPECT_EQ(two.nrulings, 2);
    std::free(two.rulings);
}

// Two paths of 5 and 4 vertices along the strip give 5 + 4 - 1 vertices; a
// first path starting 1 off the strip leaves only the last path, whose range
// starts at path0's end; a last path ending off it leaves only path0.
TEST_F(CurvedRulingsTest, PathsPickedAlongTheStrip)
{
    zface* f = b.face(0, 0, 100, 10);
    zfold* c = with_record(curved(f, nullptr, 0, 0, 100, 0), f);
    c->mechanism->path_count = 2;
    zcurvedstrip* s = strip_between(f, c, with_record(curved(f, nullptr, 100, 10, 0, 10), f));
    struct Case {
        float y0, y1;
        int result, count;
        bool off, first_off;
        float start_x, end_x;
    } cases[] = {{0, 0, 2, 8, false, false, 0, 100},
                 {-1, 0, 1, 4, true, true, 40, 100},
                 {0, -1, 1, 5, true, false, 0, 40}};
    for (const Case& k : cases) {
        path_fill(&c->mechanism->path[0], 5, 0, 0, 10);
        path_fill(&c->mechanism->path[1], 4, 40, 0, 20);
        c->mechanism->path[0].start.y = k.y0;
        c->mechanism->path[1].end.y = k.y1;
        zpathpick pk{};
        EXPECT_EQ(fold_paths_pick(c, false, s, &pk), k.result) << k.y0 << k.y1;
        EXPECT_EQ(pk.count, k.count) << k.y0 << k.y1;
        EXPECT_EQ(pk.off_strip, k.off) << k.y0 << k.y1;
        EXPECT_EQ(pk.first_off, k.first_off) << k.y0 << k.y1;
        EXPECT_FLOAT_EQ(pk.range_start.x, k.start_x) << k.y0 << k.y1;
        EXPECT_FLOAT_EQ(pk.range_end.x, k.end_x) << k.y0 << k.y1;
    }
}

// A crease line of the strip crossing the far line clips the rulings' ends:
// one running down met beyond the middle ends the range there, one running
// up met before the middle starts it; the first such line met decides.
TEST_F(CurvedRulingsTest, FarLineClippedByACreaseOfTheStrip)
{
    struct Case {
        float x;
        bool up;
        float c, d;
    } cases[] = {{8, false, 0, 8}, {3, true, 3, 11}, {3, false, 0, 11}, {8, true, 0, 11}};
    for (const Case& k : cases) {
        FoldDesignBuilder local;
        zface* f = local.face(0, 0, 11, 10);
        zfold* low = with_record(curved(f, nullptr, 0, 0, 11, 0), f);
        low->design = local.d;
        path_fill(&low->mechanism->path[0], 12, 0, 0, 1);
        zcurvedface* cf = curvedface_new();
        f->curved = cf;
        zcurvedstrip* s = &cf->strips[0];
        cf->nstrips = 1;
        zitem* items = itemlist_copy(f->outline);
        itemlist_append(&items, k.up ? FoldDesignBuilder::line(k.x, 0, k.x, 10, 2)
                                     : FoldDesignBuilder::line(k.x, 10, k.x, 0, 2));
        strip_items_set(s, items);
        s->fold1 = low;
        s->path1 = &low->mechanism->path[0];
        face_rulings_build(doc_, local.d, f, 0, false);
        ASSERT_EQ(s->nrulings, 12);
        for (int i = 0; i < 12; i++) {
            EXPECT_NEAR(s->rulings[i].line.end.x, k.c + (k.d - k.c) * i / 11.0f, 1e-3f) << k.x << " " << i;
            EXPECT_NEAR(s->rulings[i].line.end.y, 10.0f, 1e-3f) << k.x << " " << i;
        }
    }
}
