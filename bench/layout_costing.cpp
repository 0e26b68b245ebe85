// Layout costing and one-up outlines: layout_run_for_target on a layout of 10
// designs with 10 print items each and a route of 10 cost centres whose rate
// texts depend on the run; oneup_outline over a design of 10,000 lines whose
// outline closes only on the last rung of the gap ladder.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/layout/oneup_outline.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int DESIGNS = 10;
constexpr int ITEMS_PER_DESIGN = 10;
constexpr int CENTRES = 10;
constexpr int OUTLINE_LINES = 10000;

// Built on first use and shared by both document builders below.
KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// The length is worked out from the end points and stored with the segment, so whoever changes the
// points must set it again. Line numbers up to 10,000 fit the 16-bit field, whose limit is 32,767.
zitem* line_item(int line, float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.radius = -1.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

// Items count from 1, the same numbers the one-ups are placed with: item 3 gets the group
// TYPES.I3. first and then TYPES.I3.ID = 3. With items = 0 only TYPES.NITEMS is written. The
// message code is cleared last, so nothing these definitions leave in it reaches the caller.
zdoc_tag* embedded(zdoc_tag* layout, const char* name, int items)
{
    zdoc_tag* d = bench_layout_design(layout, name);
    var_set_real(d, "TYPES.NITEMS", static_cast<float>(items));
    for (int k = 1; k <= items; ++k) {
        char var[40];
        std::snprintf(var, sizeof var, "TYPES.I%d.", k);
        var_define(d, var);
        std::snprintf(var, sizeof var, "TYPES.I%d.ID", k);
        var_set_real(d, var, static_cast<float>(k));
    }
    msgcode_clear();
    return d;
}

void rate(zcostcentre* c, int r, const char* text)
{
    textblk_set(&c->rates[r].text, text, static_cast<int>(std::strlen(text)));
    ratetext_scan(text, &c->rates[r]);
}

// The layout is built on the first call and the same one is handed out afterwards; the static
// pointer keeps ownership. A caller that changes it must put its state back before relying on it
// again.
zdoc_tag* costed_layout()
{
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc) return doc->GetZDoc();
    doc.reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = doc->GetZDoc();
    d->kind = DOC_LAYOUT;
    d->unit = 1.0f;
    for (const char* group : {"LAYP.", "LAY."}) var_define(d, group);
    msgcode_clear();
    zitemtree* l1 = itemtree_node_new();
    section_name_insert(l1, "L1", 20000, d->root);
    int line = 0;
    for (int n = 0; n < DESIGNS; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "D%d.KVD", n);
        embedded(d, name, ITEMS_PER_DESIGN);
        for (int k = 1; k <= ITEMS_PER_DESIGN; ++k) {
            // One count runs across all designs, so the hundred one-ups stand at 100, 200 and so
            // on up to 10,000, with no number used twice.
            line += 100;
            bench_oneup_add(d, l1, line, k, name, xform_identity);
        }
    }
    // Has to follow the placing and come before the costing data: the counts and the item table
    // read from d->layout below depend on it.
    layout_tables_build(d);
    zlayout* l = d->layout;
    l->run = 1000;
    zcostcentre** tail = &l->centres;
    for (int c = 0; c < CENTRES; ++c) {
        zcostcentre* centre = zcostcentre_new();
        centre->used = 1;
        // Centres 0 to 5 get the types 1, 2, 3, 1, 2, 3; centres 6 and 7 are per design, 8 and 9
        // per item.
        centre->type = c < 6 ? 1 + c % 3 : (c < 8 ? CENTRE_PER_DESIGN : CENTRE_PER_ITEM);
        rate(centre, RATE_MKRS, "10+#RUN/1000");
        rate(centre, RATE_RUNW, "1+#RUN/100000");
        rate(centre, RATE_SPD, "5000");
        rate(centre, RATE_COSTH, "60");
        if (centre->type >= CENTRE_PER_DESIGN) {
            int subs = centre->type == CENTRE_PER_DESIGN ? l->design_count : l->item_count;
            // The centre itself stands for the first design or item, so the chain adds one record
            // fewer than the count: 10 designs give sub_index 1 to 9.
            zcostcentre* last = centre;
            for (int s = 1; s < subs; ++s) {
                zcostcentre* sub = zcostcentre_new();
                sub->used = 1;
                sub->type = centre->type;
                rate(sub, RATE_MKRS, "5+#RUN/2000");
                rate(sub, RATE_RUNW, "2");
                sub->sub_index = s;
                last->sub = sub;
                last = sub;
            }
        }
        *tail = centre;
        tail = &centre->next;
    }
    for (int i = 0; i < l->item_count; ++i) {
        // Item 37 gets 5,000 + 3,700 = 8,700; the 9,000 pieces the benchmark asks for are 300
        // more, about 3.4 %, inside the 10 % set here.
        l->items[i]->order = 5000 + 100 * i;
        l->items[i]->max_overrun = 10.0f;
    }
    return d;
}

// Each search starts from the same state: a run of 1000 passed through the
// route (outside the timing); item 37 (order 8,700, over-run up to 10 %)
// wants 9,000 usable pieces.
void BM_RunForTarget(benchmark::State& state)
{
    zdoc_tag* d = costed_layout();
    zlayout* l = d->layout;
    for (auto _ : state) {
        state.PauseTiming();
        // The layout is shared between passes, so the run left by the previous search is
        // overwritten in the record and in LAY.RUN alike before the untimed costing.
        l->run = 1000;
        var_set_real(d, "LAY.RUN", 1000.0f);
        l->computed_run = 0;
        layout_compute_for_run(d, 1000, l->shown_index, false);
        state.ResumeTiming();
        layout_run_for_target(d, 37, 9000.0f);
        if (std::fabs(l->items[37]->usable - 9000.0f) > 5.0f) state.SkipWithError("the run search missed the target");
        benchmark::DoNotOptimize(l->run);
    }
}
BENCHMARK(BM_RunForTarget)->Unit(benchmark::kMillisecond);

// A polygon of 10,000 chords round a circle of radius 300 with a 2.8 mm gap
// on its left side: run upward from a start tolerance, only the last rung (3)
// closes it; in the default order (no start tolerance) nothing closes it and
// the search ends with the fallbacks (unfiltered tree, closed loops).
zdoc_tag* outline_design()
{
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    static zdoc_tag* design = nullptr;
    if (design) return design;
    doc.reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = doc->GetZDoc();
    design = embedded(layout, "ROUND.KVD", 0);
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, design->root);
    const double r = 300.0;
    // Arc over radius: 2.8 / 300 is about 0.00933 rad. The rest of the turn is split into 10,000
    // steps of about 0.000627 rad, chords roughly 0.19 long, so the gap is some 15 chords wide.
    const double gap_angle = 2.8 / r;
    const double step = (2.0 * M_PI - gap_angle) / OUTLINE_LINES;
    for (int k = 0; k < OUTLINE_LINES; ++k) {
        // The path starts at (-300, 0) and ends near (-299.99, 2.8). An end angle is computed just
        // as the next start angle is, so neighbours share exact end points and the gap stays the
        // only opening.
        double a0 = M_PI + k * step;
        double a1 = M_PI + (k + 1) * step;
        zitem* it = line_item(k + 1, static_cast<float>(r * std::cos(a0)), static_cast<float>(r * std::sin(a0)),
                              static_cast<float>(r * std::cos(a1)), static_cast<float>(r * std::sin(a1)));
        itemtree_insert_item(design, &it, s);
    }
    return design;
}

// The flag closes tells which outcome counts as right: a list, or null when nothing closes.
// Freeing the list and clearing the message code fall inside the timing and keep one search from
// affecting the next.
void outline_search(benchmark::State& state, float start_tolerance, bool closes)
{
    zdoc_tag* d = outline_design();
    for (auto _ : state) {
        zitem* outline = nullptr;
        oneup_outline(d, true, false, nullptr, start_tolerance, &outline);
        if ((outline != nullptr) != closes) state.SkipWithError("unexpected outcome of the outline search");
        benchmark::DoNotOptimize(outline);
        itemlist_free(&outline);
        msgcode_clear();
    }
}

void BM_OneupOutlineLadder(benchmark::State& state) { outline_search(state, 0.01f, true); }
BENCHMARK(BM_OneupOutlineLadder)->Unit(benchmark::kMillisecond);

void BM_OneupOutlineDefaultOrder(benchmark::State& state) { outline_search(state, 0.0f, false); }
BENCHMARK(BM_OneupOutlineDefaultOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
