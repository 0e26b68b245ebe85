// Tests of the fold-model build: folds from creases, faces walked on both
// sides, the clean-up and the driver's statuses, on regions drawn here.

#include "kernel/fold3d/fold_build.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_inner_lines.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_prune.h"
#include "kernel/fold3d/glue_areas.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/textchain.h"
#include <algorithm>
#include "kernel/geom/chain.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/xform.h"

namespace {

class FoldBuildTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        folddesign_build_release(&design_);
        itemlist_free(&curved_);
        itemlist_free(&collected_);
        Fold3dTest::TearDown();
    }
    zitemtree* region(zitem* items)
    {
        zitemtree* r = nullptr;
        section_build(doc_, items, 0, &r);
        section_name_insert(r, "R", 500, doc_->root);
        return r;
    }
    int32_t build(zitemtree* r, zdoc_tag* ws = nullptr, int32_t mode = 0, uint8_t no_sections = 1)
    {
        design_ = folddesign_new();
        design_->design_no = 1;
        zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
        ztransform_tag t{0, 0, 1, 0, 0, 1};
        int16_t oc = 0, ic = 0;
        return fold_build_model(ws, doc_, 0, r, no_sections, type14_, nullptr, nullptr, design_, &t, mode, &gap, &oc,
                                &ic, &curved_, &collected_);
    }
    zitem* type14_ = nullptr;
    zfolddesign* design_ = nullptr;
    zitem* curved_ = nullptr;
    zitem* collected_ = nullptr;
};

zitem* with(zitem* list, zitem* more)
{
    itemlist_concat(more, &list);
    return list;
}

TEST_F(FoldBuildTest, RectangleWithOneCreaseGivesOneFoldAndTwoFaces)
{
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    EXPECT_EQ(design_->nfolds, 1);
    EXPECT_EQ(design_->nfaces, 2);
    ASSERT_NE(design_->folds, nullptr);
    zfold* f = design_->folds;
    // The first face lies on the left of the way from end1 to end2.
    for (zface* face : {f->face1, f->face2})
        ASSERT_NE(face, nullptr);
    const float mid_x = 50.0f;
    const bool left_first = f->end2.y > f->end1.y;
    EXPECT_EQ(f->face1->tree->extent.xmax <= mid_x + 0.01f, left_first);
    EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
    EXPECT_EQ(f->hinge_state, 0);
    ASSERT_NE(f->face1, nullptr);
    ASSERT_NE(f->face2, nullptr);
    EXPECT_NE(f->face1, f->face2);
    for (zface* face = design_->faces; face; face = face->next) {
        EXPECT_EQ(itemlist_count(face->outline), 4);
        EXPECT_NEAR(path_signed_area(face->outline), 2500.0, 1e-2);
    }
}

TEST_F(FoldBuildTest, UnlabelledCreaseFoldsAlongAnExtraFoldLine)
{
    // With a 3D workspace an unlabelled crease folds only where an extra
    // fold line (a notch rule of no side, collected when the preparation
    // hands a type-14 list) runs along it.
    zruletype* notch = ruletype_entry_new();
    notch->code = 43;
    notch->kind = RTK_NOTCH;
    notch->next = doc_->ruletypes;
    doc_->ruletypes = notch;
    zitem* marker = line_item(0, 0, 1, 0);
    for (bool asked : {false, true}) {
        folddesign_build_release(&design_);
        itemlist_free(&collected_);
        zitemtree* r = region(with(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)),
                                   line_item(50, 0, 50, 50, 43)));
        type14_ = asked ? marker : nullptr;
        ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK) << asked;
        EXPECT_EQ(design_->nfolds, asked ? 1 : 0) << asked;
        EXPECT_EQ(design_->nfaces, asked ? 2 : 1) << asked;
        section_delete_line(doc_->root, 500);
    }
    type14_ = nullptr;
    item_free(&marker);
}

TEST_F(FoldBuildTest, ExtraFoldLinesBecomeCreaseChains)
{
    // Rule 44: a notch of 90 degrees on side 1 of its line; rule 45 the same
    // of no side. Lines left where they were drawn (pointage 2) are already
    // creases of the region; the others fold along their own copies, merged
    // with a crease they continue straight on.
    zruletype* prev = doc_->ruletypes;
    for (int16_t code : {45, 44}) {
        zruletype* r = ruletype_entry_new();
        r->code = code;
        r->kind = RTK_NOTCH;
        r->p1.real = 90.0f;
        r->p3.half[0] = code == 44 ? 1 : 0;
        r->next = prev;
        prev = r;
    }
    doc_->ruletypes = prev;
    struct zcase {
        const char* what;
        int type;
        int16_t pointage;
        bool half_crease;   // a crease drawn from y 0 to 25, the notch line on to (x_top, 50)
        float x_top;
        int nfolds;
        int16_t line_type;
        float length;       // of the fold line
    };
    // An unlabelled crease folds in a workspace only along an extra line:
    // the crease the notch line turns off stays a plain line.
    const zcase cases[] = {
        {"line moved into its panel", 45, 1, false, 50, 1, 2, 50},
        {"line where it was drawn", 45, 2, false, 50, 0, 0, 0},
        {"side other than the rule's", 44, 3, false, 50, 1, 8, 50},
        {"continues a crease", 45, 1, true, 50, 1, 2, 50},
        {"turns off a crease", 45, 1, true, 70, 1, 2, std::hypot(20.0f, 25.0f)},
    };
    zitem* marker = line_item(0, 0, 1, 0);
    type14_ = marker;
    for (const zcase& c : cases) {
        folddesign_build_release(&design_);
        itemlist_free(&collected_);
        const float y0 = c.half_crease ? 25.0f : 0.0f;
        zitem* notch = line_item(50, y0, c.x_top, 50, c.type);
        notch->pointage = c.pointage;
        zitem* items = with(rect(0, 0, 100, 50), notch);
        if (c.half_crease)
            items = with(items, line_item(50, 0, 50, 25, 2));
        zitemtree* r = region(items);
        ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK) << c.what;
        EXPECT_EQ(design_->nfolds, c.nfolds) << c.what;
        EXPECT_EQ(design_->nfaces, c.nfolds > 0 ? 2 : 1) << c.what;
        if (c.nfolds > 0) {
            ASSERT_NE(design_->folds, nullptr) << c.what;
            const zfold* f = design_->folds;
            EXPECT_EQ(f->line_item->type, c.line_type) << c.what;
            EXPECT_EQ(f->reversed, c.line_type == 8 ? 1 : 0) << c.what;
            EXPECT_NEAR(itemlist_length(f->line_item), c.length, 1e-3f) << c.what;
            EXPECT_TRUE(f->face1 && f->face2 && f->face1 != f->face2) << c.what;
        }
        section_delete_line(doc_->root, 500);
    }
    type14_ = nullptr;
    item_free(&marker);
}

TEST_F(FoldBuildTest, RegionWithoutCreasesWalksItsPlaceholder)
{
    zitemtree* r = region(rect(0, 0, 40, 30));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    EXPECT_EQ(design_->folds, nullptr);
    EXPECT_EQ(design_->no_folds, 1);
    ASSERT_NE(design_->faces, nullptr);
    EXPECT_EQ(design_->base_face, design_->faces);
    EXPECT_NEAR(path_signed_area(design_->faces->outline), 1200.0, 1e-2);
}

// The build takes the bridges off the region's own lines, not only off the
// copies it walks: the lines left in the region run on unbroken.
TEST_F(FoldBuildTest, RegionLinesLoseTheirBridges)
{
    zitem* cuts = rect(0, 0, 100, 50);
    zbridgework w{};
    w.kind = 1;
    w.count = 2;
    w.width = 3.0f;
    int bridged = 0;
    for (zitem* it = cuts; it; it = it->link)
        bridged += item_bridge_pattern_set(&w, it) ? 1 : 0;
    ASSERT_EQ(bridged, 4);
    zitemtree* r = region(with(cuts, line_item(50, 0, 50, 50, 2)));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    EXPECT_EQ(design_->nfaces, 2);
    zitem* lines = section_curve_list(r);
    int n = 0;
    for (const zitem* it = lines; it; it = it->link, n++) {
        zbridgework got{};
        bridge_pattern_of_item(it, &got);
        EXPECT_EQ(got.kind, 0) << n;
        EXPECT_EQ(got.count, 0) << n;
    }
    EXPECT_EQ(n, 5);
    itemlist_free(&lines);
}

TEST_F(FoldBuildTest, CurvedCreaseOfType206CannotFold)
{
    zitem* arc = item_new_arc_radius(20, 0, 20, 30, 20.0f);
    arc->type = 206;
    zitemtree* r = region(with(rect(0, 0, 40, 30), arc));
    EXPECT_EQ(build(r), FOLD_BUILD_CURVED);
    EXPECT_NE(curved_, nullptr);
    EXPECT_EQ(collected_, nullptr);
    EXPECT_EQ(design_->faces, nullptr);
}

TEST_F(FoldBuildTest, UnclosableSideGoesToNonfoldingSection)
{
    // The left panel's outline stops 6 short of its corner: its side of the
    // crease cannot close within the gap tolerance.
    zitem* c = nullptr;
    itemlist_append(&c, line_item(0, 6, 0, 50));
    itemlist_append(&c, line_item(0, 50, 100, 50));
    itemlist_append(&c, line_item(100, 50, 100, 0));
    itemlist_append(&c, line_item(100, 0, 0, 0));
    zitemtree* r = region(with(c, line_item(50, 0, 50, 50, 2)));
    // With a 3D workspace only labelled creases fold: register this one.
    zfoldmodel* m = doc_->fold;
    m->label_lines = static_cast<zitem**>(std::malloc(sizeof(zitem*)));
    m->label_lines[0] = line_item(50, 0, 50, 50, 2);
    m->nlabel_lines = 1;
    zitem* label = nullptr;
    item_new(&label, TPLOTTEXT);
    item_as_text(label)->spare = 1;   // design 1
    textblk_set(&item_as_text(label)->text, "(R,1.00)", 8);
    m->fold_labels = label;
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    EXPECT_EQ(design_->nfaces, 1);
    zitemtree* nonfol = section_find_child(doc_, r, "NONFOL");
    ASSERT_NE(nonfol, nullptr);
    EXPECT_EQ(nonfol->first, 30000);
}

TEST_F(FoldBuildTest, DimpleIsStoredTruncated)
{
    var_set_real(doc_, "DIMPLE", 37.9f);
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    EXPECT_EQ(design_->dimple_percent, 37);
}

// Number of folds made from creases drawn inside a 100 x 100 cut square.
struct zcreasecase {
    const char* what;
    std::vector<std::array<float, 4>> creases;
    int folds;
};

TEST_F(FoldBuildTest, CreasesBecomeFolds)
{
    const zcreasecase cases[] = {
        {"overlap 0.05", {{{20, 50, 50.05f, 50}}, {{50, 50, 80, 50}}}, 1},
        {"three meeting", {{{20, 50, 50, 50}}, {{50, 50, 80, 50}}, {{50, 50, 50, 80}}}, 3},
        {"kink 20 degrees", {{{20, 50, 50, 50}}, {{50, 50, 50 + 30 * std::cos(0.349066f), 50 + 30 * std::sin(0.349066f)}}}, 2},
        {"kink 10 degrees", {{{20, 50, 50, 50}}, {{50, 50, 50 + 30 * std::cos(0.174533f), 50 + 30 * std::sin(0.174533f)}}}, 1},
        {"0.6 long", {{{50, 50, 50.6f, 50}}}, 0},
        {"0.61 long", {{{50, 50, 50.61f, 50}}}, 1},
        // A closed chain is opened at its first corner and cut at every
        // further corner: the four sides of a closed square fold on their own.
        {"closed square", {{{30, 30, 70, 30}}, {{70, 30, 70, 70}}, {{70, 70, 30, 70}}, {{30, 70, 30, 30}}}, 4},
        {"closed square, a side in two",
         {{{30, 30, 50, 30}}, {{50, 30, 70, 30}}, {{70, 30, 70, 70}}, {{70, 70, 30, 70}}, {{30, 70, 30, 30}}},
         4},
    };
    for (const auto& c : cases) {
        zitem* items = rect(0, 0, 100, 100);
        for (const auto& l : c.creases)
            itemlist_append(&items, line_item(l[0], l[1], l[2], l[3], 2));
        zitemtree* r = region(items);
        zfolddesign* d = folddesign_new();
        int32_t found = 0;
        d->folds = folds_build_from_lines(nullptr, doc_, r, nullptr, d, &found);
        folddesign_counts_update(d);
        EXPECT_EQ(d->nfolds, c.folds) << c.what;
        folddesign_build_release(&d);
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

// A crease of 260 with a short arc of radius 50 in its middle is a long
// arc group: it stays only when a cut line ends within 2.5 of it between its
// ends. The cut line here lies across the group's box (grown by 0.005) while
// its end, 1.5 off the crease on the arc's side, lies just outside that box.
TEST_F(FoldBuildTest, LongArcCreaseStaysWhereACutLineEndsBesideIt)
{
    for (bool with_cut : {false, true}) {
        SCOPED_TRACE(with_cut);
        zitem* items = rect(0, 0, 300, 100);
        itemlist_append(&items, line_item(20, 50, 140, 50, 2));
        zitem* arc = item_new_arc_radius(140, 50, 160, 50, 50.0f);
        arc->type = 2;
        zcoord_tag m;
        item_mid_point(arc, &m);
        const float side = m.y > 50 ? 1.0f : -1.0f;   // the side the arc bulges to
        itemlist_append(&items, arc);
        itemlist_append(&items, line_item(160, 50, 280, 50, 2));
        if (with_cut)
            itemlist_append(&items, line_item(100, 50 + 1.5f * side, 10, 50 + 0.5f * side));
        zitemtree* r = region(items);
        zfolddesign* d = folddesign_new();
        int32_t found = 0;
        d->folds = folds_build_from_lines(nullptr, doc_, r, nullptr, d, &found);
        folddesign_counts_update(d);
        EXPECT_EQ(d->nfolds, with_cut ? 1 : 0);
        folddesign_build_release(&d);
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

// Creases are chained without regard to how they were drawn, and a chain
// stops at a junction: folds come in the order their creases were drawn,
// also where a crease runs straight on through a junction with a third.
TEST_F(FoldBuildTest, CreasesMeetingAtAJunctionGiveFoldsInDrawingOrder)
{
    struct Crease {
        float x0, y0, x1, y1;
    };
    const struct {
        const char* what;
        std::vector<Crease> creases;
    } cases[] = {
        {"straight on, then across", {{20, 50, 50, 50}, {50, 50, 50, 80}, {50, 50, 80, 50}}},
        {"straight on drawn back, then across", {{20, 50, 50, 50}, {50, 50, 50, 20}, {80, 50, 50, 50}}},
    };
    for (const auto& c : cases) {
        zitem* items = rect(0, 0, 100, 100);
        for (const Crease& l : c.creases)
            itemlist_append(&items, line_item(l.x0, l.y0, l.x1, l.y1, 2));
        zitemtree* r = region(items);
        zfolddesign* d = folddesign_new();
        int32_t found = 0;
        d->folds = folds_build_from_lines(nullptr, doc_, r, nullptr, d, &found);
        size_t k = 0;
        for (const zfold* f = d->folds; f; f = f->next, k++) {
            ASSERT_LT(k, c.creases.size()) << c.what;
            const Crease& l = c.creases[k];
            const float mx = 0.5f * (l.x0 + l.x1), my = 0.5f * (l.y0 + l.y1);
            EXPECT_NEAR(f->mid.x, mx, 1e-3f) << c.what << ", fold " << k;
            EXPECT_NEAR(f->mid.y, my, 1e-3f) << c.what << ", fold " << k;
        }
        EXPECT_EQ(k, c.creases.size()) << c.what;
        folddesign_build_release(&d);
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

// Curved creases that cannot fold are taken out of the region too.
TEST_F(FoldBuildTest, ClosedOrWanderingCurvedCreasesNeedACut)
{
    auto arc = [](float x0, float y0, float x1, float y1, float r) {
        zitem* a = item_new_arc_radius(x0, y0, x1, y1, r);
        a->type = 2;
        a->pointage = 2;
        return a;
    };
    struct zcase {
        const char* what;
        bool circle;          // a circle of radius 10 (else a half circle of radius 70)
        bool touched;         // a cut line ends on it
        int folds;
    };
    const zcase cases[] = {
        {"circle alone", true, false, 0},
        {"circle touched by a cut", true, true, 1},
        {"half circle of radius 70", false, false, 0},
    };
    for (const zcase& c : cases) {
        zitem* items = rect(0, 0, 300, 200);
        if (c.circle) {
            itemlist_append(&items, arc(140, 100, 160, 100, 10));
            itemlist_append(&items, arc(160, 100, 140, 100, 10));
        } else {
            itemlist_append(&items, arc(80, 100, 220, 100, 70));
        }
        if (c.touched)
            itemlist_append(&items, line_item(100, 100, 140, 100));
        zitemtree* r = region(items);
        zfolddesign* d = folddesign_new();
        int32_t found = 0;
        d->folds = folds_build_from_lines(nullptr, doc_, r, nullptr, d, &found);
        folddesign_counts_update(d);
        EXPECT_EQ(d->nfolds, c.folds) << c.what;
        zitem* left = section_curve_list(r);
        int creases = 0;
        for (zitem* it = left; it; it = it->link)
            creases += it->type == 2;
        EXPECT_EQ(creases > 0, c.folds > 0) << c.what;
        itemlist_free(&left);
        folddesign_build_release(&d);
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

TEST_F(FoldBuildTest, ShortFoldsAreDropped)
{
    // 1.49 goes, 1.5 stays.
    zfolddesign* d = folddesign_new();
    for (float len : {1.49f, 1.5f}) {
        zfold* f = fold_new();
        f->line_item = line_item(0, 0, len, 0, 2);
        fold_append(f, &d->folds);
    }
    folds_drop_short(d);
    folddesign_counts_update(d);
    ASSERT_EQ(d->nfolds, 1);
    EXPECT_FLOAT_EQ(item_length(d->folds->line_item), 1.5f);
    folddesign_build_release(&d);
}

// The mid point of a fold line moves to the start of its last item starting
// within 0.05 of the point at half its length: here (5.04, 0), 0.04 past it,
// not the start at 4.96 found first.
TEST_F(FoldBuildTest, FoldMidMovesToTheLastItemStartNearHalfItsLength)
{
    zfold* f = fold_new();
    f->line_item = line_item(0, 0, 4.96f, 0, 2);
    itemlist_append(&f->line_item, line_item(4.96f, 0, 5.04f, 0, 2));
    itemlist_append(&f->line_item, line_item(5.04f, 0, 10, 0, 2));
    fold_set_mid(f);
    EXPECT_NEAR(f->mid.x, 5.04f, 1e-4f);
    EXPECT_NEAR(f->mid.y, 0, 1e-4f);
    // No start near the half point: the half point itself.
    itemlist_free(&f->line_item);
    f->line_item = line_item(0, 0, 4.9f, 0, 2);
    itemlist_append(&f->line_item, line_item(4.9f, 0, 10, 0, 2));
    fold_set_mid(f);
    EXPECT_NEAR(f->mid.x, 5, 1e-4f);
    foldlist_free(&f);
}

zfold* named_fold(zfolddesign* d, float x0, float y0, float x1, float y1, const char* name)
{
    zfold* f = fold_new();
    zcoord_tag p{x0, y0}, q{x1, y1};
    f->line_item = item_new_line_typed(&p, &q, 2, 2);
    f->dir = {1, 0};
    fold_set_ends(f);
    fold_set_mid(f);
    if (name) {
        f->name = static_cast<char*>(std::malloc(std::strlen(name) + 1));
        std::strcpy(f->name, name);
    }
    fold_append(f, &d->folds);
    return f;
}

TEST_F(FoldBuildTest, FoldsSplitWhereTheyCross)
{
    // Two creases crossing at their middles: four pieces named #1 and #2.
    zfolddesign* d = folddesign_new();
    named_fold(d, 0, 50, 100, 50, "(A,1.00)");
    named_fold(d, 50, 0, 50, 100, "(B,2.00)");
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t found = 0;
    EXPECT_EQ(folds_split_at_crossings(doc_, nullptr, d, &gap, &found), 2);
    folddesign_counts_update(d);
    ASSERT_EQ(d->nfolds, 4);
    std::vector<std::string> names;
    for (zfold* f = d->folds; f; f = f->next)
        names.push_back(f->name ? f->name : "");
    EXPECT_EQ(names, (std::vector<std::string>{"(A,1.00)#1", "(A,1.00)#2", "(B,2.00)#1", "(B,2.00)#2"}));
    folddesign_build_release(&d);

    // Crossed 0.2 from its end, margin 4, crossing item 10 long: no split.
    d = folddesign_new();
    named_fold(d, 0, 0, 10, 0, "(A,1.00)");
    named_fold(d, 0.2f, -5, 0.2f, 5, nullptr);
    EXPECT_EQ(folds_split_at_crossings(doc_, nullptr, d, nullptr, &found), 1);
    EXPECT_EQ(d->folds->next->next->next, nullptr);
    EXPECT_STREQ(d->folds->name, "(A,1.00)");
    folddesign_build_release(&d);

    // A piece of 1.2 at one end is dropped; the kept pieces count on.
    d = folddesign_new();
    named_fold(d, 0, 0, 20, 0, "(A,1.00)");
    named_fold(d, 1.2f, -20, 1.2f, 20, nullptr);
    zgaprec narrow{1.5625f, 0, 1.0f, 0.5f};
    folds_split_at_crossings(doc_, nullptr, d, &narrow, &found);
    ASSERT_NE(d->folds, nullptr);
    EXPECT_STREQ(d->folds->name, "(A,1.00)#1");
    EXPECT_NEAR(item_length(d->folds->line_item), 18.8f, 1e-3);
    folddesign_build_release(&d);
}

TEST_F(FoldBuildTest, FoldsOfOneNameAreNumberedAlongTheirLine)
{
    zfolddesign* d = folddesign_new();
    zfold* a = named_fold(d, 0, 0, 10, 0, "(L,1.00)");
    zfold* c = named_fold(d, 40, 0, 50, 0, "(L,1.00)");
    zfold* b = named_fold(d, 20, 0, 30, 0, "(L,1.00)");
    folds_number_same_names(doc_, nullptr, d);
    EXPECT_STREQ(a->name, "(L,1.00)#1");
    EXPECT_STREQ(b->name, "(L,1.00)#2");
    EXPECT_STREQ(c->name, "(L,1.00)#3");
    folddesign_build_release(&d);
    // More folds of one name than a fixed table would hold.
    d = folddesign_new();
    for (int k = 0; k < 150; k++)
        named_fold(d, 3.0f * k, 0, 3.0f * k + 2, 0, "(M,1.00)");
    folds_number_same_names(doc_, nullptr, d);
    int k = 0;
    for (zfold* f = d->folds; f; f = f->next)
        EXPECT_EQ(std::string(f->name), "(M,1.00)#" + std::to_string(++k));
    folddesign_build_release(&d);
}

// Split pieces and folds renumbered along their line look their fold
// variables up under their numbered labels: a piece the variables name
// takes its angle, the others keep theirs.
// Every pair of items of two folds that cross splits them: a crease of two
// items in a shallow V crossed twice by a straight one gives three pieces
// of each.
TEST_F(FoldBuildTest, FoldsCrossingTwiceSplitAtBothCrossings)
{
    zfolddesign* d = folddesign_new();
    zfold* v = named_fold(d, 0, 0, 20, 10, "(V,1.00)");
    zcoord_tag p{20, 10}, q{40, 0};
    itemlist_append(&v->line_item, item_new_line_typed(&p, &q, 2, 2));
    fold_set_ends(v);
    fold_set_mid(v);
    named_fold(d, 0, 5, 40, 5, "(H,2.00)");
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t found = 0;
    EXPECT_EQ(folds_split_at_crossings(doc_, nullptr, d, &gap, &found), 4);
    std::vector<std::string> names;
    for (zfold* f = d->folds; f; f = f->next)
        names.push_back(f->name ? f->name : "");
    EXPECT_EQ(names, (std::vector<std::string>{"(V,1.00)#1", "(V,1.00)#2", "(V,1.00)#3", "(H,2.00)#1",
                                               "(H,2.00)#2", "(H,2.00)#3"}));
    folddesign_build_release(&d);
}

TEST_F(FoldBuildTest, NumberedPiecesTakeTheAnglesOfTheirLabels)
{
    var_define(doc_, "FOLDA.");
    msgcode_clear();
    var_set_real(doc_, "FOLDA.NFOLDS", 2);
    var_set_string(doc_, "FOLDA.I1$", "(A,1.00)#2");
    var_set_real(doc_, "FOLDA.A1", 0.5f);
    var_set_string(doc_, "FOLDA.I2$", "(L,1.00)#3");
    var_set_real(doc_, "FOLDA.A2", 1.5f);
    var_set_real(doc_, "FOLDA.O2", 7);

    zfolddesign* d = folddesign_new();
    named_fold(d, 0, 50, 100, 50, "(A,1.00)");
    named_fold(d, 50, 0, 50, 100, "(B,2.00)");
    for (zfold* f = d->folds; f; f = f->next)
        f->bend_angle = 3.0f;
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t found = 0;
    folds_split_at_crossings(doc_, nullptr, d, &gap, &found);
    EXPECT_EQ(found, 1);
    for (zfold* f = d->folds; f; f = f->next) {
        SCOPED_TRACE(f->name);
        EXPECT_NEAR(f->bend_angle, std::string(f->name) == "(A,1.00)#2" ? 0.5f : 3.0f, 1e-5f);
    }
    folddesign_build_release(&d);

    d = folddesign_new();
    zfold* a = named_fold(d, 0, 0, 10, 0, "(L,1.00)");
    zfold* c = named_fold(d, 40, 0, 50, 0, "(L,1.00)");
    named_fold(d, 20, 0, 30, 0, "(L,1.00)");
    for (zfold* f = d->folds; f; f = f->next)
        f->bend_angle = 3.0f;
    folds_number_same_names(doc_, nullptr, d);
    EXPECT_STREQ(c->name, "(L,1.00)#3");
    EXPECT_NEAR(c->bend_angle, 1.5f, 1e-5f);
    EXPECT_EQ(c->order, 7);
    EXPECT_NEAR(a->bend_angle, 3.0f, 1e-5f);
    folddesign_build_release(&d);
}

TEST_F(FoldBuildTest, CutEndingOnACreaseIsNotSplit)
{
    // The cut ends within 0.01 of the crease: no SPLIT section is made.
    zitem* items = nullptr;
    itemlist_append(&items, line_item(0, 10, 100, 10, 2));
    itemlist_append(&items, line_item(50, 10.005f, 50, 40, 1));
    zitemtree* tree = nullptr;
    section_build(doc_, items, 0, &tree);
    section_split_cuts_at_folds(doc_, tree);
    EXPECT_EQ(section_find_child(doc_, tree, "SPLIT"), nullptr);
    itemtree_free(&tree);
}

// A cut line (straight or an arc) crossed by a crease is cut at the
// crossing, the part after it filed in "SPLIT"; the crease is cut too and
// keeps its longer side, the shorter one going to "SPLIT".
// Straight: crease (0,10)-(100,10) and cut (30,0)-(30,40) meet at (30,10):
// the cut keeps 10, its copy 30; the crease (g = 30, below half of 100)
// keeps the 70 after the point, its copy the 30 before.
// Arc: the half circle of radius 20 from (30,0) to (70,0) met by the crease
// x = 60 from y -30 to 30 at 120 degrees from its start: the arc keeps
// 41.888, its copy 20.944; the crease (60 long, met 17.32 from the x axis)
// keeps 47.32, its copy 12.68.
TEST_F(FoldBuildTest, CutsCrossedByACreaseAreSplitIntoASplitSection)
{
    struct Case {
        const char* what;
        float cut_kept, cut_copy, crease_kept, crease_copy;
    };
    const Case cases[] = {{"straight", 10, 30, 70, 30}, {"arc", 41.888f, 20.944f, 47.32f, 12.68f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* crease = nullptr;
        zitem* cut = nullptr;
        if (std::string(c.what) == "straight") {
            crease = line_item(0, 10, 100, 10, 2);
            cut = line_item(30, 0, 30, 40, 1);
        } else {
            crease = line_item(60, -30, 60, 30, 2);
            cut = item_new_arc_radius(30, 0, 70, 0, 20);
            cut->type = 1;
        }
        zitem* items = crease;
        itemlist_append(&items, cut);
        zitemtree* tree = nullptr;
        section_build(doc_, items, 0, &tree);
        section_split_cuts_at_folds(doc_, tree);
        zitemtree* split = section_find_child(doc_, tree, "SPLIT");
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->first, 201);   // the tree's last line (2.00, stored 200) + 1
        std::vector<float> cut_pieces, crease_pieces;
        zitem* list = nullptr;
        section_item_list(split, &list);
        for (zitem* it = list; it; it = it->link)
            (it->type == 1 ? cut_pieces : crease_pieces).push_back(item_length(it));
        ASSERT_EQ(cut_pieces.size(), 1u);
        ASSERT_EQ(crease_pieces.size(), 1u);
        EXPECT_NEAR(cut_pieces[0], c.cut_copy, 2e-2f);
        EXPECT_NEAR(crease_pieces[0], c.crease_copy, 2e-2f);
        EXPECT_NEAR(item_length(cut), c.cut_kept, 2e-2f);
        EXPECT_NEAR(item_length(crease), c.crease_kept, 2e-2f);
        itemtree_free(&tree);
    }
}

TEST_F(FoldBuildTest, StraighteningDropsZigZagsOnlyWhenAsked)
{
    // A zig-zag of length 20 over a span of 12: 0.65 x 20 = 13 > 12.
    for (int mode : {0, 1}) {
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        zitem* z = nullptr;
        itemlist_append(&z, line_item(0, 0, 3, 4, 2));
        itemlist_append(&z, line_item(3, 4, 6, 0, 2));
        itemlist_append(&z, line_item(6, 0, 9, 4, 2));
        itemlist_append(&z, line_item(9, 4, 12, 0, 2));
        f->line_item = z;
        f->dir = {1, 0};
        fold_set_ends(f);
        fold_append(f, &d->folds);
        folds_straighten(d, mode);
        EXPECT_EQ(d->folds != nullptr, mode == 0) << mode;
        folddesign_build_release(&d);
    }
}

// A fold line that starts with a 2 long item at 60 degrees (|dot| 0.5 with
// the fold, not along it), then runs at 10 and at -10 degrees (along it, the
// joints turning 50 and 20 degrees: not bad): length 32 over a span of
// 30.544. Straightened to its last two items its span is 29.595, shorter by
// more than 0.005: kept in modes 0 and 1, dropped in mode 2.
TEST_F(FoldBuildTest, StraighteningThatShortensTheSpanDropsOnlyInModeTwo)
{
    for (int mode : {0, 1, 2}) {
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        zitem* z = nullptr;
        itemlist_append(&z, line_item(0, 0, 1, 1.7320508f, 2));
        itemlist_append(&z, line_item(1, 1.7320508f, 10.848078f, 3.4685322f, 2));
        itemlist_append(&z, line_item(10.848078f, 3.4685322f, 30.544233f, -0.0044484f, 2));
        f->line_item = z;
        fold_set_ends(f);
        fold_append(f, &d->folds);
        folds_straighten(d, mode);
        ASSERT_EQ(d->folds != nullptr, mode < 2) << mode;
        if (mode < 2) {
            EXPECT_EQ(itemlist_count(f->line_item), 2) << mode;
            EXPECT_NEAR(f->end1.x, 1.0f, 1e-4f) << mode;
            EXPECT_NEAR(std::hypot(f->end2.x - f->end1.x, f->end2.y - f->end1.y), 29.595f, 1e-2f) << mode;
        }
        folddesign_build_release(&d);
    }
}

TEST_F(FoldBuildTest, LoopListReducedByWholeGroupsOfSmallest)
{
    zloop* list = nullptr;
    for (int k = 0; k < 600; k++) {
        zloop* l = loop_new(&l);
        float s = 1.0f + (k % 6) * 0.5f;
        l->items = rect(20.0f * k, 0, s, s);
        looplist_append(l, &list);
    }
    EXPECT_EQ(looplist_reduce(501, &list), 501);
    // Squares of side 1 (area 1) go first as one group of 100.
    EXPECT_EQ(looplist_count(list), 500);
    looplist_free(&list);
}

TEST_F(FoldBuildTest, WalkDropsLoopsSmallForItsTolerance)
{
    // A 1 x 0.5 panel (area 0.5): dropped by a walk with tolerance 0.1
    // (10 x 0.1 > 0.5), kept with 0.04.
    for (float t : {0.1f, 0.04f}) {
        zitemtree* tree = nullptr;
        section_build(doc_, rect(0, 0, 1, 0.5f), 0, &tree);
        const zcoord_tag start{0.5f, 0};
        zfacewalk w{};
        w.doc = doc_;
        w.tree = tree;
        w.start = &start;
        w.start2 = start;
        w.dir = 0;
        face_loop_walk(&w, t, 0);
        EXPECT_EQ(w.loop != nullptr, t < 0.05f) << t;
        if (w.loop) {
            EXPECT_NEAR(path_signed_area(w.loop), 0.5, 1e-4);
        }
        itemlist_free(&w.loop);
        itemlist_free(&w.cw_loop);
        itemlist_free(&w.retrace_loop);
        itemtree_free(&tree);
    }
}

TEST_F(FoldBuildTest, FaceOutlineClosesOnlyGapsBelowTheFirstStepTolerance)
{
    // A gap of 0.008 closes in the first step; one of 0.012 is not closed
    // there, and the loop builder (0.005, then 0.01) cannot bridge it either.
    for (float gap : {0.008f, 0.012f}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 20, 0));
        itemlist_append(&o, line_item(20, gap, 20, 10));
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        zloop* holes = face_outline_build(0.0f, &o);
        float widest = 0;
        for (zitem* it = o; it; it = it->link) {
            zitem* next = it->link ? it->link : o;
            zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
            widest = std::max(widest, std::hypot(e.x - s.x, e.y - s.y));
        }
        if (gap < 0.01f)
            EXPECT_LE(widest, 0.005f) << gap;
        else
            EXPECT_NEAR(widest, gap, 1e-4) << gap;
        itemlist_free(&o);
        looplist_free(&holes);
    }
}

// Five short lines along one line become one with x = 1 (each below 0.3);
// when the first goes back 0.1 before the start, its end lies off the
// segment from the first start to the last end, and nothing changes.
TEST_F(FoldBuildTest, ZigZagEndsMustLieOnTheSegment)
{
    for (const float back : {0.0f, 0.1f}) {
        zitem* o = nullptr;
        const float ahead[] = {0, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f};
        const float behind[] = {0, -0.1f, 0.1f, 0.3f, 0.5f, 0.7f};
        const float* xs = back > 0 ? behind : ahead;
        for (int k = 0; k < 5; k++) itemlist_append(&o, line_item(xs[k], 0, xs[k + 1], 0));
        outline_straighten_zigzags(1.0f, &o);
        EXPECT_EQ(itemlist_count(o), back > 0 ? 5 : 1) << back;
        itemlist_free(&o);
    }
}

// A line 10 long and a short piece after it (a = 0.015, b = 0.5): the piece
// starts 0.015 from the line's end (within a) or 0.016 (not), or is an arc
// of radius 20 or a straight bezier continuing the line to 10.4; within a
// the line runs on to the piece's end and the piece goes.
TEST_F(FoldBuildTest, ShortJointWithinToleranceMergesIntoTheLine)
{
    enum Kind { line, arc, bezier };
    struct Case {
        const char* what;
        float gap;
        Kind kind;
        int count;
    };
    const Case cases[] = {
        {"gap of exactly a", 0.015f, line, 1},
        {"gap just past a", 0.016f, line, 2},
        {"short arc on from the line", 0.0f, arc, 1},
        {"short bezier on from the line", 0.0f, bezier, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* o = line_item(0, 0, 10, 0);
        zitem* r = nullptr;
        if (c.kind == line) {
            r = line_item(10, c.gap, 10.3f, 0);
        } else if (c.kind == arc) {
            r = item_new_arc_radius(10, 0, 10.4f, 0, 20);
        } else {
            item_new(&r, TBEZIER);
            zbezier* z = item_as_bezier(r);
            z->start = {10, 0};
            z->control1 = {10.1f, 0};
            z->control2 = {10.3f, 0};
            z->end = {10.4f, 0};
        }
        r->type = 1;
        itemlist_append(&o, r);
        const float reach = c.kind == line ? 10.3f : 10.4f;
        outline_merge_short_joints(&o, 0.015f, 0.5f);
        EXPECT_EQ(itemlist_count(o), c.count);
        if (c.count == 1 && itemlist_count(o) == 1) {
            EXPECT_EQ(o->kind, TLINE);
            EXPECT_NEAR(item_end_point_val(o).x, reach, 1e-4);
            EXPECT_NEAR(item_end_point_val(o).y, 0, 1e-4);
        }
        itemlist_free(&o);
    }
}

// x = 0.5 (b = 0.5, 1.5 b = 0.75, -0.4 b = -0.2): a cut of 0.6 and a cut
// 0.5 back along it form a notch; the crease after them, from 0.1 to 0.7
// along the first cut, lies along it too and is taken over: the first cut
// ends at 0.7 and is followed by nothing.
TEST_F(FoldBuildTest, NotchTakesOverTheItemsAlongItsCut)
{
    zitem* o = line_item(0.7f, 0, 20, 0);
    itemlist_append(&o, line_item(-10, 0, 0, 0));
    itemlist_append(&o, line_item(0, 0, 0.6f, 0));
    itemlist_append(&o, line_item(0.6f, 0, 0.1f, 0));
    itemlist_append(&o, line_item(0.1f, 0, 0.7f, 0, 3));
    outline_remove_notches(0.5f, &o);
    ASSERT_EQ(itemlist_count(o), 3);
    const zitem* q = o->link->link;
    EXPECT_NEAR(item_start_point_val(q).x, 0, 1e-5);
    EXPECT_NEAR(item_end_point_val(q).x, 0.7f, 1e-5);
    EXPECT_EQ(q->type, 1);
    itemlist_free(&o);
}

// A triangle of area 2 inside a 10 x 10 square, one vertex on its right
// edge at (10, 5), drawn either way round: it is spliced into the outline
// (area 100 - 2) and no loop is returned. Moved 1 off the edge it is
// returned as a hole and the outline keeps the square.
TEST_F(FoldBuildTest, HoleTouchingTheOutlineIsSplicedIntoIt)
{
    for (const float off : {0.0f, 1.0f}) {
        for (const bool ccw : {false, true}) {
            SCOPED_TRACE(ccw);
            SCOPED_TRACE(off);
            zitem* o = line_item(0, 0, 10, 0);
            itemlist_append(&o, line_item(10, 0, 10, 5));
            itemlist_append(&o, line_item(10, 5, 10, 10));
            itemlist_append(&o, line_item(10, 10, 0, 10));
            itemlist_append(&o, line_item(0, 10, 0, 0));
            const float x = 10 - off;
            if (ccw) {
                itemlist_append(&o, line_item(x, 5, x - 2, 4));
                itemlist_append(&o, line_item(x - 2, 4, x - 2, 6));
                itemlist_append(&o, line_item(x - 2, 6, x, 5));
            } else {
                itemlist_append(&o, line_item(x, 5, x - 2, 6));
                itemlist_append(&o, line_item(x - 2, 6, x - 2, 4));
                itemlist_append(&o, line_item(x - 2, 4, x, 5));
            }
            zloop* holes = face_outline_build(0.0f, &o);
            EXPECT_NEAR(path_signed_area(o), off > 0 ? 100.0 : 98.0, 1e-3);
            EXPECT_EQ(looplist_count(holes), off > 0 ? 1 : 0);
            itemlist_free(&o);
            looplist_free(&holes);
        }
    }
}

TEST_F(FoldBuildTest, FaceOutlineClosesTinyGapsAndDropsNotches)
{
    // A 0.008 gap closes in the first step; type 99 never comes out.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 20, 0));
    itemlist_append(&o, line_item(20, 0.008f, 20, 10));
    itemlist_append(&o, line_item(20, 10, 0, 10));
    itemlist_append(&o, line_item(0, 10, 0, 5, 99));
    itemlist_append(&o, line_item(0, 5, 0, 0));
    zloop* holes = face_outline_build(0.0f, &o);
    EXPECT_EQ(holes, nullptr);
    for (zitem* it = o; it; it = it->link)
        EXPECT_NE(it->type, 99);
    itemlist_free(&o);
    looplist_free(&holes);

    // With x = 0.5 a notch of two 0.6 lines out and back along a cut goes;
    // with x = 0 it stays.
    for (float x : {0.5f, 0.0f}) {
        zitem* n = nullptr;
        itemlist_append(&n, line_item(0, 0, 10, 0));
        itemlist_append(&n, line_item(10, 0, 10.6f, 0));
        itemlist_append(&n, line_item(10.6f, 0, 10, 0));
        itemlist_append(&n, line_item(10, 0, 20, 0));
        int before = itemlist_count(n);
        outline_remove_notches(x > 0.01f ? x : 0.0f, &n);
        if (x > 0.01f) {
            EXPECT_LT(itemlist_count(n), before);
        }
        itemlist_free(&n);
    }
}
}  // namespace

namespace {

class FacePruneTest : public Fold3dTest {
protected:
    zface* face_of(zitem* outline)
    {
        zface* f = face_new();
        f->outline = outline;
        face_tree_rebuild(doc_, f);
        face_append(f, &d_->faces);
        return f;
    }
    void TearDown() override
    {
        folddesign_build_release(&d_);
        Fold3dTest::TearDown();
    }
    zfolddesign* d_ = folddesign_new();
};

TEST_F(FacePruneTest, ClockwiseLoopInsideAFaceJoinsItsOutline)
{
    zface* big = face_of(rect(0, 0, 100, 100));
    zitem* hole = rect(40, 40, 10, 10);
    chain_reverse(&hole);
    zface* cw = face_of(hole);
    cw->outer_taken = 1;
    zfold* f = fold_new();
    f->face1 = cw;
    f->side_item1 = cw->outline;
    f->face2 = big;
    fold_append(f, &d_->folds);
    EXPECT_TRUE(folddesign_prune_faces(d_, nullptr));
    ASSERT_EQ(d_->faces, big);
    EXPECT_EQ(big->next, nullptr);
    EXPECT_EQ(big->state, 2);
    EXPECT_EQ(itemlist_count(big->outline), 8);
    ASSERT_NE(d_->folds, nullptr);
    EXPECT_EQ(d_->folds->face1, big);
    EXPECT_TRUE(itemlist_contains(d_->folds->side_item1, big->outline));
}

TEST_F(FacePruneTest, ClockwiseLoopHoldingTheDesignStaysTurned)
{
    face_of(rect(0, 0, 10, 10));
    zitem* all = rect(0, 0, 100, 100);
    chain_reverse(&all);
    zface* outer = face_of(all);
    outer->outer_taken = 1;
    folddesign_prune_faces(d_, nullptr);
    EXPECT_EQ(outer->outer_taken, 0);
    EXPECT_NEAR(path_signed_area(outer->outline), 10000.0, 1e-2);
}

TEST_F(FacePruneTest, StrayFaceTakesItsFoldsWith)
{
    // Five folds, five faces: the last two faces hang only on each other and
    // go; each loses the last fold touching it, and an earlier fold that
    // still names a removed face loses that face (no dangling pointer).
    zface* f[5];
    for (int k = 0; k < 5; k++)
        f[k] = face_of(rect(20.0f * k, 0, 10, 10));
    auto fold_between = [&](zface* a, zface* b) {
        zfold* fd = fold_new();
        fd->face1 = a;
        fd->face2 = b;
        fold_append(fd, &d_->folds);
        return fd;
    };
    fold_between(f[0], f[1]);
    fold_between(f[1], f[2]);
    fold_between(f[3], f[4]);
    zfold* dangling = fold_between(f[4], nullptr);
    fold_between(nullptr, f[4]);
    folddesign_drop_stray_faces(d_);
    folddesign_counts_update(d_);
    EXPECT_EQ(d_->nfaces, 3);
    EXPECT_EQ(dangling->face1, nullptr);
    for (zfold* fd = d_->folds; fd; fd = fd->next)
        for (zface* x : {fd->face1, fd->face2})
            if (x) {
                bool live = false;
                for (zface* g = d_->faces; g; g = g->next)
                    live = live || g == x;
                EXPECT_TRUE(live);
            }
}

TEST_F(FacePruneTest, CurvedCreaseStripLines)
{
    // Chord 40, rise 2, band 1: w = 1 + 2 + 3 + 5.2 = 11.2; the top line runs
    // at 11.2 from x = 1.12 to 38.88.
    zitem* s = curved_strip_outer_lines({0, 0}, {40, 0}, 1.0f, 2.0f);
    ASSERT_EQ(itemlist_count(s), 3);
    const zgeomline_tag& top = item_as_line(s->link)->seg;
    EXPECT_EQ(s->link->type, 101);
    EXPECT_NEAR(top.start.x, 38.88f, 1e-4);
    EXPECT_NEAR(top.end.x, 1.12f, 1e-4);
    EXPECT_NEAR(top.start.y, 11.2f, 1e-4);
    EXPECT_EQ(s->type, 102);
    itemlist_free(&s);
}

TEST_F(FacePruneTest, NearlyStraightCurvedCreaseIsMadeStraight)
{
    // A crease kinked up by h at its middle over a span of 40: at h = 1 it is
    // within 1 % of its span, so a crease type turns straight; a type-3 line
    // stays curved (answer 0, edge kind 2), as does a crease with h = 5. At
    // h = 2.8498 the chord is 1 % short of the length: the test is strict, so
    // the crease stays curved.
    struct Case {
        float h;
        int16_t type;
        bool curved;
        int items;
        int answer;
    };
    const float h1 = std::sqrt(std::pow(20.0f / 0.99f, 2.0f) - 400.0f);
    for (const Case& c : {Case{1, 2, false, 1, 0}, Case{1, 224, false, 1, 0}, Case{1, 3, true, 2, 0},
                          Case{5, 2, true, 2, 1}, Case{h1, 8, true, 2, 1}}) {
        zfold* f = fold_new();
        f->dir = {1, 0};
        itemlist_append(&f->line_item, line_item(0, 0, 20, c.h, c.type));
        itemlist_append(&f->line_item, line_item(20, c.h, 40, 0, c.type));
        fold_set_ends(f);
        EXPECT_EQ(fold_line_straighten(f), c.answer) << c.h << " " << c.type;
        EXPECT_EQ(f->edge_kind, c.curved ? 2 : 0);
        EXPECT_EQ(itemlist_count(f->line_item), c.items);
        if (!c.curved) {
            ASSERT_NE(f->items2, nullptr);
            EXPECT_NEAR(item_length(f->items2), 40.0f, 1e-4f);
            EXPECT_EQ(f->line_item->type, c.type);
            EXPECT_EQ(f->line_item->pointage, 2);
            EXPECT_FLOAT_EQ(item_as_line(f->line_item)->seg.end.x, 40.0f);
        }
        fold_free(&f);
    }
}

TEST_F(FacePruneTest, ManyInnerItemsMergeIntoChordsRunByRun)
{
    // Two perforation-like runs of unit items wavering 0.05 about y = 0 and
    // y = 10: with 500 items in all each run becomes a few chords, never one
    // across the runs; with 499 nothing changes.
    for (int per_run : {250, 249}) {
        zface* f = face_new();
        for (float y : {0.0f, 10.0f})
            for (int i = 0; i < per_run; i++)
                itemlist_append(&f->inner_items, line_item(float(i), y + (i % 2) * 0.05f, float(i + 1),
                                                           y + ((i + 1) % 2) * 0.05f));
        const int before = itemlist_count(f->inner_items);
        face_inner_items_simplify(f);
        const int after = itemlist_count(f->inner_items);
        if (before < 500) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_LE(after, 16);   // 250 = 128 + 64 + 32 + 16 + 8 + 2: six chords a run
            EXPECT_GE(after, 2);
            ASSERT_NE(f->inner_tree, nullptr);
            float total = 0;
            for (const zitem* it = f->inner_items; it; it = it->link) {
                total += item_length(it);
                zcoord_tag a, b;
                item_end_points(it, &a, &b);
                EXPECT_LT(std::fabs(a.y - b.y), 0.06f);   // no chord joins the two runs
            }
            EXPECT_NEAR(total, 2.0f * per_run, 0.05f);
        }
        if (f->inner_tree)
            itemtree_free(&f->inner_tree);
        else
            itemlist_free(&f->inner_items);
        f->inner_items = nullptr;
        face_free(&f);
    }
}

TEST_F(FacePruneTest, ManyInnerItemsRefillTheirSectionInPlace)
{
    // The inside section may hang in the design's tree: simplifying keeps
    // its node, refilled with the merged items, and frees cleanly after.
    zface* f = face_new();
    zitem* items = nullptr;
    for (int i = 0; i < 500; i++)
        itemlist_append(&items, line_item(float(i), (i % 2) * 0.05f, float(i + 1), ((i + 1) % 2) * 0.05f));
    section_build(nullptr, items, 0, &f->inner_tree);
    ASSERT_NE(f->inner_tree, nullptr);
    section_item_list(f->inner_tree, &f->inner_items);
    zitemtree* const node = f->inner_tree;
    face_inner_items_simplify(f);
    EXPECT_EQ(f->inner_tree, node);
    EXPECT_LE(itemlist_count(f->inner_items), 8);
    zitem* listed = nullptr;
    section_item_list(f->inner_tree, &listed);
    EXPECT_EQ(listed, f->inner_items);
    itemtree_free(&f->inner_tree);
    f->inner_items = nullptr;
    face_free(&f);
}

TEST_F(FacePruneTest, SliversGoUnlessTheyHoldTheirNeighbours)
{
    zface* a = face_of(rect(0, 0, 50, 50));
    zface* holding = face_of(rect(50, 0, 0.3f, 50));   // area 15 < 0.5 x 100.6
    zface* b = face_of(rect(50.3f, 0, 50, 50));
    zface* hanging = face_of(rect(0, 50, 50, 0.3f));
    // A ring 0.3 wide is narrow only with its hole: the hole spliced in by
    // two auxiliary lines is cut out first, and the square left is wide.
    zitem* ring = nullptr;
    itemlist_append(&ring, line_item(200, 0, 300, 0));
    itemlist_append(&ring, line_item(300, 0, 300, 50));
    itemlist_append(&ring, line_item(300, 50, 299.7f, 50, 99));
    zitem* hole = rect(200.3f, 0.3f, 99.4f, 99.4f);
    chain_reverse(&hole);
    const zcoord_tag bridge_end{299.7f, 50};
    chain_restart_at_point(&bridge_end, &hole);
    itemlist_concat(hole, &ring);
    itemlist_append(&ring, line_item(299.7f, 50, 300, 50, 99));
    itemlist_append(&ring, line_item(300, 50, 300, 100));
    itemlist_append(&ring, line_item(300, 100, 200, 100));
    itemlist_append(&ring, line_item(200, 100, 200, 0));
    ASSERT_GT(0.5 * itemlist_length(ring), path_signed_area(ring));
    zface* wide_ring = face_of(ring);
    auto join = [&](zface* p, zface* q) {
        zfold* f = named_fold(d_, 0, 0, 1, 0, nullptr);
        f->face1 = p;
        f->face2 = q;
        return f;
    };
    join(a, holding);
    join(holding, b);
    join(a, hanging);
    faces_remove_slivers(d_);
    std::vector<zface*> left;
    for (zface* f = d_->faces; f; f = f->next)
        left.push_back(f);
    EXPECT_EQ(left, (std::vector<zface*>{a, holding, b, wide_ring}));
    EXPECT_EQ(d_->nfolds, 2);
    for (zfold* f = d_->folds; f; f = f->next)
        EXPECT_TRUE(f->face1 != hanging && f->face2 != hanging);
}

TEST_F(FacePruneTest, MarkedLoopIsCutOutOfItsChain)
{
    zitem* chain = nullptr;
    itemlist_append(&chain, line_item(0, 0, 10, 0));
    itemlist_append(&chain, line_item(10, 0, 8, 0, 99));
    itemlist_append(&chain, line_item(8, 0, 8, 2));
    itemlist_append(&chain, line_item(8, 2, 8, 0));
    itemlist_append(&chain, line_item(8, 0, 10, 0, 99));
    itemlist_append(&chain, line_item(10, 0, 10, 10));
    zitem* cut = chain_cut_marked_loop(&chain);
    EXPECT_EQ(itemlist_count(cut), 2);
    ASSERT_EQ(itemlist_count(chain), 2);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 10.0f);
    EXPECT_FLOAT_EQ(item_start_point_val(chain->link).y, 0.0f);
    EXPECT_EQ(chain_cut_marked_loop(&chain), nullptr);
    EXPECT_EQ(itemlist_count(chain), 2);
    itemlist_free(&cut);
    itemlist_free(&chain);
}

// Inner cut lines shorter than 0.025 are dropped; a slit stays.
TEST_F(FacePruneTest, InnerCutShorterThanTheJoinToleranceIsDropped)
{
    zface* face = face_of(rect(0, 0, 100, 100));
    zitem* w = nullptr;
    itemlist_append(&w, line_item(50, 50, 50.02f, 50));
    itemlist_append(&w, line_item(10, 10, 20, 10));
    face->inner_items = w;
    face_inner_lines_rebuild(d_, face);
    ASSERT_EQ(itemlist_count(face->inner_items), 1);
    EXPECT_NEAR(item_length(face->inner_items), 10.0f, 1e-4f);
}

// An open inner line that took the nearest end is tested again at once: in
// the list A, C, B, A takes B (0.02 past its end) and then C (whose end lies
// 0.02 past B's end, so C is turned): one line from A's start, (0,0), to C's
// start, (30,0).
TEST_F(FacePruneTest, JoinedInnerLineTakesTheNextPieceAtOnce)
{
    zcontour* open = nullptr;
    for (zitem* it : {line_item(0, 0, 10, 0), line_item(30, 0, 20.02f, 0), line_item(10.02f, 0, 20, 0)}) {
        zcontour* c = contour_new();
        c->items = it;
        contourlist_append(c, &open);
    }
    zcontour* closed = nullptr;
    contours_join_open(&open, &closed);
    EXPECT_EQ(closed, nullptr);
    ASSERT_EQ(contourlist_count(open), 1);
    zcoord_tag s{}, e{};
    chain_end_points(open->items, &s, &e);
    EXPECT_NEAR(s.x, 0.0f, 1e-5f);
    EXPECT_NEAR(e.x, 30.0f, 1e-5f);
    contourlist_free(&open);
}

// A face outline whose top edge is a bezier arching from (0, 0) to (100, 0)
// (controls (33, 30) and (67, 30)); at t = 0.1 it runs at (0.81, 0.59), at
// its middle along (1, 0). A line tangent to it at t = 0.1, its mid point on
// the bezier, runs in the outline's direction there.
TEST_F(FacePruneTest, OutlineDirectionIsTakenWhereABezierEdgeIsNearest)
{
    auto arched_outline = [](zbezier** top) {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        it->type = 1;
        auto* bez = static_cast<zbezier*>(it);
        bez->start = {0, 0};
        bez->control1 = {33, 30};
        bez->control2 = {67, 30};
        bez->end = {100, 0};
        *top = bez;
        zitem* o = it;
        itemlist_append(&o, line_item(100, 0, 0, 0));
        return o;
    };
    auto tangent_line = [](const zbezier* bez, float t, int type) {
        zcoord_tag p{}, d{};
        bezier_point_at(bez, t, &p);
        item_dir_at_param(bez, t, &d);
        return line_item(p.x - 2 * d.x, p.y - 2 * d.y, p.x + 2 * d.x, p.y + 2 * d.y, type);
    };
    // A crease of one face along the other's bezier edge: the faces share it.
    zbezier* bez = nullptr;
    zface* b = face_new();
    b->outline = arched_outline(&bez);
    face_append(b, &d_->faces);
    zface* a = face_new();
    a->outline = tangent_line(bez, 0.1f, 2);
    face_append(a, &d_->faces);
    EXPECT_TRUE(faces_share_edge(a, b));

    // An inner line along the bezier edge (after a first one) is dropped.
    zitem* outline = arched_outline(&bez);
    zitem* inner = line_item(40, -20, 60, -20);
    itemlist_append(&inner, tangent_line(bez, 0.1f, 1));
    face_inner_items_drop_on_outline(d_, outline, &inner);
    EXPECT_EQ(itemlist_count(inner), 1);
    itemlist_free(&inner);
    itemlist_free(&outline);
}

// Three slits ending 0.01 from (50, 50): every end has two other ends
// within 0.025 (a junction), so none is joined. Two more lines meeting end
// to start join into one that closes, its ends 0.025 apart.
TEST_F(FacePruneTest, SlitsMeetingAtAJunctionAreNotJoined)
{
    zcontour* open = nullptr;
    for (zitem* it : {line_item(40, 50, 50, 50), line_item(60, 50, 50.01f, 50), line_item(50, 60, 50, 50.01f),
                      line_item(10, 10, 20, 10), line_item(20, 10, 10.025f, 10)}) {
        zcontour* c = contour_new();
        c->items = it;
        contourlist_append(c, &open);
    }
    zcontour* closed = nullptr;
    contours_join_open(&open, &closed);
    EXPECT_EQ(contourlist_count(open), 3);
    EXPECT_EQ(contourlist_count(closed), 1);
    contourlist_free(&open);
    contourlist_free(&closed);
}

TEST_F(FacePruneTest, InnerWindowOfGappedLinesBecomesAHole)
{
    for (int type : {1, 261}) {
        zface* face = face_of(rect(0, 0, 100, 100));
        zitem* w = nullptr;
        itemlist_append(&w, line_item(40, 40, 60, 40, type));
        itemlist_append(&w, line_item(60, 40.02f, 60, 60, type));
        itemlist_append(&w, line_item(59.98f, 60, 40, 60, type));
        itemlist_append(&w, line_item(40, 59.98f, 40, 40.02f, type));
        itemlist_append(&w, line_item(10, 10, 20, 10, 1));
        face->inner_items = w;
        face_inner_lines_rebuild(d_, face);
        EXPECT_EQ(face->state, 2) << type;
        // The window is classified as a hole of the face: bridged into its
        // outline by two auxiliary lines, which the face outline drops again.
        int aux = 0;
        for (zitem* it = face->outline; it; it = it->link)
            aux += it->type == 99;
        EXPECT_EQ(aux, 2) << type;
        zitem* outline = itemlist_copy(face->outline);
        zloop* holes = face_outline_build(0.0f, &outline);
        EXPECT_NEAR(path_signed_area(outline), 10000.0, 0.1) << type;
        ASSERT_EQ(looplist_count(holes), 1) << type;
        EXPECT_NEAR(std::fabs(path_signed_area(holes->items)), 400.0, 1.0) << type;
        for (zitem* it = holes->items; it; it = it->link)
            EXPECT_EQ(it->type, type);
        looplist_free(&holes);
        itemlist_free(&outline);
        EXPECT_EQ(itemlist_count(face->inner_items), 1) << type;
    }
}

// The inside section of a face can hang in the document under the face's
// node. Rebuilding the face's inner lines takes the window out as a hole and
// gives the slit back to that same section, which stays in the document
// (the document frees it once, at its own release).
TEST_F(FacePruneTest, InnerLinesRebuiltInAnInsideSectionOfTheDocument)
{
    zface* face = face_of(rect(0, 0, 100, 100));
    zitemtree* node = section_node_new("FACE1");
    section_name_insert(node, "FACE1", 100, doc_->root);
    zitem* w = nullptr;
    itemlist_append(&w, line_item(40, 40, 60, 40, 1));
    itemlist_append(&w, line_item(60, 40, 60, 60, 1));
    itemlist_append(&w, line_item(60, 60, 40, 60, 1));
    itemlist_append(&w, line_item(40, 60, 40, 40, 1));
    itemlist_append(&w, line_item(10, 10, 20, 10, 1));
    zitemtree* inside = nullptr;
    section_build(doc_, w, 0, &inside);
    ASSERT_NE(inside, nullptr);
    section_name_insert(inside, "INSIDE", 200, node);
    face->inner_tree = inside;
    section_item_list(inside, &face->inner_items);
    face_inner_lines_rebuild(d_, face);
    EXPECT_EQ(face->state, 2);
    EXPECT_EQ(face->inner_tree, inside);
    EXPECT_EQ(section_find_child(doc_, node, "INSIDE"), inside);
    zitem* left = section_curve_list(inside);
    ASSERT_EQ(itemlist_count(left), 1);
    EXPECT_NEAR(item_length(left), 10.0, 1e-4);
    itemlist_free(&left);
    EXPECT_EQ(itemlist_count(face->inner_items), 1);
    // The document owns the section.
    face->inner_tree = nullptr;
    face->inner_items = nullptr;
}

}  // namespace

namespace {

TEST_F(FoldBuildTest, LabelsNameTheSectionPathAndLine)
{
    zitemtree* d1 = itemtree_node_new();
    section_name_insert(d1, "D1", 10, doc_->root);
    zitemtree* glue = itemtree_node_new();
    section_name_insert(glue, "GLUE", 20, d1);
    char text[300];
    ASSERT_TRUE(fold_label_format(doc_->root, glue, 205, text, sizeof text));
    EXPECT_STREQ(text, "(D1:GLUE,2.05)");
    // A path of 256 characters or more gives no label, and nothing overruns.
    zitemtree* deep = glue;
    for (int k = 0; k < 30; k++) {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, "LONGNAME99", 10, deep);
        deep = n;
    }
    EXPECT_FALSE(fold_label_format(doc_->root, deep, 100, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(fold_label_format(doc_->root, glue, 205, text, 8));
}

TEST_F(FoldBuildTest, GlueHingeIsTheClearlyLongestFold)
{
    struct zcase {
        float other;
        bool hinge;
    };
    // 80 is not above 0.8 x 100; an equal longest fold is.
    for (zcase c : {zcase{85, false}, zcase{70, true}, zcase{80, true}, zcase{100, false}}) {
        zfolddesign* d = folddesign_new();
        zface* face = face_new();
        face_append(face, &d->faces);
        zfold* longest = named_fold(d, 0, 0, 100, 0, nullptr);
        named_fold(d, 0, 10, c.other, 10, nullptr);
        for (zfold* f = d->folds; f; f = f->next)
            f->face1 = face;
        zgluearea g{};
        g.face = face;
        EXPECT_EQ(glue_area_hinge_fold(d, &g), c.hinge ? longest : nullptr) << c.other;
        folddesign_build_release(&d);
    }
}

TEST_F(FoldBuildTest, OneFoldDesignGetsAtMostFiveLabels)
{
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    zfoldmodel* m = doc_->fold;
    m->label_lines = static_cast<zitem**>(std::malloc(sizeof(zitem*)));
    m->label_lines[0] = line_item(50, 0, 50, 50, 2);
    m->nlabel_lines = 1;
    zitem* label = nullptr;
    item_new(&label, TPLOTTEXT);
    item_as_text(label)->spare = 1;   // design 1
    textblk_set(&item_as_text(label)->text, "(R,1.00)", 8);
    m->fold_labels = label;
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    ASSERT_EQ(design_->nfolds, 1);
    ASSERT_NE(design_->folds->name, nullptr);
    EXPECT_STREQ(design_->folds->name, "(R,1.00)");
    int n = itemlist_count(design_->labels);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 5);
    std::vector<std::string> seen;
    for (zitem* t = design_->labels; t; t = t->link) {
        char buf[300] = {};
        int16_t len = 0;
        textblk_get_max(item_as_text(t)->text, buf, 299, &len);
        std::string s(buf, len > 0 ? len : 0);
        EXPECT_EQ(s.rfind("(R,", 0), 0u) << s;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), s), 0) << s;
        seen.push_back(s);
    }
}

TEST_F(FoldBuildTest, OverlongFoldLabelNamesNoFold)
{
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    zfoldmodel* m = doc_->fold;
    m->label_lines = static_cast<zitem**>(std::malloc(sizeof(zitem*)));
    m->label_lines[0] = line_item(50, 0, 50, 50, 2);
    m->nlabel_lines = 1;
    zitem* label = nullptr;
    item_new(&label, TPLOTTEXT);
    item_as_text(label)->spare = 1;   // design 1
    std::string text = "(" + std::string(300, 'X') + ",1.00)";
    textblk_set(&item_as_text(label)->text, text.c_str(), static_cast<int>(text.size()));
    m->fold_labels = label;
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    ASSERT_EQ(design_->nfolds, 1);
    EXPECT_EQ(design_->folds->name, nullptr);
}

}  // namespace

namespace {

TEST_F(FoldBuildTest, WalksFindFacesOnceAndRefuseOutsideLoops)
{
    zitemtree* tree = nullptr;
    section_build(doc_, rect(0, 0, 100, 50), 0, &tree);
    zfolddesign* d = folddesign_new();
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t failures = 0;
    zitem* unfoldable = nullptr;
    // Along the right edge, upwards: the panel is on the left; a second walk
    // that finds the same panel returns the same face.
    zcoord_tag a{100, 20}, b{100, 21.2f}, m{100, 20.6f};
    zface* f1 = face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    zface* f2 = face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(failures, 0);
    // The other way only a clockwise loop closes, and the ends lie 1.2 apart:
    // no face, the counter raised, a line for the unfoldable list.
    zface* f3 = face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, nullptr, b, a, &m, 0, &failures, &unfoldable);
    EXPECT_EQ(f3, nullptr);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(itemlist_count(unfoldable), 1);
    EXPECT_EQ(unfoldable->pointage, 0);
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
    itemtree_free(&tree);
}

}  // namespace

namespace {

// With the ends more than 1.5 apart the clockwise loop stands for the face
// seen from outside: a face taken for want of a better one, not the panel's.
// A face whose outline runs along a fold the fold's way is its first face,
// one running against it its second; each takes its outline item as the
// fold's side item.
TEST_F(FoldBuildTest, FacesTakeTheirSideOfAFoldByTheirOutlinesDirection)
{
    zfolddesign* d = folddesign_new();
    zfold* f = named_fold(d, 50, 0, 50, 20, "(S,1.00)");
    auto panel = [&](float x0, float x1) {
        zface* face = face_new();
        zitem* items = line_item(x0, 0, x1, 0);
        itemlist_append(&items, line_item(x1, 0, x1, 20, x1 == 50 ? 2 : 1));
        itemlist_append(&items, line_item(x1, 20, x0, 20));
        itemlist_append(&items, line_item(x0, 20, x0, 0, x0 == 50 ? 2 : 1));
        face->outline = items;
        face_append(face, &d->faces);
        return face;
    };
    zface* left = panel(0, 50);
    zface* right = panel(50, 100);
    face_fold_sides_assign(d, left);
    face_fold_sides_assign(d, right);
    EXPECT_EQ(f->face1, left);
    EXPECT_EQ(f->face2, right);
    ASSERT_NE(f->side_item1, nullptr);
    ASSERT_NE(f->side_item2, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(f->side_item1).y, 0);   // up the left panel's right side
    EXPECT_FLOAT_EQ(item_start_point_val(f->side_item2).y, 20);  // down the right panel's left side
    folddesign_build_release(&d);
}

// A second walk finding the same panel returns its face; its loop, 2 longer
// for a notch of 2 by 1 in the panel's lower side, replaces the outline.
TEST_F(FoldBuildTest, LongerLoopOfTheSamePanelReplacesItsOutline)
{
    zitemtree* plain = nullptr;
    section_build(doc_, rect(0, 0, 100, 50), 0, &plain);
    zitem* items = line_item(0, 0, 49, 0);
    itemlist_append(&items, line_item(49, 0, 49, 1));
    itemlist_append(&items, line_item(49, 1, 51, 1));
    itemlist_append(&items, line_item(51, 1, 51, 0));
    itemlist_append(&items, line_item(51, 0, 100, 0));
    itemlist_append(&items, line_item(100, 0, 100, 50));
    itemlist_append(&items, line_item(100, 50, 0, 50));
    itemlist_append(&items, line_item(0, 50, 0, 0));
    zitemtree* notched = nullptr;
    section_build(doc_, items, 0, &notched);
    zfolddesign* d = folddesign_new();
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t failures = 0;
    zitem* unfoldable = nullptr;
    zcoord_tag a{100, 20}, b{100, 21.2f}, m{100, 20.6f};
    zface* f1 = face_walk_from_fold(doc_, doc_, &gap, nullptr, plain, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    ASSERT_NE(f1, nullptr);
    EXPECT_NEAR(itemlist_length(f1->outline), 300, 1e-2);
    zface* f2 = face_walk_from_fold(doc_, doc_, &gap, nullptr, notched, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    EXPECT_EQ(f2, f1);
    EXPECT_EQ(d->faces->next, nullptr);
    EXPECT_NEAR(itemlist_length(f1->outline), 302, 1e-2);
    EXPECT_NEAR(path_signed_area(f1->outline), 4998, 0.5);
    EXPECT_EQ(failures, 0);
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
    itemtree_free(&plain);
    itemtree_free(&notched);
}

TEST_F(FoldBuildTest, ClockwiseLoopOfEndsFarApartIsTakenAsAnOuterFace)
{
    zitemtree* tree = nullptr;
    section_build(doc_, rect(0, 0, 100, 50), 0, &tree);
    zfolddesign* d = folddesign_new();
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t failures = 0;
    zitem* unfoldable = nullptr;
    zcoord_tag a{100, 20}, b{100, 21.6f}, m{100, 20.8f};
    zface* f1 = face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->outer_taken, 0);
    zface* f2 = face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, nullptr, b, a, &m, 0, &failures, &unfoldable);
    ASSERT_NE(f2, nullptr);
    EXPECT_NE(f2, f1);
    EXPECT_EQ(f2->outer_taken, 1);
    EXPECT_NEAR(path_signed_area(f2->outline), -5000, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(itemlist_count(unfoldable), 1);   // no counter-clockwise loop that way
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
    itemtree_free(&tree);
}

TEST_F(FoldBuildTest, GapLadderStopsAtTheGapTolerance)
{
    EXPECT_EQ(face_walk_ladder(2.2f, 0.0f), (std::vector<float>{0.79375f, 1.5875f, 2.0f, 2.2f}));
    EXPECT_EQ(face_walk_ladder(0.5f, 0.0f), (std::vector<float>{0.5f}));
    // A curved fold of radius 5000 adds 3.0.
    EXPECT_EQ(face_walk_ladder(2.2f, 3.0f), (std::vector<float>{0.79375f, 1.5875f, 2.0f, 2.2f, 3.0f}));
}

TEST_F(FoldBuildTest, RegionWithoutCreasesInAWorkspaceKeepsOneFace)
{
    // With a 3D workspace the outside loop the placeholder's other side
    // takes is pruned: one face stays, the base face.
    zitemtree* r = region(rect(0, 0, 40, 30));
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    EXPECT_EQ(design_->folds, nullptr);
    EXPECT_EQ(design_->no_folds, 1);
    EXPECT_EQ(design_->nfaces, 1);
    EXPECT_EQ(design_->base_face, design_->faces);
}

TEST_F(FoldBuildTest, ManyInnerCutLinesAreRefusedOrDropped)
{
    // Slits inside a panel reach its face through the face-section pass and
    // stay open inner lines; more than 500 chains of them are too complex.
    struct zcase {
        int slits;
        int32_t mode;
        int32_t status;
        int inner;   // inner line chains kept
    };
    for (zcase c : {zcase{501, 2, FOLD_BUILD_COMPLEX, 501}, zcase{501, 0, FOLD_BUILD_OK, 0},
                    zcase{500, 2, FOLD_BUILD_OK, 500}}) {
        zitem* items = rect(0, 0, 600, 100);
        for (int k = 0; k < c.slits; k++)
            itemlist_append(&items, line_item(5 + 1.1f * k, 40, 5 + 1.1f * k, 60));
        zitemtree* r = region(items);
        EXPECT_EQ(build(r, doc_, c.mode, 0), c.status) << c.slits << " " << c.mode;
        ASSERT_EQ(design_->nfaces, 1);
        EXPECT_EQ(itemlist_count(design_->faces->inner_items), c.inner) << c.slits << " " << c.mode;
        EXPECT_NEAR(path_signed_area(design_->faces->outline), 60000.0, 0.1);
        folddesign_build_release(&design_);
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

TEST_F(FoldBuildTest, InnerCutLinesOfAPanelBecomeHolesOrOpenLines)
{
    // A panel (in a workspace) holds a slit, a cut too short to keep (0.08
    // at caliper 0) and a square cut-out whose last line stops 0.05 short of
    // its start: its face gets the cut-out as a hole and the slit as its one
    // open inner line.
    zitem* items = rect(0, 0, 100, 50);
    itemlist_append(&items, line_item(10, 10, 10, 30));
    itemlist_append(&items, line_item(20, 10, 20, 10.08f));
    itemlist_append(&items, line_item(30, 20, 40, 20));
    itemlist_append(&items, line_item(40, 20, 40, 30));
    itemlist_append(&items, line_item(40, 30, 30, 30));
    itemlist_append(&items, line_item(30, 30, 30, 20.05f));
    zitemtree* r = region(items);
    ASSERT_EQ(build(r, doc_, 0, 0), FOLD_BUILD_OK);
    ASSERT_EQ(design_->nfaces, 1);
    const zface* f = design_->faces;
    EXPECT_NEAR(path_signed_area(f->outline), 5000.0, 0.1);
    ASSERT_EQ(looplist_count(f->holes), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(f->holes->items)), 100.0, 0.5);
    ASSERT_EQ(itemlist_count(f->inner_items), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(f->inner_items).x, 10.0f);
}

TEST_F(FoldBuildTest, ManyInnerLoopsAreRefusedOrReduced)
{
    for (int mode : {2, 0}) {
        zfolddesign* d = folddesign_new();
        zface* f = face_new();
        f->outline = rect(0, 0, 1000, 1000);
        face_append(f, &d->faces);
        for (int k = 0; k < 601; k++) {
            zloop* l = loop_new(&l);
            l->items = rect(1.5f * (k % 600), 10.0f + 5.0f * (k / 600), 1.0f, k < 100 ? 0.5f : 1.0f);
            looplist_append(l, &f->holes);
        }
        const int32_t st = folddesign_check_complexity(d, mode);
        if (mode == 2) {
            EXPECT_EQ(st, FOLD_BUILD_COMPLEX);
        } else {
            EXPECT_EQ(st, FOLD_BUILD_OK);
            EXPECT_LE(looplist_count(f->holes), 501);
        }
        folddesign_build_release(&d);
    }
}

TEST_F(FoldBuildTest, ShortFoldBesideALongerCreaseIsUnsupported)
{
    for (float span : {1.8f, 2.0f}) {
        zfolddesign* d = folddesign_new();
        zface* a = face_new();
        zitem* oa = nullptr;
        itemlist_append(&oa, line_item(0, 0, 10, 0, 2));
        itemlist_append(&oa, line_item(10, 0, 10, 10));
        itemlist_append(&oa, line_item(10, 10, 0, 10));
        itemlist_append(&oa, line_item(0, 10, 0, 0));
        a->outline = oa;
        face_append(a, &d->faces);
        zface* b = face_new();
        b->outline = rect(0, -10, 10, 10);
        face_append(b, &d->faces);
        zfold* f = named_fold(d, 0, 0, span, 0, nullptr);
        f->face1 = a;
        f->face2 = b;
        folds_drop_unsupported(nullptr, d);
        EXPECT_EQ(d->folds != nullptr, span >= 2.0f) << span;
        folddesign_build_release(&d);
    }
}

TEST_F(FoldBuildTest, DuplicateFacesKeepTheShorterOutline)
{
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    a->outline = rect(0, 0, 100, 100);
    face_tree_rebuild(doc_, a);
    face_append(a, &d->faces);
    // The same panel with a spur of 0.2 out and back: 400.4 long.
    zface* b = face_new();
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 50, 0));
    itemlist_append(&o, line_item(50, 0, 50, -0.2f));
    itemlist_append(&o, line_item(50, -0.2f, 50, 0));
    itemlist_append(&o, line_item(50, 0, 100, 0));
    itemlist_append(&o, line_item(100, 0, 100, 100));
    itemlist_append(&o, line_item(100, 100, 0, 100));
    itemlist_append(&o, line_item(0, 100, 0, 0));
    b->outline = o;
    face_tree_rebuild(doc_, b);
    face_append(b, &d->faces);
    zfold* f = named_fold(d, 100, 20, 100, 80, nullptr);
    f->face1 = b;
    faces_merge_duplicates(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 1);
    EXPECT_EQ(d->faces, a);
    EXPECT_EQ(f->face1, a);
    folddesign_build_release(&d);
}

// The walk took a panel whole and also as its two halves. The whole panel
// shares an edge with its lower half, which lies mostly inside it (its top,
// 100 long, inside; the rest on the outline), and so does the upper half: a
// duplicate, and the whole panel (outline 400 against 300) goes. A fold near
// the kept lower half (mid (100,25), on its outline) moves to it; one at
// (100,75), 25 from it, moves to the face on the same side of the fold that
// passes nearest its mid point within 1.5: the upper half.
TEST_F(FoldBuildTest, PanelWalkedWholeAndInHalvesKeepsTheHalves)
{
    zfolddesign* d = folddesign_new();
    zface* whole = face_new();
    whole->outline = rect(0, 0, 100, 100);
    zface* lower = face_new();
    lower->outline = rect(0, 0, 100, 50);
    zface* upper = face_new();
    upper->outline = rect(0, 50, 100, 50);
    for (zface* f : {whole, lower, upper}) {
        face_tree_rebuild(doc_, f);
        face_append(f, &d->faces);
    }
    zfold* near_lower = named_fold(d, 100, 10, 100, 40, nullptr);
    zfold* near_upper = named_fold(d, 100, 60, 100, 90, nullptr);
    near_lower->face1 = whole;
    near_upper->face2 = whole;
    faces_merge_duplicates(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 2);
    EXPECT_EQ(d->faces, lower);
    EXPECT_EQ(near_lower->face1, lower);
    EXPECT_EQ(near_upper->face2, upper);
    folddesign_build_release(&d);

    // Two faces on the same loop and of equal length: the later one goes.
    d = folddesign_new();
    zface* first = face_new();
    first->outline = rect(0, 0, 100, 100);
    zface* second = face_new();
    second->outline = rect(0, 0, 100, 100);
    for (zface* f : {first, second}) {
        face_tree_rebuild(doc_, f);
        face_append(f, &d->faces);
    }
    faces_merge_duplicates(d);
    folddesign_counts_update(d);
    EXPECT_EQ(d->nfaces, 1);
    EXPECT_EQ(d->faces, first);
    folddesign_build_release(&d);
}

// Polygons standing for arcs become the arc they stand for; lines that are
// long, turn sharply or stray from the arc stay as drawn. Every result still
// runs from the polygon's start to its end.
TEST_F(FoldBuildTest, PolygonsOfShortEqualLinesBecomeArcs)
{
    // n equal lines on a circle of radius r round (0, 0) from angle a0 over
    // the sweep, of the given line type.
    auto polygon = [&](int n, float r, float a0, float sweep, int type) {
        zitem* list = nullptr;
        for (int k = 0; k < n; k++) {
            const float t0 = a0 + sweep * k / n, t1 = a0 + sweep * (k + 1) / n;
            itemlist_append(&list, line_item(r * std::cos(t0), r * std::sin(t0), r * std::cos(t1), r * std::sin(t1), type));
        }
        return list;
    };
    const float pi = geom_pi;
    const struct {
        const char* what;
        zitem* list;
        int items;
        float radius;   // of the first item; -1 a line
        float length;   // of all items
    } cases[] = {
        {"circle of 36 cut lines", polygon(36, 20, 0, 2 * pi, 1), 1, 20, 2 * pi * 20},
        {"quarter of 9 crease lines then a line",
         with(polygon(9, 20, 0, pi / 2, 2), line_item(0, 20, -30, 20, 2)), 2, 20, pi / 2 * 20 + 30},
        {"square", rect(0, 0, 10, 10), 4, -1, 40},
        {"lines longer than 15", polygon(36, 100, 0, 2 * pi, 1), 36, -1, 0},
        {"lines straying more than 0.15", polygon(16, 20, 0, 2 * pi, 1), 16, -1, 0},
        // Three lines of 10 turning by 2 and then 6.5 degrees: the arc through
        // the start, the end of the middle (second) line and the end misses
        // the mid points of the first two lines by 0.1528 (the arc through the
        // end of the first line would fit within 0.146), so the run of three
        // stays; the run of the last two then fits its arc (radius 127.36,
        // mid points 0.098 off) and becomes it.
        {"three lines off the arc through the end of the middle one",
         with(with(line_item(0, 0, 10, 0, 1), line_item(10, 0, 19.993908f, 0.348995f, 1)),
              line_item(19.993908f, 0.348995f, 29.929627f, 1.481027f, 1)),
         2, -1, 30},
    };
    for (const auto& c : cases) {
        zitem* list = c.list;
        const zcoord_tag s = item_start_point_val(list);
        zcoord_tag e{};
        for (zitem* it = list; it; it = it->link)
            e = item_end_point_val(it);
        chain_lines_to_arcs(&list, 0.15f, 15.0f);
        ASSERT_EQ(itemlist_count(list), c.items) << c.what;
        EXPECT_NEAR(item_as_line(list)->seg.radius, c.radius, 0.01f) << c.what;
        if (c.length > 0) {
            EXPECT_NEAR(itemlist_length(list), c.length, 0.02f * c.length) << c.what;
        }
        zcoord_tag s2 = item_start_point_val(list), e2{};
        for (zitem* it = list; it; it = it->link)
            e2 = item_end_point_val(it);
        EXPECT_TRUE(point_same(&s, &s2) && point_same(&e, &e2)) << c.what;
        itemlist_free(&list);
    }
}

// A crease lying on two labelled lines, neither of them its own: the first
// names it unless the fold variables know only the second, which then names
// it and becomes its labelled line.
TEST_F(FoldBuildTest, CreaseTakesTheOtherLabelItLiesOnWhenTheVariablesKnowOnlyThat)
{
    const struct {
        const char* known;
        const char* name;
        int label_line;
    } cases[] = {{"(R,2.00)", "(R,2.00)", 1}, {"(R,1.00)", "(R,1.00)", 0}, {"(R,9.00)", "(R,1.00)", 0}};
    for (const auto& c : cases) {
        zfoldmodel* m = doc_->fold;
        for (int i = 0; i < m->nlabel_lines; i++)
            item_free(&m->label_lines[i]);
        std::free(m->label_lines);
        itemlist_free(&m->fold_labels);
        m->label_lines = static_cast<zitem**>(std::malloc(2 * sizeof(zitem*)));
        m->label_lines[0] = line_item(50, -10, 50, 30, 2);
        m->label_lines[1] = line_item(50, 1, 50, 40, 2);
        m->nlabel_lines = 2;
        for (const char* text : {"(R,1.00)", "(R,2.00)"}) {
            zitem* t = nullptr;
            item_new(&t, TPLOTTEXT);
            item_as_text(t)->spare = 1;   // design 1
            textblk_set(&item_as_text(t)->text, text, static_cast<int>(std::strlen(text)));
            itemlist_append(&m->fold_labels, t);
        }
        var_define(doc_, "FOLDA.");
        msgcode_clear();
        var_set_real(doc_, "FOLDA.NFOLDS", 1);
        var_set_string(doc_, "FOLDA.I1$", c.known);
        var_set_real(doc_, "FOLDA.A1", 1.0f);
        folddesign_build_release(&design_);
        zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
        ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK) << c.known;
        ASSERT_NE(design_->folds, nullptr) << c.known;
        ASSERT_NE(design_->folds->name, nullptr) << c.known;
        EXPECT_STREQ(design_->folds->name, c.name) << c.known;
        EXPECT_EQ(design_->folds->label_line, m->label_lines[c.label_line]) << c.known;
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

// A labelled fold runs the way the longest piece of its crease was drawn,
// whichever way its label line runs.
TEST_F(FoldBuildTest, FoldRunsTheWayItsLongestPieceWasDrawn)
{
    struct Piece {
        float y0, y1;
    };
    const struct {
        const char* what;
        std::vector<Piece> pieces;
        bool up;
    } cases[] = {
        {"drawn up", {{0, 50}}, true},
        {"drawn down", {{50, 0}}, false},
        {"long piece down, short piece up", {{50, 10}, {0, 10}}, false},
        {"long piece up, short piece down", {{10, 50}, {10, 0}}, true},
    };
    for (const auto& c : cases) {
        zfoldmodel* m = doc_->fold;
        for (int i = 0; i < m->nlabel_lines; i++)
            item_free(&m->label_lines[i]);
        std::free(m->label_lines);
        itemlist_free(&m->fold_labels);
        m->label_lines = static_cast<zitem**>(std::malloc(sizeof(zitem*)));
        m->label_lines[0] = line_item(50, -10, 50, 60, 2);
        m->nlabel_lines = 1;
        zitem* t = nullptr;
        item_new(&t, TPLOTTEXT);
        item_as_text(t)->spare = 1;   // design 1
        textblk_set(&item_as_text(t)->text, "(R,1.00)", 8);
        itemlist_append(&m->fold_labels, t);
        folddesign_build_release(&design_);
        zitem* items = rect(0, 0, 100, 50);
        for (const Piece& p : c.pieces)
            items = with(items, line_item(50, p.y0, 50, p.y1, 2));
        zitemtree* r = region(items);
        ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK) << c.what;
        ASSERT_NE(design_->folds, nullptr) << c.what;
        const zfold* f = design_->folds;
        EXPECT_EQ(f->next, nullptr) << c.what;
        EXPECT_NEAR(itemlist_length(f->line_item), 50.0f, 1e-3f) << c.what;
        EXPECT_EQ(f->end2.y > f->end1.y, c.up) << c.what;
        EXPECT_EQ(f->dir.y > 0, c.up) << c.what;
        itemtree_unlink(r);
        itemtree_free(&r);
    }
}

}  // namespace

// A glue section (class 907) at `line` of parent: its L entry holds items,
// its W entry a line of length width, then NAME<kind>, SIDE1 and TEXTA.
class GlueAreaTest : public FoldBuildTest {
protected:
    zitemtree* sub(zitemtree* parent, const char* name, int line, zitem* items = nullptr, int cls = 0)
    {
        zitemtree* node = nullptr;
        if (items)
            section_build(doc_, items, 0, &node);
        else
            node = itemtree_node_new();
        section_name_insert(node, name, line, parent);
        node->header->sclass = static_cast<int16_t>(cls);
        return node;
    }
    zitemtree* glue_section(zitemtree* parent, int line, zitem* items, int kind = 2, float width = 6)
    {
        zitemtree* g = sub(parent, "MATE", line, nullptr, 907);
        sub(g, "L1", 100, items);
        sub(g, "W5", 200, line_item(0, 0, width, 0, 14));
        char name[16];
        std::snprintf(name, sizeof name, "NAME%d", kind);
        sub(g, name, 300);
        sub(g, "SIDE1", 400);
        sub(g, "TEXTA", 500);
        return g;
    }
    // Registers the crease line as labelled, so that a workspace build folds it.
    void label_crease(zitem* line, const char* label)
    {
        zfoldmodel* m = doc_->fold;
        m->label_lines = static_cast<zitem**>(std::malloc(sizeof(zitem*)));
        m->label_lines[0] = line;
        m->nlabel_lines = 1;
        zitem* text = nullptr;
        item_new(&text, TPLOTTEXT);
        item_as_text(text)->spare = 1;   // design 1
        textblk_set(&item_as_text(text)->text, label, static_cast<int>(std::strlen(label)));
        m->fold_labels = text;
    }
    static std::string label_of(const zgluearea* g)
    {
        if (!g->labels || g->labels->kind != TPLOTTEXT)
            return {};
        char buf[300] = {};
        int16_t len = 0;
        textblk_get_max(item_as_text(g->labels)->text, buf, sizeof buf - 1, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
};

TEST_F(GlueAreaTest, GlueSectionBecomesAStripOnTheFaceHoldingIt)
{
    zitemtree* d1 = sub(doc_->root, "D1", 100);
    zitemtree* glue = sub(d1, "GLUE", 100);
    // A 24 x 5 strip flap inside the right panel, and one outside the region.
    glue_section(glue, 205, rect(60, 10, 24, 5, 211));
    glue_section(glue, 206, rect(300, 10, 24, 5, 211));
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    label_crease(line_item(50, 0, 50, 50, 2), "(R,1.00)");
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    ASSERT_EQ(design_->nfolds, 1);
    zgluearea* g = design_->glue_areas;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(label_of(g), "(D1:GLUE,2.05)");
    EXPECT_EQ(g->kind, 2);
    EXPECT_EQ(g->side, 1);
    EXPECT_EQ(g->l_number, 1);
    EXPECT_EQ(g->w_code, 5);
    EXPECT_FLOAT_EQ(g->width, 6.0f);
    EXPECT_NEAR(path_signed_area(g->outline), 120.0, 1e-2);
    EXPECT_GT(g->interior_point.x, 60.0f);
    EXPECT_LT(g->interior_point.x, 84.0f);
    EXPECT_GT(g->interior_point.y, 10.0f);
    EXPECT_LT(g->interior_point.y, 15.0f);
    ASSERT_NE(g->face, nullptr);
    EXPECT_GE(g->face->tree->extent.xmin, 49.99f);
    EXPECT_EQ(g->face->glue_area, g);
    EXPECT_EQ(g->hinge, design_->folds);
    EXPECT_EQ(doc_->fold->glue_attached, 1);
    // The 24 edge is resampled with step 3 (24 / 12 = 2 raised to 3): nine
    // pieces, ten vertices of four points, six triangles a piece.
    EXPECT_FLOAT_EQ(glue_strip_step(24.0f), 3.0f);
    EXPECT_FLOAT_EQ(glue_strip_step(60.0f), 5.0f);
    EXPECT_EQ(g->nstrip_points, 40);
    EXPECT_EQ(g->nstrip_triangles, 54);
    for (int k = 0; k < 3 * g->nstrip_triangles; k++) {
        ASSERT_GE(g->strip_triangles[k], 0);
        ASSERT_LT(g->strip_triangles[k], g->nstrip_points);
    }
    // Every strip point lies on the flap.
    for (int k = 0; k < g->nstrip_points; k++) {
        EXPECT_NEAR(g->strip_points[k].x, 72.0f, 12.01f);
        EXPECT_NEAR(g->strip_points[k].y, 12.5f, 2.51f);
    }
}

TEST_F(GlueAreaTest, OverlayOfThePrintItemAndPlacedDesignsGiveTheGlueSections)
{
    ztransform_tag t{0, 0, 1, 0, 0, 1};
    zitemtree* d1 = sub(doc_->root, "D1", 100);
    glue_section(sub(d1, "GLUE", 100), 205, rect(60, 10, 24, 5, 211));
    zitemtree* d2 = sub(doc_->root, "D2", 200);
    glue_section(sub(d2, "GLUE", 100), 305, rect(60, 10, 24, 5, 211));
    // Only the sections the print item prints on (here D2 at 200) and the
    // mate sections (D1, named by the fold variables) are searched.
    struct zcase {
        const char* overlay;
        bool mate;
        std::vector<std::string> labels;
    };
    const zcase cases[] = {
        {"", false, {"(D1:GLUE,2.05)", "(D2:GLUE,3.05)"}},
        {"200", false, {"(D2:GLUE,3.05)"}},
        {"200", true, {"(D1:GLUE,2.05)", "(D2:GLUE,3.05)"}},
    };
    for (const zcase& c : cases) {
        var_define(doc_, "STATE.");
        var_define(doc_, "FOLDA.");
        msgcode_clear();
        var_set_string(doc_, "STATE.OVSON$", c.overlay);
        var_set_real(doc_, "FOLDA.NFOLDS", 1);
        var_set_real(doc_, "FOLDA.NMATE", c.mate ? 1 : 0);
        var_set_string(doc_, "FOLDA.MI1$", "(D1,1.00)");
        zgluearea* areas = glue_areas_from_sections(doc_, 0, doc_, &t);
        std::vector<std::string> got;
        for (zgluearea* g = areas; g; g = g->next)
            got.push_back(label_of(g));
        EXPECT_EQ(got, c.labels) << c.overlay << " " << c.mate;
        gluearealist_free(&areas);
    }
    var_set_string(doc_, "STATE.OVSON$", "");

    // A design placed under the flat design's root, shifted by 1000: its glue
    // section is mapped by the placement and labelled below the placing
    // section.
    zdoc_tag* part = doc_new();
    part->root = section_node_new("");
    part->placed = 2;
    std::strncpy(part->name, "PART.KVD", sizeof part->name - 1);
    zitemtree* pd = itemtree_node_new();
    section_name_insert(pd, "DP", 100, part->root);
    zitemtree* pg = itemtree_node_new();
    section_name_insert(pg, "GLUE", 100, pd);
    glue_section(pg, 405, rect(60, 10, 24, 5, 211));
    zitem* place = item_new_section();
    zsectitem* si = item_as_section(place);
    si->line = 300;
    std::memset(si->name, ' ', SECTION_NAME_LEN);
    std::memcpy(si->name, "P", 1);
    si->include = 1;
    std::strncpy(si->path, part->name, sizeof si->path - 1);
    si->placement = xform_identity;
    si->placement.tx = 1000;
    part->use_count++;
    section_place_doc(place, doc_->root, part);
    item_free(&place);
    zgluearea* areas = glue_areas_from_sections(doc_, 0, doc_, &t);
    zgluearea* placed = nullptr;
    for (zgluearea* g = areas; g; g = g->next)
        if (label_of(g) == "(P:DP:GLUE,4.05)")
            placed = g;
    ASSERT_NE(placed, nullptr);
    EXPECT_GT(placed->interior_point.x, 1060.0f);
    EXPECT_LT(placed->interior_point.x, 1084.0f);
    gluearealist_free(&areas);
}

TEST_F(GlueAreaTest, SectionsWithoutTheirEntriesOrAClosedOutlineMakeNoArea)
{
    zitemtree* d1 = sub(doc_->root, "D1", 100);
    // No W entry.
    zitemtree* g = sub(d1, "MATE", 100, nullptr, 907);
    sub(g, "L1", 100, rect(0, 0, 10, 10, 211));
    sub(g, "NAME1", 300);
    sub(g, "SIDE1", 400);
    sub(g, "TEXTA", 500);
    // A glue section inside a section class that is not searched.
    zitemtree* hidden = sub(d1, "HIDDEN", 200, nullptr, 5);
    glue_section(hidden, 100, rect(0, 0, 10, 10, 211));
    ztransform_tag t{0, 0, 1, 0, 0, 1};
    EXPECT_EQ(glue_areas_from_sections(doc_, 0, doc_, &t), nullptr);
    // A label path of 256 characters or more: the area is made without a label.
    zitemtree* deep = d1;
    for (int k = 0; k < 24; k++)
        deep = sub(deep, "LONGNAME99", 300);
    glue_section(deep, 100, rect(0, 0, 10, 10, 211), 1);
    zgluearea* areas = glue_areas_from_sections(doc_, 0, doc_, &t);
    ASSERT_NE(areas, nullptr);
    EXPECT_EQ(areas->next, nullptr);
    EXPECT_EQ(areas->labels, nullptr);
    EXPECT_EQ(areas->kind, 1);
    gluearealist_free(&areas);
}

TEST_F(GlueAreaTest, OpenFlapLinesCloseIntoBandsAndWraps)
{
    // One open line: a band of half-width max(width / 2, 0.5) around it.
    zitem* one = line_item(0, 0, 20, 0, 211);
    zitem* band = glue_outline_build(doc_, 4.0f, one);
    ASSERT_NE(band, nullptr);
    EXPECT_GT(path_signed_area(band), 79.0);
    EXPECT_LT(path_signed_area(band), 93.0);
    itemlist_free(&band);
    itemlist_free(&one);
    // Two parallel lines 10 apart: the wrap joins their bands into one flap.
    zitem* two = with(line_item(0, 0, 20, 0, 211), line_item(0, 10, 20, 10, 211));
    zitem* wrap = glue_outline_build(doc_, 1.0f, two);
    ASSERT_NE(wrap, nullptr);
    EXPECT_GT(path_signed_area(wrap), 199.0);
    EXPECT_LT(path_signed_area(wrap), 232.0);
    zcoord_tag ip{};
    glue_interior_point(two, wrap, &ip);
    EXPECT_NEAR(ip.y, 5.0f, 5.5f);
    EXPECT_NEAR(ip.x, 10.0f, 10.5f);
    itemlist_free(&wrap);
    itemlist_free(&two);
    // Two closed chains, the left one notched 6 deep and 4 wide in its left
    // side: the wrap follows the chains between their extreme points, so the
    // outline keeps the notch (a chord would cover 4.5 of it).
    zitem* notched = nullptr;
    for (zitem* it : {line_item(0, 0, 10, 0, 211), line_item(10, 0, 10, 10, 211), line_item(10, 10, 0, 10, 211),
                      line_item(0, 10, 0, 7, 211), line_item(0, 7, 6, 7, 211), line_item(6, 7, 6, 3, 211),
                      line_item(6, 3, 0, 3, 211), line_item(0, 3, 0, 0, 211), line_item(30, 0, 40, 0, 211),
                      line_item(40, 0, 40, 10, 211), line_item(40, 10, 30, 10, 211), line_item(30, 10, 30, 0, 211)})
        itemlist_append(&notched, it);
    zitem* kept = glue_outline_build(doc_, 1.0f, notched);
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(path_signed_area(kept), 376.0, 0.5);
    itemlist_free(&kept);
    itemlist_free(&notched);
}

namespace {

TEST_F(GlueAreaTest, CurvedCreaseGetsABendStripOnEachSide)
{
    // A crease bowed 6 above its chord of 60 (radius 78): each panel beside
    // it gives up a strip whose far side is a new straight fold.
    zitem* arc = item_new_arc_radius(50, 0, 50, 60, 78);
    arc->type = 2;
    arc->pointage = 2;
    zitemtree* r = region(with(rect(0, 0, 100, 60), item_copy(arc)));
    label_crease(arc, "(R,1.00)");
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    zcreaseprofile prof{};
    crease_profile_offsets(design_, 2, nullptr, &prof);
    const float w = prof.w + 6 + 3 + 0.13f * 60;
    // Strips hold the crease and the top line; the panels keep their cuts
    // and are closed by the top line.
    std::vector<zface*> strips;
    for (zface* f = design_->faces; f; f = f->next) {
        int tops = 0, creases = 0;
        for (zitem* it = f->outline; it; it = it->link) {
            creases += it->type == 2;
            if (it->type == 101) {
                tops++;
                // The top line runs parallel to the chord at x = 50, w away.
                EXPECT_NEAR(std::fabs(item_start_point_val(it).x - 50), w, 1e-3);
                EXPECT_NEAR(item_length(it), 60 - 0.2f * w, 1e-3);
            }
        }
        EXPECT_EQ(tops, 1);
        if (creases > 0)
            strips.push_back(f);
    }
    ASSERT_EQ(strips.size(), 2u);
    int straight = 0, curved = 0;
    for (zfold* f = design_->folds; f; f = f->next) {
        ASSERT_NE(f->face1, nullptr);
        ASSERT_NE(f->face2, nullptr);
        const float span = std::hypot(f->end2.x - f->end1.x, f->end2.y - f->end1.y);
        if (f->edge_kind == 2) {
            curved++;
            EXPECT_TRUE((f->face1 == strips[0] && f->face2 == strips[1]) ||
                        (f->face1 == strips[1] && f->face2 == strips[0]));
        }
        else if (std::fabs(span - (60 - 0.2f * w)) < 1e-3)
            straight++;
    }
    EXPECT_EQ(curved, 1);
    EXPECT_EQ(straight, 2);
    EXPECT_EQ(design_->nfaces, 4);
}

// A face that received a hole (a window 15 x 20 taken in as a clockwise
// loop, prune mark 1) beside a curved crease: the strip is cut from its outer
// outline and the window stays one hole of the face, its four lines once.
TEST_F(GlueAreaTest, FaceWithAHoleBesideACurvedCreaseKeepsTheHoleOnce)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zitem* arc = item_new_arc_radius(50, 0, 50, 60, 78);
    arc->type = 2;
    zface* F = face_new();
    itemlist_append(&F->outline, line_item(0, 0, 50, 0));
    itemlist_append(&F->outline, item_copy(arc));
    itemlist_append(&F->outline, line_item(50, 60, 0, 60));
    itemlist_append(&F->outline, line_item(0, 60, 0, 0));
    for (zitem* it : {line_item(10, 20, 10, 40), line_item(10, 40, 25, 40), line_item(25, 40, 25, 20),
                      line_item(25, 20, 10, 20)})
        itemlist_append(&F->outline, it);
    F->prune_mark = 1;
    face_tree_rebuild(doc_, F);
    face_append(F, &d->faces);
    zface* G = face_new();
    zitem* back = item_copy(arc);
    chain_reverse(&back);
    itemlist_append(&G->outline, line_item(50, 0, 100, 0));
    itemlist_append(&G->outline, line_item(100, 0, 100, 60));
    itemlist_append(&G->outline, line_item(100, 60, 50, 60));
    itemlist_append(&G->outline, back);
    face_tree_rebuild(doc_, G);
    face_append(G, &d->faces);
    zfold* f = fold_new();
    f->line_item = arc;
    f->face1 = F;
    f->face2 = G;
    fold_set_ends(f);
    fold_set_mid(f);
    f->edge_kind = 2;
    f->bend_angle = geom_pi;
    fold_append(f, &d->folds);
    zitem* unfoldable = nullptr;
    folddesign_split_curved_crease_faces(d, &unfoldable);
    int window = 0, strips = 0;
    zitem* outer = nullptr;
    for (zitem* it = F->outline; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        if (s.x > 9 && s.x < 26 && s.y > 19 && s.y < 41)
            window++;
        else
            itemlist_append(&outer, item_copy(it));
    }
    for (zface* x = d->faces; x; x = x->next) strips += x->prune_mark == 2;
    EXPECT_EQ(strips, 2);
    EXPECT_EQ(window, 4);
    EXPECT_NEAR(path_signed_area(F->outline), path_signed_area(outer) - 300.0, 0.5);
    itemlist_free(&outer);
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
}

TEST_F(GlueAreaTest, CreaseDrawnAsABezierGetsItsBendStrips)
{
    // The crease bows 6 above its chord of 60 as a bezier: made arcs, it
    // folds as the arc crease above does, with a strip on each side.
    zitem* crease = geomtest::bezier({50, 0}, {58, 20}, {58, 40}, {50, 60}, 2);
    crease->pointage = 2;
    zitemtree* r = region(with(rect(0, 0, 100, 60), item_copy(crease)));
    label_crease(crease, "(R,1.00)");
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    int curved = 0, tops = 0;
    for (zfold* f = design_->folds; f; f = f->next) {
        curved += f->edge_kind == 2;
        for (zitem* it = f->line_item; it; it = it->link) EXPECT_NE(it->kind, TBEZIER);
    }
    for (zface* f = design_->faces; f; f = f->next)
        for (zitem* it = f->outline; it; it = it->link) tops += it->type == 101;
    EXPECT_EQ(curved, 1);
    EXPECT_EQ(tops, 4);
    EXPECT_EQ(design_->nfaces, 4);
}

TEST_F(GlueAreaTest, CurvedCreaseWhoseStripLeavesTheFaceIsStraightened)
{
    // Panels 10 wide beside the same crease: a strip about 17 wide would
    // leave them, so the crease becomes its chord in both faces.
    zitem* arc = item_new_arc_radius(10, 0, 10, 60, 78);
    arc->type = 2;
    arc->pointage = 2;
    zitemtree* r = region(with(rect(0, 0, 20, 60), item_copy(arc)));
    label_crease(arc, "(R,1.00)");
    ASSERT_EQ(build(r, doc_), FOLD_BUILD_OK);
    EXPECT_EQ(design_->nfaces, 2);
    ASSERT_EQ(design_->nfolds, 1);
    zfold* f = design_->folds;
    EXPECT_EQ(f->edge_kind, 0);
    EXPECT_EQ(itemlist_count(f->line_item), 1);
    EXPECT_NEAR(itemlist_length(f->line_item), 60.0f, 1e-3);
    for (zface* face = design_->faces; face; face = face->next) {
        EXPECT_NEAR(std::fabs(path_signed_area(face->outline)), 600.0, 0.5);
        for (zitem* it = face->outline; it; it = it->link)
            EXPECT_NE(it->type, 101);
    }
}

}  // namespace

namespace {

// An open chain of lines through the points.
zitem* polyline(std::initializer_list<zcoord_tag> pts)
{
    zitem* l = nullptr;
    const zcoord_tag* p = pts.begin();
    for (size_t i = 0; i + 1 < pts.size(); i++)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = p[i];
        s.end = p[i + 1];
        s.radius = -1.0f;
        s.length = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        itemlist_append(&l, it);
    }
    return l;
}

// A loop that comes back to a vertex touches itself (mode 0); it crosses
// itself there (mode 1) only when its second pass separates the first pass's
// way in from its way out: a figure eight through (1, 1) crosses, two squares
// meeting at the corner (1, 1) only touch.
TEST_F(FoldBuildTest, LoopsTouchingThemselvesCountAsCrossingOnlyWhenTheyCross)
{
    struct {
        const char* what;
        zitem* loop;
        bool touches, crosses;
    } cases[] = {
        {"figure eight", polyline({{0, 0}, {1, 1}, {2, 2}, {2, 0}, {1, 1}, {0, 2}, {0, 0}}), true, true},
        {"corner", polyline({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}}), true, false},
        {"square", polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(loop_touches_itself(0, c.loop), c.touches) << c.what;
        EXPECT_EQ(loop_touches_itself(1, c.loop), c.crosses) << c.what;
        itemlist_free(&c.loop);
    }
}

// A 20 x 20 panel walked again with a 36 long out-and-back detour from
// (20, 2) to (2, 2): the length-weighted mean points lie 2.5 apart, but every
// corner of the face's outline lies on the new loop and the areas agree, so
// it is the same loop. A triangle over half the panel is one as well (its
// corners lie on the outline, area ratio 0.5); the panel run clockwise is not
// (ratio -1).
TEST_F(FoldBuildTest, LoopWithADetourIsTheSamePanel)
{
    zface* f = face_new();
    section_build(doc_, rect(0, 0, 20, 20), 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    struct {
        const char* what;
        zitem* loop;
        bool same;
    } cases[] = {
        {"detour", polyline({{0, 0}, {20, 0}, {20, 2}, {2, 2}, {20, 2}, {20, 20}, {0, 20}, {0, 0}}), true},
        {"triangle", polyline({{0, 0}, {20, 0}, {20, 20}, {0, 0}}), true},
        {"clockwise", polyline({{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}}), false},
    };
    for (auto& c : cases) {
        zsize_tag ext;
        itemlist_extent(c.loop, &ext);
        EXPECT_EQ(face_same_loop(f, c.loop, &ext), c.same) << c.what;
        itemlist_free(&c.loop);
    }
    itemtree_free(&f->tree);
    f->outline = nullptr;
    face_free(&f);
}

// The same second walk while the driver's face index is in use, with a face
// of another panel whose box begins in a neighbouring cell: the longer loop
// still replaces the first face's outline, and the face stays found by it.
TEST_F(FoldBuildTest, IndexedWalkAlsoReplacesAPanelByItsLongerLoop)
{
    zitemtree* plain = nullptr;
    section_build(doc_, rect(0, 0, 100, 50), 0, &plain);
    zitem* items = line_item(0, 0, 49, 0);
    itemlist_append(&items, line_item(49, 0, 49, 1));
    itemlist_append(&items, line_item(49, 1, 51, 1));
    itemlist_append(&items, line_item(51, 1, 51, 0));
    itemlist_append(&items, line_item(51, 0, 100, 0));
    itemlist_append(&items, line_item(100, 0, 100, 50));
    itemlist_append(&items, line_item(100, 50, 0, 50));
    itemlist_append(&items, line_item(0, 50, 0, 0));
    zitemtree* notched = nullptr;
    section_build(doc_, items, 0, &notched);
    zfolddesign* d = folddesign_new();
    zface* other = face_new();
    section_build(doc_, rect(0.5f, 0.5f, 10, 10), 0, &other->tree);
    section_item_list(other->tree, &other->outline);
    face_append(other, &d->faces);
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t failures = 0;
    zitem* unfoldable = nullptr;
    zcoord_tag a{100, 20}, b{100, 21.2f}, m{100, 20.6f};
    face_walk_index_begin(d);
    zface* f1 = face_walk_from_fold(doc_, doc_, &gap, nullptr, plain, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    ASSERT_NE(f1, nullptr);
    zface* f2 = face_walk_from_fold(doc_, doc_, &gap, nullptr, notched, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    EXPECT_EQ(f2, f1);
    EXPECT_NEAR(itemlist_length(f1->outline), 302, 1e-2);
    zface* f3 = face_walk_from_fold(doc_, doc_, &gap, nullptr, notched, d, nullptr, a, b, &m, 0, &failures, &unfoldable);
    EXPECT_EQ(f3, f1);
    face_walk_index_end();
    int n = 0;
    for (zface* f = d->faces; f; f = f->next)
        n++;
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(itemlist_length(other->outline), 40, 1e-3);
    EXPECT_EQ(failures, 0);
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
    itemtree_free(&plain);
    itemtree_free(&notched);
}

// The crossing margin is half the gap record's crease extension (0.5 here):
// a fold crossed 0.6 from its start is split there and its piece of 0.6
// dropped, the one left numbered 1; one crossed 0.4 from its start is not
// split. A fold crossed twice is split at both points in their order.
TEST_F(FoldBuildTest, SplitMarginIsHalfTheCreaseExtension)
{
    zfolddesign* d = folddesign_new();
    named_fold(d, 0, 0, 100, 0, "F");
    named_fold(d, 30, -0.6f, 30, 19.4f, "G");
    named_fold(d, 70, -0.4f, 70, 19.6f, "H");
    zgaprec gap{1.5625f, 0, 1.0f, 0.5f};   // margin max(0.5, 0.25)
    int32_t found = 0;
    folds_split_at_crossings(doc_, nullptr, d, &gap, &found);
    std::vector<std::string> names;
    std::vector<float> lengths;
    for (zfold* k = d->folds; k; k = k->next) {
        names.push_back(k->name ? k->name : "-");
        lengths.push_back(itemlist_length(k->line_item));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"F#1", "F#2", "F#3", "G#1", "H"}));
    const float want[] = {30, 40, 30, 19.4f, 20};
    ASSERT_EQ(lengths.size(), 5u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_NEAR(lengths[i], want[i], 1e-3f) << names[i];
    folddesign_build_release(&d);
}

// A cut line of the region splits a fold it meets within the crossing
// tolerance of 1 when the meeting point lies along the cut line no further
// beyond its ends than the fixed gap (0.5 here). The fold runs diagonally
// so that both cuts, ending short of it, lie inside its box: the one ending
// 0.3 before the fold (position -0.3 along it) splits it, the one ending
// 0.8 before it (position -0.8) does not.
TEST_F(FoldBuildTest, CutEndingShortOfAFoldSplitsItOnlyWithinTheFixedGap)
{
    zfolddesign* d = folddesign_new();
    named_fold(d, 0, 0, 100, 100, "F");
    zitem* cuts = line_item(30, 30.3f, 30, 40);
    itemlist_append(&cuts, line_item(50, 50.8f, 50, 60));
    zitemtree* region = nullptr;
    section_build(doc_, cuts, 0, &region);
    zgaprec gap{0.5f, 0, 8.0f, 0.5f};   // margin 4, fixed gap 0.5
    int32_t found = 0;
    EXPECT_EQ(folds_split_at_crossings(doc_, region, d, &gap, &found), 1);
    std::vector<std::string> names;
    std::vector<float> lengths;
    for (zfold* k = d->folds; k; k = k->next) {
        names.push_back(k->name ? k->name : "-");
        lengths.push_back(itemlist_length(k->line_item));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"F#1", "F#2"}));
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 30 * std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(lengths[1], 70 * std::sqrt(2.0f), 1e-2f);
    folddesign_build_release(&d);
    itemtree_free(&region);
}
// A fold whose line runs on past its labelled line (two pieces, the label
// on the first) is split only by the cut lines near that labelled line: the
// cut at x = 25 splits it, the one at x = 75 beside the unlabelled piece
// does not.
TEST_F(FoldBuildTest, CutsSplitAFoldOnlyNearItsLabelledLine)
{
    zfolddesign* d = folddesign_new();
    zfold* f = named_fold(d, 0, 0, 50, 0, "F");
    itemlist_append(&f->line_item, line_item(50, 0, 100, 0, 2));
    fold_set_ends(f);
    fold_set_mid(f);
    zitem* label = line_item(0, 0, 50, 0, 2);
    f->label_line = label;
    zitem* cuts = line_item(25, -10, 25, 10);
    itemlist_append(&cuts, line_item(75, -10, 75, 10));
    zitemtree* region = nullptr;
    section_build(doc_, cuts, 0, &region);
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t found = 0;
    EXPECT_EQ(folds_split_at_crossings(doc_, region, d, &gap, &found), 1);
    std::vector<float> lengths;
    for (zfold* k = d->folds; k; k = k->next)
        lengths.push_back(itemlist_length(k->line_item));
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 25, 1e-3f);
    EXPECT_NEAR(lengths[1], 75, 1e-3f);
    for (zfold* k = d->folds; k; k = k->next)
        k->label_line = nullptr;
    item_free(&label);
    folddesign_build_release(&d);
    itemtree_free(&region);
}

// A crease running from the fold into the right panel and ending there is
// walked out and back: the retrace meets no other line near its far end, so
// the loop stands, and its backtrack is taken out of the outline. Both faces
// are the two halves of the box.
TEST_F(FoldBuildTest, CreaseEndingInsideAPanelLeavesItsOutlineWhole)
{
    zitemtree* r = region(with(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)), line_item(50, 25, 70, 25, 2)));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    ASSERT_EQ(design_->nfaces, 2);
    for (zface* f = design_->faces; f; f = f->next) {
        EXPECT_NEAR(path_signed_area(f->outline), 2500.0, 1e-2);
        for (const zitem* it = f->outline; it; it = it->link) {
            zcoord_tag m;
            item_mid_point(const_cast<zitem*>(it), &m);
            EXPECT_FALSE(std::fabs(m.y - 25) < 0.01f && m.x > 50.01f && m.x < 70.01f) << "the stub stays out";
        }
    }
}

}  // namespace

namespace {

// A curved fold (here a line of two items, (100, 0) to (100, 20) to
// (100, 50)) starts its refining walk at its second start point, the mid
// point of its first item (100, 10). A slot cut in from the left edge ends
// 0.3 short of the fold at y = 15, between that point and the fold's mid
// point (100, 25): a loop refined from the second start point passes that
// point, whatever part of the panel it keeps, or no face is made.
TEST_F(FoldBuildTest, CurvedFoldRefinesItsLoopFromItsSecondStartPoint)
{
    zitem* items = line_item(100, 0, 100, 20, 2);
    itemlist_append(&items, line_item(100, 20, 100, 50, 2));
    itemlist_append(&items, line_item(100, 50, 0, 50));
    itemlist_append(&items, line_item(0, 50, 0, 16));
    itemlist_append(&items, line_item(0, 16, 99.7f, 15));
    itemlist_append(&items, line_item(99.7f, 15, 0, 14));
    itemlist_append(&items, line_item(0, 14, 0, 0));
    itemlist_append(&items, line_item(0, 0, 100, 0));
    zitemtree* tree = nullptr;
    section_build(doc_, items, 0, &tree);
    zfolddesign* d = folddesign_new();
    zfold* f = fold_new();
    f->line_item = line_item(100, 0, 100, 20, 2);
    itemlist_append(&f->line_item, line_item(100, 20, 100, 50, 2));
    f->end1 = {100, 0};
    f->end2 = {100, 50};
    f->dir = {0, 1};
    f->mid = {100, 25};
    f->edge_kind = 2;
    f->design = d;
    fold_append(f, &d->folds);
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
    int32_t failures = 0;
    zitem* unfoldable = nullptr;
    zface* face =
        face_walk_from_fold(doc_, doc_, &gap, nullptr, tree, d, f, f->end1, f->end2, &f->mid, 0, &failures, &unfoldable);
    if (face) {
        const zcoord_tag start2{100, 10};
        EXPECT_LE(itemlist_min_dist(&start2, face->outline), 0.01f)
            << "area " << path_signed_area(face->outline);
        EXPECT_LE(itemlist_min_dist(&f->mid, face->outline), 0.5f);
    }
    itemlist_free(&unfoldable);
    folddesign_build_release(&d);
    itemtree_free(&tree);
}

}  // namespace
