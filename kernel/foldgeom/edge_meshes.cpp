// Edge meshes of folded designs. The faces' meshes are laid one after
// another on one vertex numbering (each face's layer of flat vertices); the
// first layer goes to the bottom arrays, the second to the top arrays, and
// the wall rings of every face follow one another on the wall numbering.

#include "kernel/foldgeom/edge_meshes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/mesh_side_walls.h"
#include "kernel/foldgeom/profile_sweep.h"
#include "kernel/model/document.h"

namespace {

// Zeroed array that is released with std::free. An empty request still gets room for one element,
// so a null result means that the allocation failed and not that there was nothing to store.
template <typename T>
T* heap_array(size_t n)
{
    return static_cast<T*>(std::calloc(n > 0 ? n : 1, sizeof(T)));
}

// Falls back to the first face when no base face is set. The result is null for a design without
// faces, so a caller that reads its frame must have checked design->faces first.
zface* base_face_of(zfolddesign* d)
{
    return d->base_face ? d->base_face : d->faces;
}

bool usable(const zface* f)
{
    return f->mesh && f->vertices && f->vertices->positions && f->vertices->normals && f->mesh->layer_count > 0;
}

}  // namespace

// Top triangles are mapped back onto the one vertex numbering by taking off
// the layer offset their mesh was written with (the layer size with the
// thickness shown, 0 without), not the outline vertex count: without the
// thickness their indexes carry no offset, and taking the count off would
// give indexes below the face's first vertex.
void design_mesh_combine(zdoc_tag* doc, zfolddesign* design)
{
    if (!design)
        return;
    // A copy that has no combined mesh yet takes the pointer of its source's mesh and stops there.
    // The two designs then share one object, and no triangles are collected for the copy.
    zfolddesign* src = design->source_design ? design->source_design : design;
    if (!design->side_wall_mesh) {
        if (src != design && src->side_wall_mesh) {
            design->side_wall_mesh = src->side_wall_mesh;
            return;
        }
        design->side_wall_mesh = heap_array<zhingemesh>(1);
        if (!design->side_wall_mesh)
            return;
    }
    zhingemesh* S = design->side_wall_mesh;
    sidewall_topology_build(doc, design);
    // The bottom and top arrays each get room for every triangle, because the draw records decide
    // only later which side a triangle goes to. A wall edge takes two triangles, that is 6
    // indexes: 10 triangles and 4 side edges give 30, 30 and 24 indexes.
    int64_t nt = 0, nedges = 0;
    for (const zface* f = design->faces; f; f = f->next) {
        if (!f->mesh)
            continue;
        nt += f->mesh->ntriangles;
        nedges += f->mesh->side_edge_count;
    }
    std::free(S->bottom_triangles);
    std::free(S->top_triangles);
    std::free(S->wall_triangles);
    S->bottom_triangles = heap_array<int32_t>(3 * size_t(nt));
    S->top_triangles = heap_array<int32_t>(3 * size_t(nt));
    S->wall_triangles = heap_array<int32_t>(6 * size_t(nedges));
    // The counts drop to zero before the allocation check, so after a failure they do not describe
    // arrays that are gone. Arrays that were allocated stay with S and are freed by the next call.
    S->nbottom = S->ntop = S->nwall_indexes = 0;
    if (!S->bottom_triangles || !S->top_triangles || !S->wall_triangles)
        return;
    int32_t voff = 0, woff = 0;
    for (const zface* f = design->faces; f; f = f->next) {
        const zfacemesh* m = f->mesh;
        if (!m)
            continue;
        const int32_t L = m->layer_count;
        const int32_t layer = m->draw_thick == 1 ? L : 0;
        // Each draw record is a pair: the start of the triangle in the index buffer, then its
        // kind. Kind 0 goes to the bottom and kind 1 to the top; other kinds are left out. The
        // tests against nt keep the writes inside the arrays.
        for (int32_t p = 0; m->draw_records && m->index_buffer && p < m->ndraw; p++) {
            const int32_t kind = m->draw_records[2 * p + 1];
            const int32_t* I = m->index_buffer + m->draw_records[2 * p];
            if (kind == 0 && S->nbottom < nt) {
                for (int j = 0; j < 3; j++)
                    S->bottom_triangles[3 * S->nbottom + j] = I[j] + voff;
                S->nbottom++;
            } else if (kind == 1 && S->ntop < nt) {
                // With L = 4, voff = 10 and the thickness shown, top index 6 becomes 6 + 10 - 4 =
                // 12, the same number that bottom index 2 gets. One index therefore names a vertex
                // in both the bottom and the top arrays.
                for (int j = 0; j < 3; j++)
                    S->top_triangles[3 * S->ntop + j] = I[j] + voff - layer;
                S->ntop++;
            }
        }
        if (m->side_edge_count > 0) {
            sidewall_triangles_at(m, woff, S->wall_triangles + S->nwall_indexes);
            S->nwall_indexes += 6 * m->side_edge_count;
            woff += 2 * m->side_ring;
        }
        voff += L;
    }
    S->nvertices = voff;
    S->nwall_vertices = woff;
    profile_mesh_build(design, S);
}

// Returns the design's own record if it has one, then looks for a record of the same source in an
// equal pose, and only then builds a new one. Null for a design without a source or without faces,
// unless a record is already attached.
zsidewall* sidewall_mesh_get(zdoc_tag* doc, zfolddesign* design)
{
    if (!design)
        return nullptr;
    if (design->side_walls)
        return design->side_walls;
    zfolddesign* src = design->source_design;
    if (!src || !design->faces)
        return nullptr;
    if (!src->side_wall_mesh || !src->side_wall_mesh->bottom_triangles)
        design_mesh_combine(doc, src);
    sidewall_topology_build(doc, src);
    sidewall_topology_build(doc, design);
    // Copies folded alike share one record. Its design2 stays the copy it was built for, which is
    // how folddesign_mesh_release tells the owner from a borrower.
    for (zsidewall* w = src->side_walls_shared; w; w = w->next)
        if (w->design2 && fold_pose_equal(w->design2, design)) {
            design->side_walls = w;
            design->side_wall_mesh = src->side_wall_mesh;
            return w;
        }
    // Counts every face that has a mesh, which is an upper bound for the filling loop below, since
    // that loop passes over faces refused by usable().
    int32_t nv = 0, nring = 0;
    for (const zface* f = design->faces; f; f = f->next)
        if (f->mesh) {
            nv += f->mesh->layer_count;
            nring += 2 * f->mesh->side_ring;
        }
    zsidewall* w = sidewall_new();
    if (!w)
        return nullptr;
    w->design1 = src;
    w->design2 = design;
    w->mesh = src->side_wall_mesh;
    w->buffers[sidewall_bottom_positions] = heap_array<float>(3 * size_t(nv));
    w->buffers[sidewall_bottom_normals] = heap_array<float>(3 * size_t(nv));
    w->counts[sidewall_bottom_positions] = w->counts[sidewall_bottom_normals] = nv;
    // Without any side ring the top and wall buffers stay null with zero counts, and the TP tests
    // below then skip both.
    if (nring > 0) {
        w->buffers[sidewall_top_positions] = heap_array<float>(3 * size_t(nv));
        w->buffers[sidewall_top_normals] = heap_array<float>(3 * size_t(nv));
        w->buffers[sidewall_wall_positions] = heap_array<float>(3 * size_t(nring));
        w->buffers[sidewall_wall_normals] = heap_array<float>(3 * size_t(nring));
        w->counts[sidewall_top_positions] = w->counts[sidewall_top_normals] = nv;
        w->counts[sidewall_wall_positions] = w->counts[sidewall_wall_normals] = nring;
    }
    // The record is linked to the design and to the source's list before the buffers are checked.
    // If an allocation failed, it is returned unfilled but can still be found and released; a
    // count above zero does not prove that its buffer exists.
    design->side_walls = w;
    design->side_wall_mesh = src->side_wall_mesh;
    w->next = src->side_walls_shared;
    src->side_walls_shared = w;
    for (int k = 0; k < 6; k++)
        if (w->counts[k] > 0 && !w->buffers[k])
            return w;

    // Vertices are placed relative to the base face, whose own relative matrix comes out as the
    // identity. This takes the design's position in space out of the buffers.
    ztransform3d inv;
    matrix3x4_invert_rigid(&base_face_of(design)->frame, &inv);
    int32_t voff = 0, woff = 0;
    float* BP = w->buffers[sidewall_bottom_positions];
    float* BN = w->buffers[sidewall_bottom_normals];
    float* TP = w->buffers[sidewall_top_positions];
    float* TN = w->buffers[sidewall_top_normals];
    for (zface* f = design->faces; f; f = f->next) {
        if (!usable(f))
            continue;
        const zfacemesh* m = f->mesh;
        const zfacevertices* v = f->vertices;
        const int32_t L = m->layer_count;
        // The second layer follows the first in the same vertex arrays, so it can be read only if
        // the capacity covers both.
        const bool two = v->capacity >= 2 * L;
        ztransform3d rel;
        matrix3x4_multiply(&f->frame, &inv, &rel);
        auto place = [&](int32_t from, float* P, float* N, int32_t to) {
            const zcoord3 p{v->positions[3 * from], v->positions[3 * from + 1], v->positions[3 * from + 2]};
            const zcoord3 n{v->normals[3 * from], v->normals[3 * from + 1], v->normals[3 * from + 2]};
            zcoord3 wp, wn;
            matrix3x4_apply_point(&p, &rel, &wp);
            matrix3x4_apply_vector(&n, &rel, &wn);
            P[3 * to] = wp.x;
            P[3 * to + 1] = wp.y;
            P[3 * to + 2] = wp.z;
            N[3 * to] = wn.x;
            N[3 * to + 1] = wn.y;
            N[3 * to + 2] = wn.z;
        };
        // Source vertex L + k lands at voff + k in the top arrays, matching the layer offset
        // design_mesh_combine takes off its top indexes.
        for (int32_t k = 0; k < L; k++) {
            place(k, BP, BN, voff + k);
            if (TP && two)
                place(L + k, TP, TN, voff + k);
        }
        // The walls are computed from the bottom and top positions just placed for this face, so
        // this must follow the loop above.
        if (TP && two && m->side_edge_count > 0) {
            mesh_vertex_normals(f, m, BP + 3 * voff, TP + 3 * voff, &rel,
                                w->buffers[sidewall_wall_positions] + 3 * woff,
                                w->buffers[sidewall_wall_normals] + 3 * woff);
            woff += 2 * m->side_ring;
        }
        voff += L;
    }
    profile_sweep_build(doc, src, w);
    return w;
}

// Releases the design's hold on its record. A borrower only drops its pointer; an owner passes the
// record on or, when no other design uses it, unlinks and frees it. The profile belongs to the
// combined mesh that copies share with their source, so release_profile removes it for all of
// them.
void folddesign_mesh_release(zdoc_tag* doc, zfolddesign* design, bool release_profile)
{
    if (release_profile && design && design->side_wall_mesh && design->side_wall_mesh->profile) {
        profilemesh_free(&design->side_wall_mesh->profile);
        design->side_wall_mesh->has_profile = 0;
    }
    zsidewall* w = design ? design->side_walls : nullptr;
    if (!w)
        return;
    design->side_walls = nullptr;
    if (w->design2 != design)
        return;
    // Another design still points at the record, so it becomes the owner. Freeing here would leave
    // that design with a dangling pointer.
    for (zfolddesign* d = doc && doc->fold ? doc->fold->designs : nullptr; d; d = d->next)
        if (d != design && d->side_walls == w) {
            w->design2 = d;
            return;
        }
    zfolddesign* src = w->design1 ? w->design1 : design;
    // Walking the links themselves lets the head of the list be removed like any other entry. The
    // record must leave the list before it is freed.
    for (zsidewall** at = &src->side_walls_shared; *at; at = &(*at)->next)
        if (*at == w) {
            *at = w->next;
            w->next = nullptr;
            break;
        }
    sidewall_buffers_release(doc, w, true);
    sidewall_free(&w);
}

// Finds outdated faces by comparing the angles and bend parameters kept with their vertex arrays
// against the current ones. Only faces that differ lose their mesh.
void design_copies_refresh(zdoc_tag* doc, zfolddesign* first, zfolddesign* source)
{
    for (zfolddesign* d = first; d; d = d->next) {
        if (d == source || d->source_design != source)
            continue;
        bool released = false;
        for (zface* f = d->faces; f; f = f->next) {
            zfacevertices* v = f->vertices;
            zfacemesh* m = f->mesh;
            if (!v || !m)
                continue;
            bool drop = false;
            const int n = m->nfolds > 0 ? m->nfolds : 0;
            if (n > 0) {
                std::vector<zfold*> folds(static_cast<size_t>(n) + 1, nullptr);
                face_folds_in_design(d, m, folds.data());
                for (int i = 0; i < n; i++) {
                    // A fold that was not found, or an angle that was not kept, leaves nothing to
                    // compare, so the face counts as outdated.
                    if (!folds[i] || !v->angles || i >= v->nangles) {
                        drop = true;
                        continue;
                    }
                    // The loop does not stop at the first difference, because every fold that
                    // moved has to be marked.
                    if (std::fabs(v->angles[i] - folds[i]->bend_angle) > 1e-5f) {
                        fold_mark_changed(folds[i]);
                        drop = true;
                    }
                }
            }
            if (f->curved) {
                const float* a = v->bend_params;
                const float* b = f->bend_params;
                // Parameters present on one side only count as a difference; absent on both sides
                // they do not. The first two values tolerate changes below 0.005, the other three
                // only below 1e-5: a shift of 0.004 keeps the mesh at k = 0 but drops it at k = 2.
                bool differ = !a != !b;
                for (int k = 0; a && b && k < 5 && !differ; k++)
                    differ = std::fabs(a[k] - b[k]) >= (k < 2 ? 0.005f : 1e-5f);
                if (differ) {
                    f->visited = 1;
                    drop = true;
                }
            }
            if (drop) {
                face_mesh_release(doc, d, f);
                released = true;
            }
        }
        // Rebuilding waits until all faces are checked, so a design with several outdated faces is
        // built once.
        if (released)
            folddesign_build_meshes(doc, d);
    }
}
