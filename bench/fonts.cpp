// Text measuring through the loaded fonts: the width of a 24-character text
// in a stroke font (table arithmetic) and in a TrueType face (through the
// GDI stand-in at every call), a pair advance of a TrueType face, and the
// outline of a character taken from a font's cache.

#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/lang/kernel_startup.h"
#include "kernel/model/item.h"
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

}  // namespace

BENCHMARK_MAIN();
