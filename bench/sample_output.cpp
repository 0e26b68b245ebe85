// Sample-table output of a design of 5,000 rules: 200 closed cut loops of
// four lines, 1,000 creases, 500 perforations and plain cuts for the rest,
// through the output build with default sample options. Beside it the two
// offset passes the cut-loop stage makes of every loop (out by half the tear
// distance and back in by that over the sine of half the tear angle, then
// the other way round), ours on lines and arcs against ClipperOffset with
// round joins on the same loops flattened at 0.001 in micrometre integers.

#include <clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "bench/bench_fixture.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/output_paths.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/core/zstate.h"
#include "kernel/output/output_section.h"

namespace {

// Times a complete output build on a generated design, then compares the kernel's closed offsets
// with Clipper's on one set of slotted loops. cut_loops describes the loops once; loop_chain turns
// them into items with true arcs and loop_path into integer points. pass_distances gives both
// offset benchmarks the same pairs of distances, and their area counters let the results be
// compared.
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The sample options with their defaults (as the host's options object sets them).
void sample_defaults(zsampleoptparams* s)
{
    *s = zsampleoptparams{};
    const int32_t tools[27] = {9, 9, 10, 10, 10, 2, 10, 1, 3, 9, 9, 8, 8, 8, 8, 12, 1, 10, 10, 9, 9, 9, 10, 10, 10, 10, 4};
    for (int i = 0; i < 27; ++i)
        s->tool_map[i] = tools[i];
    // Entry 0 is left at the zero set by the reset above; the values start at index 1.
    for (int i = 1; i < 11; ++i)
        s->perf_options[i] = 6.0f;
    s->sample_text = 1;
    s->round_slot_cut = 1;
    s->overcut_tjunction = 1;
    s->loop_tolerance = 0.254;
    s->tear_distance = 8.001;
    s->tear_angle = 60.0;
    s->slot_width_limit = 1.27;
    s->tjunction_angle = 25.0;
    s->crease_cutback = 2.0f;
    s->grain_tolerance_angle = 15.0f;
    s->nick_values[0] = 2.38125f;
    s->max_overcrease_cut = 12.7f;
    s->max_overcrease_gap = 3.0f;
    s->sequence_value = 12.0f;
    for (zsamplecreasetool& t : s->crease_tools)
        t = zsamplecreasetool{3, 1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 0.1016f, 1.016f, 50.0f, 1.27f, 0, 1.3716f};
}

void BM_sample_output_5000_rules(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    zitemtree* s = bench_section_add(b.doc->root, "MAIN", 1000);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> at(0, 1500), turn(0, 6.2831853f), size(5, 40);
    int line = 1;
    for (int k = 0; k < 200; ++k) {
        // Boxes of 50 on a pitch of 75 leave 25 between them, so the cut loops stay separate from
        // each other.
        const float x = static_cast<float>(k % 20) * 75.0f, y = static_cast<float>(k / 20) * 75.0f;
        bench_box_put(b.doc, s, line, 1, 1, x, y, x + 50.0f, y + 50.0f);
        // Each box takes four line numbers, so the 200 boxes use 1 to 800.
        line += 4;
    }
    auto random_rule = [&](int type) {
        const float x = at(rng), y = at(rng), a = turn(rng), l = size(rng);
        bench_line_put(b.doc, s, line++, type, x, y, x + l * std::cos(a), y + l * std::sin(a));
    };
    for (int k = 0; k < 1000; ++k)
        random_rule(2);
    for (int k = 0; k < 500; ++k)
        random_rule(3);
    // After the creases and perforations the next number is 2,301, so this adds 2,700 plain cuts
    // and stops at exactly 5,000 rules.
    while (line <= 5000)
        random_rule(1);
    zprocoptparams process{};
    zsampleoptparams sample{};
    sample_defaults(&sample);
    for (auto _ : state) {
        zcodegroups groups{};
        output_section_build(0, nullptr, &process, &sample, &identity, &groups, nullptr);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("output failed");
        // The output is removed from the document before the next pass, so each build starts
        // without the previous result; the timer is paused meanwhile.
        output_section_clear(b.doc);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    state.counters["rules"] = 5000;
    bench_design_free(&b);
}
BENCHMARK(BM_sample_output_5000_rules)->Unit(benchmark::kMillisecond);

// Cut loops of 200 parts: rectangles of 30 to 60 with corners rounded by 3
// and a slot 2 wide and 15 deep in the top edge, counter-clockwise.
struct loop_piece {
    zcoord_tag a, b;
    // Signed angle in radians from a to b, positive for counter-clockwise.
    float sweep;   // 0 for a line
};
std::vector<std::vector<loop_piece>> cut_loops(int n)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> side(30.0f, 60.0f);
    const float r = 3.0f, h90 = 1.5707963f;
    std::vector<std::vector<loop_piece>> v;
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(k % 20) * 75.0f, y = static_cast<float>(k / 20) * 75.0f;
        // The slot is centred on m. With a width of at least 30 it stays 11 or more clear of the
        // rounded corners, and with a height of at least 30 its floor lies no lower than half way.
        const float w = side(rng), h = side(rng), m = x + w / 2.0f;
        const zcoord_tag p[] = {{x + r, y},         {x + w - r, y},     {x + w, y + r},      {x + w, y + h - r},
                                {x + w - r, y + h}, {m + 1.0f, y + h},  {m + 1.0f, y + h - 15.0f},
                                {m - 1.0f, y + h - 15.0f},               {m - 1.0f, y + h}, {x + r, y + h},
                                {x, y + h - r},     {x, y + r}};
        // Entry i belongs to the piece from p[i] to p[i + 1], so both arrays must keep the same
        // order. Entry 1, for instance, rounds the lower right corner, and entry 11 closes the
        // loop back to p[0].
        const float sweeps[] = {0, h90, 0, h90, 0, 0, 0, 0, 0, h90, 0, h90};
        std::vector<loop_piece> loop;
        for (int i = 0; i < 12; ++i)
            loop.push_back({p[i], p[(i + 1) % 12], sweeps[i]});
        v.push_back(loop);
    }
    return v;
}

zitem* loop_chain(const std::vector<loop_piece>& loop)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (const loop_piece& q : loop) {
        zitem* it = item_new_line_typed(&q.a, &q.b, 1, 2);
        // Every piece starts as a straight line; those with a sweep are then rewritten as arcs
        // over the same two end points.
        if (q.sweep != 0.0f)
            arc_from_chord(&item_as_line(it)->seg, &q.a, &q.b, q.sweep);
        itemlist_append_tail(it, &head, &tail);
    }
    return head;
}

// The loop as micrometre points, arcs flattened to a chord height of 0.001.
ClipperLib::Path loop_path(const std::vector<loop_piece>& loop)
{
    ClipperLib::Path path;
    auto put = [&](double px, double py) { path.emplace_back(std::llround(px * 1000.0), std::llround(py * 1000.0)); };
    for (const loop_piece& q : loop) {
        // Only the start is written, as the following piece supplies the end; the path closes
        // implicitly.
        put(q.a.x, q.a.y);
        if (q.sweep == 0.0f)
            continue;
        zitem* it = item_new_line_typed(&q.a, &q.b, 1, 2);
        zgeomline_tag& s = item_as_line(it)->seg;
        arc_from_chord(&s, &q.a, &q.b, q.sweep);
        const double rad = s.radius, a0 = std::atan2(q.a.y - s.centre.y, q.a.x - s.centre.x);
        // For radius 3 the step is about 0.0516, so a quarter turn needs 31 chords. The loop below
        // begins at 1 because the start point is already in the path, which adds 30 inner points.
        const double step = 2.0 * std::acos(1.0 - 0.001 / rad);
        const int n = static_cast<int>(std::ceil(std::fabs(q.sweep) / step));
        for (int i = 1; i < n; ++i) {
            const double t = a0 + q.sweep * i / n;
            put(s.centre.x + rad * std::cos(t), s.centre.y + rad * std::sin(t));
        }
        item_free(&it);
    }
    return path;
}

// The two passes' distances of the default tear distance and angle.
void pass_distances(float d[2][2])
{
    // The angle is halved within the conversion to radians: sin(30 degrees) = 0.5. The passes are
    // therefore 4.0005 then -8.001, and -4.0005 then 8.001. Moving out by 4.0005 is enough to
    // close the slot, which is only 2 wide.
    const float w = 8.001f / 2.0f, s = std::sin(60.0f * 3.14159265f / 360.0f);
    d[0][0] = w;
    d[0][1] = -w / s;
    d[1][0] = -w;
    d[1][1] = w / s;
}

void BM_loop_offsets_ours(benchmark::State& state)
{
    kernel_start_once();
    std::vector<zitem*> chains;
    for (const auto& l : cut_loops(200))
        chains.push_back(loop_chain(l));
    float d[2][2];
    pass_distances(d);
    double area = 0.0;
    for (auto _ : state) {
        area = 0.0;
        for (zitem* c : chains) {
            for (auto& pass : d) {
                // The offset replaces the chain through the pointer, so it works on a copy and the
                // source loop survives for the other pass and later iterations. Copying and
                // freeing are timed too.
                zitem* region = itemlist_copy(c);
                chain_offset_closed(pass[0], OFFSET_CORNER_ARC, &region);
                // The first pass may leave nothing; the second is then skipped and the loop adds
                // no area.
                if (region != nullptr)
                    chain_offset_closed(pass[1], OFFSET_CORNER_ARC, &region);
                if (region != nullptr)
                    area += std::fabs(path_signed_area(region));
                itemlist_free(&region);
            }
        }
    }
    state.counters["area"] = area;
    for (zitem*& c : chains)
        itemlist_free(&c);
    // Clears the message code so that nothing left by the offsets carries over to a later
    // benchmark.
    msgcode_clear();
}
BENCHMARK(BM_loop_offsets_ours)->Unit(benchmark::kMillisecond);

void BM_loop_offsets_clipper(benchmark::State& state)
{
    std::vector<ClipperLib::Path> paths;
    for (const auto& l : cut_loops(200))
        paths.push_back(loop_path(l));
    float d[2][2];
    pass_distances(d);
    double area = 0.0;
    for (auto _ : state) {
        area = 0.0;
        for (const ClipperLib::Path& p : paths) {
            for (auto& pass : d) {
                ClipperLib::Paths first, second;
                ClipperLib::ClipperOffset co;
                // The tolerance is in integer units, so 1.0 means 0.001, the same chord height
                // used to flatten the input.
                co.ArcTolerance = 1.0;
                co.AddPath(p, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                co.Execute(first, pass[0] * 1000.0);
                // Without this the original path would still be loaded and be offset again
                // together with the first result.
                co.Clear();
                co.AddPaths(first, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                co.Execute(second, pass[1] * 1000.0);
                for (const ClipperLib::Path& q : second)
                    area += std::fabs(ClipperLib::Area(q)) / 1e6;
            }
        }
    }
    state.counters["area"] = area;
}
BENCHMARK(BM_loop_offsets_clipper)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
