// The work outline of a face mesh: tiny cut connectors, fold presets under
// items, and an outline shared with the copies of a design.

#include "kernel/fold3d/facemesh_outline.h"

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"

namespace {

using FacemeshOutlineTest = FaceContoursTest;

TEST_F(FacemeshOutlineTest, ShortCutBetweenCreaseAndCut)
{
    for (float len : {0.069f, 0.07f}) {
        // The crease extended meets the slanted cut just past its end.
        zitem* outline = line_item(0, 0, 10, 0, 2);
        itemlist_append(&outline, line_item(10, 0, 10, -len, 1));
        itemlist_append(&outline, line_item(10, -len, 9.99f, 20, 1));
        itemlist_append(&outline, line_item(9.99f, 20, 0, 20, 1));
        itemlist_append(&outline, line_item(0, 20, 0, 0, 1));
        facemesh_drop_short_cuts(&outline);
        const bool dropped = len < 0.07f;
        ASSERT_EQ(itemlist_count(outline), dropped ? 4 : 5) << len;
        EXPECT_EQ(outline->type, 2);
        if (dropped) {
            const zcoord_tag e = item_end_point_val(outline);
            const zcoord_tag s = item_start_point_val(outline->link);
            EXPECT_NEAR(e.x, 10.0f, 1e-3);
            EXPECT_NEAR(e.y, 0.0f, 1e-4);
            EXPECT_TRUE(point_same(&e, &s));
        }
        itemlist_free(&outline);
    }
}

TEST_F(FacemeshOutlineTest, PresetUnderAnItem)
{
    zfold* f = add_fold(0, 0, 10, 0);
    f->preset = 0.4f;
    for (float off : {0.49f, 0.5f}) {
        zitem* it = line_item(2, off, 8, off, 1);
        EXPECT_FLOAT_EQ(fold_preset_at_item(design_, it), off < 0.5f ? 0.4f : 0.0f) << off;
        zfold* found = nullptr;
        EXPECT_FLOAT_EQ(fold_nearest_preset(design_, it, &found), off < 0.5f ? 0.4f : 0.0f);
        EXPECT_EQ(found, off < 0.5f ? f : nullptr);
        itemlist_free(&it);
    }
    // Edge folds: types 4 and 9, and with edge folds on, items over presets.
    zitem* outline = line_item(0, 0.1f, 10, 0.1f, 1);
    itemlist_append(&outline, line_item(10, 0, 10, 5, 4));
    itemlist_append(&outline, line_item(10, 5, 0, 5, 9));
    EXPECT_EQ(facemesh_count_edge_folds(design_, outline), 2);
    design_->has_edge_folds = 1;
    EXPECT_EQ(facemesh_count_edge_folds(design_, outline), 3);
    itemlist_free(&outline);
}

TEST_F(FacemeshOutlineTest, SharedOutlineIsFreedOnceBySource)
{
    zfoldmodel* model = doc_->fold;
    ASSERT_NE(model, nullptr);
    zfolddesign* copies[2] = {folddesign_new(), folddesign_new()};
    design_->source_design = design_;
    face_->outline = rect(0, 0, 10, 10);
    design_->next = copies[0];
    copies[0]->next = copies[1];
    for (zfolddesign* c : copies) {
        c->source_design = design_;
        c->faces = face_new();
    }
    model->designs = design_;
    facemesh_share_outline(doc_, design_, face_);
    for (zfolddesign* c : copies) {
        EXPECT_EQ(c->faces->outline, face_->outline);
        EXPECT_EQ(c->faces->outline_shared, 1);
    }
    // Release one copy, the source, then the other copy.
    face_outline_free(copies[0]->faces);
    face_outline_free(face_);
    face_outline_free(copies[1]->faces);
    EXPECT_EQ(face_->outline, nullptr);
    EXPECT_EQ(copies[1]->faces->outline, nullptr);
    model->designs = nullptr;
    design_->next = nullptr;
    zfolddesign* chain = copies[0];
    folddesignlist_free(&chain, 0);
}

// Start and end of each item, in list order.
std::vector<float> ends_of(const zitem* list)
{
    std::vector<float> v;
    for (const zitem* it = list; it; it = it->link) {
        const zcoord_tag a = item_start_point_val(it);
        const zcoord_tag b = item_end_point_val(it);
        v.insert(v.end(), {a.x, a.y, b.x, b.y});
    }
    return v;
}

TEST_F(FacemeshOutlineTest, CollinearCreasePiecesMergeUnlessAFoldVertexIsThere)
{
    // Two crease pieces of one line, the joint at (4, 0.005): 0.005 off the
    // line from (0, 0) to (10, 0), below 0.01. They merge into one line
    // from the first start to the second end unless a fold of the face has
    // a vertex at the joint: an end of its second line list, or an end of a
    // side chain of its first side list.
    enum Mark { none, second_list_end, side_chain_start, side_chain_end, other_face };
    for (Mark mark : {none, second_list_end, side_chain_start, side_chain_end, other_face}) {
        zitem* outline = line_item(0, 0, 4, 0.005f, 2);
        itemlist_append(&outline, line_item(4, 0.005f, 10, 0, 2));
        itemlist_append(&outline, line_item(10, 0, 10, 10, 1));
        zfold* f = add_fold(4, 0, 4, 10, 2);
        if (mark == second_list_end)
            f->items2 = line_item(4, 10, 4, 0.005f, 2);
        if (mark == side_chain_start || mark == side_chain_end || mark == other_face) {
            zloop* l = loop_new(&f->side_list1);
            l->items = mark == side_chain_end ? line_item(3, 6, 4, 0.005f, 1) : line_item(4, 0.005f, 3, 6, 1);
        }
        if (mark == other_face)
            f->face1 = nullptr;
        facemesh_merge_fold_pieces(design_, face_, outline);
        const bool kept = mark != none && mark != other_face;
        ASSERT_EQ(itemlist_count(outline), kept ? 3 : 2) << mark;
        EXPECT_FLOAT_EQ(item_end_point_val(outline).x, kept ? 4.0f : 10.0f) << mark;
        EXPECT_FLOAT_EQ(item_end_point_val(outline).y, kept ? 0.005f : 0.0f) << mark;
        itemlist_free(&outline);
        design_->folds = f->next;
        f->next = nullptr;
        foldlist_free(&f);
    }
}

TEST_F(FacemeshOutlineTest, FirstItemOfTheOutline)
{
    // Longest cut of types 1, 102 or 261, the first of equal ones.
    zitem* list = polygon({{0, 0, 2}, {20, 0, 1}, {20, 5, 102}, {12, 5, 261}, {4, 5, 1}, {0, 5, 1}}, false);
    chain_rotate_to_longest_cut(&list);
    EXPECT_EQ(list->type, 102);
    EXPECT_FLOAT_EQ(item_start_point_val(list).x, 20.0f);
    EXPECT_EQ(itemlist_count(list), 6);
    itemlist_free(&list);
    // Without such items nothing moves, whatever the lengths.
    for (bool corner : {false, true}) {
        list = polygon({{0, 0, 2}, {1, 0, 3}, {1, 30, 2}, {0, 30, 5}}, false);
        corner ? facemesh_outline_start_at_corner(&list) : chain_rotate_to_longest_cut(&list);
        EXPECT_FLOAT_EQ(item_length(list), 1.0f) << corner;
        itemlist_free(&list);
    }
    // At a corner only: the 14 long piece continues a cut straight on, so
    // the right side (10, before the left side's equal 10) is taken.
    list = polygon({{0, 0, 1}, {6, 0, 1}, {20, 0, 1}, {20, 10, 2}, {0, 10, 1}}, false);
    facemesh_outline_start_at_corner(&list);
    const std::vector<float> got = ends_of(list);
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 4), (std::vector<float>{20, 0, 20, 10}));
    EXPECT_EQ(itemlist_count(list), 5);
    itemlist_free(&list);
}

TEST_F(FacemeshOutlineTest, TidyKeepsContourCornersAndMovesSpurs)
{
    // Two collinear cut pieces merge unless a contour has a corner there.
    for (bool kept : {false, true}) {
        zitem* outline = polygon({{0, 0, 1}, {5, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, false);
        zcontour* c = nullptr;
        if (kept) {
            c = contour_new();
            c->items = line_item(5, 5, 5, 0, 14);
        }
        facemesh_outline_tidy(c, outline);
        EXPECT_EQ(itemlist_count(outline), kept ? 5 : 4) << kept;
        EXPECT_FLOAT_EQ(item_end_point_val(outline).x, kept ? 5.0f : 10.0f);
        contourlist_free(&c);
        itemlist_free(&outline);
    }
    // A seam spur at a crease joint moves to the crease's far end and the
    // two crease pieces become one.
    zitem* outline = line_item(0, 0, 5, 0, 2);
    itemlist_append(&outline, line_item(5, 0, 5, 3, 99));
    itemlist_append(&outline, line_item(5, 3, 5, 0, 99));
    itemlist_append(&outline, line_item(5, 0, 10, 0, 2));
    itemlist_append(&outline, line_item(10, 0, 10, 10, 1));
    itemlist_append(&outline, line_item(10, 10, 0, 10, 1));
    itemlist_append(&outline, line_item(0, 10, 0, 0, 1));
    facemesh_outline_tidy(nullptr, outline);
    const std::vector<float> want = {0, 0, 10, 0, 10, 0, 5, 3, 5, 3, 10, 0, 10, 0, 10, 10};
    const std::vector<float> got = ends_of(outline);
    ASSERT_EQ(itemlist_count(outline), 6);
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 16), want);
    EXPECT_EQ(outline->type, 2);
    EXPECT_EQ(outline->link->type, 99);
    itemlist_free(&outline);
}

TEST_F(FacemeshOutlineTest, CutAndTornRetyping)
{
    // A loop's cut retypes the outline item under its middle when three
    // times its length exceeds the item's.
    for (float len : {3.0f, 4.0f}) {
        zitem* outline = polygon({{0, 0, 2}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, false);
        zloop* loops = nullptr;
        zloop* l = loop_new(&loops);
        l->items = line_item(2, 0, 2 + len, 0, 1);
        facemesh_mark_cut_items(loops, outline);
        EXPECT_EQ(outline->type, len > 10.0f / 3 ? 1 : 2) << len;
        looplist_free(&loops);
        itemlist_free(&outline);
    }
    // Edge-fold items of flattened folds become cuts; creases do not.
    zitem* outline = polygon({{0, 0, 4}, {10, 0, 1}, {10, 10, 2}, {0, 10, 9}}, false);
    add_fold(0, 0, 10, 0, 4)->held_flat = 1;
    add_fold(10, 10, 0, 10, 2)->held_flat = 1;
    add_fold(0, 10, 0, 0, 9);
    facemesh_torn_edges(design_, outline);
    std::vector<int> types;
    for (const zitem* it = outline; it; it = it->link)
        types.push_back(it->type);
    EXPECT_EQ(types, (std::vector<int>{1, 1, 2, 9}));
    itemlist_free(&outline);
}


// The crease after the short cut (cut r, connector q, crease c in outline
// order): the reversed pass sees c, q, r. The crease ends 0.003 short of the
// cut's carrier x = 0, the connector (0.003, 0)-(0, 0.05) is 0.05 long, so
// it goes: the cut comes down to (0, 0) and the crease starts there, and
// the outline runs its first way again.
TEST_F(FacemeshOutlineTest, ShortCutBeforeACreaseGoesInTheReversedPass)
{
    zitem* outline = line_item(0, 10, 0, 0.05f, 1);
    itemlist_append(&outline, line_item(0, 0.05f, 0.003f, 0, 1));
    itemlist_append(&outline, line_item(0.003f, 0, 10, 0, 2));
    itemlist_append(&outline, line_item(10, 0, 10, 10, 1));
    itemlist_append(&outline, line_item(10, 10, 0, 10, 1));
    facemesh_drop_short_cuts(&outline);
    ASSERT_EQ(itemlist_count(outline), 4);
    const std::vector<float> got = ends_of(outline);
    const std::vector<float> want = {0, 10, 0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 0, 10};
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-4) << k;
    EXPECT_EQ(outline->link->type, 2);
    itemlist_free(&outline);
}

// Empty outlines and lists are left as they are.
TEST_F(FacemeshOutlineTest, EmptyListsAreLeftAlone)
{
    zitem* outline = nullptr;
    facemesh_merge_fold_pieces(design_, face_, outline);
    facemesh_drop_short_cuts(&outline);
    facemesh_outline_tidy(nullptr, outline);
    facemesh_outline_start_at_corner(&outline);
    chain_rotate_to_longest_cut(&outline);
    facemesh_torn_edges(design_, outline);
    facemesh_mark_cut_items(nullptr, outline);
    EXPECT_EQ(outline, nullptr);
    EXPECT_EQ(facemesh_count_edge_folds(design_, nullptr), 0);
    zfold* found = reinterpret_cast<zfold*>(&found);
    EXPECT_EQ(fold_nearest_preset(design_, nullptr, &found), 0.0f);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(contourlist_copy(nullptr), nullptr);
    // A design without folds gives no preset.
    zitem* it = line_item(0, 0, 1, 0, 1);
    EXPECT_EQ(fold_preset_at_item(design_, it), 0.0f);
    itemlist_free(&it);
}

}  // namespace
