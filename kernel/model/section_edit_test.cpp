// Section editing: pouring streams into sections, replacing items, copies of
// whole documents, pruning and collapsing sections, and print-item questions.

#include <string>

#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/section_edit.h"

// Checks the editing calls on the small section trees each test builds under the fixture's
// document root. Entries are found again by line number, so a nested node is reached by chaining
// section_find_line from the root down. Results are read back from the tree itself: names, segment
// coordinates, extents and classes. The helper turns a header's name into a string, so that
// comparisons are by content and failures print readable text.
class SectionEditTest : public ScanTest {
protected:
    static std::string name_of(const zitemtree* n)
    {
        char t[11];
        section_name_text(n->header, t);
        return t;
    }
};

TEST_F(SectionEditTest, StreamsBecomeSectionsWithUniqueNames)
{
    add_section(doc_->root, 100, "S1");
    zitem* list = nullptr;
    itemlist_append(&list, line_item(100, 0, 0, 1, 0));
    itemlist_wrap_section('S', 1, 200, &list);
    section_add_items(doc_->root, list);
    EXPECT_TRUE(msgcode_ok());
    zitemtree* added = section_find_line(doc_->root, 200);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->header, nullptr);
    EXPECT_EQ(name_of(added), "S2");
    EXPECT_NE(section_find_line(added, 100), nullptr);

    // Appending numbers the items.
    zitemtree* tree = nullptr;
    int16_t counter = 0;
    section_append_item(doc_, line_item(0, 0, 0, 1, 1), &tree, &counter);
    section_append_item(doc_, line_item(0, 0, 0, 2, 2), &tree, &counter);
    EXPECT_EQ(counter, 2);
    itemtree_free(&tree);
}

TEST_F(SectionEditTest, ReplacingAndAddingThroughPlacedReferences)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    // The reference names only the root; the item's own line, 100, picks the entry to replace. The
    // root's extent must follow the longer segment, from 10 to 20.
    itemref_replace_item(line_item(100, 0, 0, 20, 0), &ref);
    zitemtree* leaf = section_find_line(doc_->root, 100);
    ASSERT_NE(leaf, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(leaf->item)->seg.end.x, 20);
    EXPECT_FLOAT_EQ(doc_->root->extent.xmax, 20);

    // Under a placement the item goes in in the section's own coordinates.
    ref.has_placement = 1;
    ref.placement = kIdentity;
    ref.placement.tx = 100;
    // With tx = 100 the start x of 100 is stored as 0, and fetching through the same reference
    // adds the 100 back. The fetched item is a copy, so the test frees it.
    itemref_add_item(line_item(200, 100, 0, 110, 0), &ref);
    zitemtree* e = section_find_line(doc_->root, 200);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(e->item)->seg.start.x, 0);
    zitem* got = nullptr;
    section_line_item_get(&ref, 200, &got);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(got)->seg.start.x, 100);
    item_free(&got);
}

TEST_F(SectionEditTest, WholeDocumentCopies)
{
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    con->line = 100;
    con->mode = 0;
    item_as_conline(con)->point = {0, 0};
    item_as_conline(con)->vector = {1, 0};
    add(doc_->root, con);
    // A construction line alone gives nothing to copy, so the result is null rather than an empty
    // tree.
    EXPECT_EQ(doc_tree_copy_transformed(doc_, kIdentity), nullptr);

    add_line(doc_->root, 200, 0, 0, 10, 0);
    add_section(doc_->root, 300, "EMPTY");
    ztransform_tag t = kIdentity;
    t.tx = 5;
    zitemtree* copy = doc_tree_copy_transformed(doc_, t);
    ASSERT_NE(copy, nullptr);
    zitemtree* line = section_find_line(copy, 200);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(line->item)->seg.start.x, 5);
    EXPECT_EQ(section_find_line(copy, 100), nullptr);
    EXPECT_EQ(section_find_line(copy, 300), nullptr);
    itemtree_free(&copy);
}

TEST_F(SectionEditTest, PruningCollapsesOnlyPlainSections)
{
    struct Case {
        const char* name;
        bool collapsed;
    } cases[] = {{"S1", true}, {"LYR1", false}};
    // OUTER holds a class 7 section with one line in it, and an empty section GONE. Pruning
    // removes GONE in both cases, which leaves a single child. S1 then dissolves: its line moves
    // up into OUTER, which takes over class 7. LYR1 stays as a nested section.
    for (const Case& c : cases) {
        add_section(doc_->root, 100, "OUTER");
        add_section(section_find_line(doc_->root, 100), 100, c.name, 7);
        add_line(section_find_line(section_find_line(doc_->root, 100), 100), 100, 0, 0, 1, 1);
        add_section(section_find_line(doc_->root, 100), 200, "GONE");
        zitemtree* outer = section_find_line(doc_->root, 100);
        section_prune_empty(outer);
        // Looked up afresh, so the checks do not depend on a node pointer held across the pruning.
        outer = section_find_line(doc_->root, 100);
        EXPECT_EQ(section_find_line(outer, 200), nullptr) << c.name;
        zitemtree* first = section_find_line(outer, 100);
        ASSERT_NE(first, nullptr);
        if (c.collapsed) {
            EXPECT_EQ(first->kind, TREE_LEAF) << c.name;
            EXPECT_EQ(outer->header->sclass, 7);
        } else {
            ASSERT_NE(first->header, nullptr);
            EXPECT_EQ(name_of(first), c.name);
        }
        section_delete_line(doc_->root, 100);
    }
}

TEST_F(SectionEditTest, ClassQuestions)
{
    add_section(doc_->root, 100, "PI", 1005);
    zitemtree* pi = section_find_line(doc_->root, 100);
    pi->header->stroke = 11;
    pi->header->stroke_width = 0.5f;
    add_section(pi, 100, "IN", 0);
    zitemref ref;
    itemref_init(doc_, section_find_line(section_find_line(doc_->root, 100), 100), &ref);
    bool item_flag = false, sub_flag = false;
    // Starting at -1 makes the later sub number of 0 a value the call must have written.
    int number = -1, sub = -1;
    float width = 0;
    // The outermost print item carries both flags and there is no inner one.
    EXPECT_FALSE(section_print_item_info(&ref, &item_flag, &sub_flag, &number, &width, &sub));
    itemref_init(doc_, section_find_line(doc_->root, 100), &ref);
    EXPECT_TRUE(section_print_item_info(&ref, &item_flag, &sub_flag, &number, &width, &sub));
    EXPECT_TRUE(item_flag);
    EXPECT_TRUE(sub_flag);
    // Class 1005 reads as print item number 5.
    EXPECT_EQ(number, 5);
    EXPECT_FLOAT_EQ(width, 0.5f);
    EXPECT_EQ(sub, 0);

    EXPECT_TRUE(section_is_special(section_find_line(doc_->root, 100)));
    EXPECT_FALSE(section_is_special(nullptr));
    zitemtree* outer = nullptr;
    int cls = 0;
    // Starting from the inner class 0 section, the search climbs to the enclosing PI and reports
    // its class.
    section_outer_class_find(section_find_line(section_find_line(doc_->root, 100), 100), &outer, &cls);
    EXPECT_EQ(cls, 1005);
}
