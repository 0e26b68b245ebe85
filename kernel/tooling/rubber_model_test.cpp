// The rubber section tree, settings and shared lookups.

#include "kernel/tooling/rubber_test_fixture.h"

#include <cstring>

namespace {

using RubberModelTest = RubberTest;

// Builds small section trees and settings in a fixture document and checks the shared rubber
// lookups against them. The cases sit at the edges of the rules: the line limit for types, the
// largest counts, gaps in numbered settings and labels outside 1 to 15. Several tests change the
// tree or a setting and ask again, so the order of their steps matters.
TEST_F(RubberModelTest, HighestTypeCountsOnlyTypeLinesBelowTheLimit)
{
    add_section(rubber_, "RT1", 100);
    add_section(rubber_, "RT3", 200);
    add_section(rubber_, "XX", 300);
    add_section(rubber_, "RT9", 15000);
    EXPECT_EQ(rubber_type_max(rubber_), 3);
    EXPECT_EQ(rubber_type_max(nullptr), 0);
    add_section(rubber_, "RT7", 14900);   // not below the limit
    EXPECT_EQ(rubber_type_max(rubber_), 3);
    add_section(rubber_, "RT5", 14899);
    EXPECT_EQ(rubber_type_max(rubber_), 5);
}

TEST_F(RubberModelTest, TypeSectionIsFoundOrMadeAtTheFirstFreeHundred)
{
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    add_section(rubber_, "RT2", 200);
    EXPECT_EQ(rubber_type_section(d_, 0), t1);
    zitemtree* t4 = rubber_type_section(d_, 3);
    ASSERT_NE(t4, nullptr);
    EXPECT_EQ(t4->first, 300);
    char name[11];
    rubber_section_name(t4, name);
    EXPECT_STREQ(name, "RT4");
    // A second request must find the section just made and not add another.
    EXPECT_EQ(rubber_type_section(d_, 3), t4);
    EXPECT_EQ(rubber_type_max(rubber_), 4);
    // The first search for "RT4" found nothing, yet no message code may be left behind.
    EXPECT_EQ(code(), "      ");
}

TEST_F(RubberModelTest, PieceTypeComesFromParentOrGrandparent)
{
    zitemtree* t2 = add_section(rubber_, "RT2", 100);
    zitemtree* direct = add_section(t2, "R1N1", 100);
    zitemtree* group = add_section(t2, "G", 200);
    zitemtree* deeper = add_section(group, "R2N1", 100);
    zitemtree* odd = add_section(rubber_, "XY", 200);
    // Neither the parent "XY" nor the grandparent "RUBBER" reads as a type, which gives 0.
    zitemtree* stray = add_section(odd, "R3N1", 100);
    EXPECT_EQ(rubber_piece_type(direct), 2);
    EXPECT_EQ(rubber_piece_type(deeper), 2);
    EXPECT_EQ(rubber_piece_type_section(deeper), t2);
    EXPECT_EQ(rubber_piece_type(stray), 0);
}

TEST_F(RubberModelTest, NameStrip)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x\\PART@", "PART"}, {"a\\b\\PART", "PART"}, {"\\PART", "\\PART"}, {"PART@", "PART"}, {"", ""},
        {"@", ""},
    };
    for (const Case& c : cases) {
        // The strip works in place, so each literal is copied into a writable buffer first.
        char buf[32];
        std::strcpy(buf, c.in);
        rubber_name_strip(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST_F(RubberModelTest, SelectionOfATypeStripsBothNamesAndTakesTheLastMatch)
{
    set("RUBP.RS1.TYPE$", "OTHER");
    set("RUBP.RS2.TYPE$", "y\\PART");
    set("RUBP.RS3.TYPE$", "PART@");
    set("RUBP.RS5.TYPE$", "PART");   // after the gap at 4: not read
    // Selections 2 and 3 both strip to "PART" and the later one wins. Selection 5 would match as
    // well but lies behind the gap.
    EXPECT_EQ(rubber_type_selection(d_, "x\\PART@"), 3);
    EXPECT_EQ(rubber_type_selection(d_, "OTHER"), 1);
    // The comparison minds upper and lower case.
    EXPECT_EQ(rubber_type_selection(d_, "part"), -1);
    EXPECT_EQ(rubber_type_selection(d_, "NONE"), -1);
    EXPECT_EQ(code(), "      ");
}

TEST_F(RubberModelTest, ParamsReadTakesTheDefaultsOfUndefinedSettings)
{
    zrubparams p{};
    std::vector<zrubsel> sels;
    std::vector<zrubtype> types;
    rubber_params_read(d_, &p, &sels, &types);
    EXPECT_FALSE(p.use_sep);
    // The slot width is the one parameter whose default is not zero.
    EXPECT_FLOAT_EQ(p.slot_width, 1.0f);
    EXPECT_FLOAT_EQ(p.sep_dist, 0.0f);
    EXPECT_TRUE(sels.empty());
    EXPECT_TRUE(types.empty());

    set("RUBP.USESEP", 1);
    set("RUBP.SEPTYP", 2.7f);
    set("RUBP.DSTSEP", 30);
    set("RUBP.SEPWD", 2);
    set("RUBP.SSEPWD", 3);
    set("RUBP.SEPIST", 10);
    set("RUBP.NSELS", 2);
    set("RUBP.RS1.WIDTH", 40);
    set("RUBP.RS1.ROFF", 6);
    set("RUBP.RS2.USESLT", 1);
    set("RUBT.NTYPES", 2.9f);
    set("RUBT.R2.PROFIL", 3);
    // The same records are passed in again, so this read also has to replace what the first one
    // left.
    rubber_params_read(d_, &p, &sels, &types);
    EXPECT_TRUE(p.use_sep);
    EXPECT_FALSE(p.slot_sep);
    // 2.7 is cut to 2, and the type count of 2.9 below likewise, not rounded to 3.
    EXPECT_EQ(p.sep_kind, 2);
    EXPECT_FLOAT_EQ(p.sep_dist, 30);
    EXPECT_FLOAT_EQ(p.sep_width, 2);
    EXPECT_FLOAT_EQ(p.slot_width, 3);
    EXPECT_FLOAT_EQ(p.end_dist, 10);
    ASSERT_EQ(sels.size(), 2u);
    EXPECT_FLOAT_EQ(sels[0].width, 40);
    EXPECT_FLOAT_EQ(sels[0].reach, 6);
    EXPECT_FALSE(sels[0].slotted);
    EXPECT_TRUE(sels[1].slotted);
    ASSERT_EQ(types.size(), 2u);
    // Type 1 has no profile variable but still gets a record, with profile 0.
    EXPECT_EQ(types[0].profile, 0);
    EXPECT_EQ(types[1].profile, 3);
}

TEST_F(RubberModelTest, CountsOutsideTheirRangeGiveNoRecords)
{
    struct Case {
        float types, sels;
        // One above the limit gives no records at all and is not cut down to the limit, while the
        // limit itself is accepted.
        size_t nt, ns;
    } cases[] = {{-1, -1, 0, 0}, {100000, 10000, 0, 0}, {99999, 9999, 99999, 9999}};
    for (const Case& c : cases) {
        set("RUBT.NTYPES", c.types);
        set("RUBP.NSELS", c.sels);
        zrubparams p{};
        std::vector<zrubsel> sels;
        std::vector<zrubtype> types;
        rubber_params_read(d_, &p, &sels, &types);
        EXPECT_EQ(types.size(), c.nt);
        EXPECT_EQ(sels.size(), c.ns);
    }
}

TEST_F(RubberModelTest, CoverTypeIsTheFirstProfileThreeWhileDefined)
{
    EXPECT_EQ(rubber_cover_type(d_), -1);
    set("RUBT.R1.PROFIL", 1);
    set("RUBT.R2.PROFIL", 3);
    set("RUBT.R3.PROFIL", 3);
    // Types 2 and 3 both have profile 3. The first wins, and type 2 has index 1.
    EXPECT_EQ(rubber_cover_type(d_), 1);
    set("RUBT.R2.PROFIL", 2);
    EXPECT_EQ(rubber_cover_type(d_), 2);
    set("RUBT.R5.PROFIL", 3);   // after the undefined type 4
    set("RUBT.R3.PROFIL", 0);
    // The search ends at the undefined type 4, so the profile 3 of type 5 is not seen.
    EXPECT_EQ(rubber_cover_type(d_), -1);
}

TEST_F(RubberModelTest, PaletteRepeatsEveryFifteenLabels)
{
    struct Case {
        int label;
        // Labels 15 and 16 lie on both sides of the wrap. Label 0 checks that a negative remainder
        // still lands inside the palette, on its last colour.
        zrgb8 c;
    } cases[] = {{1, {255, 0, 0}}, {16, {255, 0, 0}}, {15, {255, 170, 0}}, {8, {0, 0, 127}}, {0, {255, 170, 0}}};
    for (const Case& k : cases) {
        const zrgb8 c = rubber_piece_colour(k.label);
        EXPECT_EQ(c.r, k.c.r) << k.label;
        EXPECT_EQ(c.g, k.c.g) << k.label;
        EXPECT_EQ(c.b, k.c.b) << k.label;
    }
}

}  // namespace
