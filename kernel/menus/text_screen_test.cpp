// Tests of the text screen: only changed rows are sent, attribute bytes only
// where they change; prompt areas show their value, asterisks when it is too
// wide and dots when an optional prompt is empty; the soft-key row; and the
// traceback of the execution levels.

#include "kernel/menus/text_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/menus/forms.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/fetch.h"

namespace {

class TextScreenTest : public MenuFixture {
protected:
    std::string image(int row, int col, int n)
    {
        const zscreenrow* r = menustate->rows[static_cast<size_t>(row)];
        return std::string(r->image.data() + col, static_cast<size_t>(n));
    }
    uint8_t attr(int row, int col) { return menustate->rows[static_cast<size_t>(row)]->image_attr[static_cast<size_t>(col)]; }
    // A drawn form with one prompt on row 2 whose input area starts at column 10.
    zmenuentry* prompt(int width, float value, bool optional)
    {
        open_form();
        zmenulevel* lv = menulevel_current();
        lv->drawn = 1;
        lv->height = 8;
        lv->width = 80;
        lv->right = 80;
        zmenuentry* e = nullptr;
        menuentry_new(&e);
        e->kind = FIELD_PROMPT;
        e->selectable = 1;
        e->var_type = 0;
        e->var_slot = number_slot(value);
        e->row = 2;
        e->col = 1;
        e->input_col = 10;
        e->width = static_cast<int16_t>(width);
        e->format = 'D';
        e->decimals = 0;
        e->optional = optional ? 1 : 0;
        e->bwz = 1;
        lv->fields[1] = e;
        lv->field_count = 1;
        return e;
    }
};

TEST_F(TextScreenTest, OnlyChangedRowsAreSent)
{
    int row = 0;
    int col = 0;
    screen_write(1, 1, ATTR_NORMAL, "AB", 2, &row, &col);
    screen_write(3, 1, ATTR_SELECT, "CD", 2, &row, &col);
    EXPECT_EQ(col, 5);
    screen_write(1, 2, ATTR_NORMAL, "row2", 4, &row, &col);
    console_output();
    screen_send();
    std::string first = console_output();
    // Row 1: cursor, attribute 0x80 once for "AB", 0x9E once for "CD", end of row.
    std::string row1 = std::string("\x94\x09\x09\x80" "AB\x9E" "CD\x91", 9);
    EXPECT_NE(first.find(row1), std::string::npos);
    EXPECT_NE(first.find("row2"), std::string::npos);

    // The same characters and attributes again: nothing changes, nothing is sent.
    screen_write(1, 1, ATTR_NORMAL, "AB", 2, &row, &col);
    screen_put(2, 2, ATTR_NORMAL, 'o');
    EXPECT_EQ(menustate->rows[1]->changed, 0);
    EXPECT_EQ(menustate->rows[2]->changed, 0);
    screen_send();
    EXPECT_EQ(console_output(), "");

    // One changed cell sends its row only.
    screen_put(2, 2, ATTR_NORMAL, 'X');
    screen_send();
    std::string third = console_output();
    EXPECT_NE(third.find("rXw2"), std::string::npos);
    EXPECT_EQ(third.find("AB"), std::string::npos);

    // Positions beyond 90 are ignored.
    screen_put(91, 3, ATTR_NORMAL, 'Z');
    EXPECT_EQ(menustate->rows[3], nullptr);
    screen_fill(89, 3, ATTR_NORMAL, 'Z', 5);
    EXPECT_EQ(menustate->rows[3]->length, 90);
    // Rows beyond 46 do not exist.
    screen_put(1, SCREEN_ROWS_MAX + 1, ATTR_NORMAL, 'Z');
    screen_write(1, SCREEN_ROWS_MAX + 1, ATTR_NORMAL, "ZZ", 2, &row, &col);
    screen_extend(0, 5);
}

TEST_F(TextScreenTest, PromptAreas)
{
    char buffer[TEXT_AREA_LEN + 1];
    prompt(5, 123456.0f, false);
    field_show(1, false, true, buffer);
    expect_code(nullptr);
    EXPECT_EQ(image(2, 10, 5), "*****");
    EXPECT_EQ(attr(2, 10), ATTR_INPUT);

    softkeys_init();
    prompt(5, 42.0f, false);
    field_show(1, false, true, buffer);
    EXPECT_EQ(image(2, 10, 5), "42   ");

    softkeys_init();
    prompt(4, 0.0f, true);  // blank when zero and optional: dots
    field_show(1, false, true, buffer);
    EXPECT_EQ(image(2, 10, 4), "....");
    EXPECT_EQ(attr(2, 10), ATTR_SELECT);

    softkeys_init();
    zmenuentry* e = prompt(20, 1.0f, false);
    e->input_col = 70;  // the area would pass the screen's 80 columns
    field_show(1, false, true, buffer);
    expect_code("UIDROW");
}

TEST_F(TextScreenTest, SoftKeyRowOfAForm)
{
    open_form();
    zmenulevel* lv = menulevel_current();
    lv->drawn = 1;
    lv->height = 8;
    lv->width = 80;
    lv->right = 80;
    lv->softkeys = menustate->softkeys;
    command(CMD_ENDMENU);
    give(OPTARG_POSITIONAL, {201, 202, 201, 202, 201, 202, 201});
    softkey_row_build();
    expect_code(nullptr);
    EXPECT_EQ(lv->field_count, 6);  // the row holds six keys
    const zmenuentry* last = lv->fields[6];
    EXPECT_EQ(last->kind, FIELD_BUTTON);
    EXPECT_EQ(last->kind_word, 202);
    EXPECT_EQ(last->row, 7);
    EXPECT_EQ(key_field(202), 2);
    EXPECT_TRUE(key_can_focus(201));
    EXPECT_EQ(next_focus(0), 1);

    // The keys may not take the field count past 133.
    lv->field_count = FORM_FIELDS_MAX - 1;
    command(CMD_ENDMENU);
    give(OPTARG_POSITIONAL, {201, 202});
    softkey_row_build();
    expect_code("VFMNUM");
    EXPECT_EQ(lv->field_count, FORM_FIELDS_MAX - 1);
    lv->field_count = 6;
}

// The caret line: the command text from its first to its last non-blank
// character, then blanks up to the erroneous column and "^"; no caret for a
// column beyond the text.
TEST_F(TextScreenTest, CaretUnderTheErroneousColumn)
{
    const std::string text = "  LIS ALL  ";
    std::memcpy(zstate->cmdtext.data() + 1, text.data(), text.size());
    zstate->cmdlen = static_cast<int16_t>(text.size());
    console_output();
    error_caret_show(5);  // the "S" of LIS
    std::string out = console_output();
    EXPECT_NE(out.find("LIS ALL"), std::string::npos) << out;
    EXPECT_EQ(out.find("  LIS"), std::string::npos) << out;
    EXPECT_NE(out.find("  ^"), std::string::npos) << out;
    EXPECT_EQ(out.find("   ^"), std::string::npos) << out;
    error_caret_show(40);
    EXPECT_EQ(console_output().find('^'), std::string::npos);
    zstate->cmdlen = 0;
}

TEST_F(TextScreenTest, TracebackOfTwoLevels)
{
    zstate_rec* z = zstate;
    const int code = 7;
    zfilecode saved = z->blockfiles.files[code];
    z->blockfiles.files[code].open_state = FOPEN_TEXT;
    z->levels[1] = z->levels[0];
    z->levels[2] = z->levels[0];
    z->levels[1].file_code = code;
    z->levels[2].file_code = code;
    std::snprintf(z->levels[1].source_name, LEVEL_NAME_LEN, "%s", "OUTER.CMD");
    std::snprintf(z->levels[2].source_name, LEVEL_NAME_LEN, "%s", "INNER.CMD");
    level_line_set(&z->levels[1], 3);
    z->line_number = 12;
    z->depth = 2;
    console_output();
    traceback_show("UIDZER");
    std::string out = console_output();
    EXPECT_NE(out.find("    Error in line 12 in file INNER.CMD"), std::string::npos) << out;
    EXPECT_NE(out.find(" Called from line  3 in file OUTER.CMD"), std::string::npos) << out;
    EXPECT_LT(out.find("Error in"), out.find("Called from"));
    traceback_show("ZZSTOP");
    EXPECT_NE(console_output().find("  Stopped in line 12"), std::string::npos);
    traceback_show("      ");
    EXPECT_NE(console_output().find("          In line 12"), std::string::npos);
    z->depth = 0;
    z->blockfiles.files[code] = saved;
}

}  // namespace
