// Tests of the line queries on a section: finding lines around a number,
// counts in a range, the numbering steps for new lines and the numbering of
// item streams.

#include "kernel/model/line_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/core/item.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

using LineQueriesTest = TreeTest;

TEST_F(LineQueriesTest, QueriesOnASectionsLines)
{
    zitemtree* s = doc_->root;
    EXPECT_EQ(line_find_from(s, 1), LINE_NONE_AFTER);
    EXPECT_EQ(line_find_before(s, 100), 0);
    EXPECT_EQ(line_last(s), 0);
    // No section at all gives 0, unlike the empty section above, which gives 30001.
    EXPECT_EQ(line_find_from(nullptr, 5), 0);
    for (int l : {100, 200, 300})
        add_line(s, l);
    struct Case {
        int n;
        int16_t from, before, next, prev;
    };
    const Case cases[] = {
        {150, 200, 100, 200, 100}, {300, 300, 300, LINE_NONE_AFTER, 200}, {301, LINE_NONE_AFTER, 300, LINE_NONE_AFTER, 300},
        {50, 100, 0, 100, 0},      {100, 100, 100, 200, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_find_from(s, c.n), c.from) << c.n;
        EXPECT_EQ(line_find_before(s, c.n), c.before) << c.n;
        EXPECT_EQ(line_next(s, c.n), c.next) << c.n;
        EXPECT_EQ(line_prev(s, c.n), c.prev) << c.n;
    }
    EXPECT_EQ(line_last(s), 300);
    // The query adds to the count, so it has to start at 0. Of the three lines, 200 and 300 lie in
    // 150..300, the end included.
    int count = 0;
    line_count_in_range(s, 150, 300, &count);
    EXPECT_EQ(count, 2);
}

// Inserts 81 lines, 7 to 2967, and a sub-section, so that the search has to pass several levels of
// the tree, and compares each answer with a walk over the sorted list.
TEST_F(LineQueriesTest, ManyLinesAgreeWithAPlainSearch)
{
    std::vector<int> lines;
    for (int l = 7; l < 3000; l += 37)
        lines.push_back(l);
    for (int l : lines)
        add_line(doc_->root, l);
    add_section(doc_->root, "SUB", 3100);
    lines.push_back(3100);
    // Steps of 3 fall into gaps as well as on lines, such as 81, and run past the last entry at
    // 3100.
    for (int n = 0; n <= 3200; n += 3) {
        int from = LINE_NONE_AFTER, before = 0;
        for (int l : lines) {
            if (l >= n && from == LINE_NONE_AFTER)
                from = l;
            if (l <= n)
                before = l;
        }
        ASSERT_EQ(line_find_from(doc_->root, n), from) << n;
        ASSERT_EQ(line_find_before(doc_->root, n), before) << n;
    }
}

TEST_F(LineQueriesTest, NumberingSteps)
{
    struct Case {
        int lo, hi, count, max;
        int16_t step;
        const char* code;
    };
    // The shares before rounding are 50, 0, 500, none, 6 and 2. The third is held at its max of 7,
    // and the fourth has no lines to place and gets the default.
    const Case cases[] = {{100, 200, 2, 0, 10, nullptr}, {100, 101, 2, 0, 0, "UILSPA"},
                          {100, 1100, 2, 7, 7, nullptr}, {100, 400, 0, 0, 100, nullptr},
                          {100, 112, 2, 0, 5, nullptr},  {100, 104, 2, 0, 2, nullptr}};
    for (const Case& c : cases) {
        // An earlier case may have left "UILSPA" set, which would fail the check for no code in
        // the next one.
        msgcode_clear();
        int16_t step = -1;
        line_step_choose(c.lo, c.hi, c.count, c.max, &step);
        EXPECT_EQ(step, c.step) << c.lo << ".." << c.hi;
        if (c.code)
            EXPECT_TRUE(msgcode_is(c.code)) << c.lo << ".." << c.hi;
        else
            EXPECT_TRUE(msgcode_ok()) << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(step_from_gap(100, 29900, 0), 100);
    // 29800 / 1000 is 29, rounded down to 10.
    EXPECT_EQ(step_from_gap(100, 29900, 1000), 10);
}

TEST_F(LineQueriesTest, ItemStreamNumbering)
{
    zitem* a = line_item(0, 0, 0, 1, 1);
    zitem* sec = nullptr;
    item_new(&sec, TSECTION);
    zitem* inner = line_item(0, 0, 0, 1, 1);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    zitem* b = line_item(0, 0, 0, 1, 1);
    a->link = sec;
    sec->link = inner;
    inner->link = end;
    end->link = b;
    item_stream_number(a, 10, 100);
    EXPECT_EQ(a->line, 100);
    EXPECT_EQ(sec->line, 110);
    // The inner item keeps its 0, and b continues at 120 as if the section were a single entry.
    EXPECT_EQ(inner->line, 0);
    EXPECT_EQ(b->line, 120);
    for (zitem* it = a; it;) {
        // The link has to be read before the item is freed.
        zitem* next = it->link;
        item_free(&it);
        it = next;
    }
}

}  // namespace
