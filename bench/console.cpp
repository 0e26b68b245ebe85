// Console output speed: bytes appended one by one to the console line and
// written out to a file through the I/O library.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "kernel/runtime/console.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

static void BM_ConsoleWriteCharToFile(benchmark::State& state)
{
    kernel_start_once();
    char path[] = "/tmp/kvd_bench_consoleXXXXXX";
    int fd = mkstemp(path);
    // Only the unique name is wanted; the I/O library is given the path and opens the file itself.
    if (fd >= 0)
        close(fd);
    iostat* ch = nullptr;
    newiostat(&ch);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice(path, 1, ch, status);
    openio(0, 1, 1, 0, ch, status);
    zstate->console.channel = ch;
    zstate->console.active = 1;
    const int64_t n = state.range(0);
    for (auto _ : state) {
        // The last byte of each hundred is an end of line after 99 letters, so the 10,000,000
        // bytes make 100,000 lines.
        for (int64_t i = 0; i < n; ++i)
            console_write_char(static_cast<uint8_t>(i % 100 == 99 ? CONSOLE_EOL : 'a' + i % 26));
        console_flush_line();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The console lets go of the channel before it is closed and freed, so that zstate is not left
    // pointing at released memory.
    zstate->console.channel = nullptr;
    zstate->console.active = 0;
    closeio(ch, status);
    deliostat(&ch);
    std::remove(path);
}
BENCHMARK(BM_ConsoleWriteCharToFile)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
