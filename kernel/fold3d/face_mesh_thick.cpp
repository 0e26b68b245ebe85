// The face mesh with its 3D vertex arrays, built on demand. It sits above
// both the face-mesh pass and the vertex-array builder, which know nothing
// of each other, and writes the mesh's draw lists: the index buffer, its
// draw records and the side walls along the cut edges.

#include "kernel/fold3d/face_mesh_thick.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

// A flat mesh of the outline polygon: its item starts are the vertices.
void plain_mesh_build(zface* face, const zitem* outline)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = outline; it; it = it->link)
        pts.push_back(item_start_point_val(it));
    const int32_t n = static_cast<int32_t>(pts.size());
    if (n < 3)
        return;
    int32_t ntri = 0;
    int32_t* tri = face_triangulate(pts.data(), n, 0, &ntri);
    if (!tri)
        return;
    zfacemesh* m = face->mesh ? face->mesh : facemesh_new();
    if (!m) {
        std::free(tri);
        return;
    }
    face->mesh = m;
    m->points = static_cast<zcoord_tag*>(std::malloc(sizeof(zcoord_tag) * static_cast<size_t>(n)));
    if (!m->points) {
        std::free(tri);
        facemesh_free(&face->mesh);
        return;
    }
    for (int32_t i = 0; i < n; i++)
        m->points[i] = pts[static_cast<size_t>(i)];
    m->triangles = tri;
    m->ntriangles = ntri;
    m->nflat = n;
    m->noutline = n;
    m->nvertices = n;
}

bool wall_type(int16_t type)
{
    return type == 1 || type == 105 || type == 107 || type == 261;
}

// Draw kinds of the index buffer: bottom triangles (reversed), top
// triangles, side-wall quads, and edge-fold quads whose second vertex lies
// above (3) or not above (4) their third.
constexpr int32_t draw_bottom = 0;
constexpr int32_t draw_top = 1;
constexpr int32_t draw_wall = 2;
constexpr int32_t draw_quad_up = 3;
constexpr int32_t draw_quad_down = 4;

void draw_lists_build(zfolddesign* design, zfacemesh* m, const zfacevertices* v, bool thick)
{
    std::free(m->index_buffer);
    std::free(m->draw_records);
    m->index_buffer = nullptr;
    m->draw_records = nullptr;
    const int32_t n = m->noutline;
    const int32_t layer = thick ? m->nflat : 0;
    std::vector<int32_t> walls;
    int32_t k = 0;
    for (const zitem* it = m->outline; it && k < n; it = it->link, k++)
        if (wall_type(it->type))
            walls.push_back(k);
    const int32_t d = static_cast<int32_t>(walls.size()) + m->nquads;
    const int32_t nprim = 2 * m->ntriangles + (thick ? d : 0);
    const int32_t nindex = 6 * m->ntriangles + (thick ? 4 * d : 0);
    m->index_buffer = static_cast<int32_t*>(std::calloc(static_cast<size_t>(nindex) + 1, sizeof(int32_t)));
    m->draw_records = static_cast<int32_t*>(std::calloc(2 * (static_cast<size_t>(nprim) + 1), sizeof(int32_t)));
    if (!m->index_buffer || !m->draw_records) {
        std::free(m->index_buffer);
        std::free(m->draw_records);
        m->index_buffer = nullptr;
        m->draw_records = nullptr;
        m->ndraw = 0;
        m->nsidewalls = 0;
        return;
    }
    int32_t* I = m->index_buffer;
    int32_t* D = m->draw_records;
    int32_t at = 0, prim = 0;
    auto record = [&](int32_t kind) {
        D[2 * prim] = at;
        D[2 * prim + 1] = kind;
        prim++;
    };
    for (int32_t t = 0; t < m->ntriangles; t++) {
        record(draw_bottom);
        I[at++] = m->triangles[3 * t + 2];
        I[at++] = m->triangles[3 * t + 1];
        I[at++] = m->triangles[3 * t];
    }
    for (int32_t t = 0; t < m->ntriangles; t++) {
        record(draw_top);
        for (int j = 0; j < 3; j++)
            I[at++] = m->triangles[3 * t + j] + layer;
    }
    if (thick && n > 0) {
        for (int32_t i : walls) {
            record(draw_wall);
            I[at++] = i;
            I[at++] = (i + 1) % n;
            I[at++] = (i + 1) % n + layer;
            I[at++] = i + layer;
        }
        for (int32_t q = 0; q < m->nquads; q++) {
            const int32_t* Q = m->quads + 4 * q;
            const bool up = v && v->positions && Q[1] >= 0 && Q[2] >= 0 && Q[1] < v->capacity &&
                            Q[2] < v->capacity && v->positions[3 * Q[1] + 2] > v->positions[3 * Q[2] + 2];
            record(up ? draw_quad_up : draw_quad_down);
            for (int j = 0; j < 4; j++)
                I[at++] = Q[j];
        }
    }
    D[2 * prim] = at;
    D[2 * prim + 1] = -1;
    m->ndraw = nprim;
    m->nsidewalls = thick ? d : 0;

    if (design->corner_start_mode >= 2 && !m->outline_lengths && n > 0) {
        m->outline_lengths = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
        float sum = 0;
        k = 0;
        for (const zitem* it = m->outline; it && k < n && m->outline_lengths; it = it->link, k++) {
            sum += item_length(it);
            m->outline_lengths[k] = sum;
        }
    }
}

}  // namespace

zfacevertices* face_mesh_build(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    if (!face || !design)
        return nullptr;
    const bool thick = folddesign_thickness_shown(doc, design);
    const float R = thick ? design->caliper / 2 : 0.0f;
    zfacevertices* v = face->vertices;
    if (face->mesh && v && v->mesh == face->mesh && v->thickness == R && v->positions)
        return v;
    const bool rebuild = !face->mesh || face->mesh->ntriangles <= 0;
    if (rebuild && face->outline) {
        if (face->mesh)
            facemesh_clear(face->mesh);
        zitem* outline = itemlist_copy(face->outline);
        if (design->bend_meshes_on == 1)
            fold_compute_pass(doc, design, face, &outline);
        else
            plain_mesh_build(face, outline);
        if (face->mesh) {
            itemlist_free(&face->mesh->outline);
            face->mesh->outline = outline;
            itemlist_extent(outline, &face->mesh->outline_box);
            face->mesh->design = design;
        } else {
            itemlist_free(&outline);
        }
    }
    if (!face->mesh)
        return nullptr;
    // The pass frees the vertex arrays of a face whose mesh it makes anew.
    v = face->vertices;
    if (!v)
        v = face->vertices = facevertices_new();
    if (!v)
        return nullptr;
    if (design->bend_meshes_on != 1)
        face->mesh->nvertices = thick ? 2 * face->mesh->nflat : face->mesh->nflat;
    face_vertices_build(doc, design, face, v);
    draw_lists_build(design, face->mesh, v, thick);
    return v;
}

zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    return face_mesh_build(doc, design, face);
}

void foldmodel_rebuild_meshes(zdoc_tag* doc, int32_t mode)
{
    (void)mode;
    if (!doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next)
        for (zface* f = d->faces; f; f = f->next) {
            if (!f->mesh && d->bend_meshes_on != 1)
                continue;
            facevertices_free(&f->vertices);
            facemesh_free(&f->mesh);
            face_mesh_build(doc, d, f);
        }
}
