// Tests of reading statements from a command file: empty lines and empty
// statements are skipped, the end of the file comes back as a message code.

#include "kernel/geom/xform.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/source_file.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/level.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

class ReaderFileTest : public LevelStateTest {
protected:
    // Opens a command file with the given lines as a read level; its unit.
    int open_lines(const std::string& content)
    {
        std::string p = path("cmds.txt");
        std::ofstream(p) << content;
        char source[260] = {};
        std::strncpy(source, p.c_str(), sizeof source - 1);
        int32_t position = 0;
        level_push(LEVEL_READ, nullptr, source, "", &position);
        return zstate->levels[zstate->depth].file_code;
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
};

} // namespace

TEST_F(ReaderFileTest, EmptyLinesAreSkipped)
{
    int unit = open_lines("\n   \n;;\nali x\nTO 1,2; zoo\n");
    ASSERT_EQ(code(), "      ");
    command_read_next(unit);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(zstate->command, 6);
    command_read_next(unit);
    EXPECT_EQ(zstate->command, CMD_KEYWORD_STMT);
    command_read_next(unit);
    EXPECT_EQ(zstate->command, 374);
    command_read_next(unit);
    EXPECT_EQ(code(), "UIFEOF");
}

TEST_F(ReaderFileTest, TextIsReadOnceAtOpen)
{
    int unit = open_lines("ali x\r\nTO 1,2 &\r\n  , 3\r\nzoo\n");
    ASSERT_EQ(code(), "      ");
    // The file changed on disk after the open is not read again.
    std::ofstream(path("cmds.txt")) << "zoo\nzoo\nzoo\nzoo\n";
    command_read_next(unit);
    EXPECT_EQ(zstate->command, 6);
    command_read_next(unit);
    EXPECT_EQ(zstate->command, CMD_KEYWORD_STMT);
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)), "TO 1,2   , 3");
    EXPECT_EQ(zstate->line_number, 2);
    command_read_next(unit);
    EXPECT_EQ(zstate->command, 374);
    EXPECT_EQ(zstate->line_number, 4);
    command_read_next(unit);
    EXPECT_EQ(code(), "UIFEOF");
}

TEST_F(ReaderFileTest, SeekMovesToALineBothWays)
{
    int unit = open_lines("ali x\nzoo\nTO 1,2\nzoo\n");
    ASSERT_EQ(code(), "      ");
    struct Case {
        int line;
        int32_t next_command;
        int16_t next_line;
    };
    // The next statement is read from the start of the line moved to; a line
    // past the end stays on the last one.
    const Case cases[] = {{3, CMD_KEYWORD_STMT, 3}, {1, 6, 1}, {0, 6, 1}, {4, 374, 4}, {2, 374, 2}, {5, 374, 4}};
    for (const Case& c : cases) {
        level_source_seek(c.line, 0);
        ASSERT_EQ(code(), "      ") << c.line;
        command_read_next(unit);
        EXPECT_EQ(zstate->command, c.next_command) << c.line;
        EXPECT_EQ(zstate->line_number, c.next_line) << c.line;
    }
}

TEST_F(ReaderFileTest, OverlongLineIsRefused)
{
    int unit = open_lines("ali x\n" + std::string(5000, 'a') + "\nzoo\n");
    ASSERT_EQ(code(), "      ");
    command_read_next(unit);
    EXPECT_EQ(zstate->command, 6);
    command_read_next(unit);
    EXPECT_EQ(code(), "UITBUF");
}
