// Tests of READTABLE: menus and cascades, data blocks padded to NXDATA,
// definitions by form letter, and the early ends of a table.

#include "kernel/menus/menu_table.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/channels.h"

namespace {

// Runs READTABLE on small text tables and checks the record variables it builds under T., the
// message code and the exit text. A test defines T. and sets T.NAME$, then calls read, which
// writes the table to a temporary file, binds it to channel 1 and runs the command; the small
// getters fetch results from the fixture's document and interpreter state. Channel 1 and path_
// serve one table at a time, so a test that reads several closes the channel and removes the file
// between them, and TearDown does the same for the last one.
class MenuTable : public MenuFixture {
protected:
    // Tests that loop close channel 1 themselves, so it is closed here just when still open. The
    // base TearDown comes last because it deletes the document and resets the interpreter state
    // the test worked on.
    void TearDown() override
    {
        if (zstate->channels[1].state != CHANNEL_CLOSED)
            output_channel_close(1);
        std::remove(path_.c_str());
        MenuFixture::TearDown();
    }

    // Writes the table, opens it on channel 1 and runs READTABLE VARiable T.
    void read(const std::string& table)
    {
        // mkstemp has already created the file when temp_path returns. The stream on the next line
        // is a temporary, so the table is flushed and closed before the channel opens the file.
        path_ = temp_path("table");
        std::ofstream(path_) << table;
        iostat* s = nullptr;
        newiostat(&s);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path_.c_str(), 1, s, status);
        openio(1, 0, 0, 0, s, status);
        zstate->channels[1].handle = s;
        zstate->channels[1].state = CHANNEL_READING;
        // command sets stmt_name_count to 0, so it has to run before the variable name is stored.
        // Names are counted from 1, hence the slot stmt_names[1] for a single name.
        command(cmdno::C_READTABLE);
        zvarname name{};
        varname_parse_member("T.", &name);
        zstate->stmt_names[1] = name;
        zstate->stmt_name_count = 1;
        msgcode_clear();
        readtable_cmd();
    }
    float real(const char* name)
    {
        // A read that stores nothing leaves -12345, which no test expects, so a missing variable
        // fails the comparison.
        float v = -12345;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        // The buffer starts zero-filled, so a read that stores nothing looks like an empty text.
        // Where the difference matters a test asks var_exists as well.
        char buf[4097] = {};
        var_get_string(doc_, name, buf);
        return buf;
    }
    // The exit text starts at index 1 of its array, and its length does not count the unused first
    // place.
    std::string exit_text() { return std::string(zstate->exit_text.data() + 1, zstate->exit_text_len); }
    std::string path_;
};

// The blank line inside the block counts as data, so NDAT is 2, while NXDATA 5 still makes REC1$
// to REC5$ and no REC6$. An entry that leads to no other menu has NXT -1, and one without a help
// word gets an empty HLP$.
TEST_F(MenuTable, OneMenuWithDataPaddedToNxdata)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Main menu");
    var_set_real(doc_, "T.NXDATA", 5);
    read("Menu: Main_menu\n"
         "box Plain_box Draws_a_box\n"
         "first data line\n"
         "\n"
         "-\n"
         "lid Lid\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(real("T.NUMNOD"), 1);
    EXPECT_EQ(real("T.R1.NUMREC"), 2);
    EXPECT_EQ(text("T.R1.TITLE$"), "Main menu");
    EXPECT_EQ(text("T.R1.N1.DES$"), "Plain box");
    EXPECT_EQ(text("T.R1.N1.HLP$"), "Draws a box");
    EXPECT_EQ(text("T.R1.N1.TER$"), "box");
    EXPECT_EQ(real("T.R1.N1.NXT"), -1);
    EXPECT_EQ(real("T.R1.N1.ZDATA.NDAT"), 2);
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC1$"), "first data line");
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC2$"), "");
    EXPECT_TRUE(var_exists(doc_, "T.R1.N1.ZDATA.REC5$"));
    EXPECT_FALSE(var_exists(doc_, "T.R1.N1.ZDATA.REC6$"));
    EXPECT_EQ(text("T.R1.N2.HLP$"), "");
}

// The cascade line "^ Sub_one help" leads to the header "Menu: Sub_one", which becomes menu 2 with
// PREV 1; a cascade has no closing "-" line. In "Count I - 10 3" the words are minimum, maximum
// and value, and "-" leaves the minimum at -9999999. Definitions follow the entry "end" at once,
// so its NDAT is 0.
TEST_F(MenuTable, CascadeMatchesUnderscoredHeaderAndDefinitionsByForm)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Top");
    read("Menu: Top\n"
         "^ Sub_one help\n"
         "-----\n"
         "Menu: Sub_one\n"
         "end End\n"
         "Definitions\n"
         "Width R 12.5\n"
         "Count I - 10 3\n"
         "Pic P file.bmp\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(real("T.NUMNOD"), 2);
    EXPECT_EQ(real("T.R1.N1.NXT"), 2);
    EXPECT_EQ(text("T.R1.N1.TER$"), "^");
    EXPECT_EQ(text("T.R2.TITLE$"), "Sub one");
    EXPECT_EQ(real("T.R2.PREV"), 1);
    EXPECT_EQ(real("T.R2.NUMREC"), 1);
    EXPECT_EQ(real("T.R2.N1.ZDATA.NDAT"), 0);
    EXPECT_EQ(real("T.R2.N1.DEF.NDEFS"), 3);
    EXPECT_EQ(real("T.R2.N1.DEF.D1.VALUE"), 12.5f);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.MIN"), -9999999.0f);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.MAX"), 10);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.VALUE"), 3);
    EXPECT_EQ(text("T.R2.N1.DEF.D3.FILE$"), "file.bmp");
}

// Random tables: each is written from a structure of menus, entries, data
// lines and definitions, and the variables READTABLE makes are checked
// against that structure.
TEST_F(MenuTable, RandomTablesGiveTheVariablesOfTheirStructure)
{
    struct Def {
        std::string name, form;
        std::vector<std::string> words;
    };
    // next is the number of the menu a cascade opens, counted from 1 as in T.R1, and stays -1 for
    // other entries, which is also the value expected in NXT. defs is kept apart from def because
    // a definitions line with nothing under it must still give NDEFS 0.
    struct Entry {
        bool cascade = false;
        int next = -1;
        std::string term, des, help;
        std::vector<std::string> data;
        bool defs = false;
        std::vector<Def> def;
    };
    struct Menu {
        std::string title;  // as written in the header (underscores kept)
        std::vector<Entry> entries;
    };
    // Words of a table carry underscores for blanks, so expected titles, names, descriptions and
    // help texts go through this before the comparison. Data lines, forms and file names are
    // compared as written.
    auto blanks = [](std::string t) {
        for (char& c : t)
            if (c == '_')
                c = ' ';
        return t;
    };
    // The seed is fixed, so a failing round number names the same table on the next run.
    std::mt19937 rng(51);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Each generated word starts with the letter passed in, so a data line or definition name
    // cannot be mistaken for a "-" line, a definitions line or a menu header.
    auto word = [&](const char* prefix) { return prefix + std::to_string(pick(1000)) + (pick(3) == 0 ? "_x" : ""); };
    var_define(doc_, "T.");
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("table " + std::to_string(round));
        // The whole tree is deleted first, so that variables left by the round before cannot
        // satisfy a check. This takes NAME$ and NXDATA with it, and both are set again.
        var_delete(doc_, "T.");
        var_define(doc_, "T.");
        var_set_string(doc_, "T.NAME$", "Main menu");
        const int nx = pick(4);
        var_set_real(doc_, "T.NXDATA", static_cast<float>(nx));
        std::vector<Menu> menus(1);
        menus[0].title = "Main_menu";
        // menus grows while this loop runs, so each submenu gets its entries in a later pass.
        // push_back may move the vector, which is why the entry is built in a local and menus[m]
        // is indexed anew afterwards.
        for (size_t m = 0; m < menus.size(); ++m) {
            const int n = 1 + pick(4);
            for (int e = 0; e < n; ++e) {
                Entry en;
                en.des = word("d");
                en.help = pick(4) == 0 ? "" : word("h");
                // At most six menus are made, which ends the outer loop. With one menu in the
                // list, next becomes 2 and the submenu pushed below takes index 1, checked later
                // as T.R2. The number in the title "Sub_2" keeps titles distinct.
                if (menus.size() < 6 && pick(3) == 0) {
                    en.cascade = true;
                    en.next = static_cast<int>(menus.size()) + 1;
                    en.des = "Sub_" + std::to_string(en.next);
                    Menu sub;
                    sub.title = en.des;
                    menus.push_back(sub);
                } else {
                    en.term = word("t");
                    // The count runs from 0 to nx + 1, so blocks shorter than NXDATA, equal to it
                    // and one line longer all occur.
                    const int lines = pick(nx + 2);
                    for (int i = 0; i < lines; ++i)
                        en.data.push_back(pick(5) == 0 ? "" : word("w") + " " + word("v") + " 3");
                    en.defs = pick(2) == 0;
                    const int nd = en.defs ? pick(4) : 0;
                    for (int k = 0; k < nd; ++k) {
                        Def d;
                        d.name = word("n");
                        // One of eleven form letters, half the time followed by "x": the first
                        // letter picks the variables that are checked, while FORM$ has to keep the
                        // whole word.
                        d.form = std::string(1, "CRIMNWXYZPF"[pick(11)]) + (pick(2) ? "x" : "");
                        // These forms take minimum, maximum and value in that order, and "-" may
                        // replace either limit but not the value. Forms C and R are written with
                        // three words too, of which the first is checked.
                        const bool limits = std::string("IMNWXYZ").find(d.form[0]) != std::string::npos;
                        for (int i = 0; i < 3; ++i)
                            d.words.push_back(limits && i < 2 && pick(4) == 0 ? "-" : std::to_string(pick(200)) + ".5");
                        if (d.form[0] == 'P' || d.form[0] == 'F')
                            d.words = {word("f") + ".bmp"};
                        en.def.push_back(d);
                    }
                }
                menus[m].entries.push_back(en);
            }
        }
        std::ostringstream out;
        for (const Menu& menu : menus) {
            out << "Menu: " << menu.title << "\n";
            for (const Entry& e : menu.entries) {
                out << (e.cascade ? "^" : e.term) << " " << e.des << " " << e.help << "\n";
                // A cascade is its single line: data, definitions and the closing "-" line belong
                // to the other entries.
                if (e.cascade)
                    continue;
                for (const std::string& l : e.data)
                    out << l << "\n";
                if (e.defs) {
                    out << (pick(2) ? "Def" : "Definitions") << "\n";
                    for (const Def& d : e.def) {
                        out << d.name << " " << d.form;
                        for (const std::string& w : d.words)
                            out << " " << w;
                        out << "\n";
                    }
                }
                // Both "-" and "--" must end an entry, while "-----" ends the menu.
                out << (pick(2) ? "-" : "--") << "\n";
            }
            out << "-----\n";
        }
        read(out.str());
        expect_code(nullptr);
        ASSERT_EQ(real("T.NUMNOD"), static_cast<float>(menus.size()));
        for (size_t m = 0; m < menus.size(); ++m) {
            const std::string r = "T.R" + std::to_string(m + 1) + ".";
            EXPECT_EQ(real((r + "NUMREC").c_str()), static_cast<float>(menus[m].entries.size()));
            EXPECT_EQ(text((r + "TITLE$").c_str()), m == 0 ? "Main menu" : blanks(menus[m].title));
            for (size_t i = 0; i < menus[m].entries.size(); ++i) {
                const Entry& e = menus[m].entries[i];
                const std::string n = r + "N" + std::to_string(i + 1) + ".";
                EXPECT_EQ(text((n + "DES$").c_str()), blanks(e.des));
                EXPECT_EQ(text((n + "HLP$").c_str()), blanks(e.help));
                EXPECT_EQ(real((n + "NXT").c_str()), static_cast<float>(e.next));
                EXPECT_EQ(text((n + "TER$").c_str()), e.cascade ? "^" : blanks(e.term));
                if (e.cascade) {
                    EXPECT_EQ(real(("T.R" + std::to_string(e.next) + ".PREV").c_str()), static_cast<float>(m + 1));
                    continue;
                }
                EXPECT_EQ(real((n + "ZDATA.NDAT").c_str()), static_cast<float>(e.data.size()));
                // Padding never shortens a block: 3 lines with NXDATA 2 give 3 records, and 1 line
                // with NXDATA 3 gives 3 records of which the last two are empty.
                const size_t recs = std::max(e.data.size(), static_cast<size_t>(nx));
                for (size_t k = 0; k < recs; ++k)
                    EXPECT_EQ(text((n + "ZDATA.REC" + std::to_string(k + 1) + "$").c_str()),
                              k < e.data.size() ? e.data[k] : "");
                if (!e.defs)
                    continue;
                EXPECT_EQ(real((n + "DEF.NDEFS").c_str()), static_cast<float>(e.def.size()));
                for (size_t k = 0; k < e.def.size(); ++k) {
                    const Def& d = e.def[k];
                    const std::string dn = n + "DEF.D" + std::to_string(k + 1) + ".";
                    EXPECT_EQ(text((dn + "NAME$").c_str()), blanks(d.name));
                    EXPECT_EQ(text((dn + "FORM$").c_str()), d.form);
                    // The second argument is the value expected where the table has "-". Generated
                    // numbers end in .5, which a float holds exactly, so EXPECT_EQ needs no
                    // tolerance.
                    auto num = [&](size_t i, float none) {
                        return d.words[i] == "-" ? none : std::stof(d.words[i]);
                    };
                    switch (d.form[0]) {
                    case 'C':
                    case 'R':
                        EXPECT_EQ(real((dn + "VALUE").c_str()), num(0, 0));
                        break;
                    case 'P':
                    case 'F':
                        EXPECT_EQ(text((dn + "FILE$").c_str()), d.words[0]);
                        break;
                    default:
                        EXPECT_EQ(real((dn + "MIN").c_str()), num(0, -9999999.0f));
                        EXPECT_EQ(real((dn + "MAX").c_str()), num(1, 9999999.0f));
                        EXPECT_EQ(real((dn + "VALUE").c_str()), num(2, 0));
                    }
                }
            }
        }
        // The next read overwrites path_ and opens channel 1 again, so the file and channel of
        // this round are released first.
        output_channel_close(1);
        std::remove(path_.c_str());
        msgcode_clear();
        // Stops at the first wrong table, so its trace is not buried under failures of later
        // rounds.
        if (HasFailure())
            break;
    }
}

// Variables made before a failure stay defined and T. is not deleted between cases, so just the
// code and exit text are compared. In the last case a well-formed menu is present, but its title
// is not the wanted "Top", and the search runs to the end of the file.
TEST_F(MenuTable, EarlyEndsAndWrongHeaders)
{
    struct Case {
        const char* table;
        const char* exit;
    };
    const Case cases[] = {
        // End of file inside a data block ends it; the menu then lacks its closing line.
        {"Menu: Top\nx X\nline\n", "Unexpected eof reading menu entries 1"},
        // "Menu" alone is no header.
        {"Menu Top\n", "Unexpected eof looking for menu header 1"},
        {"Menu: Other\n-----\n", "End of file looking for menu 1"},
    };
    var_define(doc_, "T.");
    for (const Case& c : cases) {
        var_set_string(doc_, "T.NAME$", "Top");
        read(c.table);
        expect_code("ZMEXIT");
        EXPECT_EQ(exit_text(), c.exit);
        output_channel_close(1);
        std::remove(path_.c_str());
        msgcode_clear();
    }
}

// The command is set up by hand because read would open channel 1.
TEST_F(MenuTable, RefusesWithoutAnInputChannel)
{
    command(cmdno::C_READTABLE);
    zvarname name{};
    varname_parse_member("T.", &name);
    zstate->stmt_names[1] = name;
    zstate->stmt_name_count = 1;
    msgcode_clear();
    readtable_cmd();
    expect_code("UFROPN");
}

}  // namespace

namespace {

// The entry line has 172 characters and 46 words, past both limits of a line. The 200-character
// data line must give one record of 132 characters, and "second" must be the next record: the
// cut-off rest is dropped, not read as a line of its own, which NDAT 2 confirms.
TEST_F(MenuTable, LongLinesAreCutAndTheLineAfterStillReads)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Top");
    std::string many;
    for (int i = 0; i < 45; ++i)
        many += "w" + std::to_string(i) + " ";
    read("Menu: Top\n"
         "x " + many + "\n" +
         std::string(200, 'a') + "\n"
         "second\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(text("T.R1.N1.DES$"), "w0");
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC1$"), std::string(132, 'a'));
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC2$"), "second");
    EXPECT_EQ(real("T.R1.N1.ZDATA.NDAT"), 2);
}

}  // namespace
