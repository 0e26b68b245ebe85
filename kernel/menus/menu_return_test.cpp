// Tests of menu returns on a running form: leaving, CANCEL and RESET with the
// saved values, typed texts and reals stored into their variables, the walk
// that stops at a required field not yet set, the default field, the pull-down
// forms closed on unwinding, and a soft key left pending by a form block that
// the end of the block acts on.

#include "kernel/menus/menu_return.h"

#include "kernel/menus/block_commands.h"
#include "kernel/runtime/fetch.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/core/textchain.h"

namespace {

class MenuReturnTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        running_form(ENTRY_FORM_RUN);
    }
    // A form level that runs inside its control entry of the kind.
    void running_form(int32_t kind)
    {
        open_form();
        zstate->act_depth = 1;
        zstate->act_stack[1] = act_record{};
        zstate->act_stack[1].command = kind;
    }
    // The form was left by CANCEL: its saved value is back and the run ends
    // with ZZEXIT.
    void expect_cancelled(zvarslot a)
    {
        EXPECT_EQ(real(a), 5.0f);
        EXPECT_EQ(menustate->level, 0);
        expect_code("ZZEXIT");
        msgcode_clear();
    }
    void TearDown() override
    {
        zstate->act_depth = 0;
        MenuFixture::TearDown();
    }
    // A shown field with room for 20 typed characters.
    zmenuentry* field(int32_t kind, zvarslot slot, int32_t type)
    {
        zmenuentry* e = add_field(kind, slot, type);
        e->shown = 1;
        e->width = 20;
        return e;
    }
    zvarslot text_slot(const char* text)
    {
        zvarslot s = number_slot(0.0f);
        var_slot_set_string(doc_, s, text, static_cast<int>(std::strlen(text)));
        return s;
    }
    // A saved value of the form (MVARiable): slot s had v.
    void seed(zvarslot s, float v)
    {
        zmenulevel* lv = menulevel_current();
        zmenuseed* r = nullptr;
        menuseed_new(&r);
        r->slot = s;
        r->number = v;
        r->link = lv->seeds;
        lv->seeds = r;
        lv->seeds_saved = 1;
    }
    void type(const char* text)
    {
        menustate->input.fill(' ');
        std::memcpy(menustate->input.data(), text, std::strlen(text));
    }
    float real(zvarslot s) { return var_slot_get(doc_, s).real; }
    std::string text(zvarslot s)
    {
        char buf[TEXT_AREA_LEN + 1];
        int len = 0;
        var_slot_get_string(doc_, s, buf, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
    std::string form_code() const { return std::string(menustate->saved_code.data(), MSGCODE_LEN); }
    uint8_t again_ = 9, done_ = 9, carry_ = 9;
};

TEST_F(MenuReturnTest, SoftKeysLeaveCancelOrReset)
{
    // 207 leaves without applying anything.
    zvarslot a = number_slot(7.0f);
    field(FIELD_PROMPT, a, 0);
    seed(a, 5.0f);
    menu_return_action(1, 0, MENU_KEY_LEAVE, &again_, &done_, &carry_);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(carry_, 0);
    EXPECT_EQ(again_, 0);
    EXPECT_EQ(real(a), 7.0f);
    EXPECT_EQ(menustate->level, 0);
    EXPECT_EQ(zstate->act_depth, 0);
    expect_code(nullptr);

    // CANCEL puts the saved value back and ends the form run with ZZEXIT.
    running_form(ENTRY_FORM_RUN);
    field(FIELD_PROMPT, a, 0);
    seed(a, 5.0f);
    menu_return_action(1, 0, MENU_KEY_CANCEL, &again_, &done_, &carry_);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(carry_, 0);
    expect_cancelled(a);

    // RESET puts it back and stays, with the values pending.
    running_form(ENTRY_FORM_RUN);
    var_slot_set(doc_, a, zvarcell{});
    field(FIELD_PROMPT, a, 0);
    seed(a, 5.0f);
    menu_return_action(1, 0, MENU_KEY_RESET, &again_, &done_, &carry_);
    EXPECT_EQ(real(a), 5.0f);
    EXPECT_EQ(again_, 0);
    EXPECT_EQ(carry_, 1);
    EXPECT_EQ(menustate->level, 1);
    EXPECT_EQ(menulevel_current()->apply_pending, 1);
}

TEST_F(MenuReturnTest, TypedValuesTakeCaseSqueezeAndBadRealsStayInTheForm)
{
    zvarslot t = text_slot("old");
    zvarslot r = number_slot(1.0f);
    zmenuentry* te = field(FIELD_PROMPT, t, 1);
    zmenuentry* re = field(FIELD_PROMPT, r, 0);
    zmenulevel* lv = menulevel_current();

    struct Case {
        uint8_t letter_case;
        uint8_t pack;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{1, 0, "abc def", "ABC DEF"}, {2, 0, "AbC", "abc"}, {0, 1, "a   b  c ", "a b c"}};
    for (const Case& c : cases) {
        te->letter_case = c.letter_case;
        te->pack = c.pack;
        lv->cursor = 1;
        type(c.typed);
        menu_typed_value();
        EXPECT_EQ(text(t), c.stored) << c.typed;
        EXPECT_EQ(menustate->input[0], ' ');
        EXPECT_EQ(te->entered, 1);
    }

    lv->cursor = 2;
    type("2*3");
    menu_typed_value();
    EXPECT_EQ(real(r), 6.0f);
    type("2*");
    menu_typed_value();
    EXPECT_EQ(real(r), 6.0f);
    expect_code(nullptr);
    EXPECT_NE(form_code(), "      ");
    (void)re;

    // A typed text that begins with a blank counts as none.
    code_clear(menustate->saved_code);
    type(" 7");
    menu_typed_value();
    EXPECT_EQ(real(r), 6.0f);
    EXPECT_EQ(form_code(), "      ");
    // The store releases named variables only.
    textblk_free(&var_slot_cell(doc_, t)->text);
}

TEST_F(MenuReturnTest, WalkStopsAtARequiredFieldNotYetSet)
{
    zmenuentry* hidden = field(FIELD_PROMPT, number_slot(0.0f), 0);
    hidden->shown = 0;
    hidden->mandatory = 1;
    zmenuentry* required = field(FIELD_PROMPT, number_slot(0.0f), 0);
    required->mandatory = 1;
    field(FIELD_BUTTON, 0, 2);
    menu_return_action(0, 3, 3, &again_, &done_, &carry_);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(menustate->selection_code, 201);
    EXPECT_EQ(menustate->found, 0);
    // The field without an action takes the cursor.
    EXPECT_EQ(menulevel_current()->cursor, 2);

    // Once it is set the walk reaches the chosen field.
    required->entered = 1;
    menu_return_action(0, 3, 3, &again_, &done_, &carry_);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(menustate->found, 1);
    EXPECT_EQ(menulevel_current()->cursor, 3);
}

TEST_F(MenuReturnTest, DefaultEntryIsTheFirstFieldThatTakesTheCursor)
{
    zmenuentry* off = field(FIELD_PROMPT, 0, 0);
    off->selectable = 0;
    field(FIELD_CHECKBOX, 0, 2);
    field(FIELD_PROMPT, 0, 0);
    int16_t entry = 0;
    int16_t key = 0;
    menu_default_entry(&entry, &key);
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(menulevel_current()->cursor, 3);
    EXPECT_EQ(menulevel_current()->key, 3);
}

TEST_F(MenuReturnTest, UnwindingClosesOnlyPullDownFormsAboveTheLevelsCount)
{
    // Form 1 is plain, form 2 a pull-down: menus 2 and 3.
    open_form();
    menulevel_current()->pulldown = 1;
    zstate->menu_count = 3;
    zstate->kind3_depth = 0;
    zstate->levels[0].menu_count_entry = 1;
    menu_count_unwind();
    EXPECT_EQ(menustate->level, 1);
    // The plain form stays for its own block to close.
    zstate->menu_count = 2;
    menu_count_unwind();
    EXPECT_EQ(menustate->level, 1);
}

TEST_F(MenuReturnTest, BlockEndActsOnTheSoftKeyItLeftPending)
{
    zvarslot a = number_slot(7.0f);
    field(FIELD_PROMPT, a, 0);
    seed(a, 5.0f);
    zstate->act_stack[1].command = CMD_ACTION;
    menustate->preset_key = MENU_KEY_CANCEL;
    form_action_end(true);
    EXPECT_EQ(menustate->preset_key, 0);
    expect_cancelled(a);

    // A pending field only moves the cursor, as before.
    running_form(CMD_ACTION);
    field(FIELD_PROMPT, a, 0);
    field(FIELD_PROMPT, a, 0);
    menustate->preset_key = 2;
    form_action_end(true);
    EXPECT_EQ(zstate->act_stack[1].command, ENTRY_FORM_RUN);
    EXPECT_EQ(menulevel_current()->cursor, 2);
    EXPECT_EQ(real(a), 5.0f);
}

}  // namespace
