// CFF2 layouts: a 20 MB file of 200 blocks and a main block of 2,000 calls,
// restored with the calls resolved (each block read once a restore), beside
// the same chains built by reopening and rescanning the file for every call,
// in the same run. Bytes per second are the file's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/readers/cff2_read.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int BLOCKS = 200;
constexpr int CALLS = 2000;
constexpr int LINES_PER_BLOCK = 2200;

// The first call writes the file and later calls only return its path. Both benchmarks therefore
// read the same file, and the work of generating it falls on whichever asks first, before its
// timed loop.
const std::string& die_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    // The process id keeps runs that go on at the same time from sharing a file.
    path = "/tmp/bench_cff2_" + std::to_string(getpid()) + ".cf2";
    std::string s = "$BOF\nV2\nMAIN\nUM\nLL,0,0\nUR,5000,5000\n";
    char buf[160];
    // Calls go round the blocks, so each block is called 10 times, on a grid of 50 columns and 40
    // rows. For example i = 53 calls BLOCK53 at 300,100 with an angle of 90.
    for (int i = 0; i < CALLS; ++i) {
        std::snprintf(buf, sizeof buf, "C,BLOCK%d,%d,%d,%d,1,1\n", i % BLOCKS, (i % 50) * 100, (i / 50) * 100,
                      (i % 4) * 90);
        s += buf;
    }
    s += "END\n";
    for (int b = 0; b < BLOCKS; ++b) {
        std::snprintf(buf, sizeof buf, "SUB,BLOCK%d\n", b);
        s += buf;
        // Each block gets 2,200 records, 440,000 in the whole file. The start moves by 0.013 a
        // record and the second and third fields cycle, so neighbouring records differ.
        for (int l = 0; l < LINES_PER_BLOCK; ++l) {
            std::snprintf(buf, sizeof buf, "L,%d,%d,0,%.3f,%.3f,%.3f,%.3f,0,0\n", 2 + l % 2, 1 + l % 3, l * 0.013,
                          b * 0.5, l * 0.013 + 0.5, b * 0.5 + 0.25);
            s += buf;
        }
        s += "END\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
    // The lambda needs no capture because path is static. It is registered after path was
    // constructed, so it runs before path is destroyed.
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

long file_size()
{
    std::FILE* f = std::fopen(die_path().c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// Shared first step of both benchmarks: reads the main block into a list of calls that are still
// unresolved. The caller frees or consumes the list.
zitem* main_calls(zdoc_tag* doc, zimpattrtable* table)
{
    zitem* items = nullptr;
    cff2_read_main(doc, nullptr, "", true, table, false, &items);
    return items;
}

void BM_Cff2LayoutBlocksOnce(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", die_path().c_str());
    size_t count = 0;
    for (auto _ : state) {
        msgcode_clear();
        // A new table for each restore, so that no entries carry over from the iteration before.
        auto table = std::make_unique<zimpattrtable>();
        zitem* items = main_calls(doc, table.get());
        // The returned list takes the place of the list of calls, so the old head must not be used
        // afterwards.
        items = cff2_resolve_calls(doc, items, nullptr, "", true, table.get());
        for (zitem* it = items; it != nullptr; it = it->link)
            ++count;
        itemlist_free(&items);
    }
    state.counters["items"] = static_cast<double>(count) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_size());
    doc_free(doc);
}
BENCHMARK(BM_Cff2LayoutBlocksOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every call opens the file again, reads the parameter file, searches the
// block from the header on and reads its records.
void BM_Cff2LayoutReopenPerCall(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", die_path().c_str());
    size_t count = 0;
    for (auto _ : state) {
        msgcode_clear();
        auto table = std::make_unique<zimpattrtable>();
        zitem* items = main_calls(doc, table.get());
        zitem* out = nullptr;
        zitem* tail = nullptr;
        // The calls are unlinked into a vector first, so that each can be freed at the end of its
        // turn without losing the rest.
        for (zitem* call : itemlist_unlink_to_vector(items)) {
            zcff2reader r{};
            cff2_open(doc->name, nullptr, &r);
            cff2_parfile_read("", &r);
            // Stays null when the block is not found, and the join below is then skipped.
            zitem* block = nullptr;
            if (cff2_find_sub(&r, item_as_section(call)->path))
                block = cff2_read_items(doc, &r, table.get());
            cff2_close(&r);
            // The reader is made anew for each call, so its aux list has to be freed each time
            // too.
            auxlist_free(&r.aux);
            // The placement belongs to the call, so it must be applied before the call is freed
            // below.
            itemlist_transform(&item_as_section(call)->placement, block);
            if (block != nullptr)
                itemlist_join_tail(block, &out, &tail);
            itemlist_free(&call);
        }
        for (zitem* it = out; it != nullptr; it = it->link)
            ++count;
        itemlist_free(&out);
    }
    state.counters["items"] = static_cast<double>(count) / static_cast<double>(state.iterations());
    // Counts the file once per restore, as the other benchmark does, although this one reads parts
    // of it many times. The two rates therefore compare whole restores.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_size());
    doc_free(doc);
}
// One iteration is enough to time: it makes 2,000 searches, and as the calls are spread evenly
// over the blocks, each passes about half the file on average.
BENCHMARK(BM_Cff2LayoutReopenPerCall)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
