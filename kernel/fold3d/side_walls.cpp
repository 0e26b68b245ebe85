// Side walls of a face: one quad per cut edge of the mesh outline, between
// the front and back layers of the face's vertex arrays.

#include "kernel/fold3d/side_walls.h"

#include <cmath>

#include "kernel/contour/chain_geom.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

namespace {

// Turns the face's flat float arrays into a strip of wall quads in two passes. The first gives
// every outline point a front and a back vertex with texture coordinates, also beside folds, so
// indices depend on the point number alone. The second adds two triangles for each cut edge and
// sums its normal into the four corners, which are normalized at the end. The output is cleared
// before the inputs are checked, so a refused face leaves it empty.
zcoord3 at(const float* a, int32_t i)
{
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

}  // namespace

int32_t face_side_walls(const zface* face, float profile_length, zsidewalls* out)
{
    *out = zsidewalls{};
    const zfacemesh* m = face ? face->mesh : nullptr;
    const zfacevertices* v = face ? face->vertices : nullptr;
    if (!m || !v || !v->positions || m->noutline < 3 || v->thickness <= 0.0f || v->capacity < 2 * m->nflat ||
        m->noutline > m->nflat)
        return 0;
    // The back layer starts V vertices after the front one, so point i pairs with V + i; this is
    // why the capacity must be at least 2 * nflat.
    const int32_t n = m->noutline;
    const int32_t V = m->nflat;
    // Written as a negation so that a NaN length also falls back to 1.
    if (!(profile_length > 0.0f))
        profile_length = 1.0f;
    // Which edges are cut: the mesh outline's items follow its vertices.
    std::vector<bool> wall(n, true);
    // If the item list is shorter than the vertex count, the remaining edges stay walls.
    int32_t k = 0;
    for (const zitem* it = m->outline; it && k < n; it = it->link, ++k)
        wall[k] = !ruletype_is_fold(it->type);
    out->npoints = n;
    out->positions.resize(2 * n);
    out->normals.assign(2 * n, zcoord3{0, 0, 0});
    out->tex.resize(2 * n);
    double run = 0;
    for (int32_t i = 0; i < n; ++i) {
        out->positions[2 * i] = at(v->positions, i);
        out->positions[2 * i + 1] = at(v->positions, V + i);
        const float u = static_cast<float>(run / profile_length);
        out->tex[2 * i] = {u, 0.0f};
        out->tex[2 * i + 1] = {u, 1.0f};
        const int32_t j = (i + 1) % n;
        const zcoord3 a = at(v->positions, i), b = at(v->positions, j);
        run += std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                         double(b.z - a.z) * (b.z - a.z));
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!wall[i])
            continue;
        const int32_t j = (i + 1) % n;
        // Outward: the face normal turned across the edge.
        const zcoord3 e = {out->positions[2 * j].x - out->positions[2 * i].x,
                           out->positions[2 * j].y - out->positions[2 * i].y,
                           out->positions[2 * j].z - out->positions[2 * i].z};
        const zcoord3 nf = at(v->normals, i);
        zcoord3 o;
        vec3_cross(&nf, &e, &o);
        vec3_normalize(&o);
        // Corners shared by two walls collect both normals, which smooths the shading across the
        // joint.
        for (int32_t p : {2 * i, 2 * i + 1, 2 * j, 2 * j + 1}) {
            out->normals[p].x += o.x;
            out->normals[p].y += o.y;
            out->normals[p].z += o.z;
        }
        // For edge 0 of a four-point outline this gives 0, 2, 3 and 0, 3, 1; the last edge wraps
        // round to vertices 0 and 1.
        const int32_t tri[6] = {2 * i, 2 * j, 2 * j + 1, 2 * i, 2 * j + 1, 2 * i + 1};
        out->triangles.insert(out->triangles.end(), tri, tri + 6);
        out->nquads++;
    }
    for (zcoord3& nn : out->normals)
        vec3_normalize(&nn);
    return out->nquads;
}
