// Compile entry points: the whole-statement compile used by the runtime's
// compile-and-run and by the structured commands, the compile of an
// expression given as bytes whose code is handed back separately, the typed
// compile of a span of the command text, and the reset of the compile state.

#include "kernel/lang/compile_entry.h"

#include <cstring>

#include "kernel/core/block_pages.h"
#include "kernel/lang/brackets.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/core/icode_lengths.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/lang/option_parser.h"
#include "kernel/lang/parser_service.h"
#include "kernel/lang/valuespan.h"
#include "kernel/core/zstate.h"

zcompile_state compile_state{};

namespace {

constexpr int TEXT_MAX = 4096;     // characters of a command text
constexpr int CODE_MIN_OUT = 80;   // the output of expr_compile_text is at least this long

// The byte at absolute writer position a (the writer's own page numbering:
// memory pages 52..64, or cache slots of the output file's blocks).
const uint8_t* writer_byte(int32_t a)
{
    const zicodewriter& w = zstate->writer;
    int32_t block = a / ICODE_PAGE_SIZE;
    int offset = a % ICODE_PAGE_SIZE;
    if (w.file == 0) {
        int page = block + ICODE_MEM_FIRST_PAGE - 1;
        if (page < ICODE_MEM_FIRST_PAGE || page > ICODE_MEM_LAST_PAGE)
            return nullptr;
        return zstate->icode_pages[page].bytes.data() + offset;
    }
    int slot = 0;
    icode_store_hooks.block_get(w.file, block, &slot);
    if (!msgcode_ok())
        return nullptr;
    return icode_page(slot) + offset;
}

}  // namespace

void expr_compile_range(int start, int end, int type)
{
    expr_node* root = nullptr;
    if (msgcode_ok())
        parse_expression(start, end, &root);
    if (msgcode_ok())
        expr_typecheck(root, type);
    if (msgcode_ok())
        expr_tree_emit(root);
}

void expr_compile_range_release(int start, int end, int type)
{
    expr_compile_range(start, end, type);
    expr_nodes_release();
    if (exprspan_state.recording && msgcode_ok())
        expr_span_record(start, end, type);
}

void stmt_compile(int32_t kind, bool brackets_allowed, bool* bracketed, bool* whole)
{
    zstate_rec* z = zstate;
    *whole = true;
    int len = z->cmdlen < 0 ? 0 : (z->cmdlen > TEXT_MAX ? TEXT_MAX : z->cmdlen);
    if (brackets_allowed && len > 0 && text_find_bracket(1, len) <= len) {
        *bracketed = true;
        expr_compile_bracketed(1, len);
        if (!msgcode_ok())
            return;
        if (kind == 294) {
            icode_emit_op(OP_RUN_COMMAND);
        } else if (kind == 326) {
            icode_emit_op(OP_RUN_COND);
        } else {
            icode_emit_op(OP_RUN_VALUE);
            icode_emit_op(OP_PACK);
        }
        return;
    }
    *bracketed = false;
    if (kind == 294) {
        cmdline_next_token();
        command_word_classify();
        z->loopvar_count = 0;
        if (msgcode_ok())
            command_options_parse();
        return;
    }
    *whole = false;
    int32_t mark = icode_position();
    expr_compile_range_release(1, len, kind);
    if (kind == 326 && msgcode_is("UIDINV")) {
        // An integer expression serves as a condition.
        msgcode_clear();
        icode_rewind(mark);
        expr_compile_range_release(1, len, 330);
    }
}

void expr_compile_text(const char* text, int length, uint8_t* code, int room, int* code_length, int32_t kind)
{
    *code_length = 0;
    if (room > 0)
        std::memset(code, 0, static_cast<size_t>(room < CODE_MIN_OUT ? room : CODE_MIN_OUT));
    if (length < 0 || length > TEXT_MAX || room < CODE_MIN_OUT) {
        msgcode_set("UITBUF");
        return;
    }
    // The text goes through a local copy: it may be a part of the command text.
    char local[TEXT_MAX];
    if (length > 0)
        std::memcpy(local, text, static_cast<size_t>(length));
    cmdtext_save_replace(local, static_cast<int16_t>(length));
    if (!msgcode_ok())
        return;
    if (length > 0 && text_find_bracket(1, length) <= length) {
        msgcode_set("UITUSE");
        return;
    }
    zicodewriter saved = zstate->writer;
    int32_t first = saved.pos;
    bool bracketed = false;
    bool whole = true;
    stmt_compile(kind, false, &bracketed, &whole);
    zmsgcode failure = zstate->msgcode;
    msgcode_clear();

    // Copy every instruction written since `first`, across pages: the zero
    // bytes that pad the end of a page are left out, so the code stays one
    // run wherever the caller puts it.
    int32_t last = zstate->writer.pos;
    int n = 0;
    bool full = false;
    for (int32_t a = first; a < last && msgcode_ok();) {
        const uint8_t* p = writer_byte(a);
        if (p == nullptr)
            break;
        int offset = a % ICODE_PAGE_SIZE;
        if (*p == 0) {
            ++a;
            continue;
        }
        int page_left = ICODE_PAGE_SIZE - offset;
        int len = 1;
        if (zstate->writer.file == 0)
            len = icode_record_length(false, static_cast<int>(a / ICODE_PAGE_SIZE) + ICODE_MEM_FIRST_PAGE - 1,
                                      offset + 1);
        else
            len = page_left;
        if (len < 1 || len > page_left)
            len = page_left;
        if (n + len + 1 > room) {
            full = true;
            break;
        }
        std::memcpy(code + n, p, static_cast<size_t>(len));
        n += len;
        a += len;
    }
    // The code is taken out of the writer again.
    icode_rewind(first);
    zstate->writer = saved;
    if (!code_blank(failure))
        zstate->msgcode = failure;
    else if (full)
        msgcode_set("UITBUF");
    code[n] = static_cast<uint8_t>(OP_END);
    ++n;
    if (n < CODE_MIN_OUT) {
        std::memset(code + n, 0, static_cast<size_t>(CODE_MIN_OUT - n));
        n = CODE_MIN_OUT;
    }
    *code_length = n;
}

void frontend_reset()
{
    zstate_rec* z = zstate;
    expr_nodes_drop();
    icode_store_hooks.buf_reset();
    icode_emit_reset();
    compile_state = zcompile_state{};
    z->loopvar_count = 0;
    expr_analysis_reset();
    varref_analysis_reset();
    option_analysis_reset();
    valuespan_reset();
}
