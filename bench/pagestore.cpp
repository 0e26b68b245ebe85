// Older workspaces in page stores: a design of 5,000 items (lines with and
// without bridges, arcs and texts in ten sections) saved into a store of
// 1,200 pages and read back, both through a stream in memory; and the page
// cache's linear search of its ten entries, against the page reads and writes
// that one save makes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/runtime/block_file.h"
#include "kernel/files/pagestore.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"

namespace {

// The stream in memory the store is written to and read from.
std::vector<uint8_t> g_bytes;
int64_t g_at = 0;
int64_t g_transfers = 0;

int32_t mem_read(int32_t, int32_t, void* buffer, int32_t count)
{
    ++g_transfers;
    int64_t avail = static_cast<int64_t>(g_bytes.size()) - g_at;
    int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(avail, count)));
    if (n > 0)
        std::memcpy(buffer, g_bytes.data() + g_at, static_cast<size_t>(n));
    g_at += n;
    return n;
}

int32_t mem_write(int32_t, int32_t, const void* buffer, int32_t count)
{
    ++g_transfers;
    if (g_bytes.size() < static_cast<size_t>(g_at + count))
        g_bytes.resize(static_cast<size_t>(g_at + count));
    std::memcpy(g_bytes.data() + g_at, buffer, static_cast<size_t>(count));
    g_at += count;
    return count;
}

int32_t mem_seek(int32_t, int32_t, int32_t offset, int32_t)
{
    g_at = offset;
    return 0;
}

const zblockio g_io{&mem_read, &mem_write, &mem_seek};

struct Kernel {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::unique_ptr<zdispfmt_rec> fmt{new zdispfmt_rec{}};
    Kernel()
    {
        zstate = state.get();
        zdispfmt = fmt.get();
        zdispfmt->metric_format = 'D';
        zdispfmt->metric_decimals = 2;
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        zstate->depth = 1;   // no console lines
        xform_identity_init();
        rule_type_class_init();
        filter_global_reset();
    }
};

zdoc_tag* new_doc()
{
    zdoc_tag* d = doc_new();
    std::strcpy(d->name, "BENCH.KVD");
    d->open = 1;
    d->in_use = 1;
    d->use_count = 1;
    d->root = section_node_new("");
    itemref_init(d, d->root, &d->pos);
    return d;
}

void free_doc(zdoc_tag* d)
{
    itemtree_free(&d->root);
    doc_release_contents(d);
    delete d;
}

// 5,000 items: ten sections of 500, in each 400 lines (every fourth with
// three bridges), 50 arcs and 50 texts.
zdoc_tag* design()
{
    zdoc_tag* d = new_doc();
    zbridgework work;
    std::memset(&work, 0, sizeof work);
    work.kind = 1;
    work.count = 3;
    work.width = 0.5f;
    for (int s = 0; s < 10; ++s) {
        zitem* si = item_new_section();
        zsectitem* sect = item_as_section(si);
        sect->line = static_cast<int16_t>(100 * (s + 1));
        char name[11];
        std::snprintf(name, sizeof name, "S%-9d", s);
        std::memcpy(sect->name, name, 10);
        zitemtree* node = itemtree_insert_item(d, &si, d->root);
        for (int i = 0; i < 500; ++i) {
            zitem* it = nullptr;
            float x = static_cast<float>(i), y = static_cast<float>(s * 10);
            if (i < 400) {
                item_new(&it, TLINE);
                zlineitem* l = item_as_line(it);
                l->type = 1;
                l->pointage = 2;
                l->seg = {5.0f, -1.0f, {x, y}, {x + 3, y + 4}, {0, 0}, 0};
                if (i % 4 == 0)
                    item_bridge_pattern_set(&work, it);
            } else if (i < 450) {
                item_new(&it, TLINE);
                zlineitem* l = item_as_line(it);
                l->type = 1;
                l->seg = {3.1415927f, 2.0f, {x + 2, y}, {x - 2, y}, {x, y}, 1.5707964f};
            } else {
                item_new(&it, TPLOTTEXT);
                zplottext* t = item_as_text(it);
                t->size = 2.5f;
                t->just = 6;
                t->pos = {x, y};
                t->expansion = 1.0f;
                textblk_new("Bench text", 10, &t->text);
            }
            it->line = static_cast<int16_t>(i + 1);
            itemtree_insert_item(d, &it, node);
        }
    }
    return d;
}

void BM_PageStoreSave5000(benchmark::State& state)
{
    Kernel k;
    zdoc_tag* d = design();
    int64_t searches = page_cache_searches();
    for (auto _ : state) {
        g_bytes.clear();
        g_at = 0;
        oldws_save(d, PS_SIZE_MAX, &g_io);
        if (!msgcode_ok()) {
            std::string c(zstate->msgcode.data(), 6);
            state.SkipWithError(("save failed: " + c).c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(g_bytes.size());
    state.counters["cache_searches"] = static_cast<double>(page_cache_searches() - searches) /
                                       static_cast<double>(state.iterations());
    free_doc(d);
    pagestore_init();
}
BENCHMARK(BM_PageStoreSave5000)->Unit(benchmark::kMillisecond);

void BM_PageStoreRead5000(benchmark::State& state)
{
    Kernel k;
    zdoc_tag* d = design();
    g_bytes.clear();
    g_at = 0;
    oldws_save(d, PS_SIZE_MAX, &g_io);
    free_doc(d);
    for (auto _ : state) {
        zdoc_tag* back = new_doc();
        int16_t size = 0;
        g_at = 0;
        oldws_open(nullptr, &g_io, &size);
        oldws_read_begin();
        oldws_read_design(back);
        oldws_read_variables(back);
        oldws_close();
        if (!msgcode_ok())
            state.SkipWithError("read failed");
        state.PauseTiming();
        free_doc(back);
        state.ResumeTiming();
    }
    pagestore_init();
}
BENCHMARK(BM_PageStoreRead5000)->Unit(benchmark::kMillisecond);

// One search of the ten-entry cache that runs to its end; times the
// searches of one save (its counter) give the search's share of a save.
void BM_PageCacheHit(benchmark::State& state)
{
    Kernel k;
    pagestore_init();
    recstore_get()->io = &g_io;
    page_cache_make();
    zpspage page{};
    for (int p = 1; p <= PS_CACHE_PAGES; ++p) {
        page.fill(static_cast<uint8_t>(p));
        page_write(p, page);
    }
    int p = 0;
    for (auto _ : state) {
        // The least recently used entry is always the one asked for: the
        // search runs through the whole list every time.
        page_read(p % PS_CACHE_PAGES + 1, page);
        benchmark::DoNotOptimize(page);
        ++p;
    }
    pagestore_close();
    pagestore_init();
}
BENCHMARK(BM_PageCacheHit);

}  // namespace

BENCHMARK_MAIN();
