// Tests of the rule-type variables: definitions written from their text
// form, found again by name or code, read back and compared with the texts
// they came from, the words of values texts, and the refusal of texts that
// do not fit.

#include "kernel/ruletypes/ruletype_vars.h"

#include <cstring>
#include <string>

#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

class RuleTypeVars : public VarDocTest {
protected:
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    float real(const char* name)
    {
        float v = -1.0f;
        EXPECT_EQ(var_get_real(doc(), name, &v), 1) << name;
        return v;
    }
    bool exists(const char* name)
    {
        bool e = var_exists(doc(), name);
        msgcode_clear();
        return e;
    }
    zvarindex* record(int index)
    {
        std::string part = "TP" + std::to_string(index) + ".";
        return types_record_find(doc(), part.c_str());
    }
};

TEST_F(RuleTypeVars, WordsOfValuesTexts)
{
    EXPECT_EQ(text_word_real("  6 2.5  1+1/2 ", 1), 6.0f);
    EXPECT_EQ(text_word_real("  6 2.5  1+1/2 ", 2), 2.5f);
    EXPECT_EQ(text_word_real("  6 2.5  1+1/2 ", 3), 1.5f);
    EXPECT_EQ(text_word_real("  6 2.5  1+1/2 ", -1), 1.5f);
    EXPECT_EQ(text_word_real("  6 2.5  1+1/2 ", -3), 6.0f);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(text_word_real("6 2", 3), 0.0f);
    EXPECT_EQ(code(), "UIDMIS");
    msgcode_clear();
    EXPECT_EQ(text_word_real("", 1), 0.0f);
    EXPECT_EQ(code(), "UIDMIS");
    msgcode_clear();
    std::string long_word = "1 " + std::string(4096, '7');
    EXPECT_EQ(text_word_real(long_word.c_str(), 2), 0.0f);
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
}

TEST_F(RuleTypeVars, TheFirstDefinitionMakesTheGroup)
{
    EXPECT_EQ(ruletype_define(doc(), "Cut 6/2", "help", 1, "6 2 1 0 0 0", "0 0", "", "", "", -1), 41);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(real("TYPES.NTYPE"), 1.0f);
    EXPECT_EQ(real("TYPES.TP1.TCODE"), 41.0f);
    EXPECT_EQ(real("TYPES.TP1.GENTP"), 1.0f);
    EXPECT_EQ(real("TYPES.TP1.CUT"), 6.0f);
    EXPECT_FALSE(exists("TYPES.TP1.LAND2"));   // LAND2 0 writes no member
    EXPECT_EQ(ruletype_define(doc(), "Perf", "", 3, "3 3 1 0 0 0.5", "", "", "", "", -1), 42);
    EXPECT_EQ(real("TYPES.TP2.LAND2"), 0.5f);
    EXPECT_FALSE(exists("TYPES.TP2.BURNTP"));
    // Defining again by name keeps index and code and replaces the members.
    EXPECT_EQ(ruletype_define(doc(), "Cut 6/2", "", -2, "10 0 2 0", "", "", "", "", -1), 41);
    EXPECT_EQ(real("TYPES.NTYPE"), 2.0f);
    EXPECT_FALSE(exists("TYPES.TP1.CUT"));
    EXPECT_EQ(real("TYPES.TP1.WAVE"), 10.0f);
    EXPECT_EQ(real("TYPES.TP1.NICKW"), 0.0f);   // an empty second text gives 0s
    EXPECT_EQ(real("TYPES.TP1.PCUT"), 0.0f);
    EXPECT_EQ(real("TYPES.TP1.GENTP"), 13.0f);
    // And by code.
    EXPECT_EQ(ruletype_define(doc(), "Other", "", 2, "4 4 1 0 0", "", "", "", "", 42), 42);
    int index = 0;
    EXPECT_TRUE(ruletype_find_def(doc(), types_group_find(doc()), "Other", &index, -1));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(ruletype_find_def(doc(), types_group_find(doc()), "Perf", &index, -1));
    // The table is dropped and built again from the new variables.
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, RTK_WAVE);
}

TEST_F(RuleTypeVars, GenerationCodesOfTheSpecialKinds)
{
    const struct {
        int kind;
        const char* second;
        float gentp;
    } cases[] = {
        {-1, "1 2 3 4 5", 13}, {-2, "0.5 1", 13}, {-3, "1 0", 13},   {-4, "5", 13},   {-5, "3", 13},
        {-6, "5 1", 13},       {-7, "1", 13},     {-8, "", 1},       {-9, "45 1", 8}, {-9, "45 0", 2},
        {-10, "45 1", 1},      {-12, "7", 260},   {-14, "-1 0", 2},  {-14, "2 1", 8},
    };
    int i = 0;
    for (const auto& c : cases) {
        ++i;
        std::string name = "S" + std::to_string(i);
        ruletype_define(doc(), name.c_str(), "", c.kind, "10 0 2 0.5", c.second, "", "", "", -1);
        std::string var = "TYPES.TP" + std::to_string(i) + ".GENTP";
        EXPECT_EQ(real(var.c_str()), c.gentp) << c.kind;
    }
    EXPECT_TRUE(msgcode_ok());
}

// A parameter missing from the second text is not written, so that the
// table sees it missing (an S-rule without SLEN gets no pattern); only the
// wave's and zigzag's parameters and the notches' VSIDE are written as 0.
TEST_F(RuleTypeVars, MissingParametersOfASpecialKindStayUndefined)
{
    const struct {
        int kind;
        const char* second;
        const char* member;
        bool written;
        float value;
    } cases[] = {
        {-4, "", "SLEN", false, 0},      {-5, "", "CUTLEN", false, 0},  {-6, "3", "CUTLEN", true, 3},
        {-6, "3", "OFFSET", false, 0},   {-7, "", "BLEND", false, 0},   {-12, "", "COLOR", false, 0},
        {-10, "", "VANGLE", false, 0},   {-10, "", "VSIDE", false, 0},  {-9, "", "VANGLE", false, 0},
        {-9, "", "VSIDE", true, 0},      {-14, "30", "VSIDE", true, 0}, {-1, "1 2", "LAND", true, 2},
        {-1, "1 2", "RUN", false, 0},    {-1, "1 2 3 4 5 6", "RUN2", false, 0},
        {-2, "", "NICKW", true, 0},      {-2, "", "PCUT", true, 0},     {-3, "1", "NICKW", true, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        ++i;
        std::string name = "M" + std::to_string(i);
        ruletype_define(doc(), name.c_str(), "", c.kind, "10 0 2 0.5", c.second, "", "", "", -1);
        std::string var = "TYPES.TP" + std::to_string(i) + "." + c.member;
        EXPECT_EQ(exists(var.c_str()), c.written) << c.kind << " " << c.member;
        if (c.written) {
            EXPECT_EQ(real(var.c_str()), c.value) << c.kind << " " << c.member;
        }
    }
    EXPECT_TRUE(msgcode_ok());
}

// The font writer's member of the group: the group is made first, and the
// parsed name handed back names the member it defined.
TEST_F(RuleTypeVars, AMemberOfTheGroupIsDefinedWithTheGroup)
{
    EXPECT_EQ(types_group_get(doc()), nullptr);
    EXPECT_TRUE(msgcode_ok());
    zvarname f = types_var_define(doc(), "F3.CHARS");
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NE(types_group_get(doc()), nullptr);
    EXPECT_TRUE(exists("TYPES.NTYPE"));
    EXPECT_TRUE(exists("TYPES.F3."));
    EXPECT_TRUE(exists("TYPES.F3.CHARS"));
    var_set_real_packed(doc(), &f, true, 7.0f);
    EXPECT_EQ(real("TYPES.F3.CHARS"), 7.0f);
    // Defining it again is no error.
    types_var_define(doc(), "F3.CHARS");
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RuleTypeVars, TextFormsRoundTrip)
{
    const char* rotary = "23.8 1.5 2 1 100 101 150";
    const struct {
        int kind;
        const char* first;
        const char* second;
        const char* drawing;
    } cases[] = {
        {1, "6 2 1 0 0 0.5", "0 0.3", ""},    {2, "3 3 1 4 1", "1 0.2", ""},   {5, "3 1 0.5 0 0", "0 0", ""},
        {-1, "10 0 2 0", "1 2 3 4 5 6 7", ""}, {-2, "10 1 2 0.3", "0.5 1", ""}, {-3, "8 0 2 0", "0.5 1", ""},
        {-3, "8 0 -2 0", "0 -1", ""},          {-4, "8 0 2 0", "8", ""},        {-5, "10 0 2 0", "3", ""},
        {-6, "10 0 3 0", "5 1", ""},           {-7, "10 0 2 0", "1", ""},       {-8, "100 0 1 0", "", ""},
        {-9, "0 0 0 0", "45 1", ""},           {-10, "0 0 1 0", "30 0", ""},    {-11, "1 0 0 0", "", "NOFILE.KVD"},
        {-12, "0 0 2 0", "7", ""},             {-13, "0 0 2 0", "3", "BAND.KVD"}, {-14, "0 0 0 0", "-1 1", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        ++i;
        std::string name = "T" + std::to_string(i);
        ASSERT_EQ(ruletype_define(doc(), name.c_str(), "help", c.kind, c.first, c.second, rotary, "LBL", c.drawing,
                                  -1),
                  40 + i);
        zruletypetexts t{};
        std::snprintf(t.name, sizeof t.name, "%s", name.c_str());
        ASSERT_TRUE(ruletype_get_texts(doc(), 0, &t)) << c.kind;
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_STREQ(t.help, "help");
        EXPECT_STREQ(t.label, "LBL");
        // A composite's drawing name is the caller's: the texts do not give it.
        const char* drawing = c.kind == -11 ? c.drawing : t.drawing;
        EXPECT_TRUE(ruletype_matches_texts(doc(), record(i), t.kind, t.first, t.second, t.rotary, t.label, drawing))
            << c.kind << " [" << t.first << "] [" << t.second << "]";
        // A label that differs, or another kind, does not match.
        EXPECT_FALSE(ruletype_matches_texts(doc(), record(i), t.kind, t.first, t.second, t.rotary, "X", drawing));
        EXPECT_FALSE(
            ruletype_matches_texts(doc(), record(i), 99, t.first, t.second, t.rotary, t.label, drawing));
    }
    // By index the texts come back but the answer is false.
    zruletypetexts t{};
    EXPECT_FALSE(ruletype_get_texts(doc(), 1, &t));
    EXPECT_STREQ(t.name, "T1");
    t.name[0] = '\0';
    EXPECT_FALSE(ruletype_get_texts(doc(), i + 1, &t));
    EXPECT_TRUE(msgcode_ok());
}

// Every value of the rotary text, the rotary-die flag included, is appended
// as " %7.4f" with one more blank before it once the text is not empty.
TEST_F(RuleTypeVars, RotaryTextSpacesEveryValueAlike)
{
    ruletype_define(doc(), "Rot", "", 1, "6 2 1 0 0", "0 0", "0.937 0 0 0", "", "", -1);
    zruletypetexts t{};
    std::snprintf(t.name, sizeof t.name, "Rot");
    ASSERT_TRUE(ruletype_get_texts(doc(), 0, &t));
    EXPECT_STREQ(t.rotary, "  0.9370   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000");
    ruletype_define(doc(), "Die", "", 1, "6 2 1 0 0", "0 0", "1 2 3 1 4 5 6", "", "", -1);
    std::snprintf(t.name, sizeof t.name, "Die");
    ASSERT_TRUE(ruletype_get_texts(doc(), 0, &t));
    EXPECT_STREQ(t.rotary, "  1.0000   2.0000   3.0000   1.0000   4.0000   5.0000   6.0000");
}

TEST_F(RuleTypeVars, TearTapesMatchOnlyWithTearType0)
{
    ruletype_define(doc(), "Tear", "", -12, "0 0 2 0", "5", "1 1 1 0", "", "", -1);
    zruletypetexts t{};
    std::snprintf(t.name, sizeof t.name, "Tear");
    ASSERT_TRUE(ruletype_get_texts(doc(), 0, &t));
    EXPECT_EQ(t.first[0], '0');
    EXPECT_STREQ(t.second, " 5");
    EXPECT_TRUE(ruletype_matches_texts(doc(), record(1), -12, t.first, t.second, t.rotary, t.label, t.drawing));
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.TEARTP", 5.0f), 1);
    EXPECT_FALSE(ruletype_matches_texts(doc(), record(1), -12, t.first, t.second, t.rotary, t.label, t.drawing));
    // Without a rotary text nothing matches.
    ruletype_define(doc(), "Plain", "", 1, "6 2 1 0 0", "0 0", "", "", "", -1);
    EXPECT_FALSE(ruletype_matches_texts(doc(), record(2), 1, "6 2 1 0 0", "0 0", "0 0 0 0", "", ""));
}

TEST_F(RuleTypeVars, TextsThatDoNotFitAreRefusedBeforeAnythingIsWritten)
{
    const std::string long_text(132, 'n');
    const std::string long_drawing(300, 'd');
    const std::string long_word = "6 " + std::string(4096, '2');
    const struct {
        const char* name;
        const char* help;
        const char* first;
        const char* label;
        const char* drawing;
    } cases[] = {
        {long_text.c_str(), "", "", "", ""},          {"A", long_text.c_str(), "", "", ""},
        {"A", "", "", long_text.c_str(), ""},         {"A", "", "", "", long_drawing.c_str()},
        {"A", "", long_word.c_str(), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ruletype_define(doc(), c.name, c.help, 1, c.first, "", "", c.label, c.drawing, -1), 0);
        EXPECT_EQ(code(), "UITBUF");
        msgcode_clear();
        EXPECT_FALSE(exists("TYPES."));
    }
    // 131 bytes fit.
    const std::string fits(131, 'n');
    EXPECT_EQ(ruletype_define(doc(), fits.c_str(), "", 1, "", "", "", "", "", -1), 41);
    zruletypetexts t{};
    ruletype_get_texts(doc(), 1, &t);
    EXPECT_EQ(std::string(t.name), fits);
}

TEST_F(RuleTypeVars, FlippingTheSideNegatesOneSidedWidths)
{
    EXPECT_EQ(ruletypes_flip_widths(doc()), 0);   // no TYPES.NTYPE
    ruletype_define(doc(), "Zig", "", -3, "8 0 2 0", "0 0", "", "", "", -1);
    ruletype_define(doc(), "Plain", "", 1, "6 2 1 0 0", "0 0", "", "", "", -1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP2.WIDTH", 3.0f), 1);
    ruletype_define(doc(), "Bevel", "", -8, "100 0 1.5 0", "", "", "", "", -1);
    EXPECT_EQ(ruletypes_flip_widths(doc()), 1);
    EXPECT_EQ(real("TYPES.TP1.WIDTH"), -2.0f);
    EXPECT_EQ(real("TYPES.TP2.WIDTH"), 3.0f);    // not one-sided
    EXPECT_EQ(real("TYPES.TP3.WIDTH"), -1.5f);
    ASSERT_NE(doc()->ruletypes, nullptr);       // reloaded
    EXPECT_TRUE(msgcode_ok());
}


// The pieces of a composite follow the middle points of its items: an arc
// whose chord middle lies right of a line's middle but whose own middle lies
// left of it comes first, and the line behind it then adds no piece.
TEST_F(RuleTypeVars, CompositePiecesFollowTheMiddlesOfArcs)
{
    const auto saved = ruletype_file_hooks.drawing_items_read;
    ruletype_file_hooks.drawing_items_read = [](const char*, int) -> zitem* {
        const zcoord_tag p{0.0f, 0.0f}, q{3.0f, 0.0f};
        zitem* list = item_new_line_typed(&p, &q, 1, 2);
        // A quarter circle of radius 4 about (4, 10), clockwise from (0, 10)
        // to (4, 14): chord middle x 2, arc middle x 4 - 2 sqrt 2 = 1.17.
        const zcoord_tag a{0.0f, 10.0f}, b{4.0f, 14.0f};
        zitem* arc = item_new_line_typed(&a, &b, 2, 2);
        arc_from_chord(&item_as_line(arc)->seg, &a, &b, -1.5707963f);
        list->link = arc;
        return list;
    };
    ruletype_define(doc(), "Comp", "", -11, "0 1 2 0", "", "", "", "ARC.KVD", -1);
    ruletype_file_hooks.drawing_items_read = saved;
    EXPECT_NEAR(real("TYPES.TP1.MPERF"), 4.0f, 1e-4f);
    EXPECT_NEAR(real("TYPES.TP1.LEN1"), 4.0f, 1e-4f);
    EXPECT_EQ(real("TYPES.TP1.TYP1"), 2.0f);
    EXPECT_FALSE(exists("TYPES.TP1.LEN2"));
}
}  // namespace

// Variables set by hand may hold values far beyond an int: a definition is
// then found, read and compared without converting them as they stand, and
// a count below 0 adds no definition.
TEST_F(RuleTypeVars, ValuesFarOutOfRangeInTheVariables)
{
    const float huge = 40000.0f * 100000.0f;
    ASSERT_EQ(ruletype_define(doc(), "A", "", 1, "6 2 1 0 0", "0 0", "1 1 1 0", "", "", -1), 41);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.TCODE", huge), 1);
    // By code 41 nothing is found now: a second definition is added.
    EXPECT_EQ(ruletype_define(doc(), "B", "", 1, "6 2 1 0 0", "0 0", "1 1 1 0", "", "", 41), 42);
    EXPECT_EQ(real("TYPES.NTYPE"), 2.0f);
    // A TCODE whose integer part is the code is found.
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP2.TCODE", 42.5f), 1);
    EXPECT_EQ(ruletype_define(doc(), "B2", "", 1, "6 2 1 0 0", "0 0", "1 1 1 0", "", "", 42), 42);
    EXPECT_EQ(real("TYPES.NTYPE"), 2.0f);

    for (float v : {huge, -huge}) {
        ASSERT_EQ(var_set_real(doc(), "TYPES.TP2.GENTP", v), 1);
        zruletypetexts t{};
        ruletype_get_texts(doc(), 2, &t);
        EXPECT_STREQ(t.name, "B2");
        EXPECT_FALSE(ruletype_matches_texts(doc(), record(2), 1, "6 2 1 0 0", "0 0", "1 1 1 0", "", ""));
    }
    ruletype_define(doc(), "Tear", "", -12, "0 0 2 0", "5", "", "", "", -1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP3.COLOR", huge), 1);
    zruletypetexts t{};
    std::snprintf(t.name, sizeof t.name, "Tear");
    EXPECT_TRUE(ruletype_get_texts(doc(), 0, &t));
    EXPECT_EQ(t.kind, -12);

    // A count far beyond the table reads as full; one below 0 is refused,
    // and neither writes anything.
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", -huge), 1);
    EXPECT_EQ(ruletype_define(doc(), "C", "", 1, "6 2 1 0 0", "", "", "", "", -1), 0);
    EXPECT_EQ(code(), "UIDVAL");
    msgcode_clear();
    EXPECT_EQ(real("TYPES.NTYPE"), -huge);
    EXPECT_EQ(ruletypes_flip_widths(doc()), 1);
    t = zruletypetexts{};
    EXPECT_FALSE(ruletype_get_texts(doc(), 1, &t));
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", huge), 1);
    EXPECT_EQ(ruletype_define(doc(), "C", "", 1, "6 2 1 0 0", "", "", "", "", -1), 0);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    EXPECT_EQ(real("TYPES.NTYPE"), huge);
}
