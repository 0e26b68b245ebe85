// Dimensions: 10,000 DIStance commands whose extension lines probe a design
// of 50,000 lines, the explosion of 1,000,000 distance dimensions into
// plain lines and texts, and 2,000 dimensions arranged for output on a
// design of 50,000 lines.

#include "bench/bench_fixture.h"

#include <cstdio>
#include <vector>

#include "kernel/draw/dim_arrange.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/item_explode.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

// Times three kinds of work on distance dimensions: entering them as commands, exploding them into
// plain items, and arranging their texts for output. The command and arrange benchmarks change the
// design they work on, so every pass builds a new one with design_build and frees it, with the
// clock stopped. The explosion needs no design lines; it lays out one prototype and works on
// shifted copies of it. SECTIONS times PER_SECTION gives the 50,000 lines.
constexpr int SECTIONS = 2;
constexpr int PER_SECTION = 25000;
constexpr int COMMANDS = 10000;

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, SECTIONS, PER_SECTION);
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.line_mode = 1;
    // If each command takes one line number, step 1 from 19000 ends at 28999 for 10,000 commands,
    // within the 16 bits of an item's line number.
    b->view.cur_line = 19000;
    b->view.line_step = 1;
    // command_run_entry takes only text and a code buffer, so the view made current here is what
    // leads a command to this design.
    current_view_set(&b->view);
    b->doc = doc;
}

void BM_DistanceCommandsProbing(benchmark::State& state)
{
    kernel_start_once();
    std::vector<std::string> lines;
    for (int i = 0; i < COMMANDS; ++i) {
        // Points on the rows of lines; the dimension line 3 below, so both
        // extension lines probe up into the design.
        float x = static_cast<float>(i % 490), y = static_cast<float>((i / 490) % 100);
        char text[128];
        std::snprintf(text, sizeof text, "DIStance (%g,%g) (%g,%g) EXTend %g,%g CP", x, y, x + 5.0f, y, x,
                      y - 3.0f);
        lines.emplace_back(text);
    }
    for (auto _ : state) {
        // A new design for each pass, or the commands would probe among the dimensions of the pass
        // before.
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b);
        state.ResumeTiming();
        for (const std::string& line : lines) {
            char code[7] = {0};
            command_run_entry(line.c_str(), code);
            // A blank or an empty code means that the command was accepted; anything else is shown
            // as the reason for the failure.
            if (code[0] != ' ' && code[0] != '\0') {
                state.SkipWithError(code);
                // Leaves only the loop over the commands, so the design is still freed below.
                break;
            }
        }
        state.PauseTiming();
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_DistanceCommandsProbing)->Unit(benchmark::kMillisecond);

void BM_ExplodeDistanceDimensions(benchmark::State& state)
{
    kernel_start_once();
    const long count = state.range(0);
    zbenchdoc b;
    b.doc = bench_design_new();
    view_init(&b.view);
    current_view_set(&b.view);
    zitem* proto = nullptr;
    item_new(&proto, TDISTANCE);
    zdimitem* d = item_as_dim(proto);
    d->dim_kind = TDISTANCE;
    d->p1 = {0, 0};
    d->p2 = {100, 0};
    d->p3 = {0, 10};
    d->p4 = {100, 10};
    d->place.size = 2.5f;
    // Halfway between p1 and p2, whose distance of 100 is also entered as the value; the three
    // must agree when the prototype is changed.
    d->place.pos = {50, 0};
    d->numfmt = d->numfmt2 = numfmt_code(0, 2, 'D');
    d->value = 100.0f;
    // Laid out once on the prototype; the copies take over the result, so the layout does not
    // enter the timing.
    dim_layout(b.doc, d, DIM_QUIET, false, false, nullptr, nullptr);
    std::vector<zitem*> items(static_cast<size_t>(count));
    for (auto _ : state) {
        state.PauseTiming();
        for (long i = 0; i < count; ++i) {
            items[static_cast<size_t>(i)] = item_copy(proto);
            // Every dimension a little further along, so no extension line is shared.
            zdimitem* c = item_as_dim(items[static_cast<size_t>(i)]);
            float dy = static_cast<float>(i % 1000) * 20.0f;
            // All five points move by the same amount, which keeps the shape of the prototype and
            // its value of 100 valid for the copy.
            c->p1.y += dy;
            c->p2.y += dy;
            c->p3.y += dy;
            c->p4.y += dy;
            c->place.pos.y += dy;
        }
        state.ResumeTiming();
        long pieces = 0;
        for (long i = 0; i < count; ++i) {
            zitem* out = nullptr;
            item_explode(b.doc, false, items[static_cast<size_t>(i)], &out);
            // Walking the result list adds a little to the time, but gives a count that depends on
            // every explosion and so keeps the work alive.
            for (zitem* p = out; p != nullptr; p = p->link)
                ++pieces;
            itemlist_free(&out);
        }
        benchmark::DoNotOptimize(pieces);
        state.PauseTiming();
        // The explode cache hangs on the document. Dropping it makes a further pass start as cold
        // as the first, and the clock is stopped meanwhile.
        doc_explode_cache_free(b.doc);
        state.ResumeTiming();
    }
    item_free(&proto);
    bench_design_free(&b);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ExplodeDistanceDimensions)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 dimensions spread over the design, most of them on its lines, so
// that their texts are tried at many offsets against many placed ones.
void dims_spread(zdoc_tag* doc, int count)
{
    for (int i = 0; i < count; ++i) {
        zitem* it = nullptr;
        item_new(&it, TDISTANCE);
        // Numbers 1000 to 2999, so each dimension has a line of its own in the root section.
        it->line = static_cast<int16_t>(1000 + i);
        zdimitem* d = item_as_dim(it);
        d->dim_kind = TDISTANCE;
        // 40 dimensions to a row, 12 apart, with rows 2.2 apart: i = 85 is column 5 of row 2, at
        // (60,4.4). A dimension is 8 wide and reaches 3 down, past the next row, so neighbouring
        // rows crowd each other.
        const float x = static_cast<float>(i % 40) * 12.0f, y = static_cast<float>(i / 40) * 2.2f;
        d->p1 = {x, y};
        d->p2 = {x + 8.0f, y};
        d->p3 = {x, y - 3.0f};
        d->p4 = {x + 8.0f, y - 3.0f};
        d->place.size = 1.0f;
        d->place.pos = {x + 4.0f, y};
        d->numfmt = d->numfmt2 = numfmt_code(0, 2, 'D');
        d->unit_type = 2;
        d->value = 8.0f;
        dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
        // Drops whatever message the layout left, so that it does not carry over into the next
        // step.
        msgcode_clear();
        itemtree_insert_item(doc, &it, doc->root);
    }
}

void BM_ArrangeDimensionsForOutput(benchmark::State& state)
{
    kernel_start_once();
    long moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b);
        dims_spread(b.doc, 2000);
        // The reference starts at the root, so the arranging covers the whole design.
        zitemref ref;
        itemref_init(b.doc, b.doc->root, &ref);
        zdimoutopts opts{};
        opts.arrange = true;
        state.ResumeTiming();
        // The result is added up over all passes and divided by their number below; the counter is
        // thus an average for one pass.
        moved += dims_arrange_for_output(&ref, nullptr, &opts, nullptr);
        state.PauseTiming();
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ArrangeDimensionsForOutput)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
