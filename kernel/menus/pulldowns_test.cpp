// Tests of the pull-down definitions, the registry of pull-down menus and the
// fast keys, run as command lines.

#include "kernel/menus/pulldowns.h"

#include <string>

#include "kernel/runtime/exec_levels.h"
#include "kernel/menus/menu_test_fixture.h"

namespace {

// Runs each command as a command line, compares the returned code with the expected one ("" means
// success) and then looks directly at the registry and the menu state. The registry is
// process-wide and outlives a fixture, so it is emptied before and after each test; without that,
// checks on counts and on slots such as menus[0] would depend on the tests run earlier. Definition
// 1 is already taken when a test starts, so the first definition a test makes is number 2.
class Pulldowns : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        pulldown_registry_reset();
    }
    void TearDown() override
    {
        pulldown_registry_reset();
        MenuFixture::TearDown();
    }
    static const zpulldownregistry& reg() { return pulldown_registry(); }
    // Definition numbers index the table directly, without subtracting 1. The name is taken at its
    // full fixed length and not up to a terminating zero, so padding would show up in the
    // comparison.
    static std::string def_name(int n)
    {
        const zpulldowndef* d = menustate->pulldowns[static_cast<size_t>(n)];
        return d == nullptr ? std::string("<none>") : std::string(d->name.data(), PULLDOWN_NAME_LEN);
    }
    // A complete menu with the given entries (PDBUTTON lines).
    static void build(const std::string& name, std::initializer_list<const char*> entries)
    {
        // MPULLDOWN leaves the new menu open, the entry lines then go into it, and ENDPULL
        // completes it. The name is placed between single quotes, so it must not contain one
        // itself. A failed ASSERT returns from this helper but does not end the calling test.
        ASSERT_EQ(command_line_code(("MPULLDOWN '" + name + "' EXEcute 'm.cmd' ON").c_str()), "");
        for (const char* e : entries)
            ASSERT_EQ(command_line_code(e), "") << e;
        ASSERT_EQ(command_line_code("ENDPULL"), "");
    }
};

TEST_F(Pulldowns, MpulldownMenuIsFoundByPdupdateAndRebuilt)
{
    build("File", {"PDBUTTON 'Open' EXEcute 'open.cmd'", "PDDIVIDER", "PDBUTTON 'Close' EXEcute 'close.cmd'"});
    zpulldownmenu* menu = pulldown_find("File", 4);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->state, PULLDOWN_COMPLETE);
    // Three lines give two entries: PDDIVIDER adds no entry of its own but sets the divider flag
    // of the entry before it, here Open.
    ASSERT_EQ(menu->entry_count, 2);
    EXPECT_STREQ(menu->entries[0]->name, "Open");
    EXPECT_EQ(menu->entries[0]->divider, 1);
    EXPECT_EQ(menu->entries[1]->divider, 0);
    // A definition made by MPULLDOWN is flagged as having a registry menu; one made by PULldown
    // carries 0 here.
    EXPECT_EQ(menustate->pulldowns[2]->registered, 1);
    EXPECT_EQ(zstate->pulldown_defs, 2);

    // PDUPDATE without SELection empties the menu for rebuilding; ENDPULL at once finds nothing.
    EXPECT_EQ(command_line_code("PDUPDATE '  File  '"), "");
    // The blanks around the name are trimmed, so the same record is found and becomes the current
    // menu again.
    EXPECT_EQ(reg().current, menu);
    EXPECT_EQ(menu->state, PULLDOWN_BUILDING);
    EXPECT_EQ(menu->entry_count, 0);
    EXPECT_EQ(command_line_code("ENDPULL"), "PDNORD");
    EXPECT_EQ(command_line_code("PDUPDATE 'Nothing'"), "NOSFRM");
}

TEST_F(Pulldowns, ClearingACascadeFreesItsMenuForTheNextRegistration)
{
    build("Top", {"PDCASCADE 'Sub' EXEcute 's.cmd'"});
    zpulldownmenu* sub = pulldown_find("Sub", 3);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(reg().menus[0]->entries[0]->target, sub);
    // PDCASCADE registers a menu for its target as well, so Top and Sub make two.
    EXPECT_EQ(reg().count, 2);

    EXPECT_EQ(command_line_code("PDUPDATE 'Top'"), "");
    // Emptying Top takes Sub out of the counted part of the registry, but its record stays
    // allocated beyond the count. The next registration picks it up, which is why the allocation
    // stays at 2 below.
    EXPECT_EQ(reg().count, 1);
    EXPECT_EQ(pulldown_find("Sub", 3), nullptr);
    EXPECT_EQ(command_line_code("MPULLDOWN 'Next' EXEcute 'n.cmd' ON"), "");
    EXPECT_EQ(pulldown_find("Next", 4), sub);  // the record is reused
    EXPECT_EQ(reg().allocated, 2);
}

TEST_F(Pulldowns, CascadeNamedLikeAnOlderMenuLeadsToItsOwnMenu)
{
    // A cascade into a menu of the same name as the menu holding it: the walks
    // of clear and mark must end.
    build("Loop", {"PDCASCADE 'Loop' EXEcute 'l.cmd'"});
    // Both menus are named Loop, so a search by name could not tell them apart; the slots follow
    // the order of registration.
    zpulldownmenu* outer = reg().menus[0];
    zpulldownmenu* inner = reg().menus[1];
    EXPECT_NE(outer, inner);
    EXPECT_EQ(outer->entries[0]->target, inner);
    // A cycle made by hand: the marking visits each menu once.
    ASSERT_EQ(command_line_code("PDBEGIN"), "");
    ASSERT_EQ(command_line_code("PDCASCADE 'Back' EXEcute 'b.cmd'"), "");
    // PDBEGIN opened the inner menu, so Back is its first entry. Pointing that entry at the outer
    // menu closes the ring outer, inner, outer.
    const_cast<zpulldownentry*>(inner->entries[0])->target = outer;
    // Marking passes over menus that are not complete, and the inner one is still being built, so
    // its state is set by hand.
    inner->state = PULLDOWN_COMPLETE;
    EXPECT_EQ(command_line_code("PDUPDATE 'Loop' SELection"), "");
    EXPECT_EQ(outer->state, PULLDOWN_RESELECT);
    EXPECT_EQ(inner->state, PULLDOWN_RESELECT);
    // The records outlive the clearing, so both pointers can still be read afterwards.
    pulldown_clear(outer);
    EXPECT_EQ(outer->entry_count, 0);
    EXPECT_EQ(inner->entry_count, 0);
}

TEST_F(Pulldowns, EntrySelectionIsEvaluatedAtDefinition)
{
    build("Edit", {"PDBUTTON 'Yes' EXEcute 'y.cmd' SELection '2>1'", "PDSUBMENU 'No' EXEcute 'n.cmd' SELection '1>2'",
                   "PDBUTTON 'Plain' EXEcute 'p.cmd' GOSUB 'SUB1'"});
    zpulldownmenu* menu = pulldown_find("Edit", 4);
    ASSERT_EQ(menu->entry_count, 3);
    // 2>1 holds, so the entry is selectable; 1>2 does not, so No is stored with 0 rather than left
    // out. An entry without SELection has no code and counts as selectable.
    EXPECT_EQ(menu->entries[0]->selectable, 1);
    EXPECT_GT(menu->entries[0]->selection_len, 0);
    EXPECT_EQ(menu->entries[1]->selectable, 0);
    EXPECT_EQ(menu->entries[1]->kind, PULLDOWN_SUBMENU);
    EXPECT_EQ(menu->entries[2]->selectable, 1);
    EXPECT_EQ(menu->entries[2]->selection_len, 0);
    // The file name comes back in upper case: p.cmd is stored as P.CMD.
    EXPECT_STREQ(menu->entries[2]->execute, "P.CMD");
    EXPECT_STREQ(menu->entries[2]->gosub, "SUB1");
}

TEST_F(Pulldowns, BadCommandsGiveTheirCodesAndChangeNothing)
{
    build("Menu", {"PDBUTTON 'A' EXEcute 'a.cmd'"});
    // 300 characters exceed the 259 that an entry's file field can hold.
    const std::string long_file(300, 'f');
    struct Case {
        std::string line;
        const char* code;
    } cases[] = {
        {"PDBUTTON EXEcute 'x.cmd'", "UIDMIS"},  // the front end wants the name
        // Without a name: an earlier command's plain argument must not stand in.
        {"PULldown EXEcute 'x.cmd' ON", "UIKCON"},
        {"MPULLDOWN GOSUB 'S1' ON", "UIKCON"},
        {"PDBUTTON 'B'", "UIDMIS"},
        {"PDBUTTON 'B' EXEcute '" + long_file + "'", "UIFLNG"},
        {"FASTKEY 'ab' PULldown 'Menu' EXEcute 'x.cmd'", "UITBUF"},
        {"FASTKEY 'q' EXEcute 'x.cmd'", "UIDMIS"},
        {"FASTKEY 'q' PULldown 'Menu'", "UIDMIS"},
        {"FASTKEY 'q' PULldown 'None' EXEcute 'x.cmd'", "NOSFRM"},
        {"PULldown", "UIKCON"},
        {"PULldown 'New' EXEcute 'x.cmd'", "ABFORM"},
        {"PDUPDATE 'Other'", "NOSFRM"},
    };
    zpulldownmenu* menu = pulldown_find("Menu", 4);
    // The counts are checked after every line, so a command that fails but still leaves something
    // behind is reported with its own text. The two definitions are number 1 and the one made for
    // Menu.
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_code(c.line.c_str()), c.code) << c.line;
        EXPECT_EQ(menu->entry_count, 1) << c.line;
        EXPECT_EQ(menu->fastkey_count, 0) << c.line;
        EXPECT_EQ(zstate->pulldown_defs, 2) << c.line;
        EXPECT_EQ(reg().count, 1) << c.line;
    }
}

TEST_F(Pulldowns, FastKeyIsUpperCased)
{
    build("Menu", {"PDBUTTON 'A' EXEcute 'a.cmd'"});
    EXPECT_EQ(command_line_code("FASTKEY 'q' PULldown 'Menu' EXEcute 'q.cmd'"), "");
    zpulldownmenu* menu = pulldown_find("Menu", 4);
    ASSERT_EQ(menu->fastkey_count, 1);
    EXPECT_EQ(menu->fastkeys[0]->key, 'Q');
    EXPECT_STREQ(menu->fastkeys[0]->execute, "Q.CMD");
    // Q and 19 times W fill the 20 places. Repeated keys are not merged: if they were, Z would
    // still find room.
    for (int i = 1; i < PULLDOWN_FASTKEYS_MAX; i++)
        ASSERT_EQ(command_line_code("FASTKEY 'w' PULldown 'Menu' EXEcute 'w.cmd'"), "");
    EXPECT_EQ(command_line_code("FASTKEY 'z' PULldown 'Menu' EXEcute 'z.cmd'"), "NOSFRM");
}

TEST_F(Pulldowns, LongNameKeeps49CharactersAndTilde)
{
    std::string name(60, 'N');
    ASSERT_EQ(command_line_code(("PULldown '" + name + "' EXEcute 'x.cmd' ON").c_str()), "");
    // A name of 60 characters is cut to 50: the first 49 and a tilde that marks the cut.
    EXPECT_EQ(def_name(2), std::string(49, 'N') + "~");
    EXPECT_EQ(menustate->pulldowns[2]->registered, 0);
    EXPECT_EQ(reg().count, 0);
}

TEST_F(Pulldowns, DefinitionStatesFollowOnAndOff)
{
    ASSERT_EQ(command_line_code("PULldown 'P' EXEcute 'p.cmd' ON"), "");
    EXPECT_TRUE(pulldown_def_shown(2));
    ASSERT_EQ(command_line_code("PULldown 'P' OFF"), "");
    EXPECT_FALSE(pulldown_def_shown(2));
    // ON with just the name shows the existing definition again, without repeating EXEcute.
    ASSERT_EQ(command_line_code("PULldown 'P' ON"), "");
    EXPECT_TRUE(pulldown_def_shown(2));
    // Without a name, OFF applies to every definition, number 1 included. Numbers outside 1 to 20
    // are answered with false.
    ASSERT_EQ(command_line_code("PULldown OFF"), "");
    EXPECT_FALSE(pulldown_def_shown(1));
    EXPECT_FALSE(pulldown_def_shown(2));
    EXPECT_FALSE(pulldown_def_shown(0));
    EXPECT_FALSE(pulldown_def_shown(21));
}

TEST_F(Pulldowns, DefinitionTableFullChangesNothing)
{
    // Starts at 2 because definition 1 exists already. The 19 menus stay well below the registry's
    // limit of 50, so it is the definition table that refuses the next one.
    for (int n = 2; n <= PULLDOWN_DEFS_MAX; n++)
        ASSERT_EQ(command_line_code(("MPULLDOWN 'D" + std::to_string(n) + "' EXEcute 'x.cmd' ON").c_str()), "");
    EXPECT_EQ(command_line_code("MPULLDOWN 'Over' EXEcute 'x.cmd' ON"), "UILSPA");
    EXPECT_EQ(zstate->pulldown_defs, PULLDOWN_DEFS_MAX);
    // The refused command must not leave a menu in the registry that no definition refers to.
    EXPECT_EQ(pulldown_find("Over", 4), nullptr);
}

TEST_F(Pulldowns, LevelEndDropsItsDefinitionsAndMenus)
{
    build("Kept", {"PDBUTTON 'A' EXEcute 'a.cmd'"});
    int start = zstate->pulldown_defs;
    ASSERT_EQ(command_line_code("MPULLDOWN 'Inner' EXEcute 'i.cmd' ON"), "");
    ASSERT_EQ(command_line_code("PULldown 'Plain' EXEcute 'p.cmd' ON"), "");
    EXPECT_EQ(zstate->pulldown_defs, start + 2);
    // With start at 2, Inner is definition 3 and Plain is 4. Both go, and Inner's registry menu
    // goes with its definition, while Kept at number 2 stays.
    pulldown_defs_drop(start);
    EXPECT_EQ(zstate->pulldown_defs, start);
    EXPECT_EQ(menustate->pulldowns[static_cast<size_t>(start + 1)], nullptr);
    EXPECT_EQ(pulldown_find("Inner", 5), nullptr);
    EXPECT_NE(pulldown_find("Kept", 4), nullptr);
    // The test calls the function itself, so this checks that the hook for ending levels points to
    // the same function.
    EXPECT_EQ(level_menu_hooks.pulldowns_drop, &pulldown_defs_drop);
}

}  // namespace
