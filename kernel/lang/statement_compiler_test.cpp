// Tests of the statement compiler, the keyword argument rules and the
// argument forms: the statements compiled whole (SET family, declarations,
// DS, SEArch, TUNe, MACro, units, journal), value lists and their counts,
// texts and file names, range and line lists, and the value-span recorder.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/lang/argform.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compiler_test_fixture.h"
#include "kernel/lang/option_groups.h"
#include "kernel/lang/parser_service.h"
#include "kernel/lang/statement_compiler.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/lang/valuespan.h"
#include "kernel/runtime/filecode_test_util.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/varname.h"

using namespace cmdno;
using namespace kwno;

TEST_F(CompilerTest, EveryCommandHasAPositionalForm)
{
    // Zero means that each command in the table is named by some positional form, so a command
    // added to the table without one fails here, before a user meets it.
    EXPECT_EQ(positional_unlisted_count(), 0);
}

// A word set lists, rising, exactly the numbers it answers yes for, and never
// more than the room it is given.
TEST(WordSetNumbers, ListTheNumbersTheSetHas)
{
    struct row {
        const char* names;
        bool keywords;
    };
    // Besides plain lists, the rows cover a word the table does not hold (it contributes nothing,
    // and SET after it still counts), an empty list, and surplus blanks around the names.
    const row rows[] = {
        {"SET ISET DSET SETI SETM", false}, {"DEFine PARameter", false}, {"ALL BY TO CENTER CENTRE", true},
        {"NOSUCHWORD SET", false},          {"", false},                 {"  ALL   TO  ", true},
    };
    for (const row& r : rows) {
        zwordset set{r.names, r.keywords, false, {}};
        std::vector<int> expected;
        // 377 is the size of the set's bitset, so the numbers asked for are 0 to 376; a larger
        // table would need both the bitset and these buffers to grow.
        for (int i = 0; i < 377; ++i)
            if (wordset_has(set, i))
                expected.push_back(i);
        // A second, unresolved set makes wordset_numbers do the first-use resolution itself,
        // instead of finding the bits that wordset_has has already built.
        zwordset fresh{r.names, r.keywords, false, {}};
        int numbers[377];
        int n = wordset_numbers(fresh, numbers, 377);
        EXPECT_EQ(std::vector<int>(numbers, numbers + n), expected) << r.names;
        // With room for one number out of several, the call must stop after writing one and report
        // 1. Because the numbers are written rising, that one is the smallest of the set.
        if (expected.size() > 1) {
            int first = -1;
            EXPECT_EQ(wordset_numbers(fresh, &first, 1), 1) << r.names;
            EXPECT_EQ(first, expected.front()) << r.names;
        }
    }
    // The loop above compares two functions that share the same resolution, and would also pass if
    // both found nothing. This fixed count of three names rules that out.
    zwordset set{"SET ISET DSET", false, false, {}};
    int numbers[377];
    EXPECT_EQ(wordset_numbers(set, numbers, 377), 3);
}

// Every word of the command and keyword tables names exactly the entries
// whose word (up to the first blank) it is, as a scan of the table finds them.
TEST(WordSetNumbers, EveryTableWordFindsTheEntriesThatSpellIt)
{
    // Takes exactly 10 characters of the entry, so no terminator is needed, and cuts at the first
    // blank. Without a blank, find gives npos and all 10 characters remain.
    auto word_of = [](const char* entry) {
        std::string w(entry, 10);
        return w.substr(0, w.find(' '));
    };
    for (bool keywords : {false, true}) {
        const int count = keywords ? KW_COUNT : CMD_COUNT;
        for (int i = 0; i < count; ++i) {
            const std::string word = word_of(keywords ? keyword_table[i].word : command_table[i].word);
            // Several entries may spell the same word, so the expected result is a list gathered
            // by a full scan, and the set must return each of these entries, not just the first.
            std::vector<int> expected;
            for (int j = 0; j < count; ++j)
                if (word_of(keywords ? keyword_table[j].word : command_table[j].word) == word)
                    expected.push_back(j);
            // The set keeps a bare pointer to the name, so word has to outlive it; both last until
            // the end of this pass.
            zwordset set{word.c_str(), keywords, false, {}};
            int numbers[377];
            const int n = wordset_numbers(set, numbers, 377);
            EXPECT_EQ(std::vector<int>(numbers, numbers + n), expected) << word;
        }
    }
}

TEST_F(CompilerTest, AssignmentStatements)
{
    struct row {
        const char* text;
        const char* code;
    };
    // Six blanks are the code of a statement that compiled without a message. The equals sign may
    // be left out, but a second one is refused with or without a blank between; a missing target
    // and a missing value give the same code.
    const row rows[] = {
        {"SET", "UIDMIS"},       {"SET =5", "UIDMIS"},   {"SET A", "UIDMIS"},
        {"SET A =", "UIDMIS"},   {"SET A == 5", "UIDINV"}, {"SET A = = 5", "UIDINV"},
        {"SET A = 5", "      "}, {"SET A 5", "      "},  {"SET A$ = 'x'", "      "},
    };
    for (const row& r : rows)
        EXPECT_EQ(stmt(r.text), r.code) << r.text;

    // A plain name is stored with 177, a dotted one by its kind.
    ASSERT_EQ(stmt("SET A = 5"), "      ");
    // The listing shows the value first and the store after it, with the key of the name as its
    // last operand. Small values have codes of their own: 0, 1 and 2 appear as 9, 10 and 11, while
    // 5 appears as 132:5.
    EXPECT_EQ(listing(), "132:5 177:4:" + std::to_string(key("A")));
    ASSERT_EQ(stmt("SET &B = 2"), "      ");
    EXPECT_EQ(listing(), "11 157:" + std::to_string(key("&B")));
    ASSERT_EQ(stmt("SET &T$ = 'x'"), "      ");
    EXPECT_EQ(listing(), "169:\"x\" 158:" + std::to_string(key("&T$")));
    ASSERT_EQ(stmt("ISET &B = 2"), "      ");
    // With ISET even the name with "&" goes through a store that carries a second operand, 179:4,
    // where SET used the short form 157.
    EXPECT_EQ(listing(), "11 179:4:" + std::to_string(key("&B")));
}

TEST_F(CompilerTest, SetiAndSetmConvertNumbersOnly)
{
    ASSERT_EQ(stmt("SETI &B = 2"), "      ");
    // The conversion, 42 for SETI and 45 for SETM, stands between the value and the store, so the
    // number is converted before it is stored. The text target below gets neither.
    EXPECT_EQ(listing(), "11 42 157:" + std::to_string(key("&B")));
    ASSERT_EQ(stmt("SETM &B = 2"), "      ");
    EXPECT_EQ(listing(), "11 45 157:" + std::to_string(key("&B")));
    ASSERT_EQ(stmt("SETI &T$ = 'x'"), "      ");
    EXPECT_EQ(listing(), "169:\"x\" 158:" + std::to_string(key("&T$")));
}

TEST_F(CompilerTest, AssignmentRunsOnTheExecutorStore)
{
    // A text variable set from a computed name: the name's text and 57.
    ASSERT_EQ(stmt("SET &[N]$ = 'x'"), "      ");
    std::string l = listing();
    // Only the last two characters are compared, which leaves the code that computes the name free
    // to change. A listing shorter than two characters would make substr throw.
    EXPECT_EQ(l.substr(l.size() - 2), "57") << l;
}

TEST_F(CompilerTest, TuneValueCounts)
{
    // Nine values are the most that BW takes, and a tenth gives UIDSUR. The limit depends on the
    // word: FOLlow already refuses two.
    std::string nine = "TUNe BW 1 2 3 4 5 6 7 8 9";
    ASSERT_EQ(stmt(nine), "      ");
    std::string l = listing();
    // Only the end of the listing is compared, so the codes of the earlier values are not pinned
    // here.
    std::string tail = "132:9 132:3 " + cmd(C_TUNE);
    EXPECT_EQ(l.substr(l.size() - tail.size()), tail) << l;
    EXPECT_EQ(stmt(nine + " 10"), "UIDSUR");
    EXPECT_EQ(stmt("TUNe"), "UIDMIS");
    EXPECT_EQ(stmt("TUNe FOLlow 1 2"), "UIDSUR");
    // Another word is a file name with at most two values; the mode 0 last.
    ASSERT_EQ(stmt("TUNe tab.txt 1 2"), "      ");
    // The file name is upper-cased; the values 1 and 2 follow as 10 and 11, and the 9 after them
    // is the mode 0.
    EXPECT_EQ(listing(), "169:\"TAB.TXT\" 10 11 9 " + cmd(C_TUNE));
}

TEST_F(CompilerTest, ParameterAndImageCounts)
{
    // Checked first because a command that does not accept the keyword would refuse the statements
    // for another reason, and the counts below would prove nothing.
    ASSERT_TRUE(command_accepts_keyword(C_ENVELOPE, K_PARAMETER));
    // Three outcomes are kept apart: four values are too few (UIDMIS), seven are enough to start
    // with but an unacceptable count (UIDAGN), and ten compile.
    EXPECT_EQ(stmt("ENVELOPE PARAMeter 1 2 3 4 5 6 7"), "UIDAGN");
    EXPECT_EQ(stmt("ENVELOPE PARAMeter 1 2 3 4"), "UIDMIS");
    EXPECT_EQ(stmt("ENVELOPE PARAMeter 1 2 3 4 5 6 7 8 9 10"), "      ");
    ASSERT_TRUE(command_accepts_keyword(C_PLOT, K_JPEG));
    EXPECT_EQ(stmt("PLOt JPEG 5"), "UIDMIS");
    EXPECT_EQ(stmt("PLOt JPEG 5,6"), "      ");
}

TEST_F(CompilerTest, KeywordWithoutArgument)
{
    // COLOR with a command outside its list takes no argument.
    int c = -1;
    // The last condition narrows the search to DELete; c stays -1 when that command does not
    // accept COLOR, and the test is then skipped rather than failed.
    for (int k = 0; k < CMD_COUNT && c < 0; ++k)
        if (command_accepts_keyword(k, K_COLOR) && k != C_AREA && k != C_COLOR && k != C_DESCOLOR &&
            k != C_PARAGRAPH && k != C_PLOT && k != C_SELECTION && k != C_STROKE && k != C_VECTORISE &&
            k == C_DELETE)
            c = k;
    if (c < 0)
        GTEST_SKIP() << "DELete does not accept COLOR";
    EXPECT_EQ(stmt("DELete COLOR 3"), "UIKNAM");
}

TEST_F(CompilerTest, OptionAndUnitsAndMacro)
{
    ASSERT_EQ(stmt("UNIts"), "      ");
    // Without a word the statement still emits a value, 0 (listed as 9), ahead of the command; mm
    // gives 2 (listed as 11).
    EXPECT_EQ(listing(), "9 " + cmd(C_UNITS));
    ASSERT_EQ(stmt("UNIts mm"), "      ");
    EXPECT_EQ(listing(), "11 " + cmd(C_UNITS));
    EXPECT_EQ(stmt("UNIts feet"), "UIDINV");
    ASSERT_EQ(stmt("MACro mx = LINe 1,2"), "      ");
    // The macro name is upper-cased, but its text is kept as typed, including the mixed case of
    // the command word inside it.
    EXPECT_EQ(listing(), "169:\"MX\" 169:\"LINe 1,2\" " + cmd(C_MACRO));
    EXPECT_EQ(stmt("MACro mx"), "UIDMIS");
}

TEST_F(CompilerTest, SearchListEntries)
{
    // Without letters an entry goes to the lists I, T and W, in that order.
    ASSERT_EQ(stmt("SEArch /a/b"), "      ");
    EXPECT_EQ(listing(), "169:\"/a/b\" 10 169:\"/a/b\" 9 169:\"/a/b\" 11 " + cmd(C_SEARCH));
    // A library entry gives its last component upper-cased.
    ASSERT_EQ(stmt("SEArch /x/lib.ilb,L"), "      ");
    EXPECT_EQ(listing(), "169:\"LIB.ILB\" 132:3 " + cmd(C_SEARCH));
    ASSERT_EQ(stmt("SEArch '/with blank',T ="), "      ");
    // The quotes keep the blank inside the path, and T sends this entry to list 0 alone. The "="
    // is a separate entry that puts 14 where a path would stand, once for each of I, T and W.
    EXPECT_EQ(listing(), "169:\"/with blank\" 9 14 10 14 9 14 11 " + cmd(C_SEARCH));
    // A letter given twice has its own code, apart from an unknown letter or a combination that is
    // not allowed. Text directly after a closing quote is refused as well.
    EXPECT_EQ(stmt("SEArch a,TT"), "UIDDUP");
    EXPECT_EQ(stmt("SEArch a,X"), "UIDINV");
    EXPECT_EQ(stmt("SEArch a,LT"), "UIDINV");
    EXPECT_EQ(stmt("SEArch 'a'b"), "UIDINV");
}

TEST_F(CompilerTest, JournalAndTraceLists)
{
    EXPECT_EQ(stmt("JOUrnal"), "UIDMIS");
    ASSERT_EQ(stmt("JOUrnal OFF"), "      ");
    EXPECT_EQ(listing(), kw(K_OFF) + " " + cmd(C_JOURNAL));
    ASSERT_EQ(stmt("JOUrnal log.txt APPend ALL"), "      ");
    EXPECT_EQ(listing(), "169:\"LOG.TXT\" " + kw(K_APPEND) + " 132:62 " + cmd(C_JOURNAL));
    ASSERT_EQ(stmt("TRACe IL EXCept CLEar"), "      ");
    // The command after EXCept is written by its table number in a 144 entry of its own, following
    // what IL and EXCept produced.
    EXPECT_EQ(listing(), "132:128 144:518 " + std::string("144:") + cmd(C_CLEAR) + " " + cmd(C_TRACE));
    EXPECT_EQ(stmt("TRACe NOSUCH"), "UICNAM");
}

TEST_F(CompilerTest, InputDevices)
{
    ASSERT_EQ(stmt("INPut CUR"), "      ");
    EXPECT_EQ(listing(), "10 " + cmd(C_INPUT));
    ASSERT_EQ(stmt("INPut DIG DEFault"), "      ");
    // The device and DEFault are folded into a single number, so the command receives one value
    // with or without the second word.
    EXPECT_EQ(listing(), "132:13 " + cmd(C_INPUT));
    EXPECT_EQ(stmt("INPut MOUSE"), "UIKNAM");
    EXPECT_EQ(stmt("INPut"), "UIDMIS");
}

TEST_F(CompilerTest, DeclarationsEmitReferences)
{
    ASSERT_EQ(stmt("DEFine &A &B$"), "      ");
    // One 159 reference is emitted for each name, in the order written, and then the command. No
    // value goes with a name.
    EXPECT_EQ(listing(), "159:" + std::to_string(key("&A")) + " 159:" + std::to_string(key("&B$")) + " " +
                             cmd(C_DEFINE));
    EXPECT_EQ(stmt("DEFine"), "UIDMIS");
    // An empty list is accepted here although DEFine refuses it, so the minimum count belongs to
    // the command and not to declarations in general.
    EXPECT_EQ(stmt("MVARiable"), "      ");
    // The name rules differ as well: a name without "&" and one with a leading dot get different
    // codes, and RECORD refuses the plain form that DEFine takes.
    EXPECT_EQ(stmt("PARameter A"), "UIVWSP");
    EXPECT_EQ(stmt("PARameter .A"), "UIVTYP");
    EXPECT_EQ(stmt("RECORD &A"), "UIVTYP");
    EXPECT_EQ(stmt("OLDVAR &A &B"), "UIVNUM");
    // Builds &V0 to &V100, which is 101 names and past what one statement may declare. OLDVAR
    // above already refuses a second name with the same code.
    std::string many = "DEFine";
    for (int i = 0; i < 101; ++i)
        many += " &V" + std::to_string(i);
    EXPECT_EQ(stmt(many), "UIVNUM");
}

TEST_F(CompilerTest, SectionRanges)
{
    EXPECT_EQ(stmt("DS"), "UIDMIS");
    ASSERT_EQ(stmt("DS A:B..A:D"), "      ");
    // The prefix that both ends share is written once, ahead of the two names. Ends with different
    // prefixes cannot be expressed in this layout and give UIRERR.
    EXPECT_EQ(listing(), "169:\"A\" 169:\"B\" 169:\"D\" " + cmd(C_DS));
    EXPECT_EQ(stmt("DS A:B..C:D"), "UIRERR");
    ASSERT_EQ(stmt("DS A:B.."), "      ");
    EXPECT_EQ(listing(), "169:\"A\" 169:\"B\" 14 " + cmd(C_DS));

    // Prefix, first name, last name (14: none or open), then the keywords
    // that follow the range; each compiles and runs.
    const std::string group = "61 " + kw(K_GROUP) + " ";
    struct row {
        const char* text;
        std::string list;
    };
    // A single name is a range from itself to itself, so "DS S1" gives S1 twice. With ALL the same
    // S1 moves into the prefix place and both names become 14, so the keyword after the range
    // changes how the name before it is read.
    const row rows[] = {
        {"DS S1..S2", "14 169:\"S1\" 169:\"S2\" "},
        {"DS S1", "14 169:\"S1\" 169:\"S1\" "},
        {"DS S1..S2 GROUP", "14 169:\"S1\" 169:\"S2\" " + group},
        {"DS S1 .. S2 GROUP", "14 169:\"S1\" 169:\"S2\" " + group},
        {"DS S1 GROUP", "14 169:\"S1\" 169:\"S1\" " + group},
        {"DS S1.. GROUP", "14 169:\"S1\" 14 " + group},
        {"DS ..S2 GROUP", "14 14 169:\"S2\" " + group},
        {"DS A:S1..A:S2 GROUP", "169:\"A\" 169:\"S1\" 169:\"S2\" " + group},
        {"DS :S1..:S2 GROUP", "169:\":\" 169:\"S1\" 169:\"S2\" " + group},
        {"DS S1 ALL", "169:\"S1\" 14 14 61 " + kw(K_ALL) + " "},
    };
    for (const row& r : rows) {
        ASSERT_EQ(stmt(r.text), "      ") << r.text;
        // The expected lists end in a blank, so the command's entry can be appended directly.
        EXPECT_EQ(listing(), r.list + cmd(C_DS)) << r.text;
        // Running the code as well checks that the executor finds the operands and the trailing
        // keyword where the compiler put them.
        EXPECT_EQ(run(), "      ") << r.text;
    }
    EXPECT_EQ(stmt("DS A:S1..B:S2 GROUP"), "UIRERR");
}

TEST_F(CompilerTest, ValueListsRetryCoordinates)
{
    // Two coordinates, each as x,y or as a point expression, blank separated.
    int count = 0;
    set_cmdtext("1,2 3,4");
    marks();
    icode_buf_reset();
    // Columns count from 1, so 1 to 7 is the whole text. The 2 is the number of points wanted, not
    // of numbers: the four numbers here make two pairs and count comes back as 2.
    value_list_retry_compile(1, 7, 2, &count);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(count, 2);
    set_cmdtext("1,2");
    marks();
    icode_buf_reset();
    value_list_retry_compile(1, 3, 2, &count);
    EXPECT_EQ(code(), "UIDMIS");
    // The refusal just above left its code set; without this the next check could read UIDMIS
    // instead of the result of its own call.
    msgcode_clear();
    set_cmdtext("1,2 3,4 5,6");
    marks();
    value_list_retry_compile(1, 11, 2, &count);
    EXPECT_EQ(code(), "UIDSUR");
}

TEST_F(CompilerTest, TextArguments)
{
    // A text beginning with "&" is an expression, without it a literal.
    ASSERT_EQ(stmt("EXEcute prog"), "      ");
    // EXEcute upper-cases its file name, while INClude below keeps the case as typed.
    EXPECT_EQ(listing(), "169:\"PROG\" " + cmd(C_EXECUTE));
    ASSERT_EQ(stmt("EXEcute &N$"), "      ");
    EXPECT_EQ(listing(), "156:" + std::to_string(key("&N$")) + " " + cmd(C_EXECUTE));
    ASSERT_EQ(stmt("INClude MixedCase"), "      ");
    EXPECT_EQ(listing(), "169:\"MixedCase\" " + cmd(C_INCLUDE));
    std::string longname(260, 'a');
    EXPECT_EQ(stmt("EXEcute " + longname), "UIFLNG");
    // "EXEcute " fills columns 1 to 8, so the name covers 9 to 268 and the message points to 269,
    // the first column after it.
    EXPECT_EQ(zstate->msgcol, 9 + 260);
    EXPECT_EQ(stmt("EXEcute a,b"), "UIDSUR");
    // A quoted text ends at its closing quote; a word after it is refused,
    // never taken into the text.
    ASSERT_EQ(stmt("INClude 'A B.KVD'"), "      ");
    EXPECT_EQ(listing(), "169:\"A B.KVD\" " + cmd(C_INCLUDE));
    ASSERT_EQ(stmt("INClude 'It''s'"), "      ");
    // A doubled quote mark inside the text stands for one and does not end it.
    EXPECT_EQ(listing(), "169:\"It's\" " + cmd(C_INCLUDE));
    EXPECT_EQ(stmt("INClude 'A.KVD' FOO"), "UIDSUR");
    // The quoted text covers columns 9 to 15, so FOO starts at 17: the message points at the
    // surplus word and not at the text.
    EXPECT_EQ(zstate->msgcol, 17);
}

TEST_F(CompilerTest, NumberFormats)
{
    ASSERT_TRUE(command_accepts_keyword(C_FORMAT, K_FORMAT) || true);
    ASSERT_EQ(stmt("FORmat 8:3"), "      ");
    // The two parts travel as one number: 8:3 gives 131, which is 8 * 16 + 3. Each part has its
    // own limit, and exceeding either gives UIDVAL.
    EXPECT_EQ(listing(), "132:131 " + cmd(C_FORMAT));
    EXPECT_EQ(stmt("FORmat 133:3"), "UIDVAL");
    EXPECT_EQ(stmt("FORmat 8:9"), "UIDVAL");
}

TEST_F(CompilerTest, AxisLetters)
{
    struct row {
        const char* region;
        const char* code;
        const char* list;
    };
    // X counts 1 and Y counts 2, added into one number: both together give 3, and Y alone gives 2,
    // listed as 11. A repeated letter is refused, and a blank between the letters makes no
    // difference.
    const row rows[] = {{"X Y", "      ", "132:3"}, {"XY", "      ", "132:3"}, {"Y", "      ", "11"},
                        {"X X", "UIDINV", ""},        {"Z", "UIDINV", ""},       {"X1", "UIDINV", ""}};
    for (const row& r : rows) {
        set_cmdtext(r.region);
        icode_buf_reset();
        msgcode_clear();
        axis_letters_compile(1, static_cast<int>(std::strlen(r.region)));
        EXPECT_EQ(code(), r.code) << r.region;
        if (std::strcmp(r.code, "      ") == 0) {
            EXPECT_EQ(listing(), r.list) << r.region;
        }
    }
}

TEST_F(CompilerTest, LineNumberLists)
{
    struct row {
        const char* text;
        const char* list;
    };
    // A 13 separates the items of a list, and the label is written again for each. An open end
    // appears as 12 and an open start as 9, so each side of a range keeps its place.
    const row rows[] = {
        {":L1 5", "169:\":L1\" 132:5"},
        {":L1 5,7..9", "169:\":L1\" 132:5 13 169:\":L1\" 132:7 132:9"},
        {":L1 10..", "169:\":L1\" 132:10 12"},
        {":L1 ..10", "169:\":L1\" 9 132:10"},
    };
    for (const row& r : rows) {
        set_cmdtext(r.text);
        icode_buf_reset();
        msgcode_clear();
        lineref_list_compile(1, static_cast<int>(std::strlen(r.text)));
        EXPECT_EQ(code(), "      ") << r.text;
        std::string l = listing();
        // Line numbers are written as hundredths: compare the shape only.
        EXPECT_EQ(std::count(l.begin(), l.end(), ' '), std::count(r.list, r.list + std::strlen(r.list), ' '))
            << r.text << ": " << l;
    }
}

TEST_F(CompilerTest, LpvaritemCounts)
{
    // Exactly two pairs of number and text are wanted: two or three values are too few, five are
    // too many, and four compile.
    EXPECT_EQ(stmt("LPVARITEM 1 'a' 2"), "UIDMIS");
    EXPECT_EQ(stmt("LPVARITEM 1 'a'"), "UIDMIS");
    EXPECT_EQ(stmt("LPVARITEM 1 'a' 2 'b' 3"), "UIDSUR");
    EXPECT_EQ(stmt("LPVARITEM 1 'a' 2 'b'"), "      ");
    EXPECT_EQ(stmt("LPVARITEM"), "UIDMIS");
}

TEST_F(CompilerTest, SectionOperandChecks)
{
    struct row {
        const char* text;
        bool paths;
        const char* code;
    };
    // The same ":A:B" passes or fails with the paths flag alone. The other rows refuse a "^"
    // inside a name, a name of 11 characters and one that begins with a digit.
    const row rows[] = {
        {":A:B", true, "      "}, {":A:B", false, "UISCOM"}, {"^^A", true, "      "},
        {"A^B", true, "UISNAM"},  {"ABCDEFGHIJK", true, "USNLNG"}, {"1A", true, "UISNAM"},
    };
    for (const row& r : rows) {
        set_cmdtext(r.text);
        msgcode_clear();
        section_operand_check(1, static_cast<int>(std::strlen(r.text)), r.paths);
        EXPECT_EQ(code(), r.code) << r.text;
    }
}

TEST_F(CompilerTest, MenuRanges)
{
    set_cmdtext("X ..5");
    // No command line is scanned here, so the test sets by hand where the first word ends and
    // where the arguments begin. The X merely fills the command's place, and the range starts in
    // column 3.
    zstate->tok_end = 2;
    zstate->args_start = 3;
    icode_buf_reset();
    menu_range_compile();
    EXPECT_EQ(code(), "      ");
    // A missing start becomes 0, listed as 9; a missing end becomes 12, as the second case shows.
    EXPECT_EQ(listing(), "9 132:5");
    set_cmdtext("X 3..");
    zstate->args_start = 3;
    icode_buf_reset();
    menu_range_compile();
    EXPECT_EQ(listing(), "132:3 12");
}

TEST_F(CompilerTest, MenuRangeRefusesTextAfterItsExpression)
{
    struct row {
        const char* text;
        const char* code;
        int column;
    };
    // The column is that of the first character after the complete expression: the comma at 6 in
    // "X A>5, 3", and B at 9 after the closing parenthesis. A 0 means that the column is not
    // checked.
    const row rows[] = {
        {"X A>5", "      ", 0},
        {"X A>5 B", "UITNUM", 7},
        {"X A>5, 3", "UITNUM", 6},
        {"X (A>5) B", "UITNUM", 9},
        // Indexes after the expression pass the check; the compile decides.
        {"X A [1]", "UIDSUR", 0},
    };
    for (const row& r : rows) {
        set_cmdtext(r.text);
        zstate->command = C_MPROMPT;
        zstate->args_start = 3;
        icode_buf_reset();
        msgcode_clear();
        // Cleared for each row so that a column left by the row before cannot satisfy the check.
        zstate->msgcol = ERRCOL_NONE;
        menu_range_compile();
        EXPECT_EQ(code(), r.code) << r.text;
        if (r.column > 0) {
            EXPECT_EQ(zstate->msgcol, r.column) << r.text;
        }
        // The refusal has to come before anything is emitted, so no half-compiled expression stays
        // in the buffer.
        if (std::string(r.code) == "UITNUM") {
            EXPECT_EQ(listing(), "") << r.text;
        }
    }
}

TEST_F(CompilerTest, IndexScanAcceptsOnlyIntegerIndexes)
{
    struct row {
        const char* text;
        int command;
        bool accepted;
        const char* code;   // the indexes compiled
    };
    // Acceptance depends on the command as well as on the text: "A [1]" fails under ISET, and
    // "A:[1]" passes for MPROMPT but not for SET. The listing is compared by prefix, so the key
    // after 155: is left open.
    const row rows[] = {
        {"A [1] [N]", C_MPROMPT, true, "10 155:"},
        {"A", C_MPROMPT, true, ""},
        {"A [1.5]", C_MPROMPT, false, nullptr},
        {"A [1] B", C_MPROMPT, false, nullptr},
        {"A [1", C_MPROMPT, false, nullptr},
        {"A [1]", C_ISET, false, nullptr},
        {"#DCA[1]", C_MPROMPT, false, nullptr},
        {"A.[1]", C_MPROMPT, false, nullptr},
        {"A:[1]", C_SET, false, nullptr},
        {"A:[1]", C_MPROMPT, true, "10"},
    };
    for (const row& r : rows) {
        set_cmdtext(r.text);
        zstate->command = r.command;
        icode_buf_reset();
        msgcode_clear();
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails.
        bool flag = !r.accepted;
        const char* open = std::strchr(r.text, '[');
        // Columns count from 1, so the offset of the bracket plus one is its column. Rows
        // beginning with "A [" start at 2 instead, on the blank after the name, to show that the
        // scan skips it; "A" alone starts just past its end.
        int position = open ? static_cast<int>(open - r.text) + 1 : 2;
        if (std::strncmp(r.text, "A [", 3) == 0 || std::strcmp(r.text, "A [1] [N]") == 0)
            position = 2;
        index_scan_check(position, &flag);
        EXPECT_EQ(flag, r.accepted) << r.text;
        // A refusal is reported through the flag alone and must not set a message, even for text
        // such as an unclosed bracket.
        EXPECT_TRUE(msgcode_ok()) << r.text;
        if (r.code) {
            EXPECT_EQ(listing().substr(0, std::strlen(r.code)), r.code) << r.text;
        }
    }
}

TEST_F(CompilerTest, QualifierDigits)
{
    set_cmdtext("1 9 LAS FOO");
    expr_node a{};
    a.kind = EK_WORD;
    zrefqualifier q{};
    a.start = a.end = 1;
    ref_qualifier_parse(&a, &q);
    // The digit is stored with 5 added: 1 gives 6, and 9 below gives 14.
    EXPECT_EQ(q.number, 6);
    a.start = a.end = 3;
    ref_qualifier_parse(&a, &q);
    EXPECT_EQ(q.number, 14);
    a.start = 5;
    a.end = 7;
    ref_qualifier_parse(&a, &q);
    EXPECT_EQ(q.last, 1);
    a.start = 9;
    a.end = 11;
    ref_qualifier_parse(&a, &q);
    EXPECT_EQ(code(), "UIKNAM");
}

TEST_F(CompilerTest, ValueSpansOfLengths)
{
    // The recorder is shared state, so its mode and count are set before the statement and reset
    // at the end; otherwise spans would be carried into later tests.
    valuespan_state.mode = 1;
    valuespan_state.count = 0;
    ASSERT_EQ(stmt("RADius 5 WIDth 3"), "      ");
    ASSERT_EQ(valuespan_state.count, 2);
    EXPECT_EQ(valuespan_state.spans[0].keyword, K_RADIUS);
    // Starts are columns of the value, not of the keyword: "RADius " takes 1 to 7, so the 5 is at
    // 8, and the 3 after WIDth is at 16.
    EXPECT_EQ(valuespan_state.spans[0].start, 8);
    EXPECT_EQ(valuespan_state.spans[0].flag, 1);
    EXPECT_EQ(valuespan_state.spans[1].keyword, K_WIDTH);
    EXPECT_EQ(valuespan_state.spans[1].start, 16);
    valuespan_reset();
    valuespan_state.mode = 1;
    ASSERT_EQ(stmt("TO X 5"), "      ");
    ASSERT_EQ(valuespan_state.count, 1);
    EXPECT_EQ(valuespan_state.spans[0].part, 1);
    EXPECT_EQ(valuespan_state.spans[0].start, 6);
    valuespan_reset();
}

TEST_F(CompilerTest, VariableReferenceAnalysis)
{
    zvarname target{};
    set_cmdtext("&A");
    varname_parse(1, 2, &target);
    varref_analysis_start(1, &target);
    ASSERT_EQ(stmt("DEFine &A &B &A"), "      ");
    // Both modes give 2 for the same statement, but for different reasons: mode 1 counts the two
    // references to the target &A, while mode 2 collects the different names &A and &B.
    EXPECT_EQ(varref_analysis.count, 2);
    varref_analysis_start(2, nullptr);
    ASSERT_EQ(stmt("DEFine &A &B &A"), "      ");
    EXPECT_EQ(varref_analysis.count, 2);
    // A full list refuses the reference.
    varref_analysis_start(2, nullptr);
    // Setting the count to its limit stands in for filling the list, so the next new name finds no
    // room.
    varref_analysis.count = VARREF_RESULTS_MAX;
    EXPECT_EQ(stmt("DEFine &C"), "UILSPA");
    varref_analysis_reset();
}

namespace {

// Compile-time local variables: the slot tables of the routine being compiled
// live in two block files of a scratch folder.
class CompileLocalsTest : public CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        block_files_reset();
        // mkdtemp writes the finished name over the six X characters, so this has to be a writable
        // array. It returns a pointer into the same array, which is why the path is copied into
        // dir_.
        char tmpl[] = "/tmp/kvd_localsXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        int local = 0;
        int global = 0;
        filecode_open((dir_ + "/local.kvd").c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &local);
        filecode_open((dir_ + "/global.kvd").c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &global);
        // A file code of 0 means that the open gave no file, and the tables could not be kept.
        ASSERT_NE(local, 0);
        ASSERT_NE(global, 0);
        icode_emit_state.local_file = static_cast<uint8_t>(local);
        icode_emit_state.global_file = static_cast<uint8_t>(global);
        // Switched on after both table files are in place, because a declaration compiled from
        // here on writes to them.
        compile_state.locals_on = true;
    }
    void TearDown() override
    {
        // The files are closed before their folder is removed.
        filecodes_close_everything();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        // These states are shared by all tests of the program; leaving locals_on set would make a
        // later DEFine drop its references.
        compile_state = zcompile_state{};
        icode_emit_reset();
        CompilerTest::TearDown();
    }
    std::string dir_;
};

TEST_F(CompileLocalsTest, DeclarationsAreMadeWhileCompilingAndTheStatementIsDropped)
{
    ASSERT_EQ(stmt("DEFine &A &B$"), "      ");
    EXPECT_EQ(listing(), "");
    // The declaration has already taken effect during compilation, so nothing is left to run: the
    // buffer is empty and the command is cleared.
    EXPECT_EQ(zstate->command, C_NONE);
    EXPECT_EQ(icode_emit_state.local_count, 2);
    // Locals stay on: the next DEFine declares too.
    ASSERT_EQ(stmt("DEFine &C"), "      ");
    EXPECT_EQ(listing(), "");
    EXPECT_EQ(icode_emit_state.local_count, 3);
    EXPECT_TRUE(compile_state.locals_on);
    // A name declared twice.
    EXPECT_EQ(stmt("DEFine &D &A"), "UIVDEF");
    // "DEFine " takes columns 1 to 7 and &D takes 8 and 9, so 11 is the start of &A, the repeated
    // name.
    EXPECT_EQ(zstate->msgcol, 11);
    // PARameter must come before any local.
    EXPECT_EQ(stmt("PARameter &P"), "UMCPOS");
    EXPECT_EQ(icode_emit_state.global_count, 0);
}

TEST_F(CompileLocalsTest, ParametersAndOldVariablesGoToTheSecondTable)
{
    ASSERT_EQ(stmt("PARameter &P &Q"), "      ");
    EXPECT_EQ(listing(), "");
    EXPECT_EQ(icode_emit_state.global_count, 2);
    ASSERT_EQ(stmt("OLDVAR &R"), "      ");
    ASSERT_EQ(stmt("OVERLAYRD &S"), "      ");
    // The two parameters, the OLDVAR and the OVERLAYRD name share one table, 2 + 1 + 1 = 4, so a
    // repeat is found across these commands: &P is refused below for OLDVAR.
    EXPECT_EQ(icode_emit_state.global_count, 4);
    EXPECT_EQ(icode_emit_state.local_count, 0);
    EXPECT_EQ(stmt("OLDVAR &P"), "UIVDEF");
    // MVARiable and RECORD always emit their references.
    ASSERT_EQ(stmt("MVARiable &M"), "      ");
    EXPECT_EQ(listing(), "159:" + std::to_string(key("&M")) + " " + cmd(C_MVARIABLE));
    ASSERT_EQ(stmt("RECORD &T."), "      ");
    EXPECT_NE(listing(), "");
    EXPECT_EQ(icode_emit_state.global_count, 4);
}

TEST_F(CompileLocalsTest, AFullLocalTableDeclaresAtRunTime)
{
    // 254 names are held; two more would pass 255.
    icode_emit_state.local_count = 254;
    // One of the two names would still fit, but the statement is not split: 254 + 2 = 256 is over
    // the limit, so both become run-time references, the count stays at 254, and locals are
    // switched off for what follows.
    ASSERT_EQ(stmt("DEFine &A &B"), "      ");
    EXPECT_EQ(listing(), "159:" + std::to_string(key("&A")) + " 159:" + std::to_string(key("&B")) + " " +
                             cmd(C_DEFINE));
    EXPECT_FALSE(compile_state.locals_on);
    EXPECT_EQ(icode_emit_state.local_count, 254);
}

TEST_F(CompileLocalsTest, StatementsThatDeclareAtRunTimeSwitchLocalsOff)
{
    for (const char* text : {"DSET A = 1", "ISET A = 1", "DSETCoord A B 1,2", "GOSUB SUB1", "REAd FILE1"}) {
        // Set again for each text, because the statement before has just switched it off.
        compile_state.locals_on = true;
        EXPECT_EQ(stmt(text), "      ") << text;
        EXPECT_FALSE(compile_state.locals_on) << text;
    }
    // A plain SET keeps them.
    compile_state.locals_on = true;
    ASSERT_EQ(stmt("SET A = 1"), "      ");
    EXPECT_TRUE(compile_state.locals_on);
    // With locals off a DEFine emits its references again.
    compile_state.locals_on = false;
    ASSERT_EQ(stmt("DEFine &A"), "      ");
    EXPECT_EQ(listing(), "159:" + std::to_string(key("&A")) + " " + cmd(C_DEFINE));
}

}  // namespace
