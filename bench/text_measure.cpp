// Text measuring as restores and extents use it: a three-line text with
// symbols and a fraction in the built-in font and in a stroke font, a text
// item measured in its document's font, and the display text of a dual-unit
// dimension.

#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Times the measuring of one shared text, bare and held in a text item, and the expansion of a
// dimension's stored text into its display form. Items are set up before the timed loops, and the
// font is built on first use, so the loops hold little but the call itself. In the text, the brace
// after \xD8 ends the hex escape, which would otherwise swallow digits following it.
const char* const TEXT = "Flap width 45{o}{NL}Slot {3-1/2} deep{NL}Board {\xD8}12 mm";

// Built on the first call and shared by later ones, so callers must not free it. Widths run from
// 20 to 26 by character code.
zfontdata* stroke_font()
{
    static zfontdata* f = nullptr;
    if (f == nullptr) {
        f = font_data_new();
        for (int c = 0; c < FONT_CODES; ++c)
            f->w[c] = 20.0f + static_cast<float>(c % 7);
    }
    return f;
}

void BM_TextMeasureBuiltIn(benchmark::State& state)
{
    int n = static_cast<int>(std::strlen(TEXT));
    float size = 2.5f, w = 0, h = 0;
    for (auto _ : state) {
        text_measure(nullptr, 0.0f, TEXT, n, &size, &w, &h);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_TextMeasureBuiltIn);

void BM_TextMeasureStrokeFont(benchmark::State& state)
{
    zfontdata* f = stroke_font();
    int n = static_cast<int>(std::strlen(TEXT));
    float size = 2.5f, w = 0, h = 0;
    for (auto _ : state) {
        text_measure(f, 0.1f, TEXT, n, &size, &w, &h);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_TextMeasureStrokeFont);

void BM_TextItemMeasure(benchmark::State& state)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->size = 2.5f;
    t->expansion = 1.2f;
    textblk_new(TEXT, static_cast<int>(std::strlen(TEXT)), &t->text);
    for (auto _ : state) {
        // The result is written into the item, so its width is the value kept from the optimizer.
        plottext_measure_font(stroke_font(), t);
        benchmark::DoNotOptimize(t->width);
    }
    item_free(&it);
}
BENCHMARK(BM_TextItemMeasure);

void BM_DimTextExpand(benchmark::State& state)
{
    kernel_start_once();
    zitem* it = nullptr;
    item_new(&it, TDIAMETER);
    zdimitem* d = item_as_dim(it);
    d->dim_kind = TDIAMETER;
    d->value = 1.375f;
    d->unit_type = 3;
    d->rounding = 16;
    d->numfmt = numfmt_code(0, 3, 'F');
    d->numfmt2 = numfmt_code(0, 2, 'D');
    // Exactly 8 characters are copied, without a terminator; text_len carries the length.
    std::memcpy(d->text, "{V} thru", 8);
    d->text_len = 8;
    char out[DIM_DISPLAY_MAX];
    for (auto _ : state) {
        int16_t n = 0;
        dim_text_expand(d, out, &n);
        benchmark::DoNotOptimize(n);
    }
    item_free(&it);
}
BENCHMARK(BM_DimTextExpand);

}  // namespace

BENCHMARK_MAIN();
