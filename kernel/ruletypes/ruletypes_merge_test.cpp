// Tests of the table merge that goes with items carried into another
// document: equal rule types map onto the destination's, used new ones are
// copied after its highest code, unused ones are left behind; mode 2 turns
// one-sided widths round first; section colours and text fonts follow.

#include "kernel/ruletypes/ruletypes_merge.h"

#include "kernel/files/scratch_doc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/files/ws_io_fixture.h"
#include "kernel/ruletypes/font_codes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/model/itemref.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// The two documents play fixed parts: doc_ from the base fixture is the destination, src_ the
// source. Items under test are put into the section carried_ of src_ and looked at again through
// the pointers kept from before the merge, which works because the merge renumbers items in place.
class RuleTypesMergeTest : public WsIoTest {
protected:
    void SetUp() override
    {
        WsIoTest::SetUp();
        src_ = new_doc("SRC.KVD");
        carried_ = add_section(src_, src_->root, "S", 100);
    }
    void TearDown() override
    {
        // Both rule-type tables are released while the two documents are still at hand, before the
        // base fixture takes its own state down.
        ruletypes_table_free(doc_);
        ruletypes_table_free(src_);
        WsIoTest::TearDown();
    }
    // Builds a variable from the outside in: first the "TYPES." level, then the record, then the
    // member itself. The message code is cleared after every step, so nothing these calls leave
    // there can reach a later check of msgcode.
    static void set(zdoc_tag* d, const std::string& name, const std::string& value)
    {
        var_define(d, "TYPES.");
        msgcode_clear();
        // "TYPES." is 6 characters long, so the search from 6 finds the dot that ends the record:
        // "TYPES.TP1.CUT" gives "TYPES.TP1.". "TYPES.NTYPE" has no second dot; npos + 1 wraps to 0
        // and rec is empty.
        std::string rec = name.substr(0, name.find('.', 6) + 1);
        var_define(d, rec.c_str());
        msgcode_clear();
        var_define(d, name.c_str());
        msgcode_clear();
        // A trailing '$' marks a string variable. Any other value goes through std::stof, which
        // throws when the text does not begin with a number.
        if (name.back() == '$')
            var_set_string(d, name.c_str(), value.c_str());
        else
            var_set_real(d, name.c_str(), std::stof(value));
        msgcode_clear();
    }
    // Rule type i: name, generation code, code and width (or cut, gap and land 0).
    static void rule(zdoc_tag* d, int i, const char* name, int gen, int code, float a, float b = 0)
    {
        const std::string p = "TYPES.TP" + std::to_string(i) + ".";
        set(d, p + "NAME$", name);
        set(d, p + "GENTP", std::to_string(gen));
        set(d, p + "TCODE", std::to_string(code));
        // Generation codes 1 and 13 are described by a width, the others by cut, gap and land.
        // NTYPE is then set to i and not counted up, so a test has to define its rules in rising
        // order from 1 for the table to hold them all.
        if (gen == 1 || gen == 13) {
            set(d, p + "WIDTH", std::to_string(a));
        } else {
            set(d, p + "CUT", std::to_string(a));
            set(d, p + "GAP", std::to_string(b));
            set(d, p + "LAND", "0");   // a complete definition: every member is read
        }
        set(d, "TYPES.NTYPE", std::to_string(i));
    }
    // Unlike for rules, no count is kept here; the tests number the fonts from 1 without holes.
    static void font(zdoc_tag* d, int i, const char* face, const char* file, int code)
    {
        const std::string p = "TYPES.F" + std::to_string(i) + ".";
        set(d, p + "NAME$", face);
        set(d, p + "WNAME$", file);
        set(d, p + "TCODE", std::to_string(code));
    }
    static float real(zdoc_tag* d, const char* name)
    {
        float v = 0.0f;
        const bool ok = var_get_real(d, name, &v) == 1 && msgcode_ok();
        // Cleared on success and failure alike, so that asking for a variable that is absent
        // leaves no message behind for the next check. A stored value of -1 could not be told from
        // a missing one.
        msgcode_clear();
        return ok ? v : -1.0f;   // -1: no such variable
    }
    zitem* carry_line(int ln, int type)
    {
        zitem* it = line(ln, type, 0, 0, 1, 0);
        insert(src_, carried_, it);
        return it;
    }
    zitem* carry_text(int ln, int font_code)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(ln);
        // For a text, type holds the font code, the same member that holds the rule-type code of a
        // line.
        it->type = static_cast<int16_t>(font_code);
        insert(src_, carried_, it);
        return it;
    }
    void merge(int mode = 0)
    {
        // The reference joins the destination document to a section that still belongs to the
        // source: its doc says whose tables receive the definitions, its section which items are
        // renumbered.
        zitemref ref{};
        itemref_init(doc_, carried_, &ref);
        ruletypes_merge(src_, mode, &ref);
    }

    zdoc_tag* src_ = nullptr;
    zitemtree* carried_ = nullptr;
};

TEST_F(RuleTypesMergeTest, RuleTypesMapCopyOrStay)
{
    rule(doc_, 1, "CREASE", 5, 41, 1, 2);
    rule(doc_, 2, "PERF", 5, 45, 3, 3);
    rule(src_, 1, "CREASE", 5, 41, 1, 2);   // equal: maps onto 41
    rule(src_, 2, "PERF", 5, 42, 6, 6);     // other cut and gap, used: new code 46
    rule(src_, 3, "SPARE", 5, 43, 1, 1);    // not used: not copied
    zitem* a = carry_line(100, 41);
    // The destination's highest code is 45, so the copy gets 46 and not the free 42; the name
    // alone does not make the two PERF rules equal.
    zitem* b = carry_line(200, 42);
    zitem* c = carry_line(300, 44);     // no definition: keeps its code
    zitem* d = carry_line(400, 2);
    merge();
    EXPECT_EQ(a->type, 41);
    EXPECT_EQ(b->type, 46);
    EXPECT_EQ(c->type, 44);
    EXPECT_EQ(d->type, 2);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 3.0f);
    EXPECT_EQ(real(doc_, "TYPES.TP3.TCODE"), 46.0f);
    EXPECT_EQ(real(doc_, "TYPES.TP3.CUT"), 6.0f);
    // A -1 here means there is no fourth definition, so SPARE was left behind.
    EXPECT_EQ(real(doc_, "TYPES.TP4.TCODE"), -1.0f);
}

TEST_F(RuleTypesMergeTest, TheLandDecidesOnlyForGenerationCodeFive)
{
    // Same name, cut and gap, lands 3 and 4: generation code 5 compares the
    // land as well (a new type), generation code 6 does not (equal).
    rule(doc_, 1, "FIVE", 5, 41, 6, 2);
    set(doc_, "TYPES.TP1.LAND", "3");
    rule(doc_, 2, "SIX", 6, 42, 6, 2);
    set(doc_, "TYPES.TP2.LAND", "3");
    rule(src_, 1, "FIVE", 5, 41, 6, 2);
    set(src_, "TYPES.TP1.LAND", "4");
    rule(src_, 2, "SIX", 6, 42, 6, 2);
    set(src_, "TYPES.TP2.LAND", "4");
    zitem* five = carry_line(100, 41);
    zitem* six = carry_line(200, 42);
    merge();
    // Lands 3 and 4 differ, so FIVE is copied as the third definition, with the code after the
    // highest one, 42.
    EXPECT_EQ(five->type, 43);
    EXPECT_EQ(six->type, 42);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 3.0f);
    EXPECT_EQ(real(doc_, "TYPES.TP3.LAND"), 4.0f);
}

TEST_F(RuleTypesMergeTest, AMemberThatCannotBeReadZeroesTheMeasures)
{
    // Neither definition has a GAP: both summaries read width, cut and gap
    // as 0, so the cuts 6 and 7 do not tell them apart.
    for (zdoc_tag* d : {doc_, src_}) {
        set(d, "TYPES.TP1.NAME$", "P");
        set(d, "TYPES.TP1.GENTP", "5");
        set(d, "TYPES.TP1.TCODE", "41");
        set(d, "TYPES.TP1.LAND", "1");
        set(d, "TYPES.NTYPE", "1");
    }
    set(doc_, "TYPES.TP1.CUT", "6");
    set(src_, "TYPES.TP1.CUT", "7");
    // Land is 1 in both definitions, so the extra comparison for generation code 5 agrees too and
    // 41 maps onto 41.
    zitem* a = carry_line(100, 41);
    merge();
    EXPECT_EQ(a->type, 41);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 1.0f);
    EXPECT_EQ(real(doc_, "TYPES.TP2.TCODE"), -1.0f);
}

TEST_F(RuleTypesMergeTest, ReplacingAClassReachesSubSectionsAndSiblings)
{
    // A and B are siblings and IN lies inside A, so one call has to go both sideways and down. B
    // has another class and shows that only the old class is touched.
    zitemtree* a = add_section(src_, carried_, "A", 200, 1001);
    zitemtree* inner = add_section(src_, a, "IN", 300, 1001);
    zitemtree* b = add_section(src_, carried_, "B", 400, 1002);
    sections_replace_class(carried_, 1001, 3005);
    EXPECT_EQ(a->header->sclass, 3005);
    EXPECT_EQ(inner->header->sclass, 3005);
    EXPECT_EQ(b->header->sclass, 1002);
}

TEST_F(RuleTypesMergeTest, ModeTwoTurnsOneSidedWidthsRound)
{
    rule(doc_, 1, "ZIG", 13, 41, -2);
    rule(src_, 1, "ZIG", 13, 44, 2);
    zitem* a = carry_line(100, 44);
    // Mode 2 turns the source's width 2 into -2 before comparing, which equals the destination's
    // ZIG, so 44 maps onto 41 and nothing is copied.
    merge(2);
    EXPECT_EQ(a->type, 41);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 1.0f);
}

TEST_F(RuleTypesMergeTest, WithoutModeTwoAWidthOfOtherSignIsNew)
{
    rule(doc_, 1, "ZIG", 13, 41, -2);
    rule(src_, 1, "ZIG", 13, 44, 2);
    zitem* a = carry_line(100, 44);
    // The widths -2 and 2 are 4 apart, far beyond the tolerance of 0.005, so ZIG is copied as
    // definition 2 with code 42 and its width unchanged.
    merge(0);
    EXPECT_EQ(a->type, 42);
    EXPECT_EQ(real(doc_, "TYPES.TP2.WIDTH"), 2.0f);
}

TEST_F(RuleTypesMergeTest, SectionColoursAndTextFontsFollow)
{
    colour_define(doc_, 1, 0, 0, 0, 100, "BLACK");
    colour_define(src_, 1, 100, 0, 0, 0, "CYAN");
    colour_define(src_, 2, 0, 0, 0, 100, "BLACK");
    colour_define(src_, 3, 0, 100, 0, 0, "MAGENTA");   // no section uses it
    // The two classes change places: cyan goes from 1001 to 1002 and black from 1002 to 1001.
    // Replacing them one after the other would take cyan to 1002 and then on to 1001 together with
    // black, so each section must be moved once only.
    zitemtree* cyan = add_section(src_, carried_, "C", 500, 1001);
    zitemtree* black = add_section(src_, carried_, "B", 600, 1002);
    font(doc_, 1, "Helvetica", "HELVET.FT", 41);
    font(src_, 1, "Helvetica", "HELVET.FT", 41);
    font(src_, 2, "Times", "TIMES.FT", 45);
    font(src_, 3, "Courier", "COUR.FT", 43);
    font(src_, 4, "Helvetica Bold", "HELVET.FT", 47);   // same file, other face
    zitem* same = carry_text(100, 41);
    zitem* added = carry_text(200, 45);
    zitem* bold = carry_text(300, 47);
    merge();
    EXPECT_EQ(cyan->header->sclass, 1002);    // appended after black
    EXPECT_EQ(black->header->sclass, 1001);   // the destination's black
    int16_t cmyk[4];
    // Black and cyan fill positions 1 and 2; a first component of -1 at position 3 shows that
    // magenta was dropped.
    colour_get_cmyk(doc_, 3, cmyk);
    EXPECT_EQ(cmyk[0], -1);
    EXPECT_EQ(same->type, 41);
    EXPECT_EQ(added->type, 42);
    // The bold font shares its file with Helvetica but not its face, so it is a font of its own
    // and takes 43, after the 42 given to Times.
    EXPECT_EQ(bold->type, 43);
    EXPECT_EQ(real(doc_, "TYPES.F2.TCODE"), 42.0f);
    EXPECT_EQ(real(doc_, "TYPES.F3.TCODE"), 43.0f);
    EXPECT_EQ(real(doc_, "TYPES.F4.TCODE"), -1.0f);   // Courier is not used
}

TEST_F(RuleTypesMergeTest, FontCodesCompactWithTheirTexts)
{
    font(doc_, 1, "Helvetica", "HELVET.FT", 41);
    font(doc_, 2, "Times", "TIMES.FT", 60);
    font(doc_, 3, "Courier", "COUR.FT", 79);
    // These texts go below the root of doc_ itself: they are the destination's own, not carried
    // ones, and must follow when its font codes are compacted.
    auto text = [&](int ln, int code) {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(ln);
        it->type = static_cast<int16_t>(code);
        insert(doc_, doc_->root, it);
        return it;
    };
    zitem* times = text(100, 60);
    zitem* courier = text(200, 79);
    zitem* builtin = text(300, 20);
    // Codes 41, 60 and 79 close up to 41, 42 and 43 and the texts follow; code 20 has no entry in
    // the table and stays.
    font_codes_compact(doc_);
    EXPECT_EQ(times->type, 42);
    EXPECT_EQ(courier->type, 43);
    EXPECT_EQ(builtin->type, 20);
    EXPECT_EQ(real(doc_, "TYPES.F2.TCODE"), 42.0f);
    EXPECT_EQ(real(doc_, "TYPES.F3.TCODE"), 43.0f);

    // A destination whose codes reach past 78 is compacted before a new
    // font is added, so the new code stays within what texts carry.
    font(doc_, 3, "Courier", "COUR.FT", 79);
    courier->type = 79;
    font(src_, 1, "Gothic", "GOTH.FT", 50);
    zitem* gothic = carry_text(100, 50);
    // With 79 as the highest code the table is compacted first: Courier and its text return to 43,
    // and Gothic then gets 44 instead of 80.
    merge();
    EXPECT_EQ(courier->type, 43);
    EXPECT_EQ(gothic->type, 44);
    EXPECT_EQ(real(doc_, "TYPES.F4.TCODE"), 44.0f);
}

TEST_F(RuleTypesMergeTest, EveryCarriedItemOfASectionAndItsSubSectionsIsRenumbered)
{
    // Enough items that the walk hands them over in several batches.
    rule(src_, 1, "A", 5, 79, 1, 1);   // copied first: 79 becomes 41
    rule(src_, 2, "B", 5, 41, 2, 2);   // then 41 becomes 42
    font(src_, 1, "Times", "TIMES.FT", 41);
    font(doc_, 1, "Helvetica", "HELVET.FT", 41);   // Times becomes 42
    zitemtree* sub = add_section(src_, carried_, "U", 5000);
    std::vector<std::pair<zitem*, int>> want;
    // Every fifth item is a text with font 41; of the others, even numbers are lines with 79 and
    // odd ones lines with 41. Every third item goes into the sub-section, so both sections hold
    // all three kinds.
    for (int i = 1; i <= 300; ++i) {
        zitemtree* in = i % 3 == 0 ? sub : carried_;
        if (i % 5 == 0) {
            zitem* t = nullptr;
            item_new(&t, TPLOTTEXT);
            t->line = static_cast<int16_t>(i);
            t->type = 41;
            insert(src_, in, t);
            want.emplace_back(t, 42);
        } else {
            zitem* l = line(i, i % 2 == 0 ? 79 : 41, 0, 0, 1, 0);
            insert(src_, in, l);
            want.emplace_back(l, i % 2 == 0 ? 41 : 42);
        }
    }
    merge();
    for (const auto& w : want)
        EXPECT_EQ(w.first->type, w.second) << "line " << w.first->line;
}

TEST_F(RuleTypesMergeTest, CarriedListsKeepTheirOrderLinesAndMarkers)
{
    rule(doc_, 1, "PERF", 5, 45, 3, 3);
    rule(src_, 1, "PERF", 5, 42, 3, 3);   // equal: 42 maps onto 45
    rule(src_, 2, "NEW", 5, 43, 9, 9);    // used: copied as 46
    auto make_line = [](int ln, int type) { return line(ln, type, 0, 0, 1, 0); };
    zitem* a = make_line(300, 42);
    // The section marker carries class 1001, a value that the colour merge renumbers in a tree; in
    // a list it has to come through unchanged.
    zitem* sec = item_new_section();
    sec->line = 100;
    sec->sclass = 1001;
    zitem* b = make_line(300, 43);   // a twin of a's line
    zitem* end = nullptr;
    item_new(&end, TNULL);
    a->link = sec;
    sec->link = b;
    b->link = end;
    zitem* list = a;
    items_copy_with_ruletypes(src_, doc_, 0, &list);
    ASSERT_EQ(list, a);
    ASSERT_EQ(a->link, sec);
    ASSERT_EQ(sec->link, b);
    ASSERT_EQ(b->link, end);
    EXPECT_EQ(end->link, nullptr);
    EXPECT_EQ(a->type, 45);
    EXPECT_EQ(b->type, 46);
    EXPECT_EQ(a->line, 300);
    EXPECT_EQ(b->line, 300);
    EXPECT_EQ(sec->line, 100);
    EXPECT_EQ(sec->sclass, 1001);

    // Into the same document nothing changes.
    zitem* c = make_line(100, 42);
    items_copy_with_ruletypes(doc_, doc_, 0, &c);
    EXPECT_EQ(c->type, 42);
    // These items were never inserted into a document, so the test frees both lists itself.
    itemlist_free(&c);
    itemlist_free(&list);
}

TEST_F(RuleTypesMergeTest, BeziersAreNeitherUsesNorRenumbered)
{
    rule(doc_, 1, "PERF", 5, 41, 3, 3);
    rule(src_, 1, "PERF", 5, 42, 3, 3);   // equal: 42 maps onto 41
    rule(src_, 2, "ONLYBEZ", 5, 43, 9, 9);
    // The line makes 42 a used code that maps to 41, yet the bezier with the same code must keep
    // 42.
    zitem* line_42 = carry_line(100, 42);
    zitem* bez_42 = nullptr;
    item_new(&bez_42, TBEZIER);
    bez_42->line = 200;
    bez_42->type = 42;
    insert(src_, carried_, bez_42);
    zitem* bez_43 = nullptr;
    item_new(&bez_43, TBEZIER);
    bez_43->line = 300;
    bez_43->type = 43;
    insert(src_, carried_, bez_43);
    merge();
    EXPECT_EQ(line_42->type, 41);
    EXPECT_EQ(bez_42->type, 42);
    EXPECT_EQ(bez_43->type, 43);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 1.0f) << "a type only beziers use is not copied";
}

TEST_F(RuleTypesMergeTest, CodesPastTheLastAreRefusedBeforeAnythingIsWritten)
{
    rule(doc_, 1, "PERF", 5, 78, 3, 3);
    colour_define(src_, 1, 100, 0, 0, 0, "CYAN");
    add_section(src_, carried_, "C", 500, 1001);
    rule(src_, 1, "ONE", 5, 41, 6, 6);
    rule(src_, 2, "TWO", 5, 42, 9, 9);
    zitem* a = carry_line(100, 41);
    zitem* b = carry_line(200, 42);
    // Two copies are needed after 78 but only 79 is left, so the whole merge is refused: items,
    // rule table and colours all stay as they were.
    merge();
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UILSPA");
    msgcode_clear();
    EXPECT_EQ(a->type, 41);
    EXPECT_EQ(b->type, 42);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 1.0f);
    int16_t cmyk[4];
    colour_get_cmyk(doc_, 1, cmyk);
    EXPECT_EQ(cmyk[0], -1) << "no colour was added either";

    // One copy still fits: it takes 79.
    rule(src_, 2, "ONE", 5, 42, 6, 6);
    merge();
    // Six blanks are the message code when there is nothing to report.
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "      ");
    EXPECT_EQ(a->type, 79);
    EXPECT_EQ(b->type, 79);
}

TEST_F(RuleTypesMergeTest, MergeFromAFileOrNothingWhenItCannotBeRead)
{
    rule(src_, 1, "NEW", 5, 43, 9, 9);
    carry_line(100, 43);
    zdoc_tag* keep = current_doc_get();
    // The save command works on the current document and view, so both are switched to the source
    // for the call and put back afterwards.
    current_doc_set(src_);
    zview_tag v{};
    view_init(&v);
    itemref_init(src_, src_->root, &v.cur);
    zview_tag* keep_view = current_view_get();
    current_view_set(&v);
    ASSERT_EQ(run("SAVe 'SRC.KVD' KEEp"), "      ");
    current_view_set(keep_view);
    view_reset(&v);
    current_doc_set(keep);

    zitemtree* target = add_section(doc_, doc_->root, "T", 100);
    zitem* it = line(100, 43, 0, 0, 1, 0);
    insert(doc_, target, it);
    zitemref ref{};
    itemref_init(doc_, target, &ref);

    // A file that does not exist leaves no message, no changed item and no NTYPE in the
    // destination.
    ruletypes_merge_from_file("NOSUCH.KVD", &ref);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(it->type, 43);
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), -1.0f);

    std::vector<uint8_t> bytes = read_bytes(path("SRC.KVD"));
    // Makes sure that keeping the first 600 bytes really cuts the file short.
    ASSERT_GT(bytes.size(), 600u);
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + 600);
    write_bytes(path("BAD.KVD"), damaged);
    ruletypes_merge_from_file("BAD.KVD", &ref);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(it->type, 43);

    ruletypes_merge_from_file("SRC.KVD", &ref);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(it->type, 41);   // the first code after 40 in an empty table
    EXPECT_EQ(real(doc_, "TYPES.NTYPE"), 1.0f);
}

// The font look-up of the current document finds the entry the carried
// tables gave it, adds a missing one there and nowhere else, and does nothing
// without a current document.
TEST_F(RuleTypesMergeTest, FontFindOrAddInTheCurrentDocument)
{
    font(doc_, 1, "Helvetica", "HELVET.FT", 41);
    zfontentry* e = nullptr;
    EXPECT_FALSE(font_find_or_add_cur("HELVET.FT", "Helvetica", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 41);
    EXPECT_TRUE(font_find_or_add_cur("TIMES.FT", "Times", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 42);
    EXPECT_EQ(real(doc_, "TYPES.F2.TCODE"), 42.0f);
    EXPECT_EQ(real(src_, "TYPES.F1.TCODE"), -1.0f);

    // e still points at the Times entry here, so the null check below proves that the call resets
    // the pointer and does not just leave it alone.
    current_doc_set(nullptr);
    EXPECT_FALSE(font_find_or_add_cur("COUR.FT", "Courier", &e));
    EXPECT_EQ(e, nullptr);
    current_doc_set(doc_);
}

}  // namespace
