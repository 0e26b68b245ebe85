// Tests of the small operations of the fold model: positions in its chains,
// fold slots of curved faces, swapping a fold's sides, weld groups, the fold
// chain taken from the work chain, the face meshes of a design family, colours and splitting an item, fold
// groups on their free list and a plan's targets applied to free folds.

#include "kernel/fold3d/fold_ops.h"

#include <algorithm>
#include <cstdlib>

#include "kernel/contour/loop.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/colour_convert.h"

TEST_F(Fold3dTest, DesignAndFacePositions)
{
    zfolddesign* d = add_design(0);
    EXPECT_EQ(foldmodel_design_at(doc_, 0), d);
    EXPECT_EQ(foldmodel_design_at(doc_, 1), d);
    EXPECT_EQ(foldmodel_design_at(doc_, 2), nullptr);
    EXPECT_EQ(folddesign_index(doc_, d), 1);

    zdoc_tag* other = fold3d_workspace_new();
    zfolddesign* foreign = folddesign_new();
    foldmodel_design_append(other, foreign);
    EXPECT_EQ(folddesign_index(doc_, foreign), 0);
    doc_free(other);

    zface* f1 = face_append(face_new(), &d->faces);
    zface* f2 = face_append(face_new(), &d->faces);
    EXPECT_EQ(folddesign_face_at(d, 0), f1);
    EXPECT_EQ(folddesign_face_at(d, 2), f2);
    EXPECT_EQ(folddesign_face_at(d, 3), nullptr);
    EXPECT_EQ(folddesign_face_index(d, f2), 2);

    zfold* a = fold_append(fold_new(), &d->folds);
    zfold* b = fold_append(fold_new(), &d->folds);
    zfold* c = fold_append(fold_new(), &d->folds);
    EXPECT_EQ(foldmodel_design_of_fold(doc_, c), d);
    // The work chain c, a becomes the fold chain; b leaves it.
    d->fold_work = c;
    c->work_next = a;
    EXPECT_EQ(fold_worklist_index(d, a), 2);
    EXPECT_EQ(fold_worklist_index(d, b), 0);
    folddesign_folds_from_worklist(d);
    EXPECT_EQ(d->folds, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(d->nfolds, 2);
    fold_free(&b);
    fold_remove(c, &d->folds);
    EXPECT_EQ(d->folds, a);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfolds, 1);
    EXPECT_EQ(d->nfaces, 2);

    zgluearea* g1 = glue_area_new();
    zgluearea* g2 = glue_area_new();
    glue_area_append(g1, &d->glue_areas);
    glue_area_append(g2, &d->glue_areas);
    face_glue_area_append(g1, f1);
    face_glue_area_append(g2, f1);
    EXPECT_EQ(f1->glue_area, g1);
    EXPECT_EQ(g1->face_next, g2);
    EXPECT_EQ(g1->next, g2);
}

TEST_F(Fold3dTest, CurvedFaceSlotsAndChangedFolds)
{
    zfold* fold = fold_new();
    zfold* other = fold_new();
    zcurvedface* curved = curvedface_new();
    EXPECT_EQ(curvedface_fold_slot(curved, fold), -1);   // no slots yet
    EXPECT_EQ(curvedface_fold_slot(nullptr, fold), -1);
    curved->nslots = 3;
    curved->slots = static_cast<zfold**>(std::calloc(4, sizeof(zfold*)));
    curved->slot_frames = static_cast<ztransform3d*>(std::calloc(4, sizeof(ztransform3d)));
    curved->slots[1] = fold;
    curved->slots[2] = other;
    curved->slots[3] = fold;
    EXPECT_EQ(curvedface_fold_slot(curved, fold), 3);
    EXPECT_EQ(curvedface_fold_slot(curved, other), 2);

    zface* f1 = face_new();
    zface* f2 = face_new();
    f1->curved = curved;
    fold->face1 = f1;
    fold->face2 = f2;
    EXPECT_EQ(fold_mark_changed(fold), nullptr);
    EXPECT_EQ(f2->visited, 1);
    fold->mechanism = curvedfold_new();
    fold->mechanism->path[0].vertices = static_cast<zcurvedvertex*>(std::calloc(4, sizeof(zcurvedvertex)));
    EXPECT_EQ(fold_mark_changed(fold), fold->mechanism);
    EXPECT_EQ(fold->mechanism->changed, 1);

    // Clearing a design's derived data drops the curved records of the
    // designs built from it.
    zfolddesign* d = add_design(0);
    d->source_design = d;
    d->faces = f1;
    f1->next = f2;
    d->folds = fold;
    d->bend_meshes_on = 1;
    d->weld_ngroups = 2;
    d->weld_edge_groups = 1;
    d->weld_mode = 2;
    d->weld_groups = static_cast<zweldgroup*>(std::calloc(2, sizeof(zweldgroup)));
    for (int i = 0; i < 2; i++) d->weld_groups[i].pairs = static_cast<zweldpair*>(std::calloc(2, sizeof(zweldpair)));
    folddesign_clear_derived(doc_, d);
    EXPECT_EQ(f1->curved, nullptr);
    EXPECT_EQ(fold->mechanism, nullptr);
    EXPECT_EQ(d->bend_meshes_on, 0);
    EXPECT_EQ(d->weld_groups, nullptr);
    EXPECT_EQ(d->weld_mode, 0);
    fold_free(&other);
}

namespace {

// A face mesh holding flat points, triangles, strips and its outline.
zfacemesh* filled_mesh()
{
    zfacemesh* m = facemesh_new();
    m->nflat = 3;
    m->points = static_cast<zcoord_tag*>(std::calloc(3, sizeof(zcoord_tag)));
    m->triangles = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
    m->pervertex = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
    m->band_strips = static_cast<zstrip*>(std::calloc(1, sizeof(zstrip)));
    m->folds = static_cast<zfold**>(std::calloc(1, sizeof(zfold*)));
    zcoord_tag a{0, 0}, b{1, 0};
    m->outline = item_new_line_typed(&a, &b, 1, 0);
    return m;
}

}  // namespace

// Clearing a design before its rebuild releases the face meshes of the
// design and its copies (a mesh two faces share once) and the copies' weld
// groups; a design of another source keeps its mesh. A second fold and
// clear of the same design leaks and double-frees nothing (ASan).
TEST_F(Fold3dTest, ClearingADesignReleasesTheMeshesOfItsFamily)
{
    zfolddesign* d = add_design(2);
    d->source_design = d;
    zfolddesign* copy = add_design(1);
    copy->source_design = d;
    copy->weld_ngroups = 1;
    copy->weld_groups = static_cast<zweldgroup*>(std::calloc(1, sizeof(zweldgroup)));
    copy->weld_groups[0].pairs = static_cast<zweldpair*>(std::calloc(2, sizeof(zweldpair)));
    zfolddesign* other = add_design(1);
    other->source_design = other;
    for (int round = 0; round < 2; ++round) {
        for (zface* f = d->faces; f; f = f->next)
            f->mesh = filled_mesh();
        copy->faces->mesh = d->faces->mesh;
        if (!other->faces->mesh)
            other->faces->mesh = filled_mesh();
        const int pooled = facemesh_pool_count();
        folddesign_clear_derived(doc_, d);
        EXPECT_EQ(d->faces->mesh, nullptr) << round;
        EXPECT_EQ(d->faces->next->mesh, nullptr) << round;
        EXPECT_EQ(copy->faces->mesh, nullptr) << round;
        EXPECT_EQ(copy->weld_groups, nullptr) << round;
        EXPECT_NE(other->faces->mesh, nullptr) << round;
        EXPECT_EQ(facemesh_pool_count(), pooled + 2) << round;
    }
}

TEST_F(Fold3dTest, SwappingSidesTwiceRestoresTheFold)
{
    zfold* fold = fold_new();
    zface* f1 = face_new();
    zface* f2 = face_new();
    zitem* line = line_item(0, 0, 10, 0);
    fold->face1 = f1;
    fold->face2 = f2;
    fold->side_item1 = line;
    fold->end1 = {0, 0};
    fold->end2 = {10, 0};
    fold->dir = {1, 0};
    fold->line_item = line;
    fold_swap_sides(fold);
    EXPECT_EQ(fold->face1, f2);
    EXPECT_EQ(fold->side_item2, line);
    EXPECT_EQ(fold->end1.x, 10);
    EXPECT_EQ(fold->dir.x, -1);
    EXPECT_EQ(fold->line_item, line);
    fold_swap_sides(fold);
    EXPECT_EQ(fold->face1, f1);
    EXPECT_EQ(fold->face2, f2);
    EXPECT_EQ(fold->side_item1, line);
    EXPECT_EQ(fold->side_item2, nullptr);
    EXPECT_EQ(fold->end1.x, 0);
    EXPECT_EQ(fold->end2.x, 10);
    EXPECT_EQ(fold->dir.x, 1);
    fold_free(&fold);
    face_free(&f1);
    face_free(&f2);
}

TEST_F(Fold3dTest, ColoursBoxesLineTestsAndSplits)
{
    EXPECT_EQ(rgb_scale(0x00FFFFFF, 0.3f), 0x004C4C4Cu);
    zsurfacecolour c{};
    c.shininess = 50;
    material_colour_set(0x0000FF80, &c);
    EXPECT_EQ(c.colour, 0x0000FF80u);
    EXPECT_EQ(c.ambient, rgb_scale(0x0000FF80, 0.3f));
    EXPECT_EQ(c.specular, 0x007F7F7Fu);
    EXPECT_EQ(c.emission, 0u);

    float box[6];
    box3_set_empty(box);
    EXPECT_EQ(box[0], 1e11f);
    EXPECT_EQ(box[5], -1e11f);

    const struct {
        int16_t type;
        bool marked, tear, fold;
    } types[] = {{2, true, true, true}, {101, true, false, false}, {103, true, false, false},
                 {108, true, true, false}, {1, false, false, false}, {7, false, false, false}};
    for (const auto& t : types) {
        zitem* it = line_item(0, 0, 1, 0, t.type);
        EXPECT_EQ(ruletype_is_fold_or_marked(t.type), t.marked) << t.type;
        EXPECT_EQ(item_is_fold_or_marked(it), t.marked) << t.type;
        EXPECT_EQ(item_is_fold_or_tear(it), t.tear) << t.type;
        EXPECT_EQ(item_is_fold_line(it), t.fold) << t.type;
        item_free(&it);
    }

    zitem* list = line_item(0, 0, 10, 0);
    itemlist_append(&list, line_item(10, 0, 10, 5));
    const zcoord_tag p{4, 0};
    zitem* copy = item_split_at_point(list, &p);
    EXPECT_EQ(list->link, copy);
    EXPECT_EQ(copy->link->kind, TLINE);
    EXPECT_FLOAT_EQ(item_end_point_val(list).x, 4);
    EXPECT_FLOAT_EQ(item_start_point_val(copy).x, 4);
    EXPECT_FLOAT_EQ(item_end_point_val(copy).x, 10);
    itemlist_free(&list);
}

// A freed group goes back to its free list and comes out zeroed again; the
// holder keeps its value. Fold and face i take slot (start + i) mod n.
TEST_F(Fold3dTest, FoldGroupsComeBackFromTheirFreeList)
{
    zfolddesign* d = add_design(0);
    zfold* folds[3] = {fold_new(), fold_new(), fold_new()};
    zface* faces[3] = {face_new(), face_new(), face_new()};
    zfoldgroup* g = foldgroup_new(d, nullptr, 5, folds, faces, 3, 1);
    EXPECT_EQ(d->fold_groups, g);
    EXPECT_EQ(g->folds[1], folds[0]);
    EXPECT_EQ(g->folds[0], folds[2]);
    EXPECT_EQ(g->faces[2], faces[1]);
    zfoldgroup* second = foldgroup_new(d, d, 2, folds, faces, 2, 0);
    EXPECT_EQ(g->next, second);
    d->fold_groups = g->next;
    zfoldgroup* held = g;
    foldgroup_free(&held);
    EXPECT_EQ(held, g);
    zfoldgroup* again = foldgroup_new(nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
    EXPECT_EQ(again, g);
    EXPECT_EQ(again->kind, 0);
    EXPECT_EQ(again->folds[0], nullptr);
    foldgroup_free(&again);
    for (zfold* f : folds) {
        zfold* x = f;
        fold_free(&x);
    }
    for (zface* f : faces) {
        zface* x = f;
        face_free(&x);
    }
}

// A plan's targets reach the folds of its set steps outside strip groups;
// the kind-3 groups holding a fold take its angles and are marked changed.
TEST_F(Fold3dTest, APlanSetsTheFreeFoldsAndTheirCoupledFolds)
{
    zfolddesign* d = add_design(0);
    zfold* f[5];
    for (zfold*& x : f) {
        x = fold_append(fold_new(), &d->folds);
        x->bend_angle = 3.0f;
    }
    zfold* strip[3] = {f[0], f[4], f[4]};
    foldgroup_new(d, nullptr, 5, strip, nullptr, 3, 0);
    zfold* pair[4] = {f[1], f[2], f[4], f[4]};
    foldgroup_new(d, nullptr, 3, pair, nullptr, 4, 0);
    zfoldplan plan{};
    plan.nsteps = 4;
    plan.steps = static_cast<zfoldstep*>(std::calloc(4, sizeof(zfoldstep)));
    plan.groups = static_cast<zfoldgroupentry*>(std::calloc(1, sizeof(zfoldgroupentry)));
    plan.steps[0] = {f[0], d, nullptr, 1, 1.0f};   // in a kind-5 group: left to it
    plan.steps[1] = {f[1], d, nullptr, 3, 2.0f};
    plan.steps[2] = {f[3], d, nullptr, 0, 0.5f};   // still free: not set
    plan.steps[3] = {f[3], d, nullptr, 2, 0.25f};
    f[1]->angle_f = 0.125f;
    struct { int step; bool set; } queries[] = {{0, true}, {1, true}, {3, true}};
    for (auto& q : queries) EXPECT_EQ(foldplan_fold_is_set(&plan, plan.steps[q.step].fold), q.set);
    EXPECT_FALSE(foldplan_fold_is_set(&plan, f[2]));
    foldplan_apply_free_folds(doc_, &plan);
    EXPECT_EQ(f[0]->bend_angle, 3.0f);
    EXPECT_EQ(f[1]->bend_angle, 2.0f);
    EXPECT_EQ(f[2]->bend_angle, 2.0f);
    EXPECT_EQ(f[2]->angle_f, 0.125f);
    EXPECT_EQ(f[2]->changed, 1);
    EXPECT_EQ(f[3]->bend_angle, 0.25f);
    EXPECT_EQ(f[4]->bend_angle, 2.0f) << "in the kind-3 group too";
    foldall_plan_free(&plan);
    EXPECT_EQ(plan.steps, nullptr);
    EXPECT_EQ(plan.groups, nullptr);
    EXPECT_EQ(plan.nsteps, 4);
}

// Up to 101 loops stay as they are; one more drops the smallest ones.
TEST_F(Fold3dTest, LoopListsAreReducedTo101)
{
    struct { int loops; int left; } cases[] = {{101, 101}, {102, 51}};
    for (auto& c : cases) {
        zloop* list = nullptr;
        for (int k = 0; k < c.loops; k++) {
            zloop* l = loop_new(&l);
            const float side = k % 2 ? 2.0f : 1.0f;
            l->items = rect(10.0f * k, 0, side, side);
            looplist_append(l, &list);
        }
        EXPECT_EQ(looplist_reduce_101(&list), 101);
        EXPECT_EQ(looplist_count(list), c.left) << c.loops;
        looplist_free(&list);
    }
}

// A replacement that encloses nothing keeps the old outline (less its
// code-0 items); a clockwise one is turned round.
TEST_F(Fold3dTest, ReplacedOutlineIsNeverFlatOrClockwise)
{
    zfolddesign* d = add_design(1);
    zface* f = d->faces;
    itemlist_to_vector(f->outline)[3]->type = 0;
    zitem* flat = nullptr;
    itemlist_append(&flat, line_item(0, 0, 50, 0));
    itemlist_append(&flat, line_item(50, 0, 0, 0.005f));
    face_outline_replace(doc_, f, flat);
    EXPECT_EQ(itemlist_count(f->outline), 3);
    EXPECT_GT(path_signed_area(f->outline), 0.0);

    zitem* cw = rect(0, 0, 5, 5);
    chain_reverse(&cw);
    face_outline_replace(doc_, f, cw);
    EXPECT_EQ(itemlist_count(f->outline), 4);
    EXPECT_NEAR(path_signed_area(f->outline), 25.0, 1e-4);
}

// A copy's face shares its source face's outline section: when the outline
// is replaced, the copy takes the new outline instead of keeping the freed
// one (ASan reports the read otherwise).
TEST_F(Fold3dTest, ReplacedOutlineReachesTheFacesSharingItsSection)
{
    zfolddesign* src = add_design(1);
    src->source_design = src;
    zfolddesign* copy = add_design(1);
    copy->source_design = src;
    zface* f = src->faces;
    zface* g = copy->faces;
    itemtree_free(&g->tree);
    g->tree = f->tree;
    g->outline = f->outline;
    g->outline_shared = 1;
    face_outline_replace(doc_, f, rect(0, 0, 5, 5));
    ASSERT_EQ(g->outline, f->outline);
    EXPECT_EQ(itemlist_count(g->outline), 4);
    float xmax = 0;
    for (const zitem* it = g->outline; it; it = it->link) xmax = std::max(xmax, item_end_point_val(it).x);
    EXPECT_FLOAT_EQ(xmax, 5.0f);
}
