// Tests of reading statements from a command file: empty lines and empty
// statements are skipped, the end of the file comes back as a message code.

#include "kernel/geom/xform.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/exec_levels.h"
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
