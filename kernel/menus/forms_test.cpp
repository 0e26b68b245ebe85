// Tests of forms: the refusal of forms in the library's run mode, the limits
// of the form tables (fields, geometry), the fitting of texts and soft-key
// labels, radio groups, code-block addresses and the opening and closing of
// form levels.

#include "kernel/menus/forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
