// Tests of the fold-model record pools: records come back zeroed from their
// free lists, guarded records released through two owners land there once,
// the purge empties only the design, face and fold lists, a design chain's
// release keeps or frees its sections as asked, and configurations with
// their poses go back with their live counts.

#include "kernel/fold3d/fold_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/fold3d_test_fixture.h"

namespace {

TEST_F(Fold3dTest, ReleasedRecordsComeBackZeroed)
{
    zface* face = face_new();
    face->kind = 4;
    face->outline2 = line_item(0, 0, 1, 0);
    zface* const face_at = face;
    face_free(&face);
    EXPECT_EQ(face, nullptr);
    face = face_new();
    EXPECT_EQ(face, face_at);
    EXPECT_EQ(face->kind, 0);
    EXPECT_EQ(face->outline2, nullptr);
    face_free(&face);

    zgluearea* g = glue_area_new();
    g->kind = 3;
    std::strcpy(g->name, "Glue1");
    zgluearea* const g_at = g;
    glue_area_free(&g);
    g = glue_area_new();
    EXPECT_EQ(g, g_at);
    EXPECT_EQ(g->kind, 0);
    EXPECT_EQ(g->name[0], '\0');
    glue_area_free(&g);

    zsidewall* w = sidewall_new();
    w->buffers[2] = static_cast<float*>(std::malloc(16));
    w->counts[2] = 4;
    w->nentries = 1;
    w->entries = static_cast<zmeshentry*>(std::calloc(1, sizeof(zmeshentry)));
    w->entries[0].buffer = static_cast<float*>(std::malloc(8));
    zsidewall* const w_at = w;
    EXPECT_EQ(sidewall_free(&w), 1);
    w = sidewall_new();
    EXPECT_EQ(w, w_at);
    EXPECT_EQ(w->released, 0);
    EXPECT_EQ(w->counts[2], 0);
    EXPECT_EQ(w->entries, nullptr);
    sidewall_free(&w);

    zwspairrec* pairs = wspairrec_new();
    pairs->first = 2;
    pairs->next = wspairrec_new();
    zwspairrec* const second_at = pairs->next;
    wspairreclist_free(&pairs);
    EXPECT_EQ(pairs, nullptr);
    pairs = wspairrec_new();   // the last one pushed comes back first
    EXPECT_EQ(pairs, second_at);
    EXPECT_EQ(pairs->first, 0);
    EXPECT_EQ(pairs->next, nullptr);
    wspairreclist_free(&pairs);

    const int live_recs = foldpools_counts().live_ws_fold_recs;
    zwsfoldrec* recs = wsfoldrec_new();
    recs->tag = 101;
    recs->v[0] = 1.5f;
    recs->next = wsfoldrec_new();
    zwsfoldrec* const second_rec = recs->next;
    EXPECT_EQ(foldpools_counts().live_ws_fold_recs, live_recs + 2);
    wsfoldreclist_free(&recs);
    EXPECT_EQ(foldpools_counts().live_ws_fold_recs, live_recs);
    EXPECT_EQ(recs, nullptr);
    recs = wsfoldrec_new();   // the last one pushed comes back first, zeroed
    EXPECT_EQ(recs, second_rec);
    recs->next = wsfoldrec_new();
    EXPECT_EQ(recs->next->tag, 0);
    EXPECT_EQ(recs->next->v[0], 0.0f);
    EXPECT_EQ(recs->next->next, nullptr);
    wsfoldreclist_free(&recs);
}

// A face mesh, vertex-array record or side wall reached through two owners goes onto its free
// list once: the first release pushes it (1), the second finds it released (0).
TEST_F(Fold3dTest, GuardedRecordsReleasedThroughTwoOwnersLandOnce)
{
    zfacemesh* mesh = facemesh_new();
    mesh->points = static_cast<zcoord_tag*>(std::calloc(4, sizeof(zcoord_tag)));
    zfacemesh* owner2 = mesh;
    const int meshes_before = facemesh_pool_count();
    EXPECT_EQ(facemesh_free(&mesh), 1);
    EXPECT_EQ(facemesh_free(&owner2), 0);
    EXPECT_EQ(owner2, nullptr);
    EXPECT_EQ(facemesh_pool_count(), meshes_before + 1);

    zfacevertices* buffer = facevertices_new();
    buffer->positions = static_cast<float*>(std::calloc(6, sizeof(float)));
    zfacevertices* buffer2 = buffer;
    const int buffers_before = facevertices_pool_count();
    EXPECT_EQ(facevertices_free(&buffer), 1);
    EXPECT_EQ(facevertices_free(&buffer2), 0);
    EXPECT_EQ(buffer2, nullptr);
    EXPECT_EQ(facevertices_pool_count(), buffers_before + 1);
    buffer = facevertices_new();
    EXPECT_EQ(buffer->released, 0);
    EXPECT_EQ(buffer->positions, nullptr);
    EXPECT_EQ(facevertices_pool_count(), buffers_before);
    EXPECT_EQ(facevertices_free(&buffer), 1);

    zsidewall* wall = sidewall_new();
    zsidewall* wall2 = wall;
    const int walls_before = foldpools_counts().side_walls;
    EXPECT_EQ(sidewall_free(&wall), 1);
    EXPECT_EQ(sidewall_free(&wall2), 0);
    EXPECT_EQ(wall2, nullptr);
    EXPECT_EQ(foldpools_counts().side_walls, walls_before + 1);
    // The next allocation clears the guard again.
    wall = sidewall_new();
    EXPECT_EQ(wall->released, 0);
    EXPECT_EQ(sidewall_free(&wall), 1);
}

TEST_F(Fold3dTest, PurgeEmptiesOnlyDesignFaceAndFoldLists)
{
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    zfold* fo = fold_new();
    zgluearea* g = glue_area_new();
    zlinknode* n = linknode_new(nullptr, nullptr);
    zsidewall* w = sidewall_new();
    folddesign_free(&d);
    face_free(&f);
    fold_free(&fo);
    glue_area_free(&g);
    linknode_free(&n);
    sidewall_free(&w);
    const zfoldpoolcounts before = foldpools_counts();
    EXPECT_GT(before.designs, 0);
    EXPECT_GT(before.faces, 0);
    EXPECT_GT(before.folds, 0);
    foldpools_purge();
    const zfoldpoolcounts after = foldpools_counts();
    EXPECT_EQ(after.designs, 0);
    EXPECT_EQ(after.faces, 0);
    EXPECT_EQ(after.folds, 0);
    EXPECT_EQ(after.glue_areas, before.glue_areas);
    EXPECT_EQ(after.link_nodes, before.link_nodes);
    EXPECT_EQ(after.side_walls, before.side_walls);
    // Fresh records come from the heap, fully initialised.
    d = folddesign_new();
    EXPECT_EQ(d->base_face_number, -1);
    EXPECT_EQ(d->grain, 2);
    EXPECT_EQ(foldpools_counts().designs, 0);
    folddesign_free(&d);
    g = glue_area_new();
    EXPECT_EQ(foldpools_counts().glue_areas, before.glue_areas - 1);
    glue_area_free(&g);
}

TEST_F(Fold3dTest, DesignChainReleaseKeepsTheSectionsUnlessAsked)
{
    zitemtree* kept = add_design_section(1, 10);
    zfolddesign* d = folddesign_new();
    d->section = kept;
    folddesignlist_free(&d, 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(child(unfolded(), "D1"), kept);

    // With release_section 1 the tree goes; a free-standing one is used so
    // the workspace keeps no dangling child.
    zfolddesign* e = folddesign_new();
    e->section = itemtree_node_new();
    e->next = folddesign_new();
    folddesignlist_free(&e, 1);
    EXPECT_EQ(e, nullptr);
}

TEST_F(Fold3dTest, ConfigurationsAndPosesGoBackWithTheirCounts)
{
    const zfoldpoolcounts start = foldpools_counts();
    zfoldconfig* c = foldconfig_new();
    c->points = static_cast<zcoord3*>(std::calloc(3, sizeof(zcoord3)));
    c->npoints = 3;
    for (zfoldpose** chain : {&c->start_poses, &c->end_poses}) {
        for (int k = 0; k < 2; ++k) {
            zfoldpose* p = foldpose_new();
            p->designs = posedesign_new();
            p->folds = posefold_new();
            p->folds->next = posefold_new();
            p->faces = poseface_new();
            p->faces->next = poseface_new();
            p->next = *chain;
            *chain = p;
        }
    }
    EXPECT_EQ(foldpools_counts().live_configs, start.live_configs + 1);
    EXPECT_EQ(foldpools_counts().live_pose_folds, start.live_pose_folds + 8);
    doc_->fold->configs = c;
    doc_->fold->nconfigs = 1;
    doc_->fold->poses = foldpose_new();
    // The model's release takes both pose chains, the points and the config.
    foldmodel_release(doc_);
    const zfoldpoolcounts end = foldpools_counts();
    EXPECT_EQ(end.live_configs, start.live_configs);
    EXPECT_EQ(end.live_pose_designs, start.live_pose_designs);
    EXPECT_EQ(end.live_pose_folds, start.live_pose_folds);
    EXPECT_EQ(end.configs, start.configs + 1);
    EXPECT_EQ(end.poses, start.poses + 5);
    EXPECT_EQ(end.pose_folds, start.pose_folds + 8);

    // A pose released alone is cleared but stays with its holder.
    zfoldpose* p = foldpose_new();
    p->designs = posedesign_new();
    p->stored = 5;
    foldpose_free(p);
    EXPECT_EQ(p->designs, nullptr);
    EXPECT_EQ(p->stored, 0);
    foldpose_free_push(&p);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
