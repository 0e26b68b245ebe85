// Selection filters: range texts, kind tests, band exclusion and value
// removal, standard filters and the mapping of criteria under a placement.

#include <string>
#include <utility>
#include <vector>

#include "kernel/model/scan_test_fixture.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Follows next_range only, so the criteria of other keys, which hang on next, stay out of the
// result. It reads the integer member of the union and so suits integer keys only; a null
// criterion gives an empty list.
Ranges ranges_of(const zcriterion* c)
{
    Ranges r;
    for (; c; c = c->next_range) r.emplace_back(c->v.i.lo, c->v.i.hi);
    return r;
}

// The bounds are copied out before the chain is released, because released nodes go back to the
// free list and may be handed out again.
Ranges parse(const char* text)
{
    zcriterion* c = range_list_parse(text, CK_TYPE);
    Ranges r = ranges_of(c);
    criteria_release(&c);
    return r;
}

// A key the filter does not hold reads as an empty list, so comparing with {} also checks that no
// criterion was made.
Ranges key_ranges(const zseldata& f, int key)
{
    return ranges_of(filter_find_key(&f, key));
}

}  // namespace

class FilterTest : public ScanTest {};

TEST_F(FilterTest, RangeTextsParse)
{
    struct Case {
        const char* text;
        Ranges want;
    } cases[] = {
        {"0..2,100..", {{0, 2}, {100, 32767}}},
        {" ,5 ,,7..9", {{5, 5}, {7, 9}}},
        {"1..9,13,15,16,223..224,251..256", {{1, 9}, {13, 13}, {15, 15}, {16, 16}, {223, 224}, {251, 256}}},
        {"", {}},
        {" , \t,", {}},
        {"-5..-1", {{-5, -1}}},
        // Malformed: a missing lower bound counts from 0, a lone full stop is
        // a decimal point inside the bound, a non-number selects nothing.
        {"..5", {{0, 5}}},
        {"1.5,7", {{1, 1}, {7, 7}}},
        {".", {}},
        {"...", {{0, 32767}}},
        {"abc,4", {{4, 4}}},
        {"3..x", {{3, 32767}}},
    };
    // Whole lists are compared, so the order and number of ranges count as well as their bounds.
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.want) << "text \"" << c.text << "\"";
    EXPECT_EQ(range_list_parse(nullptr, 10), nullptr);
    // A bound longer than the read buffer is cut, not overrun.
    std::string long_bound(500, '7');
    // Only the number of ranges is checked here; the value read from the cut bound is left open.
    EXPECT_EQ(parse(long_bound.c_str()).size(), 1u);
}

// Item-number ranges become line ranges: times 100 with 0.1 added before
// truncation, commas and blanks both separate, open ends take 0 and 32767.
TEST_F(FilterTest, ItemNumberRangesBecomeLineCriteria)
{
    struct Case {
        const char* text;
        Ranges want;
    } cases[] = {
        {"12.5", {{1250, 1250}}},
        {"0.29", {{29, 29}}},   // plain truncation of 0.29 x 100 gives 28
        {"1..3,5 7..", {{100, 300}, {500, 500}, {700, 32767}}},
        {"..2", {{0, 200}}},
        {" , ", {}},
    };
    for (const Case& c : cases) {
        zseldata f{};
        filter_init(&f);
        EXPECT_TRUE(filter_line_ranges_from_text(c.text, &f)) << c.text;
        // Six blanks are the message code when nothing has failed. The separators-only text counts
        // as a success too, although it yields no range.
        EXPECT_EQ(code(), "      ") << c.text;
        EXPECT_EQ(key_ranges(f, CK_LINES), c.want) << "text \"" << c.text << "\"";
        filter_reset(&f);
    }
    // The ranges go in front of the criteria already there.
    zseldata f{};
    filter_init(&f);
    // A criterion of another key goes in first, so that the position of the new one can be seen:
    // key 8 must become the head and the class criterion its next.
    filter_set_value(CK_CLASS, 1, &f);
    ASSERT_TRUE(filter_line_ranges_from_text("4", &f));
    ASSERT_NE(f.criteria, nullptr);
    EXPECT_EQ(f.criteria->key, CK_LINES);
    ASSERT_NE(f.criteria->next, nullptr);
    EXPECT_EQ(f.criteria->next->key, CK_CLASS);
    filter_reset(&f);
    // A word of 132 characters, or one that is no number, is a range failure
    // and adds nothing; 131 characters still read.
    for (std::string bad : {"1 " + std::string(132, '7'), std::string("2 x..3")}) {
        // Both texts begin with a good word ("1" and "2") before the bad one. The null check on
        // the criteria below therefore shows that ranges already read are dropped too.
        filter_init(&f);
        EXPECT_FALSE(filter_line_ranges_from_text(bad.c_str(), &f));
        EXPECT_EQ(code(), "UIRERR");
        EXPECT_EQ(f.criteria, nullptr);
        // Without this the code of the first text would still stand, and the second pass could
        // meet its UIRERR check without setting anything.
        msgcode_clear();
        filter_reset(&f);
    }
    filter_init(&f);
    // "1.." and 128 zeros make exactly 131 characters, the longest word accepted. The upper bound
    // reads as 0, and the reversed range 100..0 is stored as it stands, neither swapped nor
    // refused.
    EXPECT_TRUE(filter_line_ranges_from_text(("1.." + std::string(128, '0')).c_str(), &f));
    EXPECT_EQ(key_ranges(f, CK_LINES), (Ranges{{100, 0}}));
    filter_reset(&f);
}

TEST_F(FilterTest, RangeListFormatWritesRunsOfAClass)
{
    char out[RANGE_FORMAT_SIZE];
    range_list_format(1, false, out);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(out).rfind(" 1..9  13..13  15..16  19..19  41..79", 0), 0u) << out;
    // A run reaching the last code is written.
    range_list_format(0, false, out);
    std::string zero(out);
    // "267..272" is 8 characters long. A text shorter than that would make the unsigned
    // subtraction wrap and substr throw.
    EXPECT_EQ(zero.substr(zero.size() - 8), "267..272") << zero;
    // Classes 2 to 5 join class 1.
    range_list_format(1, true, out);
    // Class 1 alone has 13..13 here, so a run 12..13 can appear only when codes of several classes
    // are joined before the runs are formed.
    EXPECT_NE(std::string(out).find(" 12..13"), std::string::npos) << out;
}

TEST_F(FilterTest, KindTests)
{
    zseldata f;
    filter_init(&f);
    zitem* line = line_item(100, 0, 0, 10, 0);
    zitem* arc = arc_item(200, 0, 0, 5, 0, 1);
    zitem* sect = item_new_section();
    zitem* win = nullptr;
    item_new(&win, TFILEWIN);
    zitem* null = nullptr;
    item_new(&null, TNULL);

    // A null filter sets no limits.
    EXPECT_TRUE(filter_accepts_kind(arc, nullptr));
    // With only the straight flag set, the line passes and the arc does not. The section passes
    // although no flag stands for sections, and the TNULL item is refused.
    f.kinds.fill(0);
    f.kinds[FK_STRAIGHT] = 1;
    EXPECT_TRUE(filter_accepts_kind(line, &f));
    EXPECT_FALSE(filter_accepts_kind(arc, &f));
    EXPECT_TRUE(filter_accepts_kind(sect, &f));
    EXPECT_FALSE(filter_accepts_kind(null, &f));
    // The file window flag is not enough by itself: the window item is refused while FK_TEXT is
    // clear and passes once that is set as well.
    f.kinds[FK_FILEWIN] = 1;
    EXPECT_FALSE(filter_accepts_kind(win, &f));
    f.kinds[FK_TEXT] = 1;
    EXPECT_TRUE(filter_accepts_kind(win, &f));

    // Graphics options alone select no plain item.
    filter_init(&f);
    // filter_init has just set all 13 kind flags, so it is the graphics mode that turns the line
    // away, not a cleared flag.
    f.graphics_mode = 1;
    EXPECT_FALSE(item_filter_match(doc_, f, line));
    EXPECT_TRUE(item_filter_match(doc_, f, sect));
    EXPECT_FALSE(item_filter_match(doc_, f, null));

    for (zitem* it : {line, arc, sect, win, null}) item_free(&it);
}

TEST_F(FilterTest, CriteriaDecideItems)
{
    zseldata f;
    filter_init(&f);
    // Assigned directly because filter_init left the list empty; a list already there would be
    // lost. The filter now owns the chain, and filter_reset releases it.
    f.criteria = range_list_parse("5..9", CK_TYPE);
    zitem* l5 = line_item(100, 0, 0, 10, 0, 5);
    zitem* l1 = line_item(100, 0, 0, 10, 0, 1);
    zitem* sect = item_new_section();
    EXPECT_TRUE(item_filter_match(doc_, f, l5));
    EXPECT_FALSE(item_filter_match(doc_, f, l1));
    // The section passes the filter although it was given no type in 5..9, so a rule-type
    // criterion does not hold sections back.
    EXPECT_TRUE(item_filter_match(doc_, f, sect));
    filter_reset(&f);

    // A length criterion, and a radius criterion that no straight line meets.
    zcriterion* len = criterion_node_alloc();
    len->key = CK_RADIUS;
    len->v.r.lo = 10;
    len->v.r.hi = 20;
    f.criteria = len;
    // 20.004 lies just above the high bound of 20 and must still pass, so the radius test needs a
    // tolerance of at least 0.004.
    zitem* arc = arc_item(100, 0, 0, 20.004f, 0, 1);
    EXPECT_TRUE(item_filter_match(doc_, f, arc));
    EXPECT_FALSE(item_filter_match(doc_, f, l5));
    filter_reset(&f);
    for (zitem* it : {l5, l1, sect, arc}) item_free(&it);
}

// The rule-type criterion set to one type replaces the ranges there were,
// or is added when the filter had none: only that type passes either way.
TEST_F(FilterTest, RuleTypeCriterionSetToOneType)
{
    zitem* l103 = line_item(100, 0, 0, 10, 0, 103);
    zitem* l1 = line_item(100, 0, 0, 10, 0, 1);
    for (const char* before : {"", "1..200"}) {
        zseldata f;
        filter_init(&f);
        // For the empty text the list stays null, which is the case where the criterion has to be
        // added rather than replaced.
        if (before[0] != '\0')
            f.criteria = range_list_parse(before, CK_TYPE);
        rule_type_criterion_set(103, &f);
        EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{103, 103}})) << before;
        EXPECT_TRUE(item_filter_match(doc_, f, l103)) << before;
        EXPECT_FALSE(item_filter_match(doc_, f, l1)) << before;
        filter_reset(&f);
    }
    for (zitem* it : {l103, l1}) item_free(&it);
}

TEST_F(FilterTest, ExcludeRange)
{
    zseldata f;
    filter_init(&f);
    EXPECT_FALSE(filter_exclude_range(nullptr, 36, 104, 1));
    // A key without a criterion counts as 0..32767. The values removed are those strictly between
    // d - w and d + w: 104 with width 1 takes out 104 alone, and 200 with width 2 below takes out
    // 199 to 201.
    EXPECT_TRUE(filter_exclude_range(&f, 36, 104, 1));
    EXPECT_EQ(key_ranges(f, 36), (Ranges{{0, 103}, {105, 32767}}));
    // Excluding a band inside a range splits it; at an end it shrinks it.
    EXPECT_TRUE(filter_exclude_range(&f, 36, 200, 2));
    EXPECT_EQ(key_ranges(f, 36), (Ranges{{0, 103}, {105, 198}, {202, 32767}}));
    EXPECT_TRUE(filter_exclude_range(&f, 36, 105, 1));
    EXPECT_EQ(key_ranges(f, 36), (Ranges{{0, 103}, {106, 198}, {202, 32767}}));
    // 104 already lies in the gap between 103 and 106, so nothing changes and the result is false.
    EXPECT_FALSE(filter_exclude_range(&f, 36, 104, 1));
    filter_reset(&f);

    // The single range 104..104 as the only range of the key: the criterion leaves.
    filter_init(&f);
    f.criteria = range_list_parse("1..3", CK_TYPE);
    zcriterion* c36 = range_list_parse("104", 36);
    // The key 36 criterion is made the head of the list, so removing it must move f.criteria on to
    // the type criterion behind it.
    c36->next = f.criteria;
    f.criteria = c36;
    EXPECT_TRUE(filter_exclude_range(&f, 36, 104, 1));
    EXPECT_EQ(filter_find_key(&f, 36), nullptr);
    EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{1, 3}}));
    // A first single range with followers hands its place to the next one.
    zcriterion* c = range_list_parse("7,9..12", 36);
    // Only the first node of a key carries the link to the next key. When 7 goes, the node 9..12
    // must take over that link, or the type criterion would drop out of the list; the last check
    // below covers this.
    c->next = f.criteria;
    f.criteria = c;
    EXPECT_TRUE(filter_exclude_range(&f, 36, 7, 1));
    EXPECT_EQ(key_ranges(f, 36), (Ranges{{9, 12}}));
    EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{1, 3}}));
    filter_reset(&f);
}

TEST_F(FilterTest, RemoveAndAddValues)
{
    struct Case {
        const char* text;
        int v;
        Ranges want;
    } cases[] = {
        {"1,5..9", 1, {{5, 9}}},
        {"1..9", 1, {{2, 9}}},
        {"0..32767", 7, {{0, 6}, {8, 32767}}},
        {"1..9", 9, {{1, 8}}},
        {"1..3,5", 5, {{1, 3}}},
        {"1..3", 5, {{1, 3}}},
    };
    for (const Case& c : cases) {
        zseldata f;
        filter_init(&f);
        f.criteria = range_list_parse(c.text, CK_TYPE);
        filter_remove_value(CK_TYPE, static_cast<int16_t>(c.v), &f);
        EXPECT_EQ(key_ranges(f, CK_TYPE), c.want) << c.text << " minus " << c.v;
        filter_reset(&f);
    }
    zseldata f;
    filter_init(&f);
    // Removing from a key that has no criterion starts from the full range, so 0..32767 without 0
    // becomes 1..32767.
    filter_remove_value(CK_TYPE, 0, &f);
    EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{1, 32767}}));
    // A missing criterion already admits every value, so adding one would narrow the filter. The
    // call returns null and leaves the key absent.
    EXPECT_EQ(filter_add_value(CK_SUBTYPE, 3, &f), nullptr);
    EXPECT_EQ(filter_find_key(&f, CK_SUBTYPE), nullptr);
    // 40 is already inside 1..32767, so the covering range is returned and no new one is made.
    zcriterion* cover = filter_add_value(CK_TYPE, 40, &f);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->v.i.lo, 1);
    // 0 is not covered and becomes a range of its own at the end of the chain; it is not merged
    // with the adjoining 1..32767.
    EXPECT_EQ(filter_add_value(CK_TYPE, 0, &f)->v.i.lo, 0);
    EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{1, 32767}, {0, 0}}));
    filter_set_value(CK_TYPE, 5, &f);
    EXPECT_EQ(key_ranges(f, CK_TYPE), (Ranges{{5, 5}}));
    filter_reset(&f);

    filter_init(&f);
    filter_tool_types(&f, 0);
    EXPECT_FALSE(filter_has_value(CK_TYPE, 0, &f));
    EXPECT_FALSE(filter_has_value(CK_TYPE, 190, &f));
    EXPECT_TRUE(filter_has_value(CK_TYPE, 184, &f));
    EXPECT_TRUE(filter_has_value(CK_TYPE, 180, &f));
    EXPECT_FALSE(filter_has_value(CK_TYPE, 185, &f));
    filter_reset(&f);
}

TEST_F(FilterTest, StandardFiltersAndCopies)
{
    zseldata f;
    // The filter is passed in uninitialised, so the call has to set every field. A null class text
    // stands for "0..2,100..".
    filter_from_texts(nullptr, "1,99", &f);
    EXPECT_EQ(f.graphics_mode, 2);
    EXPECT_TRUE(f.kinds[FK_STRAIGHT] && f.kinds[FK_ARC] && f.kinds[FK_BEZIER]);
    EXPECT_FALSE(f.kinds[FK_TEXT]);
    EXPECT_EQ(f.criteria->key, CK_CLASS);
    EXPECT_EQ(key_ranges(f, CK_CLASS), (Ranges{{0, 2}, {100, 32767}}));
    EXPECT_EQ(key_ranges(f, CK_GENTYPE), (Ranges{{1, 1}, {99, 99}}));

    zseldata g;
    filter_copy(&f, &g);
    EXPECT_NE(g.criteria, f.criteria);
    // Changing the source after the copy shows that the lists are independent. A plain struct
    // assignment would share the nodes, and the class criterion of g would be affected as well.
    filter_remove_key(CK_CLASS, &f);
    EXPECT_EQ(key_ranges(g, CK_CLASS), (Ranges{{0, 2}, {100, 32767}}));
    filter_reset(&f);

    filter_standard_types(&g);
    EXPECT_EQ(key_ranges(g, CK_CLASS), (Ranges{{0, 2}, {1000, 32767}}));
    filter_reset(&g);

    filter_key11_upto(2, true, &g);
    EXPECT_EQ(key_ranges(g, CK_GENTYPE), (Ranges{{1, 2}, {99, 99}, {223, 224}}));
    filter_restrict_to_lines(&g);
    // Ranges are neither sorted nor merged: 0..0 and 1000..32767 stay in the chain although the
    // first two ranges already cover them.
    EXPECT_EQ(key_ranges(g, CK_CLASS), (Ranges{{0, 2}, {100, 32767}, {0, 0}, {1000, 32767}}));
    filter_reset(&g);

    // The free list takes released nodes back and hands them out again.
    zcriterion* n = criterion_node_alloc();
    // criterion_release nulls the pointer it is given, so a second one is needed to recognise the
    // node. The free list hands out the node released last first.
    zcriterion* keep = n;
    criterion_release(&n);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(criterion_node_alloc(), keep);
    criterion_release(&keep);
}

TEST_F(FilterTest, CriteriaUnderAPlacement)
{
    zseldata f;
    filter_init(&f);
    zcriterion* len = criterion_node_alloc();
    len->key = CK_LENGTH;
    len->v.r.lo = 1;
    len->v.r.hi = 2;
    zcriterion* orient = criterion_node_alloc();
    orient->key = CK_ORIENT;
    orient->v.r.lo = 0;
    orient->v.r.hi = 0.5f;
    len->next = orient;
    f.criteria = len;
    zcriterion* win = criterion_node_alloc();
    win->key = CK_WINDOW;
    win->v.box = {0, 1, 0, 1};
    // Window boxes hang on their own list, apart from the criteria, and filter_reset releases
    // both.
    f.windows = win;
    int32_t kind = 0;
    filter_xform_kind(&f, &kind);
    EXPECT_EQ(kind, 3);

    ztransform_tag rot;
    // A quarter turn followed by a scale of 2: the length bounds 1..2 become 2..4, and the
    // orientation 0..0.5 moves to about 1.571..2.071.
    xform_rotation(static_cast<float>(geom_pi_d / 2), &rot);
    xform_scale_linear(2.0f, &rot);
    zseldata m;
    filter_transform(f, rot, &m);
    const zcriterion* ml = filter_find_key(&m, CK_LENGTH);
    EXPECT_FLOAT_EQ(ml->v.r.lo, 2);
    EXPECT_FLOAT_EQ(ml->v.r.hi, 4);
    const zcriterion* mo = filter_find_key(&m, CK_ORIENT);
    EXPECT_NEAR(mo->v.r.lo, geom_pi_d / 2, 1e-5);
    EXPECT_NEAR(mo->v.r.hi, geom_pi_d / 2 + 0.5, 1e-5);
    EXPECT_EQ(m.windows, nullptr);
    // filter_transform overwrites its output, so the lists of the first result are released before
    // m is used again.
    filter_reset(&m);
    filter_transform(f, kIdentity, &m);
    ASSERT_NE(m.windows, nullptr);
    // The kept box must be a node of its own, because m and f are both reset below and a shared
    // node would be released twice.
    EXPECT_NE(m.windows, f.windows);
    filter_reset(&m);
    filter_reset(&f);
}

TEST_F(FilterTest, OptionTextsMustHoldLiteralsOnly)
{
    // The refusals take different paths: "(4)" has no comma and is no reference text, EXEC stands
    // where only digits, signs and full stops may follow the comma, "&" starts no known token, and
    // the last quote is never closed. "-1.5e2..+3" is read as one run of number characters.
    struct Case {
        const char* text;
        bool literal;
    } cases[] = {
        {" TYPES 1..9,13 LEVEL 2", true},
        {"LINES ARC", true},
        {"SNAMES \"L1=\"", true},
        {"ITEM (:L1:DIE,1.5)", true},
        {"LENGTHS -1.5e2..+3", true},
        {"TYPES SQRT(4)", false},
        {"TYPES 1..SIN(0)", false},
        {"SNAMES \"[SYSTEM(1)]\"", false},
        {"TYPES &X", false},
        {"TYPES NOSUCHWORD", false},
        {"ITEM (:L1,EXEC)", false},
        {"TYPES \"open", false},
    };
    for (const Case& c : cases) EXPECT_EQ(option_text_is_literal(c.text), c.literal) << c.text;

    // A text that is not all literals is refused before anything is compiled.
    zseldata out;
    filter_init(&out);
    // "TYP" before a blank selects the GENTYPE form, so only " SQRT(4)" goes through the literal
    // check. The command length still being 0 shows that the refusal came before the statement
    // text was stored.
    EXPECT_EQ(filter_from_option_text(doc_, "TYP SQRT(4)", &out), 0);
    EXPECT_EQ(code(), "UIDINV");
    EXPECT_EQ(zstate->cmdlen, 0);
    msgcode_clear();
}
