// Tests of the fold geometry services of the fold-model build: fold ends
// linked to near cut lines, and the largest group of faces kept.

#include "kernel/foldgeom/face_groups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class FaceGroupsTest : public Fold3dTest {};

class FoldEndLinkTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        folddesign_build_release(&design_);
        itemtree_free(&region_);
        Fold3dTest::TearDown();
    }
    // A 100 x 50 cut rectangle and a crease from (50, 0) up to 50 - gap.
    zfold* setup(float gap)
    {
        section_build(doc_, rect(0, 0, 100, 50), 0, &region_);
        design_ = folddesign_new();
        return add_fold(50, 0, 50, 50 - gap);
    }
    zfold* add_fold(float x0, float y0, float x1, float y1)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x0, y0, x1, y1, 2);
        f->dir = {x1 - x0, y1 - y0};
        fold_set_ends(f);
        fold_append(f, &design_->folds);
        return f;
    }
    // The region's lines numbered after `after`.
    zitem* links(int after)
    {
        zitem* all = section_curve_list(region_);
        zitem* out = nullptr;
        while (all) {
            zitem* it = all;
            all = it->link;
            it->link = nullptr;
            if (it->line > after)
                itemlist_append(&out, it);
            else
                item_free(&it);
        }
        return out;
    }
    zitemtree* region_ = nullptr;
    zfolddesign* design_ = nullptr;
};

TEST_F(FoldEndLinkTest, FoldEndsShortOfACutGetALink)
{
    // A crease ending 1.5, 2.5 or 0.004 below the top cut line; its lower
    // end lies on the bottom cut line and gets nothing.
    struct zcase {
        float gap;
        bool linked;
    };
    for (zcase c : {zcase{1.5f, true}, zcase{2.5f, false}, zcase{0.004f, false}}) {
        TearDown();
        SetUp();
        setup(c.gap);
        const int before = itemtree_last_line(region_);
        fold_ends_link(doc_, region_, design_);
        zitem* got = links(before);
        if (!c.linked) {
            EXPECT_EQ(got, nullptr) << c.gap;
            continue;
        }
        ASSERT_EQ(itemlist_count(got), 1) << c.gap;
        EXPECT_EQ(got->kind, TLINE);
        EXPECT_EQ(got->type, 1);
        EXPECT_EQ(got->pointage, 29999);
        EXPECT_EQ(got->line, before + 1);
        EXPECT_LE(item_as_line(got)->seg.radius, 0.0f);
        EXPECT_NEAR(item_length(got), c.gap, 1e-4);
        EXPECT_NEAR(item_start_point_val(got).y, 50 - c.gap, 1e-4);
        EXPECT_NEAR(item_end_point_val(got).x, 50.0f, 1e-4);
        EXPECT_NEAR(item_end_point_val(got).y, 50.0f, 1e-4);
        itemlist_free(&got);
    }
}

TEST_F(FoldEndLinkTest, NoLinkWhereAnotherFoldCarriesTheEndOnOrTheLinesRunOut)
{
    // A second crease leaving the end at 48.5 straight on (the first stops
    // there) takes the end over; one leaving it square does not.
    for (bool straight_on : {true, false}) {
        TearDown();
        SetUp();
        setup(1.5f);
        if (straight_on)
            add_fold(50, 48.5f, 50, 49);
        else
            add_fold(50, 48.5f, 40, 48.5f);
        zfold* first = design_->folds;
        const int before = itemtree_last_line(region_);
        EXPECT_EQ(fold_end_link(doc_, region_, design_, first, first->end2, first->end1), !straight_on);
        EXPECT_EQ(itemtree_last_line(region_) > before, !straight_on);
    }
    // A region numbered up to the last line takes no more links.
    TearDown();
    SetUp();
    zfold* f = setup(1.5f);
    zitem* last = line_item(0, 0, 100, 0);
    last->line = 30000;
    itemtree_insert_item(doc_, &last, region_);
    EXPECT_FALSE(fold_end_link(doc_, region_, design_, f, f->end2, f->end1));
    EXPECT_EQ(itemtree_last_line(region_), 30000);
}

// Worked by hand: a crease from (58.8, 20) up to (58.8, 40) beside a lone
// type-261 cut from (60, 40) to (80, 40): the foot falls before that cut's
// start, so the end's distance is the 1.2 to (60, 40), and the link runs
// there. A type-3 line 1 above the end is no cut and is passed over; the
// lower end lies 20 from every cut and gets nothing.
TEST_F(FoldEndLinkTest, FootBeyondTheEndOfAType261CutWorkedByHand)
{
    section_build(doc_, rect(0, 0, 100, 50), 0, &region_);
    design_ = folddesign_new();
    for (zitem* it : {line_item(60, 40, 80, 40, 261), line_item(40, 41, 70, 41, 3)})
        itemtree_insert_item(doc_, &it, region_);
    add_fold(58.8f, 20, 58.8f, 40);
    const int before = itemtree_last_line(region_);
    fold_ends_link(doc_, region_, design_);
    zitem* got = links(before);
    ASSERT_EQ(itemlist_count(got), 1);
    EXPECT_EQ(got->type, 1);
    EXPECT_EQ(got->pointage, 29999);
    EXPECT_EQ(got->line, before + 1);
    EXPECT_NEAR(item_length(got), 1.2f, 1e-4);
    EXPECT_NEAR(item_start_point_val(got).x, 58.8f, 1e-4);
    EXPECT_NEAR(item_start_point_val(got).y, 40.0f, 1e-4);
    EXPECT_NEAR(item_end_point_val(got).x, 60.0f, 1e-4);
    EXPECT_NEAR(item_end_point_val(got).y, 40.0f, 1e-4);
    itemlist_free(&got);
}

// Worked by hand: a crease from (50, 0) up to (50, 48.5) under a slanted
// cut from (40, 48) to (60, 52) that crosses the top cut at (50, 50). The
// slanted cut is nearer than the top one (1.5): the foot is (50, 50) +
// t u with u = (20, 4) / |(20, 4)| and t = (0, -1.5) . u = -0.29417, so
// (49.71154, 49.94231), 1.47087 away. A second fold leaving the end 10
// degrees off straight on (|cos| 0.985 > 0.98) carries the end on; one 12
// degrees off (|cos| 0.978) does not.
TEST_F(FoldEndLinkTest, NearestFootOnASlantedCutAndTheDirectionLimit)
{
    struct Case {
        float off_degrees;   // second fold's angle off straight on; 0 none
        bool linked;
    };
    for (Case c : {Case{0, true}, Case{10, false}, Case{12, true}}) {
        TearDown();
        SetUp();
        section_build(doc_, rect(0, 0, 100, 50), 0, &region_);
        design_ = folddesign_new();
        zitem* slant = line_item(40, 48, 60, 52, 1);
        itemtree_insert_item(doc_, &slant, region_);
        zfold* f = add_fold(50, 0, 50, 48.5f);
        if (c.off_degrees > 0) {
            const double a = c.off_degrees * 3.14159265358979 / 180.0;
            add_fold(50, 48.5f, static_cast<float>(50 + std::sin(a)), static_cast<float>(48.5 + std::cos(a)));
        }
        const int before = itemtree_last_line(region_);
        EXPECT_EQ(fold_end_link(doc_, region_, design_, f, f->end2, f->end1), c.linked) << c.off_degrees;
        zitem* got = links(before);
        if (!c.linked) {
            EXPECT_EQ(got, nullptr) << c.off_degrees;
            continue;
        }
        ASSERT_EQ(itemlist_count(got), 1) << c.off_degrees;
        EXPECT_NEAR(item_length(got), 1.47087f, 1e-3);
        EXPECT_NEAR(item_end_point_val(got).x, 49.71154f, 1e-3);
        EXPECT_NEAR(item_end_point_val(got).y, 49.94231f, 1e-3);
        itemlist_free(&got);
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

namespace {

class FaceGroupsCasesTest : public Fold3dTest {
protected:
    // Builds faces at x = 30 k of the given widths, 10 high.
    static zfolddesign* faces_of(std::initializer_list<float> widths, std::vector<zface*>* f)
    {
        zfolddesign* d = folddesign_new();
        int k = 0;
        for (float w : widths) {
            zface* g = face_new();
            g->outline = rect(30.0f * k++, 0, w, 10);
            face_append(g, &d->faces);
            f->push_back(g);
        }
        return d;
    }
    static zfold* join(zfolddesign* d, zface* a, zface* b)
    {
        zfold* j = fold_new();
        j->face1 = a;
        j->face2 = b;
        fold_append(j, &d->folds);
        return j;
    }
};

// A one-sided fold of a face that goes goes with it; the two-sided fold of
// the winning group stays.
TEST_F(FaceGroupsCasesTest, OneSidedFoldOfALostFaceGoes)
{
    std::vector<zface*> f;
    zfolddesign* d = faces_of({10, 10, 10}, &f);
    join(d, f[0], nullptr);
    zfold* kept = join(d, f[1], f[2]);
    faces_keep_largest_group(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 2);
    EXPECT_EQ(d->faces, f[1]);
    EXPECT_EQ(d->folds, kept);
    EXPECT_EQ(d->nfolds, 1);
    folddesign_build_release(&d);
}

// Equal sums: the first group wins; the later of two joined groups merges
// into the earlier one.
TEST_F(FaceGroupsCasesTest, TieGoesToTheFirstGroup)
{
    std::vector<zface*> f;
    zfolddesign* d = faces_of({10, 20, 10, 10}, &f);
    join(d, f[2], f[0]);  // group {0, 2}: 200
    // f1 alone: 200; f3 alone: 100.
    faces_keep_largest_group(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 2);
    EXPECT_EQ(d->faces, f[0]);
    EXPECT_EQ(d->faces->next, f[2]);
    folddesign_build_release(&d);
}

// The face total is refreshed before anything else, also for a design of
// one face.
TEST_F(FaceGroupsCasesTest, FaceTotalRefreshedFirst)
{
    std::vector<zface*> f;
    zfolddesign* d = faces_of({10}, &f);
    d->nfaces = 0;
    faces_keep_largest_group(d);
    EXPECT_EQ(d->nfaces, 1);
    folddesign_build_release(&d);
    f.clear();
    d = faces_of({10, 20}, &f);  // two groups: the larger (f1) stays
    d->nfaces = 7;
    faces_keep_largest_group(d);
    EXPECT_EQ(d->faces, f[1]);
    EXPECT_EQ(d->faces->next, nullptr);
    folddesign_build_release(&d);
}

}  // namespace
