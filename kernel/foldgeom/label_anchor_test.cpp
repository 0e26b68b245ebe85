// Tests of the 3D anchor of a folded design's label.

#include "kernel/foldgeom/label_anchor.h"

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class LabelAnchor : public Fold3dTest {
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
    static void expect_anchor(const zlabelanchor& a, float x, float y, float z, const zfolddesign* d)
    {
        EXPECT_NEAR(a.x, x, 1e-3f);
        EXPECT_NEAR(a.y, y, 1e-3f);
        EXPECT_NEAR(a.z, z, 1e-3f);
        EXPECT_EQ(a.design, d);
    }
    void SetUp() override
    {
        Fold3dTest::SetUp();
        doc_->fold->show_thickness = 1;
    }
};

// The label stands over the middle of the box, 5 % of its height beyond the
// top or the bottom, at the box's front.
TEST_F(LabelAnchor, AboveOrBelowTheBox)
{
    zfolddesign* a = panel(0, 100, 50, 5);
    panel(200, 10, 80, 20);
    zlabelanchor an;
    design_label_anchor(doc_, a, 1, false, &an);
    expect_anchor(an, 50, 52.5f, 5.5f, a);
    design_label_anchor(doc_, a, 1, true, &an);
    expect_anchor(an, 50, -2.5f, 5.5f, a);
}

// A 40 x 20 panel lifted by 3: the label at x = 20, y = 1.05 x 20 = 21
// above or -0.05 x 20 = -1 below.
TEST_F(LabelAnchor, AnchorOfAPanelWorkedByHand)
{
    zfolddesign* a = panel(0, 40, 20, 3);
    zlabelanchor an;
    design_label_anchor(doc_, a, 1, false, &an);
    expect_anchor(an, 20, 21, 3.5f, a);
    design_label_anchor(doc_, a, 1, true, &an);
    expect_anchor(an, 20, -1, 3.5f, a);
}

// Mode 0 measures the design and the designs after it; other modes the
// design alone.
TEST_F(LabelAnchor, ModeZeroTakesTheRestOfTheChain)
{
    zfolddesign* a = panel(0, 100, 50, 0);
    zfolddesign* b = panel(200, 10, 80, 20);
    zlabelanchor an;
    design_label_anchor(doc_, a, 0, false, &an);
    expect_anchor(an, 105, 84, 20.5f, a);
    design_label_anchor(doc_, b, 0, true, &an);
    expect_anchor(an, 205, -4, 20.5f, b);
    design_label_anchor(doc_, a, 2, false, &an);
    expect_anchor(an, 50, 52.5f, 0.5f, a);
}

// Hidden designs count for an ordinary design; a design of a tear-away set
// leaves its hidden ones out.
TEST_F(LabelAnchor, HiddenDesignsCountOutsideTearAwaySets)
{
    zfolddesign* a = panel(0, 100, 50, 0);
    zfolddesign* b = panel(200, 10, 80, 0);
    b->invisible = 1;
    zlabelanchor an;
    design_label_anchor(doc_, a, 0, false, &an);
    expect_anchor(an, 105, 84, 0.5f, a);
    a->tear_set = 1;
    design_label_anchor(doc_, a, 0, false, &an);
    expect_anchor(an, 50, 52.5f, 0.5f, a);
}

// No design: the origin and no design. A design with nothing to measure
// keeps the origin instead of the empty box's far-off bounds.
TEST_F(LabelAnchor, NoDesignOrNothingToMeasure)
{
    zlabelanchor an{7, 7, 7, nullptr};
    design_label_anchor(doc_, nullptr, 0, false, &an);
    expect_anchor(an, 0, 0, 0, nullptr);
    zfolddesign* empty = folddesign_new();
    foldmodel_design_append(doc_, empty);
    design_label_anchor(doc_, empty, 1, true, &an);
    expect_anchor(an, 0, 0, 0, empty);
}

}  // namespace
