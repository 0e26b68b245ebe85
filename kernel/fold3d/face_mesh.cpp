// The face mesh record and its free list, and the vertex-array record of a
// face. A mesh may be reached through the face of a design and its copies;
// the released guard makes the second release a no-op until the record is
// handed out again. Vertex arrays shared by faces count their holders.

#include "kernel/fold3d/face_mesh.h"

#include <cstdlib>

#include "kernel/contour/record_pool.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"

namespace {

zrecordpool<zfacemesh> facemesh_pool;
zrecordpool<zfacevertices> facevertices_pool;

template <typename T>
void free_array(T** p)
{
    std::free(*p);
    *p = nullptr;
}

}  // namespace

zfacemesh* facemesh_new()
{
    return pool_take_zeroed(facemesh_pool);
}

void facemesh_clear(zfacemesh* mesh)
{
    free_array(&mesh->folds);
    free_array(&mesh->quads);
    free_array(&mesh->thick);
    free_array(&mesh->triangles);
    free_array(&mesh->points);
    free_array(&mesh->index_buffer);
    free_array(&mesh->draw_records);
    free_array(&mesh->outline_lengths);
    free_array(&mesh->band_strips);
    free_array(&mesh->bend_strips);
    free_array(&mesh->line_strips);
    free_array(&mesh->pervertex);
    free_array(&mesh->fold_anchors);
    itemlist_free(&mesh->outline);
    facemesh_walls_free(mesh);
    facemesh_variants_free(mesh);
    mesh->hinges_taken = 0;
}

void facemesh_walls_free(zfacemesh* mesh)
{
    free_array(&mesh->runs);
    free_array(&mesh->run_points);
    mesh->run_count = mesh->layer_count = 0;
    free_array(&mesh->side_kinds);
    free_array(&mesh->side_top);
    free_array(&mesh->side_bottom);
    free_array(&mesh->side_edges);
    mesh->side_ring = mesh->side_edge_count = 0;
}

void facemesh_variants_free(zfacemesh* mesh)
{
    zfacevertices* v = mesh ? mesh->variants : nullptr;
    if (mesh)
        mesh->variants = nullptr;
    while (v) {
        zfacevertices* next = v->next;
        facevertices_recycle(v);
        v = next;
    }
}

void face_mesh_drop(zface* face)
{
    if (!face)
        return;
    face_vertices_drop(face);
    // A face showing the outline section of a source design's face uses
    // that face's mesh; the source face frees it.
    if (face->outline_shared)
        face->mesh = nullptr;
    else
        facemesh_free(&face->mesh);
}

void face_vertices_drop(zface* face)
{
    zfacevertices* v = face ? face->vertices : nullptr;
    if (!v)
        return;
    face->vertices = nullptr;
    // A released mesh freed its chain with it; the record is looked for by
    // address only, never read, while that may be so.
    const zfacemesh* m = face->mesh;
    if (m && m->released)
        return;
    for (const zfacevertices* c = m ? m->variants : nullptr; c; c = c->next)
        if (c == v)
            return;
    facevertices_free(&v);
}

int facemesh_free(zfacemesh** mesh)
{
    zfacemesh* m = *mesh;
    *mesh = nullptr;
    if (m == nullptr || m->released)
        return 0;
    facemesh_clear(m);
    m->released = 1;
    pool_push(facemesh_pool, m);
    return 1;
}

int facemesh_pool_count()
{
    return pool_count(facemesh_pool);
}

zfacevertices* facevertices_new()
{
    zfacevertices* v = pool_take_zeroed(facevertices_pool);
    v->uses = 1;
    return v;
}

void facevertices_arrays_release(zfacevertices* v)
{
    if (!v)
        return;
    free_array(&v->positions);
    free_array(&v->normals);
    free_array(&v->profiles);
    free_array(&v->angles);
    free_array(&v->bend_params);
    v->nprofiles = v->nangles = 0;
    v->capacity = 0;
    v->mesh = nullptr;
}

int facevertices_free(zfacevertices** record)
{
    if (!record || !*record)
        return 0;
    zfacevertices* v = *record;
    *record = nullptr;
    if (v->released || --v->uses > 0)
        return 0;
    facevertices_arrays_release(v);
    v->released = 1;
    pool_push(facevertices_pool, v);
    return 1;
}

void facevertices_recycle(zfacevertices* record)
{
    if (!record || record->released)
        return;
    facevertices_arrays_release(record);
    record->released = 1;
    pool_push(facevertices_pool, record);
}

int facevertices_pool_count()
{
    return pool_count(facevertices_pool);
}
