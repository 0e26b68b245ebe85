// Tests of the 3D box of a run of folded designs and of the positional
// look-ups along the design and fold-order chains.

#include "kernel/foldgeom/design_extent.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

TEST(DesignExtent, NthDesignAndFoldInOrder)
{
    zfolddesign d[3]{};
    d[0].next = &d[1];
    d[1].next = &d[2];
    EXPECT_EQ(folddesign_nth(&d[0], 0), &d[0]);
    EXPECT_EQ(folddesign_nth(&d[0], 1), &d[0]);
    EXPECT_EQ(folddesign_nth(&d[0], 3), &d[2]);
    EXPECT_EQ(folddesign_nth(&d[0], 7), &d[2]);
    zfold f[2]{};
    f[0].work_next = &f[1];
    EXPECT_EQ(fold_nth_in_order(&f[0], 0), nullptr);
    EXPECT_EQ(fold_nth_in_order(&f[0], 2), &f[1]);
    EXPECT_EQ(fold_nth_in_order(&f[0], 3), nullptr);
}

class FacesBox3d : public Fold3dTest {
protected:
    // A design of one w by h face at (x, 0), lifted by z, caliper 1.
    zfolddesign* panel(float x, float w, float h, float z)
    {
        zfolddesign* d = folddesign_new();
        zface* f = face_new();
        section_build(doc_, rect(x, 0, w, h), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        f->frame.T.z = z;
        d->faces = f;
        d->caliper = 1;
        matrix3x4_identity(&d->frame);
        foldmodel_design_append(doc_, d);
        return d;
    }
    static void expect_box(const float* box, std::initializer_list<float> want)
    {
        int k = 0;
        for (float w : want) {
            EXPECT_NEAR(box[k], w, 1e-4f) << "value " << k;
            k++;
        }
    }
    void SetUp() override
    {
        Fold3dTest::SetUp();
        doc_->fold->show_thickness = 1;
    }
};

// Faces are measured by their mesh vertices, built on the way with the
// board's two layers, through their frames and the inverse view frame.
TEST_F(FacesBox3d, MeasuresFaceMeshesFromTheView)
{
    zfolddesign* a = panel(0, 100, 50, 0);
    zfolddesign* b = panel(200, 10, 10, 5);
    float box[6];
    EXPECT_TRUE(faces_bbox3d(doc_, a, b, false, nullptr, box));
    expect_box(box, {0, 0, -0.5f, 210, 50, 5.5f});
    ASSERT_NE(a->faces->vertices, nullptr);

    // Seen from a frame turned a quarter about z and moved by (10, 0, 0):
    // (x, y) there is (y, -(x - 10)).
    ztransform3d view;
    matrix3x4_identity(&view);
    view.X = {0, 1, 0};
    view.Y = {-1, 0, 0};
    view.T = {10, 0, 0};
    EXPECT_TRUE(faces_bbox3d(doc_, a, a, false, &view, box));
    expect_box(box, {0, -90, -0.5f, 50, 10, 0.5f});

    // A last design that is not in the run: measured to the chain's end.
    EXPECT_FALSE(faces_bbox3d(doc_, b, a, false, nullptr, box));
    expect_box(box, {200, 0, 4.5f, 210, 10, 5.5f});

    // No first design: all 0.
    box[0] = 7;
    EXPECT_FALSE(faces_bbox3d(doc_, nullptr, b, false, nullptr, box));
    expect_box(box, {0, 0, 0, 0, 0, 0});
}

// A hidden design is left out while another is shown; when all are hidden
// they are measured all the same and the model shows every design.
TEST_F(FacesBox3d, HiddenDesignsCountOnlyWhenNoneIsShown)
{
    zfolddesign* a = panel(0, 100, 50, 0);
    zfolddesign* b = panel(200, 10, 10, 0);
    b->invisible = 1;
    float box[6];
    faces_bbox3d(doc_, a, b, false, nullptr, box);
    expect_box(box, {0, 0, -0.5f, 100, 50, 0.5f});
    EXPECT_EQ(doc_->fold->show_all, 0);
    faces_bbox3d(doc_, a, b, true, nullptr, box);
    EXPECT_NEAR(box[3], 210, 1e-4f);

    a->invisible = 1;
    faces_bbox3d(doc_, a, b, false, nullptr, box);
    expect_box(box, {0, 0, -0.5f, 210, 50, 0.5f});
    EXPECT_EQ(doc_->fold->show_all, 1);
}

// A design with solids is measured by its first solid's meshes, in the
// design's frame, and its faces are not meshed.
TEST_F(FacesBox3d, DesignWithSolidsIsMeasuredByItsFirstSolid)
{
    zfolddesign* a = panel(0, 100, 50, 0);
    zsolid* s = solid_new();
    zsolid* other = solid_new();
    s->next = other;
    doc_->fold->objects = s;
    zsolidmesh* m = solidmesh_new();
    m->nvertices = 2;
    m->vertices = static_cast<float*>(std::malloc(6 * sizeof(float)));
    const float v[6] = {1, 2, 3, -4, 5, 6};
    std::copy(v, v + 6, m->vertices);
    s->meshes = m;
    zsolidmesh* far = solidmesh_new();
    far->nvertices = 1;
    far->vertices = static_cast<float*>(std::calloc(3, sizeof(float)));
    far->vertices[0] = 1000;
    other->meshes = far;
    a->solids = s;
    a->frame.T = {0, 0, 10};
    float box[6];
    EXPECT_TRUE(faces_bbox3d(doc_, a, a, false, nullptr, box));
    expect_box(box, {-4, 2, 13, 1, 5, 16});
    EXPECT_EQ(a->faces->vertices, nullptr);
}

// A run of three whose middle design alone is shown: only it is measured
// and the show-all flag stays clear. Seen from a frame turned a quarter
// about x and moved up by 5, world (x, y, z) is (x, z - 5, -y) there.
TEST_F(FacesBox3d, MiddleDesignShownSeenFromATurnedFrame)
{
    zfolddesign* a = panel(-300, 10, 10, 0);
    zfolddesign* b = panel(0, 100, 50, 0);
    zfolddesign* c = panel(300, 10, 10, 0);
    a->invisible = 1;
    c->invisible = 1;
    b->state_flag = 1;
    ztransform3d view;
    matrix3x4_identity(&view);
    view.Y = {0, 0, 1};
    view.Z = {0, -1, 0};
    view.T = {0, 0, 5};
    float box[6];
    EXPECT_TRUE(faces_bbox3d(doc_, a, c, false, &view, box));
    expect_box(box, {0, -5.5f, -50, 100, -4.5f, 0});
    EXPECT_EQ(doc_->fold->show_all, 0);
    // The faces of every design of the run, with solids or not, are linked
    // to their sections again.
    zitemtree* unfolded = section_find_child(doc_, doc_->root, "UNFOLDED");
    ASSERT_NE(unfolded, nullptr);
    zitemtree* face_sections[3];
    for (int n = 1; n <= 3; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", n);
        zitemtree* d = itemtree_node_new();
        section_name_insert(d, name, 10 * n, unfolded);
        face_sections[n - 1] = itemtree_node_new();
        section_name_insert(face_sections[n - 1], "FACE1", 10, d);
        zitem* line = item_new_line_xy(0, 0, float(n), 0);
        line->line = 1;
        itemtree_insert_item(doc_, &line, face_sections[n - 1]);
    }
    zsolid* s = solid_new();
    doc_->fold->objects = s;
    c->solids = s;
    for (zfolddesign* d : {a, b, c}) {
        d->faces->node = nullptr;
        d->section = nullptr;
    }
    faces_bbox3d(doc_, a, c, true, nullptr, box);
    EXPECT_EQ(a->faces->node, face_sections[0]);
    EXPECT_EQ(b->faces->node, face_sections[1]);
    EXPECT_EQ(c->faces->node, face_sections[2]);
}

}  // namespace
