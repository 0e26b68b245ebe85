// Tests of collecting the lines of a type from a named child section.

#include "kernel/model/section_lines.h"

#include "kernel/model/scan_test_fixture.h"

namespace {

class SectionLinesTest : public ScanTest {};

TEST_F(SectionLinesTest, CollectsCopiesOfTheTypeFromBelowTheSection)
{
    zitemtree* die = add_section(doc_->root, 100, "DIE");
    add(die, line_item(100, 0, 0, 10, 0, 7));
    add(die, line_item(200, 0, 5, 10, 5, 3));
    zitemtree* sub = add_section(die, 300, "SUB");
    add(sub, arc_item(100, 0, 0, 5, 0, 1.0f, 7));
    zitem* bez = nullptr;
    item_new(&bez, TBEZIER);
    bez->line = 200;
    bez->type = 7;
    item_as_bezier(bez)->start = {0, 0};
    item_as_bezier(bez)->control1 = {1, 0};
    item_as_bezier(bez)->control2 = {2, 0};
    item_as_bezier(bez)->end = {3, 0};
    add(sub, bez);
    add_line(doc_->root, 200, 0, 0, 1, 1);  // outside the section

    zitem* got = section_lines_of_type(doc_, "DIE", 7);
    ASSERT_EQ(itemlist_count(got), 3);
    for (zitem* it = got; it != nullptr; it = it->link) {
        EXPECT_EQ(it->kind, TLINE);  // the bezier came back as a line
        EXPECT_EQ(it->type, 7);
    }
    itemlist_free(&got);
    EXPECT_EQ(section_lines_of_type(doc_, "NONE", 7), nullptr);
    EXPECT_EQ(section_lines_of_type(doc_, "DIE", 99), nullptr);
}

}  // namespace
