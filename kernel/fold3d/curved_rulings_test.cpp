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
#include "kernel/geom/segment.h"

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
    // Strips of two plain folds count as flat whatever their face.
    struct Case {
        int16_t face_kind;
        int16_t fold_kind;
        int low;
    } cases[] = {{0, 0, 9}, {3, 1, 9}, {1, 0, 9}, {1, 1, 7}, {2, 1, 7}};
    for (const Case& c : cases) {
        FoldDesignBuilder local;
        zface* f = local.face(0, 0, 10, 10);
        f->kind = c.face_kind;
        zfold* low = with_record(local.fold(f, nullptr, 0, 0, 10, 0), f);
        low->fold_kind = c.fold_kind;
        zfold* high = with_record(local.fold(f, nullptr, 10, 10, 0, 10), f);
        path_fill(&low->mechanism->path[0], 7, 0, 0, 10.0f / 6);
        path_fill(&high->mechanism->path[0], 9, 10, 10, -10.0f / 8);
        strip_between(f, low, high);
        EXPECT_EQ(folddesign_path_counts_equalise(local.d, 1), c.low != 7) << c.face_kind;
        EXPECT_EQ(low->mechanism->path[0].count, c.low) << c.face_kind;
        EXPECT_EQ(high->mechanism->path[0].count, 9) << c.face_kind;
        EXPECT_FALSE(folddesign_path_counts_equalise(local.d, 1)) << c.face_kind;
    }
}

}  // namespace
