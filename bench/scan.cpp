// Scan engine throughput: 500,000 items in 1,000 placed sections reached
// through three levels of 10 placements, walked without copies, with copies
// and with a window; and a processed scan over 100,000 lines.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"

namespace {

// Measures how fast items come out of plain and processed scans of documents built in memory. The
// first call of design() builds one Design, which installs the global zstate and creates a nested
// document and a flat one; the benchmarks share it for the rest of the process. The nested
// benchmarks go through walk(), which starts a scan, drains it and counts lines, while the
// processed scan drains the flat document in its own loop. The line count then feeds the reported
// throughput.
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

struct Design {
    std::unique_ptr<zstate_rec> state;
    std::vector<zdoc_tag*> docs;
    zdoc_tag* top = nullptr;
    zdoc_tag* flat = nullptr;

    zdoc_tag* doc(const char* name)
    {
        zdoc_tag* d = doc_new();
        std::strncpy(d->name, name, DOC_NAME_LEN - 1);
        d->open = 1;
        d->use_count = 1;
        d->root = section_node_new("");
        itemref_init(d, d->root, &d->pos);
        docs.push_back(d);
        return d;
    }
    static void line(zdoc_tag* d, zitemtree* sec, int n, float x, float y)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->line = static_cast<int16_t>(n);
        l->type = 1;
        l->pointage = 2;
        l->seg = {1, -1, {x, y}, {x + 1, y}, {0, 0}, 0};
        itemtree_insert_item(d, &it, sec);
    }
    static void place(zdoc_tag* d, int n, zdoc_tag* placed, float tx, float ty)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(n);
        std::memcpy(s->name, "P         ", 10);
        s->include = 1;
        std::strncpy(s->path, placed->name, sizeof s->path - 1);
        s->placement = identity;
        s->placement.tx = tx;
        s->placement.ty = ty;
        placed->use_count++;
        section_place_doc(it, d->root, placed);
        // The item only carries the placement into section_place_doc and is freed here, whereas
        // line() hands its item to the tree and does not free it.
        item_free(&it);
    }

    Design()
    {
        state.reset(new zstate_rec{});
        zstate = state.get();
        msgcode_clear();
        xform_identity_init();
        // Documents are built from the inside out because place() takes the document it refers to:
        // 500 lines in LEAF, 5,000 through MID, 50,000 through UPPER and 500,000 through TOP.
        zdoc_tag* leaf = doc("LEAF.KVD");
        for (int i = 0; i < 500; ++i) line(leaf, leaf->root, 100 + i, float(i % 25), float(i / 25));
        zdoc_tag* mid = doc("MID.KVD");
        // A leaf is 25 wide (24 plus a line of length 1), so a step of 30 keeps neighbours apart.
        for (int i = 0; i < 10; ++i) place(mid, 100 + i, leaf, 30.0f * i, 0);
        zdoc_tag* upper = doc("UPPER.KVD");
        for (int i = 0; i < 10; ++i) place(upper, 100 + i, mid, 0, 30.0f * i);
        top = doc("TOP.KVD");
        for (int i = 0; i < 10; ++i) place(top, 100 + i, upper, 400.0f * i, 0);
        flat = doc("FLAT.KVD");
        for (int i = 0; i < 100000; ++i) line(flat, flat->root, 1 + (i % 30000), float(i % 300), float(i / 300));
        current_doc_set(top);
    }
};

Design& design()
{
    // Never deleted, so zstate and the documents stay valid until the process ends.
    static Design* d = new Design();
    return *d;
}

long walk(zdoc_tag* doc, const zseldata* filter, int copies)
{
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, filter, 0, identity, copies, &s);
    long n = 0;
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TLINE) ++n;
        // With copies every item is the caller's to free; without them the lines still belong to
        // the document, and just the TNULL and TSECTION items are freed.
        if (copies || it->kind == TNULL || it->kind == TSECTION) item_free(&it);
    }
    return n;
}

void BM_ScanNested(benchmark::State& st)
{
    Design& d = design();
    long n = 0;
    // n is overwritten, not summed, since each pass counts the same lines; the total is iterations
    // times n.
    for (auto _ : st) n = walk(d.top, nullptr, 0);
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["items"] = double(n);
}
BENCHMARK(BM_ScanNested)->Unit(benchmark::kMillisecond);

void BM_ScanNestedCopies(benchmark::State& st)
{
    Design& d = design();
    long n = 0;
    for (auto _ : st) n = walk(d.top, nullptr, 1);
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["items"] = double(n);
}
BENCHMARK(BM_ScanNestedCopies)->Unit(benchmark::kMillisecond);

void BM_ScanNestedWindow(benchmark::State& st)
{
    Design& d = design();
    zseldata f;
    filter_init(&f);
    f.windows = criterion_node_alloc();
    f.windows->key = CK_WINDOW;
    // Placed lines reach 3,895 in x (3,600 + 270 + 25) and 289 in y (270 + 19), more than the
    // 2,000 and 150 given here.
    f.windows->v.box = {0, 2000, 0, 150};
    long n = 0;
    for (auto _ : st) n = walk(d.top, &f, 0);
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["items"] = double(n);
    filter_reset(&f);
}
BENCHMARK(BM_ScanNestedWindow)->Unit(benchmark::kMillisecond);

void BM_ProcessedScan100k(benchmark::State& st)
{
    Design& d = design();
    zitemref ref;
    itemref_init(d.flat, d.flat->root, &ref);
    long n = 0;
    for (auto _ : st) {
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, identity, nullptr, 0, &s);
        n = 0;
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            if (it->kind == TLINE) ++n;
            // Unlike walk(), this loop frees every item it receives.
            item_free(&it);
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["items"] = double(n);
}
BENCHMARK(BM_ProcessedScan100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
