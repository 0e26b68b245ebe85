// Tests of the code-page layer: case folding of Windows-1252, lead bytes of
// the double-byte pages, and the multibyte comparisons.

#include "platform/win/codepage.h"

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

}  // namespace
