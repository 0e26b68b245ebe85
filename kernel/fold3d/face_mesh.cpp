// The face mesh record and its free list, and the vertex-array record of a
// face. A mesh may be reached through the face of a design and its copies;
// the released guard makes the second release a no-op until the record is
// handed out again. Vertex arrays shared by faces count their holders.

#include "kernel/fold3d/face_mesh.h"

#include <cstdlib>

#include "kernel/contour/record_pool.h"
#include "kernel/core/item.h"

namespace {

zrecordpool<zfacemesh> facemesh_pool;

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
    auto* v = static_cast<zfacevertices*>(std::calloc(1, sizeof(zfacevertices)));
    if (v)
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
    if (--v->uses > 0)
        return 0;
    facevertices_arrays_release(v);
    std::free(v);
    return 1;
}
