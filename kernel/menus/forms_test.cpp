// Tests of forms: the refusal of forms in the library's run mode, the limits
// of the form tables (fields, geometry), the fitting of texts and soft-key
// labels, radio groups, code-block addresses and the opening and closing of
// form levels.

#include "kernel/menus/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kernel/core/run_mode.h"
#include "kernel/menus/block_commands.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/menus/text_screen.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/level.h"
#include "kernel/core/varname.h"

namespace {

constexpr int32_t CMD_ENDRADIO = 102;
constexpr int KW_LENGTH = 150;
constexpr int KW_WIDTH = 285;
constexpr int KW_PULLDOWN = 207;
constexpr int KW_SELECTION = 225;
constexpr int POS = OPTARG_POSITIONAL;

class FormsTest : public MenuFixture {
protected:
    // A form being defined at a new level, drawn (run modes 2 and 3 draw it).
    void begin_form()
    {
        command(CMD_MTITLE);
        menulevel_push();
        menuform_begin();
        menuform_geometry();
        ASSERT_TRUE(msgcode_ok()) << code();
    }
    void button(const std::string& text)
    {
        command(FIELD_BUTTON);
        give_text(POS, text);
        form_field_cmd();
    }
    std::string field_text(int f)
    {
        zmenuentry* e = menulevel_current()->fields[static_cast<size_t>(f)];
        char buf[128];
        int16_t len = 0;
        textblk_get(e->text, buf, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
    // MWORd n text: the number and the text are both positional.
    void word(float n, const std::string& text)
    {
        command(226);
        optval_push_real(n);
        textstack_push(text.data(), static_cast<int>(text.size()));
        optarg_record(POS);
        form_word_cmd();
    }
    std::string run_file(const std::string& lines)
    {
        std::string path = temp_path("form");
        std::ofstream(path) << lines;
        std::string text = "REAd " + path;
        char out[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), out);
        std::remove(path.c_str());
        return std::string(out, MSGCODE_LEN);
    }
};

TEST_F(FormsTest, LibraryRunModeRefusesForms)
{
    ASSERT_EQ(kernel_run_mode(), 1);
    EXPECT_EQ(run_file("MTITle 'Settings'\n"), "GUIMTL");
    EXPECT_EQ(menustate->level, 0);
    EXPECT_EQ(run_file("MBUTton 'Go'\n"), "ABFORM");
    EXPECT_EQ(run_file("ENDMENu\n"), "ABFORM");
    EXPECT_EQ(zstate->act_depth, 0);
    EXPECT_EQ(zstate->depth, 0);

    // The handler itself: no level gives "ABFORM", an open level "GUIMTL".
    command(CMD_MTITLE);
    give_text(POS, "Settings");
    form_title_cmd();
    expect_code("ABFORM");
    msgcode_clear();
    menulevel_push();
    form_title_cmd();
    expect_code("GUIMTL");
    EXPECT_EQ(menustate->level, 0);
}

TEST_F(FormsTest, FieldTableHolds133Fields)
{
    begin_form();
    for (int f = 1; f <= FORM_FIELDS_MAX; f++) {
        button("B" + std::to_string(f));
        ASSERT_TRUE(msgcode_ok()) << f << " " << code();
    }
    EXPECT_EQ(menulevel_current()->field_count, FORM_FIELDS_MAX);
    button("one too many");
    expect_code("VFMNUM");
    EXPECT_EQ(menulevel_current()->field_count, FORM_FIELDS_MAX);
}

TEST_F(FormsTest, FormGeometry)
{
    struct Case {
        float length;
        const char* code;
    };
    const Case cases[] = {{47, "UIDROW"}, {1, "UIDVAL"}, {46, nullptr}, {2, nullptr}};
    for (const Case& c : cases) {
        command(CMD_MTITLE);
        menulevel_push();
        give(KW_LENGTH, {c.length});
        menuform_geometry();
        expect_code(c.code);
        msgcode_clear();
        menulevel_pop();
    }
    command(CMD_MTITLE);
    menulevel_push();
    give(KW_WIDTH, {30});
    give(KW_PULLDOWN, {});
    menuform_geometry();
    const zmenulevel* lv = menulevel_current();
    EXPECT_EQ(lv->height, 8);
    EXPECT_EQ(lv->width, 30);
    EXPECT_EQ(lv->left, 50);
    EXPECT_EQ(lv->right, 80);
    EXPECT_EQ(menustate->layout_col, 51);
}

TEST_F(FormsTest, TextsThatDoNotFitEndInTilde)
{
    begin_form();
    menustate->layout_col = 70;  // ten columns left before the right limit 80
    button("A long button text");
    EXPECT_EQ(field_text(1), "A long but~");
    menustate->layout_col = 80;
    button("Wide");
    EXPECT_EQ(field_text(2), "Wi~");  // never fewer than 3 characters
}

TEST_F(FormsTest, SoftKeyLabels)
{
    word(205, "Thirteen char");
    EXPECT_EQ(std::string(menustate->softkeys[4].data(), 10), "Thirteen ~");
    // Inside a form only its own copy changes.
    word(201, "Go");
    begin_form();
    EXPECT_EQ(std::string(menulevel_current()->softkeys[0].data(), 10), "Go        ");
    word(201, "Inner");
    EXPECT_EQ(std::string(menulevel_current()->softkeys[0].data(), 10), "Inner     ");
    EXPECT_EQ(std::string(menustate->softkeys[0].data(), 10), "Go        ");
    word(214, "x");
    expect_code("UIDVAL");
}

TEST_F(FormsTest, RadioGroupsCollectTheirChoices)
{
    begin_form();
    zvarslot slot = number_slot(1);
    (void)slot;
    command(FIELD_RADIO);
    give_text(POS, "Side");
    form_field_cmd();
    expect_code("UIDMIS");  // a radio group needs a variable
    msgcode_clear();
    // A variable given with the command.
    command(FIELD_RADIO);
    give_text(POS, "Side");
    zstate->stmt_name_count = 1;
    zstate->stmt_names[1] = zvarname{};
    int32_t key = 0;
    varname_part_pack_text("QSIDE", 5, &key);
    zstate->stmt_names[1].keys[0] = key;
    zstate->stmt_names[1].count = 1;
    form_field_cmd();
    ASSERT_TRUE(msgcode_ok()) << code();
    for (const char* t : {"Left", "Right"}) {
        button(t);
        ASSERT_TRUE(msgcode_ok()) << code();
    }
    command(CMD_ENDRADIO);
    form_endradio_cmd();
    expect_code(nullptr);
    const zmenuentry* group = menulevel_current()->fields[1];
    EXPECT_EQ(group->kind, FIELD_RADIO_CLOSED);
    EXPECT_EQ(menulevel_current()->field_count, 1);
    ASSERT_NE(group->choices, nullptr);
    ASSERT_NE(group->choices->link, nullptr);
    EXPECT_EQ(group->choices->link->link, nullptr);
    command(CMD_ENDRADIO);
    form_endradio_cmd();
    expect_code("ARFORM");
}

// A drawn form shows the values of its check box and radio group: a value
// out of range is clamped (a check box to 0..1, a radio group to its choices)
// and written back to the variable, the mark is "*" with the mark attribute
// (0x05 for a check box, 0x04 for a radio choice), the rest of the text takes
// the selectable attribute, and the values before the clamp are kept as the
// form's seeds.
TEST_F(FormsTest, DrawnFieldsShowTheirClampedValues)
{
    begin_form();
    ASSERT_EQ(menulevel_current()->drawn, 1);
    auto with_variable = [this](int32_t cmd, const char* text, const char* var) {
        command(cmd);
        give_text(POS, text);
        zstate->stmt_name_count = 1;
        zstate->stmt_names[1] = zvarname{};
        int32_t key = 0;
        varname_part_pack_text(var, static_cast<int>(std::strlen(var)), &key);
        zstate->stmt_names[1].keys[0] = key;
        zstate->stmt_names[1].count = 1;
        form_field_cmd();
    };
    with_variable(FIELD_CHECKBOX, "Bold", "QBOLD");
    with_variable(FIELD_RADIO, "Side", "QSIDE");
    for (const char* t : {"Left", "Right", "Up"})
        button(t);
    command(CMD_ENDRADIO);
    form_endradio_cmd();
    ASSERT_TRUE(msgcode_ok()) << code();
    const zmenulevel* lv = menulevel_current();
    ASSERT_EQ(lv->field_count, 2);
    const zmenuentry* box = lv->fields[1];
    const zmenuentry* radio = lv->fields[2];
    EXPECT_EQ(field_text(1), " Bold");  // the mark position in front
    EXPECT_EQ(box->width, 5);

    auto set = [&](const zmenuentry* e, float v) {
        zvarcell c{};
        c.real = v;
        var_slot_set(doc_, e->var_slot, c);
    };
    auto value = [&](const zmenuentry* e) { return var_slot_get(doc_, e->var_slot).real; };
    auto cell = [](int row, int col) {
        char ch = 0;
        uint8_t a = 0;
        screen_cell_get(col, row, &ch, &a);
        return std::make_pair(ch, a);
    };
    set(box, 2.7f);
    set(radio, 5.0f);
    fields_show_all();
    expect_code(nullptr);
    EXPECT_EQ(value(box), 1.0f);    // above 1: 1
    EXPECT_EQ(value(radio), 3.0f);  // above the number of choices: the last
    EXPECT_EQ(cell(box->row, box->col), std::make_pair('*', uint8_t{0x05}));
    EXPECT_EQ(cell(box->row, box->col + 1).second, ATTR_SELECT);
    int row = 0;
    int col = 0;
    int len = 0;
    bool marked = false;
    for (int choice = 1; choice <= 3; choice++) {
        field_mark_place(2, choice, &row, &col, &len, &marked);
        EXPECT_TRUE(marked);
        EXPECT_EQ(cell(row, col), std::make_pair(choice == 3 ? '*' : ' ', uint8_t{0x04})) << choice;
    }
    EXPECT_EQ(len, 3);  // " Up"
    // A value beyond the choices names the last; a value below 1 clamps to 1.
    int last_row = row;
    int last_col = col;
    field_mark_place(2, 9, &row, &col, &len, &marked);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(last_row, last_col));
    // The values before the clamp are the seeds of the form.
    std::vector<float> seeds;
    for (const zmenuseed* sd = lv->seeds; sd != nullptr; sd = sd->link)
        seeds.push_back(sd->number);
    EXPECT_EQ(seeds.size(), 2u);
    EXPECT_NE(std::find(seeds.begin(), seeds.end(), 2.7f), seeds.end());
    EXPECT_NE(std::find(seeds.begin(), seeds.end(), 5.0f), seeds.end());

    // Choosing the first choice moves the mark.
    field_set_value(2, 1);
    field_mark_place(2, 1, &row, &col, &len, &marked);
    EXPECT_EQ(cell(row, col).first, '*');
    EXPECT_EQ(cell(last_row, last_col).first, ' ');
    EXPECT_EQ(value(radio), 1.0f);

    // Clamped values are written back: below 1 a radio group takes 1, below
    // 0 a check box takes 0.
    set(radio, 3.0f);
    float v = 0.2f;
    field_clamp(2, &v);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(value(radio), 1.0f);
    v = -3.0f;
    field_clamp(1, &v);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(value(box), 0.0f);

    // Forgetting the screen makes every row in use go out again.
    screen_send();
    screen_forget();
    EXPECT_EQ(menustate->rows[static_cast<size_t>(box->row)]->changed, 1);
    EXPECT_EQ(menustate->rows[static_cast<size_t>(box->row)]->shown[static_cast<size_t>(box->col)], ' ');
}

// The frame of a pull-down form at the right edge: on the rows above its
// height, blanks two columns and one column left of it with "^" between them
// on row 1 (attribute 0x01 on row 1, 0x80 below). Marking a level drawn asks
// for one more draw when it was neither drawn nor pending.
TEST_F(FormsTest, PulldownFrameAndDrawnMark)
{
    command(CMD_MTITLE);
    menulevel_push();
    menuform_begin();
    give(KW_WIDTH, {30});
    give(KW_PULLDOWN, {});
    menuform_geometry();
    zmenulevel* lv = menulevel_current();
    ASSERT_EQ(lv->left, 50);
    lv->drawn = 1;
    form_frame_draw();
    auto cell = [](int row, int col) {
        char ch = 0;
        uint8_t a = 0;
        screen_cell_get(col, row, &ch, &a);
        return std::make_pair(ch, a);
    };
    EXPECT_EQ(cell(1, 49), std::make_pair('^', uint8_t{0x01}));
    EXPECT_EQ(cell(1, 48), std::make_pair(' ', uint8_t{0x01}));
    EXPECT_EQ(cell(1, 50), std::make_pair(' ', uint8_t{0x01}));
    EXPECT_EQ(cell(7, 49), std::make_pair(' ', ATTR_NORMAL));
    EXPECT_EQ(menustate->rows[8], nullptr);  // the height's own row is left alone

    lv->drawn = 0;
    lv->display = 0;
    menulevel_mark_drawn(menustate->level);
    EXPECT_EQ(lv->drawn, 1);
    EXPECT_EQ(lv->display, 1);
    lv->display = 0;
    menulevel_mark_drawn(menustate->level);  // drawn already: no new draw
    EXPECT_EQ(lv->display, 0);
}

TEST_F(FormsTest, PoppingLevelsKeepsTheCodeOfTheRun)
{
    begin_form();
    begin_form();
    EXPECT_EQ(menustate->level, 2);
    menulevel_current()->key = KEY_CANCEL;
    menulevel_pop();
    EXPECT_EQ(menustate->level, 1);
    EXPECT_EQ(std::string(menustate->saved_code.data(), 6), "ZZEXIT");
    EXPECT_EQ(menustate->key_chosen, KEY_CANCEL);
    menulevel_pop();
    EXPECT_EQ(menustate->level, 0);
    expect_code("ZZEXIT");  // the code of the run becomes the command's
    EXPECT_TRUE(code_blank(menustate->saved_code));
    msgcode_clear();
    menulevel_pop();  // nothing at level 0
    EXPECT_EQ(menustate->level, 0);
    for (int l = 1; l <= FORM_LEVELS_MAX; l++)
        menulevel_push();
    expect_code(nullptr);
    menulevel_push();
    expect_code("UILSPA");
    EXPECT_EQ(menustate->level, FORM_LEVELS_MAX);
    msgcode_clear();
    console_output();
    menulevel_check_empty();
    EXPECT_NE(console_output().find("**Internal menu level error"), std::string::npos);
    EXPECT_EQ(menustate->level, FORM_LEVELS_MAX - 1);
}

TEST_F(FormsTest, SubroutineNamesAndBlockAddresses)
{
    zstate->depth = 1;
    zstate->levels[1] = zstate->levels[0];
    zstate->levels[1].subroutines = nullptr;
    zstate->levels[1].file_code = 0;  // compiled code: the address is the code position
    zstate->levels[1].position = 4321;
    command(CMD_DEFSUB);
    give_text(POS, "Tidy");
    defsub_cmd();
    ASSERT_TRUE(msgcode_ok()) << code();
    ASSERT_NE(zstate->levels[1].subroutines, nullptr);
    EXPECT_STREQ(zstate->levels[1].subroutines->name, "TIDY");
    EXPECT_EQ(zstate->levels[1].subroutines->position, 4321);
    // GOSUB names a defined subroutine; others are refused.
    command(CMD_ACTION);
    give_text(126, "tidy");
    EXPECT_EQ(block_address_get(), 4321);
    command(CMD_ACTION);
    give_text(126, "other");
    block_address_get();
    expect_code("UISNEX");
    msgcode_clear();
    command(CMD_DEFSUB);
    give_text(POS, std::string(300, 'N'));
    defsub_cmd();
    expect_code("UIFLNG");
    msgcode_clear();
    delete zstate->levels[1].subroutines;
    zstate->levels[1].subroutines = nullptr;
    zstate->depth = 0;
}

}  // namespace
