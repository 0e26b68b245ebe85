// The PostScript export writer: 500,000 lines and 100,000 tangent arcs made
// once in memory, written through the writer with their arcs smoothed into
// cubic runs (output per second on one core, time per item, peak resident
// size); and the arc smoothing alone over 100,000 tangent arcs of 10 mm on a
// radius of 100 m, where the bound on a run's length keeps each new arc's
// re-check of its run from growing with the run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/exchange/epsf_export.h"
#include "kernel/exchange/epsf_smooth.h"
#include "kernel/exchange/export_out.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int LINES = 500000;
constexpr int ARCS = 100000;

zitem* line_new(float x0, float y0, float x1, float y1)
{
    return bench_line_new(x0, y0, x1, y1, 1);
}

// count tangent arcs of the given length on circles of the given radius,
// alternating sense every `flip` arcs (0: never), starting at the origin.
std::vector<zitem*> tangent_arcs(int count, double radius, double length, int flip)
{
    std::vector<zitem*> out;
    out.reserve(static_cast<size_t>(count));
    double x = 0, y = 0, heading = 0, sense = 1;
    double sweep = length / radius;
    for (int i = 0; i < count; ++i) {
        if (flip > 0 && i > 0 && i % flip == 0)
            sense = -sense;
        double cx = x - sense * radius * std::sin(heading);
        double cy = y + sense * radius * std::cos(heading);
        double a0 = std::atan2(y - cy, x - cx);
        double a1 = a0 + sense * sweep;
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.radius = static_cast<float>(radius);
        s.sweep = static_cast<float>(sense * sweep);
        s.length = static_cast<float>(length);
        s.centre = {static_cast<float>(cx), static_cast<float>(cy)};
        s.start = {static_cast<float>(x), static_cast<float>(y)};
        s.end = {static_cast<float>(cx + radius * std::cos(a1)), static_cast<float>(cy + radius * std::sin(a1))};
        x = s.end.x;
        y = s.end.y;
        heading += sense * sweep;
        out.push_back(it);
    }
    return out;
}

void BM_EpsExportLinesAndArcs(benchmark::State& state)
{
    zdoc_tag* doc = bench_doc();
    static std::vector<zitem*> lines;
    static std::vector<zitem*> arcs;
    if (lines.empty()) {
        for (int i = 0; i < LINES; ++i) {
            float x = static_cast<float>(i % 1000) * 1.25f;
            float y = static_cast<float>(i / 1000) * 0.75f;
            lines.push_back(line_new(x, y, x + 10.0f, y + 7.5f));
        }
        // Tangent arcs of 5 mm on 20 mm, turning sense every 8 arcs.
        arcs = tangent_arcs(ARCS, 20.0, 5.0, 8);
    }
    std::string file = "/tmp/kvd_bench_export.eps";
    long bytes = 0;
    for (auto _ : state) {
        char title[EPSF_TITLE_LEN + 1];
        epsf_out_pens_reset();
        epsf_out_open(file.c_str(), 3, title, nullptr);
        epsf_out_header(nullptr, nullptr, title, zsize_tag{0, 1250, 0, 400}, 3);
        for (zitem* it : lines)
            epsf_out_put_item(doc, nullptr, item_copy(it));
        for (zitem* it : arcs)
            epsf_out_put_item(doc, nullptr, item_copy(it));
        epsf_out_run_flush();
        char code[7] = "      ";
        epsf_out_trailer(code);
        struct stat st {};
        stat(file.c_str(), &st);
        bytes = static_cast<long>(st.st_size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (LINES + ARCS));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    std::remove(file.c_str());
}
BENCHMARK(BM_EpsExportLinesAndArcs)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arcs of 10 mm on a radius of 100 m, all of one sense: every arc joins the
// run and every fit succeeds, so only the bound on a run ends it.
void BM_EpsSmoothLongTangentRun(benchmark::State& state)
{
    zdoc_tag* doc = bench_doc();
    static std::vector<zitem*> arcs = tangent_arcs(ARCS, 100000.0, 10.0, 0);
    std::string file = "/tmp/kvd_bench_smooth.eps";
    long curves = 0;
    for (auto _ : state) {
        char title[EPSF_TITLE_LEN + 1];
        epsf_out_pens_reset();
        epsf_out_open(file.c_str(), 3, title, nullptr);
        epsf_out_header(nullptr, nullptr, title, zsize_tag{-1000, 1000, -1000, 1000}, 3);
        for (zitem* it : arcs)
            epsf_out_put_item(doc, nullptr, item_copy(it));
        epsf_out_run_flush();
        char code[7] = "      ";
        epsf_out_trailer(code);
        curves = 0;
        FILE* f = std::fopen(file.c_str(), "r");
        char buf[512];
        while (f != nullptr && std::fgets(buf, sizeof buf, f) != nullptr) {
            size_t n = std::strlen(buf);
            if (n >= 3 && std::strcmp(buf + n - 3, " C\n") == 0)
                ++curves;
        }
        if (f != nullptr)
            std::fclose(f);
    }
    state.counters["beziers"] = static_cast<double>(curves);
    state.counters["arcs_per_bezier"] = curves > 0 ? static_cast<double>(ARCS) / curves : 0.0;
    state.counters["run_bound"] = EPSF_RUN_MAX;
    std::remove(file.c_str());
    (void)doc;
}
BENCHMARK(BM_EpsSmoothLongTangentRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
