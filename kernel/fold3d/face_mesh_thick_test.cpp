// Tests of the on-demand face mesh: the draw lists of its index buffer (both
// triangle layers, a side wall per cut edge with the thickness shown) and the
// rebuild of every mesh of the fold model after a board change.

#include "kernel/fold3d/face_mesh_thick.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FaceMeshBuildTest : public Fold3dTest {
protected:
    // The z range of the face's vertex positions.
    static float z_span(const zface* f)
    {
        const zfacevertices* v = f->vertices;
        const int n = v->mesh->nvertices > 0 ? v->mesh->nvertices : v->mesh->nflat;
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < n; i++) {
            lo = std::min(lo, v->positions[3 * i + 2]);
            hi = std::max(hi, v->positions[3 * i + 2]);
        }
        return hi - lo;
    }
    // A design of one w by h face, caliper c, thickness shown or not.
    zfolddesign* one_face(float w, float h, float c, int16_t shown)
    {
        zfolddesign* d = add_design(1);
        zface* f = d->faces;
        itemtree_free(&f->tree);
        section_build(doc_, rect(0, 0, w, h), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        d->caliper = c;
        doc_->fold->show_thickness = shown;
        return d;
    }
    // A copy of the design whose faces show the same outline sections.
    zfolddesign* copy_of(zfolddesign* src)
    {
        zfolddesign* d = folddesign_new();
        d->source_design = src;
        d->caliper = src->caliper;
        zface** slot = &d->faces;
        for (zface* s = src->faces; s; s = s->next) {
            zface* f = face_new();
            f->tree = s->tree;
            f->outline = s->outline;
            f->outline_shared = 1;
            matrix3x4_identity(&f->frame);
            *slot = f;
            slot = &f->next;
        }
        foldmodel_design_append(doc_, d);
        return d;
    }
    // A hinge of the design's first face at the given angle.
    static zfold* hinge(zfolddesign* d, float angle)
    {
        zfold* f = fold_new();
        f->face1 = d->faces;
        f->bend_angle = angle;
        f->mid = {0, 10};
        f->next = d->folds;
        d->folds = f;
        return f;
    }
};

TEST_F(FaceMeshBuildTest, ThickFaceHasTwoLayersWallsAndItsBounds)
{
    zfolddesign* d = one_face(100, 50, 1, 1);
    zface* f = d->faces;
    zfacevertices* v = face_mesh_build(doc_, d, f);
    ASSERT_NE(v, nullptr);
    const zfacemesh* m = f->mesh;
    EXPECT_EQ(m->nvertices, 8);
    EXPECT_EQ(m->ntriangles, 2);
    EXPECT_EQ(m->ndraw, 8);
    EXPECT_EQ(m->draw_records[2 * 8], 28);
    EXPECT_FLOAT_EQ(v->caliper, 1.0f);
    EXPECT_NEAR(v->radius, 0.5 * std::sqrt(100.0 * 100 + 50 * 50 + 4), 1e-3);
    EXPECT_NEAR(v->centre[0], 50, 1e-4);
    EXPECT_NEAR(v->centre[1], 25, 1e-4);
    // An own source records itself.
    EXPECT_EQ(d->source_design, d);
    EXPECT_EQ(m->design, d);

    // The thickness off: one layer, no walls, the radius still counts the caliper.
    doc_->fold->show_thickness = 0;
    zfacevertices* thin = face_mesh_build(doc_, d, f);
    ASSERT_NE(thin, nullptr);
    EXPECT_NE(thin, v);
    EXPECT_EQ(f->mesh->nvertices, 4);
    EXPECT_EQ(f->mesh->nsidewalls, 0);
    EXPECT_EQ(f->mesh->draw_records[2 * f->mesh->ndraw], 12);
    EXPECT_FLOAT_EQ(thin->caliper, 0.0f);
    EXPECT_NEAR(thin->radius, v->radius, 1e-5);

    // And on again: the first variant is taken again with its index buffer.
    doc_->fold->show_thickness = 1;
    EXPECT_EQ(face_mesh_build(doc_, d, f), v);
    EXPECT_EQ(v->uses, 2);
    EXPECT_EQ(f->mesh->draw_records[2 * f->mesh->ndraw], 28);
}

// An outline joined to its cut-out by bridge lines is meshed as its closed
// outer loop: the bridges and the cut-out give no vertices.
TEST_F(FaceMeshBuildTest, BridgedOutlineIsMeshedAsItsOuterLoop)
{
    zfolddesign* d = one_face(10, 10, 1, 0);
    zface* f = d->faces;
    itemtree_free(&f->tree);
    f->outline = nullptr;
    zitem* list = nullptr;
    const float outer[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 25}};
    for (int k = 0; k < 4; k++)
        itemlist_append(&list, line_item(outer[k][0], outer[k][1], outer[k + 1][0], outer[k + 1][1], 2));
    itemlist_append(&list, line_item(0, 25, 40, 25, 99));
    const float hole[][2] = {{40, 25}, {40, 30}, {60, 30}, {60, 20}, {40, 20}, {40, 25}};
    for (int k = 0; k < 5; k++)
        itemlist_append(&list, line_item(hole[k][0], hole[k][1], hole[k + 1][0], hole[k + 1][1], 1));
    itemlist_append(&list, line_item(40, 25, 0, 25, 99));
    itemlist_append(&list, line_item(0, 25, 0, 0, 2));
    section_build(doc_, list, 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
    const zfacemesh* m = f->mesh;
    ASSERT_GE(m->nflat, 4);
    EXPECT_LE(m->nflat, 5);
    double area = 0;
    for (int t = 0; t < m->ntriangles; t++) {
        const zcoord_tag a = m->points[m->triangles[3 * t]], b = m->points[m->triangles[3 * t + 1]],
                         c = m->points[m->triangles[3 * t + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_NEAR(area, 5000, 0.5);
    for (const zitem* it = m->outline; it; it = it->link)
        EXPECT_NE(it->type, 99);
}

TEST_F(FaceMeshBuildTest, CaliperOfOneTenthShowsNoThickness)
{
    for (float c : {0.1f, 0.11f}) {
        SCOPED_TRACE(c);
        zfolddesign* d = one_face(10, 10, c, 1);
        zfacevertices* v = face_mesh_build(doc_, d, d->faces);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(d->faces->mesh->nvertices, c > 0.1f ? 8 : 4);
        EXPECT_FLOAT_EQ(v->caliper, c > 0.1f ? c : 0.0f);
    }
}

// A face folded through many angles keeps a bounded chain of variants: the
// oldest ones no face uses go, the copy's variant in use stays and is taken
// again at its angle.
TEST_F(FaceMeshBuildTest, ManyAnglesKeepTheVariantsInUse)
{
    zfolddesign* d = one_face(10, 20, 1, 1);
    zfold* h = hinge(d, 2.0f);
    zfolddesign* c = copy_of(d);
    zfold* hc = hinge(c, 2.0f);
    zface* f = d->faces;
    zfacevertices* held = face_mesh_build(doc_, c, c->faces);
    ASSERT_NE(held, nullptr);
    for (int k = 1; k <= 12; k++) {
        h->bend_angle = 2.0f + 0.01f * static_cast<float>(k);
        face_vertices_drop(f);
        ASSERT_NE(face_mesh_build(doc_, d, f), nullptr) << k;
    }
    int n = 0;
    bool kept = false;
    for (const zfacevertices* v = f->mesh->variants; v; v = v->next) {
        n++;
        kept = kept || v == held;
    }
    EXPECT_LE(n, 9);
    EXPECT_TRUE(kept);
    EXPECT_EQ(c->faces->vertices, held);
    face_vertices_drop(c->faces);
    hc->bend_angle = 2.0f;
    EXPECT_EQ(face_mesh_build(doc_, c, c->faces), held);
}

// The board's fourth count above 1 gives the mesh the running lengths of
// its outline edges: 10, 20, 10, 20 round a 10 x 20 face.
TEST_F(FaceMeshBuildTest, BoardOptionAboveOneGivesRunningEdgeLengths)
{
    for (int16_t option : {1, 2}) {
        SCOPED_TRACE(option);
        zfolddesign* d = one_face(10, 20, 1, 1);
        d->board.wopt = option;
        ASSERT_NE(face_mesh_build(doc_, d, d->faces), nullptr);
        const zfacemesh* m = d->faces->mesh;
        if (option < 2) {
            EXPECT_EQ(m->outline_lengths, nullptr);
            continue;
        }
        ASSERT_NE(m->outline_lengths, nullptr);
        ASSERT_EQ(m->noutline, 4);
        const float want[4] = {10, 30, 40, 60};
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(m->outline_lengths[k], want[k], 1e-4f) << k;
    }
}

TEST_F(FaceMeshBuildTest, HingeAnglesDecideWhetherAVariantIsTakenAgain)
{
    struct zcase {
        float change;
        bool taken;
    };
    for (const zcase& c : {zcase{1e-6f, true}, zcase{1e-4f, false}}) {
        SCOPED_TRACE(c.change);
        zfolddesign* d = one_face(10, 20, 1, 1);
        zfold* h = hinge(d, 2.0f);
        zface* f = d->faces;
        zfacevertices* first = face_mesh_build(doc_, d, f);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(f->mesh->nfolds, 1);
        // The fold model lets go of the arrays when the angle changes.
        h->bend_angle = 2.0f + c.change;
        face_vertices_drop(f);
        zfacevertices* again = face_mesh_build(doc_, d, f);
        EXPECT_EQ(again == first, c.taken);
        // Back at the first angle the first variant serves again.
        h->bend_angle = 2.0f;
        face_vertices_drop(f);
        EXPECT_EQ(face_mesh_build(doc_, d, f), first);
    }
}

TEST_F(FaceMeshBuildTest, ThickMeshOfCutEdgesIsClosedAndHoldsAreaTimesCaliper)
{
    zfolddesign* d = add_design(0);
    zface* f = face_new();
    d->faces = f;
    // An L of cut edges, area 300.
    zitem* l = nullptr;
    const float P[6][2] = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    for (int k = 0; k < 6; k++)
        itemlist_append(&l, line_item(P[k][0], P[k][1], P[(k + 1) % 6][0], P[(k + 1) % 6][1]));
    section_build(doc_, l, 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    d->caliper = 1.5f;
    doc_->fold->show_thickness = 1;
    zfacevertices* v = face_mesh_build(doc_, d, f);
    ASSERT_NE(v, nullptr);
    const zfacemesh* m = f->mesh;
    // Every primitive as a fan of its indexes; every directed edge once and
    // its reverse once.
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (int p = 0; p < m->ndraw; p++) {
        const int32_t* I = m->index_buffer + m->draw_records[2 * p];
        const int cnt = m->draw_records[2 * p + 2] - m->draw_records[2 * p];
        for (int k = 0; k < cnt; k++)
            edges[{I[k], I[(k + 1) % cnt]}]++;
        auto at = [&](int i) { return zcoord3{v->positions[3 * i], v->positions[3 * i + 1], v->positions[3 * i + 2]}; };
        for (int k = 1; k + 1 < cnt; k++) {
            const zcoord3 a = at(I[0]), b = at(I[k]), c = at(I[k + 1]);
            volume += (a.x * (double(b.y) * c.z - double(b.z) * c.y) - a.y * (double(b.x) * c.z - double(b.z) * c.x) +
                       a.z * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
        }
    }
    for (const auto& e : edges) {
        EXPECT_EQ(e.second, 1) << e.first.first << "-" << e.first.second;
        EXPECT_EQ(edges.count({e.first.second, e.first.first}), 1u) << e.first.first << "-" << e.first.second;
    }
    EXPECT_NEAR(std::fabs(volume), 300 * 1.5, 300 * 1.5 * 0.005);
}

// A thick face of 16,400 cut edges (a sampled circle) has 32,800 and more
// vertices, past what 16-bit counts and wall indexes hold: the counts, the
// draw records, the wall quads and the wall runs all keep their values, and
// the mesh stays closed.
TEST_F(FaceMeshBuildTest, ThickOutlineOfManyEdgesKeepsItsCounts)
{
    constexpr int n = 16400;
    constexpr double radius = 5000;
    zfolddesign* d = add_design(0);
    zface* f = face_new();
    d->faces = f;
    zitem *l = nullptr, *tail = nullptr;
    auto at = [&](int k) {
        const double a = 2 * M_PI * (k % n) / n;
        return std::pair<float, float>(float(radius * std::cos(a)), float(radius * std::sin(a)));
    };
    for (int k = 0; k < n; k++) {
        const auto p = at(k), q = at(k + 1);
        zitem* it = line_item(p.first, p.second, q.first, q.second);
        itemlist_append_tail(it, &l, &tail);
    }
    section_build(doc_, l, 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    d->caliper = 1;
    doc_->fold->show_thickness = 1;
    zfacevertices* v = face_mesh_build(doc_, d, f);
    ASSERT_NE(v, nullptr);
    const zfacemesh* m = f->mesh;
    ASSERT_EQ(m->noutline, n);
    ASSERT_GE(m->nflat, n);
    EXPECT_EQ(m->nvertices, 2 * m->nflat);
    EXPECT_GE(m->ntriangles, n - 2);
    EXPECT_EQ(m->nsidewalls, n);
    EXPECT_EQ(m->ndraw, 2 * m->ntriangles + n);
    const int32_t* D = m->draw_records;
    const int32_t* I = m->index_buffer;
    EXPECT_EQ(D[2 * m->ndraw], 6 * m->ntriangles + 4 * n);
    // The last wall closes the circle onto vertex 0, its bottom edge on the
    // second layer.
    const int32_t* last = I + D[2 * (m->ndraw - 1)];
    EXPECT_EQ(D[2 * (m->ndraw - 1) + 1], 2);
    EXPECT_EQ(last[0], n - 1);
    EXPECT_EQ(last[1], 0);
    EXPECT_EQ(last[2], m->nflat);
    EXPECT_EQ(last[3], m->nflat + n - 1);
    // The wall runs: one an edge, the last one's bottom at layer_count on.
    ASSERT_EQ(m->run_count, n);
    EXPECT_EQ(m->layer_count, m->nflat);
    EXPECT_EQ(m->runs[2 * (n - 1)], 4 * (n - 1));
    const int32_t* r = m->run_points + m->runs[2 * (n - 1)];
    EXPECT_EQ(r[0], n - 1);
    EXPECT_EQ(r[2], m->nflat);
    EXPECT_EQ(r[3], m->nflat + n - 1);
    // Every index names a vertex, and every directed edge has its reverse
    // once: the two layers and the walls close the board.
    std::map<std::pair<int, int>, int> edges;
    for (int p = 0; p < m->ndraw; p++) {
        const int cnt = D[2 * p + 2] - D[2 * p];
        for (int k = 0; k < cnt; k++) {
            const int32_t i = I[D[2 * p] + k], j = I[D[2 * p] + (k + 1) % cnt];
            ASSERT_TRUE(i >= 0 && i < m->nvertices) << p;
            edges[{i, j}]++;
        }
    }
    for (const auto& e : edges) {
        ASSERT_EQ(e.second, 1) << e.first.first << "-" << e.first.second;
        ASSERT_EQ(edges.count({e.first.second, e.first.first}), 1u) << e.first.first << "-" << e.first.second;
    }
    // The top layer lies a caliper above the bottom one over the whole face.
    EXPECT_NEAR(z_span(f), 1.0f, 1e-3f);
}

TEST_F(FaceMeshBuildTest, CopiesShareTheMeshAndItsVariants)
{
    zfolddesign* src = one_face(10, 20, 1, 1);
    zfolddesign* cp = copy_of(src);
    zfacevertices* v = face_mesh_build(doc_, src, src->faces);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(cp->faces->mesh, src->faces->mesh);
    EXPECT_EQ(face_mesh_build(doc_, cp, cp->faces), v);
    EXPECT_EQ(v->uses, 2);
    // One copy lets go: the other keeps the variant.
    face_mesh_release(doc_, src, src->faces);
    EXPECT_EQ(src->faces->vertices, nullptr);
    EXPECT_EQ(src->faces->mesh->variants, v);
    EXPECT_EQ(cp->faces->vertices, v);
    // The last use takes it off the chain.
    face_mesh_release(doc_, cp, cp->faces);
    EXPECT_EQ(cp->faces->vertices, nullptr);
    EXPECT_EQ(src->faces->mesh->variants, nullptr);
}

TEST_F(FaceMeshBuildTest, ReleaseFindsTheVariantOnACopysChainOrFreesItAlone)
{
    zfolddesign* src = one_face(10, 20, 1, 1);
    zfolddesign* cp = copy_of(src);
    zfacevertices* v = face_mesh_build(doc_, cp, cp->faces);
    ASSERT_NE(v, nullptr);
    // The face lost its mesh link: the variant is still taken off the chain
    // of the same face in the source design.
    zfacemesh* m = cp->faces->mesh;
    cp->faces->mesh = nullptr;
    face_mesh_release(doc_, cp, cp->faces);
    EXPECT_EQ(cp->faces->vertices, nullptr);
    EXPECT_EQ(m->variants, nullptr);
    cp->faces->mesh = m;
    // A record on no chain is freed (the sanitizer sees no leak).
    zface* lone = cp->faces;
    lone->vertices = facevertices_new();
    face_mesh_release(doc_, cp, lone);
    EXPECT_EQ(lone->vertices, nullptr);
}

TEST_F(FaceMeshBuildTest, IndexBufferListsBothLayersAndAWallPerCutEdge)
{
    struct zcase {
        const char* what;
        int16_t thickness;
        int fold_sides;   // outline sides of rule type 2 (no wall)
        int walls;
    };
    for (const zcase& c : {zcase{"thick, all cut", 1, 0, 4}, zcase{"thick, one fold side", 1, 1, 3},
                           zcase{"thick, fold sides only", 1, 4, 0}, zcase{"thin", 0, 0, 0}}) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = add_design(1);
        d->caliper = 2;
        doc_->fold->show_thickness = c.thickness;
        zface* f = d->faces;
        zitem* it = f->outline;
        for (int k = 0; k < c.fold_sides; k++, it = it->link)
            it->type = 2;
        ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
        const zfacemesh* m = f->mesh;
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->ntriangles, 2);
        EXPECT_EQ(m->nsidewalls, c.walls);
        EXPECT_EQ(m->ndraw, 2 * m->ntriangles + c.walls);
        const int32_t* D = m->draw_records;
        const int32_t* I = m->index_buffer;
        // The closing record holds the index count.
        EXPECT_EQ(D[2 * m->ndraw], 6 * m->ntriangles + 4 * c.walls);
        const int layer = c.thickness ? m->nflat : 0;
        for (int t = 0; t < m->ntriangles; t++) {
            EXPECT_EQ(D[2 * t + 1], 0);
            EXPECT_EQ(D[2 * (m->ntriangles + t) + 1], 1);
            const int32_t* bottom = I + D[2 * t];
            const int32_t* top = I + D[2 * (m->ntriangles + t)];
            EXPECT_EQ(bottom[0] + layer, top[2]);
            EXPECT_EQ(bottom[2] + layer, top[0]);
        }
        for (int w = 0; w < c.walls; w++) {
            const int p = 2 * m->ntriangles + w;
            EXPECT_EQ(D[2 * p + 1], 2);
            const int32_t* q = I + D[2 * p];
            EXPECT_EQ(q[3], q[0] + layer);
            EXPECT_EQ(q[2], q[1] + layer);
        }
    }
}

TEST_F(FaceMeshBuildTest, BoardChangeRebuildsTheMeshesOfEveryDesign)
{
    doc_->fold->show_thickness = 1;
    zfolddesign* a = add_design(2);
    zfolddesign* b = add_design(1);
    for (zfolddesign* d : {a, b}) {
        d->caliper = 1;
        for (zface* f = d->faces; f; f = f->next) {
            matrix3x4_identity(&f->frame);
            ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
        }
    }
    EXPECT_NEAR(z_span(a->faces), 1, 1e-4);
    for (zfolddesign* d : {a, b})
        d->caliper = 3;
    foldmodel_rebuild_meshes(doc_, 1);
    for (zfolddesign* d : {a, b})
        for (zface* f = d->faces; f; f = f->next) {
            ASSERT_NE(f->vertices, nullptr);
            EXPECT_FLOAT_EQ(f->vertices->thickness, 1.5f);
            EXPECT_NEAR(z_span(f), 3, 1e-4);
            EXPECT_EQ(f->mesh->nsidewalls, 4);
        }
}

}  // namespace

// Worked by hand: an L of six edges (30 by 20, notch 15 by 10) typed 1, 105,
// 107, 261, 3 and 2, caliper 0.6 with the thickness shown. Four wall edges
// (0..3), six outline vertices, four triangles: 12 vertices at z -0.3 and
// +0.3, primitives 4 + 4 + 4, indexes 24 + 16, wall i = (i, i+1, i+7, i+6);
// radius 0.5 sqrt(30^2 + 20^2 + 1.2^2). The same outline at caliper 0.1
// shows no thickness: six vertices at z 0, 24 indexes, no wall.
TEST_F(FaceMeshBuildTest, LShapedOutlineOfMixedTypesWorkedByHand)
{
    const float xy[6][2] = {{0, 0}, {30, 0}, {30, 10}, {15, 10}, {15, 20}, {0, 20}};
    const int types[6] = {1, 105, 107, 261, 3, 2};
    for (const float caliper : {0.6f, 0.1f}) {
        SCOPED_TRACE(caliper);
        zitem* l = nullptr;
        for (int k = 0; k < 6; k++)
            itemlist_append(&l, line_item(xy[k][0], xy[k][1], xy[(k + 1) % 6][0], xy[(k + 1) % 6][1], types[k]));
        zfolddesign* d = add_design(1);
        zface* f = d->faces;
        itemtree_free(&f->tree);
        section_build(doc_, l, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        d->caliper = caliper;
        doc_->fold->show_thickness = 1;
        const bool thick = caliper > 0.1f;
        zfacevertices* v = face_mesh_build(doc_, d, f);
        ASSERT_NE(v, nullptr);
        const zfacemesh* m = f->mesh;
        ASSERT_EQ(m->noutline, 6);
        ASSERT_EQ(m->ntriangles, 4);
        EXPECT_EQ(m->nvertices, thick ? 12 : 6);
        for (int k = 0; k < m->nvertices; k++) {
            EXPECT_NEAR(v->positions[3 * k], xy[k % 6][0], 1e-4f) << k;
            EXPECT_NEAR(v->positions[3 * k + 1], xy[k % 6][1], 1e-4f) << k;
            EXPECT_NEAR(v->positions[3 * k + 2], thick ? (k < 6 ? -0.3f : 0.3f) : 0.0f, 1e-5f) << k;
        }
        for (int k = 0; k < 6; k++) EXPECT_NEAR(m->points[k].x, xy[k][0], 1e-4f);
        EXPECT_EQ(m->ndraw, thick ? 12 : 8);
        EXPECT_EQ(m->nsidewalls, thick ? 4 : 0);
        EXPECT_EQ(m->draw_records[2 * m->ndraw], thick ? 40 : 24);
        for (int w = 0; thick && w < 4; w++) {
            const int32_t* q = m->index_buffer + m->draw_records[2 * (8 + w)];
            EXPECT_EQ(m->draw_records[2 * (8 + w) + 1], 2);
            EXPECT_EQ(q[0], w);
            EXPECT_EQ(q[1], w + 1);
            EXPECT_EQ(q[2], w + 7);
            EXPECT_EQ(q[3], w + 6);
        }
        EXPECT_FLOAT_EQ(v->caliper, thick ? 0.6f : 0.0f);
        EXPECT_NEAR(v->radius, 0.5 * std::sqrt(900.0 + 400.0 + 4.0 * caliper * caliper), 1e-3);
        EXPECT_NEAR(v->centre[0], 15, 1e-4);
        EXPECT_NEAR(v->centre[1], 10, 1e-4);
    }
    // A face without outline gets no mesh and no arrays.
    zfolddesign* d = add_design(1);
    zface* f = d->faces;
    f->outline = nullptr;
    itemtree_free(&f->tree);
    EXPECT_EQ(face_mesh_build(doc_, d, f), nullptr);
    EXPECT_EQ(f->vertices, nullptr);
}
