// The profile sweep of a design's edges. The vertex numbering is the one
// both passes walk: face by face, run by run (the face's type-261 runs, cut
// where the outline turns by more than the cosine limit), first a ring of b
// profile vertices at each edge point of the run, then the two caps of n
// vertices each (n profile items; b adds an end vertex for every item whose
// subtype marks its end as a corner of its own).

#include "kernel/foldgeom/profile_sweep.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float RUN_COS = 0.865f;       // wall runs end at sharper turns
constexpr float CORNER_COS = 0.865f;    // edge normals are not averaged across sharper turns
constexpr int32_t GROW = 200;           // triangles the index array grows by

// One profile vertex: its 2D place and normal.
struct ring_vertex {
    zcoord_tag at;
    zcoord_tag normal;
};

zcoord_tag unit(zcoord_tag v)
{
    const float l = std::hypot(v.x, v.y);
    return l > 1e-12f ? zcoord_tag{v.x / l, v.y / l} : v;
}

// The outward normal of an item of a closed outline of the given sense.
zcoord_tag item_outward(const zitem* it, bool ccw)
{
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    const zcoord_tag d = unit({e.x - s.x, e.y - s.y});
    return ccw ? zcoord_tag{d.y, -d.x} : zcoord_tag{-d.y, d.x};
}

bool corner_between(zcoord_tag a, zcoord_tag b) { return a.x * b.x + a.y * b.y < CORNER_COS; }

// The ring of the profile: each item's start with the item's normal
// averaged with the one before (unless that turn is a corner), and the end
// of an item whose subtype marks it with the item's own normal.
std::vector<ring_vertex> profile_ring(const zitem* profile)
{
    const bool ccw = path_signed_area(profile) >= 0;
    std::vector<const zitem*> items;
    for (const zitem* it = profile; it; it = it->link)
        items.push_back(it);
    std::vector<ring_vertex> ring;
    const size_t n = items.size();
    for (size_t k = 0; k < n; k++) {
        const zcoord_tag own = item_outward(items[k], ccw);
        const zitem* prev = items[(k + n - 1) % n];
        zcoord_tag nrm = own;
        const zcoord_tag pn = item_outward(prev, ccw);
        if (!prev->subtype && !corner_between(pn, own))
            nrm = unit({own.x + pn.x, own.y + pn.y});
        ring.push_back({item_start_point_val(items[k]), nrm});
        if (items[k]->subtype)
            ring.push_back({item_end_point_val(items[k]), own});
    }
    return ring;
}

std::vector<zcoord_tag> cap_points(const zitem* profile)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = profile; it; it = it->link)
        pts.push_back(item_start_point_val(it));
    return pts;
}

int32_t edge_count(const zcontour* c) { return itemlist_count(c->items); }

bool add_triangle(zprofilemesh* m, int32_t a, int32_t b, int32_t c)
{
    if (m->ntriangles >= m->capacity) {
        const int32_t cap = m->capacity + GROW;
        void* grown = std::realloc(m->indexes, sizeof(int32_t) * 3 * static_cast<size_t>(cap));
        if (!grown)
            return false;
        m->indexes = static_cast<int32_t*>(grown);
        m->capacity = cap;
    }
    int32_t* t = m->indexes + 3 * m->ntriangles++;
    t[0] = a;
    t[1] = b;
    t[2] = c;
    return true;
}

zface* base_face_of(zfolddesign* d) { return d->base_face ? d->base_face : d->faces; }

}  // namespace

int32_t profile_mesh_build(zfolddesign* source, zhingemesh* mesh)
{
    if (!source || !mesh)
        return 0;
    profilemesh_free(&mesh->profile);
    mesh->has_profile = 0;
    const zitem* profile = source->profile_items;
    if (!profile || !profile->link || !source->faces)
        return 0;
    const std::vector<ring_vertex> ring = profile_ring(profile);
    const std::vector<zcoord_tag> cap = cap_points(profile);
    const int32_t b = static_cast<int32_t>(ring.size());
    const int32_t n = static_cast<int32_t>(cap.size());
    int32_t ncap = 0;
    int32_t* cap_tris = face_triangulate(cap.data(), n, 0, &ncap);
    zprofilemesh* m = static_cast<zprofilemesh*>(std::calloc(1, sizeof(zprofilemesh)));
    if (!m) {
        std::free(cap_tris);
        return 0;
    }
    int32_t base = 0;
    bool ok = true;
    for (zface* f = source->faces; f && ok; f = f->next) {
        zcontour* runs = type261_runs(source, f, RUN_COS);
        for (const zcontour* c = runs; c && ok; c = c->next) {
            const int32_t edges = edge_count(c);
            if (edges <= 0)
                continue;
            for (int32_t e = 0; e < edges && ok; e++) {
                const int32_t r0 = base + e * b, r1 = r0 + b;
                for (int32_t j = 0; j < b && ok; j++) {
                    const int32_t j1 = (j + 1) % b;
                    ok = add_triangle(m, r0 + j, r1 + j, r1 + j1) && add_triangle(m, r0 + j, r1 + j1, r0 + j1);
                }
            }
            base += (edges + 1) * b;
            for (int32_t t = 0; t < ncap && ok; t++) {
                const int32_t* k = cap_tris + 3 * t;
                ok = add_triangle(m, base + k[0], base + k[1], base + k[2]);
            }
            base += n;
            for (int32_t t = 0; t < ncap && ok; t++) {
                const int32_t* k = cap_tris + 3 * t;
                ok = add_triangle(m, base + k[0], base + k[2], base + k[1]);
            }
            base += n;
        }
        contourlist_free(&runs);
    }
    std::free(cap_tris);
    if (!ok || base == 0) {
        profilemesh_free(&m);
        return 0;
    }
    m->nvertices = base;
    m->colour = source->profile_colour;
    mesh->profile = m;
    mesh->has_profile = 1;
    return base;
}

void profile_sweep_build(zdoc_tag* doc, zfolddesign* source, zsidewall* wall)
{
    (void)doc;
    if (!source || !wall || !wall->mesh || !wall->mesh->profile || !source->profile_items)
        return;
    const zprofilemesh* pm = wall->mesh->profile;
    zfolddesign* pose = wall->design2 ? wall->design2 : source;
    if (!wall->profile) {
        zprofilevertices* pv = static_cast<zprofilevertices*>(std::calloc(1, sizeof(zprofilevertices)));
        if (!pv)
            return;
        pv->positions = static_cast<float*>(std::calloc(3 * static_cast<size_t>(pm->nvertices), sizeof(float)));
        pv->normals = static_cast<float*>(std::calloc(3 * static_cast<size_t>(pm->nvertices), sizeof(float)));
        pv->nvertices = pm->nvertices;
        wall->profile = pv;
        wall->profile_owned = 1;
        if (!pv->positions || !pv->normals) {
            profilevertices_free(&wall->profile);
            wall->profile_owned = 0;
            return;
        }
    }
    zprofilevertices* pv = wall->profile;
    const std::vector<ring_vertex> ring = profile_ring(source->profile_items);
    const std::vector<zcoord_tag> cap = cap_points(source->profile_items);
    zface* bf = base_face_of(pose);
    if (!bf)
        return;
    ztransform3d inv;
    matrix3x4_invert_rigid(&bf->frame, &inv);
    int32_t at = 0;
    auto put = [&](const zcoord3& p, const zcoord3& nrm) {
        if (at >= pv->nvertices)
            return;
        float* P = pv->positions + 3 * at;
        float* N = pv->normals + 3 * at;
        P[0] = p.x, P[1] = p.y, P[2] = p.z;
        N[0] = nrm.x, N[1] = nrm.y, N[2] = nrm.z;
        at++;
    };
    // Faces of the pose stand where the source's faces stand in its chain.
    zface* g = pose->faces;
    for (zface* f = source->faces; f; f = f->next, g = g ? g->next : nullptr) {
        zface* pf = g ? g : f;
        const bool ccw = path_signed_area(f->outline) >= 0;
        zcontour* runs = type261_runs(source, f, RUN_COS);
        for (const zcontour* c = runs; c; c = c->next) {
            std::vector<const zitem*> edges;
            for (const zitem* it = c->items; it; it = it->link)
                edges.push_back(it);
            if (edges.empty())
                continue;
            // The frame at every edge point: point, face normal, outward.
            struct frame {
                zcoord3 p, n, o;
            };
            std::vector<frame> frames;
            for (size_t k = 0; k <= edges.size(); k++) {
                const zitem* e = edges[k < edges.size() ? k : k - 1];
                const zcoord_tag q = k < edges.size() ? item_start_point_val(e) : item_end_point_val(e);
                zcoord_tag o2 = item_outward(e, ccw);
                if (k > 0 && k < edges.size()) {
                    const zcoord_tag prev = item_outward(edges[k - 1], ccw);
                    if (!corner_between(prev, o2))
                        o2 = unit({o2.x + prev.x, o2.y + prev.y});
                }
                const zcoord_tag inner{q.x - o2.x, q.y - o2.y};
                zcoord3 p, n, pin, nin;
                face_point_to_world(pose, pf, &q, &p, &n);
                face_point_to_world(pose, pf, &inner, &pin, &nin);
                frame fr;
                matrix3x4_apply_point(&p, &inv, &fr.p);
                matrix3x4_apply_vector(&n, &inv, &fr.n);
                zcoord3 bpin;
                matrix3x4_apply_point(&pin, &inv, &bpin);
                vec3_unit_between(&bpin, &fr.p, &fr.o);
                frames.push_back(fr);
            }
            for (const frame& fr : frames)
                for (const ring_vertex& v : ring) {
                    zcoord3 pos, nrm;
                    vec3_add_scaled2(&fr.p, &fr.n, &fr.o, v.at.x, v.at.y, &pos);
                    const zcoord3 zero{0, 0, 0};
                    vec3_add_scaled2(&zero, &fr.n, &fr.o, v.normal.x, v.normal.y, &nrm);
                    vec3_normalize(&nrm);
                    put(pos, nrm);
                }
            // The caps: the first and last ring's places, facing away along the run.
            for (int end = 0; end < 2; end++) {
                const frame& fr = end == 0 ? frames.front() : frames.back();
                zcoord3 cn;
                vec3_cross_unit(&fr.n, &fr.o, &cn);
                if (end == 1)
                    vec3_negate(&cn);
                for (const zcoord_tag& q : cap) {
                    zcoord3 pos;
                    vec3_add_scaled2(&fr.p, &fr.n, &fr.o, q.x, q.y, &pos);
                    put(pos, cn);
                }
            }
        }
        contourlist_free(&runs);
    }
}
