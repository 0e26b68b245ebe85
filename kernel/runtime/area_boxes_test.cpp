// Tests of the changed-area box pool and of the interpreter reset, which
// empties it together with the undo record pools.

#include "kernel/runtime/area_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/undo_test_fixture.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// Checks the free list that recycles box records, the boxes that the area_note functions leave in
// a view's record, and the numbered paste sections. The first two tests work on the record pools
// alone. The others run on the AreaNotes fixture, which hangs a fresh record on view_ before the
// test; area_note_item_at then adds to that record and the test counts its boxes. The box pool is
// shared by the whole process, so an exact pool size depends on what ran before.
TEST(AreaBoxes, RecordsAreRecycledThroughTheFreeList)
{
    areabox_pool_reset();
    zareabox* a = nullptr;
    zareabox* b = nullptr;
    areabox_new(&a);
    areabox_new(&b);
    EXPECT_GT(a->box.xmin, a->box.xmax);  // empty box
    a->box = zsize_tag{0, 1, 0, 1};
    a->next = b;
    areabox_list_free(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(areabox_pool_size(), 2);
    zareabox* c = nullptr;
    areabox_new(&c);
    EXPECT_EQ(areabox_pool_size(), 1);
    EXPECT_GT(c->box.xmin, c->box.xmax);  // a recycled record is cleared
    EXPECT_EQ(c->next, nullptr);
    areabox_free(&c);
    EXPECT_EQ(c, nullptr);
    areabox_pool_reset();
    EXPECT_EQ(areabox_pool_size(), 0);
}

TEST(AreaBoxes, InterpreterResetEmptiesTheRecordPools)
{
    kernel_start_once();
    zareabox* a = nullptr;
    areabox_new(&a);
    areabox_free(&a);
    undostep_free(nullptr, undostep_new());
    zundoline* line = undoline_new();
    undoline_list_free(nullptr, &line);
    zundorange* range = undorange_new();
    undorange_list_free(&range);
    // The box count can be exact: with at most one record waiting beforehand, a new and a free
    // leave one. The undo pools may hold further records, so there only the three given back here
    // are required.
    EXPECT_EQ(areabox_pool_size(), 1);
    EXPECT_GE(undo_pools_count(), 3);
    interp_reset();
    EXPECT_EQ(areabox_pool_size(), 0);
    EXPECT_EQ(undo_pools_count(), 0);
}

// A document with a view that keeps an area record.
class AreaNotes : public UndoDocTest {
protected:
    void SetUp() override
    {
        UndoDocTest::SetUp();
        view_.area = area_record_new();
    }
    void TearDown() override
    {
        area_record_free(&view_.area);
        ruletypes_table_free(doc_);
        UndoDocTest::TearDown();
    }
    static zitem* line(float x0, float y0, float x1, float y1, int16_t type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = type;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        // Runs after both ends and the radius are set, since the segment is its only input. The
        // caller owns the item and frees it or hands it to a tree.
        seg_recompute(&s);
        return it;
    }
    void set_real(const char* name, float v)
    {
        var_define(doc_, name);
        msgcode_clear();
        // An ASSERT in a helper leaves only the helper: the test itself goes on after a failure,
        // and the name in the output tells which variable it was.
        ASSERT_EQ(var_set_real(doc_, name, v), 1) << name;
    }
    int boxes() const
    {
        int n = 0;
        for (const zareabox* b = view_.area->boxes; b; b = b->next)
            n++;
        return n;
    }
};

TEST_F(AreaNotes, UserRuleTypesGrowByTheirWidthAndThree)
{
    var_define(doc_, "TYPES.");
    var_define(doc_, "TYPES.TP1.");
    msgcode_clear();
    set_real("TYPES.NTYPE", 1);
    set_real("TYPES.TP1.TCODE", 41);
    var_define(doc_, "TYPES.TP1.NAME$");
    msgcode_clear();
    ASSERT_EQ(var_set_string(doc_, "TYPES.TP1.NAME$", "USER"), 1);
    for (const char* m : {"TYPES.TP1.GENTP", "TYPES.TP1.LAND"})
        set_real(m, 1);
    set_real("TYPES.TP1.RULHT", 23.8f);
    set_real("TYPES.TP1.CUT", 6);
    set_real("TYPES.TP1.GAP", 2);
    set_real("TYPES.TP1.WIDTH", 1.0f);
    zruletype* t = rule_type_find(doc_, 41);
    ASSERT_NE(t, nullptr);
    t->width = 1.0f;  // the width as the table holds it for a wide user rule
    zitem* it = line(0, 0, 10, 0, 41);
    zsize_tag in{0, 10, 0, 0}, out{};
    // The growth is the width 1.0 plus 3.0, so 4 on each side: x from 0..10 becomes -4..14, and
    // the flat y range 0..0 reaches up to 4.
    EXPECT_TRUE(area_of_line_item(doc_, it, &in, &out));
    EXPECT_FLOAT_EQ(out.xmin, -4.0f);
    EXPECT_FLOAT_EQ(out.xmax, 14.0f);
    EXPECT_FLOAT_EQ(out.ymax, 4.0f);
    // An undefined user type and a plain rule keep the box.
    it->type = 42;
    EXPECT_FALSE(area_of_line_item(doc_, it, &in, &out));
    EXPECT_FLOAT_EQ(out.xmin, 0.0f);
    item_free(&it);
}

TEST_F(AreaNotes, StraightConstructionLineAsksForTheWholeView)
{
    zitem* a = line(0, 0, 1, 1);
    area_note_item_at(doc_, nullptr, a);
    EXPECT_EQ(boxes(), 1);
    zitem* circle = nullptr;
    item_new(&circle, TCONLINE);
    circle->mode = 1;
    item_as_conline(circle)->point = {5, 5};
    item_as_conline(circle)->vector = {2, 0};
    area_note_item_at(doc_, nullptr, circle);
    EXPECT_EQ(boxes(), 2);  // the circle's box, not merged
    // The newest box comes first in the list, so this is the circle's: centre x 5 less the radius
    // 2, the length of the vector (2, 0), gives 3.
    EXPECT_FLOAT_EQ(view_.area->boxes->box.xmin, 3.0f);
    zitem* straight = nullptr;
    item_new(&straight, TCONLINE);
    straight->mode = 0;
    area_note_item_at(doc_, nullptr, straight);
    // The flag replaces the list: the two boxes collected so far are dropped, and the call below
    // finds the flag set and adds nothing.
    EXPECT_EQ(view_.area->whole_view, 1);
    EXPECT_EQ(boxes(), 0);
    area_note_item_at(doc_, nullptr, a);
    EXPECT_EQ(boxes(), 0);  // nothing more is collected
    item_free(&a);
    item_free(&circle);
    item_free(&straight);
}

TEST_F(AreaNotes, ChangesInADesignPlacedTwiceMapIntoOneBox)
{
    zdoc_tag* placed = doc_new();
    placed->in_use = 1;
    placed->root = section_node_new("");
    // head leads from the placed document to the one that places it; area_in_placing is given no
    // other document than placed.
    placed->head = doc_;
    zitemtree* l1 = itemtree_node_new();
    section_name_insert(l1, "L1", 100, doc_->root);
    zitemtree* nodes[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, i ? "B" : "A", 100 * (i + 1), l1);
        n->kind = TREE_PLACED;
        n->header->placement = placement_new();
        n->header->placement->doc = placed;
        nodes[i] = n;
        ztransform_tag t = xform_identity;
        // The first placement stays put and the second is shifted by 100 in x, so the box 0..1
        // maps to 0..1 and 100..101; merged into one it spans 0..101.
        t.tx = 100.0f * static_cast<float>(i);
        n->header->placement->xform = t;
    }
    zarearec rec{};
    zsize_tag box{0, 1, 0, 1};
    area_add_box(&rec, &box);
    zarearec out{};
    area_in_placing(placed, &rec, &out);
    ASSERT_NE(out.boxes, nullptr);
    EXPECT_EQ(out.boxes->next, nullptr);
    EXPECT_EQ(out.kind, 2);
    EXPECT_FLOAT_EQ(out.boxes->box.xmin, 0.0f);
    EXPECT_FLOAT_EQ(out.boxes->box.xmax, 101.0f);
    area_record_clear(&rec);
    area_record_clear(&out);
    // The links between the two documents are cut on both sides before placed is freed, so neither
    // is left pointing at the other.
    for (zitemtree* n : nodes)
        n->header->placement->doc = nullptr;
    placed->head = nullptr;
    doc_free(placed);
}

TEST_F(AreaNotes, PasteBuffersAreNumberedSectionsUnderPaste)
{
    // The paste area belongs to the root even while the document stands in
    // a sub-section.
    zitemtree* sub = itemtree_node_new();
    section_name_insert(sub, "SUB", 500, doc_->root);
    itemref_init(doc_, sub, &doc_->pos);
    // 0 and 30001 lie just outside the permitted 1..30000. A refused call adds no buffer, so the
    // last line is still 0 afterwards.
    EXPECT_EQ(paste_buffer_new(doc_, 0), nullptr);
    EXPECT_EQ(paste_buffer_new(doc_, 30001), nullptr);
    EXPECT_EQ(paste_last_line(doc_), 0);
    EXPECT_EQ(paste_line_node(doc_, 0), nullptr);
    zitemtree* p3 = paste_buffer_new(doc_, 3);
    ASSERT_NE(p3, nullptr);
    zitemtree* paste = section_find_line(doc_->root, 29100);
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(std::string(paste->header->name, 10), "PASTE     ");
    EXPECT_EQ(paste->header->sclass, 99);
    EXPECT_EQ(std::string(p3->header->name, 10), "P3        ");
    EXPECT_EQ(p3->first, 3);
    zitem* it = line(0, 0, 1, 1);
    it->line = 100;
    // Without an item in P3 the emptiness check after the second call would hold even if the old
    // section had simply been returned.
    itemtree_insert_item(doc_, &it, p3);
    // A second call replaces P3 with an empty one.
    zitemtree* again = paste_buffer_new(doc_, 3);
    EXPECT_TRUE(itemtree_is_empty(again));
    paste_buffer_new(doc_, 7);
    EXPECT_EQ(paste_last_line(doc_), 7);
    EXPECT_EQ(paste_line_node(doc_, 0), section_find_line(paste, 7));
    EXPECT_EQ(paste_line_node(doc_, 3), again);
    EXPECT_EQ(section_find_line(sub, 29100), nullptr);
}

}  // namespace
