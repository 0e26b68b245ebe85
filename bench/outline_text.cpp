// OUTLNTEXT MIDPT on 1,000 characters: ten DejaVu Sans texts of 100
// characters each, turned into single-stroke etch paths per character.

#include "bench/bench_fixture.h"

#include <string>

#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"

namespace {

// Builds a design of ten plotted texts and times one OUTLNTEXT command over them. The builder is
// handed to bench_command_time as a callback and leaves the view and document in the bench record;
// the character total is passed along as the amount of work.
constexpr int TEXTS = 10;
constexpr int CHARS = 100;

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    int16_t code = 0;
    font_data_by_name(doc, "TTF R", "DejaVu Sans", &code);
    msgcode_clear();
    const std::string pattern = "Packaging die 0123456789 ABCDEFGHIJ klmnopqrst ";
    for (int t = 0; t < TEXTS; ++t) {
        std::string s;
        // The pattern has 47 characters, so three copies make 141 and the resize cuts them to
        // exactly 100.
        while (static_cast<int>(s.size()) < CHARS)
            s += pattern;
        s.resize(CHARS);
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(100 * (t + 1));
        zplottext* p = item_as_text(it);
        p->font = code;
        p->just = 6;
        p->size = 5.0f;
        p->expansion = 1.0f;
        p->pos = {0.0f, 10.0f * t};
        textblk_set(&p->text, s.data(), static_cast<int>(s.size()));
        itemtree_insert_item(doc, &it, doc->root);
    }
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.line_mode = 1;
    b->view.cur_line = 5000;
    current_view_set(&b->view);
    b->doc = doc;
}

void BM_OutlineTextEtch1000Characters(benchmark::State& state)
{
    bench_command_time(state, "OUTLNTEXT (:,1)..(:,10) ITEMREF (:,50) MIDPT", long(TEXTS) * CHARS, design_build);
}
BENCHMARK(BM_OutlineTextEtch1000Characters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
