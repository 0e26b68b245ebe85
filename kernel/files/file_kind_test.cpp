// Tests of file kinds from the first block: every signature, the order of the
// tests, the leading-blank shift and the text tests of the foreign formats.

#include "kernel/files/file_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>


namespace {

int kind_of(const std::string& bytes)
{
    std::vector<uint8_t> block(FILE_KIND_BLOCK, 0);
    std::memcpy(block.data(), bytes.data(), bytes.size() < 1024 ? bytes.size() : 1024);
    return file_sniff_magic(block.data());
}

TEST(FileKind, Signatures)
{
    struct Case {
        std::string bytes;
        int kind;
    };
    std::string ws("I-code MS \x16\xd0\x04\x4c\x00\x0f", 16);
    std::string prog("I-code MS \x16\xd0\x04\x4c\x00\x08", 16);
    const Case cases[] = {
        {ws, WSFMT_WORKSPACE},
        {prog, WSFMT_UNKNOWN},
        {std::string("\x00\x01\x00\x03", 4), WSFMT_PAGESTORE},
        {std::string("\x00\xab\xcd\xe5", 4), WSFMT_ASHL},
        {"%PDF-1.7\n", WSFMT_PDF},
        {"%!PS-Adobe-3.0\n", WSFMT_EPSF},
        {"   \n\n %!PS\n", WSFMT_EPSF},
        {std::string("\xc5\xd0\xd3\xc6\x20\x00\x00\x00", 8) + std::string(40, 'b') + "%!PS-Adobe", WSFMT_EPSF},
        {"999\ncomment\n  0\nSECTION\n", WSFMT_DXF},
        {"  2\nHEADER\n", WSFMT_UNKNOWN},
        {"DDES2 file\n", WSFMT_DDES},
        {"DDES3.0\n", WSFMT_DDES3},
        {"DDES3\n", WSFMT_UNKNOWN},
        {"TOSKEL\n", WSFMT_TOSKEL},
        {"$BOF\nV2\nORDER\n", WSFMT_CFF2},
        {"D]1\nX\nU]2\n", WSFMT_ELCEDE},
        {"IN;SP1;PU0,0;PD100,100;PU;", WSFMT_HPGL},
        {"AC1015", WSFMT_ODA},
        {"AutoCAD Binary DXF\r\n", WSFMT_ODA},
        {"", WSFMT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kind_of(c.bytes), c.kind) << c.bytes;
}

TEST(FileKind, LeadingBlanksOnlyWithinTwentyBytes)
{
    EXPECT_EQ(kind_of(std::string(19, ' ') + "%PDF"), WSFMT_PDF);
    // Twenty blanks: nothing is moved, "%PDF" is not at the start (no "%!PS" either).
    EXPECT_EQ(kind_of(std::string(20, ' ') + "%PDF"), WSFMT_UNKNOWN);
    std::vector<uint8_t> block(FILE_KIND_BLOCK, 'x');
    block[0] = ' ';
    file_sniff_magic(block.data());
    EXPECT_EQ(block[1023], 0);
    EXPECT_EQ(block[0], 'x');
}

TEST(FileKind, HpglScore)
{
    EXPECT_TRUE(hpgl_text_sniff("IN;SP1;PA10,20;"));
    EXPECT_TRUE(hpgl_text_sniff("LBHello\x03PU;PD1,2,3,4;"));
    // Words that are no mnemonics cost two points each.
    EXPECT_FALSE(hpgl_text_sniff("hello world this is text"));
    // One good command alone is not enough.
    EXPECT_FALSE(hpgl_text_sniff("PU;"));
    // A known mnemonic with a parameter that is no number.
    EXPECT_FALSE(hpgl_text_sniff("PAx,y;"));
}

TEST(FileKind, DxfLines)
{
    EXPECT_TRUE(dxf_text_sniff("  0\r\n  SECTION\r\n"));
    EXPECT_FALSE(dxf_text_sniff("  0\nENTITIES\n"));
    EXPECT_FALSE(dxf_text_sniff("x0\nSECTION\n"));
    EXPECT_FALSE(dxf_text_sniff("  0\n"));
    EXPECT_FALSE(cff2_text_sniff("MAIN\n$BOF\n"));
    EXPECT_FALSE(elcede_text_sniff("U]1\nD]2\n"));
}

}  // namespace
