// Tests of the shared text and name routines: blank-padded fields, squeezing
// and trimming, file-name parts, quoting, words, wildcard patterns and the
// syntax checks of section paths and message-code patterns.

#include "kernel/core/text_routines.h"
#include "kernel/lang/vocab_test_fixture.h"
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes both texts by value because text_match_patterns upper-cases its buffers in place; the
// caller's strings and literals stay as they are. Only the first character of wildcard is used.
bool patterns_match(const char* wildcard, std::string patterns, std::string text)
{
    return text_match_patterns(wildcard[0], patterns.data(), static_cast<int>(patterns.size()), text.data(),
                               static_cast<int>(text.size()));
}

} // namespace

TEST(TextFields, PadCompareTrim)
{
    char f[10];
    field_set(f, sizeof f, "ABC");
    // The field has no terminator, so the check builds its string from an explicit length of 10.
    EXPECT_EQ(std::string(f, 10), "ABC       ");
    EXPECT_EQ(field_len(f, 10), 3u);
    EXPECT_TRUE(field_equal(f, "ABC       ", 10));
    EXPECT_TRUE(field_equal_nocase(f, "abc       ", 10));
    EXPECT_LT(field_compare(f, "ABD       ", 10), 0);
    field_set(f, sizeof f, "TOO LONG FOR IT");
    EXPECT_EQ(std::string(f, 10), "TOO LONG F");
    char out[4];
    // The field now holds "TOO LONG F" with no blanks to trim; 4 bytes leave room for 3 characters
    // and the terminator.
    EXPECT_EQ(field_get(out, sizeof out, f, 10), 3u);
    EXPECT_STREQ(out, "TOO");

    std::array<char, 6> a;
    field_set(a, "XY");
    EXPECT_EQ(field_len(a), 2u);
    EXPECT_TRUE(field_equal(a, "XY    "));

    char t[12] = "AB";
    str_pad_blanks(t, 5);
    EXPECT_EQ(std::string(t, 5), "AB   ");
    char u[12] = "ABCDEF";
    str_pad_blanks(u, 3);
    EXPECT_STREQ(u, "ABCDEF");
    char v[12] = "AB";
    // Source and destination are the same here, so no copy takes place: four fill characters go in
    // after "AB" and the text is ended at index 6.
    str_copy_pad(v, v, 6, '*');
    EXPECT_STREQ(v, "AB****");
}

TEST(TextFields, SqueezeAndTrim)
{
    struct { const char* in; const char* out; } cases[] = {
        {"   ", ""}, {"  A   B  C ", "A B C"}, {"AB", "AB"}, {" A", "A"},
    };
    for (const auto& c : cases) {
        // One extra byte in front because positions start at 1, and one behind as a terminator.
        std::vector<char> buf(strlen(c.in) + 2, '\0');
        std::memcpy(buf.data() + 1, c.in, strlen(c.in));
        int last = static_cast<int>(strlen(c.in));
        text_squeeze_blanks(buf.data(), 1, &last);
        // The new end is also the length, as the text starts at position 1. For three blanks last
        // comes back as 0 and the string is empty.
        EXPECT_EQ(std::string(buf.data() + 1, static_cast<size_t>(last)), c.out) << c.in;
    }

    const char src[] = "x  hello \t\x01  ";
    char dst[32];
    // Starts at position 1, past the x. The blanks at 1 and 2 are dropped, "hello" fills 3 to 7,
    // and the tab, the byte 1 and the blanks behind it are cut from the end.
    EXPECT_EQ(text_copy_trimmed(src, 1, static_cast<int>(strlen(src)) - 1, dst), 5);
    EXPECT_STREQ(dst, "hello");

    char r[] = "name \t\n ";
    str_trim_right(r);
    EXPECT_STREQ(r, "name");
    char l[] = "000120";
    // Only the leading zeros go; the one at the end stays.
    text_trim_leading(l, '0');
    EXPECT_STREQ(l, "120");
    char tr[] = "abcdef";
    text_truncate(3, tr);
    EXPECT_STREQ(tr, "abc");
    text_truncate(200, tr); // beyond the work buffer: left alone
    EXPECT_STREQ(tr, "abc");
    char dh[] = "abcdef";
    text_drop_head(2, dh);
    EXPECT_STREQ(dh, "cdef");
    // Four characters are left, so dropping 10 empties the text rather than failing.
    text_drop_head(10, dh);
    EXPECT_STREQ(dh, "");
    std::string big(400, 'x');
    text_drop_head(1, big.data()); // remainder of 399 would overflow the 300-byte work buffer
    EXPECT_EQ(std::strlen(big.c_str()), 400u);

    char until[16];
    EXPECT_EQ(str_copy_until(until, "SEC:LINE", ':'), 3);
    EXPECT_STREQ(until, "SEC");
    EXPECT_EQ(str_copy_until(until, "SECTION", ':'), 7);
}

TEST(TextFields, SearchAndCase)
{
    EXPECT_EQ(text_find("CD", "ABCDCD"), 2);
    EXPECT_EQ(text_find("XYZ", "AB"), -1);
    EXPECT_EQ(text_find("Q", "AB"), -1);
    // Start 4 lies behind the first "CD" at position 3, so the second one at position 5 is found.
    EXPECT_EQ(text_find_from("ABCDCD", "CD", 4), 5);
    EXPECT_EQ(text_find_from("ABCDCD", "CD", 0), 0);
    EXPECT_EQ(text_find_from("ABCDCD", "", 1), 0);
    EXPECT_EQ(text_find_from("ABC", "C", 9), 0);
    // Byte 0xE9 must be upper-cased as a letter of its own, so this check needs a single-byte code
    // page in which its capital is 0xC9.
    char up[] = "abc\xe9z";
    str_upper(up);
    EXPECT_STREQ(up, "ABC\xc9Z");
    EXPECT_TRUE(str_equal_nocase("Box.kvd", "BOX.KVD"));
    EXPECT_FALSE(str_equal_nocase("BOX", "BOXES"));
}

TEST(TextFields, FileNames)
{
    char ext[260];
    // The dot at index 3 belongs to the directory; the later one at index 9 wins.
    EXPECT_EQ(path_get_extension("dir.x\\box.kvd", ext), 9);
    EXPECT_STREQ(ext, ".kvd");
    EXPECT_EQ(path_get_extension("noext", ext), -1);
    EXPECT_STREQ(ext, "");
    EXPECT_EQ(path_get_extension(".profile", ext), 0);
    EXPECT_STREQ(ext, "");

    char n1[] = "box.kvd";
    path_strip_ext(n1);
    EXPECT_STREQ(n1, "box");
    // Mixes both separators: the cut follows the last one, whichever kind it is.
    char n2[] = "C:\\work/designs\\box.kvd";
    path_strip_dir(n2);
    EXPECT_STREQ(n2, "box.kvd");
    char dst[64];
    filename_strip_kvd_ext(dst, "BOX.Kvd");
    EXPECT_STREQ(dst, "BOX");
    filename_strip_kvd_ext(dst, "LAY.mfg");
    EXPECT_STREQ(dst, "LAY");
    filename_strip_kvd_ext(dst, "FOLD.Z3D");
    EXPECT_STREQ(dst, "FOLD.Z3D");
}

TEST(TextFields, QuoteAndWords)
{
    // text_quote rewrites in place, so the array has the full 4096 bytes although the text is
    // short.
    char q[4096] = "it's";
    EXPECT_TRUE(text_quote(q, '\''));
    EXPECT_STREQ(q, "'it''s'");
    std::string big(4094, 'a');
    std::vector<char> b(4096, '\0');
    std::memcpy(b.data(), big.data(), big.size());
    EXPECT_FALSE(text_quote(b.data(), '"')); // 4096 with the quotes: refused, unchanged
    EXPECT_EQ(std::strlen(b.data()), 4094u);

    const char src[] = "  'it''s' word \"open";
    int end = static_cast<int>(strlen(src));
    char word[64];
    int next = 0;
    // The closing quote is at index 8, so next becomes 9 and the following call skips the blank
    // there before reading "word".
    EXPECT_EQ(text_next_word(src, end, 0, &next, word), 2);
    EXPECT_STREQ(word, "it's");
    EXPECT_EQ(text_next_word(src, end, next, &next, word), 1);
    EXPECT_STREQ(word, "word");
    EXPECT_EQ(text_next_word(src, end, next, &next, word), 2);
    EXPECT_STREQ(word, "open");
    EXPECT_EQ(next, end);
    EXPECT_EQ(text_next_word(src, end, next, &next, word), 0);
    const char two[] = "''''";
    // The outer two quotes delimit the word and the inner two stand for one.
    EXPECT_EQ(text_next_word(two, 4, 0, &next, word), 2);
    EXPECT_STREQ(word, "'");
}

TEST(TextFields, WildcardPatterns)
{
    // "CUT" fails and the second pattern of the list matches, so one hit is enough.
    EXPECT_TRUE(patterns_match("*", "CUT D*", "DIE"));
    EXPECT_FALSE(patterns_match("*", "CUT D?", "DIE"));
    EXPECT_TRUE(patterns_match("*", "D??", "die"));
    EXPECT_TRUE(patterns_match("*", "*", "ANYTHING"));
    EXPECT_TRUE(patterns_match("*", "*", ""));
    // B is first found at index 3 and C at index 8, the last character, so both texts end
    // together.
    EXPECT_TRUE(patterns_match("*", "A*B*C", "AXXBYYBZC"));
    EXPECT_FALSE(patterns_match("*", "A*B*C", "AXXBYYBZ"));
    EXPECT_TRUE(patterns_match("*", "*E", "DIEE"));     // every place of E is tried
    EXPECT_FALSE(patterns_match("*", "*?", "DIE"));      // after a wildcard "?" is literal
    EXPECT_TRUE(patterns_match("*", "*?", "WHY?"));
    EXPECT_TRUE(patterns_match("%", "A%", "ABC"));
    EXPECT_FALSE(patterns_match("*", "", "DIE"));
    // Many wildcards against a long text stay fast.
    std::string text(3000, 'A');
    // Each wildcard before the last settles on the first A it finds; the last one then looks for a
    // B through the rest once and fails.
    EXPECT_FALSE(patterns_match("*", "*A*A*A*A*A*A*A*A*B", text));
}

class PathCheckTest : public VocabTest {};

TEST_F(PathCheckTest, SectionPaths)
{
    // Six blanks stand for no error, and column 4095 is the value set before each check, so it
    // also shows that msgcol was not touched.
    struct { bool allow; const char* text; const char* code; int col; } cases[] = {
        {true, "SEC1:PART", "      ", 4095}, {true, ":ROOT", "      ", 4095},
        {true, "^^:A", "UISNAM", 3},        {false, "^A", "UISCOM", 1},
        {true, "A::B", "UISNAM", 3},        {true, "AB:", "UISNAM", 3},
        {false, "A:B", "UISCOM", 2},        {true, "A:1B", "UISNAM", 3},
        {true, "ABCDEFGHIJK", "USNLNG", 11}, {true, "ABCDEFGHIJ", "      ", 4095},
        {true, "A-B", "UISNAM", 2},         {true, "^^BOX", "      ", 4095},
        {false, "box2", "      ", 4095},
    };
    for (const auto& c : cases) {
        // A code left by the case before would stop section_path_check from looking at the
        // characters, so it is cleared each time.
        msgcode_clear();
        zstate->msgcol = 4095;
        set_cmdtext(c.text);
        section_path_check(c.allow, 1, zstate->cmdlen);
        EXPECT_EQ(code(), c.code) << c.text;
        EXPECT_EQ(zstate->msgcol, c.col) << c.text;
    }
}

TEST_F(PathCheckTest, MessageCodePatterns)
{
    msgcode_pattern_check("UI??A1");
    EXPECT_TRUE(msgcode_ok());
    // Relies on the first check having left the code clear; "*" is no letter, digit or "?", so the
    // third character fails.
    msgcode_pattern_check("UI*NAM");
    EXPECT_EQ(code(), "UIEINV");
}

TEST(TextFields, InterfaceHooks)
{
    // z starts at 5 so that the write of 0 can be seen.
    int w = 0, h = 0, z = 5;
    ui_screen_size(&w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 1000);
    int_set_zero(&z);
    EXPECT_EQ(z, 0);
    char t[4] = "abc";
    ui_text_empty(t);
    EXPECT_STREQ(t, "");
    EXPECT_EQ(ui_stub_false(), 0);
    EXPECT_FALSE(ui_query_false2(1, 2));
    EXPECT_EQ(ui_query_zero_real(), 0.0);
}

TEST(TextFields, DoubleByteCharactersStayWhole)
{
    // The code page is shared by the process, so it has to be set back at the end: under 932 the
    // byte 0xE9 in SearchAndCase would start a double-byte character.
    codepage_set(932);
    // 0x83 0x5C is one character whose trail byte looks like a backslash.
    char name[] = "dir\\\x83\x5C.kvd";
    path_strip_dir(name);
    EXPECT_STREQ(name, "\x83\x5C.kvd");
    char dst[16];
    // The 0x5C inside the first character is passed over and the real backslash after it ends the
    // copy, hence length 2.
    EXPECT_EQ(str_copy_until(dst, "\x83\x5C\\rest", '\\'), 2);
    // The literal is split because the a after \x83 would otherwise be read as a further hex
    // digit.
    char up[] = "a\x83" "a";
    str_upper(up);
    EXPECT_STREQ(up, "A\x83" "a"); // the trail byte is not a letter
    codepage_set(0);
}
