// HOLEs on a group of 20,000 loose lines: 5,000 squares whose sides lie in
// the group in scrambled order, one side of each drawn backwards; and HOLEs
// on a die of 40,000 cut lines: 400 one-ups in sub-sections of the group, each
// an outline of 20 lines around 20 square holes.

#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/model/section_edit.h"

namespace {

constexpr int SQUARES = 5000;
constexpr int ACROSS = 100;

void put_line(zdoc_tag* doc, zitemtree* section, int line, float x0, float y0, float x1, float y1)
{
    bench_line_put(doc, section, line, 1, x0, y0, x1, y1, std::hypot(x1 - x0, y1 - y0));
}

// Side 0 to 3 of the square of the given size with its lower left corner at
// (x, y), counter-clockwise, side 1 drawn backwards.
void square_side_put(zdoc_tag* doc, zitemtree* section, int line, int side, float x, float y, float size)
{
    switch (side) {
    case 0: put_line(doc, section, line, x, y, x + size, y); break;
    case 1: put_line(doc, section, line, x + size, y + size, x + size, y); break;
    case 2: put_line(doc, section, line, x + size, y + size, x, y + size); break;
    default: put_line(doc, section, line, x, y + size, x, y); break;
    }
}

// A new open design with the group section "G" (class 1001) at its root.
zitemtree* group_design_new(zdoc_tag** doc)
{
    *doc = bench_design_new();
    zitemtree* group = itemtree_node_new();
    section_name_insert(group, "G", 100, (*doc)->root);
    group->header->sclass = 1001;
    return group;
}

// The view's position in the group, past its last line, made current.
void group_view_set(zbenchdoc* b, zdoc_tag* doc, zitemtree* group)
{
    view_init(&b->view);
    itemref_init(doc, group, &b->view.cur);
    b->view.cur_line = 30000;
    current_view_set(&b->view);
    b->doc = doc;
}

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = nullptr;
    zitemtree* group = group_design_new(&doc);
    // Line numbers step through the squares side by side, so that the four
    // sides of one square lie far apart in the line order.
    for (int side = 0; side < 4; ++side)
        for (int q = 0; q < SQUARES; ++q) {
            const float x = static_cast<float>(q % ACROSS) * 2.0f;
            const float y = static_cast<float>(q / ACROSS) * 2.0f;
            square_side_put(doc, group, 1 + side * SQUARES + q, side, x, y, 1.0f);
        }
    group_view_set(b, doc, group);
}

void BM_HolesOn20000LooseLines(benchmark::State& state)
{
    bench_command_time(state, "HOLES", long(SQUARES) * 4, design_build);
}
BENCHMARK(BM_HolesOn20000LooseLines)->Unit(benchmark::kMillisecond);

// The die: 20 x 20 one-ups at a pitch of 110, each a sub-section of the group
// holding a 100 x 100 outline cut into 20 lines and 20 square holes of side
// 8 in a 5 x 4 grid. Lines step through the holes side by side and one side
// of each hole is drawn backwards, so that chains are not found in order.
constexpr int DIE_ACROSS = 20;
constexpr int DIE_ONEUPS = DIE_ACROSS * DIE_ACROSS;
constexpr int DIE_HOLES = 20;
constexpr int DIE_ITEMS_PER_ONEUP = 20 + DIE_HOLES * 4;

void die_build(zbenchdoc* b)
{
    zdoc_tag* doc = nullptr;
    zitemtree* group = group_design_new(&doc);
    for (int u = 0; u < DIE_ONEUPS; ++u) {
        zitemtree* oneup = itemtree_node_new();
        char name[12];
        std::snprintf(name, sizeof name, "U%d", u + 1);
        section_name_insert(oneup, name, 10 * (u + 1), group);
        const float ox = static_cast<float>(u % DIE_ACROSS) * 110.0f;
        const float oy = static_cast<float>(u / DIE_ACROSS) * 110.0f;
        int line = 1;
        // The outline, five lines a side, counter-clockwise.
        const float cx[4] = {0, 100, 100, 0}, cy[4] = {0, 0, 100, 100};
        for (int side = 0; side < 4; ++side) {
            const float x0 = ox + cx[side], y0 = oy + cy[side];
            const float x1 = ox + cx[(side + 1) % 4], y1 = oy + cy[(side + 1) % 4];
            for (int k = 0; k < 5; ++k) {
                const float f0 = static_cast<float>(k) / 5.0f, f1 = static_cast<float>(k + 1) / 5.0f;
                put_line(doc, oneup, line++, x0 + (x1 - x0) * f0, y0 + (y1 - y0) * f0, x0 + (x1 - x0) * f1,
                         y0 + (y1 - y0) * f1);
            }
        }
        for (int side = 0; side < 4; ++side)
            for (int h = 0; h < DIE_HOLES; ++h) {
                const float x = ox + 10.0f + static_cast<float>(h % 5) * 18.0f;
                const float y = oy + 12.0f + static_cast<float>(h / 5) * 22.0f;
                square_side_put(doc, oneup, line++, side, x, y, 8.0f);
            }
    }
    group_view_set(b, doc, group);
}

// Named sub-sections directly in the section.
std::vector<zitemtree*> subsections_of(zitemtree* section)
{
    std::vector<zitemtree*> entries, out;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries)
        if (e->header)
            out.push_back(e);
    return out;
}

void BM_HolesOnA40000ItemDie(benchmark::State& state)
{
    // Once before the timing: every one-up comes out as one outline section
    // holding its outline and its 20 holes.
    kernel_start_once();
    {
        zbenchdoc b;
        die_build(&b);
        zitemtree* group = b.view.cur.section;
        char code[7] = {0};
        command_run_entry("HOLES", code);
        const std::vector<zitemtree*> outlines = subsections_of(group);
        size_t pieces_wrong = 0;
        for (zitemtree* o : outlines)
            pieces_wrong += subsections_of(o).size() != DIE_HOLES + 1 ? 1 : 0;
        bench_design_free(&b);
        if ((code[0] != ' ' && code[0] != '\0') || outlines.size() != DIE_ONEUPS || pieces_wrong != 0) {
            state.SkipWithError("the die's outlines and holes are not found");
            for (auto _ : state) {
            }
            return;
        }
    }
    bench_command_time(state, "HOLES", long(DIE_ONEUPS) * DIE_ITEMS_PER_ONEUP, die_build);
}
BENCHMARK(BM_HolesOnA40000ItemDie)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
