// LISt COOrd into a file over 200,000 lines in eight sections of 25,000, and
// INClude of a design in a grid of 40 by 40, run as command lines.

#include <cstdlib>
#include <string>

#include "bench/bench_fixture.h"

namespace {

constexpr int SECTIONS = 8;
constexpr int PER_SECTION = 25000;

// The view belongs to b, not to this function, so the pointer set as current stays valid after the
// return.
void design_build(zbenchdoc* b, int sections)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, sections, PER_SECTION);
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.line_mode = 1;
    b->view.cur_line = 1000;
    b->view.line_step = 100;
    b->view.default_step = 100;
    current_view_set(&b->view);
    b->doc = doc;
}

// A section count of 0 picks the INCLUDE set-up, in which the build step also opens BOX.KVD in the
// document's chain, under the name the command uses.
void run(benchmark::State& state, int sections, const char* command, int items)
{
    bench_command_time(state, command, items, [sections](zbenchdoc* b) {
        design_build(b, sections);
        if (sections == 0) {
            zdoc_tag* box = doc_open_named(b->doc, "BOX.KVD");
            msgcode_clear();
            // A design that already has a root is left as it is; without one it gets an empty
            // section and the fields of an open design.
            if (box != nullptr && box->root == nullptr) {
                box->root = section_node_new("");
                box->open = 1;
                box->in_use = 1;
                box->unit = 1.0f;
                box->kind = DOC_DESIGN;
                itemref_init(box, box->root, &box->pos);
            }
        }
    });
}

void BM_ListCoordOutput(benchmark::State& state)
{
    // TMPDIR wins when it is set, /tmp otherwise; the quotes keep the path one text within the
    // command.
    std::string cmd = "LIST ALL COORD OUTPUT \"" + std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                      "/KVDLISTBENCH.TXT\" LOWERCASE";
    run(state, SECTIONS, cmd.c_str(), SECTIONS * PER_SECTION);
}
BENCHMARK(BM_ListCoordOutput)->Unit(benchmark::kMillisecond);

void BM_IncludeGrid(benchmark::State& state)
{
    // The grid makes 40 x 40 = 1,600 placements, the count passed as items.
    run(state, 0, "INCLUDE \"BOX.KVD\" TIMES 40 40 STEP 10 10", 1600);
}
BENCHMARK(BM_IncludeGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
