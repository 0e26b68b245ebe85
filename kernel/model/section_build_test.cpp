// Tests of section trees built from item lists: automatic steps, kept lines
// and the refusal of lines past the end of a section.

#include "kernel/model/section_build.h"

#include <gtest/gtest.h>

#include "kernel/runtime/line_nav.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

class SectionBuild : public TreeTest {
protected:
    zitem* list(int n, int first_line = 0)
    {
        zitem* head = nullptr;
        zitem** tail = &head;
        for (int i = 0; i < n; i++) {
            *tail = line_item(first_line ? first_line + i : 0, 0, 0, 1, 1);
            tail = &(*tail)->link;
        }
        return head;
    }
    void release(zitemtree* t)
    {
        if (t)
            section_name_insert(t, "X", 29999, doc_->root);  // the document frees it
    }
};

TEST_F(SectionBuild, AutomaticStepsByCount)
{
    struct Case {
        int n;
        int16_t last;
    };
    const Case cases[] = {{1, 100}, {299, 29900}, {300, 3090}, {3000, 3099}};
    for (const Case& c : cases) {
        zitemtree* t = nullptr;
        section_build(doc_, list(c.n), 0, &t);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_EQ(line_find_from(t, 0), 100) << c.n;
        EXPECT_EQ(line_last(t), c.last) << c.n;
        release(t);
    }
    zitemtree* none = reinterpret_cast<zitemtree*>(1);
    section_build(doc_, nullptr, 0, &none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SectionBuild, KeptLinesAndOverflow)
{
    zitemtree* t = nullptr;
    section_build_keep_lines(doc_, list(3, 500), &t);
    EXPECT_EQ(line_find_from(t, 0), 500);
    EXPECT_EQ(line_last(t), 502);
    release(t);

    // 301 items with step 100 would pass line 30000: the rest is freed.
    t = nullptr;
    section_build(doc_, list(301), 100, &t);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    EXPECT_EQ(line_last(t), 30000);
    msgcode_clear();
    release(t);
}

}  // namespace
