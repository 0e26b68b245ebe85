// Vertex arrays of a face shown with the board thickness: a mesh of 5,000
// flat vertices (10,000 thick ones), a crease band of 100 strips of six
// vertices along one fold and plain vertices elsewhere, rebuilt in place.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"

namespace {

// Times the rebuilding of one face's vertex arrays from a mesh assembled by hand. A design with
// one fold and one face is set up first, then a grid of 100 columns by 50 rows whose first six
// rows form the crease band. Vertices and strips refer to each other by index, so the numbering in
// both setup loops has to agree. Only the rebuild is inside the timed loop.
constexpr int columns = 100, rows = 50;

void face_vertices_thick(benchmark::State& state)
{
    // The document only points at this model, so it is declared first and outlives the document.
    zfoldmodel model{};
    fold_defaults_init(&model);
    model.show_thickness = 1;
    auto doc = std::make_unique<zdoc_tag>();
    doc->fold = &model;
    zfolddesign* design = folddesign_new();
    design->caliper = 0.5f;
    design->liner_caliper = 0.25f;
    zface* face = face_new();
    matrix3x4_identity(&face->frame);
    design->faces = face;
    zfold* fold = fold_new();
    item_new(&fold->line_item, TLINE);
    fold->line_item->type = 2;
    zgeomline_tag& s = item_as_line(fold->line_item)->seg;
    s.start = {0, 0};
    s.end = {float(columns), 0};
    s.radius = -1;
    s.length = float(columns);
    fold->bend_angle = 1.2f;
    fold->face1 = face;
    design->folds = fold;

    zfacemesh* m = facemesh_new();
    face->mesh = m;
    m->design = design;
    m->nflat = columns * rows;
    m->points = static_cast<zcoord_tag*>(std::calloc(m->nflat, sizeof(zcoord_tag)));
    m->pervertex = static_cast<int32_t*>(std::calloc(m->nflat, sizeof(int32_t)));
    m->nfolds = 1;
    m->folds = static_cast<zfold**>(std::calloc(2, sizeof(zfold*)));
    m->folds[0] = fold;
    // The offsets fetched here place the band rows below, so this call comes before the points are
    // filled.
    crease_profile_offsets(design, 2, fold, &m->crease_offsets);
    m->nband = columns;
    m->band_strips = static_cast<zstrip*>(std::calloc(columns, sizeof(zstrip)));
    const float w = m->crease_offsets.w;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const int i = r * columns + c;
            // Rows 0 to 4 sit at the profile offsets, row 5 at w and later rows 0.5 apart: row 6
            // at w + 0.5, row 49 at w + 22.
            const float y = r < 6 ? (r < 5 ? m->crease_offsets.o[r] : w) : w + (r - 5) * 0.5f;
            m->points[i] = {float(c), y};
            // Band vertices carry their strip's number, which equals their column; the other 4,400
            // carry -1.
            m->pervertex[i] = r < 6 ? c : -1;
        }
    for (int c = 0; c < columns; ++c) {
        zstrip& st = m->band_strips[c];
        // Takes one vertex from each band row: strip 3 holds 3, 103, 203, 303, 403 and 503.
        for (int k = 0; k < 6; ++k)
            st.v[k] = k * columns + c;
        st.fold = 0;
        st.fold2 = -1;
        st.type = 2;
        // The foot lies on the fold line at the strip's column, and the direction is the unit
        // vector along which its rows are laid.
        st.foot = {float(c), 0};
        st.dir = {0, 1};
        st.value = 1;
    }
    zfacevertices* v = facevertices_new();
    face->vertices = v;
    for (auto _ : state) {
        face_vertices_build(doc.get(), design, face, v);
        benchmark::DoNotOptimize(v->positions);
    }
    // Worked out from the flat count, not measured.
    state.counters["thick_vertices"] = 2.0 * m->nflat;
    folddesignlist_free(&design, 0);
}

}  // namespace

BENCHMARK(face_vertices_thick)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
