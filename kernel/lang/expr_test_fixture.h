// Test fixture of the expression compiler's tests: a fresh interpreter state
// with the I-code writer at the start of the in-memory pages, helpers that
// compile an expression text and return the emitted bytes, and a decoder of
// the I-code encoding rules that lists the bytes as instructions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/lang/expr_compiler.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter(true);
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        zstate->command = 376;
        icode_buf_reset();
        icode_emit_reset();
        expr_analysis_reset();
        expr_nodes_release();
    }
    void TearDown() override
    {
        expr_nodes_release();
        state_.leave();
    }

    static void set_cmdtext(const std::string& text)
    {
        std::memset(zstate->cmdtext.data(), 0, zstate->cmdtext.size());
        std::memcpy(zstate->cmdtext.data() + 1, text.data(), text.size());
        zstate->cmdlen = static_cast<int16_t>(text.size());
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

    // Bytes written since the writer's reset, page after page (each page up
    // to its fill, the last one up to the writer's end).
    static std::vector<uint8_t> emitted()
    {
        std::vector<uint8_t> out;
        const zicodewriter& w = zstate->writer;
        for (int page = ICODE_MEM_FIRST_PAGE; page <= w.page; ++page) {
            int n = page < w.page ? ICODE_PAGE_SIZE : w.fill;
            const uint8_t* p = zstate->icode_pages[page].bytes.data();
            out.insert(out.end(), p, p + n);
        }
        return out;
    }

    // Parses text as one expression, checks it against the type and emits it.
    // Returns the message code; the bytes are in emitted().
    static std::string compile(const std::string& text, int type)
    {
        set_cmdtext(text);
        icode_buf_reset();
        msgcode_clear();
        expr_node* root = nullptr;
        parse_expression(1, static_cast<int>(text.size()), &root);
        if (msgcode_ok())
            expr_typecheck(root, type);
        if (msgcode_ok())
            expr_tree_emit(root);
        expr_nodes_release();
        return code();
    }

    // The packed key of a one-part variable name.
    static int32_t key(const char* name)
    {
        int32_t k = 0;
        varname_part_pack_text(name, static_cast<int>(std::strlen(name)), &k);
        return k;
    }

    // Lists I-code by the encoding rules: each instruction as its opcode,
    // followed by ":" and its operand (a decimal value, a real, a "text" or
    // the keys of a name); instructions separated by blanks. Zero bytes (the
    // tail of a page) are skipped.
    static std::string decode(const std::vector<uint8_t>& b)
    {
        std::string out;
        size_t i = 0;
        auto u16 = [&](size_t at) { return (b.at(at) << 8) | b.at(at + 1); };
        auto u32 = [&](size_t at) {
            return static_cast<int32_t>((static_cast<uint32_t>(b.at(at)) << 24) | (b.at(at + 1) << 16) |
                                        (b.at(at + 2) << 8) | b.at(at + 3));
        };
        while (i < b.size()) {
            int op = b[i];
            if (op == 0) {
                ++i;
                continue;
            }
            std::string item;
            if (op >= 221 && op <= 225) {
                item = std::to_string((op - 220) * 256 + b.at(i + 1));
                i += 2;
            } else if (op == 130 || op == 131 || op == 132) {
                item = std::to_string(op) + ":" + std::to_string(b.at(i + 1));
                i += 2;
            } else if (op >= 135 && op <= 144) {
                item = std::to_string(op) + ":" + std::to_string(u16(i + 1));
                i += 3;
            } else if (op >= 155 && op <= 159) {
                item = std::to_string(op) + ":" + std::to_string(u32(i + 1));
                i += 5;
            } else if (op == 160) {
                uint32_t bits = static_cast<uint32_t>(u32(i + 1));
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
                item = "160:" + std::string(buf);
                i += 5;
            } else if (op >= 162 && op <= 174) {
                int n = b.at(i + 1);
                item = std::to_string(op) + ":\"" +
                       std::string(reinterpret_cast<const char*>(b.data() + i + 2), static_cast<size_t>(n)) + "\"";
                i += static_cast<size_t>(n) + 2;
            } else if (op >= 175 && op <= 220) {
                int c = b.at(i + 1);
                int n = c > 128 ? c - 128 : c;
                item = std::to_string(op) + ":" + std::to_string(c);
                for (int k = 0; k < n / 4; ++k)
                    item += (k ? "," : ":") + std::to_string(u32(i + 2 + 4 * static_cast<size_t>(k)));
                i += static_cast<size_t>(n) + 2;
            } else {
                item = std::to_string(op);
                i += 1;
            }
            if (!out.empty())
                out += ' ';
            out += item;
        }
        return out;
    }

    static std::string listing() { return decode(emitted()); }

    // "155:<key>" for a variable value by its one-part key.
    static std::string var(int op, const char* name) { return std::to_string(op) + ":" + std::to_string(key(name)); }

private:
    TestState state_;
};
