// Folding as a host drives it through CFoldClass: a strip of 50 panels
// (30 x 50, 49 creases) drawn with the language and converted once; each step
// folds every crease to a new angle with foldAll and reads back what a viewer
// draws for the frame: every face's triangles in 3D, and with a board caliper
// the thick front of every face and its edge walls.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"

namespace {

using namespace KVDLib;

constexpr int PANELS = 50;

struct strip_design {
    CCadApp app;
    std::unique_ptr<CCadDoc> doc;
    std::unique_ptr<CFoldClass> fold;
    int status = -1;
};

// The strip, drawn and converted once per process.
strip_design* strip()
{
    static strip_design s;
    if (s.fold)
        return &s;
    CCadApp::SetDefaultUserUnits(1.0f);
    s.doc.reset(s.app.CreateNewDocument(nullptr, CADDOC_DESIGN));
    const float w = 30, h = 50, len = w * PANELS;
    char code[8] = {};
    char buf[128];
    std::snprintf(buf, sizeof buf, "FROm 0 0 TO 0 %g", h);
    s.doc->ExeCommand(buf, code);
    std::snprintf(buf, sizeof buf, "TO %g %g", len, h);
    s.doc->ExeCommand(buf, code);
    std::snprintf(buf, sizeof buf, "TO %g 0", len);
    s.doc->ExeCommand(buf, code);
    s.doc->ExeCommand("TO 0 0", code);
    for (int i = 1; i < PANELS; i++) {
        std::snprintf(buf, sizeof buf, "FROm %g 0 TO %g %g TYPe 2", i * w, i * w, h);
        s.doc->ExeCommand(buf, code);
    }
    s.fold.reset(new CFoldClass(static_cast<CCadDesDoc*>(s.doc.get())));
    s.status = s.fold->ConvertTo3D();
    return &s;
}

void fold_steps(benchmark::State& state, float caliper)
{
    strip_design* s = strip();
    CFoldClass& fold = *s->fold;
    fold.setBoardCaliper(caliper);
    fold.foldFlat();
    const int faces = fold.getNumberFaces();
    long triangles = 0;
    int step = 0;
    for (auto _ : state) {
        // Angles that keep the strip from closing on itself.
        fold.foldAll(static_cast<float>(10 + step++ % 30));
        for (int face = 1; face <= faces; face++) {
            if (caliper > 0) {
                zpolygondata2 front{}, walls{};
                triangles += fold.getFaceTriangles2(face, 1, &front);
                triangles += fold.getEdgeTriangles(face, &walls);
                fold.freepolygondata2(&front);
                fold.freepolygondata2(&walls);
            } else {
                zfacepolygondata placed{};
                triangles += fold.getFaceTriangles(face, 1, &placed);
                fold.freepolygondata(&placed);
            }
        }
    }
    state.counters["status"] = s->status;
    state.counters["faces"] = faces;
    state.counters["folds"] = fold.getNumberFolds();
    state.counters["triangles_per_step"] =
        state.iterations() ? static_cast<double>(triangles) / static_cast<double>(state.iterations()) : 0;
}

void BM_CFoldClassFoldAllStrip50(benchmark::State& state) { fold_steps(state, 0.0f); }
BENCHMARK(BM_CFoldClassFoldAllStrip50)->Unit(benchmark::kMillisecond);

void BM_CFoldClassFoldAllStrip50Board(benchmark::State& state) { fold_steps(state, 0.5f); }
BENCHMARK(BM_CFoldClassFoldAllStrip50Board)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
