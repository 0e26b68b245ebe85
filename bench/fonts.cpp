// Text measuring through the loaded fonts: the width of a 24-character text
// in a stroke font (table arithmetic) and in a TrueType face (through the
// GDI stand-in at every call), a pair advance of a TrueType face, and the
// outline of a character taken from a font's cache, and lookups by code.

#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/font_data.h"

namespace {

const char* const TEXT = "Standard text 0123456789";

zfontdata* stroke_font()
{
    static zfontdata* f = nullptr;
    if (f == nullptr) {
        f = font_data_new();
        for (int c = 0; c < FONT_CODES; ++c)
            f->w[c] = 20.0f + static_cast<float>(c % 7);
        for (int i = 0; i < 50; ++i)
            f->kern_pairs[i] = {static_cast<uint8_t>(65 + i % 26), static_cast<uint8_t>(97 + i % 26)};
    }
    return f;
}

void BM_StrokeTextWidth(benchmark::State& state)
{
    zfontdata* f = stroke_font();
    int n = static_cast<int>(std::strlen(TEXT));
    for (auto _ : state)
        benchmark::DoNotOptimize(text_range_width(f, 0.1f, TEXT, 0, n, 2.5f));
}
BENCHMARK(BM_StrokeTextWidth);

void BM_TrueTypeTextWidth(benchmark::State& state)
{
    kernel_start_once();
    zfontdata* f = font_data_load("TTF R", "Arial");
    int n = static_cast<int>(std::strlen(TEXT));
    for (auto _ : state)
        benchmark::DoNotOptimize(text_range_width(f, 0.1f, TEXT, 0, n, 2.5f));
}
BENCHMARK(BM_TrueTypeTextWidth);

void BM_TrueTypePairAdvance(benchmark::State& state)
{
    kernel_start_once();
    zfontdata* f = font_data_load("TTF R", "Arial");
    for (auto _ : state)
        benchmark::DoNotOptimize(char_pair_advance(f, "W", "i", 2.5f));
}
BENCHMARK(BM_TrueTypePairAdvance);

void BM_CachedOutline(benchmark::State& state)
{
    kernel_start_once();
    zfontdata* f = font_data_load("TTF R", "Arial");
    zitem* list = nullptr;
    glyph_outline_get("A", f, &list);
    for (auto _ : state) {
        glyph_outline_get("A", f, &list);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_CachedOutline);

// Lookups by code, as every text measure makes them: a TrueType entry, and
// an entry whose font file is missing (tried again at every lookup).
void BM_FontByCode(benchmark::State& state)
{
    kernel_start_once();
    static zdoc_tag* doc = nullptr;
    if (doc == nullptr) {
        doc = doc_new();
        doc->root = section_node_new("");
        doc->open = 1;
        doc->in_use = 1;
        current_doc_set(doc);
        zfontentry* e = nullptr;
        font_find_or_add(doc, "TTF R", "Arial", &e);
        font_find_or_add(doc, "MISSING.FT", "Missing", &e);
    }
    auto code = static_cast<int16_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(font_get_by_code(doc, code));
}
BENCHMARK(BM_FontByCode)->Arg(41)->Arg(42);

}  // namespace

BENCHMARK_MAIN();
