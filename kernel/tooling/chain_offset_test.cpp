// Offsets of section outlines: hole modifiers merged first, then grown or
// shrunk whatever the orientation, corners extended, retyped.

#include "kernel/tooling/chain_offset.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/path_area.h"

using namespace contour_test;

TEST(SectionOutlineOffset, ModifiersFirstThenOffsetAndRetyped)
{
    state_scope st;
    // A 20 by 20 stripping hole with an outside modifier adding 10 by 10 on
    // its right, shrunk by 1 and given code 179 and pointage 3.
    list_holder hole(polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true));
    for (zitem* it = hole.items; it; it = it->link)
        it->type = 176;
    zcontour* mod = contour_new();
    mod->items = polyline({{15, 5}, {25, 5}, {25, 15}, {15, 15}}, true);
    for (zitem* it = mod->items; it; it = it->link)
        it->type = 181;
    zitem* out = nullptr;
    section_outline_offset(hole.items, 176, 179, 3, -1.0f, mod, &out);
    list_holder h(out);
    ASSERT_NE(out, nullptr);
    // The united outline moved in by 1: an 18 by 18 square and a 5 by 8 tab.
    EXPECT_NEAR(std::fabs(path_signed_area(out)), 364.0, 1e-3);
    for (zitem* it = out; it; it = it->link) {
        EXPECT_EQ(it->type, 179);
        EXPECT_EQ(it->pointage, 3);
    }
    EXPECT_EQ(itemlist_count(mod->items), 4);   // the modifier contours are copied
    contourlist_free(&mod);
    // A shrink that leaves nothing appends nothing; an open chain is only retyped.
    list_holder small(polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true));
    zitem* none = nullptr;
    section_outline_offset(small.items, 1, 5, 0, -2.0f, nullptr, &none);
    EXPECT_EQ(none, nullptr);
    list_holder open(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
    zitem* retyped = nullptr;
    section_outline_offset(open.items, 1, 5, 4, -2.0f, nullptr, &retyped);
    list_holder r(retyped);
    ASSERT_EQ(itemlist_count(retyped), 2);
    EXPECT_EQ(retyped->type, 5);
    EXPECT_EQ(retyped->pointage, 4);
}

// The same shrink for either orientation; the code pairs of the mapping: a
// section of code 92 turns chain code 95 into 177, a section of code 12 with
// new code 171 turns chain code 4 into 171, and other codes stay.
TEST(SectionOutlineOffset, ClockwiseShrinksAlikeAndCodePairsMap)
{
    state_scope st;
    struct Case { int section, new_code, chain_code, want; };
    const Case cases[] = {{92, 50, 95, 177}, {12, 171, 4, 171}, {12, 171, 7, 7}, {3, 9, 3, 9}};
    for (const Case& c : cases) {
        list_holder cw(polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true));
        for (zitem* it = cw.items; it; it = it->link)
            it->type = static_cast<int16_t>(c.chain_code);
        zitem* out = nullptr;
        section_outline_offset(cw.items, c.section, c.new_code, 2, -1.0f, nullptr, &out);
        list_holder h(out);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(std::fabs(path_signed_area(out)), 64.0, 1e-3) << c.chain_code;
        for (zitem* it = out; it; it = it->link)
            EXPECT_EQ(it->type, c.want) << c.section << " " << c.chain_code;
    }
}
