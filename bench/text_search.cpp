// Benchmarks of the text searches: BSTRing and FSTring of a short text in a
// text of 4,000 characters, run through the builtin dispatch on the text
// stack (texts pushed, searched and popped each call), and the bare search.
// The searched text is random upper-case letters; the short text occurs only
// near the start (the backward search walks almost the whole text), or not
// at all.

#include "kernel/builtins/builtins.h"
#include "kernel/builtins/text_search_builtins.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int TEXT_LEN = 4000;

struct search_state {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::string text;
    std::string word;
    explicit search_state(bool present)
    {
        zstate = state.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        std::mt19937 random(4000);
        for (int i = 0; i < TEXT_LEN; ++i)
            text += static_cast<char>('A' + random() % 26);
        word = "QZXJKWV";
        if (present)
            text.replace(10, word.size(), word);
    }
    ~search_state() { zstate = nullptr; }
};

void run_builtin(benchmark::State& st, int number, bool present)
{
    search_state s(present);
    for (auto _ : st) {
        zstate->value_top = 0;
        zstate->text_top = 0;
        textstack_push(s.word.data(), static_cast<int>(s.word.size()));
        textstack_push(s.text.data(), static_cast<int>(s.text.size()));
        builtin_dispatch(number);
        benchmark::ClobberMemory();
    }
    const float want = present ? 11.0f : 0.0f;
    if (zstate->value_top != 1 || zstate->value_stack[1] != want)
        st.SkipWithError("wrong position");
}

void BM_BstringNearStart(benchmark::State& st) { run_builtin(st, 38, true); }
void BM_BstringAbsent(benchmark::State& st) { run_builtin(st, 38, false); }
void BM_FstringAbsent(benchmark::State& st) { run_builtin(st, 106, false); }

void BM_TextFindBackward(benchmark::State& st)
{
    search_state s(true);
    for (auto _ : st) {
        int p = text_find(s.word.data(), static_cast<int>(s.word.size()), s.text.data(),
                          static_cast<int>(s.text.size()), true);
        benchmark::DoNotOptimize(p);
    }
}

}  // namespace

BENCHMARK(BM_BstringNearStart);
BENCHMARK(BM_BstringAbsent);
BENCHMARK(BM_FstringAbsent);
BENCHMARK(BM_TextFindBackward);
BENCHMARK_MAIN();
