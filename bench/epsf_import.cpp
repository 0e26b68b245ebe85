// The PostScript import over a large file of our own EPS export: 500,000
// stroked paths in 200 colours and 5,000 texts (about 50 MB), read from the
// open to the close with every item pulled and held (time, file MB per second,
// the items' own memory and how much the resident size grew beyond them).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/exchange/epsf_export.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/exchange/epsf_smooth.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Times the PostScript import on a file that the export writer produces first. The file is written
// on the first entry to the benchmark, and its path and byte count then serve every iteration. An
// iteration opens the file, pulls items until null and closes it; sizing and freeing the items
// happen with the timer paused. Both the writer and the reader are driven through calls that take
// no handle, so each file has to be carried from open to close in order.
constexpr int PATHS = 500000;
constexpr int TEXTS = 5000;
constexpr int COLOURS = 200;
const char* const FILE_NAME = "/tmp/kvd_bench_import.eps";

// Starts a group that the caller must close with item_new_end. Class and stroke are narrowed to 16
// bits, which the classes used here, 1000 to 1200, fit.
zitem* section_new(int cls, int stroke, float width)
{
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    s->name[0] = 'S';
    s->sclass = static_cast<int16_t>(cls);
    s->stroke = static_cast<int16_t>(stroke);
    s->stroke_width = width;
    return it;
}

// Writes the drawing once through the export writer; gives its size in bytes.
long file_make(zdoc_tag* doc)
{
    types_group_define(doc);
    // The four components wrap at 100: colour 15 gets 15, 5, 95 and 35. Colours c and c + 100
    // share the same values and differ in number alone.
    for (int c = 1; c <= COLOURS; ++c)
        colour_define(doc, c, static_cast<float>(c % 100), static_cast<float>((c * 7) % 100),
                      static_cast<float>((c * 13) % 100), static_cast<float>((c * 29) % 100), "");
    zcolourentry* colours = colour_list_read(doc);
    char title[EPSF_TITLE_LEN + 1];
    epsf_out_pens_reset();
    epsf_out_open(FILE_NAME, 3, title, nullptr);
    epsf_out_header(nullptr, colours, title, zsize_tag{0, 2000, 0, 2000}, 3);
    std::vector<const zcolourentry*> by_number;
    // Indexes the linked list so that the path loop can pick a colour without walking it. The
    // pointers are borrowed from colours, which must live until the last path is written.
    for (const zcolourentry* c = colours; c != nullptr; c = c->link)
        by_number.push_back(c);
    for (int i = 0; i < PATHS; ++i) {
        // Path 1234 starts at x = 468, y = 4. The last column and row reach 1999.5 and 1999,
        // inside the 2000 by 2000 extent given to the header.
        const float x = static_cast<float>(i % 1000) * 2.0f, y = static_cast<float>(i / 1000) * 4.0f;
        epsf_out_put_item(doc, nullptr, section_new(1001 + i % COLOURS, 1, 0.25f));
        // The guard keeps the modulo below from dividing by zero when the colour list is empty.
        if (!by_number.empty())
            epsf_out_colour_set(by_number[static_cast<size_t>(i) % by_number.size()]);
        // Three lines joined end to end; the path stays open, ending at x + 0.25, y + 1.
        epsf_out_put_item(doc, nullptr, bench_line_new(x, y, x + 1.5f, y + 0.5f, 1));
        epsf_out_put_item(doc, nullptr, bench_line_new(x + 1.5f, y + 0.5f, x + 1.0f, y + 3.0f, 1));
        epsf_out_put_item(doc, nullptr, bench_line_new(x + 1.0f, y + 3.0f, x + 0.25f, y + 1.0f, 1));
        epsf_out_put_item(doc, nullptr, item_new_end());
    }
    char code[7] = "      ";
    for (int i = 0; i < TEXTS; ++i) {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->size = 3.0f;
        t->expansion = 1.0f;
        t->just = 6;
        // Text 123 lands at x = 460, y = 40; the highest row is at 1960.
        t->pos = {static_cast<float>(i % 100) * 20.0f, static_cast<float>(i / 100) * 40.0f};
        const std::string text = "Text " + std::to_string(i);
        textblk_new(text.data(), static_cast<int>(text.size()), &t->text);
        epsf_out_put_item(doc, nullptr, section_new(1000, 1, 0.0f));
        epsf_out_item(it, code);
        epsf_out_put_item(doc, nullptr, item_new_end());
    }
    epsf_out_run_flush();
    epsf_out_trailer(code);
    colour_list_free(&colours);
    struct stat st {};
    stat(FILE_NAME, &st);
    return static_cast<long>(st.st_size);
}

void BM_EpsImportLargeFile(benchmark::State& state)
{
    zdoc_tag* doc = bench_doc();
    // Static, so a repeated run of the benchmark reuses the file, and writing it falls outside the
    // timed loop.
    static long bytes = file_make(doc);
    size_t items = 0, item_bytes = 0;
    long grown_kb = 0;
    for (auto _ : state) {
        const long before = current_rss_kb();
        std::vector<zitem*> held;
        // Room for 1,500,000 pointers, taken after the first memory reading, so the pages the
        // vector touches count in the growth.
        held.reserve(3 * PATHS);
        char code[7] = "      ";
        epsf_in_open(FILE_NAME, nullptr, code);
        for (zitem* it = epsf_in_next(); it != nullptr; it = epsf_in_next())
            held.push_back(it);
        zitem* fonts = nullptr;
        zepsfcolour* colours = nullptr;
        epsf_in_close(&fonts, &colours, code);
        state.PauseTiming();
        // Read while the items are still held; after the frees below it would miss them.
        grown_kb = current_rss_kb() - before;
        items = held.size();
        item_bytes = 0;
        // By reference, so the free gets the address of the vector's own slot. The size depends on
        // the kind alone and leaves out anything of varying length that an item points to.
        for (zitem*& it : held) {
            item_bytes += static_cast<size_t>(item_record_size(it->kind));
            epsf_item_free(&it);
        }
        itemlist_free(&fonts);
        epsf_colours_free(&colours);
        if (code[0] != ' ')
            state.SkipWithError("the import failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["items"] = static_cast<double>(items);
    state.counters["items_MB"] = static_cast<double>(item_bytes) / 1e6;
    // Divided by 1024 from kilobytes, whereas items_MB is in units of 1e6 bytes; allow for this
    // when subtracting one from the other.
    state.counters["rss_growth_MB"] = static_cast<double>(grown_kb) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
}
BENCHMARK(BM_EpsImportLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
