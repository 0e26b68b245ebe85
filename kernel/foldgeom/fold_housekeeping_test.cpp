// Tests of the fold model's housekeeping: configurations released with their
// poses and found by the reserved name, side-wall buffers released and the
// wall detached from the designs holding it, hinge buffers released, tear
// folds reset and short bend normals rebuilt.

#include "kernel/foldgeom/fold_housekeeping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/fold3d_test_fixture.h"

namespace {

zfoldconfig* config_named(const char* name)
{
    zfoldconfig* c = foldconfig_new();
    std::strncpy(c->name, name, sizeof c->name - 1);
    return c;
}

float* buffer()
{
    return static_cast<float*>(std::malloc(4 * sizeof(float)));
}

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
    EXPECT_EQ(fold_config_find(doc_, false), b);

    const int live = foldpools_counts().live_configs;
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

TEST_F(Fold3dTest, SideWallBuffersReleasedAndDetached)
{
    zfolddesign* d1 = add_design(0);
    zfolddesign* d2 = add_design(0);
    zsidewall* other = sidewall_new();
    zsidewall* wall = sidewall_new();
    wall->buffers[0] = buffer();
    wall->buffers[5] = buffer();
    wall->counts[0] = 4;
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
    d2->side_walls_shared = nullptr;
    EXPECT_EQ(sidewall_free(&wall), 1);
    EXPECT_EQ(sidewall_free(&other), 1);
}

TEST_F(Fold3dTest, HingeBuffersReleased)
{
    zhingemesh mesh{};
    mesh.buffers[1] = buffer();
    mesh.counts[1] = 4;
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
    foldlist_free(&d->folds);
    folddesign_free(&d);
}

zfold* fold_with_profile(const zcoord3& n1, const zcoord3& n2, const zcoord3& dir)
{
    zfold* f = fold_new();
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nentries = 3;
    f->bend->entries = static_cast<zbendentry*>(std::calloc(3, sizeof(zbendentry)));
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
