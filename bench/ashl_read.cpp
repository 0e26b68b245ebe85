// ASHL reading and fill joining. vtlReadFile reads one drawing of 2 million
// lines (about 100 MB, each line a record of about 50 bytes) a byte at a
// time from the buffered stream; its peer in the same run reads the same
// file byte by byte and does nothing else. vtlJoinFillBoundary joins 20,000
// shuffled, partly reversed segments of 200 polylines through its end-point
// index; its peer is the plain walk, which restarts after each join.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ashl_bench_writer.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"

namespace {

constexpr int LINES = 2000000;

struct drawing_file : bench_drawing_file {
    drawing_file()
    {
        std::string s = ashl_lines_drawing_head(LINES, false);
        std::mt19937 rng(1);
        std::string body;
        for (int i = 0; i < LINES; i++) {
            double p[6];
            for (double& v : p)
                v = 1.0 + (rng() % 100000) / 1024.0;
            ashl_line_put(s, body, i % 8, p);
        }
        ashl_drawing_end(s);
        write(s, "ashl_bench");
    }
};

const drawing_file& drawing()
{
    static drawing_file d;
    return d;
}

void BM_AshlReadFile(benchmark::State& state)
{
    const drawing_file& d = drawing();
    for (auto _ : state) {
        vtlDoc* doc = vtlReadFile(d.path.c_str());
        if (!doc) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(doc->models->objects);
        vtlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
}
BENCHMARK(BM_AshlReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AshlByteScan(benchmark::State& state)
{
    const drawing_file& d = drawing();
    for (auto _ : state) {
        FILE* f = std::fopen(d.path.c_str(), "rb");
        uint64_t sum = 0;
        int c;
        while ((c = getc_unlocked(f)) != EOF)
            sum += static_cast<unsigned>(c);
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
}
BENCHMARK(BM_AshlByteScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200 polylines of 100 lines, far apart, shuffled, every other one reversed.
vtlObject* boundary(std::mt19937& rng)
{
    struct seg {
        double a[4], b[4];
    };
    std::vector<seg> segs;
    for (int p = 0; p < 200; p++) {
        double x = 1000.0 * p, y = 0;
        for (int i = 0; i < 100; i++) {
            seg s{{x, y, 0, 1}, {x + 1 + rng() % 5, y + static_cast<double>(rng() % 7) - 3, 0, 1}};
            x = s.b[0];
            y = s.b[1];
            if (rng() % 2)
                std::swap(s.a, s.b);
            segs.push_back(s);
        }
    }
    std::shuffle(segs.begin(), segs.end(), rng);
    vtlObject* head = nullptr;
    for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
        vtlLine* l = static_cast<vtlLine*>(vtlNewObject(VTL_LINE));
        std::memcpy(l->start, it->a, sizeof l->start);
        std::memcpy(l->end, it->b, sizeof l->end);
        l->next = head;
        head = l;
    }
    return head;
}

template <void (*join)(vtlObject**)>
void BM_AshlJoin(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        vtlPool pool;
        vtlPoolInit(&pool);
        vtlPool* previous = vtlPoolSetCurrent(&pool);
        std::mt19937 rng(3);
        vtlObject* list = boundary(rng);
        state.ResumeTiming();
        join(&list);
        state.PauseTiming();
        benchmark::DoNotOptimize(list);
        vtlPoolSetCurrent(previous);
        vtlPoolFreeAll(&pool);
        state.ResumeTiming();
    }
}
BENCHMARK_TEMPLATE(BM_AshlJoin, vtlJoinFillBoundary)->Name("BM_AshlJoinIndexed")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AshlJoin, vtlJoinFillBoundaryWalk)->Name("BM_AshlJoinWalk")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
