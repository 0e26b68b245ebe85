// Tests of the hinges made again: the hinge data of straight, bent and
// detouring lines, members of a collinear set brought to their main fold's
// bend density, and the pose set back around the base face.

#include "kernel/fold3d/fold_hinges.h"

#include <cstdlib>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FoldHingesTest : public Fold3dTest {
protected:
    static void bend_of(zfold* f, float x0, float x1, int32_t segments)
    {
        f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
        f->bend->nprofiles = 1;
        f->bend->profiles = static_cast<zbendprofile*>(std::calloc(1, sizeof(zbendprofile)));
        f->bend->profiles[0].start = {x0, 0};
        f->bend->profiles[0].end = {x1, 0};
        f->bend->profiles[0].segments = segments;
    }
};

TEST_F(FoldHingesTest, HingeDataFromTheLine)
{
    struct zcase {
        const char* what;
        float bump;        // height of the line's middle point above the chord (0 to 10)
        float mid_x, mid_y;
    };
    // The line runs (0, 0) - (5, bump) - (10, 0): with a bump of 0.5 it is
    // 0.05 longer than its chord (bent: mid at half its length, on the bump);
    // with 3 it is 1.66 longer (a detour: mid half way between the ends).
    const zcase cases[] = {{"straight", 0, 5, 0}, {"bent", 0.5f, 5, 0.5f}, {"detour", 3, 5, 0}};
    for (const zcase& c : cases) {
        FoldDesignBuilder b;
        zface* a = b.face(0, -10, 10, 10);
        zface* e = b.face(0, 0, 10, 10);
        zfold* f = b.fold(a, e, 0, 0, 5, c.bump);
        f->line_item->link = FoldDesignBuilder::line(5, c.bump, 10, 0, 2);
        f->end2 = {1, 1};
        fold_hinge_refresh(f);
        EXPECT_NEAR(f->end2.x, 10, 1e-5) << c.what;
        EXPECT_NEAR(f->dir.x, 1, 1e-5) << c.what;
        EXPECT_NEAR(f->mid.x, c.mid_x, 1e-4) << c.what;
        EXPECT_NEAR(f->mid.y, c.mid_y, 1e-4) << c.what;
    }
}

TEST_F(FoldHingesTest, OutlineAlongTheFoldTakesTheLinesTypes)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 10, 20);
    zface* c = b.face(10, 0, 10, 20);
    zfold* f = b.fold(a, c, 10, 0, 10, 10, 3);
    f->line_item->link = FoldDesignBuilder::line(10, 10, 10, 20, 5);
    // Face c's left edge in two pieces like the line, the first handed over.
    zitem* left = c->outline->link->link->link;
    zitem* tail = FoldDesignBuilder::line(10, 10, 10, 0, 1);
    item_as_line(left)->seg.end = {10, 10};
    item_as_line(left)->seg.length = 10;
    left->link = tail;
    zitem* right_of_a = a->outline->link;
    zitem* handed[1] = {tail};
    fold_hinge_build(doc_, b.d, handed, 1, f);
    EXPECT_EQ(tail->type, 3);
    EXPECT_EQ(left->type, 1) << "not handed over";
    EXPECT_EQ(right_of_a->type, 1) << "not handed over";
    fold_hinge_build(doc_, b.d, nullptr, 0, f);
    EXPECT_EQ(left->type, 5);
    EXPECT_NE(right_of_a->type, 1) << "a's right edge lies on the line";
    EXPECT_EQ(a->outline->type, 1) << "the bottom edge is off the line";
}

TEST_F(FoldHingesTest, FarEdgeAcrossABendBandTakesTheBandsType)
{
    // The faces stand 0.5 apart; the line is the left face's edge at x = 10,
    // the right face's edge at x = 10.5 is a fold-type side of the band loop.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 10, 20);
    zface* c = b.face(10.5f, 0, 10, 20);
    zfold* f = b.fold(a, c, 10, 0, 10, 20, 2);
    zloop* band = nullptr;
    loop_new(&band);
    itemlist_append(&band->items, FoldDesignBuilder::line(10, 0, 10.5f, 0, 1));
    itemlist_append(&band->items, FoldDesignBuilder::line(10.5f, 0, 10.5f, 20, 3));
    itemlist_append(&band->items, FoldDesignBuilder::line(10.5f, 20, 10, 20, 1));
    itemlist_append(&band->items, FoldDesignBuilder::line(10, 20, 10, 0, 2));
    f->loops_right = band;
    zitem* far = c->outline->link->link->link;    // x = 10.5
    fold_hinge_build(doc_, b.d, nullptr, 0, f);
    EXPECT_EQ(far->type, 3);
    EXPECT_EQ(c->outline->type, 1) << "the band's cross line is no fold side";
}

TEST_F(FoldHingesTest, MembersTakeTheMainFoldsDensity)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, -10, 40, 10);
    zface* c = b.face(0, 0, 40, 10);
    zfold* main = b.fold(a, c, 0, 0, 40, 0);
    zfold* member = b.fold(a, c, 10, 0, 30, 0);
    zfold* alone = b.fold(a, c, 0, 5, 40, 5);
    main->fold_kind = 1;
    main->merged_line = FoldDesignBuilder::line(0, 0, 40, 0, 2);
    member->fold_kind = 2;
    bend_of(main, 0, 40, 20);     // one segment every 2
    bend_of(member, 10, 30, 4);
    bend_of(alone, 0, 40, 4);
    EXPECT_TRUE(folddesign_bend_relax(b.d, 1));
    EXPECT_EQ(member->bend->profiles[0].segments, 10);
    EXPECT_EQ(alone->bend->profiles[0].segments, 4) << "kind 0 is nobody's member";
    EXPECT_FALSE(folddesign_bend_relax(b.d, 1)) << "settled";
    main->bend->profiles[0].segments = 400;
    EXPECT_TRUE(folddesign_bend_relax(b.d, 1));
    EXPECT_EQ(member->bend->profiles[0].segments, 60) << "at most 60";
}

TEST_F(FoldHingesTest, PoseResetKeepsTheBaseFaceFrame)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 10, 10);
    zface* c = b.face(10, 0, 10, 10);
    b.fold(a, c, 10, 0, 10, 10);
    foldmodel_design_append(doc_, b.d);
    b.d->base_face = a;
    reinterpret_cast<float*>(&a->frame)[9] = 5;
    reinterpret_cast<float*>(&c->frame)[9] = 7;
    doc_->fold->stop = 1;
    folddesign_pose_reset(doc_, b.d);
    EXPECT_EQ(reinterpret_cast<float*>(&c->frame)[9], 7) << "stopped: frames kept";
    doc_->fold->stop = 0;
    folddesign_pose_reset(doc_, b.d);
    EXPECT_EQ(reinterpret_cast<float*>(&a->frame)[9], 5);
    EXPECT_EQ(reinterpret_cast<float*>(&c->frame)[9], 0);
    foldmodel_design_detach(doc_, b.d);
}

}  // namespace
