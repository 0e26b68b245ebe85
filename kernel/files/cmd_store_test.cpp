// Tests of stored command lines and use lines: lines that run across block
// boundaries, absent parts, the rewrites of older save modes, the group kinds
// and the bounds of the readers.

#include "kernel/files/cmd_store.h"

#include "kernel/files/files_test_fixture.h"

namespace {

// Checks stored command and use lines by a round trip: a test creates a workspace file in a given
// save mode, writes lines between the begin and end calls of a part, closes the file, reopens it
// and compares what the readers return. The message code is shared state that the readers set on
// damaged data, so some tests check it beside the return values. The group kind test needs no
// file, as it works on a number and a flag alone.
class CmdStoreTest : public WsFileTest {};

TEST_F(CmdStoreTest, LongLineAcrossABlockReadsBackWhole)
{
    std::string p = path("cmds.kvd");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    // Move the output to byte 1000 of a block.
    while (zstate->writer.fill != 1000)
        ASSERT_NE(wsout_reserve(zstate->writer.fill < 1000 ? 1000 - zstate->writer.fill : 1024), nullptr);
    cmdpart_begin(ws);
    // 24 bytes are left in this block. "FIRST" takes 8 of them (kind, two length bytes, five
    // letters), so the 1500-byte line has to run on into later blocks.
    EXPECT_EQ(wsout_end_pos() % 1024, 1000);
    std::string line(1500, 'q');
    // Different end letters expose a shifted read, which a run of equal letters would hide.
    line[0] = 'L';
    line[1499] = 'E';
    cmdline_write(ws, 1, "FIRST");
    cmdline_write(ws, 2, line.c_str());
    cmdline_write(ws, 3, "");  // empty lines are not stored
    cmdpart_end(ws);
    usepart_begin(ws);
    useline_write(ws, "USE STD1");
    usepart_end(ws);
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(cmdpart_seek(ws), 1);
    static char text[CMDLINE_MAX + 1];
    EXPECT_EQ(cmdline_read(ws, text), 1);
    EXPECT_STREQ(text, "FIRST");
    EXPECT_EQ(cmdline_read(ws, text), 2);
    EXPECT_EQ(std::string(text), line);
    // The empty line of kind 3 left no bytes behind, so the part ends right after the second line.
    EXPECT_EQ(cmdline_read(ws, text), 0);
    ASSERT_EQ(usepart_seek(ws), 1);
    EXPECT_EQ(useline_read(ws, text), 1);
    EXPECT_STREQ(text, "USE STD1");
    EXPECT_EQ(useline_read(ws, text), 0);
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);
}

TEST_F(CmdStoreTest, MissingPartGivesZeroWithoutACode)
{
    std::string p = path("nocmds.kvd");
    zwsfile* ws = create(p, 0, {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES});
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(cmdpart_seek(ws), 0);
    EXPECT_EQ(usepart_seek(ws), 0);
    // A seek also gives 0 when its lookup fails with a code, so the blank code is what shows that
    // the parts are merely absent.
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);
}

// A stored length longer than the part (damaged) or longer than a line is bounded.
TEST_F(CmdStoreTest, StoredLengthsAreBounded)
{
    std::string p = path("bad.kvd");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    usepart_begin(ws);
    useline_write(ws, "OK");
    // The length reads as 0xFFF0, or 65520, but just two bytes follow. The reader takes both,
    // meets the end of the part and sets the code.
    const uint8_t bogus[] = {0xFF, 0xF0, 'x', 'y'};
    wsout_stream(bogus, 4);
    usepart_end(ws);
    cmdpart_begin(ws);
    std::string big(5000, 'z');
    cmdline_write(ws, 4, big.c_str());
    cmdpart_end(ws);
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    static char text[CMDLINE_MAX + 1];
    ASSERT_EQ(usepart_seek(ws), 1);
    EXPECT_EQ(useline_read(ws, text), 1);
    EXPECT_EQ(useline_read(ws, text), 0);
    EXPECT_EQ(code(), "UIFWSP");
    // part_seek gives 0 while a code is set, so the next seek would fail without this.
    msgcode_clear();
    ASSERT_EQ(cmdpart_seek(ws), 1);
    EXPECT_EQ(cmdline_read(ws, text), 4);
    // The cut already happens in cmdline_write, which stores 4095 of the 5000 characters as the
    // length.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(CMDLINE_MAX));
    wsfile_close(&ws);
}

TEST_F(CmdStoreTest, OlderSaveModesRewriteCommands)
{
    struct Case {
        int mode;
        const char* in;
        const char* out;
    };
    // Modes 4 and 5 lie on either side of the size rewrite's limit, 6 and 7 on either side of the
    // HORIZ one. Removing EXTLEN takes the word, one blank and the value up to the next blank, so
    // the blanks around it both stay: "EXTEND EXTLEN 12.5 NEXT" keeps two.
    const Case cases[] = {
        {3, "GROUP ALL HORIZ AT 1", "GROUP ALL AT 1"},
        {7, "GROUP ALL HORIZ AT 1", "GROUP ALL HORIZ AT 1"},
        {5, "trans x horiz", "trans x"},
        {3, "LINE HORIZ", "LINE HORIZ"},
        {2, "TEXT SIZE #MSIZE", "TEXT SIZE LIBRARY(TEXTSIZE)*78"},
        {2, "EXTEND EXTLEN 12.5 NEXT", "EXTEND  NEXT"},
        {5, "TEXT SIZE #MSIZE", "TEXT SIZE #MSIZE"},
        {4, "TEXT SIZE #MSIZE EXTLEN 3 X", "TEXT SIZE LIBRARY(TEXTSIZE)*78  X"},   // last mode of both
        {6, "DUP ALL HORIZ", "DUP ALL"},
        {7, "DUP ALL HORIZ", "DUP ALL HORIZ"},
    };
    for (const Case& c : cases) {
        std::string p = path("modes.kvd");
        zwsfile* ws = create(p, c.mode, WS_DESIGN_PARTS);
        cmdpart_begin(ws);
        cmdline_write(ws, 1, c.in);
        cmdpart_end(ws);
        wsfile_close(&ws);
        ws = open_read(p);
        ASSERT_NE(ws, nullptr);
        ASSERT_EQ(cmdpart_seek(ws), 1);
        static char text[CMDLINE_MAX + 1];
        EXPECT_EQ(cmdline_read(ws, text), 1);
        EXPECT_STREQ(text, c.out) << c.mode << " " << c.in;
        wsfile_close(&ws);
    }
}

TEST_F(CmdStoreTest, GroupKinds)
{
    // One flag runs through all the calls, so each expected kind depends on the calls before it.
    bool open = false;
    EXPECT_EQ(cmdline_kind_adjust(2, &open), 3);
    EXPECT_FALSE(open);
    // A middle line met while no group is open opens one: the lines after
    // it stay in its step.
    EXPECT_EQ(cmdline_kind_adjust(4, &open), 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(cmdline_kind_adjust(4, &open), 4);
    EXPECT_EQ(cmdline_kind_adjust(2, &open), 2);
    EXPECT_FALSE(open);
    EXPECT_EQ(cmdline_kind_adjust(1, &open), 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(cmdline_kind_adjust(4, &open), 4);
    EXPECT_EQ(cmdline_kind_adjust(2, &open), 2);
    EXPECT_FALSE(open);
}

}  // namespace
