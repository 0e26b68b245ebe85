// The export of an embedded design through the Kelx module: a layout of
// 100,000 lines opened by the control's stand-in, its plate scanned a call a
// line and written through the design writer into a saved design file, with
// and without the stand-in's call log. Its peer writes the same lines
// straight from the layout's scan, without the module and the dispatch calls. The module is loaded through the runtime's
// loader in a program of KVDLibShared.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "KVDLib/kvd_writer.h"
#include "platform/kelx/kelx_control.h"
#include "platform/zvlshr/zvlshr.h"

using namespace KVDLib;

namespace {

constexpr int LINES = 100000;

struct bench_layout {
    std::string dir;
    std::string layout;
    zvlmodule* module = nullptr;
};

// The layout: rows of short lines, every tenth an arc.
bench_layout& fixture()
{
    static bench_layout* f = nullptr;
    if (f != nullptr)
        return *f;
    f = new bench_layout();
    char pattern[] = "/tmp/kelx_bench_XXXXXX";
    f->dir = mkdtemp(pattern);
    f->layout = f->dir + "/plate.mfg";
    CCadApp app;
    std::unique_ptr<CCadDoc> doc(app.CreateNewDocument("", CADDOC_DESIGN));
    {
        CCreateKvd writer(dynamic_cast<CCadDesDoc*>(doc.get()), false);
        for (int i = 0; i < LINES; ++i) {
            float x = static_cast<float>(i % 500) * 4.0f, y = static_cast<float>(i / 500) * 4.0f;
            if (i % 10 == 9)
                writer.OutputArc1(x, y, x + 3.0f, y, 2.0f, 0);
            else
                writer.OutputLine(x, y, x + 3.0f, y + 1.0f);
        }
    }
    CCadMfgDoc mfg(doc->ReleaseZDoc());
    mfg.SaveDocument(f->layout.c_str(), 0);
    char why[256] = "";
    f->module = zvl_module_load(KELXBLTIN_PATH, "kelxbltin", why, sizeof why);
    if (f->module == nullptr)
        std::fprintf(stderr, "kelxbltin: %s\n", why);
    return *f;
}

zvlobj text(const std::string& s)
{
    return cstr_obj(static_cast<int64_t>(s.size()), s.c_str());
}

// range(0): 1 with the stand-in's call log on (as the tests run it), 0 without.
void BM_KelxPlateExportEmbDesign(benchmark::State& state)
{
    kelx_call_log_enable(state.range(0) != 0);
    bench_layout& f = fixture();
    if (f.module == nullptr) {
        state.SkipWithError("module not loaded");
        return;
    }
    zvlobj none = zvl_call(f.module, "Kelx_LoadControl", 0, nullptr);
    zvlobj open[1] = {text(f.layout)};
    zvl_call(f.module, "Kelx_OpenDesign", 1, open);
    zvl_call(f.module, "Kelx_PlateMaking", 0, nullptr);
    (void)none;
    const std::string out = f.dir + "/e.kvd";
    for (auto _ : state) {
        zvlobj args[3] = {zvl_int_obj(0), zvl_int_obj(0), text(out)};
        zvlobj r = zvl_call(f.module, "KelxPlate_ExportEmbDesign", 3, args);
        if (zvl_int(r) != 1)
            state.SkipWithError("export failed");
        state.PauseTiming();
        kelx_call_log_clear();
        state.ResumeTiming();
    }
    state.counters["lines"] = LINES;
    kelx_call_log_enable(true);
}
BENCHMARK(BM_KelxPlateExportEmbDesign)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same lines scanned straight from the layout and written.
void BM_WriterFromLayoutScan(benchmark::State& state)
{
    bench_layout& f = fixture();
    CCadApp app;
    std::unique_ptr<CCadDoc> layout(app.OpenDocument(nullptr, f.layout.c_str(), nullptr));
    auto* mfg = dynamic_cast<CCadMfgDoc*>(layout.get());
    if (mfg == nullptr) {
        state.SkipWithError("no layout");
        return;
    }
    const std::string out = f.dir + "/w.kvd";
    for (auto _ : state) {
        long count = 0;
        mfg->InitTopLevelScan(0, 3, 0, &count);
        std::unique_ptr<CCadDoc> doc(app.CreateNewDocument("", CADDOC_DESIGN));
        {
            CCreateKvd writer(dynamic_cast<CCadDesDoc*>(doc.get()), true);
            writer.SetDesignNumber(1);
            writer.StartLayer("", 0);
            long kind = 0, type = 0;
            double v[8];
            for (long i = 0; i < count; ++i) {
                mfg->GetDesignLine(&kind, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
                writer.SetTypePointage(static_cast<int>(type), 2);
                if (kind == 1) {
                    writer.OutputLine(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
                } else {
                    double r = std::hypot(v[0] - v[4], v[1] - v[5]);
                    writer.OutputArc1(float(v[0]), float(v[1]), float(v[2]), float(v[3]),
                                      float(v[7] < 0 ? -r : r), std::fabs(v[7]) > 180 ? 1 : 0);
                }
            }
        }
        if (doc->SaveDocument(out.c_str(), 0) != 1)
            state.SkipWithError("save failed");
    }
    state.counters["lines"] = LINES;
}
BENCHMARK(BM_WriterFromLayoutScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
