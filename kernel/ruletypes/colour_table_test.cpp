// Tests of the colour table: writing and reading colours, finding or adding
// a colour without near duplicates, the CMYK option, merging colours with
// and without a section tree, the limit of the table and the record pools.

#include "kernel/ruletypes/colour_table.h"

#include <string>
#include <vector>

#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/runtime/option_test_fixture.h"

namespace {

// Exercises the colour table against a document and options supplied by the fixtures. Colours are
// written directly with colour_define, or through colour_add_cmyk, colours_merge and the option
// reader, and then read back by number or counted. The merge tests call colours_merge on arrays of
// their own, so the document holds only what the merge itself writes. Each test relies on the
// print model set up in SetUp, because near colours are judged by their RGB as well as their inks.
constexpr int KW_CMYK = 40;

class ColourTable : public OptionHelpers<VarDocTest> {
protected:
    void SetUp() override
    {
        OptionHelpers<VarDocTest>::SetUp();
        // cmyk_to_rgb computes from the overprint colours, so they must be ready before any merge.
        overprint_colours_init();
    }
    // Counts by reading the whole list, which also exercises the record pool: the records are
    // handed back and the list pointer must end null. A gap in the numbering would end the count
    // early.
    int colours()
    {
        zcolourentry* list = colour_list_read(doc());
        int n = 0;
        for (zcolourentry* c = list; c != nullptr; c = c->link)
            ++n;
        colour_list_free(&list);
        EXPECT_EQ(list, nullptr);
        return n;
    }
    bool exists(const char* name)
    {
        bool e = var_exists(doc(), name);
        // Drops any code the lookup leaves, so that it cannot disturb the calls that follow;
        // colour_add_cmyk, for one, refuses to work with a code set.
        msgcode_clear();
        return e;
    }
    static zcolourentry colour(float c, float m, float y, float k, const char* name = "")
    {
        zcolourentry e{};
        e.cyan = c;
        e.magenta = m;
        e.yellow = y;
        e.black = k;
        text_copy_n_trimmed(name, COLOUR_NAME_LEN, e.name.data());
        return e;
    }
};

TEST_F(ColourTable, TrimmedCopies)
{
    char out[8];
    text_copy_n_trimmed("abc", 5, out);
    EXPECT_STREQ(out, "abc");
    text_copy_n_trimmed("ab  ", 4, out);   // ends within: copied whole
    EXPECT_STREQ(out, "ab  ");
    // The cut falls after the third blank, and those blanks are then trimmed.
    text_copy_n_trimmed("ab   cd", 5, out);
    EXPECT_STREQ(out, "ab");
    text_copy_n_trimmed("abcdefg", 5, out);
    EXPECT_STREQ(out, "abcde");
}

TEST_F(ColourTable, WritingAndReadingColours)
{
    colour_define(doc(), 1, 10, 20, 30, 40.6f, "Spot blue");
    // The leading blank makes the whole name unusable, so colour 2 is stored without NAME$.
    colour_define(doc(), 2, 0, 0, 0, 100, " leading blank");
    zcolourentry c3 = colour(1, 2, 3, 4, "A name longer than twenty");
    colour_write(doc(), 3, &c3);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_FALSE(exists("TYPES.C2.NAME$"));
    zcolourentry e{};
    ASSERT_TRUE(colour_entry_get(doc(), true, 1, &e));
    EXPECT_STREQ(e.name.data(), "Spot blue");
    EXPECT_EQ(e.black, 40.6f);
    ASSERT_TRUE(colour_entry_get(doc(), true, 3, &e));
    EXPECT_STREQ(e.name.data(), "A name longer than ");   // 20 stored, 19 handed out
    EXPECT_FALSE(colour_entry_get(doc(), true, 4, &e));
    int16_t v[4];
    colour_get_cmyk(doc(), 1, v);
    EXPECT_EQ(v[0], 10);
    // 40.6 comes back as 41: the whole number is rounded, not truncated.
    EXPECT_EQ(v[3], 41);
    colour_define(doc(), 4, 0, 0, 0, 0, "x");
    // Colour 5 is the first number after the four defined, so it is missing.
    colour_get_cmyk(doc(), 5, v);
    for (int16_t x : v)
        EXPECT_EQ(x, -1);
    colour_get_cmyk(nullptr, 1, v);
    EXPECT_EQ(v[0], -1);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(colours(), 4);
    // A null name deletes NAME$.
    colour_define(doc(), 1, 10, 20, 30, 40, nullptr);
    EXPECT_FALSE(exists("TYPES.C1.NAME$"));
}

TEST_F(ColourTable, AddingFindsNearColours)
{
    EXPECT_EQ(colour_add_cmyk(doc(), 0, 0, 0, 100), 1);
    // 0.05 lies within the 0.1 allowed in a small table and prints the same RGB, so colour 1 is
    // found again.
    EXPECT_EQ(colour_add_cmyk(doc(), 0.05f, 0, 0, 100), 1);
    EXPECT_EQ(colour_add_cmyk(doc(), 50, 0, 0, 0), 2);
    EXPECT_EQ(colour_add_cmyk(doc(), 50.2f, 0, 0, 0), 3);   // beyond 0.1 below 51 colours
    EXPECT_EQ(colours(), 3);
    msgcode_set("UIDINV");
    // A code set on entry stops the call before it reads or writes anything, which the unchanged
    // count confirms.
    EXPECT_EQ(colour_add_cmyk(doc(), 10, 0, 0, 0), 0);
    msgcode_clear();
    EXPECT_EQ(colours(), 3);
}

TEST_F(ColourTable, SixtyColoursAllowThreeUnitsAndOneRgbStep)
{
    // Colours of distinct greys, then colour 7 a cyan whose neighbour is found.
    std::vector<zcolourentry> cs;
    for (int i = 0; i < 60; ++i)
        cs.push_back(colour(0, 0, 0, static_cast<float>(i)));
    // Position 6 becomes the only colour with cyan in it, so none of the greys can match the
    // candidate's 42 percent.
    cs[6] = colour(40, 20, 0, 90);
    cs.push_back(colour(42, 20, 0, 90));
    const uint32_t a = cmyk_to_rgb(40, 20, 0, 90), b = cmyk_to_rgb(42, 20, 0, 90);
    ASSERT_NE(a, b);
    // Checks the premise of the test: the two RGB values differ, but by no more than the one step
    // allowed from 51 to 100 colours.
    for (int shift = 0; shift < 24; shift += 8)
        ASSERT_LE(std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)), 1);
    int count = 0, mapping = -2;
    // The total of 61 allows 3 units per ink, so 42 against 40 matches position 6 and nothing is
    // added.
    colours_merge(doc(), nullptr, cs.data(), 60, 61, &count, &mapping);
    EXPECT_EQ(mapping, 6);
    EXPECT_EQ(count, 60);
    // Below 51 colours the same pair stays apart.
    cs.resize(8);
    cs[7] = colour(42, 20, 0, 90);
    // With a total of 8 the inks may differ by only 0.1, so the gap of 2 makes the candidate a new
    // colour at position 7.
    colours_merge(doc(), nullptr, cs.data(), 7, 8, &count, &mapping);
    EXPECT_EQ(mapping, 7);
    EXPECT_EQ(count, 8);
}

TEST_F(ColourTable, MergingWithASectionTreeDropsUnusedCandidates)
{
    // The first colour plays the old table and the other four are candidates 1 to 4, the last of
    // them equal to the first.
    std::vector<zcolourentry> cs = {colour(0, 0, 0, 100), colour(10, 0, 0, 0, "c1"), colour(0, 100, 0, 0),
                                    colour(0, 0, 100, 0, "c3"), colour(0, 0, 0, 100, "black")};
    zitemtree* root = section_node_new("ROOT");
    zitemtree* used = section_node_new("S1");
    // Candidate k is kept for class 1000 + k, so this section speaks for candidate 1 only.
    used->header->sclass = 1001;
    itemtree_insert(used, root);
    int count = 0;
    int mapping[4] = {};
    colours_merge(doc(), root, cs.data(), 1, 5, &count, mapping);
    EXPECT_EQ(mapping[0], 1);    // candidate 1: class 1001 is used
    EXPECT_EQ(mapping[1], -1);   // candidates 2 and 3: no section of class 1002, 1003
    EXPECT_EQ(mapping[2], -1);
    EXPECT_EQ(mapping[3], 0);    // a match is never dropped, and gives it its name
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(cs[0].name.data(), "black");
    zcolourentry e{};
    // Colour 1 was only ever in the array. Number 2 is read directly, since a list read would stop
    // at the missing first colour.
    EXPECT_FALSE(colour_entry_get(doc(), true, 1, &e));   // only the added colour is written, as colour 2
    EXPECT_TRUE(colour_entry_get(doc(), true, 2, &e));
    EXPECT_STREQ(e.name.data(), "c1");
    // With a section of class 1003, candidate 3 stays.
    zitemtree* third = section_node_new("S3");
    third->header->sclass = 1003;
    itemtree_insert(third, root);
    EXPECT_TRUE(section_tree_uses_class(root, 1003));
    EXPECT_FALSE(section_tree_uses_class(root, 1002));
    cs = {colour(0, 0, 0, 100), colour(10, 0, 0, 0), colour(0, 100, 0, 0), colour(0, 0, 100, 0)};
    colours_merge(doc(), root, cs.data(), 1, 4, &count, mapping);
    // Candidate 2 is dropped again, so candidate 3 moves down from position 3 to position 2.
    EXPECT_EQ(mapping[2], 2);
    itemtree_free(&root);
}

TEST_F(ColourTable, TheCmykOption)
{
    give_ref(KW_CMYK, "-", {0, 0, 0, 100});
    // The values given along with "-" are not looked at, and the table stays empty.
    EXPECT_EQ(colour_from_cmyk_option(doc()), COLOUR_NONE);
    EXPECT_EQ(colours(), 0);
    reset();
    give(KW_CMYK, {0, 0, 0, 100});
    EXPECT_EQ(colour_from_cmyk_option(doc()), 1);
    reset();
    // The cyan of 0.05 is near enough to find colour 1, so the text becomes its name while its
    // stored values stay as they were.
    give_ref(KW_CMYK, "Key", {0.05f, 0, 0, 100});
    EXPECT_EQ(colour_from_cmyk_option(doc()), 1);   // a matching colour is renamed
    zcolourentry e{};
    ASSERT_TRUE(colour_entry_get(doc(), true, 1, &e));
    EXPECT_STREQ(e.name.data(), "Key");
    reset();
    EXPECT_EQ(colour_from_cmyk_option(doc()), 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(ColourTable, ThousandColoursAreOutsideTheLimit)
{
    // colour_define writes without looking for near colours. Added through colour_add_cmyk, many
    // of these blacks, only 0.1 apart, would merge.
    for (int n = 1; n <= 999; ++n)
        colour_define(doc(), n, 0, 0, 0, static_cast<float>(n) / 10.0f, nullptr);
    // With 999 colours held the new one lands at position 999, returned as number 1000, the last
    // that fits.
    EXPECT_EQ(colour_add_cmyk(doc(), 100, 100, 0, 0), 1000);
    // Now the probe finds colour 1000 and gives up, leaving the code and no further record.
    EXPECT_EQ(colour_add_cmyk(doc(), 0, 100, 100, 0), 0);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    EXPECT_FALSE(exists("TYPES.C1001."));
}

TEST_F(ColourTable, StyleRecords)
{
    zplotstyle* s = style_record_new();
    EXPECT_EQ(s->cache_pos, 0);
    s->entries = style_entry_new();
    EXPECT_TRUE(style_filter_cacheable(&s->entries->filter));
    // A single kind switched off is enough to make the filter unfit for caching.
    s->entries->filter.kinds[2] = 0;
    EXPECT_FALSE(style_filter_cacheable(&s->entries->filter));
    style_record_free(s);
    // The free list hands out the style returned last, so the same address must come back.
    EXPECT_EQ(style_record_new(), s);   // recycled
    style_record_free(s);
    EXPECT_EQ(rule_type_colour(doc(), 1), 0u);
}

}  // namespace
