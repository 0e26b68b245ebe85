// Tests of the fetch's structure bookkeeping: labels, structure records, trap
// codes, mismatch codes, macro expansion and the trace echo of a command.

#include "kernel/runtime/fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/core/textchain.h"

namespace {

// Each test puts a statement into zstate with statement(), calls one routine of the fetch directly
// instead of running command_fetch, and then checks the message code and the zstate fields the
// routine changed. Counts, tables and codes stay in zstate between calls, so a test with several
// cases clears them itself before each one. Macros defined through macro() belong to the fixture
// until its teardown.
class FetchTest : public OptionFixture {
protected:
    // The nodes come from new in macro(), and their text blocks are separate storage, so each node
    // needs both textblk_free and delete. The list goes before the base teardown runs.
    void TearDown() override
    {
        for (zmacro* m = zstate->macro_list; m;) {
            // The link is read first, because the node that holds it is deleted below.
            zmacro* next = m->next;
            textblk_free(&m->text);
            delete m;
            m = next;
        }
        zstate->macro_list = nullptr;
        OptionFixture::TearDown();
    }
    // Makes text the current statement with its token state and command number.
    void statement(const std::string& text)
    {
        // The order matters: the text has to be in place before its first token is read, and the
        // word is classified from that token.
        command_text(text.c_str());
        cmdline_next_token();
        command_word_classify();
    }
    // Puts the new macro at the head of the list, so the latest definition is met first; the list
    // then owns the node.
    void macro(const char* name, const char* text)
    {
        zmacro* m = new zmacro{};
        field_set(m->name, 10, name);
        textblk_set(&m->text, text, static_cast<int>(std::strlen(text)));
        m->next = zstate->macro_list;
        zstate->macro_list = m;
    }
};

TEST_F(FetchTest, LabelsAreRecordedUpTo200)
{
    // Number and line are both i, so entry 7 must hold 7 in both arrays; entries count from 1.
    for (int i = 1; i <= LABEL_MAX; i++) {
        statement("LABel " + std::to_string(i));
        zstate->line_number = static_cast<int16_t>(i);
        label_record();
        ASSERT_TRUE(msgcode_ok()) << i;
    }
    EXPECT_EQ(zstate->label_count, LABEL_MAX);
    EXPECT_EQ(zstate->label_values[7], 7);
    EXPECT_EQ(zstate->label_lines[7], 7);
    // The table is full here: the 201st label sets the code and leaves the count alone.
    statement("LABel 201");
    label_record();
    expect_code("ALBLEV");
    EXPECT_EQ(zstate->label_count, LABEL_MAX);

    reset();
    // Emptying the table leaves the argument as the only cause for the codes below: a missing
    // number, then 40000, which is above the int16_t limit of 32767.
    zstate->label_count = 0;
    statement("LABel");
    label_record();
    expect_code("UIDMIS");
    reset();
    statement("LABel 40000");
    label_record();
    expect_code("UIDVAL");
    EXPECT_EQ(zstate->label_count, 0);
}

// A label of a few digits is read without the general token reading; every
// label text leaves the number, the code and the argument positions that
// token_next and token_parse_int16 give.
TEST_F(FetchTest, LabelNumbersReadAsTheTokenReadingDoes)
{
    struct Case {
        const char* text;
        const char* code;
        int16_t number;
    };
    // The rows cover extra blanks and leading zeros (0042 gives 42), four and five digits, and
    // 32768, one past the largest int16_t. The number in a row with a code is not checked.
    const Case cases[] = {{"LABel 7", nullptr, 7},          {"LABel    0042", nullptr, 42},
                          {"LABel 9999", nullptr, 9999},    {"LABel 12345", nullptr, 12345},
                          {"LABel 32768", "UIDVAL", 0},     {"LABel 12 X", "UIDSUR", 0},
                          {"LABel 1X", "UIDINV", 0},        {"LABel X1", "UIDINV", 0},
                          {"LABel", "UIDMIS", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        msgcode_clear();
        zstate->msgcol = 0;
        statement(c.text);
        int16_t general = 0;
        // First pass: the general reading supplies the expected values. They are copied out
        // because the second pass overwrites the same zstate fields.
        token_next();
        token_parse_int16(&general);
        const zmsgcode general_code = zstate->msgcode;
        const int16_t general_col = zstate->msgcol;
        const int16_t general_start = zstate->args_start;
        const int16_t general_cursor = zstate->arg_cursor;

        msgcode_clear();
        // Without this, an error column left by the first pass could make the comparison hold even
        // if label_record set none.
        zstate->msgcol = 0;
        // The statement is set up again because the first pass has moved the argument positions.
        statement(c.text);
        zstate->label_count = 0;
        zstate->line_number = 3;
        label_record();
        expect_code(c.code);
        EXPECT_EQ(zstate->msgcode, general_code);
        EXPECT_EQ(zstate->msgcol, general_col);
        EXPECT_EQ(zstate->args_start, general_start);
        EXPECT_EQ(zstate->arg_cursor, general_cursor);
        if (c.code == nullptr) {
            EXPECT_EQ(general, c.number);
            ASSERT_EQ(zstate->label_count, 1);
            EXPECT_EQ(zstate->label_values[1], c.number);
            EXPECT_EQ(zstate->label_lines[1], 3);
        } else {
            EXPECT_EQ(zstate->label_count, 0);
        }
    }
}

TEST_F(FetchTest, FiftyOpenStructuresAndNoMore)
{
    statement("IF 1");
    // The push saves the skip state in the record, and two values are special: 3 is saved as 0,
    // while 4 is saved as it is and the current state becomes 2.
    zstate->skip_state = 3;
    act_record_push();
    EXPECT_EQ(zstate->act_stack[1].skip_state, 0);  // 3 is stored as 0
    EXPECT_EQ(zstate->act_stack[1].command, CMD_IF);
    zstate->skip_state = 4;
    act_record_push();
    EXPECT_EQ(zstate->act_stack[2].skip_state, 4);
    EXPECT_EQ(zstate->skip_state, 2);  // a forward GOTo search entering a structure
    zstate->skip_state = 0;
    // Two records are already open, so the loop starts at 3 and fills the stack to its limit; the
    // push after it must fail without changing the depth.
    for (int i = 3; i <= ACT_DEPTH_MAX; i++) {
        act_record_push();
        ASSERT_TRUE(msgcode_ok()) << i;
    }
    act_record_push();
    expect_code("ACTLEV");
    EXPECT_EQ(zstate->act_depth, ACT_DEPTH_MAX);
}

TEST_F(FetchTest, TrapCodesAfterTry)
{
    // The second code is given in lower case and must be stored in upper case.
    statement("TRY UIDVAL uilsiz");
    trap_codes_read();
    expect_code(nullptr);
    ASSERT_EQ(zstate->aer_depth, 2);
    EXPECT_EQ(std::string(zstate->aer_codes[1].data(), 6), "UIDVAL");
    EXPECT_EQ(std::string(zstate->aer_codes[2].data(), 6), "UILSIZ");

    struct Case {
        const char* text;
        const char* code;
    };
    // Five letters, seven letters and a character outside the permitted set are refused; question
    // marks count towards the six, and TRY without codes is valid.
    const Case cases[] = {{"TRY UIDVA", "UIEINV"}, {"TRY UIDVALX", "UIEINV"}, {"TRY UI*VAL", "UIEINV"},
                          {"TRY UIL???", nullptr}, {"TRY", nullptr}};
    for (const Case& c : cases) {
        reset();
        zstate->aer_depth = 0;
        statement(c.text);
        trap_codes_read();
        expect_code(c.code);
    }

    reset();
    // Setting the depth to the limit makes a single further code overflow, without reading fifty
    // of them.
    zstate->aer_depth = AER_CODES_MAX;
    statement("TRY UIDVAL");
    trap_codes_read();
    expect_code("AERLEV");
}

TEST_F(FetchTest, MismatchCodes)
{
    struct Case {
        int32_t command;
        const char* code;
    };
    // IF and TRY give the same code as their own end statements, and the ends of other blocks
    // share AMTITL.
    const Case cases[] = {{CMD_ELSE, "AAELSE"},  {CMD_RECOVER, "ARECOV"}, {CMD_ENDIF, "AENDIF"},
                          {CMD_IF, "AENDIF"},    {CMD_ENDTRY, "AENDTR"},  {CMD_TRY, "AENDTR"},
                          {CMD_ENDSUB, "AMTITL"}, {CMD_ENDACTION, "AMTITL"}};
    for (const Case& c : cases) {
        reset();
        structure_mismatch_code(c.command);
        expect_code(c.code);
    }
}

TEST_F(FetchTest, MacroCallsAreReplacedOnce)
{
    macro("BOX", "RECT 1,2 MACINNER");
    macro("INNER", "X");
    // Inserted text is not scanned again: MACINNER stays as it is although INNER is defined.
    // MACNONE names no macro and also stays, and the scan goes on to the next call.
    statement("MACBOX 5;MACNONE MACBOX");
    macro_expand();
    EXPECT_EQ(command_text_get(), "RECT 1,2 MACINNER 5;MACNONE RECT 1,2 MACINNER");

    // "MAC" inside a word is no call.
    statement("HAMACBOX");
    macro_expand();
    EXPECT_EQ(command_text_get(), "HAMACBOX");

    // A replacement that would pass 4,095 characters is not made.
    std::string big(4000, 'A');
    macro("BIG", big.c_str());
    // The text has 13 characters. The first replacement makes it 13 - 6 + 4000 = 4007, which fits;
    // the second would make it 8001, so that call remains as text.
    statement("MACBIG MACBIG");
    macro_expand();
    EXPECT_EQ(command_text_get().substr(0, 4000), big);
    EXPECT_EQ(command_text_get().substr(4000), " MACBIG");
}

TEST_F(FetchTest, StructuredCommandsAreKnown)
{
    for (int32_t c : {CMD_IF, CMD_ELSE, CMD_ENDIF, CMD_TRY, CMD_RECOVER, CMD_ENDTRY, CMD_GOTO, CMD_LABEL,
                      CMD_RETURN, CMD_MTITLE, CMD_ENDMENU})
        EXPECT_TRUE(command_is_structured(c)) << c;
    EXPECT_FALSE(command_is_structured(320));  // SET
    EXPECT_FALSE(command_is_structured(CMD_NONE));
}

}  // namespace

namespace {

TEST_F(FetchTest, TraceEchoOfACommand)
{
    statement("DIMension 1 SIZe 5");
    zstate->command = 76;  // DIMension
    // The option value is supplied directly, as no option is compiled from the statement here.
    give(228, {5.0f});     // SIZe
    char text[4096];
    int16_t len = 0;
    cmdecho_build(text, &len);
    std::string echo(text, static_cast<size_t>(len));
    // Only the start is compared, so the layout of the values after it is left open.
    EXPECT_EQ(echo.rfind("DIM SIZ", 0), 0u) << echo;
    EXPECT_NE(echo.find('5'), std::string::npos) << echo;
    // The command text itself is left as it was.
    EXPECT_EQ(command_text_get(), "DIMension 1 SIZe 5");

    statement("ZOOm");
    zstate->command = 374;
    // The option given earlier must not show up in this echo, which is the command word alone.
    reset();
    cmdecho_build(text, &len);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "ZOOM");
}

}  // namespace
