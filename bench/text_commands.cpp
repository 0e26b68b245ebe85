// Text commands: TEXt run as command lines into sections of 200 texts each,
// and the breaking of a long paragraph anew to a width in a stroke font.

#include <string>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/draw/paragraph_cmds.h"
#include "kernel/ruletypes/font_data.h"

namespace {

// 100,000 TEXt commands, 200 to a section: the view starts each section at
// line 100.00, so its last text lands on line 300.00.
void BM_text_commands(benchmark::State& state)
{
    kernel_start_once();
    constexpr int kTexts = 100000;
    constexpr int kPerSection = 200;
    std::vector<std::string> lines;
    lines.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i)
        lines.push_back("TEXt \"Label " + std::to_string(i) + "\" POSition " + std::to_string(i % 400) + " " +
                        std::to_string(i / 400));
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        b.doc = bench_design_new();
        view_init(&b.view);
        current_view_set(&b.view);
        state.ResumeTiming();
        char code[7] = {0};
        for (int i = 0; i < kTexts; ++i) {
            if (i % kPerSection == 0) {
                char name[12];
                std::snprintf(name, sizeof name, "S%d", i / kPerSection + 1);
                zitemtree* section = itemtree_node_new();
                section_name_insert(section, name, (i / kPerSection + 1) * 50, b.doc->root);
                itemref_init(b.doc, section, &b.view.cur);
                b.view.line_mode = 1;
                b.view.cur_line = 10000;
                b.view.line_step = 100;
            }
            command_run_entry(lines[static_cast<size_t>(i)].c_str(), code);
            if (code[0] != ' ' && code[0] != '\0') {
                state.SkipWithError(code);
                break;
            }
        }
        state.PauseTiming();
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_text_commands)->Unit(benchmark::kMillisecond)->Iterations(3);

// A stroke font held in memory: advance widths of every code and a few
// kerning pairs, as a font file would give them.
zfontdata* stroke_font()
{
    static zfontdata* font = nullptr;
    if (font == nullptr) {
        font = font_data_new();
        font->fsize = 36.0f;
        font->em = 40.0f;
        for (int c = 0; c < FONT_CODES; ++c)
            font->w[static_cast<size_t>(c)] = 18.0f + static_cast<float>(c % 13);
        const char pairs[][2] = {{'A', 'V'}, {'T', 'o'}, {'W', 'a'}, {'r', 'e'}};
        for (size_t i = 0; i < 4; ++i) {
            font->kern_pairs[i] = {static_cast<uint8_t>(pairs[i][0]), static_cast<uint8_t>(pairs[i][1])};
            font->kern_values[i] = -12;
        }
    }
    return font;
}

// PARAGraph WIDth's reflow of a 10,000-word paragraph held in 40 lines.
void BM_paragraph_reflow(benchmark::State& state)
{
    kernel_start_once();
    unsigned seed = 7;
    std::vector<std::string> lines(40);
    for (int i = 0; i < 10000; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string word(1 + (seed >> 16) % 9, static_cast<char>('a' + (seed >> 8) % 26));
        lines[static_cast<size_t>(i / 250)] += word + ' ';
    }
    std::vector<std::string> out;
    for (auto _ : state) {
        paragraph_reflow(stroke_font(), 0.0f, 1.0f, 2.5f, 120.0f, lines, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = static_cast<double>(out.size());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_paragraph_reflow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
