// The first TrueType face lookup of a process, as the first text in a
// TrueType font meets it: finding the face by name among the installed
// fonts ("Arial", an alias of an installed face) and making a font of it.
// Each iteration of the first benchmark runs the lookup in a child process
// forked before any font was asked for, so it starts with nothing loaded;
// the second reads the installed faces again in this process (fontconfig's
// configuration already loaded); the third is a lookup once all is known.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "kernel/ruletypes/ttf_outline.h"
#include "platform/win/gdi.h"

namespace {

bool lookup(const char* name)
{
    LOGFONTA lf{};
    if (!ttf_face_find(name, &lf))
        return false;
    lf.lfHeight = -100;
    HFONT font = CreateFontIndirectA(&lf);
    bool ok = font != nullptr;
    DeleteObject(font);
    return ok;
}

void BM_FirstFaceLookup(benchmark::State& state)
{
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0)
            _exit(lookup("Arial") ? 0 : 1);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the lookup in the child process failed");
            break;
        }
    }
}
BENCHMARK(BM_FirstFaceLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FaceLookupAfterRescan(benchmark::State& state)
{
    for (auto _ : state) {
        gdi_font_rescan();
        benchmark::DoNotOptimize(lookup("Arial"));
    }
}
BENCHMARK(BM_FaceLookupAfterRescan)->Unit(benchmark::kMillisecond);

void BM_FaceLookupWarm(benchmark::State& state)
{
    lookup("Arial");
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup("Arial"));
}
BENCHMARK(BM_FaceLookupWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
