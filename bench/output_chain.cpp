// The manufacturing output of a die layout and the processing chain a host
// runs over it: the output section of a small die laid out two by two (13
// rules a one-up) and of a one-up of 1,000 rules laid out 40 up (40,000
// rules, with the peak resident size; the build flattens the design once and
// places it 40 times), then that output drained through the offset step of
// every knife path of every one-up, and through CC1 followed by TOOl (the
// channel passes of the creases and the outlines their tool sweeps).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "bench/bench_fixture.h"
#include "kernel/contour/output_paths.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/var_access.h"
#include "kernel/output/output_section.h"

namespace {

constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};
constexpr int BIG_CELLS = 100;   // ten rules a cell: 1,000 rules a one-up
constexpr int BIG_UP = 40;

// The small die: a 100 x 60 blank with a bridged bottom cut, two creases, a
// perforation, a partial cut and a round hole.
void small_die_draw(zdoc_tag* d, zitemtree* s)
{
    int ln = 1;
    bench_line_put(d, s, ln++, 1, 0, 0, 100, 0);
    bench_line_put(d, s, ln++, 1, 100, 0, 100, 60);
    bench_line_put(d, s, ln++, 1, 100, 60, 0, 60);
    bench_line_put(d, s, ln++, 1, 0, 60, 0, 0);
    bench_line_put(d, s, ln++, 2, 0, 20, 100, 20);
    bench_line_put(d, s, ln++, 2, 0, 40, 100, 40);
    bench_line_put(d, s, ln++, 3, 30, 5, 70, 5);
    bench_line_put(d, s, ln++, 4, 20, 50, 80, 50);
    for (int k = 0; k < 5; ++k)   // a slotted cut row
        bench_line_put(d, s, ln++, 1, 10.0f + 16.0f * k, 10, 18.0f + 16.0f * k, 10);
}

// A cell of ten rules at (x, y): a 20 x 20 cut box, three creases across it,
// a perforation, a partial cut and a cut slit.
void big_cell_draw(zdoc_tag* d, zitemtree* s, int* ln, float x, float y)
{
    bench_box_put(d, s, *ln, 1, 1, x, y, x + 20, y + 20);
    *ln += 4;
    for (int k = 1; k <= 3; ++k)
        bench_line_put(d, s, (*ln)++, 2, x, y + 5.0f * k, x + 20, y + 5.0f * k);
    bench_line_put(d, s, (*ln)++, 3, x + 3, y + 2, x + 3, y + 18);
    bench_line_put(d, s, (*ln)++, 4, x + 17, y + 2, x + 17, y + 18);
    bench_line_put(d, s, (*ln)++, 1, x + 8, y + 2.5f, x + 12, y + 2.5f);
}

// A layout of `up` one-ups of the design drawn by draw, `across` to a row at
// the pitch, with the view at its root.
template <typename Draw>
void layout_make(zbenchdoc* b, int up, int across, float pitch_x, float pitch_y, Draw draw)
{
    kernel_start_once();
    b->doc = bench_design_new();
    b->doc->kind = DOC_LAYOUT;
    bench_view_at_root(b->doc, &b->view);
    zdoc_tag* design = bench_layout_design(b->doc, "DIE.KVD");
    zitemtree* s = bench_section_add(design->root, "S", 100);
    draw(design, s);
    zitemtree* l1 = bench_section_add(b->doc->root, "L1", 100);
    for (int i = 0; i < up; ++i) {
        ztransform_tag t = identity;
        t.tx = static_cast<float>(i % across) * pitch_x;
        t.ty = static_cast<float>(i / across) * pitch_y;
        bench_oneup_add(b->doc, l1, 100 * (i + 1), 1, "DIE.KVD", t);
    }
}

// The plot options of a host's default options record with the bridges cut.
zprocoptparams plot_options()
{
    zprocoptparams p{};
    p.oneup_seq_mode = 1;
    p.oneup_seq_order = 1;
    p.bridging = 2;
    p.flatten_layout = 1;
    p.plot_text = 3;
    p.crease_end_threshold = 12.7f;
    return p;
}

void output_time(benchmark::State& state, zbenchdoc* b, long rules)
{
    zprocoptparams process = plot_options();
    const long before = peak_rss_kb();
    for (auto _ : state) {
        zprocoptparams p = process;
        zcodegroups groups{};
        output_section_build(0, nullptr, &p, nullptr, &identity, &groups, nullptr);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("output failed");
        output_section_clear(b->doc);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["peak_rss_kB"] = static_cast<double>(peak_rss_kb());
    state.counters["peak_rss_growth_kB"] = static_cast<double>(peak_rss_kb() - before);
}

void BM_output_small_die_2x2(benchmark::State& state)
{
    zbenchdoc b;
    layout_make(&b, 4, 2, 110, 70, small_die_draw);
    output_time(state, &b, 4 * 13);
    bench_design_free(&b);
}
BENCHMARK(BM_output_small_die_2x2)->Unit(benchmark::kMillisecond);

void big_draw(zdoc_tag* d, zitemtree* s)
{
    int ln = 1;
    for (int c = 0; c < BIG_CELLS; ++c)
        big_cell_draw(d, s, &ln, static_cast<float>(c % 10) * 30.0f, static_cast<float>(c / 10) * 30.0f);
}

void BM_output_40_up_of_1000_rules(benchmark::State& state)
{
    zbenchdoc b;
    layout_make(&b, BIG_UP, 8, 310, 310, big_draw);
    output_time(state, &b, static_cast<long>(BIG_UP) * BIG_CELLS * 10);
    bench_design_free(&b);
}
BENCHMARK(BM_output_40_up_of_1000_rules)->Unit(benchmark::kMillisecond);

void var_put(zdoc_tag* doc, const char* name, float v)
{
    var_define(doc, name);
    var_set_real(doc, name, v);
    msgcode_clear();
}

// The knife paths of an output section: the path sections under "STRIP"
// (one level of groups between them or none) holding lines.
void knife_paths_collect(zitemtree* node, int depth, std::vector<zitemtree*>* out)
{
    if (node == nullptr || node->kind == TREE_LEAF)
        return;
    if (depth > 0 && node->header != nullptr) {
        if (std::strncmp(node->header->name, "PATH", 4) == 0 || node->header->name[0] == 'G') {
            if (std::strncmp(node->header->name, "GROUP", 5) != 0) {
                out->push_back(node);
                return;
            }
        }
        knife_paths_collect(node->left, depth + 1, out);
        knife_paths_collect(node->right, depth + 1, out);
        return;
    }
    knife_paths_collect(node->left, depth + 1, out);
    knife_paths_collect(node->right, depth + 1, out);
}

// A path of a flattened one-up and the document that holds it.
struct zknifepath {
    zdoc_tag* doc;
    zitemtree* section;
};

long chain_run(zdoc_tag* doc, zitemtree* out, const std::vector<zknifepath>& paths,
               const std::vector<ztransform_tag>& placements)
{
    long n = 0;
    // The kerf: every knife path of every one-up offset by 0.35.
    for (const ztransform_tag& t : placements)
        for (const zknifepath& p : paths) {
            zchainnode* steps = nullptr;
            scan_step_insert(STEP_OFFSET, &steps);
            pipeline_offset_set(steps, 0.35f);
            proc_steps_init(steps);
            n += bench_scan_drain(p.doc, p.section, steps, t);
            pipeline_free(&steps);
        }
    current_doc_set(doc);
    // The counter: the crease channels and the outlines of their passes.
    zchainnode* steps = nullptr;
    // A step inserted later runs later, as the words of PROcess CC1 TOOl.
    scan_step_insert(2, &steps);   // CC1
    scan_step_insert(5, &steps);   // TOOl
    proc_steps_init(steps);
    n += bench_scan_drain(doc, out, steps, identity);
    pipeline_free(&steps);
    return n;
}

void BM_processing_chain_40_up(benchmark::State& state)
{
    zbenchdoc b;
    layout_make(&b, BIG_UP, 8, 310, 310, big_draw);
    var_put(b.doc, "TW1", 1.6f);
    zprocoptparams process = plot_options();
    zcodegroups groups{};
    output_section_build(0, nullptr, &process, nullptr, &identity, &groups, nullptr);
    zitemref out{};
    if (!msgcode_ok() || !output_section_ensure(b.doc, &out) || out.section == nullptr) {
        state.SkipWithError("output failed");
        return;
    }
    // The one-ups are flattened once into an output document; its paths are
    // placed 40 times.
    std::vector<zknifepath> paths;
    for (zdoc_tag* d = b.doc->next; d != nullptr; d = d->next) {
        if (d->kind != OUTPUT_DOC_KIND || d->root == nullptr)
            continue;
        std::vector<zitemtree*> found;
        knife_paths_collect(d->root, 0, &found);
        for (zitemtree* f : found)
            paths.push_back({d, f});
    }
    std::vector<ztransform_tag> placements;
    for (int i = 0; i < BIG_UP; ++i) {
        ztransform_tag t = identity;
        t.tx = static_cast<float>(i % 8) * 310.0f;
        t.ty = static_cast<float>(i / 8) * 310.0f;
        placements.push_back(t);
    }
    long items = 0;
    for (auto _ : state)
        items = chain_run(b.doc, out.section, paths, placements);
    state.counters["knife_paths"] = static_cast<double>(paths.size() * placements.size());
    state.counters["items_out"] = static_cast<double>(items);
    state.counters["peak_rss_kB"] = static_cast<double>(peak_rss_kb());
    output_section_clear(b.doc);
    codegroups_free(&groups);
    bench_design_free(&b);
}
BENCHMARK(BM_processing_chain_40_up)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
