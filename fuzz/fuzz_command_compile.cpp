// Fuzz target of the command-line compiler: a statement of any bytes is
// compiled with its options (in analysis and value-span recording modes when
// the first byte asks) and the code run on the executor up to its command,
// and parsed as a stored line without running;
// the same bytes are also split into statements as a source line. Nothing may
// read or write past a buffer, and no code may be left unchecked.

#include "kernel/lang/command_reader.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/runtime/level.h"
#include "kernel/lang/operand_types.h"
#include "kernel/runtime/parse_only.h"
#include "kernel/runtime/source_file.h"
#include "kernel/lang/token_tables.h"
#include "kernel/lang/valuespan.h"
#include "kernel/core/zstate.h"
#include "fuzz/fresh_state.h"

#include <cstdint>
#include <cstring>

namespace {

void state_reset()
{
    fuzz_state_fresh();
    tokentab_init();
    frontend_reset();
    level_zero_init(&zstate->levels[0]);
    msgcode_clear();
    zstate->msgcol = 4095;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    state_reset();
    const fuzz_statement in = fuzz_statement_place(data, size);
    const uint8_t mode = in.mode;
    const char* text = in.text;
    const size_t len = in.len;
    expr_analysis.mode = mode & 1;
    valuespan_state.mode = (mode & 2) ? 1 : 0;
    bool bracketed = false;
    bool whole = true;
    stmt_compile((mode & 4) ? 326 : 294, (mode & 8) != 0, &bracketed, &whole);
    if (msgcode_ok() && !bracketed) {
        icode_emit_op(OP_END);
        int32_t pos = ICODE_PAGE_SIZE;
        if (msgcode_ok())
            icode_execute(0, 0, &pos, ICODE_MEM_FIRST_PAGE);
    }
    expr_nodes_release();

    // The same bytes as a stored line parsed without running: the writer
    // must come back where it was.
    if (mode & 16) {
        msgcode_clear();
        static char stored[4097];
        std::memcpy(stored, text, len);
        stored[len] = '\0';
        const int32_t before = zstate->writer.pos;
        cmdtext_parse_options(stored);
        if (zstate->writer.pos != before || expr_analysis.mode != (mode & 1))
            __builtin_trap();
    }

    // The same bytes as a stand-alone expression and as a source line.
    msgcode_clear();
    uint8_t code[4200];
    int n = 0;
    expr_compile_text(text, static_cast<int>(len), code, sizeof code, &n, 328);
    expr_nodes_release();
    msgcode_clear();
    std::memcpy(zstate->source_line.data() + 1, text, len);
    zstate->source_len = static_cast<int16_t>(len);
    zstate->line_column = 0;
    for (int i = 0; i < 64 && zstate->line_column < zstate->source_len; ++i)
        statement_split(zstate->source_line.data(), zstate->source_len);
    return 0;
}
