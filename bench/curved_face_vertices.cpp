// Vertex arrays of a curved face shown with the board thickness: a face of
// six ruled strips between seven creases of 70 vertices rolled onto a
// cylinder, its mesh of 5,000 flat vertices (10,000 thick ones), every
// vertex mapped through the ruled strips.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"

#include <cmath>
#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int strips = 6;
constexpr int rulings = 70;
constexpr float width = 300.0f;
constexpr float strip_height = 10.0f;
constexpr float radius = 40.0f;
constexpr int columns = 100, rows = 50;

// The sides run from (x0, y0) along the bottom, up, back and down, each starting where the last
// one ended, so the list is a closed outline.
zitem* rect(float x0, float y0, float x1, float y1)
{
    zitem* list = nullptr;
    itemlist_append(&list, bench_line_new(x0, y0, x1, y0, 1));
    itemlist_append(&list, bench_line_new(x1, y0, x1, y1, 1));
    itemlist_append(&list, bench_line_new(x1, y1, x0, y1, 1));
    itemlist_append(&list, bench_line_new(x0, y1, x0, y0, 1));
    return list;
}

// A crease at height y, its 3D vertices on the cylinder about the x axis.
zfold* crease_at(zfolddesign* d, zface* face, float y)
{
    zfold* f = fold_new();
    f->line_item = bench_line_new(0, y, width, y, 2);
    f->face1 = face;
    f->end1 = {0, y};
    f->end2 = {width, y};
    f->mid = {width / 2, y};
    f->dir = {1, 0};
    f->edge_kind = 2;
    f->bend_angle = 3.1415927f;
    f->design = d;
    zcurvedfold* c = curvedfold_new();
    c->face1 = face;
    c->path_count = 1;
    zcurvedpath& p = c->path[0];
    // Count and capacity must both match the array allocated on the next line.
    p.count = p.capacity = rulings;
    p.vertices = static_cast<zcurvedvertex*>(std::calloc(rulings, sizeof(zcurvedvertex)));
    // The height y is taken as arc length on the cylinder, so the sheet bends without stretching.
    // The top crease, y = 60, gets an angle of 60 / 40 = 1.5 radians and lands at about y = 39.9,
    // z = 37.2, while the crease at y = 0 stays where it was.
    const float phi = y / radius;
    for (int k = 0; k < rulings; k++) {
        // Dividing by rulings - 1 puts the first vertex at 0 and the last at the full width, about
        // 4.35 apart.
        const float x = width * k / (rulings - 1);
        zcurvedvertex& v = p.vertices[k];
        v.point = {x, y};
        // The two rulings point straight up and straight down from the crease, toward the strips
        // on either side of it.
        v.ruling1 = {0, 1};
        v.ruling2 = {0, -1};
        v.position = {x, radius * std::sin(phi), radius * (1 - std::cos(phi))};
    }
    f->mechanism = c;
    return f;
}

// Builds the records by hand from the inside out: creases first, then the strips and rulings that
// point into the creases' vertices, then the mesh. Only face_vertices_build is timed.
void curved_face_vertices_thick(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    doc->fold->show_thickness = 1;
    zfolddesign* design = folddesign_new();
    design->caliper = 0.5f;
    design->liner_caliper = 0.25f;
    foldmodel_design_append(doc, design);
    zface* face = face_new();
    matrix3x4_identity(&face->frame);
    zitem* outline = rect(0, 0, width, strips * strip_height);
    face->outline = outline;
    design->faces = face;
    // Six strips need seven creases, since the bottom and top edges of the face count as creases
    // as well.
    zfold* creases[strips + 1];
    zfold** at = &design->folds;
    for (int i = 0; i <= strips; i++) {
        creases[i] = crease_at(design, face, strip_height * i);
        *at = creases[i];
        // Moving the tail pointer along keeps the design's fold list in order of height, the same
        // order as the array.
        at = &creases[i]->next;
    }
    zcurvedface* cf = curvedface_new();
    face->curved = cf;
    cf->nstrips = strips;
    cf->nslots = strips;
    cf->slots = static_cast<zfold**>(std::calloc(strips + 1, sizeof(zfold*)));
    cf->slot_frames = static_cast<ztransform3d*>(std::calloc(strips + 1, sizeof(ztransform3d)));
    for (int i = 0; i <= strips; i++) {
        cf->slots[i] = creases[i];
        matrix3x4_identity(&cf->slot_frames[i]);
    }
    for (int s = 0; s < strips; s++) {
        zcurvedstrip& st = cf->strips[s];
        strip_items_set(&st, rect(0, strip_height * s, width, strip_height * (s + 1)));
        st.fold1 = creases[s];
        st.fold2 = creases[s + 1];
        // The strips point at the creases' own paths and do not copy them, so those vertex arrays
        // must not be moved or freed while the strips are in use.
        st.path1 = &creases[s]->mechanism->path[0];
        st.path2 = &creases[s + 1]->mechanism->path[0];
        st.nrulings = rulings;
        st.rulings = static_cast<zruling*>(std::calloc(rulings, sizeof(zruling)));
        for (int k = 0; k < rulings; k++) {
            zruling& r = st.rulings[k];
            r.first = &st.path1->vertices[k];
            r.second = &st.path2->vertices[k];
            seg_set_line(&r.line, &r.first->point, &r.second->point);
        }
        // The first strip has no neighbour below. Each later one records its border with the strip
        // before it: s = 1 fills joins[0], at height 10 between strips 0 and 1, so six strips give
        // five joins.
        if (s > 0) {
            zstripjoin& j = cf->joins[s - 1];
            j = {{0, strip_height * s}, {width, strip_height * s}, int16_t(s - 1), int16_t(s), 0, 0};
        }
    }
    cf->njoins = strips - 1;

    zfacemesh* m = facemesh_new();
    face->mesh = m;
    m->design = design;
    m->nflat = columns * rows;
    m->points = static_cast<zcoord_tag*>(std::calloc(m->nflat, sizeof(zcoord_tag)));
    m->pervertex = static_cast<int32_t*>(std::calloc(m->nflat, sizeof(int32_t)));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            // Vertices are numbered row by row from the bottom, so the last index is the top right
            // one, whose height is read for top_z.
            const int i = r * columns + c;
            // The half steps put each vertex in the middle of its grid cell, from (1.5, 0.6) to
            // (298.5, 59.4), so none lies on the outline or on a border between strips.
            m->points[i] = {width * (c + 0.5f) / columns, strips * strip_height * (r + 0.5f) / rows};
            m->pervertex[i] = -1;
        }
    zfacevertices* v = facevertices_new();
    face->vertices = v;
    for (auto _ : state) {
        // Every pass builds into the same record, so passes after the first meet the arrays left
        // by the one before.
        face_vertices_build(doc, design, face, v);
        benchmark::DoNotOptimize(v->positions);
    }
    state.counters["thick_vertices"] = 2.0 * m->nflat;
    // Off the plane: the top row lies on the cylinder.
    state.counters["top_z"] = v->positions[3 * (m->nflat - 1) + 2];
    // The counters above read the mesh and the vertices, so they must be set before the document
    // is freed.
    doc_free(doc);
    // The outline is freed separately, through the local pointer kept since it was made.
    itemlist_free(&outline);
}

}  // namespace

BENCHMARK(curved_face_vertices_thick)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
