// Tests of list attribute setters, pointage codes and tool-path section codes.

#include "kernel/geom/item_attr_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/geom/geom_test_fixture.h"

using namespace geomtest;

namespace {

// Runs the list setters one after another over a single two-line list, and the pointage and
// tool-path conversions over fixed values with known results. The steps of the first test build on
// each other: the state one call leaves is what the next one starts from, so they can't be
// reordered freely. The conversions keep no state between checks.
TEST(ItemAttrSet, SettersDropBridgesAndKeep99)
{
    bridge_pattern_hash_init();
    list_holder l(line(0, 0, 10, 0, 5));
    l.add(line(10, 0, 20, 0, 99));
    l.list->subtype = 7;
    l.list->link->subtype = 8;
    give_bridges(l.list, 2, 1.0f);
    give_bridges(l.list->link, 1, 1.0f);
    itemlist_set_type_keep99(l.list, 3, 12, true);
    EXPECT_EQ(l.list->type, 12);
    EXPECT_EQ(l.list->pointage, 3);
    EXPECT_EQ(l.list->subtype, 0);
    EXPECT_EQ(l.list->link->type, 99);
    EXPECT_EQ(l.list->link->pointage, 2);
    EXPECT_EQ(l.list->link->subtype, 8);
    EXPECT_EQ(item_as_line(l.list)->bridges, nullptr);
    EXPECT_EQ(item_as_line(l.list->link)->bridges, nullptr);

    // The call above dropped the patterns, so the first line needs new ones before the next call
    // can be seen to leave them alone.
    give_bridges(l.list, 2, 1.0f);
    itemlist_set_attrs(l.list, 4, 40, 9);
    EXPECT_NE(item_as_line(l.list)->bridges, nullptr);
    EXPECT_EQ(l.list->link->subtype, 9);
    itemlist_set_type(l.list, 1, 2, false);
    EXPECT_EQ(l.list->subtype, 9);
    EXPECT_EQ(item_as_line(l.list)->bridges, nullptr);
    itemlist_set_flags(l.list, 3);
    EXPECT_EQ(l.list->link->subtype, 3);
    itemlist_set_type_clear(l.list, 1, 2);
    EXPECT_EQ(l.list->link->subtype, 0);
}

TEST(ItemAttrSet, PointageAndToolPathCodes)
{
    EXPECT_FLOAT_EQ(pointage_to_mm(1), 0.3556f);
    EXPECT_FLOAT_EQ(pointage_to_mm(255), 0.5334f);
    EXPECT_FLOAT_EQ(pointage_to_mm(0), 0.0f);
    struct code_case {
        // The codes agree with 220 + 7 * (a - 1) + (s - 4): 226 is the last S of A 1, and 227
        // starts A 2 at S 4. Outside the range a keeps its initial -1.
        int code, s, a;
    } cases[] = {{220, 4, 1}, {247, 10, 4}, {226, 10, 1}, {227, 4, 2}, {219, 0, -1}, {248, 0, -1}};
    for (const code_case& c : cases) {
        int a = -1;
        EXPECT_EQ(sac_code_split(c.code, &a), c.s) << c.code;
        EXPECT_EQ(a, c.a) << c.code;
        if (c.s != 0) {
            EXPECT_EQ(sac_code_make(c.s, c.a), c.code);
        }
    }
    char name[16];
    sac_name_format(4, 1, 2, name, sizeof name);
    EXPECT_STREQ(name, "S3A1C2");
    sac_name_format(10, 4, 0, name, sizeof name);
    EXPECT_STREQ(name, "S9A4C");
    // Four bytes hold three characters and the terminator, so "S3A1C2" is cut to "S3A".
    char small[4];
    sac_name_format(4, 1, 2, small, sizeof small);
    EXPECT_STREQ(small, "S3A");
    int a = 0;
    EXPECT_EQ(sac_name_parse("S3A1C2", &a), 4);
    EXPECT_EQ(a, 1);
    for (const char* bad : {"S1A1C2", "S3A0C", "S3A1X", "S3A1", "", "s3a1c"})
        EXPECT_EQ(sac_name_parse(bad, &a), 0) << bad;
}

}  // namespace
