// Tests of the form run: value checks of fields by CHEck blocks (ranges with
// their tolerance, a single value), the minimum length of a text, the start
// of the cursor, and the refusal of a form definition's end without a form.

#include "kernel/menus/form_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/menus/block_commands.h"
#include "kernel/menus/forms.h"
#include "kernel/runtime/executor.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/menus/text_screen.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/icode_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The executor's push of a real constant.
Bytes real(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return {160, static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits)};
}

class FormRunTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // A compiled level without a file: check blocks run from in-memory code.
        zstate->levels[1] = zstate->levels[0];
        zstate->levels[1].file_code = 0;
        zstate->depth = 1;
        open_form();
    }
    void TearDown() override
    {
        zstate->depth = 0;
        MenuFixture::TearDown();
    }
    // Puts a check block leaving the values in page 53 and gives its address.
    int32_t check_block(std::initializer_list<float> values)
    {
        Bytes code;
        for (float v : values) {
            Bytes b = real(v);
            code.insert(code.end(), b.begin(), b.end());
        }
        code.push_back(1);
        std::memcpy(zstate->icode_pages[53].bytes.data(), code.data(), code.size());
        return 2 * ICODE_PAGE_SIZE;  // page 53 starts at position 2048
    }
    zmenuentry* field(zvarslot slot, int32_t type, int32_t check)
    {
        zmenuentry* e = add_field(FIELD_PROMPT, slot, type);
        e->check = check;
        return e;
    }
    std::string saved() const { return std::string(menustate->saved_code.data(), MSGCODE_LEN); }
};

TEST_F(FormRunTest, RangeChecksKeepTheirTolerance)
{
    struct Case {
        float value;
        const char* code;
    };
    const Case cases[] = {{10.00005f, "      "}, {10.001f, "VLARGE"}, {0.0f, "      "},
                          {-0.00005f, "      "}, {-0.001f, "VSMALL"}, {5.0f, "      "}};
    for (const Case& c : cases) {
        softkeys_init();
        open_form();
        field(number_slot(c.value), 0, check_block({0.0f, 10.0f}));
        EXPECT_TRUE(field_check(1));
        EXPECT_EQ(saved(), c.code) << c.value;
        EXPECT_EQ(menulevel_current()->fields[1]->valid, std::string(c.code) == "      ") << c.value;
        EXPECT_EQ(zstate->value_top, 0);
    }
}

TEST_F(FormRunTest, SingleValueAndTextLength)
{
    field(number_slot(3.0f), 0, check_block({0.0f}));
    field_check(1);
    EXPECT_EQ(saved(), "VCHECK");
    EXPECT_EQ(menulevel_current()->cursor, 1);

    softkeys_init();
    open_form();
    field(number_slot(3.0f), 0, check_block({1.0f}));
    field_check(1);
    EXPECT_EQ(saved(), "      ");

    // A text shorter than its minimum length, without a CHEck block.
    softkeys_init();
    open_form();
    zvarslot s = number_slot(0.0f);
    var_slot_set_string(doc_, s, "ab", 2);
    zmenuentry* e = field(s, 1, 0);
    e->decimals = 3;
    EXPECT_FALSE(field_check(1));
    EXPECT_EQ(saved(), "VSHORT");
    code_clear(menustate->saved_code);
    var_slot_set_string(doc_, s, "abc", 3);
    field_check(1);
    EXPECT_EQ(saved(), "      ");
    var_slot_value_release(doc_, s, VARKIND_STRING);

    // Without a CHEck block nothing is left to compare: a number passes.
    softkeys_init();
    open_form();
    field(number_slot(99.0f), 0, 0);
    zstate->value_stack[1] = 0.0f;
    zstate->value_stack[2] = 1.0f;
    field_check(1);
    EXPECT_EQ(saved(), "      ");
}

TEST_F(FormRunTest, FirstFailingFieldStopsTheChecks)
{
    field(number_slot(5.0f), 0, check_block({0.0f, 10.0f}));
    field(number_slot(50.0f), 0, check_block({0.0f, 10.0f}));
    field(number_slot(500.0f), 0, check_block({0.0f, 10.0f}));
    EXPECT_EQ(fields_check_all(), 2);
    EXPECT_EQ(saved(), "VLARGE");
    EXPECT_EQ(menulevel_current()->fields[3]->valid, 1);  // not checked
}

TEST_F(FormRunTest, CursorStart)
{
    // Only a check box: nothing can take the cursor.
    zmenuentry* box = field(number_slot(0.0f), 0, 0);
    box->kind = FIELD_CHECKBOX;
    menulevel_current()->drawn = 1;
    form_start_cursor();
    expect_code("NOSEED");
    msgcode_clear();
    // A prompt can.
    field(number_slot(0.0f), 0, 0);
    form_start_cursor();
    expect_code(nullptr);
    EXPECT_EQ(menulevel_current()->cursor, 2);
    // A preset key wins and is consumed.
    menustate->preset_key = 1;
    form_start_cursor();
    EXPECT_EQ(menulevel_current()->cursor, 1);
    EXPECT_EQ(menustate->preset_key, 0);
}

// Choosing a field, the form's own action and its MINIt block: the key chosen
// last with the chosen field's place, the run and display states, the control
// entry turned into an ACTion entry, and the block run through a level of
// kind 4 at the block's address.
TEST_F(FormRunTest, ActionsRunAtLevelsOfTheirOwn)
{
    zmenulevel* lv = menulevel_current();
    lv->drawn = 1;
    lv->overview = 1;
    lv->action = 5000;
    lv->action_update = 2;
    lv->minit = 6000;
    zmenuentry* box = add_field(FIELD_CHECKBOX, 0, 0);
    box->row = 2;
    box->col = 1;
    box->text_len = 5;
    zmenuentry* go = add_field(FIELD_BUTTON, 0, 2);
    go->row = 3;
    go->col = 4;
    go->text_len = 2;
    go->mandatory = 1;
    go->action = 4321;
    go->action_update = 1;
    zmenuentry* key = add_field(FIELD_BUTTON, 0, 2);
    key->kind_word = 202;
    key->row = 7;
    key->col = 41;
    key->text_len = 6;
    zstate->act_depth = 1;
    zstate->act_stack[1] = act_record{};
    zstate->act_stack[1].command = ENTRY_FORM_DONE;

    // Key 0: the last field that is no radio group or check box gives it.
    form_choose(0);
    EXPECT_EQ(menustate->key_chosen, 202);
    EXPECT_EQ(menustate->chosen_row, 7);
    form_choose(1);
    EXPECT_EQ(menustate->key_chosen, 1);
    EXPECT_EQ(menustate->chosen_row, 2);
    EXPECT_EQ(menustate->chosen_col, 1);
    EXPECT_EQ(menustate->chosen_len, 5);

    struct Run {
        const char* what;
        int chosen;
        int32_t run;
        int32_t display;
        uint8_t drawn;
        int32_t address;
    };
    const Run runs[] = {
        {"field", 2, 1, 1, 0, 4321},  // mandatory in an OVERview form: no longer drawn
        {"form", 201, 3, 2, 1, 5000},
        {"init", 0, 1, 1, 1, 6000},
    };
    for (const Run& r : runs) {
        lv->drawn = 1;
        lv->display = 0;
        lv->run = 0;
        zstate->act_stack[1].command = ENTRY_FORM_DONE;
        code_set(menustate->saved_code, "ZZEXIT");
        menustate->update_action = 99;
        if (r.address == 4321)
            field_action_run(2);
        else if (r.address == 5000)
            form_action_run(201);
        else
            form_init_run();
        expect_code(nullptr);
        EXPECT_EQ(menustate->update_action, 0) << r.what;
        EXPECT_EQ(lv->chosen, r.chosen) << r.what;
        EXPECT_EQ(lv->run, r.run) << r.what;
        EXPECT_EQ(lv->display, r.display) << r.what;
        EXPECT_EQ(lv->drawn, r.drawn) << r.what;
        EXPECT_EQ(zstate->act_stack[1].command, CMD_ACTION) << r.what;
        if (r.address != 5000) {
            EXPECT_TRUE(code_blank(menustate->saved_code)) << r.what;
        }
        ASSERT_EQ(zstate->depth, 2) << r.what;
        EXPECT_EQ(zstate->levels[2].kind, LEVEL_RESUME) << r.what;
        // This level reads a source: the address is where its reading starts.
        EXPECT_EQ(zstate->levels[2].routine, r.address) << r.what;
        zstate->depth = 1;
    }
    EXPECT_EQ(menustate->key_chosen, 201);  // the form's action chose 201; MINIt chooses nothing

    // NEXt goes to the next field that can take the cursor, PREvious back.
    lv->cursor = 0;
    int16_t k = 204;
    form_key_move(&k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(lv->cursor, 2);
    k = 205;
    form_key_move(&k);
    EXPECT_EQ(lv->cursor, 2);  // nothing before it can take the cursor
    zstate->act_depth = 0;
}

// The end of a compiled form definition: the entry becomes a finished form
// with the code position as its action address and the cursor starts on a
// field; a form whose only field is a check box, without soft keys, has no
// field for the cursor: "NOSEED", the form level is popped and its entry
// removed.
TEST_F(FormRunTest, CompiledEndStartsTheCursorOrGivesNoSeed)
{
    // The start: a form-definition entry at the code position and a new form
    // level; a second start inside the unfinished definition gives "AENDME".
    int32_t start = 640;
    zexeccontext begin{};
    begin.position = &start;
    const int before = menustate->level;
    menu_op_begin(&begin);
    expect_code(nullptr);
    EXPECT_EQ(zstate->act_depth, 1);
    EXPECT_EQ(zstate->act_stack[1].command, ENTRY_FORM_DEF);
    EXPECT_EQ(zstate->act_stack[1].block_pos, 640);
    EXPECT_EQ(zstate->command, CMD_MTITLE);
    EXPECT_EQ(menustate->level, before + 1);
    menu_op_begin(&begin);
    expect_code("AENDME");
    msgcode_clear();
    menulevel_pop();
    zstate->act_depth = 0;

    for (bool with_button : {true, false}) {
        zmenulevel* lv = menulevel_current();
        ASSERT_NE(lv, nullptr);
        lv->drawn = 0;
        lv->overview = 0;
        add_field(FIELD_CHECKBOX, 0, 0);
        if (with_button)
            add_field(FIELD_BUTTON, 0, 2);
        zstate->levels[1].saved_act_depth = 0;
        zstate->act_depth = 1;
        zstate->act_stack[1] = act_record{};
        zstate->act_stack[1].command = ENTRY_FORM_DEF;
        int32_t position = 777;
        zexeccontext ctx{};
        ctx.position = &position;
        menu_op_end(&ctx);
        EXPECT_EQ(zstate->command, CMD_ENDMENU);
        if (with_button) {
            expect_code(nullptr);
            EXPECT_EQ(zstate->act_stack[1].command, ENTRY_FORM_DONE);
            EXPECT_EQ(zstate->act_stack[1].action_addr, 777);
            EXPECT_EQ(lv->cursor, 2);
            EXPECT_EQ(lv->key, 2);
            menulevel_pop();
            open_form();
        } else {
            expect_code("NOSEED");
            EXPECT_EQ(menustate->level, 0);
            EXPECT_EQ(zstate->act_depth, 0);
        }
        msgcode_clear();
    }
}

TEST_F(FormRunTest, EndWithoutDefinitionIsRefused)
{
    command(CMD_ENDMENU);
    form_definition_end();
    expect_code("ABFORM");
}

}  // namespace
