// The double-line and bezier builtins of the plug-in, loaded by the runtime
// stand-in's loader as a script would reach them (this program links the
// shared kernel, not its objects): "removedoublelines" over 500 objects of
// 1,000 segments each in its deletion and its output pass beside GEOS's
// unary union of the same segments, and "bezierarcs" with its printing sent
// to /dev/null (its pieces first measured against the cubics) beside
// ConvertBeziersToArcs alone on the same cubics.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <geos_c.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/piece_check.h"

#include "KVDLib/kvdlib.h"
#include "platform/plax_db/plax_db.h"
#include "platform/zvlshr/zvlshr.h"

namespace {

zvlmodule* module()
{
    static zvlmodule* m = nullptr;
    if (m == nullptr) {
        // CKR_BENCH_MODULE names another build of the plug-in to compare with.
        const char* path = std::getenv("CKR_BENCH_MODULE");
        char error[512] = "";
        m = zvl_module_load(path != nullptr ? path : CKR_MODULE_PATH, "pellarckrbltin", error, sizeof error);
        if (m == nullptr) {
            std::fprintf(stderr, "%s\n", error);
            std::exit(1);
        }
    }
    return m;
}

constexpr int objects = 500;
constexpr int squares_per_object = 250;   // 1,000 segments

// Object k: a 25 x 10 grid of closed squares of side 5 (neighbours share
// edges), shifted by k so that every object overlaps the one before it.
struct square {
    float x, y;
};

std::vector<std::vector<square>> drawing(int count = objects)
{
    std::vector<std::vector<square>> out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < squares_per_object; ++i)
            out[static_cast<std::size_t>(k)].push_back(
                {static_cast<float>((i % 25) * 5 + (k % 10) * 2.5), static_cast<float>((i / 25) * 5 + k * 20)});
    return out;
}

zvlobj drawing_value(const std::vector<std::vector<square>>& d)
{
    PLAX_obj* group = PLAX_group_create();
    for (const auto& object : d) {
        PLAX_obj* obj = CNO_create();
        for (const square& s : object) {
            PLAX_contour* c = CNT_create();
            CNT_moveto(c, s.x, s.y);
            CNT_lineto(c, s.x + 5, s.y);
            CNT_lineto(c, s.x + 5, s.y + 5);
            CNT_lineto(c, s.x, s.y + 5);
            CNT_lineto(c, s.x, s.y);
            CNT_make_closed(c);
            OBJ_insert_last(obj, c);
        }
        OBJ_insert_sub(group, obj);
    }
    return OBJ_make_zvl(group);
}

void run_pass(benchmark::State& state, int pass)
{
    const int count = static_cast<int>(state.range(0));
    const auto d = drawing(count);
    std::size_t contours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const zvlobj in = drawing_value(d);
        const zvlobj args[] = {in, zvl_int_obj(pass)};
        state.ResumeTiming();
        const zvlobj out = zvl_call(module(), "removedoublelines", 2, args);
        state.PauseTiming();
        contours = static_cast<std::size_t>(OBJ_contour_count(PLAX_get_handle(out)));
        zvl_runtime_end();
        state.ResumeTiming();
    }
    state.counters["contours"] = static_cast<double>(contours);
    state.SetItemsProcessed(state.iterations() * count * squares_per_object * 4);
}

// 500 objects make 18 batches (28 objects of 1,000 segments pass the limit
// of 27,000; the last holds 24); 28 objects make one.
void BM_RemoveDoubleLines_Deletion(benchmark::State& state) { run_pass(state, 0); }
BENCHMARK(BM_RemoveDoubleLines_Deletion)->Arg(objects)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RemoveDoubleLines_Output(benchmark::State& state) { run_pass(state, 1); }
BENCHMARK(BM_RemoveDoubleLines_Output)->Arg(28)->Arg(objects)->Unit(benchmark::kMillisecond)->Iterations(1);

// GEOS's unary union of the same 500,000 segments, as one multi-line.
void BM_GeosUnaryUnion(benchmark::State& state)
{
    const auto d = drawing();
    GEOSContextHandle_t h = GEOS_init_r();
    double length = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GEOSGeometry*> lines;
        for (const auto& object : d)
            for (const square& s : object) {
                const float xs[5] = {s.x, s.x + 5, s.x + 5, s.x, s.x};
                const float ys[5] = {s.y, s.y, s.y + 5, s.y + 5, s.y};
                for (int i = 0; i < 4; ++i) {
                    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
                    GEOSCoordSeq_setXY_r(h, seq, 0, xs[i], ys[i]);
                    GEOSCoordSeq_setXY_r(h, seq, 1, xs[i + 1], ys[i + 1]);
                    lines.push_back(GEOSGeom_createLineString_r(h, seq));
                }
            }
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
        state.ResumeTiming();
        GEOSGeometry* merged = GEOSUnaryUnion_r(h, all);
        state.PauseTiming();
        GEOSLength_r(h, merged, &length);
        GEOSGeom_destroy_r(h, merged);
        GEOSGeom_destroy_r(h, all);
        state.ResumeTiming();
    }
    GEOS_finish_r(h);
    state.counters["length"] = length;
    state.SetItemsProcessed(state.iterations() * objects * squares_per_object * 4);
}
BENCHMARK(BM_GeosUnaryUnion)->Unit(benchmark::kMillisecond)->Iterations(2);

struct cubic {
    double v[8];   // start, end, first control, second control
};

std::vector<cubic> random_cubics(int n)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> pos(0.0, 100.0), off(-20.0, 20.0);
    std::vector<cubic> out(static_cast<std::size_t>(n));
    for (cubic& c : out) {
        c.v[0] = pos(rng);
        c.v[1] = pos(rng);
        c.v[4] = c.v[0] + off(rng);
        c.v[5] = c.v[1] + off(rng);
        c.v[6] = c.v[4] + off(rng);
        c.v[7] = c.v[5] + off(rng);
        c.v[2] = c.v[6] + off(rng);
        c.v[3] = c.v[7] + off(rng);
    }
    return out;
}

// Standard output goes to /dev/null while it lives.
struct quiet_stdout {
    quiet_stdout()
    {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

// A number as "bezierarcs" takes it: rounded to four decimals, halves away
// from zero, into a float.
double rounded4(double v)
{
    return static_cast<float>(std::trunc(v * 10000.0 + (v * 10000.0 > 0.0 ? 0.5 : -0.5)) / 10000.0);
}

// The pieces of one result of "bezierarcs": lines, and arcs with the radius
// and the sweep that their start, end, centre and direction give.
std::vector<piece_check::dpiece> result_pieces(zvlobj r)
{
    std::vector<piece_check::dpiece> out;
    for (std::uint64_t i = 0; i < zvl_array_length(r); ++i) {
        const zvlobj* e = zvl_array_elements(zvl_array_elements(r)[i]);
        piece_check::dpiece p{{zvl_real(e[1]), zvl_real(e[2])}, {zvl_real(e[3]), zvl_real(e[4])}, {0, 0}, -1.0, 0.0};
        if (std::strcmp(zvl_string(e[0]), "A") == 0) {
            p.c = {zvl_real(e[5]), zvl_real(e[6])};
            const double ux = p.s.x - p.c.x, uy = p.s.y - p.c.y, vx = p.e.x - p.c.x, vy = p.e.y - p.c.y;
            p.radius = std::hypot(ux, uy);
            double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
            const double two_pi = 6.283185307179586;
            if (zvl_int(e[7]) > 0)
                a = a < 0.0 ? a : a - two_pi;   // clockwise
            else
                a = a > 0.0 ? a : a + two_pi;
            p.sweep = a;
        }
        out.push_back(p);
    }
    return out;
}

void BM_BezierArcs(benchmark::State& state)
{
    const std::vector<cubic> cubics = random_cubics(10000);
    zvlmodule* m = module();
    std::size_t i = 0;
    quiet_stdout quiet;
    // The builtin's own output, measured once against the rounded cubics
    // before the timing: pieces and cubics that stray must be 0.
    piece_check::tally check;
    for (const cubic& c : cubics) {
        zvlobj args[8];
        for (int k = 0; k < 8; ++k)
            args[k] = flt_obj(c.v[k]);
        const zvlobj r = zvl_call(m, "bezierarcs", 8, args);
        piece_check::dcubic dc{{{rounded4(c.v[0]), rounded4(c.v[1])},
                                {rounded4(c.v[4]), rounded4(c.v[5])},
                                {rounded4(c.v[6]), rounded4(c.v[7])},
                                {rounded4(c.v[2]), rounded4(c.v[3])}}};
        piece_check::measure(dc, result_pieces(r), &c - cubics.data(), check);
    }
    zvl_runtime_end();
    for (auto _ : state) {
        const cubic& c = cubics[i++ % cubics.size()];
        zvlobj args[8];
        for (int k = 0; k < 8; ++k)
            args[k] = flt_obj(c.v[k]);
        benchmark::DoNotOptimize(zvl_call(m, "bezierarcs", 8, args));
        // The runtime frees its values now and then, as a collector would.
        if (i % cubics.size() == 0)
            zvl_runtime_end();
    }
    zvl_runtime_end();
    state.SetItemsProcessed(state.iterations());
    state.counters["pieces"] = static_cast<double>(check.pieces);
    state.counters["stray_pieces"] = static_cast<double>(check.over);
    state.counters["stray_cubics"] = static_cast<double>(check.curve_over);
    state.counters["worst_of_tol"] = check.worst;
}
BENCHMARK(BM_BezierArcs);

void BM_ConvertBeziersToArcsAlone(benchmark::State& state)
{
    const std::vector<cubic> cubics = random_cubics(10000);
    std::size_t i = 0;
    for (auto _ : state) {
        const cubic& c = cubics[i++ % cubics.size()];
        zitem* list = KVDLib::NewItem(TBEZIER);
        auto* b = static_cast<zbezier*>(list);
        b->start = {static_cast<float>(c.v[0]), static_cast<float>(c.v[1])};
        b->end = {static_cast<float>(c.v[2]), static_cast<float>(c.v[3])};
        b->control1 = {static_cast<float>(c.v[4]), static_cast<float>(c.v[5])};
        b->control2 = {static_cast<float>(c.v[6]), static_cast<float>(c.v[7])};
        KVDLib::ConvertBeziersToArcs(nullptr, &list);
        benchmark::DoNotOptimize(list);
        KVDLib::DeleteItemList(&list);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertBeziersToArcsAlone);

}  // namespace

BENCHMARK_MAIN();
