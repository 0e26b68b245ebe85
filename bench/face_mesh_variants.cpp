// Face meshes with the board thickness on a design of 60 faces in a row,
// each hinged to the next: two fold poses alternated (every switch after the
// first should find the variants of the pose it comes back to; the hit rate
// is reported), the first build of every face's mesh, and the design's edge
// meshes (the shared side-wall mesh and the side-wall record of the pose).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/segment.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/model/document.h"

namespace {

constexpr int nfaces = 60;

zitem* line(float x0, float y0, float x1, float y1)
{
    const zcoord_tag p{x0, y0}, q{x1, y1};
    return item_new_line_typed(&p, &q, 1, 2);
}

// A row of 60 faces 10 by 40 whose shared sides are folds; the outlines
// are octagons-ish: rectangles with their corners cut, eight cut edges.
struct zrow {
    zfoldmodel model{};
    std::unique_ptr<zdoc_tag> doc = std::make_unique<zdoc_tag>();
    zfolddesign* design = nullptr;
    std::vector<zfold*> folds;

    zrow()
    {
        fold_defaults_init(&model);
        model.show_thickness = 1;
        doc->fold = &model;
        design = folddesign_new();
        design->caliper = 0.5f;
        design->source_design = design;
        model.designs = design;
        zface** slot = &design->faces;
        std::vector<zface*> faces;
        for (int k = 0; k < nfaces; k++) {
            zface* f = face_new();
            matrix3x4_identity(&f->frame);
            const float x = 10.0f * k;
            const float P[8][2] = {{x + 1, 0}, {x + 9, 0}, {x + 10, 1}, {x + 10, 39},
                                   {x + 9, 40}, {x + 1, 40}, {x, 39}, {x, 1}};
            for (int i = 0; i < 8; i++)
                itemlist_append(&f->outline, line(P[i][0], P[i][1], P[(i + 1) % 8][0], P[(i + 1) % 8][1]));
            *slot = f;
            slot = &f->next;
            faces.push_back(f);
        }
        zfold** fslot = &design->folds;
        for (int k = 0; k + 1 < nfaces; k++) {
            zfold* f = fold_new();
            f->face1 = faces[k];
            f->face2 = faces[k + 1];
            f->mid = {10.0f * (k + 1), 20};
            *fslot = f;
            fslot = &f->next;
            folds.push_back(f);
        }
    }
    ~zrow()
    {
        for (zface* f = design->faces; f; f = f->next)
            itemlist_free(&f->outline);
        model.designs = nullptr;
        folddesign_mesh_release(doc.get(), design, true);
        foldlist_free(&design->folds);
        facelist_free(&design->faces);
        folddesign_free(&design);
        doc->fold = nullptr;
    }
    void pose(int p)
    {
        for (size_t k = 0; k < folds.size(); k++)
            folds[k]->bend_angle = p == 0 ? 3.14159265f : 1.5f + 0.01f * k;
    }
    // The fold model lets go of every face's arrays and asks for them anew;
    // returns the faces served by a variant made before.
    int switch_to(int p)
    {
        pose(p);
        int hits = 0;
        for (zface* f = design->faces; f; f = f->next) {
            face_vertices_drop(f);
            zfacevertices* before = f->mesh ? f->mesh->variants : nullptr;
            int n = 0;
            for (zfacevertices* c = before; c; c = c->next)
                n++;
            face_mesh_build(doc.get(), design, f);
            int m = 0;
            for (zfacevertices* c = f->mesh ? f->mesh->variants : nullptr; c; c = c->next)
                m++;
            hits += m == n ? 1 : 0;
        }
        return hits;
    }
};

void face_mesh_pose_switch(benchmark::State& state)
{
    zrow row;
    row.switch_to(0);
    row.switch_to(1);
    int p = 0;
    int64_t hits = 0, asked = 0;
    for (auto _ : state) {
        hits += row.switch_to(p);
        asked += nfaces;
        p ^= 1;
    }
    state.counters["hit_rate"] = asked ? double(hits) / double(asked) : 0.0;
    state.counters["per_face_us"] =
        benchmark::Counter(double(asked), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(face_mesh_pose_switch)->Iterations(100)->Unit(benchmark::kMillisecond);

void face_mesh_first_build(benchmark::State& state)
{
    zrow row;
    row.pose(1);
    int64_t built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (zface* f = row.design->faces; f; f = f->next) {
            face_vertices_drop(f);
            facemesh_free(&f->mesh);
        }
        state.ResumeTiming();
        for (zface* f = row.design->faces; f; f = f->next)
            face_mesh_build(row.doc.get(), row.design, f);
        built += nfaces;
    }
    state.counters["per_face_us"] =
        benchmark::Counter(double(built), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(face_mesh_first_build)->Unit(benchmark::kMillisecond);

void design_edge_meshes(benchmark::State& state)
{
    zrow row;
    row.switch_to(1);
    for (auto _ : state) {
        state.PauseTiming();
        folddesign_mesh_release(row.doc.get(), row.design, true);
        hingemesh_free(&row.design->side_wall_mesh);
        state.ResumeTiming();
        design_mesh_combine(row.doc.get(), row.design);
        benchmark::DoNotOptimize(sidewall_mesh_get(row.doc.get(), row.design));
    }
}
BENCHMARK(design_edge_meshes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
