// Tests of the fold model's housekeeping: configurations released with their
// poses and found by the reserved name, side-wall buffers released and the
// wall detached from the designs holding it, hinge buffers released, tear
// folds reset, short bend normals rebuilt, face meshes released for every
// copy showing them, face parameter blocks, the set count, the flute repeat
// length and the face group check.

#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/fold3d/fold_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"

namespace {

zfoldconfig* config_named(const char* name)
{
    zfoldconfig* c = foldconfig_new();
    std::strncpy(c->name, name, sizeof c->name - 1);
    return c;
}

// Taken with malloc because the release code gives buffers back with std::free. The contents stay
// unset: the tests only look at the pointers.
float* buffer()
{
    return static_cast<float*>(std::malloc(4 * sizeof(float)));
}

// One list grows step by step, two ordinary names first and the reserved one at the end, so the
// same lookups give different answers before and after.
TEST_F(Fold3dTest, ConfigurationsFoundByNameAndReleased)
{
    EXPECT_EQ(fold_config_find(doc_, true), nullptr);
    EXPECT_EQ(fold_config_find(nullptr, false), nullptr);
    zfoldmodel* m = doc_->fold;
    zfoldconfig* a = config_named("OPEN");
    zfoldconfig* b = config_named("CLOSED");
    a->next = b;
    m->configs = a;
    m->nconfigs = 2;
    EXPECT_EQ(fold_config_find(doc_, true), nullptr);
    EXPECT_EQ(fold_config_find(doc_, false), b);   // the last one
    zfoldconfig* r = config_named(foldconfig_reserved_name);
    b->next = r;
    EXPECT_EQ(fold_config_find(doc_, true), r);
    // The reserved entry now comes last, yet the search for other names still ends on CLOSED.
    EXPECT_EQ(fold_config_find(doc_, false), b);

    // Counted before the release rather than compared with 0, so configurations alive elsewhere do
    // not matter; a, b and r make the difference of 3.
    const int live = foldpools_counts().live_configs;
    // One configuration gets start poses, another end poses and b none, so the release meets empty
    // lists as well as filled ones, and a pose that has folds.
    a->start_poses = foldpose_new();
    a->start_poses->folds = posefold_new();
    r->end_poses = foldpose_new();
    m->poses = foldpose_new();
    fold_configs_release(doc_);
    EXPECT_EQ(m->configs, nullptr);
    EXPECT_EQ(m->poses, nullptr);
    EXPECT_EQ(m->nconfigs, 0);
    EXPECT_EQ(foldpools_counts().live_configs, live - 3);
}

// The wall is held in both ways at once: d1 shows it through side_walls, and in d2's shared chain
// it comes second, so the unlinking has to change a neighbour's link and not the head.
TEST_F(Fold3dTest, SideWallBuffersReleasedAndDetached)
{
    zfolddesign* d1 = add_design(0);
    zfolddesign* d2 = add_design(0);
    zsidewall* other = sidewall_new();
    zsidewall* wall = sidewall_new();
    wall->buffers[0] = buffer();
    wall->buffers[5] = buffer();
    wall->counts[0] = 4;
    // calloc leaves entry 0 without buffers, so the release meets null pointers as well as the two
    // buffers of entry 1.
    wall->entries = static_cast<zmeshentry*>(std::calloc(2, sizeof(zmeshentry)));
    wall->nentries = 2;
    wall->entries[1].buffer = buffer();
    wall->entries[1].buffer2 = buffer();
    d1->side_walls = wall;
    d2->side_walls_shared = other;
    other->next = wall;

    // Without release nothing changes.
    sidewall_buffers_release(doc_, wall, false);
    EXPECT_NE(wall->buffers[0], nullptr);
    EXPECT_EQ(d1->side_walls, wall);
    EXPECT_EQ(other->next, wall);

    sidewall_buffers_release(doc_, wall, true);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wall->buffers[i], nullptr);
        EXPECT_EQ(wall->counts[i], 0);
    }
    EXPECT_EQ(wall->entries, nullptr);
    EXPECT_EQ(wall->nentries, 0);
    EXPECT_EQ(d1->side_walls, nullptr);
    EXPECT_EQ(d2->side_walls_shared, other);
    EXPECT_EQ(other->next, nullptr);
    // The test owns both records. d2 must let go of the other wall before that is freed, and the
    // detached wall is still there to be freed because the release took only what it held.
    d2->side_walls_shared = nullptr;
    EXPECT_EQ(sidewall_free(&wall), 1);
    EXPECT_EQ(sidewall_free(&other), 1);
}

TEST_F(Fold3dTest, HingeBuffersReleased)
{
    // A local record will do, since hinge_buffers_release does not free the record itself.
    zhingemesh mesh{};
    mesh.buffers[1] = buffer();
    mesh.counts[1] = 4;
    // Kept in a separate pointer because the entry array that also names it is freed by the first
    // call; the test then frees the buffer itself.
    float* shared = buffer();
    mesh.entries = static_cast<zmeshentry*>(std::calloc(1, sizeof(zmeshentry)));
    mesh.nentries = 1;
    mesh.entries[0].buffer = shared;
    // Without release only the entry array goes; the buffers stay.
    hinge_buffers_release(&mesh, false);
    EXPECT_EQ(mesh.entries, nullptr);
    EXPECT_EQ(mesh.nentries, 0);
    EXPECT_NE(mesh.buffers[1], nullptr);
    std::free(shared);
    // The second round needs a new entry array, but buffers[1] is still the one from the start.
    mesh.entries = static_cast<zmeshentry*>(std::calloc(1, sizeof(zmeshentry)));
    mesh.nentries = 1;
    mesh.entries[0].buffer = buffer();
    hinge_buffers_release(&mesh, true);
    EXPECT_EQ(mesh.entries, nullptr);
    EXPECT_EQ(mesh.buffers[1], nullptr);
    EXPECT_EQ(mesh.counts[1], 0);
}

TEST_F(Fold3dTest, TearFoldsLoseTheirBendChoiceOthersKeepIt)
{
    zfolddesign* d = folddesign_new();
    zfold** tail = &d->folds;
    // The kinds run from 0 to 5, so the neighbours of 3 and 4 on both sides are covered.
    for (int16_t kind = 0; kind <= 5; kind++) {
        zfold* f = fold_new();
        f->fold_kind = kind;
        f->no_bend_mesh = 1;
        f->bend_kind = 2;
        *tail = f;
        tail = &f->next;
    }
    tear_folds_reset(d);
    for (zfold* f = d->folds; f; f = f->next) {
        const bool tear = f->fold_kind == 3 || f->fold_kind == 4;
        EXPECT_EQ(f->no_bend_mesh, tear ? 0 : 1) << f->fold_kind;
        EXPECT_EQ(f->bend_kind, tear ? 0 : 2) << f->fold_kind;
    }
    // This design was not added to the model, so the test frees it, the folds first because their
    // list hangs on it.
    foldlist_free(&d->folds);
    folddesign_free(&d);
}

zfold* fold_with_profile(const zcoord3& n1, const zcoord3& n2, const zcoord3& dir)
{
    zfold* f = fold_new();
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nentries = 3;
    f->bend->entries = static_cast<zbendentry*>(std::calloc(3, sizeof(zbendentry)));
    // The points lie at y = 0, 5 and 10, so the run from first to last is (0, 1, 0). All entries
    // get the same normals, and dir serves as both directions.
    for (int i = 0; i < 3; i++)
        f->bend->entries[i] = {{0.0f, 5.0f * static_cast<float>(i), 0.0f}, n1, n2, dir, dir};
    return f;
}

// The run s is +y along the entries; the fold axis is +x.
TEST_F(Fold3dTest, ShortBendNormalsAreRebuiltInEveryEntry)
{
    const zcoord3 axis{1, 0, 0}, up{0, 0, 1}, zero{0, 0, 0}, ydir{0, 1, 0};
    const auto near = [](const zcoord3& a, const zcoord3& b) {
        return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f;
    };
    // Both short: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), which is up. First short: 0.1 has the squared
    // length 0.01, below 0.9; s x up = (1, 0, 0) and s x that = (0, 0, -1), so the rebuilt normal
    // points opposite to the sound one.
    struct zcase {
        const char* what;
        zcoord3 n1, n2, dir, want1, want2;
    } cases[] = {
        {"sound: left alone", up, {0, 0, -1}, ydir, up, {0, 0, -1}},
        {"both short: axis x s and its negation", zero, zero, ydir, up, {0, 0, -1}},
        // The long normal leans along s: it stays, the short one becomes
        // s x (s x n), perpendicular to s.
        {"second short", {0, 0.6f, 0.8f}, zero, ydir, {0, 0.6f, 0.8f}, {0, 0, -1}},
        {"first short", {0.1f, 0, 0}, {0, 0, 1}, ydir, {0, 0, -1}, up},
        {"short direction, normals sound: nothing short to replace", up, {0, 0, -1}, zero, up, {0, 0, -1}},
    };
    for (const zcase& c : cases) {
        zfold* f = fold_with_profile(c.n1, c.n2, c.dir);
        bend_normals_repair(axis, f);
        // The repair measures only the first entry, so the other two show that the result was
        // written along the whole profile.
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(near(f->bend->entries[i].normal1, c.want1)) << c.what << " entry " << i;
            EXPECT_TRUE(near(f->bend->entries[i].normal2, c.want2)) << c.what << " entry " << i;
        }
        fold_free(&f);
    }
    zfold* bare = fold_new();
    bend_normals_repair(axis, bare);   // no bend record: nothing to do
    EXPECT_EQ(bare->bend, nullptr);
    fold_free(&bare);
}

}  // namespace

namespace {

// A copy of the design appended to the model: its faces show the source's
// outline sections and meshes (as face_mesh_share leaves them).
zfolddesign* copy_design(zdoc_tag* doc, zfolddesign* source)
{
    zfolddesign* c = folddesign_new();
    c->source_design = source;
    zface** slot = &c->faces;
    for (zface* f = source->faces; f; f = f->next) {
        zface* g = face_new();
        g->tree = f->tree;
        // The mark tells the release code that the mesh's owner is another face. Only the pointer
        // is copied, and the new face starts without a vertex array.
        g->outline_shared = 1;
        g->mesh = f->mesh;
        *slot = g;
        slot = &g->next;
    }
    foldmodel_design_append(doc, c);
    return c;
}

// A mesh with one variant on its chain, taken by the face (and by the other
// faces given).
zfacevertices* mesh_with_variant(zface* face)
{
    face->mesh = facemesh_new();
    zfacevertices* v = facevertices_new();
    v->chained = 1;
    v->positions = buffer();
    // The same variant hangs on the mesh's chain and in the face's pointer, so a release has to
    // clear both and free it once.
    face->mesh->variants = v;
    face->vertices = v;
    return v;
}

}  // namespace

TEST_F(Fold3dTest, FaceMeshesReleasedForEveryCopyShowingThem)
{
    zfolddesign* source = add_design(2);
    zfacevertices* v = mesh_with_variant(source->faces);
    mesh_with_variant(source->faces->next);
    zfolddesign* copy = copy_design(doc_, source);
    copy->faces->vertices = v;
    v->uses = 2;
    // The pool count grows when a mesh is freed, so two freed meshes show as + 2, although four
    // faces pointed at them.
    const int meshes = facemesh_pool_count();

    // Released through the copy: the source's faces let go too, each mesh
    // freed once with its variants.
    folddesign_release_face_meshes(doc_, copy);
    for (zfolddesign* d : {source, copy})
        for (zface* f = d->faces; f; f = f->next) {
            EXPECT_EQ(f->mesh, nullptr);
            EXPECT_EQ(f->vertices, nullptr);
        }
    EXPECT_EQ(facemesh_pool_count(), meshes + 2);
    // Nothing left to release: a second run changes nothing.
    folddesign_release_face_meshes(doc_, source);
    EXPECT_EQ(facemesh_pool_count(), meshes + 2);
}

TEST_F(Fold3dTest, ModelMeshesReleasedWithWallsAndHingeBuffers)
{
    zfolddesign* source = add_design(1);
    zfolddesign* copy = copy_design(doc_, source);
    mesh_with_variant(source->faces);
    copy->faces->mesh = source->faces->mesh;
    copy->faces->vertices = source->faces->vertices;
    source->faces->vertices->uses = 2;
    zsidewall* wall = sidewall_new();
    wall->buffers[2] = buffer();
    source->side_walls_shared = wall;
    // The wall sits in the source's shared chain while the copy shows it, so the release has to
    // clear a pointer in another design too.
    copy->side_walls = wall;
    zhingemesh* hinge = static_cast<zhingemesh*>(std::calloc(1, sizeof(zhingemesh)));
    hinge->buffers[0] = buffer();
    hinge->entries = static_cast<zmeshentry*>(std::calloc(1, sizeof(zmeshentry)));
    hinge->entries[0].buffer = buffer();
    hinge->nentries = 1;
    source->side_wall_mesh = hinge;

    // Kept face meshes: only the vertex arrays go, the variants with them.
    foldmodel_release_meshes(doc_, false);
    EXPECT_NE(source->faces->mesh, nullptr);
    EXPECT_EQ(source->faces->mesh->variants, nullptr);
    EXPECT_EQ(source->faces->vertices, nullptr);
    EXPECT_EQ(copy->faces->vertices, nullptr);
    EXPECT_EQ(source->side_walls_shared, nullptr);
    EXPECT_EQ(copy->side_walls, nullptr);
    EXPECT_EQ(hinge->buffers[0], nullptr);
    EXPECT_EQ(hinge->entries, nullptr);
    EXPECT_EQ(hinge->nentries, 0);

    foldmodel_release_meshes(doc_, true);
    EXPECT_EQ(source->faces->mesh, nullptr);
    EXPECT_EQ(copy->faces->mesh, nullptr);
    // The release emptied the hinge record without freeing it. The source's pointer is cleared
    // before the test frees the record.
    source->side_wall_mesh = nullptr;
    std::free(hinge);
}

TEST_F(Fold3dTest, FamilyReleaseLetsGoOfTheSourcesDesignsOnly)
{
    zfolddesign* source = add_design(1);
    zfolddesign* copy = copy_design(doc_, source);
    // This design has no source, so it counts as its own source and falls outside the family.
    zfolddesign* other = add_design(1);
    mesh_with_variant(source->faces);
    mesh_with_variant(other->faces);
    copy->faces->mesh = source->faces->mesh;
    zsidewall* wall = sidewall_new();
    wall->buffers[2] = buffer();
    source->side_walls_shared = wall;
    copy->side_walls = wall;
    // The hooks are shared beyond this test, so the old ones are kept and put back at the end.
    const auto saved = fold_ops_hooks;
    fold_ops_hooks.family_meshes_release = source_family_meshes_release;

    // Asked through the copy: the source and the copy lose their meshes and
    // walls, the other design keeps its own.
    folddesign_release_meshes_of_source(doc_, copy);
    EXPECT_EQ(source->faces->mesh, nullptr);
    EXPECT_EQ(copy->faces->mesh, nullptr);
    EXPECT_EQ(source->side_walls_shared, nullptr);
    EXPECT_EQ(copy->side_walls, nullptr);
    ASSERT_NE(other->faces->mesh, nullptr);
    EXPECT_NE(other->faces->vertices, nullptr);
    fold_ops_hooks = saved;
}

TEST_F(Fold3dTest, FaceParamsBlockMadeCopiedAndFreed)
{
    float* block = nullptr;
    face_params_set(nullptr, &block);
    EXPECT_EQ(block, nullptr) << "no block, no values: nothing happens";
    const float a[5] = {1, 2, 3, 4, 5}, b[5] = {5, 4, 3, 2, 1};
    face_params_set(a, &block);
    ASSERT_NE(block, nullptr);
    float* first = block;
    face_params_set(b, &block);
    EXPECT_EQ(block, first) << "an existing block is reused";
    for (int k = 0; k < 5; k++) EXPECT_EQ(block[k], b[k]);
    face_params_set(nullptr, &block);
    EXPECT_EQ(block, nullptr);
}

TEST_F(Fold3dTest, SetCountOfTheModel)
{
    foldmodel_count_update(doc_);
    EXPECT_EQ(doc_->fold->set_count, 0);
    // The 2 occurs twice and the 0 is not counted, which leaves 2 and 3: a count of 2.
    for (int16_t set : {0, 2, 3, 2}) add_design(0)->tear_set = set;
    foldmodel_count_update(doc_);
    EXPECT_EQ(doc_->fold->set_count, 2);
}

TEST_F(Fold3dTest, FluteLengthTakenFromTheSourceOnce)
{
    struct Case {
        const char* flute;
        float caliper;
        float kept;
        float expected;
    };
    // No flute at all: 1; a flute name without mediums: 2.5 calipers; a
    // length already there stays.
    const Case cases[] = {{"", 3, 0, 1.0f}, {"C", 4, 0, 10.0f}, {"C", 4, 7.5f, 7.5f}};
    for (const Case& c : cases) {
        zfolddesign* source = add_design(0);
        zfolddesign* d = add_design(0);
        d->source_design = source;
        std::strncpy(source->flute, c.flute, sizeof source->flute - 1);
        source->caliper = c.caliper;
        d->pattern_length = c.kept;
        folddesign_flute_length_fix(d);
        EXPECT_FLOAT_EQ(d->pattern_length, c.expected) << c.flute << " " << c.kept;
        // With 7.5 already there the function returns before it looks at the source, so only the
        // other cases check what the source received.
        if (c.kept == 0) {
            EXPECT_FLOAT_EQ(source->pattern_length, c.expected);
            EXPECT_FLOAT_EQ(source->flute_pitch_max, c.expected) << "the flute length is stored on the source";
            EXPECT_FLOAT_EQ(d->flute_pitch_max, c.expected) << "and on the design";
        }
    }
}

TEST_F(Fold3dTest, FaceGroupCheckClearsTheMarksOfAGroupItCannotReachAgain)
{
    // Three faces in a row; the last one stops the walk (mark 99).
    zfolddesign* d = add_design(3);
    zface* a = d->faces;
    zface* b = a->next;
    zface* c = b->next;
    auto join = [&](zface* x, zface* y) {
        zfold* f = fold_new();
        f->face1 = x;
        f->face2 = y;
        f->next = d->folds;
        d->folds = f;
    };
    join(a, b);
    join(b, c);
    a->kind = b->kind = 3;
    c->kind = 99;
    face_group_check(d, c);
    EXPECT_EQ(a->kind, 3) << "a walk stopped at once collects nothing";
    // The walk from a crosses both folds: one gives a, the other b, since c is barred by its mark.
    // The second walk has a and b excluded and cannot reach them both, so the marks of the first
    // walk fall to 0.
    face_group_check(d, a);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(b->kind, 0);
    EXPECT_EQ(c->kind, 99) << "the stopping face is not of the walk";
}
