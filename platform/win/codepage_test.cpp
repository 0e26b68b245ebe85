// Tests of the code-page layer: case folding of Windows-1252, lead bytes of
// the double-byte pages, and the multibyte comparisons.

#include "platform/win/codepage.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const unsigned char* U(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

TEST(CodePage, Windows1252IsTheDefaultWithItsCasePairs)
{
    codepage_set(0);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(_mbctoupper(0xE9u), 0xC9u);   // e acute
    EXPECT_EQ(_mbctoupper(0x9Au), 0x8Au);   // s caron
    EXPECT_EQ(_mbctoupper(0xF7u), 0xF7u);   // division sign has no case
    EXPECT_EQ(_mbctolower(0xDEu), 0xFEu);
    EXPECT_TRUE(_ismbcupper(0xC0u));
    EXPECT_TRUE(_ismbclower(0xFFu));
    EXPECT_FALSE(_ismbcalpha(0xD7u));        // multiplication sign
    EXPECT_TRUE(_ismbcdigit('7'));
    EXPECT_TRUE(_ismbcspace('\t'));
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    EXPECT_EQ(_mbsicmp(U("caf\xE9"), U("CAF\xC9")), 0);
    EXPECT_LT(_mbsncmp(U("abc"), U("abd"), 3), 0);
    EXPECT_EQ(_mbsnicmp(U("ABCx"), U("abcy"), 3), 0);
}

TEST(CodePage, DoubleByteLeadBytes)
{
    struct { unsigned cp; unsigned char byte; bool lead; } cases[] = {
        {932, 0x81, true}, {932, 0xA0, false}, {932, 0xE0, true}, {932, 0xFD, false},
        {936, 0x81, true}, {936, 0xFE, true},  {949, 0x80, false}, {950, 0xA4, true},
    };
    for (const auto& c : cases) {
        codepage_set(c.cp);
        EXPECT_EQ(IsDBCSLeadByte(c.byte), c.lead) << c.cp << " " << int(c.byte);
    }
    codepage_set(932);
    const unsigned char sjis[] = {0x82, 0xA0, 'a', 0};
    EXPECT_EQ(_mbclen(sjis), 2);
    EXPECT_EQ(_mbclen(sjis + 2), 1);
    // The trail byte is never taken for a character of its own.
    const unsigned char a[] = {0x82, 0x61, 0}, b[] = {0x82, 0x41, 0};
    EXPECT_NE(_mbsicmp(a, b), 0);
    EXPECT_EQ(_mbctoupper(0x8261u), 0x8261u);
    codepage_set(0);
}

// Command text in UTF-8 is read in the code page; text already in the code
// page, or not well-formed UTF-8, stays as it is.
TEST(CodePage, CommandTextFromUtf8)
{
    struct {
        unsigned cp;
        std::string in, out;
    } cases[] = {
        {1252, "SET T$='caf\xC3\xA9'", "SET T$='caf\xE9'"},
        {1252, "\xEF\xBB\xBFSET A=1", "SET A=1"},                 // mark dropped
        {1252, "\xEF\xBB\xBF" "A='\xE2\x82\xAC'", "A='\x80'"},   // euro sign
        {1252, "A='\xE2\x98\x83'", "A='?'"},                      // not in the page
        {1252, "SET T$='caf\xE9'", "SET T$='caf\xE9'"},          // already 1252
        {1252, "x\xC3\xA9\xC3", "x\xC3\xA9\xC3"},                // cut sequence
        {1252, "\xC0\x80", "\xC0\x80"},                          // overlong form
        {1252, "\xED\xA0\x80", "\xED\xA0\x80"},                  // surrogate
        {1252, "plain", "plain"},
        {932, "\xEF\xBB\xBF\x82\xA0", "\x82\xA0"},               // only the mark goes
        {932, "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        codepage_set(c.cp);
        std::string t = c.in;
        int n = codepage_text_from_utf8(t.data(), static_cast<int>(t.size()));
        t.resize(static_cast<size_t>(n));
        EXPECT_EQ(t, c.out) << c.cp << " " << c.in;
    }
    codepage_set(0);
    EXPECT_EQ(codepage_text_from_utf8(nullptr, 0), 0);
}

}  // namespace

namespace {

// UTF-16 to and from the code page and UTF-8, with the sizes the callers ask
// for first and the refusal of an output too small.
TEST(WideChars, ConvertThroughTheCodePageAndUtf8)
{
    codepage_set(1252);
    const WCHAR text[] = {u'G', u'r', 0x00F6, 0x00DF, u'e', 0x20AC, 0x4E2D, 0};
    char out[32];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 7, nullptr, 0, nullptr, nullptr), 7);
    int used = 0;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 7, out, sizeof out, nullptr, &used), 7);
    EXPECT_EQ(std::string(out, 7), "Gr\xF6\xDF" "e\x80?");
    EXPECT_EQ(used, 1) << "the last character is not on the page";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 14) << "with the terminator";
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr), 14);
    EXPECT_STREQ(out, "Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC\xE4\xB8\xAD");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 7, out, 3, nullptr, nullptr), 0) << "too small";

    WCHAR back[16];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "Gr\xC3\xB6\xC3\x9F" "e", -1, back, 16), 6);
    EXPECT_EQ(back[2], 0x00F6);
    EXPECT_EQ(back[5], 0);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\xE4", 2, back, 16), 2);
    EXPECT_EQ(back[0], 0x20AC);
    EXPECT_EQ(back[1], 0x00E4);
    const WCHAR pair[] = {0xD83D, 0xDE00};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, 2, out, sizeof out, nullptr, nullptr), 4);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, out, 4, back, 16), 2);
    EXPECT_EQ(back[0], 0xD83D);
    EXPECT_EQ(back[1], 0xDE00);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xFF", 1, back, 16), 1);
    EXPECT_EQ(back[0], 0xFFFD) << "a malformed byte";
    codepage_set(0);
}

// Text of a named code page decodes to code points whatever the process's
// page is; the process's page gives the byte of a code point or -1.
TEST(CodePage, DecodesANamedPageAndGivesTheBytesOfItsOwn)
{
    codepage_set(1252);
    unsigned int cp[8];
    ASSERT_EQ(codepage_decode(CP_UTF8, "\xC3\xA9\xE2\x82\xAC\xFF", 6, cp, 8), 3);
    EXPECT_EQ(cp[0], 0xE9u);
    EXPECT_EQ(cp[1], 0x20ACu);
    EXPECT_EQ(cp[2], 0xFFFDu) << "a malformed byte";
    ASSERT_EQ(codepage_decode(1252, "\x80\x81\xE9", 3, cp, 8), 3);
    EXPECT_EQ(cp[0], 0x20ACu);
    EXPECT_EQ(cp[1], 0xFFFDu) << "undefined in 1252";
    ASSERT_EQ(codepage_decode(1251, "\xC0\xE9" "A", 3, cp, 8), 3);
    EXPECT_EQ(cp[0], 0x0410u);
    EXPECT_EQ(cp[1], 0x0439u);
    EXPECT_EQ(cp[2], static_cast<unsigned int>('A'));
    EXPECT_EQ(codepage_decode(99999, "A", 1, cp, 8), -1);
    EXPECT_EQ(codepage_byte_of(0x20AC), 0x80);
    EXPECT_EQ(codepage_byte_of(0xE9), 0xE9);
    EXPECT_EQ(codepage_byte_of(0x0410), -1);
    codepage_set(932);
    EXPECT_EQ(codepage_byte_of(0xE9), -1);
    EXPECT_EQ(codepage_byte_of('A'), 'A');
    codepage_set(0);
}

}  // namespace
