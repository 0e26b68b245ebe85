// Tests of the exporter output channel: the error set and its message code,
// the silencing of writes, appended files, text replacement and the meeting
// point of two lines.

#include "kernel/exchange/export_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/model/command_doc_fixture.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

std::string message_code()
{
    char c[6];
    out_message_code(c);
    return std::string(c, 6);
}

TEST(ExportOut, ErrorSetAndMessageCode)
{
    out_state_reset(127, 'X', 'E');
    EXPECT_EQ(message_code(), "      ");
    out_error_note('E', "open failed");
    EXPECT_EQ(message_code(), "XE----");
    EXPECT_FALSE(out_writable());

    out_state_reset(127, 'X', 'E');
    out_error_note('C', nullptr);
    out_error_note('A', nullptr);
    EXPECT_EQ(message_code(), "XAC---");

    // Five lowest distinct letters, ascending; the largest falls out.
    out_state_reset(255, 'O', 'E');
    for (int c : {'F', 'B', 'F', 'A', 'Z', 'D', 'C', 'E'})
        out_error_note(c, "ignored");
    EXPECT_EQ(message_code(), "OABCDE");
    EXPECT_EQ(zexport.worst, 'A');

    // A letter above the threshold is recorded but writing goes on.
    out_state_reset(127, 'X', 'E');
    out_error_note('F', nullptr);
    EXPECT_TRUE(out_writable());
    EXPECT_EQ(message_code(), "XF----");
}

class ExportOutFile : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        dir_ = path("");
        dir_.pop_back();
        out_state_reset(255, 'O', 'E');
        newiostat(&zexport.channel);
        char st[7] = "      ";
        setiodevice((dir_ + "/out.txt").c_str(), 1, zexport.channel, st);
        openio(0, 1, 1, 0, zexport.channel, st);
        ASSERT_EQ(st[0], ' ');
    }
    void TearDown() override
    {
        if (zexport.channel != nullptr)
            deliostat(&zexport.channel);
        CommandDocTest::TearDown();
    }
    std::string written()
    {
        char st[7] = "      ";
        closeio(zexport.channel, st);
        deliostat(&zexport.channel);
        std::ifstream in(dir_ + "/out.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

TEST_F(ExportOutFile, WritersAndAppendedFile)
{
    std::string part = dir_ + "/part.txt";
    {
        std::ofstream f(part, std::ios::binary);
        f << std::string("ab\0c\nd", 6);
    }
    out_line("first");
    out_line_with_ints("n", 1, -2, 3, 4);
    out_line_with_text("key", "value");
    out_append_file(part.c_str());
    out_append_file((dir_ + "/missing.txt").c_str());   // "B" stops the writing
    out_line("never");
    EXPECT_EQ(written(), "first\nn 1 -2 3 4\nkey value\nabc\nd");
    EXPECT_EQ(message_code(), "OB----");
}

TEST_F(ExportOutFile, ScratchLineIsBounded)
{
    std::string long_text(300, 'x');
    out_line_with_text(long_text.c_str(), "y");
    EXPECT_TRUE(msgcode_is("UITBUF"));
    msgcode_clear();
    EXPECT_EQ(written(), "");
}

TEST(ExportOut, TextHelpers)
{
    out_state_reset(127, 'X', 'E');
    char text[64] = "a{o}b{o}c";
    out_text_replace(text, sizeof text, "{o}", "%%d", false);
    EXPECT_STREQ(text, "a%%db{o}c");
    out_text_replace(text, sizeof text, "{o}", "%%d", true);
    EXPECT_STREQ(text, "a%%db%%dc");
    // The result never outgrows the caller's room.
    char small[8] = "+/-+/-";
    out_text_replace(small, sizeof small, "+/-", "%%p", true);
    EXPECT_STREQ(small, "%%p%%p");
    char tiny[6] = "xxxxx";
    out_text_replace(tiny, sizeof tiny, "x", "yy", true);
    EXPECT_STREQ(tiny, "yyyyy");
    EXPECT_EQ(out_text_find("abcabc", "ca"), static_cast<const char*>("abcabc") + 2);

    char dest[8];
    // Characters above 127 mask to their low seven bits; a zero ends the copy.
    EXPECT_EQ(out_text_masked(dest, "\xC1" "b c\0zz", 8), 4);
    EXPECT_EQ(std::string(dest, 8), "Ab c    ");
    EXPECT_STREQ(out_text_trimmed("ab   cd", 5), "ab");
}

TEST(ExportOut, LinesMeet)
{
    zcoord_tag a{}, b{};
    out_lines_meet({0, 0}, {10, 0}, {5, -5}, {5, 5}, &a, &b);
    EXPECT_FLOAT_EQ(a.x, 5.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    EXPECT_FLOAT_EQ(b.x, 5.0f);
    // Parallel lines apart: the second and third points.
    out_lines_meet({0, 0}, {10, 0}, {0, 2}, {10, 2}, &a, &b);
    EXPECT_FLOAT_EQ(a.x, 10.0f);
    EXPECT_FLOAT_EQ(b.y, 2.0f);
    // Collinear: half-way between the first point and the fourth point's parameter.
    out_lines_meet({0, 0}, {10, 0}, {4, 0}, {6, 0}, &a, &b);
    EXPECT_FLOAT_EQ(a.x, 8.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
}

TEST(ExportOut, DateTime)
{
    zdatetime d{};
    out_date_time(&d);
    EXPECT_EQ(d.length, 19);
    std::string t(d.text, 19);
    EXPECT_EQ(t[2], '/');
    EXPECT_EQ(t[5], '/');
    EXPECT_EQ(t[10], '-');
    EXPECT_EQ(t.substr(6, 2), "20");
}

}  // namespace
