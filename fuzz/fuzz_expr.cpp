// Fuzz target of the expression compiler: the first byte chooses the type
// the expression is checked against, the rest is placed in the command text;
// it is parsed, typed and emitted, and also compiled as text with [..]
// substitutions; then the builtins run on stacks filled from the bytes.
// Nothing may read or write past a node, a stack or a buffer.

#include "kernel/lang/brackets.h"
#include "kernel/builtins/builtins.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/runtime/level.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/zstate.h"
#include "fuzz/fresh_state.h"

#include <cstdint>
#include <cstring>

namespace {

void state_reset()
{
    fuzz_state_fresh();
    msgcode_clear();
    zstate->msgcol = ERRCOL_NONE;
    zstate->command = 376;
    icode_buf_reset();
    icode_emit_reset();
    expr_analysis_reset();
}

constexpr int TYPES[] = {T_N, T_L, T_T, T_T, T_N, T_P, T_R, T_T,
                         T_I, T_J, T_H, T_W, T_S, T_FILE, T_K, T_SECNAME};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    state_reset();
    const fuzz_statement in = fuzz_statement_place(data, size);
    const uint8_t mode = in.mode;
    const char* text = in.text;
    const size_t len = in.len;
    expr_analysis.mode = mode & 0x10;
    expr_analysis.valuespan_mode = (mode & 0x20) ? 2 : 0;

    expr_node* root = nullptr;
    parse_expression(1, static_cast<int>(len), &root);
    if (msgcode_ok())
        expr_typecheck(root, TYPES[mode & 15]);
    if (msgcode_ok())
        expr_tree_emit(root);
    expr_nodes_release();

    // The same text as a command line with substitutions.
    msgcode_clear();
    std::memcpy(zstate->cmdtext.data() + 1, text, len);
    icode_buf_reset();
    expr_compile_bracketed(1, static_cast<int>(len));
    expr_nodes_release();

    // Every builtin on stacks filled from the bytes.
    for (int k = 0; k < 320; ++k) {
        msgcode_clear();
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (size_t i = 0; i < len && i < 4; ++i)
            valstack_push(static_cast<float>(static_cast<int8_t>(text[i])) / 3.0f);
        if (len > 0)
            textstack_push(text, static_cast<int>(len > 4095 ? 4095 : len));
        if (mode & 0x40)
            textstack_push(text, static_cast<int>(len / 2));
        builtin_dispatch(k);
    }
    return 0;
}
