// Tests of the face mesh record: a mesh reached through two faces is
// pushed on its free list once, with its arrays and outline freed (ASan
// reports a second free or a leak).

#include "kernel/fold3d/face_mesh.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"

TEST(FaceMesh, SharedMeshIsReleasedOnce)
{
    zfacemesh* m = facemesh_new();
    m->nflat = 3;
    m->points = static_cast<zcoord_tag*>(std::calloc(3, sizeof(zcoord_tag)));
    m->triangles = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
    m->band_strips = static_cast<zstrip*>(std::calloc(2, sizeof(zstrip)));
    item_new(&m->outline, TLINE);
    zface* a = face_new();
    zface* b = face_new();
    a->mesh = m;
    b->mesh = m;
    const int before = facemesh_pool_count();
    face_free(&a);
    EXPECT_EQ(facemesh_pool_count(), before + 1);
    face_free(&b);
    EXPECT_EQ(facemesh_pool_count(), before + 1);
    // Handed out again, the record is zeroed and may be released again.
    zfacemesh* again = facemesh_new();
    EXPECT_EQ(again->released, 0);
    EXPECT_EQ(again->points, nullptr);
    EXPECT_EQ(facemesh_free(&again), 1);
    EXPECT_EQ(again, nullptr);
}
