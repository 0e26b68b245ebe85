// Tests of the number formatter (decimal, fraction and backquote forms, widths,
// the buffer limit) and of the number parsers with their message codes.

#include "kernel/core/numfmt.h"
#include "kernel/lang/vocab_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the formatter and the parsers against tables of literal inputs, comparing exact text,
// values and message codes. The fixture's fmt writes from offset 0 and returns the len characters
// written, while parse clears the message code, makes its argument the command text and parses all
// of it. The message code, the command text and the display format are shared state, so tests
// clear the code before a call whose code they read and set fraction_mode before the cases that
// depend on it. The last test needs none of this and compares text_to_float with strtof directly.
class NumfmtTest : public VocabTest {
protected:
    std::string fmt(double v, char letter, int width, int decimals)
    {
        char buf[NUMFMT_BUFFER_MAX];
        // If real_format left len unwritten, -1 would become the largest size_t and the
        // std::string constructor would throw, so the mistake could not pass as an empty text.
        int16_t len = -1;
        real_format(v, letter, width, decimals, buf, 0, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
    float parse(const std::string& text)
    {
        msgcode_clear();
        set_cmdtext(text);
        // No case expects -99, so a parser that returns without writing r is caught; failed parses
        // are expected to give 0.
        float r = -99.0f;
        cmdtext_parse_number(1, static_cast<int>(text.size()), &r);
        return r;
    }
};

} // namespace

TEST_F(NumfmtTest, FormatCases)
{
    // The backquote form counts sixteenths: 3.5 is 3 and 8/16, "3`08", while 1.3 is no whole
    // number of sixteenths and falls back to decimals. A width that is too small costs precision
    // first: 1.2345 with 3 decimals needs 5 characters, so width 4 gives "1.23", and "1+3/8" in
    // width 4 becomes "1.38". Width 1 puts one blank before the number, and a value that rounds to
    // zero loses its minus sign.
    struct { double v; char letter; int width; int dec; const char* out; } cases[] = {
        {1.375, 'F', 0, 3, "1+3/8"},   {1.375, 'Q', 0, 3, "{1+3/8}"}, {-2.5, 'F', 0, 3, "-2-1/2"},
        {0.25, 'F', 0, 3, "1/4"},      {-2.5, 'Q', 0, 3, "{-2-1/2}"}, {2.0, 'Q', 0, 3, "2"},
        {3.5, '`', 0, 3, "3`08"},      {0.0625, '`', 0, 3, "0`01"},   {3.0, '`', 0, 3, "3"},
        {2.0, 'D', 0, 3, "2"},         {2.0, '.', 0, 3, "2.000"},     {-0.001, 'D', 0, 2, "0"},
        {-0.001, '.', 0, 2, "0.00"},   {9.99, '.', 0, 1, "10.0"},     {0.96, '.', 0, 1, "1.0"},
        {1.3, 'F', 0, 2, "1.3"},       {1.3, 'f', 0, 2, "1.30"},      {1.3, '`', 0, 2, "1.30"},
        {1.3, '\'', 0, 2, "1.3"},      {2000.5, 'F', 0, 2, "2000.5"}, {2000.5, '`', 0, 2, "2000`08"},
        {12000.5, '`', 0, 1, "12000.5"}, {1.5, 'D', 1, 2, " 1.5"},    {1.5, '.', 6, 2, "  1.50"},
        {1.2345, '.', 4, 3, "1.23"},   {123.456, 'D', 3, 3, "123"},   {1.375, 'F', 4, 3, "1.38"},
        {1.375, 'F', 8, 3, "   1+3/8"}, {3.5, '`', 2, 0, "3`08"},     {0.3, 'D', 0, 5, "0.3"},
        {123456789.0, 'D', 0, 5, "123456789"}, {1234567890.12, '.', 0, 4, "1234567890"},
        {-7.25, 'D', 0, 2, "-7.25"},   {0.0, 'F', 0, 2, "0"},         {1.449, '.', 3, 2, "1.4"},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        EXPECT_EQ(fmt(c.v, c.letter, c.width, c.dec), c.out) << c.v << " " << c.letter << " w" << c.width;
        EXPECT_TRUE(msgcode_ok());
    }
    // Values beyond 1e99 are clamped to it: 99 digits and no more.
    EXPECT_EQ(fmt(1e300, 'D', 0, 2).size(), 99u);
    // One more than above, for the minus sign.
    EXPECT_EQ(fmt(-1e300, 'D', 0, 2).size(), 100u);
    EXPECT_EQ(fmt(std::numeric_limits<double>::infinity(), '.', 0, 2).size(), 99u);
}

TEST_F(NumfmtTest, Twentieths)
{
    // In this mode the backquote form prints decimals rounded to a twentieth, with ties going to
    // the even one: 0.125 is 2.5 twentieths and gives 2, "0.10"; 0.375 is 7.5 and gives 8, "0.40".
    zdispfmt->fraction_mode = 1;
    struct { double v; char letter; const char* out; } cases[] = {
        {0.125, '`', "0.10"}, {0.375, '`', "0.40"}, {0.625, '`', "0.60"}, {0.875, '`', "0.90"},
        {0.25, '`', "0.25"},  {0.5, '`', "0.50"},   {-1.125, '`', "-1.10"}, {0.99, '`', "1.00"},
        {0.5, '\'', "0.5"},   {20000.125, '`', "20000.10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.v, c.letter, 0, 3), c.out) << c.v;
}

TEST_F(NumfmtTest, BufferLimit)
{
    std::vector<char> buf(NUMFMT_BUFFER_MAX, 'x');
    int16_t len = 0;
    // "1.25" needs four characters, so from 4093 it would end at 4097, past the limit of 4096. The
    // call then writes nothing and sets len to the start offset.
    real_format(1.25, '.', 0, 2, buf.data(), 4093, &len);
    EXPECT_EQ(len, 4093);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(buf[4093], 'x');
    msgcode_clear();
    real_format(1.25, '.', 0, 2, buf.data(), 4092, &len);
    EXPECT_TRUE(msgcode_ok());
    // len is the end position in the buffer, not the count written: 4092 + 4 fits exactly.
    EXPECT_EQ(len, 4096);
    EXPECT_EQ(std::string(buf.data() + 4092, 4), "1.25");
}

TEST_F(NumfmtTest, PackUnpackAndIntegers)
{
    uint16_t codev = 0;
    numfmt_pack('Q', 12, 3, &codev);
    // The letter's index takes the top four bits, the width the next eight and the decimals the
    // low four: 8192 + 192 + 3 = 8387.
    EXPECT_EQ(codev, 2 * 4096 + 12 * 16 + 3);
    char letter;
    int width, dec;
    numfmt_unpack(codev, &letter, &width, &dec);
    EXPECT_EQ(letter, 'Q');
    EXPECT_EQ(width, 12);
    EXPECT_EQ(dec, 3);
    numfmt_pack('Z', 0, 2, &codev);
    numfmt_unpack(codev, &letter, &width, &dec);
    EXPECT_EQ(letter, 'D');
    // The letter index here is 15, which reads back as 'D' just as the unknown letter 'Z' does.
    numfmt_unpack(0xF000, &letter, &width, &dec);
    EXPECT_EQ(letter, 'D');

    // The field has no terminator, so the strings below are built with an explicit length of 7.
    char field[7];
    int_format_left(0, field);
    EXPECT_EQ(std::string(field, 7), "0      ");
    int_format_left(42, field);
    EXPECT_EQ(std::string(field, 7), "42     ");
    // Only the first four digits are kept; the last three places stay blank.
    int_format_left(123456, field);
    EXPECT_EQ(std::string(field, 7), "1234   ");

    // An empty text counts as a short number; "01234" fails for its fifth digit alone.
    EXPECT_TRUE(text_is_short_number(""));
    EXPECT_TRUE(text_is_short_number("0123"));
    EXPECT_FALSE(text_is_short_number("01234"));
    EXPECT_FALSE(text_is_short_number("1a"));
}

TEST_F(NumfmtTest, ParseNumbers)
{
    // A sign between the whole part and the fraction adds or subtracts: "3-1/2" is 3 - 0.5 = 2.5.
    // After a backquote 16 is refused, since sixteenths end at 15.
    struct { const char* text; float value; const char* code; } cases[] = {
        {"3-1/2", 2.5f, "      "},  {"3+1/2", 3.5f, "      "},  {"-3-1/2", -3.5f, "      "},
        {"7/8", 0.875f, "      "},  {"1/0", 0.0f, "UIDINV"},    {"  12.5", 12.5f, "      "},
        {"-0.25", -0.25f, "      "}, {"3`08", 3.5f, "      "},  {"3`16", 0.0f, "UIDINV"},
        {"", 0.0f, "UIDMIS"},       {"   ", 0.0f, "UIDMIS"},    {"1.2x", 0.0f, "UIDINV"},
        {"1\xe9", 0.0f, "UIDINV"},  {"12a", 0.0f, "UIDINV"},    {"1.5/0.5", 3.0f, "      "},
        {"3000000000", 0.0f, "UIDVAL"}, {"1.12345678901234", 1.1234568f, "      "},
        {"1/-2", 0.0f, "UIDINV"},
    };
    for (const auto& c : cases) {
        float r = parse(c.text);
        EXPECT_EQ(code(), c.code) << c.text;
        EXPECT_FLOAT_EQ(r, c.value) << c.text;
    }
    // Error columns of the decimal-digit and backquote errors.
    parse("1.2x");
    EXPECT_EQ(zstate->msgcol, 4);
    // The column is that of the last digit, not of the backquote in column 2.
    parse("3`16");
    EXPECT_EQ(zstate->msgcol, 4);

    // The digits after the backquote now count twentieths: 3 + 16/20 = 3.8.
    zdispfmt->fraction_mode = 1;
    EXPECT_FLOAT_EQ(parse("3`16"), 3.8f);
    EXPECT_TRUE(msgcode_ok());

    int32_t iv = 0;
    msgcode_clear();
    set_cmdtext("X123");
    cmdtext_parse_int(2, 4, &iv);
    EXPECT_EQ(iv, 123);
    // A range whose end lies before its start is empty and must overwrite the earlier 123 with 0.
    cmdtext_parse_int(3, 2, &iv);
    EXPECT_EQ(iv, 0);

    // Another text is parsed without touching the command text.
    set_cmdtext("ABCDEFG");
    const char other[] = "#1+1/4";
    float r = 0;
    msgcode_clear();
    // Positions count from 0 here, so 1 to 5 covers "1+1/4" and skips the "#"; the command text
    // calls count columns from 1.
    text_parse_number(other, 1, 5, &r);
    EXPECT_FLOAT_EQ(r, 1.25f);
    EXPECT_EQ(cmdtext(), "ABCDEFG");
}

TEST_F(NumfmtTest, TokenInt16)
{
    // The token runs from column start to next - 1: in "X 12 3", columns 3 and 4 hold "12" and the
    // later "3" is surplus. A start of 0 means no argument.
    struct { const char* text; int start; int next; int16_t value; const char* code; } cases[] = {
        {"X 40000", 3, 8, -1, "UIDVAL"}, {"X 32767", 3, 8, 32767, "      "},
        {"X 12 3", 3, 5, -1, "UIDSUR"},  {"X", 0, 2, -1, "UIDMIS"}, {"X 1x", 3, 5, 1, "UIDINV"},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        set_cmdtext(c.text);
        zstate->args_start = static_cast<int16_t>(c.start);
        zstate->arg_cursor = static_cast<int16_t>(c.next);
        int16_t v = -1;
        token_parse_int16(&v);
        EXPECT_EQ(code(), c.code) << c.text;
        // The value after UIDINV is left open; the other failures must leave v reading -1.
        if (std::string(c.code) != "UIDINV") {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// text_to_float reads every text as strtof does, to the bit and to the same
// end: short decimals on its own, the rest through strtof.
TEST(TextToFloat, ReadsAsStrtofReads)
{
    std::vector<std::string> texts = {"0.1", "0.2", "12.5", "-0", "+.5", "1.", ".", "-", "", "5abc", "1.2.3",
                                      "0.29", "9999999", "99999999", "1234567.5", "0.0000001", "1e5", "1.5e",
                                      "0x1A", "inf", "-nan", " 7", "+-1", "3.4028235e38", "0.1234567"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string t = (rng() % 4 == 0) ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 7);
        // When point equals digits the loop never reaches it, and the text is a whole number
        // without a point.
        const int point = static_cast<int>(rng() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                t += '.';
            t += static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        char* want_end = nullptr;
        char* got_end = nullptr;
        const float want = std::strtof(t.c_str(), &want_end);
        const float got = text_to_float(t.c_str(), &got_end);
        // A NaN may carry different bits, so only its being a NaN is compared.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << t;
        } else {
            // Comparing bytes tells -0 from 0, which == would treat as equal.
            EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t << ": " << want << " " << got;
        }
        EXPECT_EQ(got_end - t.c_str(), want_end - t.c_str()) << t;
    }
}
