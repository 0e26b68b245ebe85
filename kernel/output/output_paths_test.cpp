// Output path records made from item chains, lists sorted by tool, and the
// code-groups table: markers of open chains, codes stored as given, the
// table's limit of 23 codes.

#include "kernel/contour/output_paths.h"

#include <cmath>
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

// An empty extent makes the reference size 100: a closed chain is marked
// when its width plus height is below 20, not at 20; a point-like item gets
// a square of side 0.1 from its start, followed by the item itself.
TEST_F(OutputPathsTest, ClosedChainsAreMarkedBelowAFifthOfTheReferenceSize)
{
    groups_.extent = {1, 0, 1, 0};
    codegroups_add_chain(7, polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), &groups_);
    ASSERT_EQ(groups_.count, 1);
    EXPECT_EQ(itemlist_count(groups_.entries[0].chain), 4) << "size 20: no marker";
    for (const zitem* it = groups_.entries[0].chain; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, 1);

    codegroups_add_chain(8, polyline({{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}}), &groups_);
    const zitem* it = groups_.entries[1].chain;
    for (int k = 0; k < 4; ++k, it = it->link) {
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->type, 1) << k;
    }
    int marks = 0;
    for (; it != nullptr; it = it->link, ++marks) {
        EXPECT_EQ(it->type, 0);
        EXPECT_EQ(it->pointage, 101);
    }
    EXPECT_GT(marks, 4);

    codegroups_add_chain(9, line(3, 4, 3.001f, 4), &groups_);
    std::vector<const zitem*> v;
    for (const zitem* m = groups_.entries[2].chain; m != nullptr; m = m->link)
        v.push_back(m);
    ASSERT_EQ(v.size(), 6u);   // the item, the square's four sides, the item's copy
    EXPECT_EQ(v[0]->type, 1);
    // The square's corners, in whichever turning sense the quad is made.
    const float corners[4][2] = {{3, 4}, {3, 4.1f}, {3.1f, 4.1f}, {3.1f, 4}};
    int seen = 0;
    for (int k = 0; k < 4; ++k) {
        const zgeomline_tag& g = item_as_line(v[static_cast<size_t>(k + 1)])->seg;
        for (int c = 0; c < 4; ++c)
            if (std::fabs(g.start.x - corners[c][0]) < 1e-5f && std::fabs(g.start.y - corners[c][1]) < 1e-5f)
                seen |= 1 << c;
        EXPECT_EQ(v[static_cast<size_t>(k + 1)]->pointage, 101);
    }
    EXPECT_EQ(seen, 15);
    EXPECT_EQ(v[5]->type, 0);
    EXPECT_EQ(v[5]->pointage, 101);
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
