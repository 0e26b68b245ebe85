// Output path records made from item chains, lists sorted by tool, and the
// code-groups table: markers of open chains, codes stored as given, the
// table's limit of 23 codes.

#include "kernel/contour/output_paths.h"

#include <vector>

#include "kernel/output/output_test_fixture.h"

namespace {

class OutputPathsTest : public OutputTest {
protected:
    void TearDown() override
    {
        codegroups_free(&groups_);
        OutputTest::TearDown();
    }
    zcodegroups groups_{};
};

TEST_F(OutputPathsTest, AnOpenChainGetsItsThinOutlineAndCode39StaysAsGiven)
{
    groups_.extent = {1, 0, 1, 0};  // empty: reference size 100
    codegroups_add_chain(5, polyline({{0, 0}, {10, 0}, {10, 10}}), &groups_);
    codegroups_add_chain(39, polyline({{0, 0}, {10, 0}, {10, 10}}), &groups_);
    ASSERT_EQ(groups_.count, 2);
    // Code 5: the two lines of the chain, then an outline of code 0, pointage 101.
    const zitem* it = groups_.entries[0].chain;
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->type, 1);
    EXPECT_EQ(it->link->type, 1);
    int outline = 0;
    for (const zitem* o = it->link->link; o != nullptr; o = o->link, ++outline) {
        EXPECT_EQ(o->type, 0);
        EXPECT_EQ(o->pointage, 101);
    }
    EXPECT_GT(outline, 4);
    EXPECT_EQ(itemlist_count(groups_.entries[1].chain), 2);
    EXPECT_EQ(groups_.entries[1].code, 39);
    EXPECT_EQ(groups_.entries[1].chain->pointage, 1);
}

TEST_F(OutputPathsTest, TheTwentyFourthCodeIsDroppedAndARepeatedCodeAppends)
{
    for (int code = 1; code <= 24; ++code)
        codegroups_add_chain(code, nullptr, &groups_);
    EXPECT_EQ(groups_.count, 23);
    EXPECT_EQ(groups_.entries[22].code, 23);
    groups_.extent = {0, 1000, 0, 1000};
    codegroups_add_chain(38, polyline({{0, 0}, {1, 0}}), &groups_);  // full: not stored
    EXPECT_EQ(groups_.count, 23);
    codegroups_add_chain(3, polyline({{0, 0}, {1, 0}}), &groups_);
    codegroups_add_chain(3, polyline({{5, 0}, {6, 0}}), &groups_);
    EXPECT_EQ(groups_.count, 23);
    EXPECT_GE(itemlist_count(groups_.entries[2].chain), 2);
    codegroups_add_chain(3, polyline({{0, 0}, {1, 0}}), nullptr);  // no table: nothing, no leak
}

TEST_F(OutputPathsTest, SortingByToolIsStable)
{
    zoutpath* list = nullptr;
    const int tools[] = {3, 1, 3, 2};
    std::vector<zoutpath*> made;
    for (int t : tools)
        made.push_back(outpathlist_append(path(nullptr, t), &list));
    outpathlist_sort_by_tool(&list);
    std::vector<zoutpath*> got;
    for (zoutpath* p = list; p != nullptr; p = p->next)
        got.push_back(p);
    EXPECT_EQ(got, (std::vector<zoutpath*>{made[1], made[3], made[0], made[2]}));
    outpathlist_free(&list);
}

TEST_F(OutputPathsTest, RecordsFromItemsTakeToolAndValuesFromTheTable)
{
    const zouttool tools[] = {{0, 11, 12}, {0, 21, 22}, {0, 31, 32}};
    const zouttooltable table{tools, 3};
    struct row {
        int kind_line;  // 1 a line, 0 a text first
        int subtype, pointage;
        const zouttooltable* table;
        int tool, v1, v2, zero;
    } rows[] = {
        {1, 2, 1, &table, 2, 21, 22, 0},
        {1, 4, 0, &table, 4, 0, 0, 1},     // past the table
        {1, 3, 1, nullptr, 3, 0, 0, 0},    // no table
        {0, 0, 0, &table, 0, 0, 0, 1},
    };
    zoutpath* list = nullptr;
    for (const row& r : rows) {
        zitem* chain = nullptr;
        if (r.kind_line) {
            chain = line(0, 0, 1, 0);
            chain->subtype = static_cast<uint8_t>(r.subtype);
            chain->pointage = static_cast<int16_t>(r.pointage);
        } else {
            item_new(&chain, TPLOTTEXT);
        }
        outpath_append_items(r.table, &chain, &list);
        EXPECT_EQ(chain, nullptr);
    }
    const zoutpath* p = list;
    for (const row& r : rows) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->tool, r.tool);
        EXPECT_EQ(p->tool_value1, r.v1);
        EXPECT_EQ(p->tool_value2, r.v2);
        EXPECT_EQ(p->zero_pointage, r.zero);
        EXPECT_EQ(p->reversible, 0);
        p = p->next;
    }
    outpathlist_free(&list);
}

TEST_F(OutputPathsTest, AChainOfAPlacedDesignIsCarriedIntoTheLayout)
{
    zdoc_tag* box = embed("BOX.KVD", 40, 40);
    ASSERT_NE(box, nullptr);
    place("BOX.KVD", 100, 500, 0);
    place("BOX.KVD", 200, 900, 0);
    groups_.extent = {0, 1000, 0, 1000};
    codegroups_add_placed(d_, box, 7, line(0, 0, 0, 0.001f), &groups_);
    ASSERT_EQ(groups_.count, 1);
    const zcoord_tag s = item_start_point_val(groups_.entries[0].chain);
    EXPECT_FLOAT_EQ(s.x, 500.0f);
    codegroups_add_placed(d_, d_, 7, line(0, 0, 0, 0.001f), &groups_);
    EXPECT_GT(itemlist_count(groups_.entries[0].chain), 2);
}

}  // namespace
