// DXF reading against dxflib: one drawing of 300,000 LINEs over 500
// combinations of layer and colour, 3,000 blocks (the last holding an
// invalid INSERT, so that the block sweeps run to their end) placed by
// uniform INSERTs, read by dxf_read into designs and attribute entries, and
// parsed by dxflib's DL_Dxf into a creation adapter that counts what it gets,
// from the same file in the same run. Bytes per second are the file's.

#include <benchmark/benchmark.h>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Generates one large DXF drawing and times two readers over it. drawing_path builds the text in
// memory with put and line, writes it to a temporary file on the first call and returns the same
// path afterwards, so both benchmarks parse identical bytes. BM_DxfRead starts the kernel first
// and frees the items it received after each round, while BM_DxflibParse only counts callbacks.
// Both report against the same file size, which makes their rates comparable.
constexpr int LINES = 300000;
constexpr int LAYERS = 50;
constexpr int COLOURS = 10;
constexpr int BLOCKS = 3000;

// Appends one group, the code on one line and its value on the next: put(s, 8, "L1") adds 8 and
// then L1.
void put(std::string& s, int code, const std::string& v)
{
    s += std::to_string(code);
    s += '\n';
    s += v;
    s += '\n';
}

// Coordinates get four decimals. An int argument would land here too and print 7 as 7.0000, so
// colours and flags are passed as strings.
void put(std::string& s, int code, double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    put(s, code, std::string(buf));
}

void line(std::string& s, const std::string& layer, int colour, double x0, double y0, double x1, double y1)
{
    put(s, 0, "LINE");
    put(s, 8, layer);
    put(s, 62, std::to_string(colour));
    put(s, 10, x0);
    put(s, 20, y0);
    put(s, 30, 0.0);
    put(s, 11, x1);
    put(s, 21, y1);
    put(s, 31, 0.0);
}

// The drawing, written once into a temporary file.
const std::string& drawing_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    std::string s;
    put(s, 0, "SECTION");
    put(s, 2, "HEADER");
    put(s, 9, "$MEASUREMENT");
    put(s, 70, "1");
    put(s, 0, "ENDSEC");
    put(s, 0, "SECTION");
    put(s, 2, "TABLES");
    put(s, 0, "TABLE");
    put(s, 2, "LAYER");
    for (int i = 0; i < LAYERS; ++i) {
        put(s, 0, "LAYER");
        put(s, 2, "L" + std::to_string(i));
        put(s, 70, "0");
        put(s, 62, std::to_string(1 + i % 7));
        put(s, 6, "CONTINUOUS");
    }
    put(s, 0, "ENDTAB");
    put(s, 0, "ENDSEC");
    put(s, 0, "SECTION");
    put(s, 2, "BLOCKS");
    for (int b = 0; b < BLOCKS; ++b) {
        put(s, 0, "BLOCK");
        put(s, 8, "0");
        put(s, 2, "B" + std::to_string(b));
        put(s, 70, "0");
        put(s, 10, 0.0);
        put(s, 20, 0.0);
        put(s, 30, 0.0);
        // Colour 256 means BYLAYER in DXF, so these lines take the colour of L1, which the table
        // above sets to 1 + 1 % 7 = 2.
        for (int k = 0; k < 3; ++k)
            line(s, "L1", 256, k, 0, k + 1, 1);
        // Only B2999 gets this entity, which has a Y under code 20 but no X under code 10.
        if (b == BLOCKS - 1) {
            put(s, 0, "INSERT");   // without its insertion point
            put(s, 8, "0");
            put(s, 2, "B0");
            put(s, 20, 1.0);
        }
        put(s, 0, "ENDBLK");
        put(s, 8, "0");
    }
    put(s, 0, "ENDSEC");
    put(s, 0, "SECTION");
    put(s, 2, "ENTITIES");
    for (int b = 0; b < BLOCKS; ++b) {
        put(s, 0, "INSERT");
        put(s, 8, "0");
        put(s, 2, "B" + std::to_string(b));
        put(s, 10, static_cast<double>(b));
        put(s, 20, 0.0);
        put(s, 30, 0.0);
    }
    for (int i = 0; i < LINES; ++i) {
        // Cycles through the 500 pairs of layer and colour, 600 lines each: i = 1234 gives combo
        // 234, so layer L34 and colour 1 + 4 = 5.
        int combo = i % (LAYERS * COLOURS);
        line(s, "L" + std::to_string(combo % LAYERS), 1 + combo / LAYERS, i * 0.01, 0, i * 0.01, 5);
    }
    put(s, 0, "ENDSEC");
    put(s, 0, "EOF");
    char name[] = "/tmp/dxfbenchXXXXXX";
    // mkstemp replaces the X's in place, so name must be a writable array and holds the real path
    // afterwards.
    int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size()))
        std::abort();
    close(fd);
    path = name;
    // Registered after path was constructed, so at exit it runs before path is destroyed and can
    // still read it.
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

long file_size(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void BM_DxfRead(benchmark::State& state)
{
    kernel_start_once();
    const std::string& path = drawing_path();
    std::vector<zdxfdesign> designs(DXF_DESIGNS);
    int64_t items = 0;
    int attrs_n = 0;
    int count = 0;
    for (auto _ : state) {
        // Clears what the previous round left in the slots, as part of the timed work.
        for (zdxfdesign& d : designs)
            d = zdxfdesign{};
        int32_t n = 0;
        zitem *layers = nullptr, *attrs = nullptr, *fonts = nullptr;
        char code[6];
        float unit = 1.0f;
        dxf_read(path.c_str(), nullptr, "", designs.data(), &n, &layers, &attrs, &fonts, code, &unit);
        // code has no room for a terminator, hence memcmp over all six bytes; six blanks mean
        // success.
        if (std::memcmp(code, "      ", 6) != 0)
            state.SkipWithError("read failed");
        count = n;
        items = itemlist_count(designs[0].items);
        attrs_n = itemlist_count(attrs);
        // Freeing is untimed, and comes after the counts, which need the lists.
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            itemlist_free(&designs[static_cast<size_t>(i)].items);
        itemlist_free(&attrs);
        itemlist_free(&fonts);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file_size(path));
    state.counters["designs"] = count;
    state.counters["items"] = static_cast<double>(items);
    state.counters["attributes"] = attrs_n;
}
BENCHMARK(BM_DxfRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// dxflib calls back for each entity it reads, and the adapter base supplies empty bodies for the
// other callbacks, so little but parsing is timed.
struct counter : DL_CreationAdapter {
    long lines = 0;
    long inserts = 0;
    void addLine(const DL_LineData&) override { ++lines; }
    void addInsert(const DL_InsertData&) override { ++inserts; }
};

void BM_DxflibParse(benchmark::State& state)
{
    const std::string& path = drawing_path();
    long lines = 0;
    for (auto _ : state) {
        // New objects each round, so lines is the count of one pass. The file holds 300,000 +
        // 3,000 * 3 = 309,000 LINEs.
        counter c;
        DL_Dxf dxf;
        if (!dxf.in(path, &c))
            state.SkipWithError("dxflib failed");
        lines = c.lines;
    }
    state.SetBytesProcessed(state.iterations() * file_size(path));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_DxflibParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
