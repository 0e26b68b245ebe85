// Tests of reference lists read from text: paths with line ranges, the written
// forms of a reference, dotted and parenthesised words, clamping of line values
// and an unresolved path.

#include "kernel/draw/reflist.h"

#include <utility>
#include <vector>

#include "kernel/draw/refset.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

class RefListTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        s1_ = add_section(doc_->root, "S1", 100);
        s2_ = add_section(doc_->root, "S2", 200);
    }
    void TearDown() override
    {
        // The sets name sections of doc_, so they are released before the base fixture's own
        // teardown.
        itemref_set_free(&list_);
        TreeTest::TearDown();
    }
    static Ranges ranges(const zrefset* set)
    {
        Ranges out;
        for (const zlinerange* r = set->ranges; r != nullptr; r = r->next)
            out.emplace_back(r->first, r->last);
        return out;
    }
    zitemtree* s1_ = nullptr;
    zitemtree* s2_ = nullptr;
    zrefset* list_ = nullptr;
};

TEST_F(RefListTest, WordsGiveSetsWithTheirRanges)
{
    // "..S1,3" loses its two dots and gains the leading flag, so the single 3 becomes 0..300.
    // "(1)..(3)" is stripped to "1..3". In the last two cases 400 gives 40000.5 and stops at
    // 30001, -3 falls below zero and reads as 0, and "x" and the 21-digit number read as 0.
    struct Case {
        const char* text;
        bool section_s1;   // else the root
        Ranges ranges;
    } const cases[] = {
        {"S1,1..3", true, {{100, 300}}},
        {"S1,2", true, {{200, 200}}},
        {"..S1,3", true, {{0, 300}}},
        {"5..", false, {{500, 30001}}},
        {"..2", false, {{0, 200}}},
        {"(1)..(3)", false, {{100, 300}}},
        {"1..3", false, {{100, 300}}},
        {":S1,1,4..,..2.5", true, {{100, 100}, {400, 30001}, {0, 250}}},
        // Line values are kept to what a section holds.
        {"S1,400..-3", true, {{30001, 0}}},
        {"S1,x..123456789012345678901", true, {{0, 0}}},
    };
    for (const Case& c : cases) {
        // Without append the parser just empties the head, so the sets of the previous case would
        // leak if they were not freed here.
        itemref_set_free(&list_);
        ASSERT_EQ(reference_list_parse(doc_, c.text, &list_, false), 0) << c.text;
        ASSERT_NE(list_, nullptr) << c.text;
        EXPECT_EQ(list_->next, nullptr) << c.text;
        EXPECT_EQ(list_->ref.section, c.section_s1 ? s1_ : doc_->root) << c.text;
        EXPECT_EQ(ranges(list_), c.ranges) << c.text;
    }
}

TEST_F(RefListTest, WordsComeInTextOrderAndAppendKeepsTheList)
{
    ASSERT_EQ(reference_list_parse(doc_, "  S2,1\tS1,2..3  \n", &list_, false), 0);
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(list_->next, nullptr);
    EXPECT_EQ(list_->ref.section, s2_);
    EXPECT_EQ(list_->next->ref.section, s1_);
    EXPECT_EQ(ranges(list_->next), (Ranges{{200, 300}}));
    ASSERT_EQ(reference_list_parse(doc_, "S1,7", &list_, true), 0);
    ASSERT_NE(list_->next->next, nullptr);
    EXPECT_EQ(ranges(list_->next->next), (Ranges{{700, 700}}));
}

TEST_F(RefListTest, AnUnresolvedPathStopsWithOneAndNoCode)
{
    // A set is linked before its path is looked up, so the failing word leaves a second set
    // without ranges, and S2 is not reached.
    EXPECT_EQ(reference_list_parse(doc_, "S1,1 NOSUCH,2 S2,3", &list_, false), 1);
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(list_->next, nullptr);
    EXPECT_EQ(list_->next->next, nullptr);
    EXPECT_EQ(list_->next->ranges, nullptr);
}

}  // namespace
