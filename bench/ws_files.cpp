// Workspace files: 100 MB written as a new block file through the workspace
// output and the 51-slot cache, then read back through the read cursor; and
// the record stream of a 1,000,000-item design encoded into a workspace file
// and decoded record by record. Bytes are those of the file written or read.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/files/block_access.h"
#include "kernel/files/record_stream.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "kernel/core/item.h"

namespace {

constexpr int64_t STREAM_BYTES = 100LL * 1024 * 1024;
constexpr int ITEMS = 1000000;

// Sets up the global kernel state and a temporary folder for one benchmark, and takes both down
// again. It writes to zstate and to the TEMP variable of the process, so only one may exist at a
// time. Each benchmark declares it first, so it is destroyed after the locals that depend on it.
struct Fixture {
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    std::string dir;

    Fixture()
    {
        // Comes first because later steps of the constructor work on the record through this
        // global.
        zstate = st.get();
        block_files_reset();
        icode_store_hooks_install();
        builtin_hooks_install();
        exec_menu_hooks_install();
        icode_buf_reset();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        level_zero_init(&zstate->levels[0]);
        wsfile_startup_reset();
        char tmpl[] = "/tmp/kvd_bench_wsXXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TEMP", dir.c_str(), 1);
    }
    ~Fixture()
    {
        // Files are closed while zstate is still set and before their folder is removed. The
        // record itself is freed only after this body ends, when the members are destroyed, so
        // zstate is cleared in time.
        filecode_close_all();
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
        zstate = nullptr;
    }

    // Starts a new workspace file and returns it ready for stream data or items. The steps depend
    // on their order: the output is directed to the file before the header is written, and the
    // part table follows the header. The caller finishes the file with wsfile_close.
    zwsfile* create(const std::string& p)
    {
        int file = 0;
        filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
        zwsfile* ws = wsfile_take();
        ws->file = static_cast<uint8_t>(file);
        ws->writing = true;
        ws->open = true;
        wsout_begin_file(file);
        wsheader_begin(0, WS_FORMAT_CURRENT);
        wsheader_write("BENCH.KVD", 0, WS_FORMAT_CURRENT, nullptr);
        const int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES,
                                 WSPART_IMAGES, WSPART_COMMANDS};
        int32_t table = 0;
        // The count must match the number of entries in kinds.
        part_table_write(kinds, 6, &table);
        wsfile_temp_files_open(ws);
        wsfile_begin(ws, nullptr);
        return ws;
    }
};

// Gives the length in bytes, or 0 when the file cannot be opened. Callers use it after
// wsfile_close, when the writer has finished with the file.
int64_t file_size(const std::string& p)
{
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr)
        return 0;
    std::fseek(f, 0, SEEK_END);
    int64_t n = std::ftell(f);
    std::fclose(f);
    return n;
}

// 100 MB as a byte stream into part 17 of a workspace file, then read back byte
// run by byte run through the cursor.
void BM_BlockFileWriteRead100MB(benchmark::State& state)
{
    Fixture f;
    // STREAM_BYTES is an exact multiple of this size: 25,600 chunks make up the 100 MB, so the
    // last write does not overshoot.
    std::vector<uint8_t> chunk(4096);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t>(i * 7);
    int64_t sum = 0;
    for (auto _ : state) {
        std::string p = f.dir + "/big.kvd";
        zwsfile* ws = f.create(p);
        // The test of the message code ends the writing at the first failure instead of pushing
        // the remaining chunks at a broken file.
        for (int64_t done = 0; done < STREAM_BYTES && msgcode_ok(); done += static_cast<int64_t>(chunk.size()))
            wsout_stream(chunk.data(), static_cast<int32_t>(chunk.size()));
        wsfile_close(&ws);
        zwsfile* rd = nullptr;
        wsfile_open(p.c_str(), false, nullptr, nullptr, &rd, 0);
        // rd starts as null, so a failed open shows here without looking at the message code.
        if (rd == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        int64_t blocks = file_size(p) / WS_BLOCK;
        // Reading starts at the second block, which is why b counts from 1.
        wscursor_seek(rd->file, WS_BLOCK);
        for (int64_t b = 1; b <= blocks && msgcode_ok(); ++b) {
            const uint8_t* page = wscursor_peek(WS_BLOCK);
            if (page == nullptr)
                break;
            // Takes one byte from each block, at an offset that moves with b: block 3 gives byte
            // 3. Summing them keeps the reads from being optimised away.
            sum += page[b % WS_BLOCK];
            wscursor_advance(WS_BLOCK);
        }
        wsfile_close(&rd);
        // Removes the file so that the next pass creates it afresh.
        std::remove(p.c_str());
    }
    benchmark::DoNotOptimize(sum);
    if (!msgcode_ok())
        state.SkipWithError("block I/O failed");
    // The factor 2 counts the payload once for writing and once for reading. Headers and tables
    // are not included.
    state.SetBytesProcessed(state.iterations() * STREAM_BYTES * 2);
}
BENCHMARK(BM_BlockFileWriteRead100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

// A design of lines, arcs and texts with settings that change now and then.
std::vector<zitem*> make_design()
{
    // The tree is kept as a flat list in writing order: a TSECTION item opens a section and a
    // TNULL item closes it, like brackets. With the root this makes 1,000,000 + 2 * 4000 + 2 =
    // 1,008,002 entries.
    std::vector<zitem*> items;
    auto section = [&](int line) {
        zitem* sect = nullptr;
        item_new(&sect, TSECTION);
        std::memset(item_as_section(sect)->name, ' ', section_name_len);
        sect->line = static_cast<int16_t>(line);
        items.push_back(sect);
    };
    auto close = [&]() {
        zitem* end = nullptr;
        item_new(&end, TNULL);
        items.push_back(end);
    };
    // Opens the root section, which the last close() after the loop ends. The two must stay
    // paired.
    section(0);
    // 4000 sections of 250 items each in the root.
    for (int i = 0; i < ITEMS; ++i) {
        if (i % 250 == 0)
            section(5 + 5 * (i / 250));
        zitem* it = nullptr;
        // Items 9, 19, 29 and so on are texts, which makes 100,000 texts against 900,000 lines and
        // arcs.
        if (i % 10 == 9) {
            item_new(&it, TPLOTTEXT);
            zplottext* t = item_as_text(it);
            t->size = 2.5f;
            t->expansion = 1.0f;
            t->pos = {static_cast<float>(i), 1.0f};
            textblk_new("LABEL TEXT", 10, &t->text);
        } else {
            item_new(&it, TLINE);
            zlineitem* l = item_as_line(it);
            float x = static_cast<float>(i % 1000);
            l->seg.start = {x, static_cast<float>(i / 1000)};
            l->seg.end = {x + 1.0f, static_cast<float>(i / 1000) + 0.5f};
            l->seg.radius = (i % 3 == 0) ? 1.0f : -1.0f;
            l->seg.centre = {x, 0.0f};
            l->seg.sweep = 0.5f;
            l->pointage = static_cast<int16_t>(2 + i % 50 / 49);
        }
        // Numbering restarts in each section and runs from 100 to 100 + 249 * 100 = 25000.
        it->line = static_cast<int16_t>(100 + (i % 250) * 100);
        // The comparison yields 0 or 1, so items 0, 100, 200 and so on get type 2 and the rest
        // type 1.
        it->type = static_cast<int16_t>(1 + (i % 100 == 0));
        items.push_back(it);
        if (i % 250 == 249)
            close();
    }
    close();
    return items;
}

// Frees the items but leaves the vector at its size, so its entries must not be used afterwards.
void free_design(std::vector<zitem*>& items)
{
    for (zitem*& it : items)
        item_free(&it);
}

void BM_RecordStreamEncode(benchmark::State& state)
{
    Fixture f;
    std::vector<zitem*> items = make_design();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::string p = f.dir + "/design.kvd";
        zwsfile* ws = f.create(p);
        // Items go out in list order, since the nesting of sections is expressed only by that
        // order. The same list serves all passes and is freed after the last one.
        for (zitem* it : items)
            item_write(nullptr, nullptr, it, ws);
        wsfile_close(&ws);
        // Adds the size of the finished file, so the rate covers headers and tables as well as the
        // records.
        bytes += file_size(p);
        std::remove(p.c_str());
    }
    if (!msgcode_ok())
        state.SkipWithError("write failed");
    free_design(items);
    state.SetBytesProcessed(bytes);
    state.counters["items"] = ITEMS;
}
BENCHMARK(BM_RecordStreamEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordStreamDecode(benchmark::State& state)
{
    Fixture f;
    std::vector<zitem*> items = make_design();
    std::string p = f.dir + "/design.kvd";
    zwsfile* ws = f.create(p);
    for (zitem* it : items)
        item_write(nullptr, nullptr, it, ws);
    wsfile_close(&ws);
    // The design is no longer needed once written, so decoding runs without it in memory.
    free_design(items);
    int64_t records = 0, bytes = 0;
    for (auto _ : state) {
        zwsfile* rd = nullptr;
        wsfile_open(p.c_str(), false, nullptr, nullptr, &rd, 0);
        if (rd == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        // Has to precede the loop, which looks at rd->rec.code before the first record_read.
        wsfile_begin(rd, nullptr);
        int32_t end = rd->parts.end[WSPART_STREAM];
        // Counts only the stream part, unlike the encoding benchmark, which counts the whole file.
        bytes += end - rd->parts.first[WSPART_STREAM];
        // Decoding ends on an error, on a record with code 0 or when the cursor reaches the end of
        // the stream part, whichever comes first.
        while (msgcode_ok() && rd->rec.code != 0 && wscursor()->pos < end) {
            record_read(rd);
            ++records;
        }
        wsfile_close(&rd);
    }
    benchmark::DoNotOptimize(records);
    if (!msgcode_ok())
        state.SkipWithError("read failed");
    state.SetBytesProcessed(bytes);
    // The total runs over all passes, so it is divided to give the records of one pass.
    state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordStreamDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
