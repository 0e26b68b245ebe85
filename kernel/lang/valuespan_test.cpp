// Tests of the value-span recorder on the WITh list of GEOMtool: the values
// given to the tool's length parameters (the real entries of the standard
// file's menus) are recorded as lengths, the others are not.

#include "kernel/lang/valuespan.h"

#include <string>

#include "kernel/files/files_test_fixture.h"
#include "kernel/files/var_save.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/icode_buffer.h"

namespace {

class ToolSpansTest : public WsFileTest {
protected:
    void SetUp() override
    {
        WsFileTest::SetUp();
        tokentab_init();
        valuespan_reset();
    }
    void TearDown() override
    {
        valuespan_reset();
        current_doc_set(nullptr);
        WsFileTest::TearDown();
    }

    // A tool file whose plain menu holds the real entries L and W and the
    // text entry NAME$.
    std::string tool_write(const char* file)
    {
        auto ok = [](int r) { EXPECT_GE(r, 1); };
        ok(var_define(doc(), "STDV."));
        ok(var_set_real(doc(), "STDV.NMEN", 1.0f));
        ok(var_define(doc(), "STDV.M1."));
        ok(var_set_real(doc(), "STDV.M1.NVAR", 3.0f));
        const char* vars[] = {"L", "NAME$", "W"};
        for (int k = 1; k <= 3; ++k) {
            std::string v = "STDV.M1.V" + std::to_string(k) + ".";
            ok(var_define(doc(), v.c_str()));
            ok(var_set_string(doc(), (v + "VAR$").c_str(), vars[k - 1]));
        }
        std::string p = path(file);
        zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
        variables_write(doc(), ws, 0, nullptr);
        part_mark(nullptr, WSPART_VARIABLES, 1);
        wsfile_close(&ws);
        var_delete(doc(), "STDV.");
        EXPECT_EQ(code(), "      ");
        return p;
    }

    // Parses the line in recording mode; returns the recorded spans' texts.
    static std::vector<std::string> record(const std::string& line)
    {
        std::memset(zstate->cmdtext.data(), 0, zstate->cmdtext.size());
        std::memcpy(zstate->cmdtext.data() + 1, line.data(), line.size());
        zstate->cmdlen = static_cast<int16_t>(line.size());
        valuespan_reset();
        valuespan_state.mode = 1;
        msgcode_clear();
        icode_buf_reset();
        cmdline_next_token();
        command_word_classify();
        if (msgcode_ok())
            command_options_parse();
        EXPECT_EQ(code(), "      ") << line;
        std::vector<std::string> out;
        for (int i = 0; i < valuespan_state.count; ++i) {
            const zvaluespan& s = valuespan_state.spans[i];
            EXPECT_EQ(s.keyword, kwno::K_WITH);
            EXPECT_EQ(s.flag, 1);
            out.push_back(line.substr(static_cast<size_t>(s.start - 1), static_cast<size_t>(s.end - s.start + 1)));
        }
        return out;
    }
};

TEST_F(ToolSpansTest, ValuesOfLengthParametersAreRecorded)
{
    std::string tool = tool_write("tool.kvd");
    current_doc_set(doc());
    EXPECT_EQ(record("GEOMtool " + tool + " WITh L=10 NAME$='a b' w=2*3 X=4"),
              (std::vector<std::string>{"10", "2*3"}));
    // The file name may be quoted.
    EXPECT_EQ(record("GEOMtool '" + tool + "' WITh W=5"), (std::vector<std::string>{"5"}));
    // Without the tool's file, or without a document, nothing is recorded.
    EXPECT_TRUE(record("GEOMtool " + path("none.kvd") + " WITh L=10").empty());
    current_doc_set(nullptr);
    EXPECT_TRUE(record("GEOMtool " + tool + " WITh L=10").empty());
    // The command text is the line again after the lookup.
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)),
              "GEOMtool " + tool + " WITh L=10");
}

}  // namespace
