// Tests of the standard-variable menus and of loading a variable group from a
// workspace file: the menus of a standard file are read through a copy of its
// "STDV." group, the real-valued entries of its plain and kind-4 menus named,
// and the copy removed again.

#include "kernel/model/stdv_menus.h"

#include <string>
#include <vector>

#include "kernel/files/files_test_fixture.h"
#include "kernel/files/var_save.h"
#include "kernel/model/var_groups.h"
#include "kernel/model/var_units.h"
#include "kernel/core/varname.h"
#include "kernel/model/var_store.h"

#include <cstring>

#include <cmath>

namespace {

// Fixture for tests that build variables in a document, write them to a workspace file and read
// them back through the loaders. set and record define the input, standard_define lays out a
// three-menu standard, and save_variables returns the path that the loading calls take.
class StdvTest : public WsFileTest {
protected:
    // A failed ASSERT in these void helpers leaves only the helper, so the calling test runs on;
    // the streamed name tells which variable failed.
    void set(const char* name, float v) { ASSERT_EQ(var_set_real(doc(), name, v), 1) << name; }
    // The overload is chosen by the value's type, so a number has to be written as a float: a
    // plain 0 converts equally well to float and to a null pointer, and the call would not
    // compile.
    void set(const char* name, const char* t) { ASSERT_EQ(var_set_string(doc(), name, t), 1) << name; }
    void record(const char* name) { ASSERT_GE(var_define(doc(), name), 1) << name; }

    // A standard with a plain menu (L, NAME$, W), a radio menu (R) and a
    // menu of kind 4 (D of type 2, H).
    void standard_define()
    {
        record("STDV.");
        set("STDV.NMEN", 3.0f);
        record("STDV.M1.");
        set("STDV.M1.TIT$", "Sizes");
        set("STDV.M1.NVAR", 3.0f);
        // The position in this array gives the entry number, so V1 names L, V2 names NAME$ and V3
        // names W. Only V3 gets a TYPE, which leaves V1 and V2 to show how an undefined type is
        // handled.
        const char* m1[] = {"L", "NAME$", "W"};
        for (int k = 1; k <= 3; ++k) {
            std::string v = "STDV.M1.V" + std::to_string(k) + ".";
            record(v.c_str());
            set((v + "VAR$").c_str(), m1[k - 1]);
        }
        set("STDV.M1.V3.TYPE", 0.0f);
        // "RADIO" in EXE$ makes this menu kind 2. NRST counts its radio groups and NVAR its
        // entries; no RAD record is defined here, so a test that needs radio groups adds them
        // itself.
        record("STDV.M2.");
        set("STDV.M2.EXE$", "RADIO");
        set("STDV.M2.NRST", 1.0f);
        set("STDV.M2.NVAR", 1.0f);
        record("STDV.M2.V1.");
        set("STDV.M2.V1.VAR$", "R");
        // The lower-case "getlwd sty" has to be recognised as kind 4 although it also contains
        // "sty". The second entry's name is lower-case too: the menu readers return "H", while a
        // plain group copy keeps "h".
        record("STDV.M3.");
        set("STDV.M3.EXE$", "getlwd sty");
        set("STDV.M3.NVAR", 2.0f);
        record("STDV.M3.V1.");
        set("STDV.M3.V1.VAR$", "D");
        set("STDV.M3.V1.TYPE", 2.0f);
        record("STDV.M3.V2.");
        set("STDV.M3.V2.VAR$", "h");
    }

    // Writes the document's variables as a workspace file.
    std::string save_variables(const char* name)
    {
        std::string p = path(name);
        // The variables are written first, then their part is marked, and the file is closed
        // before the path is returned, so a test can open it at once. Six blanks from code() mean
        // that no message code was left set.
        zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
        variables_write(doc(), ws, 0, nullptr);
        part_mark(nullptr, WSPART_VARIABLES, 1);
        wsfile_close(&ws);
        EXPECT_EQ(code(), "      ");
        return p;
    }
};

// Of the six entries, three remain, in menu and then entry order. NAME$ drops out as a text, R
// because its menu is a radio menu, and D because of its type 2; "h" comes back upper-cased.
TEST_F(StdvTest, RealEntriesOfAStandardFileAreNamed)
{
    standard_define();
    std::string p = save_variables("std.kvd");
    // The array needs all 100 slots whatever the file holds, because the function takes no size. A
    // 7-byte slot holds six characters and the closing zero.
    char names[STDV_NAMES_MAX][7];
    int n = stdv_file_real_variables(doc(), p.c_str(), names);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(names[0], "L");
    EXPECT_STREQ(names[1], "W");
    EXPECT_STREQ(names[2], "H");
    EXPECT_FALSE(var_exists(doc(), "STDVF."));
    EXPECT_EQ(code(), "      ");
    // A file that cannot be read names nothing.
    EXPECT_EQ(stdv_file_real_variables(doc(), path("none.kvd").c_str(), names), 0);
    EXPECT_EQ(code(), "      ");
}

// Pins the four results of var_group_load_file: 1 loaded, 2 the file cannot be read, 3 the file
// lacks the group, 0 a source name that is not a valid group name, such as "STDV" without its dot
// or "1A." with a leading digit.
TEST_F(StdvTest, GroupLoadResults)
{
    standard_define();
    set("OTHER", 7.0f);
    std::string p = save_variables("std.kvd");
    // The source prefix is replaced by the target's, so STDV.M1.NVAR in the file becomes
    // COPY.M1.NVAR. For a nested source the whole prefix goes: STDV.M2.NRST becomes COPY.NRST.
    ASSERT_EQ(var_group_load_file(doc(), p.c_str(), "STDV.", "COPY."), 1);
    float v = 0.0f;
    EXPECT_EQ(var_get_real(doc(), "COPY.M1.NVAR", &v), 1);
    EXPECT_EQ(v, 3.0f);
    // Loading again replaces the target's content.
    set("COPY.EXTRA", 1.0f);
    ASSERT_EQ(var_group_load_file(doc(), p.c_str(), "STDV.M2.", "COPY."), 1);
    EXPECT_FALSE(var_exists(doc(), "COPY.EXTRA"));
    EXPECT_EQ(var_get_real(doc(), "COPY.NRST", &v), 1);
    // Every top-level variable of the file.
    ASSERT_EQ(var_group_load_file(doc(), p.c_str(), "#W.", "ALL."), 1);
    EXPECT_EQ(var_get_real(doc(), "ALL.OTHER", &v), 1);
    EXPECT_EQ(v, 7.0f);

    // A code set beforehand has to survive all four failing loads: they report through their
    // result alone and neither clear nor replace a code the caller already had.
    msgcode_set("WEARLY");
    EXPECT_EQ(var_group_load_file(doc(), p.c_str(), "NONE.", "COPY."), 3);
    EXPECT_EQ(var_group_load_file(doc(), path("none.kvd").c_str(), "STDV.", "COPY."), 2);
    EXPECT_EQ(var_group_load_file(doc(), p.c_str(), "STDV", "COPY."), 0);
    EXPECT_EQ(var_group_load_file(doc(), p.c_str(), "1A.", "COPY."), 0);
    EXPECT_EQ(code(), "WEARLY");
    msgcode_clear();
}

TEST_F(StdvTest, RecordLoadGivesAPrivateCopyOfOneRecordOrOfTheTopLevel)
{
    record("GRP.");
    set("GRP.A", 2.0f);
    set("GRP.B$", "text");
    set("TOP", 5.0f);
    std::string p = save_variables("rec.kvd");
    // The record is deleted after saving, so whatever is found later must come from the file, and
    // the check that "GRP." does not exist shows that the load created no name for it.
    ASSERT_EQ(var_delete(doc(), "GRP."), 1);
    zvarname name{};
    varname_parse_member("GRP.", &name);
    const int32_t grp = name.keys[0];
    // Looks up one member in a loaded index: the text is packed into its integer key and searched
    // for. Slot 0 means not found, so the slot is reset before every search; otherwise the result
    // of the previous lookup could pass for a hit.
    auto member = [&](zvarindex* index, const char* part, zvarslot* slot) {
        int32_t key = 0;
        varname_part_pack_text(part, static_cast<int>(std::strlen(part)), &key);
        zvarindex* block = nullptr;
        int pos = 0;
        *slot = 0;
        varindex_search(key, index, &block, &pos, slot);
        return *slot != 0;
    };

    zvarindex* index = nullptr;
    var_record_load_file(doc(), grp, false, p.c_str(), &index);
    ASSERT_NE(index, nullptr);
    zvarslot slot = 0;
    ASSERT_TRUE(member(index, "A", &slot));
    EXPECT_EQ(var_slot_get(doc(), slot).real, 2.0f);
    ASSERT_TRUE(member(index, "B$", &slot));
    char text[TEXT_AREA_LEN + 1];
    // The string is compared by the returned length, so the test does not rely on a closing zero
    // in text.
    int len = 0;
    var_slot_get_string(doc(), slot, text, &len);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "text");
    EXPECT_FALSE(member(index, "TOP", &slot));
    // No name of the document holds the copy.
    EXPECT_FALSE(var_exists(doc(), "GRP."));
    // The caller owns the private copy and has to free it through the document whose slots it
    // uses, here before the same pointer receives the next load.
    varindex_free(doc(), false, &index);

    // Key 0: the top-level variables.
    var_record_load_file(doc(), 0, false, p.c_str(), &index);
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(member(index, "TOP", &slot));
    EXPECT_EQ(var_slot_get(doc(), slot).real, 5.0f);
    varindex_free(doc(), false, &index);
    EXPECT_EQ(code(), "      ");

    // A record the file does not hold, and a file that is not there.
    varname_parse_member("NONE.", &name);
    // Unlike var_group_load_file, this loader reports failure by a null index together with a
    // message code, which the caller has to clear before the next check.
    var_record_load_file(doc(), name.keys[0], false, p.c_str(), &index);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    var_record_load_file(doc(), grp, false, path("none.kvd").c_str(), &index);
    EXPECT_EQ(index, nullptr);
    EXPECT_NE(code(), "      ");
    msgcode_clear();
}

TEST_F(StdvTest, MenuKindsAndEntries)
{
    standard_define();
    // Menus 4 and 5 lie beyond NMEN, which stays 3. The kind is read from the menu's own record,
    // so they still have one, but stdv_menus_read does not list them.
    record("STDV.M4.");
    set("STDV.M4.NRST", 2.0f);                 // no EXE$: plain
    // An EXE$ that matches none of the special words, together with GTPRM 1, gives kind 5.
    record("STDV.M5.");
    set("STDV.M5.EXE$", "X");
    set("STDV.M5.GTPRM", 1.0f);
    const int kinds[] = {1, 2, 4, 1, 5};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(stdv_menu_kind(doc(), n), kinds[n - 1]) << n;

    // The record takes more than 10,000 bytes, with five texts of 2,001 each, so it is kept off
    // the stack. It is reused without clearing, so each read has to fill the fields checked after
    // it.
    static zstdvvar e;
    set("L", 12.5f);
    // Result 2 says that the current value of L was read as well. The entry defines neither type,
    // formula nor rounding, so the defaults show: kind 0, formula "0" and round mode 1. For a text
    // entry the default formula is empty instead.
    ASSERT_EQ(stdv_var_read(doc(), false, 1, 1, &e), 2);
    EXPECT_STREQ(e.name, "L");
    EXPECT_EQ(e.kind, 0);
    EXPECT_STREQ(e.formula, "0");
    EXPECT_EQ(e.round_mode, 1);
    EXPECT_EQ(e.value, 12.5f);
    // A name ending in "$" is a text whatever its type.
    set("STDV.M1.V2.TYPE", 0.0f);
    ASSERT_EQ(stdv_var_read(doc(), false, 1, 2, &e), 2);
    EXPECT_EQ(e.kind, 4);
    EXPECT_STREQ(e.formula, "");
    EXPECT_EQ(stdv_var_read(doc(), false, 1, 9, &e), 0);
    EXPECT_EQ(stdv_var_read(doc(), false, 3, 2, &e), 2);
    EXPECT_STREQ(e.name, "H");

    zstdvmenu menus[4];
    // There is room for four menus but NMEN is 3, so three are filled. NVVAR is undefined in menu
    // 1, so its visible count falls back to NVAR, 3.
    ASSERT_EQ(stdv_menus_read(doc(), nullptr, 4, menus), 3);
    EXPECT_STREQ(menus[0].title, "Sizes");
    EXPECT_EQ(menus[0].nvar, 3);
    EXPECT_EQ(menus[0].nvvar, 3);
    zstdvvalue values[2];
    // The menu has three entries, but the limit of 2 ends the list after NAME$.
    ASSERT_EQ(stdv_menu_values_read(doc(), false, 1, 2, values), 2);
    EXPECT_STREQ(values[0].name, "L");
    EXPECT_EQ(values[0].value, 12.5f);
    EXPECT_STREQ(values[1].name, "NAME$");
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvTest, DeletingAnEntryKeepsTheVisibleCountOfTheEntriesBeforeIt)
{
    struct Case {
        int entry;
        int nvar;
        int nvvar;
    };
    // Four entries, three visible.
    const Case cases[] = {{2, 3, 2}, {4, 3, 3}, {3, 3, 2}};
    for (const Case& c : cases) {
        // Each case starts from a fresh group, as the previous one left a shortened menu. The
        // result is not checked because on the first pass the test has not defined the group yet.
        var_delete(doc(), "STDV.");
        record("STDV.");
        set("STDV.NMEN", 1.0f);
        record("STDV.M1.");
        set("STDV.M1.NVAR", 4.0f);
        set("STDV.M1.NVVAR", 3.0f);
        const char* names[] = {"P", "Q", "R", "S"};
        for (int k = 1; k <= 4; ++k) {
            std::string v = "STDV.M1.V" + std::to_string(k) + ".";
            record(v.c_str());
            set((v + "VAR$").c_str(), names[k - 1]);
            set(names[k - 1], static_cast<float>(k));
        }
        ASSERT_EQ(stdv_entry_delete(doc(), 1, c.entry), 1) << c.entry;
        EXPECT_EQ(stdv_menu_nvar(doc(), 1), c.nvar) << c.entry;
        EXPECT_EQ(stdv_menu_nvisible(doc(), 1), c.nvvar) << c.entry;
        EXPECT_FALSE(var_exists(doc(), names[c.entry - 1])) << c.entry;
        // The last number is freed whichever entry was deleted, since the later ones are copied
        // down over the gap.
        EXPECT_FALSE(var_exists(doc(), "STDV.M1.V4.")) << c.entry;
        // The entries after it moved one number down, in order.
        std::vector<std::string> left;
        char name[2001];
        for (int k = 1; k <= 3; ++k) {
            ASSERT_EQ(stdv_item_value(doc(), 1, k, name), 1);
            left.push_back(name);
        }
        std::vector<std::string> expected = {"P", "Q", "R", "S"};
        // Deleting entry 2, for example, has to leave P, R, S under the numbers 1 to 3.
        expected.erase(expected.begin() + (c.entry - 1));
        EXPECT_EQ(left, expected) << c.entry;
        EXPECT_EQ(code(), "      ");
    }
    EXPECT_EQ(stdv_entry_delete(doc(), 1, 9), 0);
}

TEST_F(StdvTest, DeletingARadioGroupAndARadioMenu)
{
    standard_define();
    set("STDV.M2.NRST", 2.0f);
    record("STDV.M2.RAD1.");
    set("STDV.M2.RAD1.CURR$", "R1");
    record("STDV.M2.RAD2.");
    set("STDV.M2.RAD2.CURR$", "R2");
    set("R1", 1.0f);
    set("R2", 2.0f);
    char text[2001];
    // In a radio menu the entry number counts RAD groups, not V entries: group 2 is copied over
    // group 1, NRST drops from 2 to 1, and the variable named by the deleted group's CURR$, R1,
    // goes with it.
    ASSERT_EQ(stdv_entry_delete(doc(), 2, 1), 1);
    EXPECT_EQ(stdv_menu_nrst(doc(), 2), 1);
    ASSERT_EQ(stdv_item_value(doc(), 2, 1, text), 1);
    EXPECT_STREQ(text, "R2");
    EXPECT_FALSE(var_exists(doc(), "R1"));
    EXPECT_FALSE(var_exists(doc(), "STDV.M2.RAD2."));
    // The radio menu goes with the variables of its groups; menu 3 moves down.
    set("R", 1.0f);
    ASSERT_EQ(stdv_menu_delete(doc(), 2), 1);
    EXPECT_EQ(stdv_menu_count(doc()), 2);
    EXPECT_FALSE(var_exists(doc(), "R2"));
    // The former menu 3 is recognised under its new number by its kind, 4.
    EXPECT_EQ(stdv_menu_kind(doc(), 2), 4);
    EXPECT_FALSE(var_exists(doc(), "STDV.M3."));
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvTest, GroupsAreCopiedWithinADocument)
{
    standard_define();
    // Copying a group onto itself has to succeed and leave its members intact, although a copy
    // otherwise replaces the target's content.
    EXPECT_EQ(var_group_copy(doc(), "STDV.", "STDV."), 1);
    EXPECT_EQ(stdv_menu_nvar(doc(), 3), 2);
    ASSERT_EQ(var_group_copy(doc(), "STDV.M3.", "TTYPS."), 1);
    char text[2001];
    ASSERT_EQ(var_get_string(doc(), "TTYPS.V2.VAR$", text), 1);
    EXPECT_STREQ(text, "h");
    // The copy is its own: changing it leaves the source alone.
    set("TTYPS.V2.VAR$", "K");
    ASSERT_EQ(var_get_string(doc(), "STDV.M3.V2.VAR$", text), 1);
    EXPECT_STREQ(text, "h");
    // Copying over an existing group replaces its members.
    ASSERT_EQ(var_group_copy(doc(), "STDV.M2.", "TTYPS."), 1);
    EXPECT_FALSE(var_exists(doc(), "TTYPS.V2."));
    EXPECT_EQ(var_group_copy(doc(), "NOGRP.", "TTYPS."), 0);
    EXPECT_EQ(code(), "      ");
}

TEST_F(StdvTest, GroupsAreCopiedIntoTheWholeDocumentAndBetweenDocuments)
{
    standard_define();
    set("OTHER", 7.0f);
    const std::string p = save_variables("std.kvd");
    zdoc_tag* other = doc_new();
    other->open = 1;
    other->in_use = 1;
    float v = 0.0f;
    char text[2001];
    ASSERT_EQ(var_group_copy_docs(doc(), other, "STDV.M3.", "G."), 1);
    ASSERT_EQ(var_get_string(other, "G.V1.VAR$", text), 1);
    EXPECT_STREQ(text, "D");
    // "#W." as the target replaces the whole top level of the other document, so the group G.
    // copied just before is gone.
    ASSERT_EQ(var_group_copy_docs(doc(), other, "#W.", "#W."), 1);
    EXPECT_FALSE(var_exists(other, "G."));
    EXPECT_EQ(var_get_real(other, "OTHER", &v), 1);
    EXPECT_EQ(v, 7.0f);
    // A group copied into "#W." of its own document is copied aside first.
    ASSERT_EQ(var_group_copy(doc(), "STDV.M3.", "#W."), 1);
    EXPECT_FALSE(var_exists(doc(), "STDV."));
    EXPECT_FALSE(var_exists(doc(), "OTHER"));
    // The members of STDV.M3. have become top-level variables: its NVAR of 2 is now plain NVAR,
    // and V2.VAR$ is found without a prefix.
    EXPECT_EQ(var_get_real(doc(), "NVAR", &v), 1);
    EXPECT_EQ(v, 2.0f);
    ASSERT_EQ(var_get_string(doc(), "V2.VAR$", text), 1);
    EXPECT_STREQ(text, "h");
    // New top-level variables still find free slots.
    set("NEWVAR", 3.0f);
    // Loading the whole file into "#W." gives every variable back.
    ASSERT_EQ(var_group_load_file(doc(), p.c_str(), "#W.", "#W."), 1);
    EXPECT_FALSE(var_exists(doc(), "NEWVAR"));
    EXPECT_EQ(stdv_menu_nvar(doc(), 1), 3);
    // "#W." needs a document in use.
    other->in_use = 0;
    EXPECT_EQ(var_group_copy_docs(doc(), other, "STDV.", "#W."), 0);
    // The same refusal has a different result in each call: the copy between documents gives 0,
    // the load from a file gives 2.
    EXPECT_EQ(var_group_load_file(other, p.c_str(), "#W.", "#W."), 2);
    EXPECT_EQ(code(), "      ");
    doc_free(other);
}

TEST_F(StdvTest, RuleTypeRecordsAreCopiedToTheEndOfAnotherTable)
{
    record("TYPES.");
    for (int i = 1; i <= 2; ++i) {
        std::string r = "TYPES.TP" + std::to_string(i) + ".";
        record(r.c_str());
        set((r + "TCODE").c_str(), static_cast<float>(40 + i));
        set((r + "NAME$").c_str(), i == 1 ? "Crease" : "Zipper");
    }
    zdoc_tag* other = doc_new();
    other->open = 1;
    other->in_use = 1;
    // The target table holds one type record but no NTYPE. The copy therefore has to land in TP2
    // and leave NTYPE at 2.
    ASSERT_EQ(var_define(other, "TYPES."), 1);
    ASSERT_EQ(var_define(other, "TYPES.TP1."), 1);
    // The start value -1 differs from both outcomes: 42 when the type is copied and 0 when the
    // source has no type with the code.
    int code_new = -1;
    ASSERT_EQ(types_group_copy(doc(), 42, other, &code_new), 1);
    EXPECT_EQ(code_new, 42);
    char text[2001];
    ASSERT_EQ(var_get_string(other, "TYPES.TP2.NAME$", text), 1);
    EXPECT_STREQ(text, "Zipper");
    float v = 0.0f;
    EXPECT_EQ(var_get_real(other, "TYPES.NTYPE", &v), 1);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(var_get_real(other, "TYPES.TP2.TCODE", &v), 1);
    EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(types_group_copy(doc(), 45, other, &code_new), 0);
    EXPECT_EQ(code_new, 0);
    EXPECT_EQ(code(), "      ");
    doc_free(other);
}

// Rescales by 25.4 and back. Lengths are divided by the factor, weights and costs have conversions
// of their own, and GRAIN stays as it is.
TEST_F(StdvTest, UnitRescalingDividesLengthsAndConvertsWeights)
{
    struct Var {
        const char* name;
        float value;
    } const vars[] = {{"L", 254.0f}, {"W", 25.4f}, {"GRAIN", 2.0f}, {"WGHARA", 4882.4277f},
                      {"CSTARA", 10.76391f}, {"CSTWGH", 3.0f}, {"X", 50.8f}, {"N", -10.0f}, {"P", 10.0f}};
    for (const Var& x : vars)
        set(x.name, x.value);
    record("BRD.");
    set("BRD.ADCST", 21.52782f);
    record("STDV.");
    set("STDV.NMEN", 1.0f);
    record("STDV.M1.");
    set("STDV.M1.NVAR", 5.0f);
    struct Entry {
        const char* var;
        // Type 0 entries are lengths. For type 3 the sign decides: N at -10 is divided, while P at
        // 10 keeps its value. L is both a standard name and a menu entry, so a second division
        // would give about 0.39 instead of 10. Q is not defined beforehand.
        float type;
    } const entries[] = {{"X", 0}, {"N", 3}, {"P", 3}, {"Q", 0}, {"L", 0}};
    for (int k = 1; k <= 5; ++k) {
        std::string e = "STDV.M1.V" + std::to_string(k) + ".";
        record(e.c_str());
        set((e + "VAR$").c_str(), entries[k - 1].var);
        set((e + "TYPE").c_str(), entries[k - 1].type);
    }
    var_units_rescale(doc(), 25.4f);
    // The start value -1 keeps a failed read from passing as the 0 expected of Q. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value.
    auto real = [&](const char* name) {
        float v = -1.0f;
        EXPECT_EQ(var_get_real(doc(), name, &v), 1) << name;
        return v;
    };
    EXPECT_FLOAT_EQ(real("L"), 10.0f);   // once, not again as a menu entry
    EXPECT_FLOAT_EQ(real("W"), 1.0f);
    EXPECT_FLOAT_EQ(real("GRAIN"), 2.0f);
    EXPECT_FLOAT_EQ(real("WGHARA"), 1.0f);
    EXPECT_FLOAT_EQ(real("CSTARA"), 1.0f);
    EXPECT_FLOAT_EQ(real("BRD.ADCST"), 2.0f);
    EXPECT_FLOAT_EQ(real("X"), 2.0f);
    EXPECT_FLOAT_EQ(real("N"), -10.0f / 25.4f);
    EXPECT_FLOAT_EQ(real("P"), 10.0f);
    EXPECT_EQ(real("Q"), 0.0f);   // a missing type-0 entry is set to 0
    // The reciprocal factor has to restore every value, N included, since it is still negative
    // after the first pass. The tolerance is relative because two float conversions need not give
    // back the exact number.
    var_units_rescale(doc(), 1.0f / 25.4f);
    for (const Var& x : vars)
        EXPECT_NEAR(real(x.name), x.value, std::fabs(x.value) * 1e-6) << x.name;
    EXPECT_EQ(code(), "      ");

    // Unit kinds: menu entries by their type, other names by table 4.
    set("STDV.M1.V3.TYPE", 4.0f);
    set("STDV.M1.V2.TYPE", 2.0f);
    var_delete(doc(), "STDV.M1.V4.TYPE");
    struct Kind {
        const char* name;
        // Entry types 0, 2 and 4 give the kinds 1, 0 and 3 for X, N and P, and "x" shows that case
        // is ignored. Q is still a menu entry but has lost its TYPE, so it gets 4, as the unknown
        // ZZZ does.
        int kind;
    } const kinds[] = {{"x", 1}, {"N", 0}, {"P", 3}, {"Q", 4}, {"CAL", 1}, {"GRAIN", 0}, {"ZZZ", 4}};
    for (const Kind& k : kinds)
        EXPECT_EQ(var_unit_kind(doc(), k.name), k.kind) << k.name;
    int entry = 0, menu = 0;
    char buffer[2001];
    EXPECT_EQ(stdv_find_var(doc(), "p", &entry, &menu, buffer), 1);
    EXPECT_EQ(entry, 3);
    EXPECT_STREQ(buffer, "P");
    const zstdvarname* t = nullptr;
    // The call returns the number of names and points t at the table. In table 9 the element at
    // index 11 of 23 has length 0, so a zero length does not mark the table's end.
    EXPECT_EQ(stdvar_table_get(2, &t), 10);
    EXPECT_EQ(stdvar_table_get(9, &t), 23);
    EXPECT_EQ(t[11].length, 0);
}

}  // namespace
