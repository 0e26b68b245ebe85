// Tests of the fold geometry services of the fold-model build: fold ends
// linked to near cut lines, and the largest group of faces kept.

#include "kernel/foldgeom/face_groups.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/item_measure.h"

namespace {

class FaceGroupsTest : public Fold3dTest {};

TEST_F(FaceGroupsTest, FoldEndsShortOfACutGetALink)
{
    // A crease ending 1.5, 2.5 or 0.004 below the top cut line.
    struct zcase {
        float gap;
        bool linked;
    };
    for (zcase c : {zcase{1.5f, true}, zcase{2.5f, false}, zcase{0.004f, false}}) {
        zitem* items = rect(0, 0, 100, 50);
        zitemtree* region = nullptr;
        section_build(doc_, items, 0, &region);
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        f->line_item = line_item(50, 0, 50, 50 - c.gap, 2);
        f->dir = {0, 1};
        fold_set_ends(f);
        fold_append(f, &d->folds);
        const int before = itemtree_last_line(region);
        fold_ends_link(doc_, region, d);
        EXPECT_EQ(itemtree_last_line(region) > before, c.linked) << c.gap;
        folddesign_build_release(&d);
        itemtree_free(&region);
    }
}

TEST_F(FaceGroupsTest, LargestGroupOfFacesStays)
{
    zfolddesign* d = folddesign_new();
    zface* f[3];
    for (int k = 0; k < 3; k++) {
        f[k] = face_new();
        f[k]->outline = rect(30.0f * k, 0, k == 2 ? 40.0f : 10.0f, 10);
        face_tree_rebuild(doc_, f[k]);
        face_append(f[k], &d->faces);
    }
    // f0 and f1 joined by a fold (area 200); f2 alone (area 400) wins.
    zfold* j = fold_new();
    j->face1 = f[0];
    j->face2 = f[1];
    fold_append(j, &d->folds);
    faces_keep_largest_group(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 1);
    EXPECT_EQ(d->faces, f[2]);
    EXPECT_EQ(d->nfolds, 0);
    folddesign_build_release(&d);
}

}  // namespace
