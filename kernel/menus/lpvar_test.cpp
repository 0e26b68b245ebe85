// Tests of LPVAR values: known values found without evaluation, values read
// from variables named by the definitions table in the current design or in
// the one-up design, procedures that return results through LPVARSET, the
// nesting limit, and the loading and dropping of the one-up design.

#include "kernel/menus/lpvar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kernel/menus/menu_state.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/level.h"

namespace {

// The tests write a definitions table, evaluate names against it and check the value that comes
// back. definition() stores an entry as &DEF.LPVAR variables, exe() starts an evaluation, set()
// ends it and keeps the value under the index given to exe(), and result() or text_result() push
// the value of that index for checking. A successful exe() raises zstate->lpvar.depth and needs
// its own set() to bring it down; a refused one leaves the depth alone. An entry that runs a
// procedure only opens an execution level, so its lines must be fetched and dispatched between
// exe() and set(). Nearly all state is in the global zstate and the fixture's document, which is
// why SetUp and TearDown reset both.
constexpr int K_INITIAL = 137;

class LpvarTest : public OptionHelpers<WsIoTest> {
protected:
    bool whole_kernel() const override { return true; }
    void SetUp() override
    {
        OptionHelpers<WsIoTest>::SetUp();
        lpvar_reset();
        view_init(&view_);
        // The view starts at the document's own root. The one-up test compares view_.cur.section
        // with that root to see that an evaluation put the position back.
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        // The & names defined at level 0 belong to the document's store.
        varindex_free(doc_, false, &zstate->levels[0].amp_index);
        // A test that stops early may leave the one-up workspace selected, so workspace 0, the
        // current design, is chosen before the base class tears the document down.
        lpvar_workspace_select(doc_, 0);
        lpvar_reset();
        // A test that ends inside a procedure leaves execution levels open; the loop repeats the
        // unwinding until depth is 0.
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        // view_ is a member of the fixture and dies with it, so the global pointer to it must not
        // outlive the test.
        current_view_set(nullptr);
        OptionHelpers<WsIoTest>::TearDown();
    }
    // One entry of the definitions table: the value `name` is `rec1` in `rec2`.
    void definition(int entry, const char* name, const char* rec1, const char* rec2)
    {
        char var[96];
        define_real("&DEF.LPVAR.NUMNOD", 1.0f);
        std::snprintf(var, sizeof var, "&DEF.LPVAR.R1.NUMREC");
        // The count becomes this entry's number, not the highest number so far. Defining entries
        // in rising order keeps the earlier ones counted, while defining entry 2 after entry 3
        // sets the count back to 2.
        define_real(var, static_cast<float>(entry));
        std::snprintf(var, sizeof var, "&DEF.LPVAR.R1.N%d.TER$", entry);
        define_text(var, name);
        std::snprintf(var, sizeof var, "&DEF.LPVAR.R1.N%d.ZDATA.REC1$", entry);
        define_text(var, rec1);
        std::snprintf(var, sizeof var, "&DEF.LPVAR.R1.N%d.ZDATA.REC2$", entry);
        define_text(var, rec2);
        // Leaves a blank message code, so that a later check sees only what the tested command
        // reported.
        msgcode_clear();
    }
    bool define_real(const char* name, float v)
    {
        define_records(name);
        var_define(doc_, name);
        msgcode_clear();
        return var_set_real(doc_, name, v) != 0;
    }
    // Defines the records on the way to a dotted name.
    void define_records(const char* name)
    {
        std::string n(name);
        // Each prefix keeps its dot: "&DEF.LPVAR.NUMNOD" defines "&DEF." and then "&DEF.LPVAR.". A
        // name without a dot, such as "BOARDW", defines nothing here.
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1)) {
            var_define(doc_, n.substr(0, p + 1).c_str());
            msgcode_clear();
        }
    }
    void define_text(const char* name, const char* v)
    {
        define_records(name);
        var_define(doc_, name);
        msgcode_clear();
        EXPECT_TRUE(var_set_string(doc_, name, v)) << name;
    }
    // LPVAREXE for the name and value index, as the compiled prefix gives it.
    std::string exe(const char* name, int index)
    {
        reset();
        // The command functions are called directly and not through command_dispatch, so the
        // helper sets the command number itself.
        zstate->command = 176;
        // The index travels as the numeric value of the positional argument that carries the name.
        // The returned code is six blanks on success.
        give_ref(OPTARG_POSITIONAL, name, {static_cast<float>(index)});
        cmd_lpvarexe(doc_);
        return code();
    }
    void set(bool initial = false)
    {
        reset();
        zstate->command = 178;
        // INItial is passed as an option without values; without it the call is a plain LPVARSET
        // that ends the innermost evaluation.
        if (initial)
            give(K_INITIAL, {});
        cmd_lpvarset(doc_);
    }
    float result(int index)
    {
        // Emptying the stack first puts the pushed value at position 1, since the stack counts
        // from 1. The result -999 means that the call did not push exactly one value.
        zstate->value_top = 0;
        lpvar_constant_push(index, false);
        return zstate->value_top == 1 ? zstate->value_stack[1] : -999.0f;
    }
    std::string text_result(int index)
    {
        zstate->text_top = 0;
        lpvar_constant_push(index, true);
        if (zstate->text_top != 1)
            return "?";
        // Text n lies between text_bounds[n] and text_bounds[n + 1], so for "fefco" the two bounds
        // differ by 5.
        return std::string(zstate->text_area.data() + zstate->text_bounds[1],
                           static_cast<size_t>(zstate->text_bounds[2] - zstate->text_bounds[1]));
    }
    static std::string code_now() { return std::string(zstate->msgcode.data(), 6); }
    zview_tag view_{};
};

TEST_F(LpvarTest, AVariableValueIsReadOnceAndThenKnown)
{
    definition(1, "WIDTH", "BOARDW", "CURRENT");
    define_real("BOARDW", 12.5f);
    // The lower-case name finds the entry WIDTH, so letter case does not matter in the lookup.
    ASSERT_EQ(exe("width", 3), "      ");
    EXPECT_EQ(zstate->lpvar.depth, 1);
    set();
    EXPECT_EQ(zstate->lpvar.depth, 0);
    EXPECT_FLOAT_EQ(result(3), 12.5f);

    // The second evaluation finds the known value, not the variable.
    var_set_real(doc_, "BOARDW", 99.0f);
    // The variable now holds 99, but the expected result stays 12.5. The index also changes from 3
    // to 2, which shows that the known value belongs to the name and not to the index.
    ASSERT_EQ(exe("WIDTH", 2), "      ");
    set();
    EXPECT_FLOAT_EQ(result(2), 12.5f);

    // INItial forgets the known values.
    set(true);
    ASSERT_EQ(exe("WIDTH", 2), "      ");
    set();
    EXPECT_FLOAT_EQ(result(2), 99.0f);
}

TEST_F(LpvarTest, CompiledOperationsPushTheResults)
{
    definition(1, "WIDTH", "BOARDW", "CURRENT");
    definition(2, "STYLE$", "STYNM$", "CURRENT");
    define_real("BOARDW", 6.5f);
    define_text("STYNM$", "fefco");
    ASSERT_EQ(exe("WIDTH", 1), "      ");
    set();
    ASSERT_EQ(exe("STYLE$", 2), "      ");
    set();
    // Operation 130 with operand 201 pushes the real of index 1, operation
    // 131 with 202 the text of index 2; an operand of 200 or less is a
    // system variable.
    auto& page = zstate->icode_pages[52].bytes;
    // The test writes its own code over an icode page, so the page is copied here and put back at
    // the end.
    const auto kept = page;
    // Operands above 200 name an LPVAR index: 201 - 200 = 1 gives WIDTH, a real, and 202 - 200 = 2
    // gives STYLE$, a text. Each lands on its own stack, so both tops are checked.
    const uint8_t code[] = {130, 201, 131, 202, 1};
    std::memcpy(page.data(), code, sizeof code);
    zstate->value_top = 0;
    zstate->text_top = 0;
    int32_t pos = 1024;
    icode_execute(0, 0, &pos, 52);
    EXPECT_EQ(code_now(), "      ");
    ASSERT_EQ(zstate->value_top, 1);
    EXPECT_FLOAT_EQ(zstate->value_stack[1], 6.5f);
    ASSERT_EQ(zstate->text_top, 1);
    int len = 0;
    const char* t = textstack_get(1, &len);
    EXPECT_EQ(std::string(t, static_cast<size_t>(len)), "fefco");
    const uint8_t builtin[] = {130, 5, 1};
    std::memcpy(page.data(), builtin, sizeof builtin);
    pos = 1024;
    zstate->value_top = 0;
    icode_execute(0, 0, &pos, 52);
    // Operand 5 is not above 200 and takes the system variable path. Only the absence of UICSYS is
    // checked, not the value pushed.
    EXPECT_NE(code_now(), "UICSYS");
    page = kept;
    msgcode_clear();
    zstate->value_top = 0;
    zstate->text_top = 0;
}

TEST_F(LpvarTest, TextValuesAndRefusedNames)
{
    // "CU" is accepted as a short form of "CURRENT" for the design to read in.
    definition(1, "STYLE$", "STYNM$", "CU");
    define_text("STYNM$", "tuck end");
    ASSERT_EQ(exe("STYLE$", 1), "      ");
    set();
    EXPECT_EQ(text_result(1), "tuck end");

    EXPECT_EQ(exe("NOSUCH", 1), "LPVARN");
    EXPECT_EQ(zstate->lpvar.depth, 0);
    EXPECT_EQ(exe("", 1), "UIDMIS");
    // Index 11 is refused here with UIDVAL, and further down the push of index 11 is refused with
    // CICODE.
    EXPECT_EQ(exe("STYLE$", 11), "UIDVAL");
    // An entry with nothing to do.
    definition(2, "EMPTY", "", "CU");
    EXPECT_EQ(exe("EMPTY", 1), "UIDMIS");
    EXPECT_EQ(zstate->lpvar.depth, 0);
    msgcode_clear();
    zstate->value_top = 0;
    lpvar_constant_push(11, false);
    EXPECT_EQ(code(), "CICODE");
}

TEST_F(LpvarTest, TenNestedEvaluationsAndNoMore)
{
    definition(1, "W", "BOARDW", "CU");
    define_real("BOARDW", 1.0f);
    // No set() comes between the calls, so every evaluation stays open and the depth grows by one
    // each time.
    for (int i = 1; i <= LPVAR_DEPTH_MAX; i++)
        ASSERT_EQ(exe("W", 1), "      ") << i;
    // The refused call must not count itself: the depth stays at the maximum, and the same number
    // of set() calls brings it back to 0.
    EXPECT_EQ(exe("W", 1), "LPVARL");
    EXPECT_EQ(zstate->lpvar.depth, LPVAR_DEPTH_MAX);
    for (int i = 1; i <= LPVAR_DEPTH_MAX; i++)
        set();
    EXPECT_EQ(zstate->lpvar.depth, 0);
}

TEST_F(LpvarTest, TheOneUpDesignIsLoadedReadAndDropped)
{
    zdoc_tag* oneup = new_doc("ONEUP.KVD");
    var_define(oneup, "PANELS");
    var_set_real(oneup, "PANELS", 4.0f);
    add_section(oneup, oneup->root, "L1", 100);
    zstate->zoptset.reset();
    workspace_save(oneup, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    forget(oneup);
    // The open copy is freed so that LPVARITEM has to load the design from the saved file.
    doc_free(oneup);
    current_doc_set(doc_);
    // Both designs have a PANELS variable, 4 in the one-up design and 1 here, so the value read
    // tells which design it came from.
    define_real("PANELS", 1.0f);
    zitemtree* own_root = doc_->root;

    reset();
    zstate->command = 177;
    // The four values are pushed in argument order and then recorded as one positional option:
    // file name, item kind 1, item text, item number 7.
    textstack_push("oneup.kvd", 9);
    optval_push_real(1.0f);
    textstack_push("GLUE FLAP", 9);
    optval_push_real(7.0f);
    optarg_record(OPTARG_POSITIONAL);
    cmd_lpvaritem(doc_);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(doc_->lpvar.oneup, nullptr);
    EXPECT_EQ(doc_->lpvar.item_number, 7);
    EXPECT_EQ(doc_->lpvar.item_kind, 1);
    char buf[64];
    int16_t len = 0;
    textblk_get(doc_->lpvar.override_text, buf, &len);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "...");

    // "ON..." reads in the one-up design; the current design is back after it.
    definition(1, "NPANEL", "PANELS", "ONEUP");
    definition(2, "MYPANEL", "PANELS", "CURRENT");
    ASSERT_EQ(exe("NPANEL", 1), "      ");
    set();
    EXPECT_FLOAT_EQ(result(1), 4.0f);
    EXPECT_EQ(doc_->root, own_root);
    // The view must return to the own root as well as the document, or later commands would work
    // in the one-up design.
    EXPECT_EQ(view_.cur.section, own_root);
    ASSERT_EQ(exe("MYPANEL", 2), "      ");
    set();
    EXPECT_FLOAT_EQ(result(2), 1.0f);

    // LPVARITEM 100 + 2 selects the one-up workspace itself.
    reset();
    give(OPTARG_POSITIONAL, {102.0f});
    cmd_lpvaritem(doc_);
    EXPECT_EQ(doc_->lpvar.ws_kind, 2);
    // Selecting a workspace changes the root and variables inside the same document object, so
    // doc_ stays valid and PANELS now reads 4.
    EXPECT_NE(doc_->root, own_root);
    EXPECT_NE(section_find_line(doc_->root, 100), nullptr);
    float panels = 0;
    var_get_real(doc_, "PANELS", &panels);
    EXPECT_FLOAT_EQ(panels, 4.0f);

    // LPVARITEM 0 selects the current design and drops the one-up design.
    reset();
    give(OPTARG_POSITIONAL, {0.0f});
    cmd_lpvaritem(doc_);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(doc_->lpvar.ws_kind, 0);
    EXPECT_EQ(doc_->root, own_root);
    EXPECT_EQ(doc_->lpvar.oneup, nullptr);
    EXPECT_EQ(doc_->lpvar.item_text, nullptr);
    EXPECT_EQ(doc_->lpvar.item_number, 0);
    // The one-up document must be gone from the list of documents, not merely detached from
    // doc_->lpvar.
    EXPECT_EQ(doc_find_by_name(doc_, "ONEUP.KVD"), nullptr);

    reset();
    textstack_push("missing.kvd", 11);
    optval_push_real(1.0f);
    textstack_push("X", 1);
    optval_push_real(1.0f);
    optarg_record(OPTARG_POSITIONAL);
    cmd_lpvaritem(doc_);
    EXPECT_EQ(code(), "UFANEX");
    // A failed load reports UFANEX and leaves no half-loaded design behind.
    EXPECT_EQ(doc_->lpvar.oneup, nullptr);
}

TEST_F(LpvarTest, AProcedureReturnsItsResultParameters)
{
    std::ofstream(path("AREA.CMD")) << "PARameter &W &H &R &NOTE$\n"
                                       "SET &R=&W*&H\n"
                                       "SET &NOTE$='done'\n";
    // The numbers 3 and 4 go to &W and &H, and the # names receive &R and &NOTE$ on return. AREA
    // therefore becomes 3 * 4 = 12 and NOTE$ becomes "done".
    definition(1, "AREA", "EXE AREA.CMD xyz 3 4 #AREA #NOTE$", "CU");
    ASSERT_EQ(exe("AREA", 1), "      ");
    EXPECT_EQ(zstate->depth, 1);
    // The interpreter step empties the command's option state after it.
    tokens_reset();
    // The limit of 100 steps makes a procedure that never ends fail the test instead of hanging
    // it. The loop also stops at the first message code, with the level still open.
    for (int i = 0; i < 100 && zstate->depth > 0 && msgcode_ok(); i++) {
        uint8_t replay = 0;
        command_fetch(&replay);
        if (msgcode_ok() && zstate->fetch_kind != 1)
            command_dispatch();
        tokens_reset();
    }
    ASSERT_EQ(code(), "      ") << zstate->line_number;
    ASSERT_EQ(zstate->depth, 0);
    // Taken after the level has ended but before LPVARSET. The counter must fall during set(),
    // because the procedure's & variables are kept until their results have been read.
    uint16_t counter = doc_->vars.amp_counter;
    set();
    ASSERT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(result(1), 12.0f);
    EXPECT_LT(doc_->vars.amp_counter, counter);
    // Both parameters are known values now.
    ASSERT_EQ(exe("NOTE$", 2), "      ");
    set();
    EXPECT_EQ(text_result(2), "done");

    // A procedure that fails: the report leaves the depth, and the level's
    // variables go with it.
    std::ofstream(path("FAIL.CMD")) << "PARameter &W &R\n"
                                       "SET &T$='kept until the level ends'\n"
                                       "SET &R=&W/0\n";
    // &W is 2, so the last line divides 2 by 0 and the procedure stops before it returns a result.
    // &T$ is set first so that the level owns a text that has to be released.
    definition(3, "FAILS", "EXE FAIL.CMD xyz 2 #FAILS", "CU");
    uint16_t before = doc_->vars.amp_counter;
    ASSERT_EQ(exe("FAILS", 1), "      ");
    tokens_reset();
    for (int i = 0; i < 100 && zstate->depth > 0 && msgcode_ok(); i++) {
        uint8_t replay = 0;
        command_fetch(&replay);
        if (msgcode_ok() && zstate->fetch_kind != 1)
            command_dispatch();
        tokens_reset();
    }
    EXPECT_FALSE(msgcode_ok());
    char reported[6];
    // No LPVARSET follows the failure, so the report itself must close the level, end the
    // evaluation and bring the & counter back to its earlier value.
    message_report(zstate->msgcol, reported, 0);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->lpvar.depth, 0);
    EXPECT_EQ(doc_->vars.amp_counter, before);
    msgcode_clear();

    // "toolong" stands where "xyz" stood in the entries above. It is refused before a level opens,
    // so the depth stays 0.
    definition(2, "BAD", "EXE AREA.CMD toolong 1", "CU");
    EXPECT_EQ(exe("BAD", 1), "UIDMIS");
    EXPECT_EQ(zstate->lpvar.depth, 0);
}

}  // namespace
