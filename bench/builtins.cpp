// Benchmarks of the builtins: LENgth of items of a section of 100,000
// lines, the nick tally of 100,000 nicked lines read for n = 1 to 100, and
// compiled ROUnd, MOD, SUBstring and FWOrd calls run on the executor, and the
// reduction of a 4,000-byte expression text to its item references.

#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/builtins/cmdtext_services.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int LINES = 100000;

struct design_holder {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::unique_ptr<zdispfmt_rec> fmt{new zdispfmt_rec{}};
    zdoc_tag* doc = nullptr;
    zitemtree* section = nullptr;
    design_holder()
    {
        zstate = state.get();
        zdispfmt = fmt.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        xform_identity_init();
        bridge_pattern_hash_init();
        icode_store_hooks_install();
        builtin_hooks_install();
        exec_menu_hooks_install();
        icode_buf_reset();
        doc = doc_new();
        doc->unit = 1.0f;
        doc->root = section_node_new("");
        itemref_init(doc, doc->root, &doc->pos);
        current_doc_set(doc);
        section = itemtree_node_new();
        section_name_insert(section, "L1", 100, doc->root);
    }
    ~design_holder()
    {
        current_doc_set(nullptr);
        doc_free(doc);
        itemtree_nodes_release();
        section_pools_release();
    }
    // A line of the section: n-th of the design, numbered 1..30000 in turn
    // (later ones are twins of earlier numbers).
    zitem* add_line(int n, float x0, float y0, float x1, float y1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(n % 30000 + 1);
        it->type = 1;
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.centre = {x0, y0};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    void insert(zitem* it) { itemtree_insert_item(doc, &it, section); }
};

// 10^6 LENgth calls on items of a section of 100,000 lines.
void BM_LengthOfItemsInALargeSection(benchmark::State& st)
{
    design_holder d;
    for (int i = 0; i < LINES; ++i)
        d.insert(d.add_line(i, 0, static_cast<float>(i), 10.0f + static_cast<float>(i % 7), static_cast<float>(i)));
    std::mt19937 rng(3);
    std::vector<float> lines(1000);
    for (float& l : lines)
        l = static_cast<float>(rng() % 30000 + 1) / 100.0f;
    constexpr int calls = 1000000;
    for (auto _ : st) {
        float sum = 0;
        for (int i = 0; i < calls; ++i) {
            zstate->value_top = 0;
            zstate->text_top = 0;
            textstack_push(":L1", 3);
            valstack_push(lines[static_cast<size_t>(i % 1000)]);
            builtin_dispatch(146);
            sum += zstate->value_stack[1];
        }
        if (!msgcode_ok())
            st.SkipWithError("LENgth failed");
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(static_cast<int64_t>(calls) * st.iterations());
}
BENCHMARK(BM_LengthOfItemsInALargeSection)->Unit(benchmark::kMillisecond)->Iterations(1);

// NTHNICKN(n) for n = 1 to 100 on 100,000 lines of two nicks each, of 99
// widths (a tally of 100 widths stops counting); n = 100 is out of range.
// The time per call is the time per iteration / 100.
void BM_NickTallyOfBridgedLines(benchmark::State& st)
{
    design_holder d;
    std::unique_ptr<zbridgework> w(new zbridgework{});
    for (int i = 0; i < LINES; ++i) {
        zitem* it = d.add_line(i, 0, static_cast<float>(i), 10, static_cast<float>(i));
        *w = zbridgework{};
        w->value_count = 2;
        w->values[0] = 3;
        w->values[1] = 7;
        w->width2 = 0.1f + 0.01f * static_cast<float>(i % 99);
        item_bridge_pattern_set(w.get(), it);
        d.insert(it);
    }
    for (auto _ : st) {
        float sum = 0;
        for (int n = 1; n <= 100; ++n) {
            zstate->value_top = 0;
            valstack_push(static_cast<float>(n));
            builtin_dispatch(182);
            if (n < 100)
                sum += zstate->value_stack[1];
            msgcode_clear();
        }
        if (sum != 2.0f * LINES)
            st.SkipWithError("the tally is wrong");
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(100 * st.iterations());
}
BENCHMARK(BM_NickTallyOfBridgedLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10^7 runs of one compiled builtin call.
void run_compiled(benchmark::State& st, const char* text, int type)
{
    design_holder d;
    const int length = static_cast<int>(std::strlen(text));
    std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(length));
    zstate->cmdlen = static_cast<int16_t>(length);
    expr_node* root = nullptr;
    parse_expression(1, length, &root);
    if (msgcode_ok())
        expr_typecheck(root, type);
    if (msgcode_ok())
        expr_tree_emit(root);
    expr_nodes_release();
    icode_emit_op(OP_END);
    if (!msgcode_ok()) {
        st.SkipWithError("the expression does not compile");
        return;
    }
    constexpr int runs = 10000000;
    for (auto _ : st) {
        float sum = 0;
        for (int i = 0; i < runs; ++i) {
            zstate->value_top = 0;
            zstate->text_top = 0;
            int32_t position = ICODE_PAGE_SIZE;
            icode_execute(0, 0, &position, ICODE_MEM_FIRST_PAGE);
            sum += static_cast<float>(zstate->value_top + zstate->text_top);
        }
        if (!msgcode_ok())
            st.SkipWithError("the expression does not run");
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(static_cast<int64_t>(runs) * st.iterations());
}

void BM_CompiledRound(benchmark::State& st)
{
    run_compiled(st, "ROUND(7.3,0.5)", T_N);
}
BENCHMARK(BM_CompiledRound)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompiledMod(benchmark::State& st)
{
    run_compiled(st, "MOD(-7,3)", T_N);
}
BENCHMARK(BM_CompiledMod)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompiledSubstring(benchmark::State& st)
{
    run_compiled(st, "SUBSTRING('ABCDEF',2,3)", T_T);
}
BENCHMARK(BM_CompiledSubstring)->Unit(benchmark::kMillisecond)->Iterations(1);

// FWOrd against a list of 40 words, the word found at the 40th.
void BM_CompiledFword(benchmark::State& st)
{
    std::string text = "FWORD('WORD40','";
    for (int i = 1; i <= 40; ++i)
        text += "WORD" + std::to_string(i) + (i < 40 ? " " : "')");
    run_compiled(st, text.c_str(), T_N);
}
BENCHMARK(BM_CompiledFword)->Unit(benchmark::kMillisecond)->Iterations(1);

// An expression text of about 4,000 bytes: item calls, reference builtins,
// plain calls, operators and line ranges.
void BM_ExpressionItemRefs(benchmark::State& st)
{
    design_holder d;
    std::string text;
    for (int i = 0; text.size() < 4000; ++i)
        text += "LENGTH((:L1," + std::to_string(i % 90 + 1) + ".05)) + SQRT(ANCHORREF((:S,1..3),2)) * 2 - ";
    text.resize(4000);
    static char out[ITEMREFS_TEXT_MAX + 1];
    for (auto _ : st) {
        int r = expression_item_refs(text.c_str(), out, sizeof out);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ExpressionItemRefs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
