// Gap-closing lines between fold and outline lines, and the copies of the
// top-level design lines.

#include "kernel/contour/fold_gaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

namespace {

using namespace contour_test;

// Checks the lines that close gaps and the choice of top-level items on a small document built in
// memory for each test. The fixture makes its own document current, and its destructor puts the
// former one back before freeing its own, so the current document is not a freed one. A test adds
// sections under the root, puts lines into them by number and passes the document to the
// collector.
struct design_doc {
    state_scope state;
    zdoc_tag* saved = current_doc_get();
    zdoc_tag* doc = doc_new();
    design_doc()
    {
        doc->in_use = 1;
        doc->unit = 1.0f;
        doc->root = section_node_new("");
        itemref_init(doc, doc->root, &doc->pos);
        current_doc_set(doc);
    }
    ~design_doc()
    {
        current_doc_set(saved);
        doc_free(doc);
    }
    zitemtree* section(int line, const char* name, int cls)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        // No terminator is copied: the name is padded with blanks to ten characters, so it must
        // not be longer than that.
        std::memset(s->name, ' ', 10);
        std::memcpy(s->name, name, std::strlen(name));
        s->sclass = static_cast<int16_t>(cls);
        s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
        return itemtree_insert_item(doc, &it, doc->root);
    }
    void put(zitemtree* sec, int line, zitem* it)
    {
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc, &it, sec);
    }
    // A 10 x 10 square of cut lines whose top side stops short by gap.
    void square(zitemtree* sec, float gap)
    {
        put(sec, 100, line(0, 0, 10, 0));
        put(sec, 200, line(10, 0, 10, 10));
        // This side ends at x = gap while the next starts at x = 0, so a gap of 0.5 leaves the
        // corner at (0, 10) open by 0.5 and a gap of 0 closes the square.
        put(sec, 300, line(10, 10, gap, 10));
        put(sec, 400, line(0, 10, 0, 0));
    }
};

TEST(FoldGaps, NoGapGivesNull)
{
    design_doc d;
    d.square(d.section(100, "D", 0), 0.0f);
    EXPECT_EQ(fold_gap_lines_collect(d.doc, nullptr, 1.0f), nullptr);
    EXPECT_TRUE(msgcode_ok());
}

TEST(FoldGaps, AGapWithinTheToleranceIsClosed)
{
    design_doc d;
    d.square(d.section(100, "D", 0), 0.5f);
    list_holder got(fold_gap_lines_collect(d.doc, nullptr, 1.0f));
    ASSERT_NE(got.items, nullptr);
    // The sum fixes only the joint length of the bridging lines, not their number.
    float total = 0;
    for (zitem* it = got.items; it; it = it->link)
        total += item_length(it);
    EXPECT_NEAR(total, 0.5f, 0.01f);
    // Beyond the tolerance nothing is bridged.
    EXPECT_EQ(fold_gap_lines_collect(d.doc, nullptr, 0.1f), nullptr);
}

TEST(FoldGaps, TopItemsComeFromLowClassSectionsBelowLine10200)
{
    design_doc d;
    zitemtree* a = d.section(100, "A", 0);
    d.put(a, 100, line(0, 0, 1, 0, 1));
    d.put(a, 200, line(0, 1, 1, 1, 2));
    // Its section qualifies, yet this line is not among the two expected; the 14 sets it apart.
    d.put(a, 300, line(0, 2, 1, 2, 14));
    d.put(d.section(200, "B", 3), 100, line(0, 3, 1, 3, 1));
    // The limit itself is already out of range, while B above drops out by its class 3.
    d.put(d.section(10200, "C", 0), 100, line(0, 4, 1, 4, 1));
    tree_holder all{doc_collect_top_items(d.doc, false)};
    ASSERT_NE(all.tree, nullptr);
    std::vector<item_ends> v = tree_items(all.tree);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].y0, 0.0f);
    EXPECT_EQ(v[1].y0, 1.0f);
    tree_holder cuts{doc_collect_top_items(d.doc, true)};
    ASSERT_NE(cuts.tree, nullptr);
    EXPECT_EQ(tree_items(cuts.tree).size(), 1u);
}

}  // namespace
