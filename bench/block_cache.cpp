// Block reads through the 51-slot cache: 100 MB of sequential and of random
// block reads from a 16 MB block file on disk (the file is larger than the
// cache, so nearly every read is a miss that goes to the file).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/core/zstate.h"

namespace {

// Times block_cache_get under two access patterns, reading one byte of each block it returns.
// Fixture sets up the kernel state, writes a temporary file and opens it for block reads. It must
// outlive the timed loop, which reaches the cached pages through the global zstate. Each benchmark
// makes its own Fixture, and so has its own state record and file.
constexpr int FILE_BLOCKS = 16384;
constexpr int READS = 100 * 1024;  // 100 MB of 1 KB blocks

struct Fixture {
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    std::string path;
    int code = 0;

    Fixture()
    {
        // The global only borrows the record; st owns it.
        zstate = st.get();
        block_files_reset();
        icode_store_hooks_install();
        builtin_hooks_install();
        exec_menu_hooks_install();
        icode_buf_reset();
        char tmpl[] = "/tmp/kvd_bench_blocksXXXXXX";
        int fd = mkstemp(tmpl);
        // Copied after mkstemp, which writes the real file name over the X's in tmpl.
        path = tmpl;
        std::vector<char> block(1024, 'x');
        for (int b = 0; b < FILE_BLOCKS; ++b)
            if (write(fd, block.data(), block.size()) != 1024)
                break;
        close(fd);
        filecode_open(path.c_str(), "", FOPEN_BLOCK, CFILEREAD, &code);
    }
    ~Fixture()
    {
        // Members are destroyed after this body, so the state record still exists while the file
        // code is released and the files are closed.
        filecode_release(code);
        filecode_close_all();
        std::remove(path.c_str());
        zstate = nullptr;
    }
};

void BM_SequentialBlockReads(benchmark::State& state)
{
    Fixture f;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < READS; ++i) {
            int slot = 0;
            // Block numbers start at 1: i = 16,383 reads block 16,384 and i = 16,384 wraps to
            // block 1. The reads make 6.25 passes over the file.
            block_cache_get(f.code, i % FILE_BLOCKS + 1, &slot);
            sum += zstate->icode_pages[slot].bytes[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    if (!msgcode_ok())
        state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(READS) * 1024);
}
BENCHMARK(BM_SequentialBlockReads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomBlockReads(benchmark::State& state)
{
    Fixture f;
    std::mt19937 rng(7);
    std::vector<int> blocks(READS);
    // Drawn before the loop, so the generator is not timed, and from a fixed seed, so each run
    // reads the same blocks. With 51 of 16,384 blocks held, about 0.3% of the reads can be hits.
    for (int& b : blocks)
        b = static_cast<int>(rng() % FILE_BLOCKS) + 1;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int b : blocks) {
            int slot = 0;
            block_cache_get(f.code, b, &slot);
            sum += zstate->icode_pages[slot].bytes[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    if (!msgcode_ok())
        state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(READS) * 1024);
}
BENCHMARK(BM_RandomBlockReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
