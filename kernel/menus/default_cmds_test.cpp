// DEFAULT, LDEfault, RECORD, DV and COLORTABle run as command lines against
// a document's variables; DV's patterns are checked against fnmatch(3).

#include "kernel/menus/default_cmds.h"

#include <fnmatch.h>

#include <fstream>
#include <random>
#include <set>

#include "kernel/core/parser_numbers.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/model/var_access.h"

namespace {

// Runs the five commands on the fixture's document and checks their codes, the variables they
// leave and their printed lists. Most tests go through run, which executes a whole command line;
// DV goes through dv, which fills the command by hand so that its warning can still be read. The
// DEFAULT tests first build their input with defaults_table and, for conflicts, definition, then
// read the results back from the record RES.
class DefaultCmds : public MenuFixture {
protected:
    std::string run(const std::string& text) { return command_line_code(text.c_str()); }
    // DV with one pattern, its warning kept (a command line reports it and
    // clears it).
    std::string dv(const char* pattern)
    {
        command(cmdno::C_DV);
        give_text(kwno::K_POSITIONAL, pattern);
        msgcode_clear();
        dv_cmd();
        std::string c = code();
        msgcode_clear();
        // A blank code is six spaces; it becomes an empty string so that results of dv compare
        // like those of run.
        return c == "      " ? std::string() : c;
    }
    float real(const char* name)
    {
        // No test expects -12345, so a read that stores nothing cannot pass for a result.
        float v = -12345.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        char buf[4097];
        var_get_string(doc_, name, buf);
        return buf;
    }
    // A defaults table with one node holding the field's record and data text.
    void defaults_table(const char* field, const char* data)
    {
        var_define(doc_, "&DEF.");
        var_define(doc_, "&DEF.DFLT.");
        var_set_real(doc_, "&DEF.DFLT.NUMNOD", 1);
        var_define(doc_, "&DEF.DFLT.R1.");
        var_set_real(doc_, "&DEF.DFLT.R1.NUMREC", 2);
        var_define(doc_, "&DEF.DFLT.R1.N1.");
        // The first record names another field, so a lookup has to go on to the second record to
        // find the wanted one.
        var_set_string(doc_, "&DEF.DFLT.R1.N1.TER$", "OTHER");
        var_define(doc_, "&DEF.DFLT.R1.N2.");
        var_set_string(doc_, "&DEF.DFLT.R1.N2.TER$", field);
        var_define(doc_, "&DEF.DFLT.R1.N2.ZDATA.");
        var_set_string(doc_, "&DEF.DFLT.R1.N2.ZDATA.REC1$", data);
        var_define(doc_, "RES.");
        // ASSERT_TRUE needs a function returning void, and a failure here leaves this helper only,
        // not the test that called it.
        ASSERT_TRUE(msgcode_ok()) << code();
    }
    void definition(int d, const char* field, const char* form, float value)
    {
        var_define(doc_, "DEF.");
        // Each call overwrites the count with its own number, so definitions have to be added in
        // rising order from 1, the last call leaving the right total.
        var_set_real(doc_, "DEF.ND", static_cast<float>(d));
        std::string base = "DEF.D" + std::to_string(d) + ".";
        var_define(doc_, base.c_str());
        var_set_string(doc_, (base + "NAME$").c_str(), field);
        var_set_string(doc_, (base + "FORM$").c_str(), form);
        var_set_real(doc_, (base + "VALUE").c_str(), value);
    }
};

TEST_F(DefaultCmds, FieldDefinedTwiceIsAConflict)
{
    defaults_table("FLAP", "C 3");
    definition(1, "FLAP", "C", 10);
    definition(2, "OTHER", "C", 7);
    definition(3, "FLAP", "C", 12);
    ASSERT_EQ(run("DEFAULT \"FLAP\" VARiable RES."), "");
    EXPECT_EQ(real("RES.CNFLCT"), 1.0f);
    // FLAP stands in definitions 1 and 3, so two are counted, and P1 and P2 hold the definition
    // numbers 1 and 3 rather than positions among the matches.
    EXPECT_EQ(real("RES.NS"), 2.0f);
    EXPECT_EQ(real("RES.P1"), 1.0f);
    EXPECT_EQ(real("RES.P2"), 3.0f);
}

TEST_F(DefaultCmds, DataTextGivesTheValue)
{
    struct Case {
        const char* data;
        float rndtyp;
        float unit;
        float value;
    };
    // No definitions exist here, so the value comes from the data text alone. A dash as the bound
    // that &RNDTYP selects gives -9999999 for the low side and 9999999 for the high side. Units
    // convert through millimetres: 25.4 mm divided by a unit of 25.4 is 1, and 2 inches times 25.4
    // is 50.8.
    const Case cases[] = {
        {"N - 5 3", 1, 1.0f, -9999999.0f},   // open low bound
        {"N 1 - 3", 2, 1.0f, 9999999.0f},    // open high bound
        {"M 0 50 25.4", 0, 25.4f, 1.0f},     // millimetres in an inch document
        {"I 0 50 2", 0, 1.0f, 50.8f},        // inches in a metric document
        {"C 7.5", 0, 1.0f, 7.5f},
    };
    for (const Case& c : cases) {
        defaults_table("GAP", c.data);
        doc_->unit = c.unit;
        var_set_real(doc_, "&RNDTYP", c.rndtyp);
        ASSERT_EQ(run("DEFAULT \"GAP\" VARiable RES."), "") << c.data;
        EXPECT_EQ(real("RES.CNFLCT"), 0.0f) << c.data;
        // Both open bounds lie below 2^24 in size and are exact in a float, so the tolerance only
        // has to cover rounding in the unit conversion.
        EXPECT_NEAR(real("RES.VALUE"), c.value, 1e-4f) << c.data;
    }
}

TEST_F(DefaultCmds, MissingFieldOrShortTextOrBadRoundType)
{
    defaults_table("GAP", "N 1 2");
    EXPECT_EQ(run("DEFAULT \"NONE\" VARiable RES."), "DEFNOT");
    EXPECT_EQ(run("DEFAULT \"GAP\" VARiable RES."), "UIDMIS");  // no fourth token
    // The data text is still one token short, yet the expected code changes from UIDMIS to UIDVAL:
    // the round type is judged before the missing token.
    var_set_real(doc_, "&RNDTYP", 3);
    EXPECT_EQ(run("DEFAULT \"GAP\" VARiable RES."), "UIDVAL");
}

TEST_F(DefaultCmds, LdefaultSetsOneAndListsBoth)
{
    doc_->line_type = 1;
    doc_->line_pointage = 2;
    ASSERT_EQ(run("LDEfault POIntage 3"), "");
    EXPECT_EQ(doc_->line_type, 1);
    EXPECT_EQ(doc_->line_pointage, 3);
    console_output();
    ASSERT_EQ(run("LDEfault"), "");
    EXPECT_NE(console_output().find("  Current defaults:\n    Type    = 1\n    Pointage= 3\n"), std::string::npos);
}

TEST_F(DefaultCmds, RecordSetsAndLists)
{
    console_output();
    ASSERT_EQ(run("RECORD"), "");
    EXPECT_NE(console_output().find("No current record."), std::string::npos);
    var_define(doc_, "A.");
    var_define(doc_, "B.");
    ASSERT_EQ(run("RECORD A. B."), "");
    // The names are kept on level 0, so they outlast the command line and the next RECORD can list
    // them.
    EXPECT_EQ(zstate->levels[0].record_count, 2);
    ASSERT_EQ(run("RECORD"), "");
    EXPECT_NE(console_output().find("Current records: A. B."), std::string::npos);
}

TEST_F(DefaultCmds, ColortableSkipsEmptyLines)
{
    std::string path = temp_path("ctab");
    std::ofstream(path) << "first\n\nthird\n";
    var_define(doc_, "C.");
    ASSERT_EQ(run("COLORTABL \"" + path + "\" VARiable C."), "");
    EXPECT_EQ(text("C.L1$"), "first");
    // Numbers count the kept lines, not the lines of the file: the third line becomes L2 because
    // the empty one takes no number.
    EXPECT_EQ(text("C.L2$"), "third");
    EXPECT_EQ(real("C.NRECS"), 2.0f);
    EXPECT_EQ(run("COLORTABL \"" + path + "\""), "UIDMIS");
    std::remove(path.c_str());
}

TEST_F(DefaultCmds, DvPatternMatchingNothingWarns)
{
    var_set_real(doc_, "KEEP", 1);
    EXPECT_EQ(dv("ZZ="), "WIVSEL");
    EXPECT_EQ(real("KEEP"), 1.0f);
    // The wildcard covers the two letters between K and P.
    EXPECT_EQ(dv("K=P"), "");
    EXPECT_FALSE(var_exists(doc_, "KEEP"));
}

// Random names and patterns: DV deletes exactly the names fnmatch(3) matches
// with "=" read as "*". A character after "=" is looked for literally, so
// "=" is never followed by "=" or "?" here, where the two would differ.
TEST_F(DefaultCmds, DvAgreesWithFnmatch)
{
    // A fixed seed gives the same names and patterns on each run, so a failure can be repeated.
    std::mt19937 rng(51);
    const char letters[] = "ABC";
    for (int round = 0; round < 40; ++round) {
        std::set<std::string> names;
        // The set drops duplicates, so the loop draws until twelve names differ; one to four
        // letters out of three allow 120 names, which is plenty.
        while (names.size() < 12) {
            std::string n;
            int len = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < len; ++i)
                n += letters[rng() % 3];
            names.insert(n);
        }
        for (const std::string& n : names)
            var_set_real(doc_, n.c_str(), 1);
        std::string pat;
        int len = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < len; ++i) {
            // Values 0 to 2 give a letter, 3 the run wildcard and 4 the single-character one;
            // after a run wildcard, 3 and 4 are drawn again as letters.
            int r = static_cast<int>(rng() % 5);
            const bool after_wildcard = !pat.empty() && pat.back() == '=';
            if (after_wildcard && r >= 3)
                r = static_cast<int>(rng() % 3);
            pat += r < 3 ? letters[r] : r == 3 ? '=' : '?';
        }
        // A pattern of letters alone gets a wildcard at its end, so AB becomes AB=. Its last
        // character is then a letter, which keeps two run wildcards from meeting.
        if (pat.find_first_of("=?") == std::string::npos)
            pat += '=';
        std::string glob = pat;
        for (char& c : glob)
            if (c == '=')
                c = '*';
        std::string got = dv(pat.c_str());
        int deleted = 0;
        for (const std::string& n : names) {
            bool gone = !var_exists(doc_, n.c_str());
            bool want = fnmatch(glob.c_str(), n.c_str(), 0) == 0;
            EXPECT_EQ(gone, want) << pat << " " << n;
            deleted += gone ? 1 : 0;
            // Survivors are removed by name so that the next round starts without them and its
            // count of deletions stays right.
            if (!gone)
                var_delete(doc_, n.c_str());
        }
        EXPECT_EQ(got, deleted == 0 ? "WIVSEL" : "") << pat;
    }
}

}  // namespace
