// Saving and opening the fold parts of a 3D workspace whose face meshes hold
// 500,000 points (500 face records of 1,000 points, each with its triangle
// indexes), each way timed on its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kernel/core/zstate.h"
#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int faces = 500;
constexpr int points_per_face = 1000;
const char* const file = "FOLDED.KVD";

// Empty until the set-up has run, so it also serves as the flag that keeps setup_once from making
// a second folder.
std::string folder;

void setup_once()
{
    if (!folder.empty()) return;
    kernel_start_once();
    // A writable array, because mkdtemp puts the name it chose in place of the X characters.
    char tmpl[] = "/tmp/kvd_bench_foldXXXXXX";
    folder = mkdtemp(tmpl);
    // The documents are saved and opened by bare file name, so the working directory decides where
    // the file lands.
    if (chdir(folder.c_str()) != 0) std::abort();
    setenv("TEMP", folder.c_str(), 1);
}

// Returns the workspace as the current document; the caller must clear the current document before
// freeing it.
zdoc_tag* folded_workspace()
{
    zdoc_tag* d = fold3d_workspace_new();
    std::strncpy(d->name, file, DOC_NAME_LEN - 1);
    d->kind = DOC_MANUFACTURING;
    d->open = 1;
    zfoldsource* s = foldsource_append(d->fold);
    for (int k = 0; k < faces; k++) {
        zfacerec* f = facerec_append(s);
        f->face_number = static_cast<uint16_t>(k + 1);
        f->npoints = points_per_face;
        f->points = static_cast<zcoord3*>(std::calloc(points_per_face, sizeof(zcoord3)));
        for (int i = 0; i < points_per_face; i++) f->points[i] = {float(i), float(k), float(i % 7)};
        // A strip of 1,000 points has 998 triangles, so 2,994 indexes.
        f->nindex = 3 * (points_per_face - 2);
        f->index = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(f->nindex), sizeof(uint32_t)));
        // Triangle t uses points t, t + 1 and t + 2: i = 5 is the last corner of triangle 1 and
        // gives 1 + 2 = 3. The largest, i = 2993, gives 997 + 2 = 999, the last point.
        for (int i = 0; i < f->nindex; i++) f->index[i] = static_cast<uint32_t>(i / 3 + i % 3);
        f->npolys = 1;
        // One polygon needs two entries, its start and its end in the index array. The start stays
        // 0 from calloc.
        f->polys = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
        f->polys[1] = static_cast<uint32_t>(f->nindex);
    }
    zfolddesign* design = folddesign_new();
    folddesign_store(design)->source = s;
    foldmodel_design_append(d, design);
    current_doc_set(d);
    return d;
}

// The workspace is built once, outside the timing, and the same one is saved in each pass.
void BM_FoldPartsSave(benchmark::State& state)
{
    setup_once();
    zdoc_tag* d = folded_workspace();
    for (auto _ : state) {
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        if (!msgcode_ok()) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * faces * points_per_face);
    current_doc_set(nullptr);
    doc_free(d);
}
BENCHMARK(BM_FoldPartsSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FoldPartsOpen(benchmark::State& state)
{
    setup_once();
    // The folder is new in each process, so the file is there only if the save benchmark ran
    // first. Writing it here lets this benchmark run alone under a filter.
    if (access(file, R_OK) != 0) {
        zdoc_tag* d = folded_workspace();
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        current_doc_set(nullptr);
        doc_free(d);
    }
    for (auto _ : state) {
        zdoc_tag* d = doc_new();
        current_doc_set(d);
        char message[RESTORE_MESSAGE_LEN];
        int status = 0;
        zrestorereq req;
        req.message = message;
        req.status = &status;
        file_open_by_name(d, file, req);
        // A clean message code is not enough: the fold sources must have been read too, or the
        // time would be for an open without the fold parts.
        if (!msgcode_ok() || d->fold == nullptr || d->fold->sources == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        // Only the open is timed. The current document is cleared before the free so that it never
        // points to a freed one.
        state.PauseTiming();
        current_doc_set(nullptr);
        doc_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * faces * points_per_face);
}
BENCHMARK(BM_FoldPartsOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
