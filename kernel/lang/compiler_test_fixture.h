// Test fixture of the command-line compiler: a fresh interpreter state with
// the token tables built, helpers that compile a statement or a keyword region
// and list the I-code, and a run of the compiled code on the executor that
// leaves the option set and values in zstate.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/lang/command_reader.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/executor.h"
#include "kernel/lang/expr_test_fixture.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/level.h"

class CompilerTest : public ExprTest {
protected:
    void SetUp() override
    {
        ExprTest::SetUp();
        tokentab_init();
        frontend_reset();
    }

    // Compiles text as a command statement; returns the message code.
    static std::string stmt(const std::string& text)
    {
        set_cmdtext(text);
        icode_buf_reset();
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        zstate->loopvar_count = 0;
        bool bracketed = false;
        bool whole = true;
        stmt_compile(294, false, &bracketed, &whole);
        return code();
    }

    // Lays the separator marks over the whole command text as the option
    // parser does for a region: at commas and at the last blank before a
    // value, outside parentheses.
    static void marks()
    {
        int len = zstate->cmdlen;
        int depth = 0;
        for (int p = 1; p <= len + 1; ++p)
            zstate->sepmarks[static_cast<size_t>(p)] = 0;
        zstate->sepmarks[static_cast<size_t>(len) + 1] = 1;
        for (int p = 1; p <= len; ++p) {
            char c = zstate->cmdtext[p];
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (depth == 0 && c == ',')
                zstate->sepmarks[static_cast<size_t>(p)] = 1;
            else if (depth == 0 && c == ' ' && p < len && zstate->cmdtext[p + 1] != ' ')
                zstate->sepmarks[static_cast<size_t>(p)] = 1;
        }
    }

    // Compiles text as a statement of another kind.
    static std::string stmt_kind(const std::string& text, int kind)
    {
        set_cmdtext(text);
        icode_buf_reset();
        msgcode_clear();
        bool bracketed = false;
        bool whole = true;
        stmt_compile(kind, false, &bracketed, &whole);
        return code();
    }

    // Appends the end opcode and runs the compiled code from the start of the
    // in-memory pages with an empty option state.
    static std::string run()
    {
        icode_emit_op(OP_END);
        tokens_reset();
        msgcode_clear();
        int32_t pos = ICODE_PAGE_SIZE;
        icode_execute(0, 0, &pos, ICODE_MEM_FIRST_PAGE);
        return code();
    }

    // Listing of a keyword or command token as the decoder writes it.
    static std::string kw(int k) { return std::to_string(keyword_tokens[k]); }
    static std::string cmd(int c) { return std::to_string(command_tokens[c]); }

    // The values given with keyword k after a run.
    static std::vector<float> values(int k)
    {
        std::vector<float> out;
        const zoptarg_rec& d = zstate->zoptarg[static_cast<size_t>(k)];
        for (int i = 0; i < d.value_count; ++i)
            out.push_back(zstate->value_stack[static_cast<size_t>(d.first_value + i)]);
        return out;
    }
    static std::vector<std::string> texts(int k)
    {
        std::vector<std::string> out;
        const zoptarg_rec& d = zstate->zoptarg[static_cast<size_t>(k)];
        for (int i = 0; i < d.text_count; ++i) {
            int len = 0;
            const char* t = textstack_get(d.first_text + i, &len);
            out.emplace_back(t, static_cast<size_t>(len));
        }
        return out;
    }
};
