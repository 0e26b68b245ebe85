// Tests of the fold model's housekeeping: configurations released with their
// poses and found by the reserved name, side-wall buffers released and the
// wall detached from the designs holding it, hinge buffers released.

#include "kernel/foldgeom/fold_housekeeping.h"

#include <gtest/gtest.h>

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

}  // namespace
