// Tests of the rule-type table: building entries from TYPES.TP%d.
// definitions (codes, generation codes, the kinds and when a definition is
// incomplete), finding codes with rebuilds, the plain code of a line, the
// generation code of a chain, slot widths and the land check of old files.

#include "kernel/ruletypes/ruletype_table.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_test_fixture.h"

namespace {

class RuleTypeTable : public RuleTypeDocTest {
protected:
    // A plain bridged rule of code 40 + i with the given generation code.
    void define_plain(int i, const char* gentp, const char* cut = "6", const char* gap = "2")
    {
        define(i, {{"TCODE", std::to_string(40 + i)}, {"NAME$", "R" + std::to_string(i)}, {"GENTP", gentp},
                   {"RULHT", "23.8"}, {"CUT", cut}, {"GAP", gap}, {"LAND", "1"}});
    }
    float real(const char* name)
    {
        float v = -1.0f;
        EXPECT_EQ(var_get_real(doc(), name, &v), 1) << name;
        return v;
    }
    zitem* line(int16_t type, float length = 10.0f)
    {
        zitem* it = item_new_line_xy(0.0f, 0.0f, length, 0.0f);
        it->type = type;
        return it;
    }
};

TEST_F(RuleTypeTable, WithoutDefinitionsEveryFindRebuildsAndGivesNull)
{
    EXPECT_EQ(rule_type_table_build(doc()), 0);
    EXPECT_EQ(rule_type_find(doc(), 41), nullptr);
    EXPECT_EQ(rule_type_find(nullptr, 41), nullptr);
    var_define(doc(), "TYPES.");
    var_define(doc(), "TYPES.NTYPE");
    msgcode_clear();
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", 0.0f), 1);
    EXPECT_EQ(rule_type_find(doc(), 41), nullptr);
    EXPECT_EQ(doc()->ruletypes, nullptr);
    // A definition added behind the table's back is found by the rebuild of a miss.
    define_plain(1, "1");
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.data(), "R1");
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RuleTypeTable, CodesOutsideTheUserRangeCarryMinus99)
{
    define(1, {{"TCODE", "120"}, {"NAME$", "Far"}});
    define(2, {{"TCODE", "42.7"}, {"NAME$", "Near"}});
    EXPECT_EQ(rule_type_table_build(doc()), 2);
    ASSERT_NE(doc()->ruletypes, nullptr);
    EXPECT_EQ(doc()->ruletypes->code, 42);   // the list runs from the highest index down
    ASSERT_NE(doc()->ruletypes->next, nullptr);
    EXPECT_EQ(doc()->ruletypes->next->code, RULETYPE_CODE_NONE);
    EXPECT_EQ(rule_type_find(doc(), 120), nullptr);
}

TEST_F(RuleTypeTable, GenerationCodes4And15AreExchangedAndAPartialCutBecomes7)
{
    define_plain(1, "4");
    define_plain(2, "15", "3");
    define(3, {{"TCODE", "43"}, {"NAME$", "W"}, {"GENTP", "15"}, {"RULHT", "23.8"}, {"WAVE", "10"}, {"WIDTH", "2"}});
    rule_type_table_build(doc());
    EXPECT_EQ(rule_type_find(doc(), 41)->gentp, 15);
    zruletype* partial = rule_type_find(doc(), 42);
    EXPECT_EQ(partial->gentp, 7);
    EXPECT_EQ(partial->kind, RTK_PLAIN);
    EXPECT_EQ(real("TYPES.TP2.GENTP"), 7.0f);   // the variable is rewritten
    // Without a cut the special keywords decide.
    zruletype* wave = rule_type_find(doc(), 43);
    EXPECT_EQ(wave->kind, RTK_WAVE);
    EXPECT_EQ(wave->gentp, 4);
    EXPECT_EQ(real("TYPES.TP3.GENTP"), 15.0f);
}

TEST_F(RuleTypeTable, IncompleteDefinitionsGiveKind0)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> members;
        int kind;
    } cases[] = {
        // Plain rules need GAP and LAND beside CUT.
        {{{"GENTP", "1"}, {"NAME$", "A"}, {"RULHT", "1"}, {"CUT", "6"}, {"GAP", "2"}}, RTK_INCOMPLETE},
        {{{"GENTP", "1"}, {"NAME$", "A"}, {"RULHT", "1"}, {"CUT", "6"}, {"LAND", "2"}}, RTK_INCOMPLETE},
        {{{"GENTP", "1"}, {"NAME$", "A"}, {"RULHT", "1"}, {"CUT", "6"}, {"GAP", "2"}, {"LAND", "1"}}, RTK_PLAIN},
        // Zippers need BASE, RUN, LAND, WIDTH and BURNTP.
        {{{"ZIPPER", "10"}, {"BASE", "1"}, {"RUN", "2"}, {"LAND", "1"}, {"WIDTH", "2"}}, RTK_INCOMPLETE},
        {{{"ZIPPER", "10"}, {"BASE", "1"}, {"RUN", "2"}, {"LAND", "1"}, {"WIDTH", "2"}, {"BURNTP", "0"}}, RTK_ZIPPER},
        // Every keyword kind but the notches needs a width.
        {{{"WAVE", "10"}}, RTK_INCOMPLETE},
        {{{"SIDBEV", "0"}}, RTK_INCOMPLETE},
        {{{"SIDBEV", "0"}, {"WIDTH", "1"}}, RTK_SIDE_BEVEL},
        {{{"VNOTCH", "0"}, {"VANGLE", "45"}}, RTK_NOTCH},
        {{{"TACKBR", "5"}, {"WIDTH", "1"}, {"BURNTP", "1"}}, RTK_TACK_BRIDGE},
        // Composites need MPERF and WNAME$.
        {{{"MPERF", "10"}, {"WIDTH", "0"}}, RTK_USER},
        {{{"MPERF", "10"}, {"WNAME$", "D.KVD"}, {"WIDTH", "0"}}, RTK_COMPOSITE},
        // Out of range numbers give no unit.
        {{{"EPERF", "10"}, {"WIDTH", "4"}, {"CUTLEN", "3"}}, RTK_INCOMPLETE},
        {{{"EPERF", "10"}, {"WIDTH", "-3"}, {"CUTLEN", "5"}}, RTK_EPERF},
        {{{"SCALOP", "10"}, {"WIDTH", "0"}}, RTK_INCOMPLETE},
        {{{"ZIGZAG", "0"}, {"WIDTH", "2"}}, RTK_INCOMPLETE},
        {{{"ZIGZAG", "8"}, {"WIDTH", "0.004"}}, RTK_INCOMPLETE},
        {{{"ZIGZAG", "8"}, {"WIDTH", "-2"}}, RTK_ZIGZAG},
        {{{"RECOMP", "0"}, {"VANGLE", "1"}}, RTK_INCOMPLETE},
    };
    int i = 0;
    for (const auto& c : cases) {
        ++i;
        auto members = c.members;
        members.insert(members.begin(), {"TCODE", std::to_string(40 + i)});
        define(i, members);
    }
    rule_type_table_build(doc());
    i = 0;
    for (const auto& c : cases) {
        ++i;
        zruletype* e = rule_type_find(doc(), static_cast<int16_t>(40 + i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->kind, c.kind) << "definition " << i;
        if (e->kind == RTK_INCOMPLETE) {
            EXPECT_EQ(e->pattern, nullptr) << i;
        }
    }
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RuleTypeTable, ANameAloneIsAPlainUserTypeWithAStraightUnit)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "Only"}});
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, RTK_USER);
    EXPECT_EQ(e->width, 0.0f);
    EXPECT_STREQ(e->name.data(), "");   // names are read on the plain path only
    ASSERT_NE(e->pattern, nullptr);
    EXPECT_EQ(e->pattern->link, nullptr);
    EXPECT_EQ(item_as_line(e->pattern)->seg.end.x, 100.0f);
    EXPECT_EQ(e->pattern_length, 100.0f);
}

TEST_F(RuleTypeTable, APlainDefinitionWithoutRuleHeightFallsToTheSpecialPath)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "NoHeight"}, {"GENTP", "1"}, {"CUT", "6"}, {"GAP", "2"}, {"LAND", "1"}});
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, RTK_USER);
    EXPECT_STREQ(e->name.data(), "NoHeight");
}

// Whole numbers are the integer part of value + 0.5, so negative values move
// towards zero: -1 gives the integer part of -0.5, which is 0.
TEST_F(RuleTypeTable, NegativeWholeNumbersTakeTheIntegerPartOfValuePlusAHalf)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "Neg"}, {"GENTP", "-2.7"}, {"ROTARY", "-1.5"}, {"RULHT", "23.8"},
               {"CUT", "6"}, {"GAP", "2"}, {"LAND", "1"}, {"GAPTP", "-1"}, {"LANEND", "-0.7"}, {"BURNTP", "-3.2"}});
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gentp, -2);          // int(-2.2)
    EXPECT_EQ(e->rotary, -1);         // int(-1.0)
    EXPECT_EQ(e->p3.half[0], 0);      // int(-0.5)
    EXPECT_EQ(e->p3.half[1], 0);      // int(-0.2)
    EXPECT_EQ(e->burn_type, -2);      // int(-2.7)
    EXPECT_EQ(ruletype_whole(2.5f), 3);
    EXPECT_EQ(ruletype_whole(-0.49f), 0);
}

TEST_F(RuleTypeTable, ARepeatedCodeFindsTheHigherIndex)
{
    define_plain(1, "1");
    define_plain(2, "2");
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP2.TCODE", 41.0f), 1);
    zruletype* e = rule_type_find(doc(), 41);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.data(), "R2");
}

TEST_F(RuleTypeTable, PlainCodes)
{
    define_plain(5, "2");
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text->type = 45;
    zitem* fixed = line(14);
    zitem* user = line(45);
    zitem* undefined = line(46);
    EXPECT_EQ(ruletype_plain_code(doc(), text), 0);
    EXPECT_EQ(ruletype_plain_code(doc(), nullptr), 0);
    EXPECT_EQ(ruletype_plain_code(doc(), fixed), 14);
    EXPECT_EQ(ruletype_plain_code(doc(), user), 2);
    EXPECT_EQ(ruletype_plain_code(doc(), undefined), 0);
    fixed->type = -3;
    EXPECT_EQ(ruletype_plain_code(doc(), fixed), -3);
    item_free(&text);
    item_free(&fixed);
    item_free(&user);
    item_free(&undefined);
}

TEST_F(RuleTypeTable, ChainsTakeTheGenerationCodeOfTheirFirstItem)
{
    define_plain(5, "2");
    auto chain = [&](int16_t first) {
        zitem* head = line(first);
        head->link = line(14);
        head->link->link = line(47);
        return head;
    };
    auto codes = [](zitem* c) {
        std::vector<int> v;
        for (; c != nullptr; c = c->link)
            v.push_back(c->type);
        return v;
    };
    const struct {
        zdoc_tag* doc;
        int16_t first;
        std::vector<int> want;
    } cases[] = {
        {nullptr, 45, {1, 1, 1}},   // no document: "Cut"
        {doc(), 45, {2, 2, 2}},     // the entry's generation code
        {doc(), 46, {1, 1, 1}},     // undefined type
        {doc(), 14, {14, 14, 47}},  // no user code first: untouched
    };
    for (const auto& c : cases) {
        zitem* head = chain(c.first);
        itemchain_set_gen_type(c.doc, head);
        EXPECT_EQ(codes(head), c.want) << c.first;
        itemlist_free(&head);
    }
    itemchain_set_gen_type(doc(), nullptr);
}

TEST_F(RuleTypeTable, SlotWidths)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "Burned"}, {"GENTP", "1"}, {"RULHT", "1"}, {"CUT", "6"}, {"GAP", "2"},
               {"LAND", "1"}, {"BURNTP", "1"}, {"SLOT", "0.9"}});
    define(2, {{"TCODE", "42"}, {"NAME$", "Thin"}, {"GENTP", "1"}, {"RULHT", "1"}, {"CUT", "6"}, {"GAP", "2"},
               {"LAND", "1"}, {"BURNTP", "1"}, {"SLOT", "0.004"}});
    define(3, {{"TCODE", "43"}, {"WAVE", "10"}, {"WIDTH", "2"}, {"BURNTP", "1"}, {"SLOT", "0.9"}});
    // A plain user type and a notch take no width but keep their burn type.
    define(5, {{"TCODE", "45"}, {"NAME$", "Plain"}, {"BURNTP", "1"}, {"SLOT", "1.2"}});
    define(6, {{"TCODE", "46"}, {"VNOTCH", "0"}, {"VANGLE", "30"}, {"BURNTP", "1"}, {"SLOT", "0.8"}});
    const struct {
        int16_t type;
        int16_t pointage;
        float want;
    } cases[] = {
        {1, 4, 1.4224f}, {1, 255, 0.5334f}, {41, 4, 0.9f}, {42, 4, 1.4224f}, {43, 2, 0.7112f}, {44, 2, 0.7112f},
        {45, 2, 1.2f},   {46, 2, 0.8f},
    };
    for (const auto& c : cases) {
        zitem* it = line(c.type);
        it->pointage = c.pointage;
        EXPECT_FLOAT_EQ(rule_item_thickness(doc(), it), c.want) << c.type;
        item_free(&it);
    }
}

TEST_F(RuleTypeTable, ReloadKeepsTheTableBuilt)
{
    define_plain(1, "1");
    define_plain(2, "2");
    ASSERT_EQ(var_set_string(doc(), "TYPES.TP2.NAME$", "R1"), 1);
    ruletypes_reload(doc());
    ASSERT_NE(doc()->ruletypes, nullptr);
    char name[128];
    ASSERT_EQ(var_get_string(doc(), "TYPES.TP1.NAME$", name), 1);
    EXPECT_STRNE(name, "R1");   // a repeated name is renamed
    EXPECT_TRUE(msgcode_ok());
}

// The class of every code 0..272 against the class table written out run by
// run, codes outside it 0; the tooling view re-sorts only 100..113.
TEST_F(RuleTypeTable, EveryFixedCodeHasItsClass)
{
    rule_type_class_init();
    const std::vector<std::vector<std::pair<int, int>>> runs = {
        {},
        {{1, 9}, {13, 13}, {15, 16}, {19, 19}, {41, 79}, {93, 94}, {96, 96}, {186, 186}, {218, 218}, {223, 224},
         {251, 256}, {261, 261}},
        {{12, 12}, {173, 173}, {179, 179}, {194, 194}, {202, 202}, {230, 230}, {234, 234}, {238, 238}},
        {{171, 172}, {176, 177}, {180, 182}, {185, 185}, {187, 187}, {191, 192}, {196, 196}, {199, 200},
         {216, 217}, {228, 229}, {232, 233}, {236, 237}},
        {{170, 170}, {174, 175}, {183, 184}, {195, 195}, {198, 198}, {220, 221}, {227, 227}, {231, 231},
         {235, 235}},
        {{18, 18}, {178, 178}, {193, 193}, {197, 197}, {201, 201}, {222, 222}},
        {{100, 113}},
        {{120, 138}, {225, 226}, {265, 266}},
        {{140, 169}},
    };
    std::vector<int> want(273, 0);
    for (size_t cls = 1; cls < runs.size(); ++cls)
        for (auto r : runs[cls])
            for (int c = r.first; c <= r.second; ++c)
                want[static_cast<size_t>(c)] = static_cast<int>(cls);
    for (int c = 0; c < 273; ++c) {
        EXPECT_EQ(rule_type_class(c), want[static_cast<size_t>(c)]) << c;
        int mfg = want[static_cast<size_t>(c)];
        if (c == 100 || c == 101 || c == 108 || c == 110 || c == 111 || c == 112)
            mfg = 3;
        else if (c == 103)
            mfg = 4;
        else if (c >= 100 && c <= 113)
            mfg = 2;
        EXPECT_EQ(rule_type_class_mfg(c), mfg) << c;
    }
    for (int c : {-1, -99, 273, 32767}) {
        EXPECT_EQ(rule_type_class(c), 0) << c;
        EXPECT_EQ(rule_type_class_mfg(c), 0) << c;
    }
}

// Entries for codes 40, 79 and 80: only 79 lies in the user range, so only a
// line or bezier of code 79 gives its generation code.
TEST_F(RuleTypeTable, OnlyUserCodesTakeTheirGenerationCode)
{
    define(1, {{"TCODE", "40"}, {"NAME$", "A"}, {"GENTP", "2"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"},
               {"LAND", "1"}});
    define(2, {{"TCODE", "79"}, {"NAME$", "B"}, {"GENTP", "3"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"},
               {"LAND", "1"}});
    define(3, {{"TCODE", "80"}, {"NAME$", "C"}, {"GENTP", "5"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"},
               {"LAND", "1"}});
    for (auto c : {std::pair<int16_t, int16_t>{40, 40}, {79, 3}, {80, 80}}) {
        zitem* l = line(c.first);
        EXPECT_EQ(ruletype_plain_code(doc(), l), c.second) << c.first;
        item_free(&l);
    }
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->type = 79;
    EXPECT_EQ(ruletype_plain_code(doc(), b), 3);
    // A chain led by code 79 gives every item 3, the bezier and a text too.
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text->type = 20;
    b->link = text;
    zitem* head = line(79);
    head->link = b;
    itemchain_set_gen_type(doc(), head);
    for (zitem* it = head; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, 3) << it->kind;
    itemlist_free(&head);
}

}  // namespace

namespace {
// Notches, tear tapes and the partial-cut boundary, worked from the build's
// steps: VANGLE made positive with its flag, VSIDE above 0.5 only, COLOR
// truncated unless CUTLEN brings OFFSET, and a CUT of exactly 0.005 under
// GENTP 15 leaves the plain path.
TEST_F(RuleTypeTable, NotchesTearTapesAndTheCutBoundary)
{
    define(1, {{"TCODE", "41"}, {"VNOTCH", "1"}, {"VANGLE", "-30"}, {"VSIDE", "0.5"}});
    define(2, {{"TCODE", "42"}, {"HNOTCH", "1"}, {"VANGLE", "20"}, {"VSIDE", "0.51"}});
    define(3, {{"TCODE", "43"}, {"TEARTP", "1"}, {"WIDTH", "3"}, {"COLOR", "3.7"}, {"BURNTP", "2"}});
    define(4, {{"TCODE", "44"}, {"TEARTP", "1"}, {"WIDTH", "3"}, {"COLOR", "3.7"}, {"CUTLEN", "5"},
               {"OFFSET", "1.25"}});
    define(5, {{"TCODE", "45"}, {"NAME$", "P"}, {"GENTP", "15"}, {"RULHT", "23.8"}, {"CUT", "0.005"},
               {"GAP", "2"}, {"LAND", "1"}});
    rule_type_table_build(doc());
    const zruletype* v = rule_type_find(doc(), 41);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, RTK_NOTCH);
    EXPECT_FLOAT_EQ(v->p1.real, 30.0f);
    EXPECT_EQ(v->p2.half[0], 0);
    EXPECT_EQ(v->p2.half[1], 1);
    EXPECT_EQ(v->p3.half[0], 0);
    EXPECT_FLOAT_EQ(v->period, 100.0f);
    const zruletype* h = rule_type_find(doc(), 42);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->p2.half[0], 1);
    EXPECT_EQ(h->p2.half[1], 0);
    EXPECT_EQ(h->p3.half[0], 1);
    const zruletype* t = rule_type_find(doc(), 43);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, RTK_TEAR_TAPE);
    EXPECT_EQ(t->p2.whole, 3);
    EXPECT_FLOAT_EQ(t->width, 3.0f);
    EXPECT_EQ(t->burn_type, 2);
    const zruletype* tc = rule_type_find(doc(), 44);
    ASSERT_NE(tc, nullptr);
    EXPECT_FLOAT_EQ(tc->p1.real, 5.0f);
    EXPECT_FLOAT_EQ(tc->p2.real, 1.25f);
    const zruletype* p = rule_type_find(doc(), 45);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, RTK_USER);   // the special path with no keyword
    EXPECT_EQ(p->gentp, 4);          // 15 stored as 4, not rewritten to 7
    EXPECT_FLOAT_EQ(real("TYPES.TP5.GENTP"), 15.0f);
}
// A tear tape's COLOR is truncated to a 32-bit integer; a value beyond that
// range is held at its nearer end (converting it as it stands is undefined
// and stopped the sanitizer build), and a fraction is dropped toward 0.
TEST_F(RuleTypeTable, ATearTapeColourBeyond32BitsIsHeldAtTheEnd)
{
    const struct {
        const char* color;
        int32_t want;
    } cases[] = {{"4e9", 2147483647}, {"-4e9", -2147483647 - 1}, {"1e30", 2147483647}, {"-2.9", -2}};
    int i = 0;
    for (const auto& c : cases) {
        ++i;
        define(i, {{"TCODE", std::to_string(40 + i)}, {"TEARTP", "1"}, {"WIDTH", "3"}, {"COLOR", c.color}});
    }
    rule_type_table_build(doc());
    i = 0;
    for (const auto& c : cases) {
        ++i;
        const zruletype* t = rule_type_find(doc(), static_cast<int16_t>(40 + i));
        ASSERT_NE(t, nullptr) << c.color;
        EXPECT_EQ(t->kind, RTK_TEAR_TAPE) << c.color;
        EXPECT_EQ(t->p2.whole, c.want) << c.color;
    }
}
}  // namespace

namespace {

// A partial-cut plain rule, a wave without a generation code (and a code
// beyond 99), a zigzag without a width and a tear tape with a cut length,
// built together: the entries' numbers, their order and the slot widths.
TEST_F(RuleTypeTable, FourDefinitionsBuiltTogether)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "CUTX"}, {"GENTP", "15"}, {"ROTARY", "2"}, {"RULHT", "0.937"},
               {"CUT", "10"}, {"GAP", "2"}, {"LAND", "3"}, {"GAPTP", "2"}, {"LANEND", "0"}, {"BURNTP", "1"},
               {"SLOT", "0.5"}});
    define(2, {{"TCODE", "120"}, {"WAVE", "6"}, {"WIDTH", "2"}, {"BURNTP", "1"}, {"SLOT", "0.3"}});
    define(3, {{"TCODE", "43"}, {"NAME$", "ZZ"}, {"GENTP", "13"}, {"ZIGZAG", "8"}});
    define(4, {{"TCODE", "44"}, {"NAME$", "TT"}, {"TEARTP", "0"}, {"WIDTH", "2"}, {"COLOR", "5"},
               {"BURNTP", "1"}, {"CUTLEN", "3"}, {"OFFSET", "0.5"}});
    EXPECT_EQ(rule_type_table_build(doc()), 4);
    std::vector<int> codes;
    for (const zruletype* e = doc()->ruletypes; e; e = e->next)
        codes.push_back(e->code);
    EXPECT_EQ(codes, (std::vector<int>{44, 43, RULETYPE_CODE_NONE, 41}));

    const zruletype* cut = rule_type_find(doc(), 41);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->kind, RTK_PLAIN);
    EXPECT_EQ(cut->gentp, 7);
    EXPECT_EQ(real("TYPES.TP1.GENTP"), 7.0f);
    EXPECT_STREQ(cut->name.data(), "CUTX");
    EXPECT_EQ(cut->rotary, 2);
    EXPECT_FLOAT_EQ(cut->rule_height, 0.937f);
    EXPECT_FLOAT_EQ(cut->p1.real, 10.0f);
    EXPECT_FLOAT_EQ(cut->p2.real, 2.0f);
    EXPECT_EQ(cut->p3.half[0], 2);
    EXPECT_EQ(cut->p3.half[1], 0);
    EXPECT_FLOAT_EQ(cut->land, 3.0f);
    EXPECT_FLOAT_EQ(cut->period, 12.0f);
    EXPECT_EQ(cut->burn_type, 1);
    EXPECT_FLOAT_EQ(cut->slot, 0.5f);
    // The unit: a partial cut (code 4) 0..10, then the gap piece of code 2 to 12.
    ASSERT_NE(cut->pattern, nullptr);
    EXPECT_EQ(cut->pattern->type, 4);
    ASSERT_NE(cut->pattern->link, nullptr);
    EXPECT_EQ(cut->pattern->link->type, 2);
    EXPECT_FLOAT_EQ(item_as_line(cut->pattern->link)->seg.end.x, 12.0f);
    EXPECT_FLOAT_EQ(cut->pattern_length, 12.0f);

    const zruletype* wave = doc()->ruletypes->next->next;
    EXPECT_EQ(wave->kind, RTK_WAVE);
    EXPECT_EQ(wave->gentp, 0);
    EXPECT_STREQ(wave->name.data(), "");
    EXPECT_FLOAT_EQ(wave->period, 6.0f);
    EXPECT_FLOAT_EQ(wave->width, 2.0f);
    EXPECT_FLOAT_EQ(wave->slot, 0.3f);
    EXPECT_EQ(wave->burn_type, 1);
    EXPECT_EQ(wave->p5.half[0], 0);
    EXPECT_NE(wave->pattern, nullptr);

    const zruletype* zigzag = rule_type_find(doc(), 43);
    ASSERT_NE(zigzag, nullptr);
    EXPECT_EQ(zigzag->kind, RTK_INCOMPLETE);
    EXPECT_EQ(zigzag->pattern, nullptr);

    const zruletype* tape = rule_type_find(doc(), 44);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->kind, RTK_TEAR_TAPE);
    EXPECT_FLOAT_EQ(tape->p1.real, 3.0f);
    EXPECT_FLOAT_EQ(tape->p2.real, 0.5f);
    EXPECT_FLOAT_EQ(tape->width, 2.0f);
    EXPECT_FLOAT_EQ(tape->period, 100.0f);
    EXPECT_NE(tape->pattern, nullptr);

    // Slots: the burned plain rule's slot; the tear tape has none, so its pointage.
    zitem* a = line(41);
    a->pointage = 4;
    zitem* b = line(44);
    b->pointage = 4;
    zitem* c = line(2);
    c->pointage = 255;
    EXPECT_FLOAT_EQ(rule_item_thickness(doc(), a), 0.5f);
    EXPECT_FLOAT_EQ(rule_item_thickness(doc(), b), 1.4224f);
    EXPECT_FLOAT_EQ(rule_item_thickness(doc(), c), 0.5334f);
    item_free(&a);
    item_free(&b);
    item_free(&c);

    // An undefined code: null after a rebuild, no message, the variables as they were.
    EXPECT_EQ(rule_type_find(doc(), 77), nullptr);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(real("TYPES.NTYPE"), 4.0f);
    EXPECT_NE(rule_type_find(doc(), 41), nullptr);
}

}  // namespace
