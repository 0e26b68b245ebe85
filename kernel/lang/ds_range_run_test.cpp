// DS with a range of section names followed by an option keyword, compiled
// and run as one command line.

#include "kernel/commands/edit_cmd_fixture.h"

TEST_F(EditCmdTest, DsRangeFollowedByAKeywordRuns)
{
    for (const char* text : {"DS S1..S2 GROUP", "DS S1 .. S2 GROUP", "DS S1 GROUP"}) {
        put_section(100, "S1");
        put_section(200, "S2");
        put_section(300, "S3");
        // Asked at the top level: yes for the first, no reply for the rest.
        console_type_ahead("Y\r", 2);
        ASSERT_EQ(run(text), "") << text;
        EXPECT_EQ(section_find_line(doc_->root, 100), nullptr) << text;
        EXPECT_NE(section_find_line(doc_->root, 300), nullptr) << text;
        for (int line : {100, 200, 300}) {
            zitemtree* n = section_find_line(doc_->root, line);
            if (n != nullptr) {
                itemtree_unlink(n);
                itemtree_free(&n);
            }
        }
    }
}

// A name after a section path ("P:S1", ":P:S1") is looked for in the section
// the path leads to.
TEST_F(EditCmdTest, DsNameAfterAPath)
{
    for (const char* text : {"DS P:S1", "DS :P:S1", "DS P:S1..P:S2", "DS :P:S1..:P:S2"}) {
        zitemtree* p = put_section(500, "P");
        put_section(100, "S1", p);
        put_section(200, "S2", p);
        put_section(300, "S3", p);
        console_type_ahead("Y\r", 2);
        ASSERT_EQ(run(text), "") << text;
        EXPECT_EQ(section_find_line(p, 100), nullptr) << text;
        EXPECT_NE(section_find_line(p, 300), nullptr) << text;
        itemtree_unlink(p);
        itemtree_free(&p);
    }
}
