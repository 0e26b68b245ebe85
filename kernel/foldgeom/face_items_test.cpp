// Tests of the routines that place items against faces, loops and folds.

#include "kernel/foldgeom/face_items.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_ops.h"

namespace {

class FaceItemsTest : public Fold3dTest {};

TEST_F(FaceItemsTest, FarthestPointSkipsTheGivenFace)
{
    zfolddesign* d = folddesign_new();
    zface* f[3];
    for (int k = 0; k < 3; k++) {
        f[k] = face_new();
        f[k]->outline = rect(20.0f * k, 0, 10, 10);
        face_append(f[k], &d->faces);
    }
    const zcoord_tag origin{0, 0};
    zcoord_tag out{-1, -1};
    EXPECT_EQ(face_farthest_point(d, nullptr, &origin, &out), f[2]);
    EXPECT_EQ(out.x, 50.0f);
    EXPECT_EQ(out.y, 10.0f);
    EXPECT_EQ(face_farthest_point(d, f[2], &origin, &out), f[1]);
    EXPECT_EQ(out.x, 30.0f);
    // Two corners equally far: the first found stays ((0, 10) ends the
    // third side, (0, 0) the fourth).
    const zcoord_tag right{70, 5};
    EXPECT_EQ(face_farthest_point(d, f[2], &right, &out), f[0]);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 10.0f);
    zfolddesign empty{};
    EXPECT_EQ(face_farthest_point(&empty, nullptr, &origin, &out), nullptr);
    for (zface* g = d->faces; g; g = g->next)
        itemlist_free(&g->outline);
    facelist_free(&d->faces);
    folddesign_free(&d);
}

}  // namespace
