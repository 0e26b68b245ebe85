// Layer commands of a layout: the adjacent-designs refresh of a design edited
// from a layout of 300 one-ups of 2,000 lines; the first OVERLAYRD call over
// 20 design files of 20,000 variables each; MOVEOVER of 1,000 lines to the
// single knives among 300 one-ups.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/bench_fixture.h"
#include "kernel/files/save.h"
#include "kernel/layout/adjacent_designs.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/placed_list.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Sets up layouts of a design repeated in a grid, or a folder of saved designs, and times one
// kernel operation on each. chain_design opens a named design in a layout's chain and fills it,
// and layout_grid then places it by name, so the design is made first. The overlay benchmark needs
// the search directory that design_files_folder installs before its command runs. At the end the
// owning layout is freed, not the designs opened in its chain.
constexpr int ONEUPS = 300;
constexpr int COLUMNS = 20;
constexpr float WIDTH = 200.0f;
constexpr float HEIGHT = 100.0f;
constexpr float GAP = 10.0f;

// A design of the layout's chain with lines short lines of rule type 1
// inside a WIDTH x HEIGHT box, in its section "S".
zdoc_tag* chain_design(zdoc_tag* layout, const char* name, int lines)
{
    zdoc_tag* d = doc_open_named(layout, name);
    d->kind = DOC_DESIGN;
    d->open = 1;
    d->in_use = 1;
    d->unit = 1.0f;
    if (d->root == nullptr)
        d->root = section_node_new("");
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, d->root);
    for (int i = 1; i <= lines; ++i) {
        const float x = static_cast<float>(i % 50) * (WIDTH / 50.0f);
        const float y = static_cast<float>(i / 50 % 25) * (HEIGHT / 25.0f);
        bench_line_put(d, s, i, 1, x, y, x + 3.0f, y + 3.0f, 4.2426405f);
    }
    return d;
}

// A layout with "L1" holding ONEUPS one-ups of the design in a grid.
zitemtree* layout_grid(zdoc_tag* layout, const char* design)
{
    layout->kind = DOC_LAYOUT;
    zitemtree* l1 = itemtree_node_new();
    section_name_insert(l1, "L1", 100, layout->root);
    for (int k = 0; k < ONEUPS; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = static_cast<float>(k % COLUMNS) * (WIDTH + GAP);
        t.ty = static_cast<float>(k / COLUMNS) * (HEIGHT + GAP);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, design, t);
    }
    itemtree_refresh_embed_boxes(l1);
    return l1;
}

void BM_AdjacentDesignsRefresh(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* layout = bench_design_new();
    zdoc_tag* design = chain_design(layout, "D.KVD", 2000);
    layout_grid(layout, "D.KVD");
    design->oneup_line = 100 * (7 * COLUMNS + 10);   // a one-up inside the grid
    design->oneup_owner = layout;
    design->oneup_margin = 10.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(adjacent_designs_refresh(design, nullptr));
    current_doc_set(nullptr);
    doc_free(layout);
}
BENCHMARK(BM_AdjacentDesignsRefresh)->Unit(benchmark::kMillisecond);

// A folder of 20 design files of 20,000 variables (200 records of 100
// members, plus two overlay names) made the only design search directory.
std::string design_files_folder()
{
    static std::string dir;
    if (!dir.empty())
        return dir;
    char pattern[] = "/tmp/benchlayersXXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return dir;
    dir = pattern;
    // The designs are saved under bare names, so the working directory is moved to the folder for
    // the writing and put back afterwards.
    char old[4096] = "";
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0)
        return dir;
    zdoc_tag* owner = bench_design_new();
    for (int f = 1; f <= 20; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "F%d.KVD", f);
        zdoc_tag* d = chain_design(owner, name, 10);
        for (int r = 1; r <= 200; ++r) {
            char var[32];
            std::snprintf(var, sizeof var, "R%d.", r);
            var_define(d, var);
            for (int m = 1; m <= 100; ++m) {
                std::snprintf(var, sizeof var, "R%d.M%d", r, m);
                var_set_real(d, var, static_cast<float>(m));
            }
        }
        var_set_string(d, "O1N$", "Print");
        var_set_string(d, "O2N$", "Varnish");
        var_set_real(d, "ZNOL", 2);
        msgcode_clear();
        workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        msgcode_clear();
    }
    current_doc_set(nullptr);
    doc_free(owner);
    if (chdir(old) != 0)
        return dir;
    searchlistnode* node = nullptr;
    newsearchlistnode(&node);
    std::snprintf(node->dir, io_path_max, "%s/", dir.c_str());
    node->kind = search_work;
    setsearchdirs(node);
    return dir;
}

void BM_OverlayrdFirstCall(benchmark::State& state)
{
    kernel_start_once();
    const std::string dir = design_files_folder();
    zbenchdoc b;
    b.doc = bench_design_new();
    b.doc->kind = DOC_LAYOUT;
    var_define(b.doc, "LAY.");
    // LAY.FIL3.NAME$ holds F3.KVD, and so on for each file; LAY.N1UPS below gives the same count
    // of 20.
    for (int f = 1; f <= 20; ++f) {
        char var[40];
        char name[32];
        std::snprintf(var, sizeof var, "LAY.FIL%d.", f);
        var_define(b.doc, var);
        std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", f);
        std::snprintf(name, sizeof name, "F%d.KVD", f);
        var_set_string(b.doc, var, name);
    }
    var_set_real(b.doc, "LAY.N1UPS", 20);
    msgcode_clear();
    bench_view_at_root(b.doc, &b.view);
    for (auto _ : state) {
        // Six characters and a terminator, cleared for each run; a blank or empty first character
        // counts as success, anything else is reported as the error.
        char code[7] = {0};
        command_run_entry("OVERLAYRD LR.", code);
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
    }
    float n = 0;
    var_get_real(b.doc, "LR.NOVER", &n);
    state.counters["entries"] = n;
    bench_design_free(&b);
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_OverlayrdFirstCall)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 short lines in the layout's section "A", spread over the sheet.
void knives_layout(zbenchdoc* b)
{
    b->doc = bench_design_new();
    chain_design(b->doc, "D.KVD", 200);
    layout_grid(b->doc, "D.KVD");
    zitemtree* a = itemtree_node_new();
    section_name_insert(a, "A", 5000, b->doc->root);
    for (int i = 1; i <= 1000; ++i) {
        // The steps are half the grid's pitch of 210 by 110, so lines fall both into gaps and into
        // one-ups: i = 42 gives x = 415, in the gap from 410 to 420, while i = 41 gives (310,157),
        // near the middle of a one-up.
        const float x = static_cast<float>(i % 40) * 105.0f + 205.0f;
        const float y = static_cast<float>(i / 40) * 55.0f + 102.0f;
        bench_line_put(b->doc, a, 10 * i, 5, x, y, x + 2.0f, y, 2.0f);
    }
    bench_view_at_root(b->doc, &b->view);
}

void BM_MoveoverToKnives(benchmark::State& state)
{
    bench_command_time(state, "MOVEOVER (:A,0.1)..(:A,100) POSition \"SINGLE KNIFE\"", 1000, knives_layout);
    // The placed list is reached through a global accessor, not through the benchmark's document,
    // so it is released separately.
    placed_list_free(placed_list());
}
BENCHMARK(BM_MoveoverToKnives)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
