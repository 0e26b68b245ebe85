// Tests of the bend lines of curved faces: lines from strip rulings and from
// the main lines of a kind-4 face, their clipping, respacing and tidying, the
// bend-line step and the simple fold layout.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bend_lines.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

struct zlinespec {
    float x0, y0, x1, y1;
};

class BendLinesTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        face_ = face_new();
        design_->faces = face_;
    }
    void TearDown() override
    {
        itemlist_free(&lines_);
        itemlist_free(&inner_);
        foldgrouplist_free(&design_->fold_groups);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        facelist_free(&design_->faces);
        folddesign_free(&design_);
        Fold3dTest::TearDown();
    }
    zcurvedface* curved(int nstrips)
    {
        if (!face_->curved)
            face_->curved = curvedface_new();
        face_->curved->nstrips = nstrips;
        return face_->curved;
    }
    // Rulings of the strip from the segments.
    static void rulings(zcurvedstrip* strip, const std::vector<zlinespec>& v)
    {
        strip->nrulings = static_cast<int32_t>(v.size());
        strip->rulings = static_cast<zruling*>(std::calloc(v.size(), sizeof(zruling)));
        for (size_t i = 0; i < v.size(); ++i) {
            const zcoord_tag a = {v[i].x0, v[i].y0};
            const zcoord_tag b = {v[i].x1, v[i].y1};
            seg_set_line(&strip->rulings[i].line, &a, &b);
        }
    }
    zfold* fold(float x0, float y0, float x1, float y1, int type = 2)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x0, y0, x1, y1, type);
        f->face1 = face_;
        f->end1 = {x0, y0};
        f->end2 = {x1, y1};
        f->mid = {(x0 + x1) / 2, (y0 + y1) / 2};
        const float len = std::hypot(x1 - x0, y1 - y0);
        f->dir = {(x1 - x0) / len, (y1 - y0) / len};
        f->next = design_->folds;
        design_->folds = f;
        return f;
    }
    void slots(const std::vector<zfold*>& folds)
    {
        zcurvedface* c = face_->curved;
        c->nslots = static_cast<int32_t>(folds.size());
        c->slots = static_cast<zfold**>(std::calloc(folds.size() + 1, sizeof(zfold*)));
        for (size_t i = 0; i < folds.size(); ++i)
            c->slots[i] = folds[i];
    }
    static zitem* lines(const std::vector<zlinespec>& v)
    {
        zitem* list = nullptr;
        for (const zlinespec& s : v)
            itemlist_append(&list, item_new_line_xy(s.x0, s.y0, s.x1, s.y1));
        return list;
    }
    static std::vector<zlinespec> specs(const zitem* list)
    {
        std::vector<zlinespec> v;
        for (const zitem* it = list; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            const zcoord_tag e = item_end_point_val(it);
            v.push_back({s.x, s.y, e.x, e.y});
        }
        return v;
    }
    static void expect_line(const zlinespec& got, const zlinespec& want)
    {
        EXPECT_NEAR(got.x0, want.x0, 1e-3);
        EXPECT_NEAR(got.y0, want.y0, 1e-3);
        EXPECT_NEAR(got.x1, want.x1, 1e-3);
        EXPECT_NEAR(got.y1, want.y1, 1e-3);
    }

    zfolddesign* design_ = nullptr;
    zface* face_ = nullptr;
    zitem* lines_ = nullptr;
    zitem* inner_ = nullptr;
};

TEST_F(BendLinesTest, EveryRulingBecomesALineOnceWithItsStripEdgesMarked)
{
    zcurvedface* c = curved(2);
    zfold* partner = fold(0, 10, 10, 10);
    rulings(&c->strips[0], {{0, 0, 0, 10}, {1, 0, 1, 10}, {2, 0, 2, 10}});
    rulings(&c->strips[1], {{2, 0, 2, 10}, {3, 0, 3, 10}, {4, 0, 4, 10}});
    c->strips[0].fold2 = c->strips[1].fold2 = partner;
    lines_ = face_bend_lines(design_, face_, nullptr);
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 5u);  // the shared ruling at x = 2 comes once
    const float xs[] = {0, 1, 2, 3, 4};
    const int pointage[] = {1, 0, 1, 0, 1};
    int i = 0;
    for (const zitem* it = lines_; it; it = it->link, ++i) {
        expect_line(got[static_cast<size_t>(i)], {xs[i], 0, xs[i], 10});
        EXPECT_EQ(it->pointage, pointage[i]);
        EXPECT_EQ(it->type, 14);
    }
}

TEST_F(BendLinesTest, TearAwayStripKeepsSixRulings)
{
    zcurvedface* c = curved(1);
    c->strips[0].fold2 = fold(0, 10, 10, 10);
    std::vector<zlinespec> nine;
    for (int k = 0; k < 9; ++k)
        nine.push_back({static_cast<float>(k), 0, static_cast<float>(k), 10});
    rulings(&c->strips[0], nine);
    for (const int tear : {0, 1}) {
        design_->tear_set = static_cast<int16_t>(tear);
        itemlist_free(&lines_);
        lines_ = face_bend_lines(design_, face_, nullptr);
        EXPECT_EQ(itemlist_count(lines_), tear ? 6 : 9);
        EXPECT_EQ(c->strips[0].nrulings, tear ? 6 : 9);
    }
}

// With a split strip a ruling is kept when its middle lies in its own strip,
// dropped when it lies in another strip, and otherwise kept only when more
// than 0.5 of it lies inside its strip.
TEST_F(BendLinesTest, SplitStripsKeepOnlyTheirOwnRulings)
{
    zcurvedface* c = curved(2);
    c->strips[0].items = rect(0, 0, 10, 10);
    c->strips[1].items = rect(10, 0, 10, 10);
    c->strips[0].split = 1;
    zfold* partner = fold(0, 10, 20, 10);
    c->strips[0].fold2 = c->strips[1].fold2 = partner;
    struct row {
        zlinespec ruling;
        bool kept;
    };
    const row rows[] = {
        {{5, 0, 5, 10}, true},         // inside its strip
        {{12, 0, 12, 10}, false},      // middle in the other strip
        {{9, 4, 9, -16}, true},        // middle outside both, 4 inside its strip
        {{9.8f, 0.3f, 9.8f, -30}, false},  // middle outside both, 0.3 inside its strip
    };
    for (const row& r : rows) {
        std::free(c->strips[0].rulings);
        // The ruling sits between two edge rulings that every case keeps.
        rulings(&c->strips[0], {{1, 0, 1, 10}, r.ruling, {2, 0, 2, 10}});
        itemlist_free(&lines_);
        lines_ = face_bend_lines(design_, face_, nullptr);
        EXPECT_EQ(itemlist_count(lines_), r.kept ? 3 : 2) << r.ruling.x0;
    }
}

TEST_F(BendLinesTest, LinesEndAtTheirFarthestCrossingOrFiveFromTheirStart)
{
    inner_ = rect(0, 0, 10, 10);
    lines_ = lines({{5, -2, 5, 30}, {20, 0, 20, 30}, {2, 5, 30, 5}});
    bend_lines_clip_to_outline(inner_, lines_);
    const std::vector<zlinespec> got = specs(lines_);
    expect_line(got[0], {5, -2, 5, 10});   // crosses at y = 0 and y = 10: the farther
    expect_line(got[1], {20, 0, 20, 5});   // meets nothing
    expect_line(got[2], {2, 5, 10, 5});
}

TEST_F(BendLinesTest, RespacingDropsAShortFirstLineAndSpacesNewOnes)
{
    float step = 2.0f;
    lines_ = lines({{0, 0, 0, 3}, {2, 0, 2, 6}, {4, 0, 4, 6}, {6, 0, 6, 6}});
    ASSERT_TRUE(bend_lines_respace(design_, nullptr, 2, &step, &lines_));
    // First 2..6 (x), last 6: e + f = 12 gives count 3 and two lines at
    // heights 2 and 4, lengthened by 12 at both ends.
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[0], {-10, 2, 18, 2});
    expect_line(got[1], {-10, 4, 18, 4});
    EXPECT_NEAR(step, 4.0f / 2.0f, 1e-5);
}

TEST_F(BendLinesTest, RespacingStepComesFromTheShortestNewLine)
{
    // e + f = 20 with step 2: count 5, four new lines 7.5 long; four lines
    // before give the step 7.5 / 3.
    float step = 2.0f;
    lines_ = lines({{0, 0, 0, 10}, {2.5f, 0, 2.5f, 10}, {5, 0, 5, 10}, {7.5f, 0, 7.5f, 10}});
    ASSERT_TRUE(bend_lines_respace(design_, nullptr, 2, &step, &lines_));
    EXPECT_EQ(itemlist_count(lines_), 4);
    EXPECT_NEAR(step, 2.5f, 1e-5);
}

TEST_F(BendLinesTest, RespacingCases)
{
    struct row {
        const char* name;
        int lines;
        int tear_set;
        bool groups;
        bool respaced;
        float step;
    };
    // Six lines 10 long at step 10 ask for count 2: a design with fold
    // groups keeps them unless it is a tear-away design. One line leaves the
    // step as it was.
    const row rows[] = {
        {"grouped", 6, 0, true, false, 10.0f},
        {"tear-away", 6, 1, true, true, 0.0f},
        {"no groups", 6, 0, false, true, 0.0f},
        {"one line", 1, 0, false, true, 10.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        design_->tear_set = static_cast<int16_t>(r.tear_set);
        foldgrouplist_free(&design_->fold_groups);
        if (r.groups)
            foldgroup_new(design_, nullptr, 0, nullptr, nullptr, 0, 0);
        itemlist_free(&lines_);
        std::vector<zlinespec> v;
        for (int k = 0; k < r.lines; ++k)
            v.push_back({static_cast<float>(2 * k), 0, static_cast<float>(2 * k), 10});
        lines_ = lines(v);
        float step = 10.0f;
        EXPECT_EQ(bend_lines_respace(design_, nullptr, 2, &step, &lines_), r.respaced);
        if (r.respaced && r.lines > 1) {
            EXPECT_NEAR(step, 10.0f / static_cast<float>(r.lines - 1), 1e-5);  // new lines 10 long
        } else {
            EXPECT_EQ(step, r.step);
        }
        if (!r.respaced) {
            EXPECT_EQ(itemlist_count(lines_), r.lines);
        }
    }
}

TEST_F(BendLinesTest, TidyDropsBorderLinesInTurnSnapsAndDropsShortOnes)
{
    inner_ = rect(0, 0, 20, 10);
    lines_ = lines({
        {0.08f, 1, 0.08f, 9},        // first, middle 0.08 from the border: goes
        {0.09f, 1, 0.09f, 9},        // then first in turn: goes too
        {5, 0.2f, 5, 9.8f},          // ends at the nearest border points
        {19.8f, 0.1f, 0.3f, 9.9f},   // ends snapped to the corners within 0.7
        {0.5f, 5, 0.5f, 6},          // border points 1 apart: goes
    });
    bend_lines_tidy(inner_, 0.7f, &lines_);
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[0], {5, 0, 5, 10});
    expect_line(got[1], {20, 0, 0, 10});
}

TEST_F(BendLinesTest, TidyAddsALineAtAJointOfLikeFoldItems)
{
    // The bottom edge is two crease items meeting at (10, 0); a line at
    // the start of the first is copied to the joint.
    inner_ = nullptr;
    itemlist_append(&inner_, line_item(0, 0, 10, 0, 2));
    itemlist_append(&inner_, line_item(10, 0, 20, 0, 2));
    itemlist_append(&inner_, line_item(20, 0, 20, 10, 1));
    itemlist_append(&inner_, line_item(20, 10, 0, 10, 1));
    itemlist_append(&inner_, line_item(0, 10, 0, 0, 1));
    lines_ = lines({{4, 0, 4, 10}, {0.02f, 0, 0.02f, 10}, {16, 0, 16, 10}});
    // The middle line is not first or last; it lies at the start of the
    // first crease item and is the model of the new line.
    bend_lines_tidy(inner_, 0.7f, &lines_);
    bool joint = false;
    for (const zlinespec& s : specs(lines_))
        joint = joint || (std::fabs(s.x0 - 10) < 1e-3 && std::fabs(s.x1 - 10) < 1e-3);
    EXPECT_TRUE(joint);
}

TEST_F(BendLinesTest, FindNearPointTakesEitherEndWithin003)
{
    lines_ = lines({{0, 0, 5, 0}, {10, 0, 10, 5}});
    EXPECT_EQ(lines_find_near_point(lines_, {0.02f, 0}), lines_);
    EXPECT_EQ(lines_find_near_point(lines_, {10, 5.029f}), lines_->link);
    EXPECT_EQ(lines_find_near_point(lines_, {0.031f, 0}), nullptr);
}

TEST_F(BendLinesTest, SimpleLayoutGroupsFoldsOnStraightLines)
{
    face_->outline = rect(0, -10, 40, 30);
    struct row {
        const char* name;
        std::vector<zlinespec> folds;
        float caliper;
        bool ok;
        int groups;
    };
    const row rows[] = {
        {"three on one line", {{0, 0, 5, 0}, {10, 0, 15, 0}, {20, 0, 25, 0}}, 0.0f, false, 1},
        {"two on each of two lines", {{0, 0, 5, 0}, {10, 0, 15, 0}, {0, 10, 5, 10}, {10, 10, 15, 10}}, 0.0f, true, 2},
        {"ends 1.2 apart", {{0, 0, 5, 0}, {6.2f, 0, 10, 0}}, 0.0f, false, 1},
        {"ends 1.6 apart", {{0, 0, 5, 0}, {6.6f, 0, 10, 0}}, 0.0f, true, 1},
        {"ends 1.6 apart, caliper 0.5", {{0, 0, 5, 0}, {6.6f, 0, 10, 0}}, 0.5f, false, 1},
        {"three directions", {{0, 0, 5, 0}, {0, 10, 0, 15}, {10, 10, 15, 15}}, 0.0f, false, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        foldlist_free(&design_->folds);
        std::vector<zfold*> v;
        for (const zlinespec& s : r.folds)
            v.push_back(fold(s.x0, s.y0, s.x1, s.y1));
        design_->caliper = r.caliper;
        zfoldlayout layout{};
        EXPECT_EQ(face_folds_simple_layout(design_, face_, v.data(), static_cast<int>(v.size()), &layout), r.ok);
        EXPECT_EQ(layout.ngroups, r.groups);
        EXPECT_EQ(layout.groups[0], v[0]);
    }
}

TEST_F(BendLinesTest, SimpleLayoutFailsOnANarrowFaceAndLeavesOneFoldUntouched)
{
    zfold* f = fold(0, 0, 10, 0);
    zfoldlayout layout{};
    face_->outline = rect(0, 0, 10, 1);  // twice the area over the length: 20/22
    EXPECT_FALSE(face_folds_simple_layout(nullptr, face_, &f, 1, &layout));
    itemlist_free(&face_->outline);
    face_->outline = rect(0, 0, 10, 5);
    EXPECT_TRUE(face_folds_simple_layout(nullptr, face_, &f, 1, &layout));
    EXPECT_EQ(layout.ngroups, 0);
}

TEST_F(BendLinesTest, SimpleFaceStepFromTheDistanceOfItsFolds)
{
    struct row {
        float width;   // distance between the two folds, or the outline's height
        int nfolds;
        float step;
    };
    const row rows[] = {
        {10, 2, 10.0f / 9}, {4, 2, 4.0f / 7},
        {10, 1, 10.0f / 9},   // one slot: the outline's largest offset from its line
        {10, 0, 60.0f},       // none: no measure
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.nfolds);
        face_curved_free(face_);
        zcurvedface* c = curved(1);
        c->simple = 1;
        itemlist_free(&face_->outline);
        face_->outline = rect(0, 0, 20, r.width);
        foldlist_free(&design_->folds);
        std::vector<zfold*> v;
        if (r.nfolds >= 1)
            v.push_back(fold(0, 0, 20, 0));
        if (r.nfolds >= 2)
            v.push_back(fold(20, r.width, 0, r.width));
        slots(v);
        curved_face_step(design_, face_);
        EXPECT_NEAR(c->bend_line_step, r.step, 1e-5);
    }
}

TEST_F(BendLinesTest, BentFaceStepFromItsFoldPaths)
{
    struct row {
        const char* name;
        int type1;        // rule type of the first slot fold
        int nslots;
        int vertices;     // of the one path of each slot fold, 0 none
        float step;
    };
    // Each path runs 10 from start to end.
    const row rows[] = {
        {"paths", 2, 2, 5, 2.5f * 20 / 8},
        {"one pleat of two slots", 101, 2, 5, 2.5f * 20},
        {"no paths", 2, 2, 0, 60.0f},
        {"paths of one vertex", 2, 1, 1, 60.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        face_curved_free(face_);
        zcurvedface* c = curved(1);
        foldlist_free(&design_->folds);
        std::vector<zfold*> v;
        for (int k = 0; k < r.nslots; ++k) {
            zfold* f = fold(0, 10.0f * k, 10, 10.0f * k, k == 0 ? r.type1 : 2);
            if (r.vertices > 0) {
                f->mechanism = curvedfold_new();
                f->mechanism->path_count = 1;
                f->mechanism->path[0].start = f->end1;
                f->mechanism->path[0].end = f->end2;
                f->mechanism->path[0].count = r.vertices;
            }
            v.push_back(f);
        }
        slots(v);
        curved_face_step(design_, face_);
        EXPECT_NEAR(c->bend_line_step, r.step, 1e-4);
    }
}

TEST_F(BendLinesTest, BentFaceOfGlueMechanismFoldsStepsByTheMechanism)
{
    struct row {
        const char* name;
        int kind;       // of the mechanism
        int slot;       // of the first fold in arm 1 or corner 0, -1 in none
        int nslots;
        float step;
    };
    // Arm 1's standing panel is 30 long, corner 0's panel 20; each fold's
    // path of 5 vertices runs 10.
    const row rows[] = {
        {"two-arm, a fifth of the arm", 1, 5, 3, 0.2f * 30},
        {"two folds through slot 14, half the arm", 1, 14, 2, 0.5f * 30},
        {"tube, a quarter of the corner", 4, 2, 2, 0.25f * 20},
        {"in no mechanism, by the paths", 1, -1, 2, 2.5f * 20 / 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        face_curved_free(face_);
        zcurvedface* c = curved(1);
        foldlist_free(&design_->folds);
        mechanismlist_free(&design_->mechanisms);
        std::vector<zfold*> v;
        for (int k = 0; k < r.nslots; ++k) {
            zfold* f = fold(0, 10.0f * k, 10, 10.0f * k);
            f->mechanism = curvedfold_new();
            f->mechanism->path_count = 1;
            f->mechanism->path[0].start = f->end1;
            f->mechanism->path[0].end = f->end2;
            f->mechanism->path[0].count = 5;
            v.push_back(f);
        }
        slots(v);
        zmechanism* m = mechanism_new();
        m->kind = static_cast<int16_t>(r.kind);
        m->arms[0].arm_length = 30;
        m->corners[0].length = 20;
        if (r.slot >= 0 && r.kind > 3)
            m->corners[0].folds[r.slot] = v[0];
        else if (r.slot >= 0)
            m->arms[0].folds[r.slot] = v[0];
        design_->mechanisms = m;
        curved_face_step(design_, face_);
        EXPECT_NEAR(c->bend_line_step, r.step, 1e-5);
    }
    mechanismlist_free(&design_->mechanisms);
}

TEST_F(BendLinesTest, KindFourFacePairsTheItemsBothMainLinesHave)
{
    face_->kind = 4;
    face_->outline = rect(0, 0, 30, 10);
    inner_ = rect(0, 0, 30, 10);
    // Two main folds along the bottom and the top, their lines in three and
    // two items (the top one drawn backwards), each crossed by a kind-4 fold.
    zfold* bottom = fold(0, 0, 30, 0);
    bottom->fold_kind = 1;
    itemlist_append(&bottom->merged_line, line_item(0, 0, 10, 0, 2));
    itemlist_append(&bottom->merged_line, line_item(10, 0, 20, 0, 2));
    itemlist_append(&bottom->merged_line, line_item(20, 0, 30, 0, 2));
    zfold* top = fold(30, 10, 0, 10);
    top->fold_kind = 1;
    itemlist_append(&top->merged_line, line_item(30, 10, 20, 10, 2));
    itemlist_append(&top->merged_line, line_item(20, 10, 0, 10, 2));
    design_->fold_work = bottom;
    bottom->work_next = top;
    zfold* k1 = fold(5, 0, 15, 0);
    k1->fold_kind = 4;
    lines_ = kind4_face_bend_lines(design_, face_, inner_);
    EXPECT_EQ(lines_, nullptr);  // one kind-4 fold: no lines
    zfold* k2 = fold(15, 10, 5, 10);
    k2->fold_kind = 4;
    lines_ = kind4_face_bend_lines(design_, face_, inner_);
    // The first line (top, reversed by direction) is paired item by item
    // with the bottom line reversed to run the same way: its one inner joint
    // at x = 20 meets the bottom's joint there.
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].x0, 20, 1e-3);
    EXPECT_NEAR(got[0].x1, 20, 1e-3);
    EXPECT_NEAR(std::fabs(got[0].y1 - got[0].y0), 10, 1e-3);
}

// A first line whose middle lies within 0.1 of the inner polygon goes, the
// boundary included; one 0.11 away stays and is snapped to the border.
TEST_F(BendLinesTest, TidyDropsAFirstLineWithin01OfThePolygonBoundaryIncluded)
{
    struct row {
        float x;
        bool kept;
    };
    const row rows[] = {{0.1f, false}, {0.11f, true}, {0.08f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        itemlist_free(&inner_);
        itemlist_free(&lines_);
        inner_ = rect(0, 0, 20, 10);
        // The first line's ends lie outside, nearest to the bottom and the
        // top: a line that stays runs from border to border.
        lines_ = lines({{r.x, -1, r.x, 11}, {5, 0.2f, 5, 9.8f}, {10, 0.2f, 10, 9.8f}});
        bend_lines_tidy(inner_, 0.05f, &lines_);
        const std::vector<zlinespec> got = specs(lines_);
        ASSERT_EQ(got.size(), r.kept ? 3u : 2u);
        if (r.kept)
            expect_line(got[0], {r.x, 0, r.x, 10});
        expect_line(got[got.size() - 2], {5, 0, 5, 10});
    }
}

// With the run count 1 the inner polygon's vertices stretch the measures:
// F (0, 0)-(0, 4) and G (10, 0)-(10, 6) reach y = 8 on the polygon 10 x 8,
// so e = f = 8, count = int (16 / 2 / 2) = 4, three lines at y = 2, 4, 6
// clipped to the polygon, and the step 10 / (3 - 1) = 5.
TEST_F(BendLinesTest, RespacingReachesTheInnerPolygonForAFaceOfOneRun)
{
    float step = 2.0f;
    inner_ = rect(0, 0, 10, 8);
    lines_ = lines({{0, 0, 0, 4}, {5, 0, 5, 5}, {10, 0, 10, 6}});
    ASSERT_TRUE(bend_lines_respace(design_, inner_, 1, &step, &lines_));
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k)
        expect_line(got[static_cast<size_t>(k)], {0, 2.0f * (k + 1), 10, 2.0f * (k + 1)});
    EXPECT_NEAR(step, 5.0f, 1e-5);
}


// The inner polygon a half disc of radius 10 over the x axis: a line from
// (0, -2) upward crosses the base at 2 from its start and the arc at 12, so
// it ends at (0, 10).
TEST_F(BendLinesTest, LinesEndAtAnArcOfTheInnerPolygon)
{
    inner_ = line_item(-10, 0, 10, 0, 1);
    itemlist_append(&inner_, item_new_arc_radius(10, 0, -10, 0, 10));
    lines_ = lines({{0, -2, 0, 30}, {-20, 5, -20, 6}});
    bend_lines_clip_to_outline(inner_, lines_);
    const std::vector<zlinespec> got = specs(lines_);
    expect_line(got[0], {0, -2, 0, 10});
    expect_line(got[1], {-20, 5, -20, 10});   // meets nothing: 5 from its start
}

// A first or last ruling that repeats a line of an earlier strip, either
// way round, is left out; a middle ruling that repeats one is kept.
TEST_F(BendLinesTest, OnlyEdgeRulingsAreCheckedForRepeats)
{
    zcurvedface* c = curved(2);
    zfold* partner = fold(0, 10, 10, 10);
    rulings(&c->strips[0], {{0, 0, 0, 10}, {5, 0, 5, 10}, {10, 0, 10, 10}});
    rulings(&c->strips[1], {{10, 10, 10, 0}, {5, 0, 5, 10}, {12, 0, 12, 10}, {0, 10, 0, 0}});
    c->strips[0].fold2 = c->strips[1].fold2 = partner;
    lines_ = face_bend_lines(design_, face_, nullptr);
    const std::vector<zlinespec> got = specs(lines_);
    ASSERT_EQ(got.size(), 5u);
    const float xs[] = {0, 5, 10, 5, 12};
    const int pointage[] = {1, 0, 1, 0, 0};
    int i = 0;
    for (const zitem* it = lines_; it; it = it->link, ++i) {
        expect_line(got[static_cast<size_t>(i)], {xs[i], 0, xs[i], 10});
        EXPECT_EQ(it->pointage, pointage[i]) << i;
    }
}

// Four lines 10 long at step 3.3 ask for int (20 / 2 / 3.3) = 3 lines: with
// fold groups and 4 - 1 = 3 gaps already the lines stay; one step more
// (3.4, count 2) keeps them too, and a step of 2.4 (count 4) respaces.
TEST_F(BendLinesTest, RespacingKeepsGroupedLinesUpToTheCount)
{
    foldgroup_new(design_, nullptr, 0, nullptr, nullptr, 0, 0);
    for (float st : {3.3f, 3.4f, 2.4f}) {
        itemlist_free(&lines_);
        lines_ = lines({{0, 0, 0, 10}, {3, 0, 3, 10}, {6, 0, 6, 10}, {9, 0, 9, 10}});
        float step = st;
        const bool respaced = bend_lines_respace(design_, nullptr, 2, &step, &lines_);
        EXPECT_EQ(respaced, st < 3.0f) << st;
        EXPECT_EQ(itemlist_count(lines_), st < 3.0f ? 3 : 4) << st;
        if (respaced) {
            // New lines from (0, 2.5 k) to (9, 2.5 k), k = 1 .. 3: each 9
            // long before its ends are drawn out, so the step is 9 / 3.
            EXPECT_NEAR(step, 3.0f, 1e-4);
        }
    }
}

}  // namespace
