// The face mesh with its 3D vertex arrays, built on demand. It sits above
// both the face-mesh pass and the vertex-array builder, which know nothing
// of each other, and writes the mesh's draw lists: the index buffer, its
// draw records and the side walls along the cut edges.

#include "kernel/fold3d/face_mesh_thick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_inset.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

// Cuts the list after its first closed run of items (0.005): the outer
// loop of an outline that carries its holes behind it.
void first_loop_keep(zitem* list)
{
    if (!list)
        return;
    const zcoord_tag s = item_start_point_val(list);
    for (zitem* it = list; it->link; it = it->link) {
        const zcoord_tag e = item_end_point_val(it);
        if (std::hypot(e.x - s.x, e.y - s.y) <= 0.005f) {
            itemlist_free(&it->link);
            return;
        }
    }
}

// The outline made ready for the plain mesh: with the thickness shown and
// holes in the face, the face-outline clean-up with its holes tidied away;
// else an outline with bridge lines or gaps is rebuilt as the face's closed
// outer loop, straightened (its loop-backs cut out, on this copy only: the
// face's own outline and the other faces stay as they are), and its arcs
// become lines.
void outline_prepare(zdoc_tag* doc, zfolddesign* design, const zface* face, bool thick, zitem** outline)
{
    if (thick && face->holes) {
        fold_build_hooks.outline_loops(outline, true);
        return;
    }
    if (!outline_needs_split(*outline))
        return;
    face_outline_inset(doc, design, 0, nullptr, nullptr, outline);
    first_loop_keep(*outline);
    if (fold_build_hooks.outline_straighten)
        fold_build_hooks.outline_straighten(outline);
    itemlist_arcs_to_lines(outline, 0);
}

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

// The wall runs of the mesh: one for each outline edge of a wall type, in
// outline order, from its start vertex to the next outline vertex on the
// top layer and back on the bottom layer (layer_count on).
void wall_runs_build(zfacemesh* m)
{
    if (m->runs)
        return;
    const int32_t n = m->noutline;
    m->layer_count = m->nflat;
    m->run_count = 0;
    std::vector<int32_t> walls;
    int32_t k = 0;
    for (const zitem* it = m->outline; it && k < n; it = it->link, k++)
        if (wall_type(it->type))
            walls.push_back(k);
    if (walls.empty() || n <= 0)
        return;
    const size_t r = walls.size();
    m->runs = static_cast<int32_t*>(std::malloc(2 * r * sizeof(int32_t)));
    m->run_points = static_cast<int32_t*>(std::malloc(4 * r * sizeof(int32_t)));
    if (!m->runs || !m->run_points) {
        std::free(m->runs);
        std::free(m->run_points);
        m->runs = m->run_points = nullptr;
        return;
    }
    const int32_t L = m->layer_count;
    for (size_t j = 0; j < r; j++) {
        const int32_t i = walls[j], e = (i + 1) % n;
        m->runs[2 * j] = static_cast<int32_t>(4 * j);
        m->runs[2 * j + 1] = 2;
        int32_t* q = m->run_points + 4 * j;
        q[0] = i;
        q[1] = e;
        q[2] = L + e;
        q[3] = L + i;
    }
    m->run_count = static_cast<int32_t>(r);
}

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
        m->draw_thick = -1;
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
    m->draw_thick = thick ? 1 : 0;

    // The board's fourth count (its "BRD.WOPT" option) above 1 asks for the
    // running lengths of the outline edges (the side walls' texture runs).
    if (design->board.wopt > 1 && !m->outline_lengths && n > 0) {
        m->outline_lengths = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
        float sum = 0;
        k = 0;
        for (const zitem* it = m->outline; it && k < n && m->outline_lengths; it = it->link, k++) {
            sum += item_length(it);
            m->outline_lengths[k] = sum;
        }
    }
}

// The face of the source design showing the same outline section; null
// when there is none.
zface* source_face_of(zfolddesign* source, zface* face)
{
    if (!source || !face->tree)
        return nullptr;
    for (zface* f = source->faces; f; f = f->next)
        if (f->tree == face->tree)
            return f;
    return nullptr;
}

// The hinge folds of the source face, in fold-chain order, kept in the mesh
// once: a mesh the face-mesh pass made keeps the folds it found.
void hinges_take(zfacemesh* m, zfolddesign* source, zface* source_face)
{
    if (m->folds || m->hinges_taken)
        return;
    m->hinges_taken = 1;
    int n = 0;
    for (zfold* f = source->folds; f; f = f->next)
        if (f->face1 == source_face || f->face2 == source_face)
            n++;
    if (n == 0)
        return;
    m->folds = static_cast<zfold**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(zfold*)));
    if (!m->folds)
        return;
    n = 0;
    for (zfold* f = source->folds; f; f = f->next)
        if (f->face1 == source_face || f->face2 == source_face)
            m->folds[n++] = f;
    m->nfolds = static_cast<int16_t>(n);
}

// Whether two bend-parameter blocks agree: the two positional words within
// the point tolerance, the three angles within the angle tolerance.
bool bend_params_agree(const float* a, const float* b)
{
    if (!a || !b)
        return !a && !b;
    for (int k = 0; k < 5; k++)
        if (std::fabs(a[k] - b[k]) >= (k < 2 ? 0.005f : 1e-5f))
            return false;
    return true;
}

// Whether a variant stands in the design's present pose: every hinge fold
// mapped and at its recorded angle, and the same bend parameters.
bool variant_matches(const zfacevertices* v, zfolddesign* design, zface* face, zfacemesh* m)
{
    const int n = std::max<int>(m->nfolds, 0);
    if (n > 0) {
        if (!v->angles || v->nangles < n)
            return false;
        std::vector<zfold*> folds(static_cast<size_t>(n) + 1, nullptr);
        if (!face_folds_in_design(design, m, folds.data()))
            return false;
        for (int i = 0; i < n; i++)
            if (!folds[i] || std::fabs(v->angles[i] - folds[i]->bend_angle) > 1e-5f)
                return false;
    } else if (v->angles && v->nangles > 0) {
        return false;
    }
    return !face->curved || bend_params_agree(v->bend_params, face->bend_params);
}

void bounds_set(zfacevertices* v, const zfacemesh* m, float caliper)
{
    const zsize_tag& b = m->outline_box;
    const double w = b.xmax - b.xmin, h = b.ymax - b.ymin, c2 = 2.0 * caliper;
    v->centre[0] = static_cast<float>(0.5 * (b.xmin + b.xmax));
    v->centre[1] = static_cast<float>(0.5 * (b.ymin + b.ymax));
    v->centre[2] = 0.0f;
    double r = 0.5 * std::sqrt(w * w + h * h + c2 * c2);
    // A bent face may leave its flat box: the sphere still holds every vertex.
    const int32_t nv = std::min(v->capacity, m->nvertices > 0 ? m->nvertices : m->nflat);
    for (int32_t i = 0; v->positions && i < nv; i++) {
        const double dx = v->positions[3 * i] - v->centre[0], dy = v->positions[3 * i + 1] - v->centre[1],
                     dz = v->positions[3 * i + 2];
        r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    v->radius = static_cast<float>(r);
}

void bend_params_copy(zfacevertices* v, const zface* face)
{
    if (!face->bend_params) {
        std::free(v->bend_params);
        v->bend_params = nullptr;
        return;
    }
    if (!v->bend_params)
        v->bend_params = static_cast<float*>(std::malloc(5 * sizeof(float)));
    if (v->bend_params)
        for (int k = 0; k < 5; k++)
            v->bend_params[k] = face->bend_params[k];
}

// Past this many variants a mesh gives up the oldest one no face uses, so
// that a long fold animation does not keep the arrays of every step.
constexpr int variant_cap = 8;

bool variant_in_use(zdoc_tag* doc, const zfacemesh* m, const zfacevertices* v)
{
    for (zfolddesign* p = doc && doc->fold ? doc->fold->designs : nullptr; p; p = p->next)
        for (const zface* f = p->faces; f; f = f->next)
            if (f->mesh == m && f->vertices == v)
                return true;
    return false;
}

void variants_trim(zdoc_tag* doc, zfacemesh* m)
{
    int n = 0;
    for (const zfacevertices* c = m->variants; c; c = c->next)
        n++;
    for (zfacevertices** at = &m->variants; *at && n >= variant_cap;) {
        zfacevertices* c = *at;
        if (variant_in_use(doc, m, c)) {
            at = &c->next;
            continue;
        }
        *at = c->next;
        // Variant records come from the record pool: they go back to it
        // with their arrays (freeing one as a heap block would mismatch its
        // allocation and lose it from the pool).
        facevertices_recycle(c);
        n--;
    }
}

}  // namespace

void face_mesh_share(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    if (!doc || !doc->fold || !design || !face || !face->tree)
        return;
    zfacemesh* m = face->mesh;
    for (zfolddesign* p = doc->fold->designs; p; p = p->next) {
        if (p == design || p->source_design != design->source_design)
            continue;
        for (zface* f = p->faces; f; f = f->next) {
            if (f->tree != face->tree || f->mesh == m)
                continue;
            // A mesh of its own is given up for the shared one.
            face_mesh_drop(f);
            f->mesh = m;
        }
    }
}

zfacevertices* face_mesh_build(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    if (!face || !design)
        return nullptr;
    const bool thick = folddesign_thickness_shown(doc, design);
    const float g = thick ? design->caliper : 0.0f;
    zfacevertices* v = face->vertices;
    if (v && face->mesh && v->mesh == face->mesh && v->positions && std::fabs(v->caliper - g) < 0.005f) {
        if (face->mesh->draw_thick != (thick ? 1 : 0))
            draw_lists_build(design, face->mesh, v, thick);
        return v;
    }
    // The arrays in use are returned only when they were built for the
    // thickness now shown: a caller that turns the thickness display on or
    // off without releasing the meshes would otherwise draw the face at the
    // other thickness. Those arrays stay on their chain for later.
    face_vertices_drop(face);

    // The source face, whose mesh and variants the copies share.
    if (!design->source_design)
        design->source_design = design;
    zfolddesign* source = design->source_design;
    zface* sface = source == design ? face : source_face_of(source, face);
    if (!sface) {
        design->source_design = source = design;
        design->position = folddesign_index(doc, design);
        sface = face;
    }
    if (sface != face && sface->mesh && face->mesh != sface->mesh) {
        face_mesh_drop(face);
        face->mesh = sface->mesh;
    }

    // A variant of the same caliper standing in the same pose is taken again.
    zfacemesh* m = sface->mesh;
    if (m && m->ntriangles > 0) {
        for (zfacevertices* c = m->variants; c; c = c->next) {
            if (std::fabs(c->caliper - g) >= 0.005f || c->hold[0] || c->hold[1] || !c->positions)
                continue;
            hinges_take(m, source, sface);
            if (!variant_matches(c, design, face, m))
                continue;
            face->mesh = m;
            face->vertices = c;
            c->uses++;
            if (m->draw_thick != (thick ? 1 : 0))
                draw_lists_build(design, m, c, thick);
            return c;
        }
    }

    // A mesh is made again when it has no triangles, and when the folds now
    // get bend meshes but the mesh was triangulated from the plain outline
    // (it has none of the pass's strips).
    const bool rebuild = !m || m->ntriangles <= 0 || (source->bend_meshes_on != 0 && !m->pervertex);
    if (rebuild && sface->outline) {
        if (sface->mesh) {
            for (zfolddesign* p = doc && doc->fold ? doc->fold->designs : nullptr; p; p = p->next)
                for (zface* f = p->faces; f; f = f->next)
                    if (f->mesh == sface->mesh)
                        face_vertices_drop(f);
            facemesh_clear(sface->mesh);
        }
        zitem* outline = itemlist_copy(sface->outline);
        if (source->bend_meshes_on == 1) {
            fold_compute_pass(doc, source, sface, &outline);
        } else {
            outline_prepare(doc, source, sface, thick, &outline);
            plain_mesh_build(sface, outline);
        }
        if (sface->mesh) {
            itemlist_free(&sface->mesh->outline);
            sface->mesh->outline = outline;
            itemlist_extent(outline, &sface->mesh->outline_box);
            sface->mesh->design = source;
        } else {
            itemlist_free(&outline);
        }
    }
    m = sface->mesh;
    if (!m)
        return nullptr;
    face->mesh = m;
    hinges_take(m, source, sface);
    variants_trim(doc, m);
    v = facevertices_new();
    if (!v)
        return nullptr;
    v->chained = 1;
    zfacevertices** tail = &m->variants;
    while (*tail)
        tail = &(*tail)->next;
    *tail = v;
    face->vertices = v;
    if (rebuild)
        face_mesh_share(doc, source, sface);
    if (design->bend_meshes_on != 1)
        m->nvertices = thick ? 2 * m->nflat : m->nflat;
    face_vertices_build(doc, design, face, v);
    v->caliper = g;
    bend_params_copy(v, face);
    bounds_set(v, m, design->caliper);
    draw_lists_build(design, m, v, thick);
    wall_runs_build(m);
    return v;
}

zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    return face_mesh_build(doc, design, face);
}

void face_mesh_release(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    zfacevertices* v = face ? face->vertices : nullptr;
    if (!v)
        return;
    face->vertices = nullptr;
    if (--v->uses > 0)
        return;
    // The variant hangs on the chain of the mesh its face shares with the
    // source face; failing that, on the mesh of the same face in another
    // copy of the source design. Found nowhere it is freed on its own and the
    // face lets go of it: kept with no use and on no chain, nothing could
    // ever take it again or free it.
    zfacemesh* owner = nullptr;
    auto holds = [v](const zfacemesh* m) {
        for (const zfacevertices* c = m && !m->released ? m->variants : nullptr; c; c = c->next)
            if (c == v)
                return true;
        return false;
    };
    if (holds(face->mesh))
        owner = face->mesh;
    const zfolddesign* source = design && design->source_design ? design->source_design : design;
    for (zfolddesign* p = doc && doc->fold && !owner ? doc->fold->designs : nullptr; p && !owner; p = p->next) {
        const zfolddesign* ps = p->source_design ? p->source_design : p;
        if (ps != source)
            continue;
        for (zface* f = p->faces; f && !owner; f = f->next)
            if (f->tree == face->tree && holds(f->mesh))
                owner = f->mesh;
    }
    if (owner)
        for (zfacevertices** at = &owner->variants; *at; at = &(*at)->next)
            if (*at == v) {
                *at = v->next;
                break;
            }
    facevertices_recycle(v);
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
            face_mesh_drop(f);
            face_mesh_build(doc, d, f);
        }
}
