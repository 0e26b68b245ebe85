// The cut-outs of a face mesh: one 400 x 300 face with 200 holes (a grid of
// square and octagonal holes) and 50 thin slits, meshed by the whole face-mesh
// pass and cut out of its mesh contour by facemesh_fit_contours and
// triangulated, with the region combinations made counted; beside them GEOS
// subtracts the same holes from the face.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/facemesh_fit.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

using zring = std::vector<zcoord_tag>;

// The length is stored beside the ends, so code that changes an end must compute it again.
zitem* line_new(zcoord_tag a, zcoord_tag b)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = a;
    s.end = b;
    s.radius = -1;
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    return it;
}

zitem* chain_of(const zring& r)
{
    zitem* list = nullptr;
    for (size_t i = 0; i < r.size(); ++i)
        itemlist_append(&list, line_new(r[i], r[(i + 1) % r.size()]));
    return list;
}

// The first corner is not repeated at the end; chain_of and geos_polygon each close the ring
// themselves.
zring box(float x, float y, float w, float h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// The face outline and its 250 loops: 200 holes on a 20 x 10 grid (every
// other one an octagon) and 50 slits 0.3 wide between the grid rows.
void face_loops(zring* outline, std::vector<zring>* loops)
{
    *outline = box(0, 0, 400, 300);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 20; ++i) {
            // Centres run from 10 to 390 across and from 15 to 267 up, so holes reaching at most 5
            // from their centre stay inside the 400 x 300 outline.
            const float cx = 10 + 20 * i, cy = 15 + 28 * j;
            if ((i + j) % 2) {
                loops->push_back(box(cx - 4, cy - 4, 8, 8));
            } else {
                zring oct;
                // Steps of 45 degrees starting at 22.5 put the octagon's flat sides parallel to
                // the axes, about 4.62 from the centre, with its corners at 5.
                for (int k = 0; k < 8; ++k)
                    oct.push_back({cx + 5 * std::cos(0.785398f * k + 0.3927f), cy + 5 * std::sin(0.785398f * k + 0.3927f)});
                loops->push_back(oct);
            }
        }
    // Five slits to a row: k = 7 gives row 1, column 2, a slit from x = 180 to 230 at y = 56. Hole
    // rows lie at 43 and 71 there, so the slit touches neither.
    for (int k = 0; k < 50; ++k) {
        const int row = k / 5, col = k % 5;
        loops->push_back(box(20 + 80 * col, 28 + 28 * row, 50, 0.3f));
    }
}

// Times three steps together: cutting the loops out, entering the contour points in a tree, and
// triangulating. The contour and loops are rebuilt in each iteration with the timer paused,
// because the fit takes both lists by address and may change them.
void BM_FaceMeshFit200Holes50Slits(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zring outline;
    std::vector<zring> rings;
    face_loops(&outline, &rings);
    int64_t combines = 0;
    int32_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zcontour* contours = contour_new();
        contours->kind = 0;
        contours->items = chain_of(outline);
        // The contour keeps its box apart from its items, so it has to be computed once the
        // outline is in place.
        itemlist_extent(contours->items, &contours->box);
        zloop* loops = nullptr;
        for (const zring& r : rings) {
            zloop* l = nullptr;
            loop_new(&l);
            l->items = chain_of(r);
            looplist_append(l, &loops);
        }
        // The count is a running total, so one iteration's share is the difference between two
        // readings.
        const int64_t before = facemesh_fit_combine_count();
        state.ResumeTiming();
        facemesh_fit_contours(0.5f, nullptr, &loops, &contours, nullptr);
        zpointtree tree = point_boxtree_build(nullptr, 0, 8192);
        // Enters the start point of each contour item ahead of the triangulation, which is given
        // the tree. Start points are enough where a contour is closed, since an item's end is the
        // start of the next.
        for (const zcontour* c = contours; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                pointtree_find_or_add(&tree, item_start_point_val(it));
        int32_t cap = 4096;
        // Room for 4,096 triangles of three indices, 49,152 bytes. Pointer and capacity both go by
        // address, and the block freed later is the one tri holds after the call, so it must come
        // from the malloc family.
        int32_t* tri = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * cap));
        triangles = facemesh_triangulate(nullptr, contours, &tree, &tri, &cap);
        state.PauseTiming();
        combines = facemesh_fit_combine_count() - before;
        std::free(tri);
        pointtree_free(&tree);
        contourlist_free(&contours);
        looplist_free(&loops);
        state.ResumeTiming();
    }
    state.counters["region_combine_calls"] = static_cast<double>(combines);
    // The 250 loops times the single contour that each iteration starts with.
    state.counters["loops_x_contours"] = static_cast<double>(rings.size());
    state.counters["triangles"] = triangles;
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FaceMeshFit200Holes50Slits)->Unit(benchmark::kMillisecond);

// The whole face-mesh pass on a face holding the same holes and slits, with
// a crease along its bottom edge.
void BM_FoldComputePass200Holes50Slits(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zring outline;
    std::vector<zring> rings;
    face_loops(&outline, &rings);
    zfolddesign* design = folddesign_new();
    design->caliper = 0.5f;
    zface* face = face_new();
    design->faces = face;
    // The holes are attached once and serve all iterations, unlike the outline, which is made anew
    // each time.
    for (const zring& r : rings) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain_of(r);
        looplist_append(l, &face->holes);
    }
    // The fold lies on the first outline edge, from (0, 0) to (400, 0), and its line gets the type
    // that the loop below gives to that edge.
    zfold* fold = fold_new();
    fold->line_item = line_new(outline[0], outline[1]);
    fold->line_item->type = 2;
    fold->face1 = face;
    fold->end1 = outline[0];
    fold->end2 = outline[1];
    design->folds = fold;
    int64_t combines = 0;
    int32_t triangles = 0, vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        itemlist_free(&face->outline);
        face->outline = chain_of(outline);
        // The head of the chain is the bottom edge, so this marks that edge alone; the other three
        // keep type 1.
        face->outline->type = 2;
        // The pass takes its list by address, so it gets a copy and the face keeps its own
        // outline.
        zitem* work = itemlist_copy(face->outline);
        const int64_t before = facemesh_fit_combine_count();
        state.ResumeTiming();
        fold_compute_pass(doc, design, face, &work);
        state.PauseTiming();
        combines = facemesh_fit_combine_count() - before;
        // Read after the pass, which leaves its result in the face's mesh; the reported values are
        // those of the last iteration.
        triangles = face->mesh->ntriangles;
        vertices = face->mesh->nflat;
        itemlist_free(&work);
        state.ResumeTiming();
    }
    state.counters["region_combine_calls"] = static_cast<double>(combines);
    state.counters["loops"] = static_cast<double>(rings.size());
    state.counters["triangles"] = triangles;
    state.counters["vertices"] = vertices;
    itemlist_free(&face->outline);
    foldlist_free(&design->folds);
    facelist_free(&design->faces);
    folddesign_free(&design);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FoldComputePass200Holes50Slits)->Unit(benchmark::kMillisecond);

// Only the cut-outs, for the comparison with GEOS below.
void BM_FaceMeshFitOnly(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zring outline;
    std::vector<zring> rings;
    face_loops(&outline, &rings);
    for (auto _ : state) {
        state.PauseTiming();
        zcontour* contours = contour_new();
        contours->kind = 0;
        contours->items = chain_of(outline);
        itemlist_extent(contours->items, &contours->box);
        zloop* loops = nullptr;
        for (const zring& r : rings) {
            zloop* l = nullptr;
            loop_new(&l);
            l->items = chain_of(r);
            looplist_append(l, &loops);
        }
        state.ResumeTiming();
        // The one timed call; contour and loop building before it and the frees after it run with
        // the timer paused.
        facemesh_fit_contours(0.5f, nullptr, &loops, &contours, nullptr);
        state.PauseTiming();
        contourlist_free(&contours);
        looplist_free(&loops);
        state.ResumeTiming();
    }
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FaceMeshFitOnly)->Unit(benchmark::kMillisecond);

// GEOS wants a closed ring, so one extra point is written and the modulo makes it the first again:
// a box gives five points. The ring takes over the sequence and the polygon takes over the ring,
// so the caller destroys just the polygon.
GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const zring& r)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
    for (size_t i = 0; i <= r.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
}

// GEOS: the face minus the union of the same loops (straight already, so
// their flattening at 0.001 leaves them as they are).
void BM_GeosFaceMinusHoles(benchmark::State& state)
{
    zring outline;
    std::vector<zring> rings;
    face_loops(&outline, &rings);
    GEOSContextHandle_t h = GEOS_init_r();
    // Nothing is paused here, so the time includes building and destroying the GEOS geometries,
    // which the fit benchmark above leaves out for its own lists. Keep this in mind when comparing
    // the two.
    for (auto _ : state) {
        GEOSGeometry* face = geos_polygon(h, outline);
        std::vector<GEOSGeometry*> holes;
        for (const zring& r : rings)
            holes.push_back(geos_polygon(h, r));
        // The collection takes over the hole polygons, so destroying it frees them; destroying
        // them singly as well would free them twice. The vector still owns its array of pointers.
        GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, holes.data(),
                                                         static_cast<unsigned>(holes.size()));
        // Merging the holes first lets a single difference cut them all from the face.
        GEOSGeometry* u = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry* d = GEOSDifference_r(h, face, u);
        benchmark::DoNotOptimize(d);
        GEOSGeom_destroy_r(h, d);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, coll);
        GEOSGeom_destroy_r(h, face);
    }
    // The context goes last, since the destroy calls in the loop need it.
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosFaceMinusHoles)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
