// Tests of the folded-design rebuild: a copy rebuilt through its source, the
// bend-segment counts of folds in and out of a glue mechanism, a design with
// solids keeping its meshes, cut edges forced with the hinges given back,
// torn faces marked, and members of a collinear set following their main
// fold's crease profile.

#include "kernel/foldgeom/folddesign_rebuild.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/rebuild_faces.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// An arc item of radius r and sweep sw (counter-clockwise) starting at the
// point p with the centre straight below it.
zitem* arc_item(zcoord_tag p, float r, float sw, int type)
{
    zitem* it = FoldDesignBuilder::line(0, 0, 0, 0, type);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.centre = {p.x, p.y - r};
    s.radius = r;
    s.sweep = sw;
    s.start = p;
    const float a0 = static_cast<float>(M_PI / 2);
    s.end = {s.centre.x + r * std::cos(a0 + sw), s.centre.y + r * std::sin(a0 + sw)};
    s.length = r * sw;
    return it;
}

class FoldDesignRebuildTest : public Fold3dTest {
protected:
    // The designs made the model's chain while it lives; declared after
    // their builders, it hands them back before the builders release them.
    struct Chained {
        FoldDesignRebuildTest* test;
        Chained(FoldDesignRebuildTest* t, std::initializer_list<FoldDesignBuilder*> designs) : test(t)
        {
            test->chain(designs);
        }
        ~Chained() { test->unchain(); }
    };
    // Two panels side by side with a crease between them at x = 10.
    static zfold* two_panels(FoldDesignBuilder& b)
    {
        zface* a = b.face(0, 0, 10, 20);
        zface* c = b.face(10, 0, 10, 20);
        item_at(a, 1)->type = 2;    // the edge along the fold
        item_at(c, 3)->type = 2;
        return b.fold(a, c, 10, 0, 10, 20);
    }
    static zitem* item_at(zface* f, int k)
    {
        zitem* it = f->outline;
        while (k-- > 0) it = it->link;
        return it;
    }
    void chain(std::initializer_list<FoldDesignBuilder*> designs)
    {
        zfolddesign** at = &doc_->fold->designs;
        for (FoldDesignBuilder* b : designs) {
            *at = b->d;
            at = &b->d->next;
        }
    }
    // Hands the designs back to their builders before those release them.
    void unchain()
    {
        if (!doc_ || !doc_->fold) return;
        for (zfolddesign* d = doc_->fold->designs; d;) {
            zfolddesign* next = d->next;
            d->next = nullptr;
            for (zface* f = d->faces; f; f = f->next) face_mesh_release(doc_, d, f);
            d = next;
        }
        doc_->fold->designs = nullptr;
    }
    // A bend record of one entry over the fold's whole line.
    static void bend_of(zfold* f)
    {
        f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
        f->bend->nprofiles = 1;
        f->bend->profiles = static_cast<zbendprofile*>(std::calloc(1, sizeof(zbendprofile)));
        f->bend->profiles[0].start = item_start_point_val(f->line_item);
        zitem* last = f->line_item;
        while (last->link) last = last->link;
        f->bend->profiles[0].end = item_end_point_val(last);
    }
};

TEST_F(FoldDesignRebuildTest, CopyIsRebuiltThroughItsSource)
{
    FoldDesignBuilder source, copy;
    two_panels(source);
    two_panels(copy);
    source.d->source_design = source.d;
    copy.d->source_design = source.d;
    // A stray crease on the top edges, along no fold.
    zface* sa = source.d->faces;
    zface* ca = copy.d->faces;
    item_at(sa, 2)->type = 3;
    item_at(ca, 2)->type = 3;
    Chained chained(this, {&source, &copy});

    zfolddesign* list[1] = {copy.d};
    folddesigns_rebuild(doc_, list, 1, doc_->fold->designs, false);
    EXPECT_EQ(item_at(sa, 2)->type, 1) << "the source was rebuilt: the stray crease is a cut";
    EXPECT_EQ(item_at(sa, 1)->type, 2) << "the hinge keeps its crease";
    EXPECT_EQ(item_at(source.d->faces->next, 3)->type, 2);
    // The copy's own outline is let go of when it takes its source's.
    EXPECT_EQ(ca->outline, sa->outline) << "the copy shows its source's outline";
    EXPECT_TRUE(ca->outline_shared && ca->next->outline_shared);
}

// One design rebuilt alone: the designs after it in the chain are not, its
// copies are placed from it, and the chain stays linked.
TEST_F(FoldDesignRebuildTest, OneDesignRebuiltAloneAndItsCopiesPlaced)
{
    FoldDesignBuilder source, copy, other;
    two_panels(source);
    two_panels(copy);
    two_panels(other);
    source.d->source_design = source.d;
    copy.d->source_design = source.d;
    other.d->source_design = other.d;
    zface* sa = source.d->faces;
    zface* ca = copy.d->faces;
    zface* oa = other.d->faces;
    for (zface* f : {sa, ca, oa}) item_at(f, 2)->type = 3;   // a stray crease on the top edge
    Chained chained(this, {&source, &copy, &other});

    folddesign_rebuild_one(doc_, source.d, false);
    EXPECT_EQ(item_at(sa, 2)->type, 1) << "rebuilt: the stray crease is a cut";
    EXPECT_EQ(item_at(oa, 2)->type, 3) << "the design after it is not rebuilt";
    EXPECT_EQ(ca->outline, sa->outline) << "the copy is placed from its source";
    EXPECT_EQ(source.d->next, copy.d);
    EXPECT_EQ(copy.d->next, other.d);
}

TEST_F(FoldDesignRebuildTest, BendSegmentCounts)
{
    struct zcase {
        const char* what;
        float length;
        int16_t type;
        int16_t pointage;
        bool arc;          // an arc of radius 100 and sweep 0.5 instead
        bool mechanism;
        int32_t segments;
    };
    const zcase cases[] = {
        {"straight fold of 10", 10, 2, 0, false, false, 4},
        {"straight fold of 400: one per 80", 400, 2, 0, false, false, 5},
        {"type 0 of pointage 20 lowers the step to 40", 400, 0, 20, false, false, 10},
        {"pointage 255 counts as 1", 400, 0, 255, false, false, 5},
        {"pointage 32767: the step stays above 0.04", 400, 0, 32767, false, false, 60},
        {"arc: step by its sweep and radius", 0, 2, 0, true, false, 8},
        {"mechanism fold of 10", 10, 2, 0, false, true, 8},
        {"mechanism fold of 1000: at least its 13 pieces", 1000, 2, 0, false, true, 13},
        {"fold of 8000: at most 60", 8000, 2, 0, false, false, 60},
    };
    for (const zcase& c : cases) {
        FoldDesignBuilder b;
        zface* a = b.face(0, -10, 9000, 10);
        zface* e = b.face(0, 0, 9000, 10);
        zfold* f = b.fold(a, e, 0, 0, c.length, 0, c.type);
        if (c.arc) {
            itemlist_free(&f->line_item);
            f->line_item = arc_item({0, 0}, 100.0f, 0.5f, c.type);
        }
        f->line_item->pointage = c.pointage;
        bend_of(f);
        if (c.mechanism) {
            zmechanism* m = mechanism_new();
            m->kind = 1;
            m->arms[0].folds[5] = f;
            b.d->mechanisms = m;
        }
        fold_bend_segment_counts(b.d);
        EXPECT_EQ(f->bend->profiles[0].segments, c.segments) << c.what;
    }

    // A line of 100 and ten pieces of 0.1: 11 segments for its 11 items, but
    // the long item's share (9 of 11) raises the count to 19, and again to 27.
    FoldDesignBuilder b;
    zface* a = b.face(0, -10, 200, 10);
    zface* e = b.face(0, 0, 200, 10);
    zfold* f = b.fold(a, e, 0, 0, 100, 0);
    zitem* tail = f->line_item;
    for (int k = 0; k < 10; k++) {
        tail->link = FoldDesignBuilder::line(100 + 0.1f * k, 0, 100 + 0.1f * (k + 1), 0, 2);
        tail = tail->link;
    }
    bend_of(f);
    fold_bend_segment_counts(b.d);
    EXPECT_EQ(f->bend->profiles[0].segments, 27) << "raised by the items' shares";
}

// A profile whose points lie a little beside the fold line (0.01 off, as a
// bent crease leaves them) cuts the line at their nearest points: the whole
// straight fold of 400 is measured, one segment per 80.
TEST_F(FoldDesignRebuildTest, ProfilePointsBesideTheLineCutItAtTheirNearestPoints)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, -10, 500, 10);
    zface* e = b.face(0, 0, 500, 10);
    zfold* f = b.fold(a, e, 0, 0, 400, 0);
    bend_of(f);
    f->bend->profiles[0].start = {0, 0.01f};
    f->bend->profiles[0].end = {400, -0.01f};
    fold_bend_segment_counts(b.d);
    EXPECT_EQ(f->bend->profiles[0].segments, 5);
}

TEST_F(FoldDesignRebuildTest, ChainBendStepTakesTheFinestCurve)
{
    zitem* chain = FoldDesignBuilder::line(0, 0, 50, 0, 2);
    EXPECT_EQ(chain_bend_step(chain, 80), 80) << "a line needs no finer step";
    chain->link = arc_item({50, 0}, 100.0f, 0.5f, 2);
    EXPECT_NEAR(chain_bend_step(chain, 80), 50.0f / 8, 1e-4) << "8 segments over the arc's 50";
    EXPECT_EQ(chain_bend_step(chain, 5), 5) << "never above the start value";
    itemlist_free(&chain);
}

// Beziers: a = 1 + int(0.5 sqrt(4 (|o| + l/2 + |m|))), with o and m the
// control points' distances across a chord longer than 1 (here 4 and 4: a
// = 4), else the lengths of the two control legs (here sqrt 5 each: a = 3);
// raised half way to the tolerance count of the curve measure when that is
// larger; the step is the length over a.
TEST_F(FoldDesignRebuildTest, ChainBendStepOfBeziers)
{
    struct zcase {
        const char* what;
        zcoord_tag p[4];
        int a;
    };
    const zcase cases[] = {
        {"long chord: distances across it", {{0, 0}, {3, 4}, {7, 4}, {10, 0}}, 4},
        {"chord of 1: the legs' lengths", {{0, 0}, {2, 1}, {-1, 1}, {1, 0}}, 3},
    };
    for (const zcase& c : cases) {
        zitem* bez = nullptr;
        item_new(&bez, TBEZIER);
        zbezier* b = item_as_bezier(bez);
        b->start = c.p[0];
        b->control1 = c.p[1];
        b->control2 = c.p[2];
        b->end = c.p[3];
        int a = c.a;
        const int pieces = curve_pieces_by_tol(false, 0.5f, bez);
        if (a < pieces) a = (a + pieces) / 2;
        EXPECT_FLOAT_EQ(chain_bend_step(bez, 80), item_length(bez) / static_cast<float>(a)) << c.what;
        itemlist_free(&bez);
    }
}

TEST_F(FoldDesignRebuildTest, DesignWithSolidsKeepsItsMeshes)
{
    FoldDesignBuilder b;
    two_panels(b);
    Chained chained(this, {&b});
    zsolid* solid = solid_new();
    b.d->solids = solid;
    zface* f = b.d->faces;
    zfacevertices* v = face_mesh_build(doc_, b.d, f);
    ASSERT_NE(v, nullptr);
    const int32_t uses = v->uses;
    zfolddesign* list[1] = {b.d};
    folddesigns_rebuild(doc_, list, 1, doc_->fold->designs, false);
    EXPECT_EQ(f->vertices, v);
    EXPECT_EQ(v->uses, uses) << "never released";
    b.d->solids = nullptr;
    solidlist_free(&solid);
}

TEST_F(FoldDesignRebuildTest, CutEdgesForcedAndHingesGivenBack)
{
    FoldDesignBuilder b;
    zfold* fold = two_panels(b);
    zface* a = b.d->faces;
    zface* c = a->next;
    item_at(a, 0)->type = 5;      // along no fold
    item_at(a, 2)->type = 261;    // kept
    item_at(c, 1)->type = 107;    // kept only with a type-107 hole
    item_at(c, 2)->type = 102;    // kept
    fold->line_item->type = 3;    // the hinge takes the line's type
    faces_force_cut_edges(doc_, b.d);
    EXPECT_EQ(item_at(a, 0)->type, 1);
    EXPECT_EQ(item_at(a, 1)->type, 3);
    EXPECT_EQ(item_at(a, 2)->type, 261);
    EXPECT_EQ(item_at(c, 1)->type, 1);
    EXPECT_EQ(item_at(c, 2)->type, 102);
    EXPECT_EQ(item_at(c, 3)->type, 3);

    item_at(c, 1)->type = 107;
    zloop* hole = nullptr;
    loop_new(&hole);
    hole->items = FoldDesignBuilder::line(12, 2, 14, 2, 107);
    c->holes = hole;
    faces_force_cut_edges(doc_, b.d);
    EXPECT_EQ(item_at(c, 1)->type, 107);
    looplist_free(&c->holes);
}

TEST_F(FoldDesignRebuildTest, FacesCutOnlyByTornLinesAreMarked)
{
    FoldDesignBuilder b;
    zface* torn = b.face(0, 0, 10, 10);
    zface* creased = b.face(20, 0, 10, 10);
    zface* near = b.face(10, 0, 5, 10);    // a cut face touching the first
    for (zitem* it = torn->outline; it; it = it->link) it->type = 9;
    for (zitem* it = creased->outline; it; it = it->link) it->type = 4;
    item_at(creased, 0)->type = 9;
    EXPECT_EQ(faces_mark_torn(b.d), 1);
    EXPECT_EQ(torn->side_mode, 0) << "a cut edge of another face meets it";
    EXPECT_EQ(creased->side_mode, 1);
    EXPECT_EQ(near->side_mode, 0);

    for (zitem* it = near->outline; it; it = it->link) it->type = 4;
    EXPECT_EQ(faces_mark_torn(b.d), 1);
    EXPECT_EQ(torn->side_mode, 2) << "only type 9: side 2";
}

TEST_F(FoldDesignRebuildTest, MembersTakeTheirMainFoldsProfilePoints)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, -10, 30, 10);
    zface* c = b.face(0, 0, 30, 10);
    zfold* main = b.fold(a, c, 0, 0, 30, 0);
    zfold* member = b.fold(a, c, 10, 0, 20, 0);
    main->fold_kind = 1;
    member->fold_kind = 2;
    main->merged_line = FoldDesignBuilder::line(0, 0, 30, 0, 2);
    bend_of(main);
    bend_of(member);
    main->bend->profiles[0].segments = 6;    // resampled: a point every 5
    design_crease_profiles_rebuild(doc_, b.d);
    const zbendprofile& e = member->bend->profiles[0];
    ASSERT_EQ(e.npoints, 3);
    EXPECT_EQ(e.points[0].point.x, 10);
    EXPECT_EQ(e.points[2].point.x, 20);
    EXPECT_EQ(e.segments, 2);
}

TEST_F(FoldDesignRebuildTest, ChainArrayAndTheStopFlag)
{
    FoldDesignBuilder source, copy, other;
    two_panels(source);
    two_panels(copy);
    two_panels(other);
    source.d->source_design = source.d;
    copy.d->source_design = source.d;
    Chained chained(this, {&source, &copy, &other});
    int n = -1;
    zfolddesign** all = folddesign_chain_array(source.d, false, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(all[2], other.d);
    std::free(all);
    zfolddesign** sources = folddesign_chain_array(source.d, true, &n);
    ASSERT_EQ(n, 2) << "the copy is left out";
    EXPECT_EQ(sources[1], other.d);
    std::free(sources);
    EXPECT_EQ(folddesign_chain_array(nullptr, true, &n), nullptr);
    EXPECT_EQ(n, 0);

    // Stopped: the hinges are refreshed, then nothing more: the second
    // panel's frame is not set back.
    source.d->base_face = source.d->faces;
    zface* second = source.d->faces->next;
    reinterpret_cast<float*>(&second->frame)[9] = 7;
    doc_->fold->stop = 1;
    EXPECT_EQ(folddesign_rebuild_chain(doc_, source.d, true), 0);
    EXPECT_EQ(reinterpret_cast<float*>(&second->frame)[9], 7);
    EXPECT_EQ(source.d->nfolds, 1) << "the hinges were refreshed";
    doc_->fold->stop = 0;
    folddesign_rebuild_chain(doc_, source.d, true);
    EXPECT_NE(reinterpret_cast<float*>(&second->frame)[9], 7) << "posed again";
}

// A tube of four equal panels: its kind-1 group is posed again from its
// longest fold, the others taking the rhombus's angles.
TEST_F(FoldDesignRebuildTest, FourFoldGroupPosedFromItsLongestFold)
{
    FoldDesignBuilder b;
    zface* p[4];
    zfold* f[4];
    for (int k = 0; k < 4; k++) p[k] = b.face(0, 60.0f * k, 10, 50);
    for (int k = 0; k < 4; k++) {
        const float x = k % 2 ? 10.0f : 0.0f;
        f[k] = b.fold(p[k], p[(k + 1) % 4], x, 60.0f * k + 50, x, 60.0f * k);
        f[k]->bend_angle = 2.0f;
    }
    itemlist_free(&f[2]->line_item);
    f[2]->line_item = FoldDesignBuilder::line(0, 171, 0, 120, 2);    // the longest
    f[2]->bend_angle = static_cast<float>(M_PI / 3);
    foldgroup_new(b.d, nullptr, 1, f, p, 4, 0);
    Chained chained(this, {&b});
    zlinknode* before = doc_->fold->links;
    foldgroups_repose(doc_);
    EXPECT_EQ(doc_->fold->links, before) << "the model's link chain is kept";
    EXPECT_NEAR(f[2]->bend_angle, M_PI / 3, 1e-5);
    for (int k : {0, 1, 3}) {
        const float m = std::fabs(f[k]->bend_angle);
        EXPECT_TRUE(std::fabs(m - M_PI / 3) < 1e-3 || std::fabs(m - 2 * M_PI / 3) < 1e-3) << k << ": " << m;
    }
    EXPECT_NEAR(std::fabs(f[0]->bend_angle), M_PI / 3, 1e-3) << "the opposite corner";
}

}  // namespace
