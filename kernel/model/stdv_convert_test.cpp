// Tests of the conversion of old parameter menus: unused entries are dropped,
// a parameter menu of text variables that only TEXT lines print is removed
// with its variables, those TEXT lines carry value, description and formula,
// and old FITDESIG lines become FILEWIN lines.

#include "kernel/model/stdv_convert.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/files/cmd_store.h"
#include "kernel/files/files_test_fixture.h"
#include "kernel/model/log_test_fixture.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/core/textchain.h"

namespace {

// Checks the conversion in layers: the line parsers on literal strings, use counting and the whole
// conversion on a document in memory, and the restore path through a workspace file. The document
// tests build their menus as named variables and their log as journal steps, make a call, then
// compare log lines, variables and message code. A code of six blanks means that nothing was
// reported, which is checked even where the conversion declines. The second fixture supplies the
// shared starting design that the tests vary.
class StdvConvertTest : public LogWsFileTest {
protected:
    void set(const char* name, float v) { ASSERT_EQ(var_set_real(doc(), name, v), 1) << name; }
    void set(const char* name, const char* t) { ASSERT_EQ(var_set_string(doc(), name, t), 1) << name; }
    void record(const char* name) { ASSERT_GE(var_define(doc(), name), 1) << name; }
};

// The log as its lines, oldest first.
std::vector<std::string> log_lines(zdoc_tag* doc)
{
    std::vector<std::string> out;
    // The head of the undo chain is the newest step. Inserting each line at the front turns the
    // order round: steps visited as 3, 2, 1 come out as 1, 2, 3, and the entries of one step are
    // reversed in the same way.
    for (zundostep* s = doc->journal.undo; s != nullptr; s = s->next)
        for (zundoline* e = s->entries; e != nullptr; e = e->next) {
            char t[CMDLINE_MAX + 1];
            int32_t n = 0;
            textblk_get_len(e->text, t, &n);
            out.insert(out.begin(), std::string(t, static_cast<size_t>(n)));
        }
    return out;
}

// Positions are 1-based: in the second case three blanks follow the four letters, so the word
// starts at index 7 and 8 is expected. An empty name with a position above 0 means a database
// field, an empty name with 0 a refusal.
TEST(LogLineWords, TextSourcesAreRecognised)
{
    struct Case {
        const char* line;
        int position;
        const char* name;
    };
    const Case cases[] = {
        {"TEXT A$ AT 1 2", 6, "A$"},
        {"TEXT   name$ AT 1 2", 8, "NAME$"},
        {"TEXT DBREC.DESC$ AT 1 2", 6, ""},
        {"TEXT DBGETUSR(3) AT 1 2", 6, ""},
        {"TEXT DBGETUSR() AT 1 2", 6, ""},
        {"TEXT DBGETUSR(3 AT 1 2", 0, ""},
        {"TEXT ABCDEFG$ AT 1 2", 0, ""},    // seven characters
        {"TEXT 1A$ AT 1 2 3", 0, ""},        // no letter first
        {"TEXT A AT 1 2 3 4", 0, ""},        // no "$"
        {"TEXT A$ AT", 0, ""},               // shorter than 11
        {"text A$ AT 1 2", 0, ""},           // command word not upper case
        {"TEXTS A$ AT 1 2", 0, ""},          // the word after four characters is "S"
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a refused line must be seen to empty the name and not merely
        // leave it alone.
        char name[7] = "junk";
        EXPECT_EQ(logline_text_source(c.line, name), c.position) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
    }
}

TEST(LogLineWords, OldFitdesignLinesAreTakenApart)
{
    // The bracketed second gap value and the trailing word show where the outputs stop: gap2 runs
    // up to ITEMREF, while item takes one word and leaves EXTRA out.
    const std::string line = "FITDESIG WINDOW 0 0 100 100 GAP 5 (2*3) ITEMREF (:S:U,3) EXTRA";
    std::vector<char> window(line.size() + 1), item(line.size() + 1), gap1(line.size() + 1), gap2(line.size() + 1);
    ASSERT_EQ(logline_parse_old_fitdesign(line.c_str(), window.data(), item.data(), gap1.data(), gap2.data()), 1);
    EXPECT_STREQ(window.data(), "WINDOW 0 0 100 100");
    EXPECT_STREQ(gap1.data(), "5");
    EXPECT_STREQ(gap2.data(), "(2*3)");
    EXPECT_STREQ(item.data(), "(:S:U,3)");
    const char* refused[] = {
        "FITDESIG WINDOW 0 0 100 100 GAP 5 5",               // no ITEMREF
        "FITDESIG WINDOW 0 0 100 100 GAP 5 ITEMREF (:S,1)",  // one gap value
        "FITDESIG WINDOW GAP 5 5 ITEMREF (:S,1)",            // no window values
        "FITDESIG GAP 5 5 WINDOW 0 0 1 1 ITEMREF (:S,1)",    // WINDOW not first
        "FITDESIG WINDOW 0 0 100 100 GAP 5 5 ITEMREF",       // no reference
        "fitdesig WINDOW 0 0 100 100 GAP 5 5 ITEMREF (:S,1)",
        "FITDESIG W 1",
    };
    for (const char* r : refused) {
        std::vector<char> b1(std::strlen(r) + 1), b2(std::strlen(r) + 1), b3(std::strlen(r) + 1), b4(std::strlen(r) + 1);
        EXPECT_EQ(logline_parse_old_fitdesign(r, b1.data(), b2.data(), b3.data(), b4.data()), 0) << r;
    }
}

TEST(LogLineWords, NextWordGivesItsSpan)
{
    char word[32];
    int start = -1;
    int end = -1;
    // The end is the position after the word, so it can be passed straight back in as the next
    // start. AB spans 2 to 4, the call from 4 finds CD, and the call from 8 finds nothing and
    // empties the word.
    ASSERT_EQ(text_next_word("  AB  CD", 0, &start, &end, word), 1);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_STREQ(word, "AB");
    ASSERT_EQ(text_next_word("  AB  CD", end, &start, &end, word), 1);
    EXPECT_STREQ(word, "CD");
    EXPECT_EQ(text_next_word("  AB  CD", end, &start, &end, word), 0);
    EXPECT_STREQ(word, "");
}

class StdvConvertDocTest : public StdvConvertTest {
protected:
    // Each line a step of its own, oldest first.
    void log_set(const std::vector<std::string>& lines)
    {
        zundojournal& j = doc()->journal;
        for (const std::string& l : lines) {
            // A new step goes to the head of the undo chain, so the last line given ends up
            // newest, the order log_lines expects.
            zundostep* s = undostep_new();
            s->next = j.undo;
            j.undo = s;
            zundoline* e = undoline_new();
            textblk_new(l.data(), static_cast<int>(l.size()), &e->text);
            e->command = 0;
            s->entries = e;
        }
    }
    // A plain menu 1 with the real entry W, and the parameter menu 2 with
    // the text entries A$ (value ABC, description Name, formula X), C$ (no
    // value, no description, formula Q"1) and B$ that nothing refers to.
    void menus_define()
    {
        // The record variables are defined as well as their members, because entry and menu
        // deletion look for names such as STDV.M2.V3. themselves before they renumber.
        record("STDV.");
        set("STDV.NMEN", 2.0f);
        record("STDV.M1.");
        set("STDV.M1.NVAR", 1.0f);
        record("STDV.M1.V1.");
        set("STDV.M1.V1.VAR$", "W");
        set("W", 3.0f);
        // EXE$ has to be there for GTPRM to count: the menu kind is read as 1 when EXE$ is
        // missing, and as 5 with this text and a GTPRM above 0.
        record("STDV.M2.");
        set("STDV.M2.EXE$", "PARAMS");
        set("STDV.M2.GTPRM", 1.0f);
        set("STDV.M2.NVAR", 3.0f);
        const char* vars[] = {"A$", "C$", "B$"};
        for (int k = 1; k <= 3; ++k) {
            std::string v = "STDV.M2.V" + std::to_string(k) + ".";
            record(v.c_str());
            set((v + "VAR$").c_str(), vars[k - 1]);
            set((v + "TYPE").c_str(), 4.0f);
        }
        set("STDV.M2.V1.DESC$", "Name");
        set("STDV.M2.V1.FORM$", "X");
        set("STDV.M2.V2.FORM$", "Q\"1");
        set("A$", "ABC");
        set("C$", "");
        set("B$", "unused");
    }
    const std::vector<std::string> old_log = {
        "TEXT A$ AT 1 2",
        "TEXT DBREC.DESC$ AT 3 4",
        "FITDESIG WINDOW 0 0 100 100 GAP 5 5 ITEMREF (:S:U,3)",
        "TEXT C$ AT 5 6",
        "DSIZE W",
    };
};

// B$ is referred to by nothing and is dropped; only without it does each entry of menu 2 have a
// TEXT line, which lets the menu qualify.
TEST_F(StdvConvertDocTest, AMenuOfPrintedTextVariablesIsConvertedAndDeleted)
{
    menus_define();
    log_set(old_log);
    EXPECT_EQ(stdv_convert_old_menus(doc()), 1);
    EXPECT_EQ(code(), "      ");
    // A$ has a value, a description and a formula, so each shows up in its own place. C$ has
    // neither value nor description, so its formula stands in for both, and its quote is doubled
    // inside the quoted text. In the FILEWIN line the two gap values reappear after OFFSET.
    EXPECT_EQ(log_lines(doc()),
              (std::vector<std::string>{
                  "TEXT \"ABC\" FILENUM 1 DESC \"Name\" CALCEXP \"X\" AT 1 2",
                  "TEXT DBREC.DESC$ AT 3 4",
                  "FILEWIN WINDOW 0 0 100 100 OFFSET 5 5 LAYER 0 FILETYPE 2 FILENUM 1 ITEMREF (:S:U,3)",
                  "TEXT \"Q\"\"1\" FILENUM 1 DESC \"Q\"\"1\" CALCEXP \"Q\"\"1\" AT 5 6",
                  "DSIZE W",
              }));
    // The menu went with its variables; the plain menu stays.
    EXPECT_EQ(stdv_menu_count(doc()), 1);
    EXPECT_FALSE(var_exists(doc(), "STDV.M2."));
    EXPECT_FALSE(var_exists(doc(), "A$"));
    EXPECT_FALSE(var_exists(doc(), "B$"));
    EXPECT_FALSE(var_exists(doc(), "C$"));
    EXPECT_TRUE(var_exists(doc(), "W"));
    EXPECT_EQ(stdv_menu_nvar(doc(), 1), 1);
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvConvertDocTest, MenusThatDoNotQualifyAreLeftAsTheyWere)
{
    struct Case {
        const char* what;
        const char* name;
        float value;
    };
    // Each case changes one thing of the convertible design.
    const Case cases[] = {
        {"only one menu", "STDV.NMEN", 1.0f},
        {"visible entries set", "STDV.M2.NVVAR", 2.0f},
        {"no parameter menu", "STDV.M2.GTPRM", 0.0f},
    };
    for (const Case& c : cases) {
        // The journal is emptied for each case, since log_set adds to what is there and the
        // comparison expects exactly the lines of old_log.
        undo_history_clear(doc(), &doc()->journal);
        undojournal_init(&doc()->journal);
        menus_define();
        set(c.name, c.value);
        log_set(old_log);
        EXPECT_EQ(stdv_convert_old_menus(doc()), 0) << c.what;
        EXPECT_EQ(log_lines(doc()), old_log) << c.what;
        EXPECT_TRUE(var_exists(doc(), "A$")) << c.what;
        EXPECT_TRUE(var_exists(doc(), "STDV.M2.V1.")) << c.what;
        EXPECT_EQ(code(), "      ") << c.what;
    }
}

TEST_F(StdvConvertDocTest, AMenuWithAnEntryThatNoTextLinePrintsIsNotSelected)
{
    menus_define();
    // B$ is used by a command line, so it stays, but no TEXT line prints it.
    log_set({"TEXT A$ AT 1 2", "TEXT C$ AT 5 6", "TSIZE LEN(B$)"});
    // Confirms the premise: the command parses and uses B$ once. Were it no use, B$ would be
    // dropped, the two printed entries would remain and the menu would be converted.
    ASSERT_EQ(var_use_count(false, 272, "B$", "TSIZE LEN(B$)"), 1);
    EXPECT_EQ(stdv_convert_old_menus(doc()), 0);
    EXPECT_EQ(log_lines(doc()), (std::vector<std::string>{"TEXT A$ AT 1 2", "TEXT C$ AT 5 6", "TSIZE LEN(B$)"}));
    EXPECT_TRUE(var_exists(doc(), "STDV.M2.V3."));
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvConvertDocTest, UsesByLaterEntriesAndMenusAreCountedAndListed)
{
    menus_define();
    // A third menu whose formula uses A$ twice over (formula and check).
    set("STDV.NMEN", 3.0f);
    record("STDV.M3.");
    set("STDV.M3.NVAR", 1.0f);
    record("STDV.M3.V1.");
    set("STDV.M3.V1.VAR$", "N");
    set("STDV.M3.V1.FORM$", "LEN(A$)");
    set("STDV.M3.V1.CHECK$", "LEN(A$)>0");
    log_set({"DSIZE W"});
    static zlistingrow rows[STDV_USE_ROWS];
    int count = 0;
    int log_flag = -1;
    char line[4097];
    // The later entries of menu 2 do not mention A$, so both uses come from menu 3: one from its
    // formula, one from its check.
    EXPECT_EQ(stdv_entry_is_used(doc(), 2, 1, STDV_USE_ROWS, &count, rows, &log_flag, line), 2);
    EXPECT_EQ(log_flag, 0);
    ASSERT_EQ(count, 2);
    // A row carries the used variable, the using menu 3 in second, the using variable N, and in
    // byte the member that holds the use: 1 for the formula, 2 for the check.
    EXPECT_STREQ(rows[0].name, "A$");
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[0].second, 3);
    EXPECT_EQ(rows[0].third, 1);
    EXPECT_STREQ(rows[0].second_name, "N");
    EXPECT_EQ(rows[0].byte, 1);
    EXPECT_STREQ(rows[0].value, "LEN(A$)");
    EXPECT_EQ(rows[1].byte, 2);
    // A full table stores no row and counts no use.
    count = STDV_USE_ROWS;
    EXPECT_EQ(stdv_entry_is_used(doc(), 2, 1, STDV_USE_ROWS, &count, rows, &log_flag, line), 0);
    // B$ is used by nothing; W by the log only.
    count = 0;
    EXPECT_EQ(stdv_entry_is_used(doc(), 2, 3, STDV_USE_ROWS, &count, rows, &log_flag, line), 0);
    EXPECT_EQ(log_flag, 0);
    // The return value covers menu entries only. W comes back as 0 although the DSIZE line needs
    // it, so a caller has to look at log_flag as well before it drops an entry.
    EXPECT_EQ(stdv_entry_is_used(doc(), 1, 1, STDV_USE_ROWS, &count, rows, &log_flag, line), 0);
    EXPECT_EQ(log_flag, 1);
    EXPECT_EQ(log_mentions_variable(doc(), "W", line), 1);
    // A text that does not parse is no use, and leaves no code behind.
    EXPECT_EQ(var_use_count(false, 271, "W", "W +* )"), -1);
    EXPECT_EQ(code(), "      ");
    // The W between quotes is text and not a variable, so there are two uses, not three.
    EXPECT_EQ(var_use_count(false, 271, "W", "W*W+LEN(\"W\")"), 2);
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvConvertDocTest, TextVariablesOfTheLogAreListedOnce)
{
    // The database field adds nothing, b$ is listed upper-cased, and the second A$ is a duplicate:
    // five lines give two names.
    log_set({"TEXT A$ AT 1 2", "TEXT DBREC.DESC$ AT 3 4", "TEXT b$ AT 1 2", "TEXT A$ AT 7 8", "DSIZE 3"});
    char names[3][7];
    ASSERT_EQ(log_text_variables(doc(), 3, names), 2);
    EXPECT_STREQ(names[0], "A$");
    EXPECT_STREQ(names[1], "B$");
    EXPECT_EQ(log_text_variables(doc(), 1, names), 1);
}

// The menus are set in the document directly and only the log comes from the file, so the result 7
// shows that the restore itself ran the conversion.
TEST_F(StdvConvertDocTest, ARestoredLogOfAnOldStandardIsConvertedWithResultSeven)
{
    menus_define();
    std::string p = path("OLD.KVD");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    cmdpart_begin(ws);
    cmdline_write(ws, LOG_ONLY, "TEXT A$ AT 1 2");
    cmdline_write(ws, LOG_ONLY, "TEXT C$ AT 5 6");
    cmdline_write(ws, LOG_ONLY, "DSIZE W");
    cmdpart_end(ws);
    wsfile_close(&ws);
    ws_ = open_read(p);
    char text[132] = "untouched";
    EXPECT_EQ(log_restore_from_workspace(doc(), ws_, text), 7);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(log_lines(doc()), (std::vector<std::string>{
                                    "TEXT \"ABC\" FILENUM 1 DESC \"Name\" CALCEXP \"X\" AT 1 2",
                                    "TEXT \"Q\"\"1\" FILENUM 1 DESC \"Q\"\"1\" CALCEXP \"Q\"\"1\" AT 5 6",
                                    "DSIZE W",
                                }));
    EXPECT_EQ(stdv_menu_count(doc()), 1);
}

TEST_F(StdvConvertDocTest, MenuEntriesAndMenusAreDeletedWithRenumbering)
{
    menus_define();
    set("STDV.M2.NVVAR", 3.0f);
    // Entry 1 of 3 goes: the others move down, the visible count drops.
    ASSERT_EQ(stdv_entry_delete(doc(), 2, 1), 1);
    // Entries 2 and 3 have moved to 1 and 2, so C$ is now the first and slot 3 is gone together
    // with A$.
    EXPECT_EQ(stdv_menu_nvar(doc(), 2), 2);
    EXPECT_EQ(stdv_menu_nvisible(doc(), 2), 2);
    char name[2001];
    ASSERT_EQ(stdv_item_value(doc(), 2, 1, name), 1);
    EXPECT_STREQ(name, "C$");
    EXPECT_FALSE(var_exists(doc(), "A$"));
    EXPECT_FALSE(var_exists(doc(), "STDV.M2.V3."));
    EXPECT_EQ(stdv_entry_delete(doc(), 2, 3), 0);
    // Deleting menu 1 moves menu 2 down.
    ASSERT_EQ(stdv_menu_delete(doc(), 1), 1);
    EXPECT_EQ(stdv_menu_count(doc()), 1);
    EXPECT_FALSE(var_exists(doc(), "W"));
    // The parameter menu now answers as menu 1: kind 5 with the two entries left after the
    // deletion above.
    EXPECT_EQ(stdv_menu_kind(doc(), 1), 5);
    EXPECT_EQ(stdv_menu_nvar(doc(), 1), 2);
    EXPECT_FALSE(var_exists(doc(), "STDV.M2."));
    EXPECT_EQ(stdv_menu_delete(doc(), 2), 0);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
