// Benchmarks of the phrase dictionary: reading a dictionary file of 50,000
// phrases, and run-time translations of the top text, half of them hits.

#include "kernel/runtime/phrase_dict.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A phrase_holder comes first in each benchmark. It installs its own state record in the global
// zstate, writes a temporary dictionary file and stores the file's path in phrase_state, where
// phrase_dict_read expects to be pointed at it. The read benchmark times that call, while the
// translation benchmark makes it once before timing starts and then pushes and translates one text
// per iteration.
constexpr int PHRASES = 50000;

struct phrase_holder {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::string path;
    phrase_holder()
    {
        zstate = state.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        char tmpl[] = "/tmp/kvd_phrase_bench_XXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        FILE* f = std::fopen(path.c_str(), "w");
        // The line number wraps to stay within 1 to 32767: entry 32766 gets 32767 and entry 32767
        // gets 1 again.
        for (int i = 0; i < PHRASES; i++)
            std::fprintf(f, "--- (MAIN%d.CMD,%d)\nPhrase number %d of the menu\nSatz Nummer %d des Menus\n", i % 50,
                         i % 32767 + 1, i, i);
        std::fclose(f);
        phrase_state_reset();
        std::memset(phrase_state.dict_name, 0, PHRASE_NAME_LEN);
        // The copy leaves out the string's terminator; the zeros written just before supply it, as
        // long as the path is shorter than the field.
        std::memcpy(phrase_state.dict_name, path.data(), path.size());
    }
    ~phrase_holder()
    {
        zphrasedict* d = phrase_main_dict();
        phrase_dict_free(&d);
        phrase_state_reset();
        std::remove(path.c_str());
        // The record is destroyed only after this body ends, so the global pointer is cleared
        // while it is still valid.
        zstate = nullptr;
    }
};

void BM_PhraseDictRead50000(benchmark::State& st)
{
    phrase_holder h;
    for (auto _ : st) {
        phrase_dict_read(false);
        benchmark::DoNotOptimize(phrase_main_dict());
    }
}
BENCHMARK(BM_PhraseDictRead50000)->Unit(benchmark::kMillisecond);

void BM_PhraseTranslateTopText(benchmark::State& st)
{
    phrase_holder h;
    phrase_dict_read(false);
    phrase_state.translate = 1;
    std::strcpy(zstate->levels[1].source_name, "MAIN7.CMD");
    zstate->depth = 1;
    // Half of the texts are in the dictionary, half are not.
    std::string texts[64];
    // The largest even index gives 62 * 701 = 43462, below PHRASES, so every even text names a
    // phrase that was written.
    for (int i = 0; i < 64; i++)
        texts[i] = (i % 2 == 0 ? "Phrase number " : "Missing phrase ") + std::to_string(i * 701) + " of the menu";
    int i = 0;
    for (auto _ : st) {
        // Emptying the stack makes each push start from the same place instead of piling up over
        // the iterations.
        zstate->text_top = 0;
        const std::string& t = texts[i++ & 63];
        textstack_push(t.data(), static_cast<int>(t.size()));
        phrase_translate_top_text();
        benchmark::DoNotOptimize(zstate->text_bounds[2]);
    }
    zstate->depth = 0;
}
BENCHMARK(BM_PhraseTranslateTopText);

}  // namespace

BENCHMARK_MAIN();
