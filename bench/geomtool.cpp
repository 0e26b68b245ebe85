// GEOMtool with DELete: a tool of 2,000 lines copied into a design of
// 100,000 lines, the design lines that double the tool's lines removed.

#include "bench/bench_fixture.h"

#include <string>
#include <unistd.h>

#include "kernel/files/save.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int SECTIONS = 4;
constexpr int PER_SECTION = 25000;
constexpr int TOOL_LINES = 2000;

// The tool file, written once into a scratch folder: its ":S:U" holds
// 2,000 lines lying on the first 2,000 lines of the design's "S1".
const std::string& tool_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    kernel_start_once();
    char pattern[] = "/tmp/kvd_bench_geomtoolXXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
        return path;
    path = std::string(dir) + "/TOOL.KVD";
    zdoc_tag* tool = bench_design_new();
    std::snprintf(tool->name, sizeof tool->name, "%s", path.c_str());
    zitemtree* s = bench_section_add(tool->root, "S", 100);
    zitemtree* u = bench_section_add(s, "U", 200);
    bench_section_add(s, "D", 100);
    for (int i = 1; i <= TOOL_LINES; ++i) {
        float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500);
        bench_line_put(tool, u, i, 1, x, y, x + 0.8f, y + 0.5f, 0.9433981f);
    }
    var_set_string(tool, "UNI$", "MM");
    msgcode_clear();
    workspace_save(tool, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
    msgcode_clear();
    current_doc_set(nullptr);
    doc_free(tool);
    return path;
}

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, SECTIONS, PER_SECTION);
    bench_view_at_root(doc, &b->view);
    b->view.line_mode = 1;
    b->view.cur_line = 1000;
    b->view.line_step = 100;
    b->doc = doc;
}

// The lines left in a section.
int lines_in(zitemtree* node)
{
    if (node == nullptr)
        return 0;
    if (node->kind == TREE_LEAF)
        return node->item != nullptr && node->item->kind == TLINE ? 1 : 0;
    return lines_in(node->left) + lines_in(node->right);
}

void BM_GeomtoolDelete(benchmark::State& state)
{
    const std::string command = "GEOMtool '" + tool_path() + "' ITEMREF (:,250) DELete";
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b);
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry(command.c_str(), code);
        state.PauseTiming();
        // Every design line under a tool line went; the copies stayed.
        zitemtree* s1 = section_find_line(b.doc->root, 100);
        zitemtree* gt = section_find_line(b.doc->root, 25000);
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        else if (lines_in(s1) != PER_SECTION - TOOL_LINES || lines_in(gt) != TOOL_LINES)
            state.SkipWithError("doubles not removed");
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * long(SECTIONS) * PER_SECTION);
}
BENCHMARK(BM_GeomtoolDelete)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
