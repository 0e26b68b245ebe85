// Benchmarks of the item primitives over a list of 1,000,000 lines and arcs:
// transform, extent, box hit test, and copy and free.

#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

constexpr int list_size = 1000000;

// Every fourth item is a quarter arc, the others short lines on a grid. The
// list is laid out as a fresh design would be: while it is built the freed
// records of earlier benchmarks are merged back rather than handed out in
// LIFO order, so the figures measure the routines, not the allocation history.
zitem* make_list(int n)
{
    mallopt(M_MXFAST, 0);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
        zitem* it;
        if (i % 4 == 3) {
            zcoord_tag a{x + 1.0f, y}, b{x, y + 1.0f};
            it = item_new_line_xy(0, 0, 0, 0);
            arc_from_chord(&item_as_line(it)->seg, &a, &b, geom_half_pi);
        } else {
            it = item_new_line_xy(x, y, x + 0.7f, y + 0.3f);
        }
        itemlist_append_tail(it, &head, &tail);
    }
    mallopt(M_MXFAST, 128);  // the default again
    return head;
}

void set_rate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * list_size);
}

void BM_Transform(benchmark::State& state)
{
    xform_identity_init();
    zitem* list = make_list(list_size);
    ztransform_tag t;
    xform_rotation(0.001f, &t);
    t.tx = 0.5f;
    for (auto _ : state) {
        itemlist_transform(&t, list);
        benchmark::ClobberMemory();
    }
    set_rate(state);
    itemlist_free(&list);
}
BENCHMARK(BM_Transform)->Unit(benchmark::kMillisecond);

void BM_ListExtent(benchmark::State& state)
{
    zitem* list = make_list(list_size);
    for (auto _ : state) {
        zsize_tag box;
        itemlist_extent(list, &box);
        benchmark::DoNotOptimize(box);
    }
    set_rate(state);
    itemlist_free(&list);
}
BENCHMARK(BM_ListExtent)->Unit(benchmark::kMillisecond);

void BM_ItemInBox(benchmark::State& state)
{
    zitem* list = make_list(list_size);
    zsize_tag box{100.0f, 300.0f, 100.0f, 300.0f};
    for (auto _ : state) {
        int hits = 0;
        for (const zitem* it = list; it != nullptr; it = it->link)
            hits += item_in_box(it, &box) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    set_rate(state);
    itemlist_free(&list);
}
BENCHMARK(BM_ItemInBox)->Unit(benchmark::kMillisecond);

void BM_CopyAndFree(benchmark::State& state)
{
    zitem* list = make_list(list_size);
    for (auto _ : state) {
        zitem* copy = itemlist_copy(list);
        itemlist_free(&copy);
        benchmark::ClobberMemory();
    }
    set_rate(state);
    itemlist_free(&list);
}
BENCHMARK(BM_CopyAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
