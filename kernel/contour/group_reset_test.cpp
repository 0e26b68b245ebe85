// Group-section reset of plain and nested group sections.

#include "kernel/contour/group_reset.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

namespace {

using namespace contour_test;

// Runs the group reset over small section trees and compares the class and stroke left in the node
// headers. The fixture sets the document's position on the root, because the reset returns at once
// when that position has no section. Both tests pass no reference set, so no change notes are
// made.
struct group_doc {
    state_scope state;
    zdoc_tag* saved = current_doc_get();
    zdoc_tag* doc = doc_new();
    group_doc()
    {
        doc->in_use = 1;
        doc->unit = 1.0f;
        doc->root = section_node_new("");
        itemref_init(doc, doc->root, &doc->pos);
        current_doc_set(doc);
    }
    ~group_doc()
    {
        current_doc_set(saved);
        doc_free(doc);
    }
    zitemtree* section(zitemtree* parent, int at, const char* name, int cls, int level)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(at);
        std::memset(s->name, ' ', 10);
        std::memcpy(s->name, name, std::strlen(name));
        s->sclass = static_cast<int16_t>(cls);
        s->stroke = static_cast<int16_t>(level);
        s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
        zitemtree* n = itemtree_insert_item(doc, &it, parent ? parent : doc->root);
        // The reset writes to the header and the tests read it there, so it starts with the same
        // values as the item.
        n->header->sclass = static_cast<int16_t>(cls);
        n->header->stroke = static_cast<int16_t>(level);
        zitem* l = line(0, 0, 1, 0);
        l->line = 100;
        itemtree_insert_item(doc, &l, n);
        return n;
    }
};

TEST(GroupReset, PlainAndNestedGroups)
{
    group_doc d;
    zitemtree* plain = d.section(nullptr, 100, "G", 1005, 10);
    zitemtree* inner = d.section(plain, 200, "H", 1005, 10);
    // The group of G must have closed by now, otherwise this section would get class 1000 as a
    // member of it instead of 0 as a new group.
    zitemtree* nested = d.section(nullptr, 200, "N", 1006, 12);
    zitemtree* part = d.section(nested, 200, "P", 1003, 10);
    section_groups_reset(d.doc, nullptr, 0, false);
    EXPECT_EQ(plain->header->sclass, 1000);
    EXPECT_EQ(plain->header->stroke, 0);
    EXPECT_EQ(inner->header->sclass, 1000);
    EXPECT_EQ(inner->header->stroke, 0);
    EXPECT_EQ(nested->header->sclass, 0);
    EXPECT_EQ(nested->header->stroke, 0);
    // Class 1006 comes from the group around it and the stroke is 12 - 10 = 2; its own 1003 and 10
    // are lost.
    EXPECT_EQ(part->header->sclass, 1006);
    EXPECT_EQ(part->header->stroke, 2);
}

TEST(GroupReset, ForceGivesTheClass)
{
    group_doc d;
    zitemtree* plain = d.section(nullptr, 100, "G", 1005, 10);
    zitemtree* inner = d.section(plain, 200, "H", 1004, 10);
    zitemtree* skipped = d.section(nullptr, 200, "K", 992, 0);
    // Its class and level would qualify, so the unchanged 1004 shows that the section of class 992
    // around it was not entered.
    zitemtree* hidden = d.section(skipped, 200, "X", 1004, 10);
    section_groups_reset(d.doc, nullptr, 1009, true);
    EXPECT_EQ(plain->header->sclass, 1009);
    EXPECT_EQ(inner->header->sclass, 1009);
    EXPECT_EQ(hidden->header->sclass, 1004);
}

}  // namespace
