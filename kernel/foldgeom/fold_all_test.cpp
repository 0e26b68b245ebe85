// Tests of fold all: laying a design flat (folds of rule type 101, bend kind
// 1 and held flat folds keep their angles), reversed folds driven to 0, a
// fold's family on the link list, the angle application's change test, the
// fold step that returns when nothing differs, and mechanisms that take the
// step over from the plan. The link list ends empty on every path.

#include "kernel/foldgeom/fold_all.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_joints_test_check.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"

namespace {

constexpr float pi = geom_pi;
constexpr float deg = 0.01745329f;

class FoldAllTest : public Fold3dTest {
protected:
    // n panels 10 wide in a row, joined by vertical folds.
    std::vector<zfold*> row(FoldDesignBuilder& b, int n)
    {
        std::vector<zface*> p;
        for (int i = 0; i < n; i++) p.push_back(b.face(10.0f * i, 0, 10, 50));
        std::vector<zfold*> f;
        for (int i = 0; i + 1 < n; i++)
            f.push_back(b.fold(p[i], p[i + 1], 10.0f * (i + 1), 0, 10.0f * (i + 1), 50));
        return f;
    }
    int linked_count() const
    {
        int n = 0;
        for (zlinknode* d = doc_->fold->links; d; d = d->next)
            for (zlinknode* k = d; k; k = k->next_fold) n++;
        return n;
    }
};

TEST_F(FoldAllTest, FoldFlatMovesEveryFoldButTheKeptOnes)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 6);
    for (zfold* x : f) x->bend_angle = 1.0f;
    f[1]->line_item->type = 101;
    f[2]->bend_kind = 1;
    f[3]->held_flat = 1;
    foldall_to_angle(doc_, b.d, nullptr, 1, 180);
    EXPECT_FLOAT_EQ(f[0]->bend_angle, 180 * deg);
    EXPECT_FLOAT_EQ(f[4]->bend_angle, 180 * deg);
    for (int k : {1, 2, 3}) EXPECT_EQ(f[k]->bend_angle, 1.0f) << k;
    EXPECT_EQ(doc_->fold->links, nullptr);

    foldall_to_angle(doc_, b.d, nullptr, 1, 90);
    EXPECT_FLOAT_EQ(f[0]->bend_angle, 90 * deg);
    EXPECT_EQ(expect_folds_hold(b.d, "fold all"), 5);
    // No design: nothing selected, nothing moves, the list stays empty.
    foldall_to_angle(doc_, nullptr, nullptr, 1, 30);
    EXPECT_FLOAT_EQ(f[0]->bend_angle, 90 * deg);
    EXPECT_EQ(doc_->fold->links, nullptr);
    // An angle that is no number is refused by both steps, never stored.
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
        foldall_to_angle(doc_, b.d, nullptr, 1, bad);
        foldall_to_angle(doc_, b.d, f[0], 0, bad);
        linklist_toggle(doc_, b.d, f[4]);
        foldstep_to_angle(doc_, 2, bad);
        linknodelist_free(&doc_->fold->links);
        for (zfold* x : f) EXPECT_TRUE(std::isfinite(x->bend_angle));
        EXPECT_FLOAT_EQ(f[0]->bend_angle, 90 * deg);
    }
}

TEST_F(FoldAllTest, AppliedAnglesAreSignedAndMarkedOnlyWhenChanged)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 4);
    f[0]->reversed = 1;
    f[1]->bend_angle = 0.0f;
    f[2]->bend_angle = 0.0f;
    f[2]->angle_s = 0.02f;   // at the target, but its step is cleared
    for (zfold* x : f) linklist_toggle(doc_, b.d, x);
    for (zfold* x : f) x->changed = 0;
    for (zface* p = b.d->faces; p; p = p->next) p->visited = 0;
    zfoldplan plan{};
    foldall_apply_angles(doc_, &plan, 0);
    EXPECT_EQ(f[0]->bend_angle, -1e-7f) << "a reversed fold driven to 0 keeps its side";
    EXPECT_EQ(f[1]->bend_angle, 0.0f);
    EXPECT_EQ(f[2]->angle_s, 0.0f);
    // Marks: fold 0 moved (faces 0, 1), fold 2 cleared its step (faces 2, 3);
    // fold 1 stood at the target.
    int visited = 0;
    for (zface* p = b.d->faces; p; p = p->next) visited += p->visited;
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(fold_targets_pending(doc_, 0), 0);
    EXPECT_EQ(fold_targets_pending(doc_, 1), 1);
    linked_designs_release(doc_, &doc_->fold->links);
    EXPECT_EQ(doc_->fold->links, nullptr);
}

// The entry for other callers releases like the routine itself: the faces
// of a listed design with a read board let go of their meshes, the link
// nodes are freed and the list is emptied.
TEST_F(FoldAllTest, ReleaseEntryFreesTheListAndTheMeshesOfItsDesigns)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 2);
    b.d->caliper = 0.5f;
    linklist_toggle(doc_, b.d, f[0]);
    ASSERT_NE(doc_->fold->links, nullptr);
    // 28.64789 degrees x 0.01745329 lies within 1e-5 of the fold's 0.5.
    f[0]->bend_angle = 0.5f;
    EXPECT_EQ(fold_targets_pending(doc_, 0), 1);
    EXPECT_EQ(fold_targets_pending(doc_, 28.64789f), 0);
    linked_designs_release_entry(doc_, &doc_->fold->links);
    EXPECT_EQ(doc_->fold->links, nullptr);
    EXPECT_EQ(fold_targets_pending(doc_, 0), 0);
}

TEST_F(FoldAllTest, PendingTargetsWorkedByHand)
{
    // A reversed fold aimed at 0 is compared with -1e-7 within 1e-7; a
    // plain fold aimed at 90 degrees (1.5707961) within 1e-5.
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 2);
    f[0]->reversed = 1;
    linklist_toggle(doc_, b.d, f[0]);
    const struct {
        float angle;
        int pending;
    } at_zero[] = {{-1e-7f, 0}, {-0.5e-7f, 0}, {1e-7f, 1}, {-3e-7f, 1}};
    for (const auto& c : at_zero) {
        f[0]->bend_angle = c.angle;
        EXPECT_EQ(fold_targets_pending(doc_, 0), c.pending) << c.angle;
    }
    f[0]->reversed = 0;
    f[0]->bend_angle = 1.5708f;
    EXPECT_EQ(fold_targets_pending(doc_, 90), 0);
    f[0]->bend_angle = 1.57082f;
    EXPECT_EQ(fold_targets_pending(doc_, 90), 1);
    linked_designs_release(doc_, &doc_->fold->links);
    EXPECT_EQ(doc_->fold->links, nullptr);
    // Nothing listed: nothing pending.
    EXPECT_EQ(fold_targets_pending(doc_, 90), 0);
}

TEST_F(FoldAllTest, AFoldThatMovesDropsItsDesignsRecordsOnly)
{
    FoldDesignBuilder moved, still;
    std::vector<zfold*> fm = row(moved, 2), fs = row(still, 2);
    fs[0]->bend_angle = 0.0f;   // already at the target
    zfoldmodel* model = doc_->fold;
    for (zfolddesign* d : {moved.d, still.d, moved.d}) {
        model->design_records = new zfoldmodelrec{d, model->design_records};
        d->record_count++;
    }
    linklist_toggle(doc_, moved.d, fm[0]);
    linklist_toggle(doc_, still.d, fs[0]);
    zfoldplan plan{};
    foldall_apply_angles(doc_, &plan, 0);
    EXPECT_EQ(moved.d->record_count, 0);
    EXPECT_EQ(still.d->record_count, 1);
    ASSERT_NE(model->design_records, nullptr);
    EXPECT_EQ(model->design_records->design, still.d);
    EXPECT_EQ(model->design_records->next, nullptr);
    linked_designs_release(doc_, &model->links);
}

TEST_F(FoldAllTest, ReleasingTheListLetsTheMovedDesignsGoOfTheirMeshes)
{
    FoldDesignBuilder moved, copy, solid, placed;
    std::vector<zfold*> fm = row(moved, 2), fc = row(copy, 2), fs = row(solid, 2), fp = row(placed, 2);
    // Shown as a solid: kept. Placed by its base transform but drawn from
    // its faces: released like any other.
    zsolid* shape = solid_new();
    doc_->fold->objects = shape;
    solid.d->solids = shape;
    placed.d->use_base_transform = 1;
    linklist_toggle(doc_, placed.d, fp[0]);
    placed.d->faces->vertices = facevertices_new();
    // The moved design shares its first face's arrays with the copy.
    zfacevertices* shared = facevertices_new();
    shared->uses = 2;
    moved.d->faces->vertices = shared;
    copy.d->faces->vertices = shared;
    moved.d->faces->next->vertices = facevertices_new();
    solid.d->faces->vertices = facevertices_new();
    linklist_toggle(doc_, moved.d, fm[0]);
    linklist_toggle(doc_, solid.d, fs[0]);
    linked_designs_release(doc_, &doc_->fold->links);
    EXPECT_EQ(doc_->fold->links, nullptr);
    EXPECT_EQ(moved.d->faces->vertices, nullptr);
    EXPECT_EQ(moved.d->faces->next->vertices, nullptr);
    EXPECT_EQ(copy.d->faces->vertices, shared) << "the copy keeps its use";
    EXPECT_EQ(shared->uses, 1);
    EXPECT_NE(solid.d->faces->vertices, nullptr) << "a design shown as a solid moves rigidly";
    EXPECT_EQ(placed.d->faces->vertices, nullptr) << "a base-transform design without solids is meshed again";
    face_mesh_release(doc_, copy.d, copy.d->faces);
    face_mesh_release(doc_, solid.d, solid.d->faces);
    (void)fc;
}

// Four panels hung on a tube face, each glued along its top to a flap; the
// first panel also carries a short side fold.
struct GluedTubePanels {
    FoldDesignBuilder b;
    zface* tube = b.face(-100, -100, 10, 10);
    zface* panel[4] = {};
    zfold* hinge[4] = {};
    zfold* glue[4] = {};
    zfold* side = nullptr;
    GluedTubePanels()
    {
        for (int i = 0; i < 4; i++) {
            const float x = 20.0f * i;
            panel[i] = b.face(x, 0, 10, 20);
            zface* flap = b.face(x, 20, 10, 5);
            hinge[i] = b.fold(tube, panel[i], x, 0, x + 10, 0);
            glue[i] = b.fold(panel[i], flap, x + 10, 20, x, 20, 101);
            glue[i]->edge_kind = 5;
        }
        side = b.fold(panel[0], b.face(-10, 0, 10, 20), 0, 0, 0, 5);
        for (zfold* f = b.d->folds; f; f = f->next) f->bend_angle = 1.0f;
    }
};

TEST_F(FoldAllTest, TubePanelsAreLaidBackWhenTheStepMovesOneOfTheirHinges)
{
    GluedTubePanels t;
    // A rolled panel (curl starting below pi) with arrays of its old roll.
    const float curl[5] = {1, 2, 1.0f, -1.0f, pi};
    t.panel[1]->bend_params = static_cast<float*>(std::malloc(sizeof curl));
    std::memcpy(t.panel[1]->bend_params, curl, sizeof curl);
    zfacevertices* old_roll = facevertices_new();
    t.panel[1]->vertices = old_roll;

    // A step of another fold only: nothing is laid back.
    linklist_toggle(doc_, t.b.d, t.side);
    flat_faces_reset(doc_);
    EXPECT_EQ(t.side->bend_angle, 1.0f);
    EXPECT_EQ(t.panel[1]->vertices, old_roll);
    for (zface* f = t.b.d->faces; f; f = f->next) EXPECT_EQ(f->visited, 0);
    linknodelist_free(&doc_->fold->links);

    // A step moving the third panel's hinge.
    linklist_toggle(doc_, t.b.d, t.hinge[2]);
    flat_faces_reset(doc_);
    EXPECT_FLOAT_EQ(t.side->bend_angle, pi) << "a panel's other fold lies flat";
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(t.hinge[i]->bend_angle, 1.0f) << i;
        EXPECT_EQ(t.glue[i]->bend_angle, 1.0f) << i;
        EXPECT_EQ(t.panel[i]->visited, 1) << "hinge and glue fold marked changed, " << i;
        EXPECT_EQ(t.glue[i]->face2->visited, 1) << i;
    }
    ASSERT_NE(t.panel[1]->vertices, nullptr);
    EXPECT_NE(t.panel[1]->vertices->positions, nullptr) << "the rolled panel is meshed again";
    EXPECT_EQ(t.panel[0]->vertices, nullptr) << "flat panels keep what they had";
    linknodelist_free(&doc_->fold->links);
    // Folding the tube with its panels holds every fold together.
    foldall_to_angle(doc_, t.b.d, nullptr, 1, 90);
    EXPECT_GE(expect_folds_hold(t.b.d, "tube panels"), 4);
    face_mesh_release(doc_, t.b.d, t.panel[1]);
}

TEST_F(FoldAllTest, FamilyOfAFoldAndTheToggle)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 6);
    zfold* members[3] = {f[0], f[2], f[4]};
    zface* faces[3] = {f[0]->face1, f[2]->face1, f[4]->face1};
    foldgroup_new(b.d, nullptr, 4, members, faces, 3, 0);
    EXPECT_EQ(foldall_select(doc_, b.d, f[2], 0), 1);
    EXPECT_EQ(linked_count(), 3);
    for (zfold* x : f) EXPECT_EQ(x->changed, 0);
    // Toggling a linked fold takes it off; the design node's place is kept.
    EXPECT_EQ(linklist_toggle(doc_, b.d, f[0]), 2);
    EXPECT_EQ(linked_count(), 2);
    EXPECT_EQ(doc_->fold->links->fold, f[2]);
    EXPECT_EQ(linklist_add_fold_family(doc_, b.d, f[0]), 0) << "marked changed by the toggle";
    EXPECT_EQ(linklist_add_fold_family(doc_, b.d, f[1]), 1) << "no group: the fold alone";
    EXPECT_EQ(linked_count(), 3);
    linked_designs_release(doc_, &doc_->fold->links);

    // Setting a fold outside the group moves it alone.
    foldall_to_angle(doc_, b.d, f[3], 0, 90);
    EXPECT_FLOAT_EQ(f[3]->bend_angle, 90 * deg);
    for (int k : {0, 1, 2, 4}) EXPECT_EQ(f[k]->bend_angle, pi) << k;
    EXPECT_EQ(expect_folds_hold(b.d, "one fold"), 5);
    EXPECT_EQ(doc_->fold->links, nullptr);
}

// A fold of a kind-3 group gives its angle to the other members and says
// whether it changed one: a fold alone in its group, or in a group of
// another kind, changes none.
TEST_F(FoldAllTest, GroupOfKind3TakesTheAngleOfItsFold)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 5);
    zfold* three[2] = {f[0], f[1]};
    zface* three_faces[2] = {f[0]->face1, f[1]->face1};
    foldgroup_new(b.d, nullptr, 3, three, three_faces, 2, 0);
    zfold* four[2] = {f[2], f[3]};
    zface* four_faces[2] = {f[2]->face1, f[3]->face1};
    foldgroup_new(b.d, nullptr, 4, four, four_faces, 2, 0);
    for (zfold* x : f) x->changed = 0;
    f[0]->bend_angle = 60 * deg;
    EXPECT_EQ(fold_group_sync_angle(b.d, f[0]), 1);
    EXPECT_FLOAT_EQ(f[1]->bend_angle, 60 * deg);
    EXPECT_EQ(f[1]->changed, 1);
    EXPECT_EQ(f[0]->changed, 0) << "the fold itself is not marked";
    f[2]->bend_angle = 30 * deg;
    EXPECT_EQ(fold_group_sync_angle(b.d, f[2]), 0);
    EXPECT_EQ(f[3]->bend_angle, pi);
    EXPECT_EQ(f[3]->changed, 0);
    EXPECT_EQ(fold_group_sync_angle(b.d, nullptr), 0);
}

TEST_F(FoldAllTest, FoldStepReturnsWhenNothingDiffersUnlessForced)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 3);
    for (zfold* x : f) linklist_toggle(doc_, b.d, x);
    for (zface* p = b.d->faces; p; p = p->next) p->visited = 0;
    foldstep_to_angle(doc_, 0, 180.0f);
    for (zface* p = b.d->faces; p; p = p->next) EXPECT_EQ(p->visited, 0);
    EXPECT_EQ(linked_count(), 2) << "the caller's list is kept";
    foldstep_to_angle(doc_, 0, 45.0f);
    EXPECT_FLOAT_EQ(f[0]->bend_angle, 45 * deg);
    f[1]->bend_angle = 45 * deg + 1e-6f;
    foldstep_to_angle(doc_, 2, 45.0f);
    EXPECT_FLOAT_EQ(f[1]->bend_angle, 45 * deg);
    EXPECT_EQ(expect_folds_hold(b.d, "fold step"), 2);
    linked_designs_release(doc_, &doc_->fold->links);
}

// A fold step marks the faces of the folds it moves for rebuilding and
// nothing else: marks of an earlier step are cleared first, and at a hinge
// between a marked and an unmarked face the unmarked one is marked 2 (its
// seam is closed). Three panels in a row, no fold groups: the first step
// moves fold 0, the second fold 1 only.
TEST_F(FoldAllTest, FoldStepMarksOnlyTheFacesOfTheFoldsItMoves)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 3);
    zface* p[3] = {f[0]->face1, f[0]->face2, f[1]->face2};
    ASSERT_EQ(f[1]->face1, p[1]);
    for (zface* x : p) x->rebuild = 0;
    const struct {
        int fold;
        int want[3];
    } steps[] = {{0, {1, 1, 2}}, {1, {2, 1, 1}}};
    for (const auto& s : steps) {
        linklist_toggle(doc_, b.d, f[s.fold]);
        foldstep_to_angle(doc_, 2, 90.0f);
        EXPECT_FLOAT_EQ(f[s.fold]->bend_angle, 90 * deg) << s.fold;
        for (int k = 0; k < 3; k++) EXPECT_EQ(p[k]->rebuild, s.want[k]) << "fold " << s.fold << " face " << k;
        linked_designs_release(doc_, &doc_->fold->links);
    }
}

TEST_F(FoldAllTest, MechanismsTakeTheirFoldsAndThePlanStaysEmpty)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 4);
    zmechanism* m = mechanism_new();
    m->kind = 1;
    m->arms[0].folds[13] = f[0];
    b.d->mechanisms = m;
    linklist_toggle(doc_, b.d, f[0]);
    linklist_toggle(doc_, b.d, f[1]);
    EXPECT_NE(foldall_mechanisms(doc_, 60), 0);
    EXPECT_FLOAT_EQ(f[0]->bend_angle, 60 * deg);
    linked_designs_release(doc_, &doc_->fold->links);

    // Folding all: the mechanism's fold is set directly, the others apply
    // the common target without a plan.
    foldall_to_angle(doc_, b.d, nullptr, 1, 120);
    for (zfold* x : f) EXPECT_FLOAT_EQ(x->bend_angle, 120 * deg);
    EXPECT_EQ(expect_folds_hold(b.d, "mechanism"), 3);
    EXPECT_EQ(doc_->fold->links, nullptr);
}

// A sleeve of four panels 60, 40, 60, 40 wide closed by a glue flap glued
// back onto the first panel, folded all to 90 degrees: every face frame is a
// rotation (orthonormal, determinant 1) and the corners of every face keep
// their flat distances.
TEST_F(FoldAllTest, GluedSleeveFoldsRigidly)
{
    FoldDesignBuilder b;
    const float x[5] = {0, 60, 100, 160, 200};
    zface* p[4];
    for (int k = 0; k < 4; k++) p[k] = b.face(x[k], 0, x[k + 1] - x[k], 100);
    zface* flap = b.face(200, 0, 15, 100);
    zfold* tube[4];
    for (int k = 0; k < 4; k++) tube[k] = b.fold(p[k], k < 3 ? p[k + 1] : flap, x[k + 1], 0, x[k + 1], 100);
    zgluearea* area = glue_area_new();
    zgluearea* onto = glue_area_new();
    area->state = onto->state = 1;
    area->side = 1;
    onto->side = 2;
    area->attached = 1;
    area->face = flap;
    area->hinge = tube[3];
    area->design = onto->design = b.d;
    area->to_partner = {-200, 0, 1, 0, 0, 1};
    area->interior_point = {207.5f, 50};
    area->partner = onto;
    onto->face = p[0];
    onto->partner = area;
    onto->to_partner = {200, 0, 1, 0, 0, 1};
    onto->interior_point = {7.5f, 50};
    area->next = onto;
    b.d->glue_areas = area;
    zface* faces[4] = {p[1], p[2], p[3], p[0]};
    foldgroup_new(b.d, nullptr, 2, tube, faces, 4, 0);
    foldall_to_angle(doc_, b.d, nullptr, 1, 90);
    EXPECT_EQ(doc_->fold->links, nullptr);
    EXPECT_EQ(expect_folds_hold(b.d, "glued sleeve"), 4);
    for (zface* f = b.d->faces; f; f = f->next) {
        const ztransform3d& t = f->frame;
        const zcoord3* axes[3] = {&t.X, &t.Y, &t.Z};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(vec3_dot(axes[i], axes[j]), i == j ? 1.0f : 0.0f, 1e-5f) << f->id << " " << i << j;
        zcoord3 c;
        vec3_cross(&t.X, &t.Y, &c);
        EXPECT_NEAR(vec3_dot(&c, &t.Z), 1.0f, 1e-5f) << f->id;
        std::vector<zcoord_tag> flat;
        std::vector<zcoord3> placed;
        for (const zitem* it = f->outline; it; it = it->link) {
            flat.push_back(item_as_line(it)->seg.start);
            zcoord3 q;
            matrix3x4_apply_flat_point(&flat.back(), &t, &q);
            placed.push_back(q);
        }
        for (size_t i = 0; i < flat.size(); i++)
            for (size_t j = i + 1; j < flat.size(); j++)
                EXPECT_NEAR(vec3_distance(&placed[i], &placed[j]),
                            std::hypot(flat[i].x - flat[j].x, flat[i].y - flat[j].y), 1e-4f)
                    << f->id;
    }
    // The sleeve really folded: some fold left flat.
    int folded = 0;
    for (zfold* t : tube) folded += std::fabs(t->bend_angle - pi) > 0.1f;
    EXPECT_GT(folded, 0);
    int turned = 0;
    for (zface* f = b.d->faces; f; f = f->next) turned += std::fabs(f->frame.Z.z - 1) > 0.1f;
    EXPECT_GT(turned, 0) << "faces were placed";
}

}  // namespace

TEST_F(FoldAllTest, PlannedFoldsMarkedWhenMovedAndKeptInTheirGroupsAngleTables)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 8);
    zfold* in6[3] = {f[0], f[2], f[4]};
    zfoldgroup* g6 = foldgroup_new(b.d, nullptr, 6, in6, nullptr, 3, 0);
    zfold* in5[2] = {f[0], f[6]};
    zfoldgroup* g5 = foldgroup_new(b.d, nullptr, 5, in5, nullptr, 2, 0);
    // f[6] is a glue fold of a group, linked: left to its group.
    f[6]->edge_kind = 2;
    linklist_toggle(doc_, b.d, f[6]);
    std::vector<zface*> faces;
    for (zface* p = b.d->faces; p; p = p->next) {
        p->visited = 0;
        faces.push_back(p);
    }
    zfoldstep steps[3] = {{f[0], b.d, nullptr, 1, 1.0f},
                          {f[2], b.d, nullptr, 1, pi},           // already there
                          {f[4], b.d, nullptr, 1, -pi + 5e-5f}}; // moves, but stands flat
    zfoldplan plan{};
    plan.steps = steps;
    plan.nsteps = 3;
    foldall_apply_angles(doc_, &plan, 90);
    EXPECT_EQ(f[0]->bend_angle, 1.0f);
    EXPECT_EQ(faces[0]->visited + faces[1]->visited, 2);
    EXPECT_EQ(g6->angles[0], 1.0f);
    EXPECT_EQ(faces[2]->visited + faces[3]->visited, 0) << "a planned fold that does not move is not marked";
    EXPECT_EQ(g6->angles[1], 0.0f);
    EXPECT_EQ(faces[4]->visited + faces[5]->visited, 2);
    EXPECT_EQ(g6->angles[2], 0.0f) << "a flat fold is not stored";
    EXPECT_EQ(f[6]->bend_angle, pi);
    EXPECT_EQ(faces[7]->visited, 0);
    EXPECT_EQ(g5->angles[0], 0.0f) << "only groups of kinds 6 to 8 keep angles";
    linked_designs_release(doc_, &doc_->fold->links);
}

// Worked from the selection rule: with a fold given, select-all moves only
// the folds whose line type (their first face's outline item along them) is
// 206 exactly when the given fold's is; the
// toggle hands a removed design node's place to its next fold node; a
// reversed fold driven to 0 stands at -1e-7, and a step that finds it there
// moves nothing. Bad input: one fold asked for with none given moves none.
TEST_F(FoldAllTest, ReferenceTypeSelectionToggleHandoverAndReversedZero)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = row(b, 6);
    // A fold's line type is that of its first face's outline item along it:
    // the right side of the panel to its left.
    for (int k : {0, 2}) f[k]->face1->outline->link->type = 206;
    EXPECT_EQ(foldall_select(doc_, b.d, f[1], 1), 1);
    EXPECT_EQ(linked_count(), 3) << "folds 1, 3 and 4";
    linknodelist_free(&doc_->fold->links);
    foldall_to_angle(doc_, b.d, f[1], 1, 90);
    for (int k : {1, 3, 4}) EXPECT_FLOAT_EQ(f[k]->bend_angle, 90 * deg) << k;
    for (int k : {0, 2}) EXPECT_EQ(f[k]->bend_angle, pi) << k;
    foldall_to_angle(doc_, b.d, f[2], 1, 45);
    for (int k : {0, 2}) EXPECT_FLOAT_EQ(f[k]->bend_angle, 45 * deg) << k;
    for (int k : {1, 3, 4}) EXPECT_FLOAT_EQ(f[k]->bend_angle, 90 * deg) << k;
    EXPECT_EQ(doc_->fold->links, nullptr);

    FoldDesignBuilder c;
    std::vector<zfold*> g = row(c, 2);
    EXPECT_EQ(linklist_toggle(doc_, b.d, f[0]), 1);
    EXPECT_EQ(linklist_toggle(doc_, b.d, f[1]), 1);
    EXPECT_EQ(linklist_toggle(doc_, c.d, g[0]), 1);
    EXPECT_EQ(linklist_toggle(doc_, b.d, f[0]), 2);
    zlinknode* head = doc_->fold->links;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->fold, f[1]);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->design, c.d);
    EXPECT_EQ(linklist_toggle(doc_, b.d, f[1]), 2);
    ASSERT_NE(doc_->fold->links, nullptr);
    EXPECT_EQ(doc_->fold->links->design, c.d);
    EXPECT_EQ(doc_->fold->links->next, nullptr);
    linknodelist_free(&doc_->fold->links);

    f[3]->reversed = 1;
    foldall_to_angle(doc_, b.d, f[3], 0, 0);
    EXPECT_EQ(f[3]->bend_angle, -1e-7f);
    linklist_toggle(doc_, b.d, f[3]);
    f[3]->changed = 0;
    foldstep_to_angle(doc_, 0, 0);
    EXPECT_EQ(f[3]->changed, 0) << "already at the target: nothing moves";
    EXPECT_EQ(f[3]->bend_angle, -1e-7f);
    linknodelist_free(&doc_->fold->links);

    const float before = f[4]->bend_angle;
    foldall_to_angle(doc_, b.d, nullptr, 0, 10);
    EXPECT_EQ(f[4]->bend_angle, before);
    EXPECT_EQ(doc_->fold->links, nullptr);
    EXPECT_EQ(expect_folds_hold(b.d, "reference type"), 5);
}
