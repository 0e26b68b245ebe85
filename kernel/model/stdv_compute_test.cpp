// Tests of the evaluations of the standard-variable menus run in the started
// kernel: formulas with rounding, text formulas, formulas that run commands
// (refused when they would touch files), radio defaults, and the deletions
// that must change nothing when a later entry is missing.

#include "kernel/model/stdv_menus.h"

#include <string>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/runtime/messages.h"
#include <cstdio>

namespace {

// The tests build standard-variable menus by hand from STDV. variables and then run the compute,
// radio, form and delete calls on them. The helpers define the records first and fill in their
// members afterwards, and the calls under test find a menu or entry by its number. Results are
// read back from the variable store. Each test ends by checking that the message code is blank, so
// a formula that fails must report through its return value and message text alone.
class StdvComputeTest : public CommandDocTest {
protected:
    // An ASSERT in a helper leaves only the helper, so after a failed store the test itself still
    // runs on.
    void set(const char* name, float v) { ASSERT_EQ(var_set_real(doc_, name, v), 1) << name; }
    void set(const char* name, const char* t) { ASSERT_EQ(var_set_string(doc_, name, t), 1) << name; }
    // Names ending in a dot, such as STDV.M1., are records; they are defined here before their
    // members get values.
    void record(const char* name) { ASSERT_GE(var_define(doc_, name), 1) << name; }
    // Menu 1 with one entry per (variable, formula).
    void menu(const std::vector<std::pair<const char*, const char*>>& entries)
    {
        record("STDV.");
        set("STDV.NMEN", 1.0f);
        record("STDV.M1.");
        set("STDV.M1.NVAR", static_cast<float>(entries.size()));
        int k = 0;
        // Entries are numbered from 1 in list order, so the third pair becomes STDV.M1.V3. A null
        // formula leaves FORM$ undefined, which differs from an empty formula text.
        for (const auto& e : entries) {
            std::string v = "STDV.M1.V" + std::to_string(++k) + ".";
            record(v.c_str());
            set((v + "VAR$").c_str(), e.first);
            if (e.second != nullptr)
                set((v + "FORM$").c_str(), e.second);
        }
    }
    std::string text(const char* name)
    {
        // The buffer starts zeroed, so a read that writes nothing gives an empty string.
        char t[4097] = {0};
        var_get_string(doc_, name, t);
        return t;
    }
};

TEST_F(StdvComputeTest, FormulasComputeTheirVariables)
{
    set("A", 7.0f);
    // The lower-case "a*2" checks that formulas find A whatever the case, and "1+" is an
    // incomplete expression that has to fail. The two entries without a formula must still
    // compute, to 0 for a number and to empty text for a text.
    menu({{"B", "A+1"}, {"C", "a*2"}, {"E", nullptr}, {"T$", "'XY'"}, {"U$", nullptr}, {"F", "1+"}, {"G", "A+1"},
          {"H", "A*2"}});
    set("STDV.M1.V7.ROUND", 2.0f);
    set("STDV.M1.V7.ROUND$", "5");
    set("STDV.M1.V8.ROUND", 3.0f);
    set("STDV.M1.V8.ROUND$", "5");
    set("STDV.M1.V4.TYPE", 0.0f);   // the "$" makes it a text entry
    set("STDV.M1.V5.TYPE", 4.0f);
    // Entry 6 is left out of this loop because its formula cannot be evaluated; it is checked at
    // the end.
    for (int k = 1; k <= 5; ++k) {
        char why[100] = "";
        EXPECT_EQ(stdv_var_compute(doc_, 1, k, why), 1) << k << " " << why;
    }
    EXPECT_EQ(real("B"), 8.0f);
    EXPECT_EQ(real("C"), 14.0f);
    EXPECT_EQ(real("E"), 0.0f);
    EXPECT_EQ(text("T$"), "XY");
    // A rounding mode wraps the formula: mode 2 into ROUNDUP, mode 3 into
    // ROUNDDOWN, with the step of the entry.
    const struct {
        float a;
        float up;    // ROUNDUP(A+1,5)
        float down;  // ROUNDDOWN(A*2,5)
    } rounding[] = {{7.0f, 10.0f, 10.0f}, {9.0f, 10.0f, 15.0f}, {-3.0f, 0.0f, -10.0f}, {4.25f, 10.0f, 5.0f}};
    // With A = 9, A+1 is 10 and already a multiple of 5, so it stays, while A*2 = 18 drops to 15.
    // With A = -3 the values -2 and -6 become 0 and -10, so up and down follow the number line and
    // not the distance from zero.
    for (const auto& r : rounding) {
        set("A", r.a);
        for (int k = 7; k <= 8; ++k) {
            char why[100] = "";
            EXPECT_EQ(stdv_var_compute(doc_, 1, k, why), 1) << r.a << " " << k << " " << why;
        }
        EXPECT_FLOAT_EQ(real("G"), r.up) << r.a;
        EXPECT_FLOAT_EQ(real("H"), r.down) << r.a;
    }
    EXPECT_EQ(text("U$"), "");
    char message[100];
    EXPECT_EQ(stdv_var_compute(doc_, 1, 6, message), 0);
    EXPECT_NE(message[0], '\0');
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvComputeTest, AnExeFormulaRunsInReplayModeAndTouchesNoFile)
{
    // The formula names a program to run and passes &VALUE as the place for the result.
    menu({{"V", "exe myprog &VALUE"}});
    set("V", 3.0f);
    char message[100];
    EXPECT_EQ(stdv_var_compute(doc_, 1, 1, message), 0);
    EXPECT_NE(message[0], '\0');
    EXPECT_EQ(real("V"), 3.0f);
    // The refused run must leave nothing behind: V keeps its 3, &VALUE is not defined and replay
    // mode is off again.
    EXPECT_FALSE(var_exists(doc_, "&VALUE"));
    EXPECT_EQ(zstate->replay_mode, 0);
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvComputeTest, RadioGroupsAndTheirDefaults)
{
    record("STDV.");
    set("STDV.NMEN", 1.0f);
    record("STDV.M1.");
    set("STDV.M1.EXE$", "RADIO");
    set("STDV.M1.NRST", 3.0f);
    for (int k = 1; k <= 3; ++k)
        record(("STDV.M1.RAD" + std::to_string(k) + ".").c_str());
    set("STDV.M1.RAD1.CURR$", "r");
    set("STDV.M1.RAD1.DEF$", "0.8*2");
    set("STDV.M1.RAD1.RTL$", "Flap");
    set("STDV.M1.RAD1.NRIT", 2.0f);
    set("STDV.M1.RAD1.B1$", "In");
    set("STDV.M1.RAD1.B2$", "Out");
    set("STDV.M1.RAD2.CURR$", "S");
    set("STDV.M1.RAD2.DEF", 3.0f);
    set("STDV.M1.RAD3.CURR$", "T");
    set("STDV.M1.RAD3.DEF$", "1+");

    // Defaults are applied before the groups are read, so R and S exist by then and T does not.
    // That decides the return values of the reads below.
    EXPECT_EQ(stdv_radio_apply_default(doc_, 1, 1), 1);
    EXPECT_EQ(real("R"), 2.0f);   // 1.6 rounds to 2
    EXPECT_EQ(stdv_radio_apply_default(doc_, 1, 2), 1);
    EXPECT_EQ(real("S"), 3.0f);
    // The default "1+" cannot be evaluated, so the call gives 0 and must not define T.
    EXPECT_EQ(stdv_radio_apply_default(doc_, 1, 3), 0);
    EXPECT_FALSE(var_exists(doc_, "T"));

    zstdvradio r;
    // The read gives 2 for groups whose variable has a value, 1 for group 3, whose T is undefined,
    // and 0 for group 4, which does not exist.
    ASSERT_EQ(stdv_radio_read(doc_, 1, 1, &r), 2);
    EXPECT_STREQ(r.current_name, "R");
    EXPECT_EQ(r.current, 2);
    EXPECT_EQ(r.buttons, 2);
    EXPECT_STREQ(r.button[1], "Out");
    EXPECT_STREQ(r.title, "Flap");
    EXPECT_STREQ(r.def, "0.8*2");
    ASSERT_EQ(stdv_radio_read(doc_, 1, 2, &r), 2);
    // The numeric DEF of group 2 comes back as text.
    EXPECT_STREQ(r.def, "3");
    ASSERT_EQ(stdv_radio_read(doc_, 1, 3, &r), 1);
    EXPECT_EQ(stdv_radio_read(doc_, 1, 4, &r), 0);

    char t[2001];
    ASSERT_EQ(stdv_radio_default_set(doc_, 1, 2, "2"), 1);
    ASSERT_EQ(stdv_radio_default(doc_, 1, 2, t), 1);
    EXPECT_STREQ(t, "2");
    // This call gives the name as stored, "r", while the full read above gives it in upper case.
    ASSERT_EQ(stdv_radio_current(doc_, 1, 1, t), 1);
    EXPECT_STREQ(t, "r");
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvComputeTest, DeletionsChangeNothingWhenALaterEntryIsMissing)
{
    menu({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    set("A", 1.0f);
    // NVAR still says 3, so the menu now counts an entry that has no record.
    var_delete(doc_, "STDV.M1.V3.");
    EXPECT_EQ(stdv_entry_delete(doc_, 1, 1), 0);
    char t[2001];
    ASSERT_EQ(stdv_var_form(doc_, 1, 1, t), 1);
    EXPECT_STREQ(t, "1");
    EXPECT_TRUE(var_exists(doc_, "A"));
    EXPECT_EQ(real("STDV.M1.NVAR"), 3.0f);

    set("STDV.NMEN", 3.0f);
    // NMEN claims three menus but only menu 1 has a record, so deleting it has to fail before it
    // touches the menu or variable A.
    EXPECT_EQ(stdv_menu_delete(doc_, 1), 0);
    EXPECT_TRUE(var_exists(doc_, "A"));
    EXPECT_TRUE(var_exists(doc_, "STDV.M1."));
    EXPECT_EQ(real("STDV.NMEN"), 3.0f);

    ASSERT_EQ(stdv_var_form_set(doc_, 1, 2, "B+1"), 1);
    ASSERT_EQ(stdv_var_form(doc_, 1, 2, t), 1);
    EXPECT_STREQ(t, "B+1");
    EXPECT_EQ(code(), "      ");
}

}  // namespace
