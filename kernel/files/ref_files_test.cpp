// Tests of the files a design refers to: library calls in texts, the
// arguments of logged commands, the standard-origin record, and the list of
// a design made from a standard whose name ends in "w".

#include "kernel/files/ref_files.h"

#include <string>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/model/log_test_fixture.h"

using namespace cmdno;

namespace {

class RefFilesTest : public LogWsFileTest {
protected:
    // Returns the listed paths in the order they were found. The count starts at 0 because
    // text_library_references adds to an existing list, and 8 is the size of the array it may
    // fill.
    std::vector<std::string> libraries(const char* text, const char* function)
    {
        zfoundfile list[8];
        int count = 0;
        text_library_references(text, function, &count, 8, list);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(list[i].path);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(RefFilesTest, LibraryCallsNameTheirFirstArgument)
{
    // The LIBRARY inside TLIBRARY does not begin a word, so it is no call of LIBRARY.
    EXPECT_EQ(libraries("A = TLIBRARY(PARTS,3)", "LIBRARY"), Names{});
    EXPECT_EQ(libraries("A = TLIBRARY(PARTS,3)", "TLIBRARY"), Names{"PARTS"});
    // The function word matches in any case and blanks around the argument go, but its quotes stay
    // in the path, unlike the arguments of logged commands below.
    EXPECT_EQ(libraries("A = library( 'BOX' ,1) + LIBRARY(LID)", "LIBRARY"), (Names{"'BOX'", "LID"}));
    EXPECT_EQ(libraries("PRINT 'LIBRARY(X)' \"LIBRARY(Y)\"", "LIBRARY"), Names{});
    // The same file in other letter case is listed once.
    EXPECT_EQ(libraries("LIBRARY(Lid) + LIBRARY(LID)", "LIBRARY"), Names{"Lid"});
}

TEST_F(RefFilesTest, ArgumentsOfLoggedCommands)
{
    struct Case {
        const char* line;
        int code;
        bool include;
        const char* argument;
    };
    const Case cases[] = {
        {"GEOMtool 'TOOL.KVD' AT 1 1", C_GEOMTOOL, false, "TOOL.KVD"},
        {"GEOMtool TOOL.KVD", C_GEOMTOOL, false, "TOOL.KVD"},
        {"GEOMtool TOOL.KVD", C_IGEOMTOOL, false, ""},
        {"LOOPHATCH (A,1) include \"HATCH.KVD\" SPACE 2", C_LOOPHATCH, true, "HATCH.KVD"},
        {"LOOPHATCH (A,1) SPACE 2", C_LOOPHATCH, true, ""},
        {"XYZZY TOOL.KVD", C_GEOMTOOL, false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a call which leaves the buffer alone fails the cases that
        // expect an empty argument.
        char argument[CFN_TEXT_LEN] = "untouched";
        if (c.include)
            logline_include_argument(c.line, c.code, argument);
        else
            logline_command_argument(c.line, c.code, argument);
        EXPECT_STREQ(argument, c.argument) << c.line;
        // No case may leave a message code set, not even the unknown command word.
        EXPECT_EQ(code(), "      ");
    }
}

TEST_F(RefFilesTest, AStandardOfTypeSixEndingInWAlsoListsItsGeomFile)
{
    zcfnrec rec{};
    // Nothing has defined the record yet, so reading it gives 0.
    EXPECT_EQ(cfn_record_access(doc(), 1, false, &rec), 0);
    std::snprintf(rec.file, sizeof rec.file, "BOXw");
    std::snprintf(rec.dir, sizeof rec.dir, "/nowhere/");
    rec.type = 6;
    rec.old_menu = 2;
    ASSERT_EQ(cfn_record_access(doc(), 2, false, &rec), 1);
    zcfnrec back{};
    ASSERT_EQ(cfn_record_access(doc(), 1, false, &back), 1);
    EXPECT_STREQ(back.file, "BOXw");
    EXPECT_EQ(back.type, 6);
    EXPECT_EQ(back.old_menu, 2);
    // A second record of type 3 adds its frame; names already listed are not
    // listed again.
    zcfnrec second{};
    std::snprintf(second.file, sizeof second.file, "/nowhere/boxW");
    std::snprintf(second.frame, sizeof second.frame, "/nowhere/FRAME.KVD");
    second.type = 3;
    // With second set the record goes to "CFN.DSTD.", so the first one stays in place beside it.
    ASSERT_EQ(cfn_record_access(doc(), 2, true, &second), 1);
    zfoundfile list[40];
    // The type 6 record gives dir + file and a companion with the final "w" replaced by "GEOM".
    // The second gives only its frame, as "/nowhere/boxW" differs from the first path in letter
    // case alone.
    ASSERT_EQ(design_referenced_files(doc(), 40, list), 3);
    EXPECT_STREQ(list[0].path, "/nowhere/BOXw");
    EXPECT_STREQ(list[1].path, "/nowhere/BOXGEOM");
    EXPECT_STREQ(list[2].path, "/nowhere/FRAME.KVD");
    // A file that cannot be found is still listed, with found left at 0.
    EXPECT_EQ(list[0].found, 0);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(design_referenced_files(nullptr, 40, list), 0);
}

}  // namespace
