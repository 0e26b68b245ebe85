// Tests of the holes taken out of a face outline's loop sections.

#include "kernel/fold3d/outline_holes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/path_area.h"

namespace {

class OutlineHolesTest : public Fold3dTest {
protected:
    // A loop section of the rectangle named name and of class cls, placed
    // in parent at line.
    static void loop_section(zitemtree* parent, const char* name, int cls, int line, zitem* items)
    {
        zitemtree* node = section_node_new(name);
        section_append_items(nullptr, items, node, 29900);
        section_name_insert(node, name, line, parent);
        node->header->sclass = static_cast<int16_t>(cls);
    }
    static int sections(zitemtree* tree)
    {
        int n = 0;
        section_entries_each(tree, [&](zitemtree* e) {
            n += e->header != nullptr;
            return true;
        });
        return n;
    }
};

TEST_F(OutlineHolesTest, LargestClass1000LoopStaysOutlinesStayOthersBecomeHoles)
{
    // Under a group section: the outer boundary (class 1000, 10 x 10), a
    // smaller class-1000 loop "H2" and an outline "F3" of class 0, and a hole
    // "H4" (class 0). H2 and H4 leave as holes, largest extent wins.
    zitemtree* tree = section_node_new("");
    zitemtree* group = section_node_new("OUTSIDE");
    section_name_insert(group, "OUTSIDE", 100, tree);
    loop_section(group, "H1", 1000, 100, rect(0, 0, 10, 10));
    loop_section(group, "H2", 1000, 200, rect(20, 0, 2, 2));
    loop_section(group, "F3", 0, 300, rect(30, 0, 1, 1));
    loop_section(group, "H4", 0, 400, rect(2, 2, 3, 3));
    zloop* holes = nullptr;
    outline_holes_collect(tree, &holes);
    ASSERT_EQ(looplist_count(holes), 2);
    EXPECT_NEAR(path_signed_area(holes->items), 4.0, 1e-4);
    EXPECT_NEAR(path_signed_area(holes->next->items), 9.0, 1e-4);
    EXPECT_EQ(sections(group), 2);
    EXPECT_NE(section_find_child(doc_, group, "H1"), nullptr);
    EXPECT_NE(section_find_child(doc_, group, "F3"), nullptr);
    looplist_free(&holes);
    itemtree_free(&tree);
}

}  // namespace
