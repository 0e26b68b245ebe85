// Tests of the import tuning: reading tuning files (options, special rules,
// PDF colours, entries and the faults of their lines), refining entries,
// matching attributes and giving the lines of attribute sections their rule
// types.

#include "kernel/exchange/import_tune.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/exchange/import_attr.h"
#include "kernel/model/command_doc_fixture.h"

namespace {

struct tune_deleter {
    // tuning_free wants the address of a pointer and clears it. Here that is the address of the
    // parameter t, so only this local copy is cleared; the unique_ptr has already given the record
    // up.
    void operator()(zimporttune* t) const { tuning_free(&t); }
};
using tune_ptr = std::unique_ptr<zimporttune, tune_deleter>;

// Fixture that feeds tuning text through a real file. read() builds a new record for each call,
// writes the text with write() and hands the record to the caller, while the reader's result comes
// back through a pointer, so a test can look at both even after a fault.
class ImportTune : public CommandDocTest {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        std::string p = path(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it. Binary mode keeps the line ends exactly as the test
        // wrote them, so line numbers and lengths hold on every platform.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    tune_ptr read(const std::string& text, int* result, const char* format = "DXF", int columns = 3)
    {
        tune_ptr t(tuning_new());
        *result = tuning_file_read(write("T.TUN", text).c_str(), format, columns, t.get());
        return t;
    }
    // A section with two rules of five lines each, between two identical marker lines. The order
    // matters to the tests: ZIP has the 0-based index 0 and PERF the index 1.
    static const char* special_rules()
    {
        return "<SPECIALRULE>\n"
               "-1 ZIP\n0.5 0.5\n1\n2 2\nZIP\n"
               "-1 PERF\n1.0 1.0\n1\n2 2\nPERF\n"
               "<SPECIALRULE>\n";
    }
};

TEST_F(ImportTune, OptionsOnlyAndResults)
{
    int r = 0;
    // Each word fills both option arrays: 2.5 is kept whole in option_real[2] and cut to 2 in
    // option[2]. Options past the four given keep the zero of the cleared record.
    tune_ptr t = read("1 0 2.5 -3\n", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(t->option_count, 4);
    EXPECT_EQ(t->option[0], 1);
    EXPECT_EQ(t->option[2], 2);
    EXPECT_FLOAT_EQ(t->option_real[2], 2.5f);
    EXPECT_EQ(t->option[3], -3);
    EXPECT_EQ(t->option[4], 0);
    EXPECT_EQ(t->entry_count, 0);

    tune_ptr e(tuning_new());
    // A file that cannot be read gives a negative result, so it cannot be confused with a fault,
    // which gives a line number from 1 up.
    EXPECT_EQ(tuning_file_read(path("MISSING.TUN").c_str(), "DXF", 3, e.get()), -1);
    EXPECT_EQ(tuning_file_read(write("EMPTY.TUN", "").c_str(), "DXF", 3, e.get()), -2);
}

TEST_F(ImportTune, EntriesOfTheBoxFile)
{
    int r = 0;
    // The first line holds the options. After it an entry takes two lines: its three attribute
    // words, then target, rule type and pointage.
    tune_ptr t = read("0 0 0 2\n0 CONTINUOUS 7\n0 1 2\n", &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(t->entry_count, 1);
    EXPECT_STREQ(t->entry[0].column[0], "0");
    EXPECT_STREQ(t->entry[0].column[1], "CONTINUOUS");
    EXPECT_STREQ(t->entry[0].column[2], "7");
    EXPECT_STREQ(t->entry[0].target, "0");
    EXPECT_EQ(t->entry[0].rule_type, 1);
    EXPECT_EQ(t->entry[0].pointage, 2);
    EXPECT_EQ(t->entry[0].make_type, 0);
    // An entry read from a file keeps set at 0, so tuning_entry_add may still refine it later.
    EXPECT_EQ(t->entry[0].set, 0);
}

TEST_F(ImportTune, QuotedRuleTypesNameSpecialRules)
{
    int r = 0;
    // 'PERF' is found at index 1. 'NOSUCH' matches no rule and is still no fault: the entry counts
    // as a user rule type with index 0. An unquoted * gives -1, and a * as target is stored as it
    // stands.
    std::string text = std::string("0\n") + special_rules() +
                       "A * *\nD1 'PERF' *\nB * *\nD1 'NOSUCH' 3\nC * *\n* * *\n";
    tune_ptr t = read(text, &r);
    ASSERT_EQ(r, 0) << code();
    EXPECT_EQ(t->type_count, 2);
    ASSERT_EQ(t->entry_count, 3);
    EXPECT_EQ(t->entry[0].make_type, 1);
    EXPECT_EQ(t->entry[0].rule_type, 1);
    EXPECT_EQ(t->entry[0].pointage, -1);
    EXPECT_EQ(t->entry[1].make_type, 1);
    EXPECT_EQ(t->entry[1].rule_type, 0);
    EXPECT_EQ(t->entry[2].rule_type, -1);
    EXPECT_STREQ(t->entry[2].target, "*");
}

TEST_F(ImportTune, FaultsNameTheirLine)
{
    struct row {
        const char* what;
        std::string text;
        // The expected result of the read: the line at fault, or 0 when the text must be accepted.
        int line;
    };
    std::string long_line = "A * " + std::string(140, 'x') + "\nD 1 1\n";
    std::string many_rules = "0\n<SPECIALRULE>\n";
    for (int i = 0; i < 201; ++i)
        many_rules += "-1 R" + std::to_string(i) + "\n0.5 0.5\n1\n2 2\nR\n";
    many_rules += "<SPECIALRULE>\n";
    // Several rows come in pairs around a limit: four digits pass and five do not, a target of 48
    // characters passes and one of 49 does not. A missing second line is a fault for a later entry
    // but is accepted for the very first one.
    const std::vector<row> rows = {
        {"an options word that is no number", "1 0 2.5 x\n", 1},
        {"no options line", "A B C\nD 1 1\n", 1},
        {"five digits", "0\nA B C\nD 12345 1\n", 3},
        {"four digits are a code", "0\nA B C\nD 1234 1\n", 0},
        {"bad pointage", "0\nA B C\nD 1 x\n", 3},
        {"missing word", "0\nA B\nD 1 1\n", 2},
        {"long target", "0\nA B C\n" + std::string(49, 'T') + " 1 1\n", 3},
        {"48-character target", "0\nA B C\n" + std::string(48, 'T') + " 1 1\n", 0},
        {"line over 131", "0\n" + long_line, 2},
        {"empty line after entries", "0\nA B C\nD 1 1\n\n", 4},
        {"ends after a first line", "0\nA B C\nD 1 1\nE F G\n", 4},
        {"first entry cut short", "0\nA B C\n", 0},
        {"long rule name", "0\n<SPECIALRULE>\n-1 " + std::string(50, 'N') + "\n", 3},
        {"201st special rule", many_rules, 3 + 200 * 5},
    };
    for (const row& c : rows) {
        int r = 0;
        tune_ptr t = read(c.text, &r);
        EXPECT_EQ(r, c.line) << c.what;
        // The reason must be empty exactly when the read had no fault. It belongs to the last
        // read, so it has to be checked before the next row is read.
        EXPECT_EQ(std::string(tuning_fault_reason()).empty(), c.line == 0) << c.what << ": " << tuning_fault_reason();
        msgcode_clear();
    }
}

// A fault says why its line is wrong.
TEST_F(ImportTune, FaultsSayWhy)
{
    // The texts are compared word for word, including the offending word in quotes, so a change of
    // wording in the reader must be repeated here.
    const std::pair<std::string, std::string> rows[] = {
        {"plain words\n", "the first line holds the options of the import, numbers only: 'plain' is no number"},
        {"0\nA B C\nD 12345 1\n",
         "the rule type '12345' is neither *, a quoted rule-type name nor a number of at most 4 digits"},
        {"0\nA B C\nD 1 x\n", "the pointage 'x' is neither * nor a number of at most 4 digits"},
        {"0\nA B\nD 1 1\n", "an entry needs 3 attribute words in its first line"},
        {"0\nA B C\nD 1\n", "the second line of an entry needs three words: target, rule type and pointage"},
        {"0\nA B C\n" + std::string(49, 'T') + " 1 1\n", "the target '" + std::string(49, 'T') +
                                                             "' is longer than 48 characters"},
        {"0\n" + std::string(140, 'x') + "\n", "the line is longer than 131 characters"},
        {"0\nA B C\nD 1 1\n\n", "an empty line where the attribute words of an entry belong"},
        {"0\nA B C\nD 1 1\nE F G\n", "the entry has no second line (target, rule type and pointage)"},
        {"0\n<SPECIALRULE>\n-1 ZIP\n0.5 0.5\n", "a special rule needs four more lines: its values, the values "
                                                 "of its kind, its dimensions and its label"},
        {"0\n<SPECIALRULE>\n", "the section has no closing <SPECIALRULE> line"},
    };
    for (const auto& c : rows) {
        int r = 0;
        tune_ptr t = read(c.first, &r);
        // Being above 0 is enough here, as it rules out success and the two file errors; the exact
        // lines are checked in FaultsNameTheirLine.
        EXPECT_GT(r, 0) << c.first;
        EXPECT_EQ(tuning_fault_reason(), c.second) << c.first;
        msgcode_clear();
    }
}

TEST_F(ImportTune, PdfColoursRewriteTheColourColumn)
{
    int r = 0;
    // The third column of a PDF entry is rewritten as four quoted names followed by four
    // percentages. Gold becomes 100.0 of itself, and 50%Green becomes 50.0 of Green although the
    // colour section does not list Green. A lone * is left alone so that it still matches
    // anything.
    std::string text = "0\n<PDFCOLOR>\n1 Gold\n'' '' '' ''\n\n"
                       "0 Mix\nCyan Magenta '' ''\n20 40\n<PDFCOLOR>\n"
                       "* * Gold\n1 1 1\n* * 50%Green\n2 1 1\n* * *\n3 1 1\n";
    tune_ptr t = read(text, &r, "PDF", 3);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(t->entry_count, 3);
    EXPECT_STREQ(t->entry[0].column[2], "'Gold' '' '' '' 100.0 0.0 0.0 0.0");
    EXPECT_STREQ(t->entry[1].column[2], "'Green' '' '' '' 50.0 0.0 0.0 0.0");
    EXPECT_STREQ(t->entry[2].column[2], "*");
}

TEST_F(ImportTune, RangesAndEntryRefining)
{
    struct row {
        const char* text;
        const char* range;
        bool in;
    };
    // Either end of a range may be left open, but the two dots are required: "7" is not a range
    // even for the text 7. Text that is no integer lies in no range.
    for (const row& c : std::vector<row>{{"7", "5..9", true},
                                         {"7", "..9", true},
                                         {"7", "5..", true},
                                         {"7", "8..", false},
                                         {"x", "5..9", false},
                                         {"7", "7", false}})
        EXPECT_EQ(text_in_range(c.text, c.range), c.in) << c.text << " in " << c.range;

    tune_ptr t(tuning_new());
    t->entry_count = 2;
    std::strcpy(t->entry[0].column[0], "7");
    std::strcpy(t->entry[0].target, "OLD");
    t->entry[0].rule_type = 3;
    std::strcpy(t->entry[1].column[0], "12");
    std::strcpy(t->entry[1].target, "OLD");
    ztunemapentry e{};
    // With one compared column, 5..9 covers the entry for 7 but not the one for 12. The * and the
    // -1 keep the old target and rule type, so only the pointage of the first entry changes, to 4.
    std::strcpy(e.column[0], "5..9");
    std::strcpy(e.target, "*");
    e.rule_type = -1;
    e.pointage = 4;
    tuning_entry_add(t.get(), &e, 1);
    EXPECT_EQ(t->entry_count, 2);
    EXPECT_STREQ(t->entry[0].target, "OLD");
    EXPECT_EQ(t->entry[0].rule_type, 3);
    EXPECT_EQ(t->entry[0].pointage, 4);
    EXPECT_EQ(t->entry[0].set, 1);
    EXPECT_EQ(t->entry[1].set, 0);
    // Refined entries are not refined again: the new one is appended.
    tuning_entry_add(t.get(), &e, 1);
    // The first entry now has set at 1 and is passed over, and 12 is still outside 5..9, so
    // nothing is refined and the entry lands at index 2.
    EXPECT_EQ(t->entry_count, 3);
    EXPECT_EQ(t->entry[2].set, 1);
}

TEST_F(ImportTune, MatchingSharesUserTypesAndTypesUnmatchedLines)
{
    int r = 0;
    // The range in the third column takes the attributes ending in 1 and 2 and leaves the one
    // ending in 3 without an entry.
    std::string text = std::string("0\n") + special_rules() + "* * 1..2\nD1 'PERF' 3\n";
    tune_ptr t = read(text, &r);
    ASSERT_EQ(r, 0);
    doc_->import_kind = WSFMT_DXF;
    var_define(doc_, "DXF.");
    var_set_string(doc_, "DXF.L1$", "CUT                              CONTINUOUS                        1");
    var_set_string(doc_, "DXF.L2$", "CREASE                           CONTINUOUS                        2");
    var_set_string(doc_, "DXF.L3$", "OTHER                            CONTINUOUS                        3");
    // The count agrees with the records L1$ to L3$ above. The section classes 2001 to 2003 below
    // belong to these three attributes, while 2009 has no record.
    var_set_real(doc_, "DXF.NATTR", 3.0f);
    zitemtree* a1 = add_section(doc_->root, "D1", 100, 2001);
    zitemtree* a2 = add_section(doc_->root, "D2", 200, 2002);
    zitemtree* a3 = add_section(doc_->root, "D3", 300, 2003);
    add_line(a1, 100, 0, 0, 10, 0);
    add_line(a2, 100, 0, 0, 0, 10);
    add_line(a3, 100, 0, 0, 5, 5);
    // A section of an attribute the records do not describe: no colour.
    zitemtree* a9 = add_section(doc_->root, "D9", 400, 2009);
    add_line(a9, 100, 0, 0, 5, 5);
    zimpattrtab table{};
    import_apply_tuning(doc_, WSFMT_DXF, "DXF.", t.get(), &table);
    ASSERT_GE(table.count, 3);
    EXPECT_EQ(table.entries[0].rule_type, 1);
    EXPECT_EQ(table.entries[1].rule_type, 1);
    EXPECT_EQ(table.entries[2].tuning_entry, -1);
    // Two attributes matched the same entry, yet only one user rule type was made: both share TP1,
    // whose code 41 is what their lines receive.
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 1.0f);
    EXPECT_FLOAT_EQ(real("TYPES.TP1.TCODE"), 41.0f);
    // Follows the left links down to the first leaf. The section must already hold an item, since
    // the links are not tested for null.
    auto first_item = [](zitemtree* s) {
        zitemtree* n = s->left;
        while (n->kind != TREE_LEAF)
            n = n->left;
        return n->item;
    };
    EXPECT_EQ(first_item(a1)->type, 41);
    EXPECT_EQ(first_item(a1)->pointage, 3);
    EXPECT_EQ(first_item(a2)->type, 41);
    // Without an entry: coloured attributes give 14, pointage 0.
    EXPECT_EQ(first_item(a3)->type, 14);
    EXPECT_EQ(first_item(a3)->pointage, 0);
    EXPECT_EQ(first_item(a9)->type, 31);
    import_attrs_free(&table);
}

TEST_F(ImportTune, OptionsByKind)
{
    tune_ptr t(tuning_new());
    t->option_count = 8;
    int v[8] = {1, 0, 1, 2, 1, 0, 0, 2};
    for (int i = 0; i < 8; ++i) {
        // Option n sits at index n - 1. Both arrays are filled, as the file reader does.
        t->option[i] = v[i];
        t->option_real[i] = static_cast<float>(v[i]);
    }
    ztuneoptions o{};
    import_tuning_options(WSFMT_DXF, t.get(), &o);
    EXPECT_EQ(o.back_side, 1);
    EXPECT_TRUE(o.board_side);
    EXPECT_FALSE(o.grain);
    EXPECT_EQ(o.units, 1);
    EXPECT_EQ(o.layout, 2);
    // The same option values are read differently for another kind: the layout was 2 for DXF and
    // is 1 for HPGL.
    import_tuning_options(WSFMT_HPGL, t.get(), &o);
    EXPECT_FLOAT_EQ(o.scale, 2.0f);
    EXPECT_EQ(o.layout, 1);
    // Only option 4 changes, and the DXF units go from 1 to 3: the option's value is translated
    // into the units code, not copied.
    t->option[3] = 0;
    import_tuning_options(WSFMT_DXF, t.get(), &o);
    EXPECT_EQ(o.units, 3);
    EXPECT_FLOAT_EQ(import_unit_factor(1), 1.0f);
    EXPECT_FLOAT_EQ(import_unit_factor(2), 10.0f);
    EXPECT_FLOAT_EQ(import_unit_factor(0), 25.4f);
}

}  // namespace

namespace {

TEST_F(ImportTune, AttributeClassOfANodeOrItsSection)
{
    zitemtree* outer = add_section(doc_->root, "D1", 100, 2100);
    zitemtree* inner = add_section(outer, "X", 100, 2500);
    EXPECT_EQ(import_attr_class(WSFMT_DXF, nullptr), 0);
    EXPECT_EQ(import_attr_class(WSFMT_DXF, inner), 2500);
    // 1500 is no attribute class for DXF, so the answer now comes from the enclosing section,
    // 2100.
    inner->header->sclass = 1500;
    EXPECT_EQ(import_attr_class(WSFMT_DXF, inner), 2100);
    zitemtree* line = add_line(inner, 100, 0, 0, 1, 1);
    // A line has no section class of its own, so it gets that of the section directly around it.
    // The search stops there: 1500 is returned although it is no attribute class, and the outer
    // 2100 is not reached.
    EXPECT_EQ(import_attr_class(WSFMT_DXF, line), 1500);
    // Which classes count as attributes depends on the kind: for HPGL 905 is one, so the node's
    // own class is returned and not the outer 2100.
    inner->header->sclass = 905;
    EXPECT_EQ(import_attr_class(WSFMT_HPGL, inner), 905);
}

}  // namespace
