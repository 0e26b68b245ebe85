// Drawing services: the attribute test of a filter with five criteria over a
// million items (lines of user rule types among them), a pick among 500,000
// lines, and the sort of a reference set of 10,000 nodes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/model/item_attrs.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/core/zstate.h"

namespace {

// Sets up a small kernel by hand and times three drawing services on generated items. World holds
// the state that kernel calls reach through globals: the state record, the current document and
// the current view. Each benchmark makes its own World first and fills it through line and
// add_sections, and the destructor takes the globals down again, so only one World may exist at a
// time. Random numbers come from fixed seeds, which gives every run the same sequence.
struct World {
    std::unique_ptr<zstate_rec> state;
    zdoc_tag* doc = nullptr;
    zview_tag view{};

    World()
    {
        state.reset(new zstate_rec{});
        // The global is set before any kernel call below, and the destructor clears it last, so
        // that setup and teardown both run with a state record in place.
        zstate = state.get();
        msgcode_clear();
        xform_identity_init();
        rule_type_class_init();
        filter_global_reset();
        doc = doc_new();
        std::strncpy(doc->name, "BENCH.KVD", DOC_NAME_LEN - 1);
        doc->open = 1;
        doc->use_count = 1;
        doc->root = section_node_new("");
        itemref_init(doc, doc->root, &doc->pos);
        current_doc_set(doc);
        bench_view_at_root(doc, &view);
    }
    ~World()
    {
        // The globals are let go before the view and the document they point to are released. The
        // record behind zstate goes after this body, with the unique_ptr.
        current_view_set(nullptr);
        current_doc_set(nullptr);
        view_reset(&view);
        doc_free(doc);
        zstate = nullptr;
    }
};

zitem* line(int n, float x, float y, float dx, float dy, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zlineitem* l = item_as_line(it);
    l->line = static_cast<int16_t>(n);
    l->type = type;
    l->pointage = 2;
    // The segment carries its length as a stored value, so it has to be worked out here to agree
    // with the two ends: a step of (3,4) stores 5.
    float len = std::sqrt(dx * dx + dy * dy);
    l->seg = {len, -1, {x, y}, {x + dx, y + dy}, {0, 0}, 0};
    return it;
}

// Sections S0, S1 ... at lines 100, 101 ... of the root.
std::vector<zitemtree*> add_sections(World& w, int count)
{
    std::vector<zitemtree*> out;
    for (int s = 0; s < count; ++s) {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(100 + s);
        char name[11];
        // Names are ten characters padded with blanks, without a closing zero: section 7 is "S7"
        // and eight blanks. The eleventh byte only takes the zero from snprintf and is not copied.
        std::snprintf(name, sizeof name, "S%-9d", s);
        std::memcpy(item_as_section(sec)->name, name, 10);
        // The insert returns the tree node of the new section, which callers need as the parent
        // for their lines.
        out.push_back(itemtree_insert_item(w.doc, &sec, w.doc->root));
    }
    return out;
}

zcriterion* range(int32_t key, float lo, float hi, bool integer)
{
    zcriterion* c = criterion_node_alloc();
    c->key = key;
    c->next = nullptr;
    c->next_range = nullptr;
    // The bounds share storage choices by type, so the flag must suit the key: whole-number keys
    // fill the 16-bit pair, measures the float pair.
    if (integer) {
        c->v.i.lo = static_cast<int16_t>(lo);
        c->v.i.hi = static_cast<int16_t>(hi);
    } else {
        c->v.r.lo = lo;
        c->v.r.hi = hi;
    }
    return c;
}

void BM_item_filter_match_scan(benchmark::State& st)
{
    World w;
    std::vector<zitem*> items;
    std::mt19937 rng(3);
    for (int i = 0; i < 1000000; ++i) {
        // Every third item gets a user code: i = 42 gives 41 + 3 = 44, while i = 43 gives 1 + 13 =
        // 14. As 39 is a multiple of 3, the codes used are 41, 44 and so on up to 77.
        int16_t type = static_cast<int16_t>(i % 3 == 0 ? 41 + i % 39 : 1 + i % 30);
        items.push_back(line(100, float(rng() % 1000), float(rng() % 1000), float(1 + rng() % 50), 0, type));
    }
    // Every user code has a table entry; some are burned with a slot.
    for (int16_t code = 41; code <= 79; ++code) {
        zruletype* e = ruletype_entry_new();
        e->code = code;
        e->kind = RTK_PLAIN;
        e->gentp = static_cast<int16_t>(1 + code % 5);
        // Odd codes get 1 and even codes 0, so both cases turn up among the user types.
        e->burn_type = code % 2;
        e->slot = 1.2f;
        e->next = w.doc->ruletypes;
        w.doc->ruletypes = e;
    }
    zseldata f;
    filter_init(&f);
    // Wide ranges on purpose of load: the items have types 1 to 77, lengths 1 to 50 and pointage
    // 2, so the type, length and pointage criteria reject none of them.
    zcriterion* list[] = {range(CK_TYPE, 1, 79, true), range(CK_GENTYPE, 1, 99, true),
                          range(CK_LENGTH, 0, 60, false), range(CK_POINTAGE, 1, 3, false),
                          range(CK_SLOTWIDTH, 0, 5, false)};
    // Pushing at the front from the last to the first leaves the chain in the order of the array,
    // with the type criterion at its head.
    for (int i = 4; i >= 0; --i) {
        list[i]->next = f.criteria;
        f.criteria = list[i];
    }
    zscandata* scan = scan_alloc();
    // The matcher gets no document of its own; the scan record brings it, and with it the rule
    // type table.
    scan->doc = w.doc;
    size_t k = 0;
    int64_t met = 0;
    for (auto _ : st) {
        met += item_filter_match_scan(&f, scan, items[k]);
        // One item per iteration, starting over after the last, so the reported time is for a
        // single test.
        if (++k == items.size()) k = 0;
    }
    benchmark::DoNotOptimize(met);
    st.SetItemsProcessed(st.iterations());
    scan_release(&scan);
    filter_reset(&f);
    // These lines were never inserted into the document, so freeing the World would not reach
    // them.
    for (zitem*& it : items) item_free(&it);
}
BENCHMARK(BM_item_filter_match_scan);

void BM_pick_point_in_view(benchmark::State& st)
{
    World w;
    // 100 sections of 5,000 lines each on a 1,000 x 500 grid.
    int n = 0;
    for (zitemtree* node : add_sections(w, 100)) {
        for (int i = 0; i < 5000; ++i, ++n) {
            zitem* it = line(i + 1, float(n % 1000), float(n / 1000), 0.8f, 0.3f, 1);
            itemtree_insert_item(w.doc, &it, node);
        }
    }
    std::mt19937 rng(5);
    zpickresult pick{};
    zseldata f;
    filter_init(&f);
    for (auto _ : st) {
        // A random cell of the grid, at a point 0.05 above the middle of its line, so there is
        // always a line close to the pick.
        zcoord_tag c{float(rng() % 1000) + 0.4f, float(rng() % 500) + 0.2f};
        pickresult_init(&pick);
        pick_point_in_view(&w.view.cur, f, c, true, true, 0, 0.5f, &pick);
        benchmark::DoNotOptimize(pick.point);
        pickresult_free(&pick);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_pick_point_in_view)->Unit(benchmark::kMicrosecond);

void BM_itemref_set_sort(benchmark::State& st)
{
    World w;
    std::vector<zitemtree*> sections = add_sections(w, 200);
    std::mt19937 rng(9);
    for (auto _ : st) {
        // The set is made anew with the clock stopped, since a set already sorted by the pass
        // before would be a different task.
        st.PauseTiming();
        zrefholder h{1, nullptr};
        for (int i = 0; i < 10000; ++i) {
            zitemref ref;
            itemref_init(w.doc, sections[rng() % sections.size()], &ref);
            // Line numbers 100 to 399 in 200 random sections, pushed at the front, so the sort
            // gets sections in mixed order and may meet the same place twice.
            zrefset* node = itemref_node_new_line(&ref, static_cast<int16_t>(100 + i % 300));
            node->next = h.set;
            h.set = node;
        }
        st.ResumeTiming();
        itemref_set_sort(&h);
        st.PauseTiming();
        itemref_set_free(&h.set);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_itemref_set_sort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
