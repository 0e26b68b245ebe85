// Tests of the command reader (command word, classification, tokens, keyword
// spans) and of the command echo of a failing option.

#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/source_file.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/vocab_test_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests drive the command reader and the command echo through the global zstate record,
// which stands in for a parsed statement. Reader tests place a text, find its command word,
// classify it and then compare positions, command number and message code. Echo tests push values
// and texts onto the option stacks as a parser would, ask for the echo and read the command text
// back. State carries over from step to step within a test, so codes, stacks and the current
// command are reset or set explicitly where a check depends on them.
class ReaderTest : public VocabTest {
protected:
    void classify(const std::string& text)
    {
        // Classification leaves the code alone when it finds a command, so a "UICNAM" from the
        // previous case would otherwise show up in this one.
        msgcode_clear();
        set_cmdtext(text);
        cmdline_next_token();
        if (msgcode_ok())
            command_word_classify();
    }

    // Gives option keyword k the values and texts, after those already given.
    void give(int k, const std::vector<float>& values, const std::vector<std::string>& texts)
    {
        // Text n occupies text_bounds[n] up to text_bounds[n + 1], so the bound after the top text
        // is where the next one starts.
        size_t used = static_cast<size_t>(zstate->text_bounds[zstate->text_top + 1]);
        for (const std::string& t : texts)
            used += t.size();
        ASSERT_LE(used, zstate->text_area.size());
        zoptarg_rec& a = zstate->zoptarg[k];
        // Stack positions are 1-based. With an empty list the descriptor points just above the top
        // and its count is 0.
        a.first_value = static_cast<int16_t>(zstate->value_top + 1);
        a.value_count = static_cast<int16_t>(values.size());
        for (float v : values)
            zstate->value_stack[++zstate->value_top] = v;
        a.first_text = static_cast<int16_t>(zstate->text_top + 1);
        a.text_count = static_cast<int16_t>(texts.size());
        for (const std::string& t : texts) {
            int n = ++zstate->text_top;
            int start = zstate->text_bounds[n];
            std::memcpy(zstate->text_area.data() + start, t.data(), t.size());
            // The end of this text is also the start of the next: after a start s, texts of 7 and
            // 13 bytes give the bounds s, s + 7 and s + 20.
            zstate->text_bounds[n + 1] = static_cast<int16_t>(start + t.size());
        }
        zstate->zoptset.set(static_cast<size_t>(k));
    }

    // The echo replaces the command text, so each result stands alone. The default factor of 1 is
    // below 10 and selects the millimetre format.
    std::string echo(int k, float unit_factor = 1.0f)
    {
        cmdecho_append_keyword(k, unit_factor);
        return cmdtext();
    }
};

} // namespace

TEST_F(ReaderTest, ClassifyCommandWords)
{
    // Words of 1 or of 10 and more characters are never looked up, so "Q" and "CHANGETEXt" give
    // "UICNAM" while the 9-character "ChangeTex" is found. "macfoo" and the words with "[" get the
    // code first and then have it cleared. "MAC" is found as a command before that rule is
    // reached. An empty word yields no command and no code.
    struct { const char* text; int command; const char* code; } cases[] = {
        {"to 10,20", CMD_KEYWORD_STMT, "      "}, {"CHANGETEXt", CMD_NONE, "UICNAM"},
        {"CHANGETEXX", CMD_NONE, "UICNAM"},      {"CHANGETEXTS", CMD_NONE, "UICNAM"},
        {"macfoo", CMD_NONE, "      "},          {"A[1]", CMD_NONE, "      "},
        {"", CMD_NONE, "      "},                {"    ", CMD_NONE, "      "},
        {"ali", 6, "      "},                    {"  ChangeTex abc", 35, "      "},
        {"MAC", 182, "      "},                  {"Q", CMD_NONE, "UICNAM"},
        {"NOSUCH", CMD_NONE, "UICNAM"},          {"ABCDEFGHIJKLMNOP[", CMD_NONE, "      "},
        {"width 3", CMD_KEYWORD_STMT, "      "},  {"ABOUT", CMD_NONE, "UICNAM"},
        {"AD", CMD_NONE, "UICNAM"},
    };
    for (const auto& c : cases) {
        classify(c.text);
        EXPECT_EQ(zstate->command, c.command) << c.text;
        EXPECT_EQ(code(), c.code) << c.text;
    }
    // A keyword statement restarts the option scan at the keyword.
    classify("  TO 10,20");
    // The two blanks put TO at position 3; without the restart the cursor would stand at 6, on the
    // "1".
    EXPECT_EQ(zstate->arg_cursor, 3);
}

TEST_F(ReaderTest, TokenState)
{
    classify("  LINE  a  bb   ");
    EXPECT_EQ(zstate->tok_start, 3);
    EXPECT_EQ(zstate->tok_end, 7);
    EXPECT_EQ(zstate->tok_len, 4);
    EXPECT_EQ(zstate->cmdlen, 13);   // trailing blanks removed
    EXPECT_EQ(zstate->args_start, 9);
    EXPECT_EQ(zstate->arg_cursor, 9);
    // The cursor was left at the start of the first argument, so this call finds the same token
    // again and only moves the cursor past it.
    token_next();
    EXPECT_EQ(zstate->args_start, 9);
    EXPECT_EQ(zstate->arg_cursor, 10);
    token_next();
    EXPECT_EQ(zstate->args_start, 12);
    EXPECT_EQ(zstate->arg_cursor, 14);
    token_next();
    EXPECT_EQ(zstate->args_start, 0);

    classify("BYE");
    EXPECT_EQ(zstate->args_start, 0);   // nothing follows the word
    token_next();
    EXPECT_EQ(zstate->args_start, 0);
}

TEST_F(ReaderTest, KeywordSpansAndMatches)
{
    set_cmdtext("DDES DDES2 TEX X ABOUTLINEXY");
    int k = -1;
    keyword_find_span(1, 4, &k);
    EXPECT_EQ(k, 63);
    // The two rules differ on a digit. Entry 63 continues with "2" after DDES: the search refuses
    // only a required capital letter there, whereas keyword_match wants a blank or a lower-case
    // letter.
    EXPECT_FALSE(keyword_match(1, 4, keyword_table[63].word));
    EXPECT_TRUE(keyword_match(6, 10, keyword_table[63].word));
    // keyword_match tests one given entry, so a short form can fit two neighbours; only the search
    // settles on one.
    EXPECT_TRUE(keyword_match(12, 14, keyword_table[257].word));
    EXPECT_TRUE(keyword_match(12, 14, keyword_table[258].word));
    keyword_find_span(16, 16, &k);
    EXPECT_EQ(k, KW_NONE);
    keyword_find_span(18, 28, &k);
    EXPECT_EQ(k, KW_NONE);
    EXPECT_FALSE(keyword_match(18, 28, keyword_table[1].word)); // 11 characters
    EXPECT_TRUE(keyword_match(18, 26, keyword_table[1].word));
    EXPECT_FALSE(keyword_match(0, 3, keyword_table[63].word));
    keyword_find_span(4090, 5000, &k);
    EXPECT_EQ(k, KW_NONE);

    set_cmdtext("ISET no");
    cmdline_next_token();
    token_next();
    EXPECT_TRUE(token_is_keyword("NO        "));
    // "NO" ends before the capital T of this entry, a letter that must be typed.
    EXPECT_FALSE(token_is_keyword("NOT       "));
    zstate->args_start = 0;
    EXPECT_FALSE(token_is_keyword("NO        "));
}

TEST_F(ReaderTest, TokensResetAndTexts)
{
    give(107, {}, {"box.kvd"});
    give(224, {}, {"AVERYLONGNAME"});
    zstate->stmt_name_count = 2;
    char field[10];
    token_text(107, 1.0f, field);
    EXPECT_EQ(std::string(field, 10), "box.kvd   ");
    char upper[260];
    token_text_upper(107, upper);
    EXPECT_STREQ(upper, "BOX.KVD");

    zstate->command = 306;
    // The name has 13 characters and the field holds 10, so nothing is copied and the command text
    // becomes the option's echo, written for the command set above.
    token_text(224, 1.0f, field);
    EXPECT_EQ(code(), "UIDINV");
    EXPECT_EQ(std::string(field, 10), "          ");
    EXPECT_EQ(cmdtext(), "SEC AVERYLONGNAME");

    tokens_reset();
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(zstate->text_top, 0);
    EXPECT_EQ(zstate->stmt_name_count, 0);
    EXPECT_TRUE(zstate->zoptset.none());
}

TEST_F(ReaderTest, EchoOfKeywords)
{
    zstate->command = 306; // SAVe
    give(107, {}, {"box.kvd"});
    EXPECT_EQ(echo(107), "FILE box.kvd");
    give(0, {}, {});
    EXPECT_EQ(echo(0), "ABO");
    give(0, {1.5f, 2.0f}, {});
    EXPECT_EQ(echo(0), "ABO 1.5 2");
    give(264, {10.0f, 20.5f}, {});
    EXPECT_EQ(echo(264), "TO (10,20.5)");
    // The four values form two ranges; 0 and 1e10 as limits are written as open ends, leaving only
    // "..".
    give(14, {1.0f, 3.0f, 0.0f, 1e10f}, {});
    EXPECT_EQ(echo(14), "BRI 1..3 ..");
    give(1, {0.12f}, {"SEC"});
    EXPECT_EQ(echo(1), "ABOUTLINE (SEC,0.12)");
    // The literal is split because C and D are hex digits and would otherwise be read as part of
    // the \x07 escape.
    give(27, {}, {std::string("AB\x07" "CD")});
    EXPECT_EQ(echo(27), "CALCEXP \"AB\" #BEE$ \"CD\"");
    give(27, {}, {"say \"hi\""});
    EXPECT_EQ(echo(27), "CALCEXP 'say \"hi\"'");
    // A text with both kinds of quote is put in double quotes, with its own double quotes doubled.
    give(27, {}, {"it's \"x\""});
    EXPECT_EQ(echo(27), "CALCEXP \"it's \"\"x\"\"\"");
    give(27, {}, {""});
    EXPECT_EQ(echo(27), "CALCEXP \"\"");
    give(27, {}, {std::string("\x94\x0a\x0c" "A\x01")});
    EXPECT_EQ(echo(27), "CALCEXP #DCA2.4$ \"A\" #1");
    give(117, {4096.0f + 3.0f}, {});
    EXPECT_EQ(echo(117), "FOR 3/");
    give(170, {3.0f}, {});
    EXPECT_EQ(echo(170), "NEG X Y");
    // The inch format of the display settings for a unit factor of 10 or more.
    give(0, {1.375f}, {});
    EXPECT_EQ(echo(0, 25.4f), "ABO 1+3/8");
    // Command-dependent writers: FILe under OPEn writes the variable names.
    zstate->command = 43;
    give(107, {2.0f}, {});
    EXPECT_EQ(echo(107), "FILE 2");
}

TEST_F(ReaderTest, EchoOfPositionalArguments)
{
    zstate->command = 243; // OPTion
    // Slot 290, one past the last keyword, holds the positional arguments. It has no keyword to
    // write, so the echo begins with a blank.
    give(290, {42.0f}, {});
    EXPECT_EQ(echo(290), " ECHO ON");
    zstate->command = 361; // UNIts
    give(290, {1.0f}, {});
    EXPECT_EQ(echo(290), " I");
    zstate->command = 315; // SEArch
    give(290, {0.0f, 1.0f, 2.0f}, {"A", "A", "B"});
    EXPECT_EQ(echo(290), " A,TI B,W");
    zstate->command = 2;   // ADJUST: item ranges
    give(290, {1.5f, 2.5f}, {"S", "T"});
    EXPECT_EQ(echo(290), " (S,1.5)..(T,2.5)");
    zstate->command = 54;  // CONstruct: the last value chooses the writer
    give(290, {5.0f, 1.0f}, {});
    EXPECT_EQ(echo(290), " X 5");
    zstate->command = 0;
    give(290, {5.0f}, {});
    EXPECT_EQ(echo(290), "");
}

TEST_F(ReaderTest, EchoStopsAtTheBufferLimit)
{
    zstate->command = 306;
    // FILE, a blank and 4095 characters make 4100, over the 4096 limit; the text is then left out
    // whole, not cut.
    give(107, {}, {std::string(4095, 'x')});
    std::string e = echo(107);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_LE(e.size(), 4096u);
    EXPECT_EQ(e, "FILE");

    msgcode_clear();
    tokens_reset();
    // The limit counts the written form: 3000 control bytes would fit as they are, but their "#"
    // items do not.
    give(27, {}, {std::string(3000, '\x07')});
    e = echo(27);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_LE(e.size(), 4096u);

    // Descriptors that point past the stacks read nothing.
    msgcode_clear();
    zstate->zoptarg[0] = {1600, 100, 1610, 50};
    e = echo(0);
    EXPECT_EQ(e.substr(0, 3), "ABO");
}

TEST_F(ReaderTest, ReadNextFromTheSourceLine)
{
    struct { const char* line; int command; const char* code; } cases[] = {
        {"to 10,20", CMD_KEYWORD_STMT, "      "}, {"CHANGETEXt", CMD_NONE, "UICNAM"},
        {"macfoo", CMD_NONE, "      "},          {"A[1]", CMD_NONE, "      "},
        {"", CMD_NONE, "      "},                {"ALI", 6, "      "},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        size_t n = std::strlen(c.line);
        // The source line is 1-based like the command text, so the bytes go in from index 1, and
        // column 0 means that nothing has been read yet.
        std::memcpy(zstate->source_line.data() + 1, c.line, n);
        zstate->source_len = static_cast<int16_t>(n);
        zstate->line_column = 0;
        command_read_next(0);
        EXPECT_EQ(zstate->command, c.command) << c.line;
        EXPECT_EQ(code(), c.code) << c.line;
        EXPECT_EQ(cmdtext(), c.line);
    }
    // Two statements of one line are read one after the other.
    const char line[] = "ALI; ZOO";
    std::memcpy(zstate->source_line.data() + 1, line, sizeof line - 1);
    zstate->source_len = sizeof line - 1;
    zstate->line_column = 0;
    command_read_next(0);
    EXPECT_EQ(zstate->command, 6);
    // The column is not reset here: the second read goes on behind the semicolon where the first
    // one stopped.
    command_read_next(0);
    EXPECT_EQ(zstate->command, 374);
}
