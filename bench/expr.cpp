// Benchmarks of the expression compiler and the builtin dispatch: compiling
// expressions of mixed shapes (parse, typing and emission, with the node
// free list reused from one expression to the next) and running one compiled
// expression of twenty operators on the executor.

#include "kernel/runtime/executor.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/core/icode_lengths.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct sample {
    const char* text;
    int type;
};

// Shapes met in command lines: arithmetic, calls with fixed and variable
// arguments, conditions, lists, texts, references, system values, brackets.
const sample SAMPLES[] = {
    {"X+2*Y", T_N},
    {"(A+B)*(C-D)/2", T_N},
    {"MAX(A, B, 3, 4.5)-1", T_N},
    {"SIN(X)*COS(Y)+SQRT(ABS(Z))", T_N},
    {"NOT A = 1 OR B < 2 AND C >= 3", T_L},
    {"'abc' 'def' X", T_T},
    {"LENGTH(:L1, 12)+LENGTH(X)", T_N},
    {"#X+#Y-#SCALE", T_N},
    {"A[I]+B[J+1]", T_N},
    {"10,20", T_P},
    {"SUBSTRING(NAME$, 1, 3)", T_T},
    {"CASE(X, A>1, 2, A<0, 3)", T_N},
};

struct state_holder {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::unique_ptr<zdispfmt_rec> fmt{new zdispfmt_rec{}};
    state_holder()
    {
        zstate = state.get();
        zdispfmt = fmt.get();
        msgcode_clear();
        icode_store_hooks_install();
        builtin_hooks_install();
        exec_menu_hooks_install();
        icode_buf_reset();
    }
};

void set_text(const char* text, int length)
{
    std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(length));
    zstate->cmdlen = static_cast<int16_t>(length);
}

bool compile_one(const char* text, int length, int type)
{
    set_text(text, length);
    icode_buf_reset();
    expr_node* root = nullptr;
    parse_expression(1, length, &root);
    if (msgcode_ok())
        expr_typecheck(root, type);
    if (msgcode_ok())
        expr_tree_emit(root);
    expr_nodes_release();
    return msgcode_ok();
}

// 100,000 expressions of the mixed shapes per iteration.
void BM_Compile100k(benchmark::State& st)
{
    state_holder holder;
    constexpr int count = 100000;
    const int shapes = static_cast<int>(sizeof SAMPLES / sizeof SAMPLES[0]);
    std::vector<int> lengths;
    for (const sample& s : SAMPLES)
        lengths.push_back(static_cast<int>(std::strlen(s.text)));
    for (auto _ : st) {
        int ok = 0;
        for (int i = 0; i < count; ++i) {
            const sample& s = SAMPLES[i % shapes];
            ok += compile_one(s.text, lengths[static_cast<size_t>(i % shapes)], s.type);
            msgcode_clear();
        }
        benchmark::DoNotOptimize(ok);
    }
    st.SetItemsProcessed(static_cast<int64_t>(count) * st.iterations());
}
BENCHMARK(BM_Compile100k)->Unit(benchmark::kMillisecond);

// One compiled expression of twenty operators, run 10 million times.
void BM_Evaluate20Operators(benchmark::State& st)
{
    state_holder holder;
    const char* text = "1+2*3-4/5+6*7-8+9*10-11/12+13*14-15+16*17-18+19*20-21";
    compile_one(text, static_cast<int>(std::strlen(text)), T_N);
    icode_emit_op(OP_END);
    int32_t first = ICODE_PAGE_SIZE;
    icode_execute(0, 0, &first, ICODE_MEM_FIRST_PAGE);
    if (!msgcode_ok() || zstate->value_top != 1) {
        st.SkipWithError("the expression does not run");
        return;
    }
    st.counters["result"] = zstate->value_stack[1];
    // The operations the executor steps through for one run, the end included.
    const uint8_t* code = zstate->icode_pages[ICODE_MEM_FIRST_PAGE].bytes.data();
    int operations = 0;
    for (int at = 0; at < ICODE_PAGE_SIZE;) {
        int n = icode_length_of(code + at, at + 1 < ICODE_PAGE_SIZE);
        ++operations;
        if (n == 0 || code[at] == OP_END) break;
        at += n;
    }
    st.counters["operations"] = operations;
    constexpr int runs = 10000000;
    for (auto _ : st) {
        float sum = 0;
        for (int i = 0; i < runs; ++i) {
            zstate->value_top = 0;
            int32_t position = ICODE_PAGE_SIZE;
            icode_execute(0, 0, &position, ICODE_MEM_FIRST_PAGE);
            sum += zstate->value_stack[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(static_cast<int64_t>(runs) * st.iterations());
    st.counters["ns/operation"] =
        benchmark::Counter(static_cast<double>(runs) * operations * static_cast<double>(st.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Evaluate20Operators)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
