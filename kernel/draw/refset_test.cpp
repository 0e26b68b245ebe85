// Reference sets: the text form and its limits, toggling lines in and out
// (checked against a model of the chosen lines), sorting, folding, the base
// checks of the holder kinds, deleting lines from away from the root, and
// gathering the items a set names.

#include "kernel/draw/refset.h"

#include <random>
#include <set>
#include <string>

#include "kernel/draw/draw_test_fixture.h"
#include "kernel/runtime/line_nav.h"

class RefsetTest : public DrawTest {
protected:
    std::string text(zrefset* set, int kind = 1, int mode = 0, int limit = 3800, int* result = nullptr)
    {
        zrefholder h{kind, set};
        char buf[4096];
        int r = item_ref_text(&h, mode, buf, limit);
        if (result) *result = r;
        return buf;
    }
    // :L1 at line 100 with lines 100, 200, 300.
    zitemtree* layer()
    {
        add_section(doc_->root, 100, "L1");
        zitemtree* l1 = section_find_line(doc_->root, 100);
        for (int line : {100, 200, 300}) add_line(l1, line, 0, 0, 1, 0);
        return l1;
    }
    zitemref ref_of(zitemtree* s)
    {
        zitemref r;
        itemref_init(doc_, s, &r);
        return r;
    }
};

TEST_F(RefsetTest, WholeRootAndLineNumbers)
{
    zrefset* set = nullptr;
    itemref_node_new(&set);
    itemref_init(doc_, doc_->root, &set->ref);
    itemref_range_new(&set->ranges);
    set->ranges->first = 0;
    set->ranges->last = LINE_NONE_AFTER;
    EXPECT_EQ(text(set), "(:,0..)");
    set->ranges->first = 150;
    set->ranges->last = 150;
    EXPECT_EQ(text(set), "(:,1.5)");
    set->ranges->first = 105;
    set->ranges->last = 30001;
    EXPECT_EQ(text(set), "(:,1.05..)");
    set->ranges->first = 30001;
    EXPECT_EQ(text(set), "(:,)");
    itemref_set_free(&set);
}

TEST_F(RefsetTest, TogglingLinesInAndOut)
{
    zitemref l1 = ref_of(layer());
    zrefset* set = nullptr;
    for (int16_t line : {100, 200, 300}) EXPECT_EQ(itemref_set_toggle(1, &l1, line, &set), 1);
    EXPECT_EQ(text(set), "(:L1,1..3)");
    EXPECT_EQ(itemref_set_toggle(0, &l1, 200, &set), 0);   // add-only
    EXPECT_EQ(text(set), "(:L1,1..3)");
    EXPECT_EQ(itemref_set_toggle(1, &l1, 200, &set), 2);
    EXPECT_EQ(text(set), "(:L1,1,3)");
    EXPECT_EQ(itemref_set_toggle(1, &l1, 100, &set), 2);
    EXPECT_EQ(text(set), "(:L1,3)");
    EXPECT_EQ(itemref_set_toggle(1, &l1, 300, &set), 2);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(itemref_set_toggle(53, &l1, 300, &set), 0);
    EXPECT_EQ(set, nullptr);
}

TEST_F(RefsetTest, RandomTogglesMatchAModelAndTheTextReadsBack)
{
    add_section(doc_->root, 100, "L1");
    zitemtree* l1 = section_find_line(doc_->root, 100);
    for (int i = 1; i <= 50; ++i) add_line(l1, i * 100, 0, 0, 1, 0);
    zitemref ref = ref_of(l1);
    std::mt19937 rng(25);
    std::set<int> model;
    zrefset* set = nullptr;
    for (int step = 0; step < 400; ++step) {
        int16_t line = static_cast<int16_t>((rng() % 50 + 1) * 100);
        int r = itemref_set_toggle(1, &ref, line, &set);
        if (model.count(line)) {
            EXPECT_EQ(r, 2);
            model.erase(line);
        } else {
            EXPECT_EQ(r, 1);
            model.insert(line);
        }
        // The text read back names exactly the model's lines, in ascending
        // disjoint ranges.
        std::string t = text(set);
        std::set<int> got;
        if (!model.empty()) {
            ASSERT_EQ(t.rfind("(:L1,", 0), 0u) << t;
            std::string body = t.substr(5, t.size() - 6);
            int previous_end = 0;
            size_t at = 0;
            while (at <= body.size()) {
                size_t comma = body.find(',', at);
                std::string part = body.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                size_t dots = part.find("..");
                int lo = static_cast<int>(std::lround(std::stod(part.substr(0, dots)) * 100));
                int hi = dots == std::string::npos ? lo
                                                   : static_cast<int>(std::lround(std::stod(part.substr(dots + 2)) * 100));
                EXPECT_GT(lo, previous_end) << t;
                EXPECT_LE(lo, hi) << t;
                previous_end = hi + 100;   // adjacent ranges would have been joined
                for (int l = line_find_from(l1, lo); l > 0 && l <= hi && l < LINE_NONE_AFTER; l = line_next(l1, l))
                    got.insert(l);
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        } else {
            EXPECT_EQ(set, nullptr);
        }
        ASSERT_EQ(got, model) << t;
    }
    itemref_set_free(&set);
}

TEST_F(RefsetTest, SortingBySectionLines)
{
    add_section(doc_->root, 100, "L1");
    zitemtree* l1 = section_find_line(doc_->root, 100);
    add_section(l1, 200, "B");
    add_section(l1, 100, "A");
    zitemtree* a = section_find_line(l1, 100);
    zitemtree* b = section_find_line(l1, 200);
    zitemref rb = ref_of(b), ra = ref_of(a), rl = ref_of(l1);
    zrefholder h{1, nullptr};
    refset_append(&h.set, itemref_node_new_line(&rb, 100));
    refset_append(&h.set, itemref_node_new_line(&ra, 100));
    refset_append(&h.set, itemref_node_new_line(&rl, 300));
    itemref_set_sort(&h);
    EXPECT_EQ(text(h.set), "(:L1,3) (:L1:A,1) (:L1:B,1)");
    itemref_set_free(&h.set);
}

TEST_F(RefsetTest, FoldingWholeSectionsIntoTheirParents)
{
    // :X:Y:Z with Z holding lines 100 and 200; a layout's :G:GEOM:W.
    add_section(doc_->root, 100, "X");
    zitemtree* x = section_find_line(doc_->root, 100);
    add_section(x, 100, "Y");
    zitemtree* y = section_find_line(x, 100);
    add_section(y, 500, "Z");
    zitemtree* z = section_find_line(y, 500);
    add_line(z, 100, 0, 0, 1, 0);
    add_line(z, 200, 0, 0, 1, 0);
    add_line(y, 100, 0, 0, 1, 0);
    zitemref rz = ref_of(z), ry = ref_of(y);
    zrefholder h{1, nullptr};
    itemref_set_toggle(1, &rz, 100, &h.set);
    itemref_set_toggle(1, &rz, 200, &h.set);
    EXPECT_EQ(text(h.set, 1, 1), "(:X:Y,5)");
    EXPECT_EQ(text(h.set, 1, 0), "(:X:Y:Z,1..2)");   // writing never changes the set
    itemref_set_free(&h.set);
    // Depth 2 stays.
    itemref_set_toggle(1, &ry, 100, &h.set);
    itemref_set_toggle(1, &ry, 500, &h.set);
    EXPECT_EQ(text(h.set, 1, 1), "(:X:Y,1..5)");
    itemref_set_free(&h.set);

    doc_->kind = DOC_LAYOUT;
    add_section(y, 600, "GEOM");
    zitemtree* geom = section_find_line(y, 600);
    add_section(geom, 100, "W");
    zitemtree* w = section_find_line(geom, 100);
    add_line(w, 100, 0, 0, 1, 0);
    zitemref rw = ref_of(w);
    itemref_set_toggle(1, &rw, 100, &h.set);
    EXPECT_EQ(text(h.set, 1, 1), "(:X:Y:GEOM:W,1)");
    itemref_set_free(&h.set);
}

TEST_F(RefsetTest, LimitsBasesAndHandleTexts)
{
    zitemref l1 = ref_of(layer());
    zrefset* set = nullptr;
    itemref_set_toggle(1, &l1, 100, &set);
    int r = 0;
    EXPECT_EQ(text(set, 1, 0, 2, &r), "(:)");
    EXPECT_EQ(r, REFTEXT_CUT);
    EXPECT_EQ(text(set, 1, 0, 5, &r), "(:L1,)");
    EXPECT_EQ(r, REFTEXT_CUT);
    EXPECT_EQ(text(set, 1, 0, 3800, &r), "(:L1,1)");
    EXPECT_EQ(r, REFTEXT_DONE);
    EXPECT_EQ(text(set, 54, 0, 3800, &r), "");
    EXPECT_EQ(r, REFTEXT_REFUSED);
    EXPECT_EQ(text(set, 12, 0, 3800, &r), "");   // no RUBBER:GEOM
    EXPECT_EQ(r, REFTEXT_REFUSED);
    EXPECT_TRUE(msgcode_ok());

    zrefholder h{REFKIND_LAYER, set};
    char out[4096];
    EXPECT_EQ(itemref_handle_text(&h, 20, out), REFTEXT_DONE);
    EXPECT_STREQ(out, "HANDLE1(`(:L1,1)`,3)");
    h.kind = 1;
    itemref_handle_text(&h, 18, out);
    EXPECT_STREQ(out, "HANDLE(`(:L1,1)`,1)");
    itemref_set_free(&set);
}

TEST_F(RefsetTest, DeletingAwayFromTheRootKeepsTheRootsSameNamedSection)
{
    zitemtree* l1 = layer();
    add_section(l1, 400, "A");
    zitemtree* inner = section_find_line(l1, 400);
    add_line(inner, 100, 0, 0, 1, 0);
    add_line(inner, 200, 0, 0, 1, 0);
    add_section(doc_->root, 200, "A");
    zitemtree* outer = section_find_line(doc_->root, 200);
    add_line(outer, 100, 0, 0, 1, 0);
    add_line(outer, 200, 0, 0, 1, 0);

    itemref_init(doc_, l1, &doc_->pos);   // the position is :L1
    zitemref ri = ref_of(inner);
    zrefset* set = nullptr;
    itemref_set_toggle(1, &ri, 100, &set);
    itemref_set_toggle(1, &ri, 200, &set);
    itemref_set_delete_lines(doc_, set);
    itemref_set_free(&set);
    EXPECT_EQ(line_find_from(inner, 1), LINE_NONE_AFTER);
    EXPECT_EQ(line_find_from(outer, 1), 100);
    EXPECT_EQ(line_next(outer, 100), 200);
}

TEST_F(RefsetTest, GatheringItems)
{
    zitemtree* l1 = layer();
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    con->line = 400;
    item_as_conline(con)->vector = {1, 0};
    add(l1, con);
    zitemref ref = ref_of(l1);
    zrefholder h{1, nullptr};
    refset_append(&h.set, itemref_node_new_line(&ref, 200));
    h.set->ranges->last = 400;
    zitem* items = itemref_set_items(&h, false, false);
    EXPECT_EQ(itemlist_count(items), 2);
    itemlist_free(&items);
    items = itemref_set_items(&h, true, false);
    EXPECT_EQ(itemlist_count(items), 3);
    itemlist_free(&items);
    zrefholder empty{1, nullptr};
    EXPECT_EQ(itemref_set_items(&empty, true, false), nullptr);
    itemref_set_free(&h.set);
}

TEST_F(RefsetTest, SortKeysStopAtTheirLastLevel)
{
    // Two sections 60 levels deep that differ only below level 51 keep
    // their order; the keys are never written past their end.
    zitemtree* s = doc_->root;
    for (int depth = 0; depth < 58; ++depth) {
        add_section(s, 100, "D");
        s = section_find_line(s, 100);
    }
    add_section(s, 300, "B");
    add_section(s, 200, "A");
    zitemref rb = ref_of(section_find_line(s, 300)), ra = ref_of(section_find_line(s, 200));
    zrefholder h{1, nullptr};
    refset_append(&h.set, itemref_node_new_line(&rb, 100));
    refset_append(&h.set, itemref_node_new_line(&ra, 100));
    itemref_set_sort(&h);
    EXPECT_EQ(h.set->ref.section, rb.section);
    itemref_set_free(&h.set);
}

TEST_F(RefsetTest, FoldLineChoiceExplodesAnEnclosingNode)
{
    add_section(doc_->root, 100, "X");
    zitemtree* x = section_find_line(doc_->root, 100);
    add_section(x, 500, "Z");
    zitemtree* z = section_find_line(x, 500);
    add_line(z, 100, 0, 0, 1, 0);
    add_line(z, 200, 0, 0, 2, 0);
    add_line(x, 100, 0, 0, 3, 0);
    zitemref rx = ref_of(x), rz = ref_of(z);
    zrefset* set = itemref_node_new_line(&rx, 500);   // Z as a whole
    EXPECT_EQ(itemref_set_toggle(REFKIND_FOLD_LINES, &rz, 100, &set), 2);
    EXPECT_EQ(text(set), "(:X:Z,2)");
    itemref_set_free(&set);
}

// Lines 100..500 of :L1 toggled in out of order: neighbours join across the
// line between them, a line inside a range splits it, an end moves to the
// next existing line, and a cut at the limit closes the node on an open range.
TEST_F(RefsetTest, TogglingAcrossNeighboursAndCuttingAtTheLimit)
{
    zitemtree* l1 = layer();
    for (int line : {400, 500}) add_line(l1, line, 0, 0, 1, 0);
    zitemref ref = ref_of(l1);
    zrefset* set = nullptr;
    struct Step { int kind; int line; int result; const char* text; };
    const Step steps[] = {
        {1, 100, 1, "(:L1,1)"},         {1, 300, 1, "(:L1,1,3)"},
        {1, 500, 1, "(:L1,1,3,5)"},     {1, 200, 1, "(:L1,1..3,5)"},
        {1, 400, 1, "(:L1,1..5)"},      {1, 300, 2, "(:L1,1..2,4..5)"},
        {1, 100, 2, "(:L1,2,4..5)"},    {0, 200, 0, "(:L1,2,4..5)"},
        {1, 500, 2, "(:L1,2,4)"},       {55, 200, 0, "(:L1,2,4)"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(itemref_set_toggle(s.kind, &ref, static_cast<int16_t>(s.line), &set), s.result) << s.line;
        EXPECT_EQ(text(set), s.text) << s.line;
    }
    itemref_set_toggle(1, &ref, 300, &set);
    itemref_set_toggle(1, &ref, 500, &set);
    itemref_set_toggle(1, &ref, 100, &set);   // (:L1,1..5) again
    int r = 0;
    EXPECT_EQ(text(set, 1, 0, 8, &r), "(:L1,1..)");
    EXPECT_EQ(r, REFTEXT_CUT);
    itemref_set_free(&set);
}

// A half line number between two lines: it joins the range before it, a line
// strictly inside a range splits it, and the kind-3 and refused kinds.
TEST_F(RefsetTest, HalfLinesJoinAndSplitRanges)
{
    zitemtree* l1 = layer();
    add_line(l1, 150, 0, 0, 1, 0);
    zitemref ref = ref_of(l1);
    zrefset* set = nullptr;
    struct Step { int line; int result; const char* text; };
    const Step steps[] = {
        {100, 1, "(:L1,1)"}, {150, 1, "(:L1,1..1.5)"}, {300, 1, "(:L1,1..1.5,3)"},
        {200, 1, "(:L1,1..3)"}, {150, 2, "(:L1,1,2..3)"}, {300, 2, "(:L1,1,2)"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(itemref_set_toggle(1, &ref, static_cast<int16_t>(s.line), &set), s.result) << s.line;
        EXPECT_EQ(text(set), s.text) << s.line;
    }
    int r = -1;
    EXPECT_EQ(text(set, 51, 0, 3800, &r), "");
    EXPECT_EQ(r, REFTEXT_REFUSED);
    itemref_set_free(&set);
}

// A number that would end exactly at the limit is left out and cuts the
// text there, though the node's ")" still fits; a line between two existing lines joins the range
// after it; whole sections fold only where no name of the path protects
// them (:S:name:name over the whole padded name); refused kinds change nothing.
TEST_F(RefsetTest, LimitAtANumbersEndFoldingByNameAndRefusedKinds)
{
    zitemref l1 = ref_of(layer());
    zrefset* set = nullptr;
    itemref_set_toggle(1, &l1, 100, &set);
    itemref_set_toggle(1, &l1, 300, &set);
    EXPECT_EQ(itemref_set_toggle(1, &l1, 250, &set), 1);
    EXPECT_EQ(text(set), "(:L1,1,2.5..3)");
    EXPECT_EQ(itemref_set_toggle(56, &l1, 100, &set), 0);
    EXPECT_EQ(text(set), "(:L1,1,2.5..3)");
    itemref_set_free(&set);
    itemref_set_toggle(1, &l1, 100, &set);
    itemref_set_toggle(1, &l1, 200, &set);
    itemref_set_toggle(1, &l1, 300, &set);
    int r = 0;
    EXPECT_EQ(text(set, 1, 0, 10, &r), "(:L1,1..3)");
    EXPECT_EQ(r, REFTEXT_DONE);
    EXPECT_EQ(text(set, 1, 0, 9, &r), "(:L1,1..)");   // "3" would end at 9: cut
    EXPECT_EQ(r, REFTEXT_CUT);
    EXPECT_EQ(text(set, 20, 1, 3800, &r), "(:L1,1..3)");   // kind 20: unsorted, unfolded
    itemref_set_free(&set);

    struct Case { const char* top; const char* mid; const char* folded; };
    const Case cases[] = {
        {"S", "A", "(:S:A:B,1..2)"}, {"SX", "A", "(:SX:A,7)"}, {"T", "GEOM", "(:T:GEOM,7)"},
    };
    int16_t at = 400;
    for (const Case& c : cases) {
        add_section(doc_->root, at, c.top);
        zitemtree* top = section_find_line(doc_->root, at);
        at = static_cast<int16_t>(at + 100);
        add_section(top, 100, c.mid);
        zitemtree* mid = section_find_line(top, 100);
        add_section(mid, 700, "B");
        zitemtree* b = section_find_line(mid, 700);
        add_line(b, 100, 0, 0, 1, 0);
        add_line(b, 200, 0, 0, 1, 0);
        zitemref rb = ref_of(b);
        zrefholder h{1, nullptr};
        itemref_set_toggle(1, &rb, 100, &h.set);
        itemref_set_toggle(1, &rb, 200, &h.set);
        EXPECT_EQ(text(h.set, 1, 1), c.folded) << c.top;
        itemref_set_free(&h.set);
    }
}

// A whole-section range split by its first line keeps the line before it
// (0) and the rest; a fold reaches up two levels; a section sorts before its
// sub-sections.
TEST_F(RefsetTest, WholeRangeSplitCascadingFoldAndSectionFirst)
{
    zitemtree* l1 = layer();
    zitemref ref = ref_of(l1);
    zrefset* set = nullptr;
    itemref_node_new(&set);
    itemref_copy(&ref, &set->ref);
    itemref_range_new(&set->ranges);
    set->ranges->first = 0;
    set->ranges->last = LINE_NONE_AFTER;
    EXPECT_EQ(itemref_set_toggle(1, &ref, 100, &set), 2);
    EXPECT_EQ(text(set), "(:L1,0,2..)");
    itemref_set_free(&set);

    // :X:Y:Z:W, Z holding only W, W lines 100 and 200: W folds into Z's
    // line 700, Z (whole now) into Y's line 500; Y is a grandchild: stays.
    add_section(doc_->root, 200, "X");
    zitemtree* x = section_find_line(doc_->root, 200);
    add_section(x, 100, "Y");
    zitemtree* y = section_find_line(x, 100);
    add_section(y, 500, "Z");
    zitemtree* z = section_find_line(y, 500);
    add_line(y, 100, 0, 0, 1, 0);
    add_section(z, 700, "W");
    zitemtree* w = section_find_line(z, 700);
    add_line(w, 100, 0, 0, 1, 0);
    add_line(w, 200, 0, 0, 1, 0);
    zitemref rw = ref_of(w);
    zrefholder h{1, nullptr};
    itemref_set_toggle(1, &rw, 100, &h.set);
    itemref_set_toggle(1, &rw, 200, &h.set);
    EXPECT_EQ(text(h.set, 1, 1), "(:X:Y,5)");
    // Sorting: Y (200,100) before Z (200,100,500) before W (200,100,500,700).
    zitemref ry = ref_of(y), rz = ref_of(z);
    itemref_set_toggle(1, &rz, 700, &h.set);
    itemref_set_toggle(1, &ry, 100, &h.set);
    itemref_set_sort(&h);
    std::vector<const zitemtree*> order;
    for (const zrefset* n = h.set; n; n = n->next) order.push_back(n->ref.section);
    EXPECT_EQ(order, (std::vector<const zitemtree*>{y, z, w}));
    itemref_set_free(&h.set);
}

// A whole section of a design placed by a one-up folds into its line in its
// parent through the same one-up (a copy of the reference, placement kept).
TEST_F(RefsetTest, PlacedFoldKeepsTheOneUp)
{
    zdoc_tag* d = new_doc("D.KVD");
    add_section(d->root, 100, "X", 0, d);
    zitemtree* x = section_find_line(d->root, 100);
    add_section(x, 100, "Y", 0, d);
    zitemtree* y = section_find_line(x, 100);
    add_section(y, 300, "Z", 0, d);
    zitemtree* z = section_find_line(y, 300);
    add_line(z, 100, 0, 0, 1, 0, d);
    add_line(y, 100, 0, 0, 1, 0, d);
    add_section(doc_->root, 100, "L1");
    zitemtree* l1 = section_find_line(doc_->root, 100);
    add_placed(l1, 100, "N1", d, kIdentity);
    zitemref through{};
    ASSERT_TRUE(doc_path_resolve(doc_, ":L1:N1", &through));
    zitemref rz = through;
    rz.section = z;
    zrefholder h{1, nullptr};
    itemref_set_toggle(1, &rz, 100, &h.set);
    const std::string unfolded = text(h.set, 1, 0);
    zrefset* folded = nullptr;
    itemref_set_compact(&h, &folded);
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(folded->ref.section, y);
    EXPECT_EQ(folded->ref.placed_count, through.placed_count);
    EXPECT_EQ(folded->ref.placed[0], through.placed[0]);
    ASSERT_NE(folded->ranges, nullptr);
    EXPECT_EQ(folded->ranges->first, 300);
    EXPECT_EQ(folded->ranges->last, 300);
    EXPECT_EQ(unfolded, "(:L1:N1:X:Y:Z,1)");
    EXPECT_EQ(text(h.set, 1, 1), "(:L1:N1:X:Y,3)");
    itemref_set_free(&folded);
    itemref_set_free(&h.set);
}

// Written with mode 1 the set is sorted by the sections' lines (:L1 on line
// 100 before :A on line 200), then a whole section three levels down folds
// into its line in its parent, toggled in as a new node at the head of the
// copy; the parent, a grandchild of the root, stays.
TEST_F(RefsetTest, WrittenSortedAndFolded)
{
    zitemtree* l1 = layer();
    add_section(doc_->root, 200, "A");
    zitemtree* a = section_find_line(doc_->root, 200);
    add_section(a, 100, "B");
    zitemtree* b = section_find_line(a, 100);
    add_section(b, 100, "C");
    zitemtree* c = section_find_line(b, 100);
    add_line(c, 100, 0, 0, 1, 0);
    add_line(c, 200, 0, 0, 1, 0);
    zitemref rc = ref_of(c), rl = ref_of(l1);
    zrefset* set = nullptr;
    itemref_set_toggle(1, &rl, 200, &set);
    itemref_set_toggle(1, &rc, 100, &set);
    itemref_set_toggle(1, &rc, 200, &set);
    EXPECT_EQ(text(set, 1, 0), "(:A:B:C,1..2) (:L1,2)");
    zrefholder h{1, set};
    char buf[4096];
    EXPECT_EQ(item_ref_text(&h, 1, buf, 3800), 1);
    EXPECT_STREQ(buf, "(:A:B,1) (:L1,2)");
    // The holder's own set is left sorted and unfolded.
    EXPECT_EQ(text(h.set, 1, 0), "(:L1,2) (:A:B:C,1..2)");
    itemref_set_free(&h.set);
}
