// Workspace save and open of a design of 1,000,000 items (100 sections of
// 10,000 lines) and 50,000 variables (50 records of 1,000 members), each
// timed on its own, and the sort of a variable index of 50,000 keys apart;
// also the open of a design of 100,000 texts in the default font, whose font
// file is not installed (every text falls back to the built-in font).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/files/open_file.h"
#include "kernel/files/restore.h"
#include "kernel/files/save.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr int SECTIONS = 100;
constexpr int LINES = 10000;
constexpr int RECORDS = 50;
constexpr int MEMBERS = 1000;

// Empty until setup_once has run, which makes it the "already set up" flag as well as the path.
std::string folder;

void setup_once()
{
    if (!folder.empty())
        return;
    kernel_start_once();
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/kvd_bench_wsioXXXXXX";
    folder = mkdtemp(tmpl);
    // The benchmarks name their files without a folder, so they rely on this change of directory.
    // Going on without it would write the designs wherever the program was started.
    if (chdir(folder.c_str()) != 0)
        std::abort();
    setenv("TEMP", folder.c_str(), 1);
}

// Makes an empty design with a nameless root section and leaves it as the current document. The
// caller owns it and must reset the current document before freeing it.
zdoc_tag* bench_doc_new(const char* name)
{
    zdoc_tag* d = doc_new();
    std::strncpy(d->name, name, DOC_NAME_LEN - 1);
    d->root = section_node_new("");
    d->open = 1;
    d->in_use = 1;
    d->use_count = 1;
    // Needs d->root, so it has to follow the creation of the root section.
    itemref_init(d, d->root, &d->pos);
    current_doc_set(d);
    return d;
}

// A section named letter + number at line 100 + number of the root.
zitemtree* bench_section_add(zdoc_tag* d, char letter, int number)
{
    zitem* si = item_new_section();
    zsectitem* sect = item_as_section(si);
    char n[12];
    std::snprintf(n, sizeof n, "%c%d", letter, number);
    std::memset(sect->name, ' ', section_name_len);
    std::memcpy(sect->name, n, std::strlen(n));
    sect->line = static_cast<int16_t>(100 + number);
    sect->placement = {0, 0, 1, 0, 0, 1};
    zitemtree* node = itemtree_insert_item(d, &si, d->root);
    if (node->header != nullptr)
        node->header->parent = d->root;
    return node;
}

// Opens the file into a fresh document once per iteration; only the open is timed.
void open_repeatedly(benchmark::State& state, const char* file)
{
    for (auto _ : state) {
        zdoc_tag* d = doc_new();
        current_doc_set(d);
        char message[RESTORE_MESSAGE_LEN];
        int status = 0;
        // The request only points to message and status, so both locals must live until
        // file_open_by_name returns.
        zrestorereq req;
        req.message = message;
        req.status = &status;
        file_open_by_name(d, file, req);
        // An open counts as failed when a message code is set or when no root was built, since a
        // document without a root would otherwise be timed as a success.
        if (!msgcode_ok() || d->root == nullptr) {
            // The message code is a fixed-length field, so its length is passed explicitly.
            // SkipWithError does not leave the loop itself, hence the break.
            state.SkipWithError(("open failed: " + std::string(zstate->msgcode.data(), MSGCODE_LEN)).c_str());
            break;
        }
        // Freeing a large design takes noticeable time and is kept out of the measurement. The
        // current document is reset first so that it does not point to freed memory.
        state.PauseTiming();
        current_doc_set(nullptr);
        doc_free(d);
        state.ResumeTiming();
    }
}

// Builds the large design in memory and leaves it current. The sections are stacked in y, each one
// filling 100 rows of 100 unit-long lines, so no two lines coincide.
zdoc_tag* big_design(const char* name)
{
    zdoc_tag* d = bench_doc_new(name);
    for (int s = 0; s < SECTIONS; ++s) {
        zitemtree* node = bench_section_add(d, 'S', s);
        for (int i = 0; i < LINES; ++i) {
            zitem* it = nullptr;
            item_new(&it, TLINE);
            // Numbers run 1, 4, 7 and so on up to 1 + 3 * 9999 = 29998, which still fits in 16
            // bits. More than 10,922 lines in a section would overflow.
            it->line = static_cast<int16_t>(1 + 3 * i);
            it->type = static_cast<int16_t>(1 + i % 3);
            it->pointage = 2;
            zgeomline_tag& g = item_as_line(it)->seg;
            // Item 250 of section 3 starts at x = 50, y = 302.
            float x = static_cast<float>(i % 100), y = static_cast<float>(s * 100 + i / 100);
            g.start = {x, y};
            g.end = {x + 1.0f, y};
            g.radius = -1.0f;
            // Has to agree with the end points, which lie exactly one unit apart in x.
            g.length = 1.0f;
            itemtree_insert_item(d, &it, node);
        }
    }
    for (int r = 0; r < RECORDS; ++r) {
        char rec[16];
        std::snprintf(rec, sizeof rec, "R%d.", r);
        // The record name, ending in a dot as in "R0.", is defined before its members "R0.V0"
        // onwards are set.
        var_define(d, rec);
        for (int m = 0; m < MEMBERS; ++m) {
            char v[24];
            std::snprintf(v, sizeof v, "R%d.V%d", r, m);
            var_set_real(d, v, static_cast<float>(m));
        }
    }
    // Drops any code left over from building, so that a later msgcode_ok reflects the save alone.
    msgcode_clear();
    return d;
}

void BM_WorkspaceSave(benchmark::State& state)
{
    setup_once();
    zdoc_tag* d = big_design("BIG.KVD");
    for (auto _ : state) {
        // Options are reset before the save so that settings left by earlier work cannot influence
        // it.
        zstate->zoptset.reset();
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        if (!msgcode_ok())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * LINES);
    current_doc_set(nullptr);
    doc_free(d);
}
BENCHMARK(BM_WorkspaceSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WorkspaceOpen(benchmark::State& state)
{
    setup_once();
    // In a full run the save benchmark has already left this file in the shared folder. When a
    // filter selects only this benchmark, the file is made here, outside the timed loop.
    if (access("BIG.KVD", R_OK) != 0) {
        zdoc_tag* d = big_design("BIG.KVD");
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        current_doc_set(nullptr);
        doc_free(d);
    }
    // The process's peak so far is the making and saving of the design, or
    // an earlier benchmark's; the open's own peak is counted from here.
    const long before = peak_rss_kb();
    // When the restart fails, the peak still includes the making of the design, so the counter for
    // the open alone is left out.
    const bool restarted = peak_rss_restart();
    open_repeatedly(state, "BIG.KVD");
    state.SetItemsProcessed(state.iterations() * SECTIONS * LINES);
    // What opening holds at its peak, and what is left once the design is freed.
    if (restarted)
        state.counters["open_peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(std::max(before, peak_rss_kb())) / 1024.0;
    state.counters["rss_after_free_MB"] = static_cast<double>(current_rss_kb()) / 1024.0;
}
BENCHMARK(BM_WorkspaceOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int TEXTS = 100000;

zdoc_tag* text_design(const char* name)
{
    zdoc_tag* d = bench_doc_new(name);
    int16_t code = 0;
    // Fetches the code of the current font once. All the texts share it, so opening the file meets
    // the same font 100,000 times.
    font_current_data(d, &code);
    constexpr int PER_SECTION = 10000;
    for (int s = 0; s < TEXTS / PER_SECTION; ++s) {
        zitemtree* node = bench_section_add(d, 'T', s);
        for (int i = 0; i < PER_SECTION; ++i) {
            zitem* it = nullptr;
            item_new(&it, TPLOTTEXT);
            zplottext* p = item_as_text(it);
            p->line = static_cast<int16_t>(1 + 3 * i);
            p->font = code;
            p->just = 6;
            p->size = 2.5f;
            p->pos = {static_cast<float>(i % 100), static_cast<float>(s * 100 + i / 100)};
            p->expansion = 1.0f;
            // The length is passed separately and must match the literal: "Glue flap 25" has 12
            // characters.
            textblk_new("Glue flap 25", 12, &p->text);
            // Measuring comes after font, size, expansion and text are filled in, and before the
            // item is handed to the tree.
            plottext_measure_font(nullptr, p);
            itemtree_insert_item(d, &it, node);
        }
    }
    msgcode_clear();
    return d;
}

void BM_WorkspaceOpenTexts(benchmark::State& state)
{
    setup_once();
    if (access("TEXTS.KVD", R_OK) != 0) {
        zdoc_tag* d = text_design("TEXTS.KVD");
        zstate->zoptset.reset();
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        // Without a saved file there is nothing to open, so the benchmark ends here instead of
        // reporting a misleading open error.
        if (!msgcode_ok()) {
            state.SkipWithError(("save failed: " + std::string(zstate->msgcode.data(), MSGCODE_LEN)).c_str());
            return;
        }
        current_doc_set(nullptr);
        doc_free(d);
    }
    open_repeatedly(state, "TEXTS.KVD");
    state.SetItemsProcessed(state.iterations() * TEXTS);
}
BENCHMARK(BM_WorkspaceOpenTexts)->Unit(benchmark::kMillisecond)->Iterations(2);

// The sort of an index of 50,000 keys given in descending order.
void BM_VarIndexSort(benchmark::State& state)
{
    setup_once();
    const int n = RECORDS * MEMBERS;
    for (auto _ : state) {
        // The list is rebuilt in each pass, because after one sort it would already be in order.
        // Building and freeing stay outside the timing.
        state.PauseTiming();
        zvarindex* head = nullptr;
        zvarindex* tail = nullptr;
        // Keys fall from 50000 to 1, while the third argument counts 1, 2, 3 onwards from the
        // tail. As i stays below 60000, the remainder changes nothing and the slot is simply i +
        // 1.
        for (int i = 0; i < n; ++i)
            varindex_append(n - i, &head, &tail, tail != nullptr ? tail->count + 1 : 1, static_cast<zvarslot>(1 + i % 60000));
        state.ResumeTiming();
        // The freeing loop starts from head, so it releases the whole list only if head still
        // leads it after the sort.
        varindex_sort(head);
        state.PauseTiming();
        while (head != nullptr) {
            // The link is read before the node is deleted, as it is gone afterwards.
            zvarindex* next = head->next;
            delete head;
            head = next;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VarIndexSort)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
