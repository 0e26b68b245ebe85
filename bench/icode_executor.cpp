// Executor throughput: a hand-assembled loop of 10 million iterations that
// reads and writes a local variable (i = i + 1 while i < 10,000,000), nine
// I-code operations per iteration, run from the in-memory pages.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_store.h"

namespace {

void put(std::vector<uint8_t>& code, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        code.push_back(static_cast<uint8_t>(b));
}

void put32(std::vector<uint8_t>& code, int op, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    put(code, {op, static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 0xFF), static_cast<int>((u >> 8) & 0xFF),
               static_cast<int>(u & 0xFF)});
}

void BM_ExecutorLoop(benchmark::State& state)
{
    const int iterations = 10000000;
    std::unique_ptr<zstate_rec> st(new zstate_rec{});
    zstate = st.get();
    block_files_reset();
    icode_store_hooks_install();
    builtin_hooks_install();
    exec_menu_hooks_install();
    icode_buf_reset();
    tokentab_init();
    msgcode_clear();
    level_zero_init(&zstate->levels[0]);
    std::unique_ptr<zdoc_tag> doc(new zdoc_tag{});
    doc->in_use = 1;
    varstore_init(&doc->vars);
    current_doc_set(doc.get());
    var_slot_page_ensure(doc.get(), 65);

    // loop: push i; push 1; ADD; set i; push i; push N; LT; jump out if 0; jump back.
    std::vector<uint8_t> code;
    put(code, {135, 0, 1, 10, 29, 137, 0, 1, 135, 0, 1});
    float n = static_cast<float>(iterations);
    int32_t bits = 0;
    std::memcpy(&bits, &n, 4);
    put32(code, 160, bits);
    put(code, {22});
    put32(code, 151, 10);  // over the jump back, to the end
    int32_t back = -static_cast<int32_t>(code.size());
    put32(code, 150, back);
    put(code, {1});
    std::memcpy(zstate->icode_pages[52].bytes.data(), code.data(), code.size());

    for (auto _ : state) {
        zvarcell zero{};
        var_slot_set(doc.get(), 65, zero);
        int32_t pos = 1024;
        icode_execute(0, 0, &pos, 52);
        if (!msgcode_ok())
            state.SkipWithError("executor failed");
    }
    if (var_slot_get(doc.get(), 65).real != n)
        state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(iterations) * 9);
    current_doc_set(nullptr);
    varstore_release(&doc->vars);
    zstate = nullptr;
}
BENCHMARK(BM_ExecutorLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
