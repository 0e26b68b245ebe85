// Side walls of thick face meshes. The wall runs come from the face-mesh
// builder (one run per outline edge of a wall type, in outline order); this
// file turns them into wall edges and corners, and the corners into the wall
// vertices the host draws with their normals and flute texture.

#include "kernel/foldgeom/mesh_side_walls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/board_flutes.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/fold_queries.h"

namespace {

// Flooring keeps the result non-negative for a negative x: -0.25 gives 0.75, where fmod would
// leave -0.25.
float fraction(float x)
{
    return x - std::floor(x);
}

zcoord3 at3(const float* a, int32_t i)
{
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

void put3(float* a, int32_t i, const zcoord3& p)
{
    a[3 * i] = p.x;
    a[3 * i + 1] = p.y;
    a[3 * i + 2] = p.z;
}

// The unit vector, left as it is when its length is not above eps.
zcoord3 unit(zcoord3 v, double eps)
{
    const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (l > eps) {
        v.x = static_cast<float>(v.x / l);
        v.y = static_cast<float>(v.y / l);
        v.z = static_cast<float>(v.z / l);
    }
    return v;
}

// Maps a corner of either layer to its flat outline point. Corner i + L lies under corner i, so
// with L = 10 index 13 reads point 3. The second modulo brings a negative index back into range,
// and L is at least 1 so the modulo never divides by zero.
zcoord_tag flat(const zfacemesh* m, int32_t i)
{
    const int32_t L = m->layer_count > 0 ? m->layer_count : 1;
    return m->points[((i % L) + L) % L];
}

// The runs array holds a pair per run: the offset of its first corner in run_points, then its
// corner count.
const int32_t* run_corners(const zfacemesh* m, int32_t j)
{
    return m->run_points + m->runs[2 * j];
}

// Gives each run of two or more corners one wall edge, and lets neighbouring edges share a ring
// vertex only where the wall turns smoothly. The ring numbers the upper vertices; their lower
// partners follow at the same index plus side_ring.
void topology_build(const zfolddesign* design, zfacemesh* m)
{
    std::vector<int32_t> taken;
    // sidewall_texcoords skips runs by this same test while counting its edges, so the two must
    // stay in step or texture coordinates land on the wrong edge.
    for (int32_t j = 0; j < m->run_count; j++)
        if (m->runs[2 * j + 1] > 1)
            taken.push_back(j);
    const size_t E = taken.size();
    // Marks the mesh as done even without a wall edge.
    m->side_kinds = static_cast<int32_t*>(std::calloc(E + 1, sizeof(int32_t)));
    // An edge adds at most two ring vertices, which bounds these arrays at 2 * E entries. The
    // spare entries keep the sizes above zero, since calloc may return null for an empty request
    // and that would read as a failure.
    m->side_edges = static_cast<int32_t*>(std::calloc(2 * E + 2, sizeof(int32_t)));
    m->side_top = static_cast<int32_t*>(std::calloc(2 * E + 2, sizeof(int32_t)));
    m->side_bottom = static_cast<int32_t*>(std::calloc(2 * E + 2, sizeof(int32_t)));
    if (!m->side_kinds || !m->side_edges || !m->side_top || !m->side_bottom) {
        facemesh_walls_free(m);
        return;
    }
    const bool grain_split = design->board.has_lin3b <= 1;
    const zcoord_tag axis = design->grain == 2 ? zcoord_tag{0, 1} : zcoord_tag{1, 0};
    int32_t w = 0;
    for (size_t e = 0; e < E; e++) {
        const int32_t j = taken[e];
        const int32_t* q = run_corners(m, j);
        const int32_t f = m->runs[2 * j + 1];
        // Corners run round the wall: start and end on one side, then b0 paired with the end h and
        // b1 paired with the start g. The pairing is therefore crossed when the bottom indices are
        // stored below.
        const int32_t g = q[0], h = q[1], b0 = q[2], b1 = q[3];
        int32_t kind = wall_corner_curved;
        if (f < 3) {
            const int32_t jn = j + 1 < m->run_count ? j + 1 : taken[0];
            const int32_t* qn = run_corners(m, jn);
            kind = wall_corner_loop_end;
            // The next run continues this one only if it starts at this run's end corner.
            // Otherwise the corner stays a loop end and the next edge gets vertices of its own.
            if (qn[0] == h) {
                const zcoord_tag A = flat(m, g), B = flat(m, h), C = flat(m, qn[0]), D = flat(m, qn[1]);
                const double L1 = std::hypot(B.x - A.x, B.y - A.y), L2 = std::hypot(D.x - C.x, D.y - C.y);
                const double d1x = L1 > 0 ? (B.x - A.x) / L1 : 0, d1y = L1 > 0 ? (B.y - A.y) / L1 : 0;
                const double d2x = L2 > 0 ? (D.x - C.x) / L2 : 0, d2y = L2 > 0 ? (D.y - C.y) / L2 : 0;
                // For unit directions the cross product is the sine of the turn. Above 0.25, about
                // 14 degrees, the corner is sharp. A smaller turn is still sharp when both edges
                // are long enough: 0.1 with two edges of length 10 gives 1.0 on each, over 0.4,
                // but with one edge of length 3 it gives 0.3 and stays smooth.
                const double v = std::fabs(d1x * d2y - d1y * d2x);
                kind = wall_corner_sharp;
                if (v <= 0.25 && !(v * L1 > 0.4 && v * L2 > 0.4)) {
                    kind = wall_corner_smooth;
                    if (grain_split) {
                        // True when the edge is nearly perpendicular to the axis. Two edges
                        // falling on different sides of this limit, such as dot products of 0.05
                        // and 0.15, make a grain corner even though the turn is slight.
                        const bool a1 = std::fabs(d1x * axis.x + d1y * axis.y) < 0.1;
                        const bool a2 = std::fabs(d2x * axis.x + d2y * axis.y) < 0.1;
                        kind = a1 == a2 ? wall_corner_smooth : wall_corner_grain;
                    }
                }
            }
        }
        m->side_kinds[e] = kind;
        m->side_edges[2 * e] = w;
        m->side_edges[2 * e + 1] = w + 1;
        m->side_top[w] = g;
        m->side_bottom[w] = b1;
        m->side_top[w + 1] = h;
        m->side_bottom[w + 1] = b0;
        // Moving on by one makes the next edge start at this edge's end vertex; moving on by two
        // separates them. A smooth corner followed by a sharp one gives edges (0, 1) and (1, 2),
        // and leaves w at 3.
        w += kind == wall_corner_smooth ? 1 : 2;
    }
    // A smooth last corner closes the ring on vertex 0 instead of a new one, so four smooth edges
    // end with (3, 0) and side_ring is 4.
    if (E > 0 && m->side_kinds[E - 1] == wall_corner_smooth)
        m->side_edges[2 * E - 1] = 0;
    m->side_ring = w;
    m->side_edge_count = static_cast<int32_t>(E);
}

// The pattern length of the design's wall texture, set on it and its source
// when missing (folddesign_flute_length_fix).
float pattern_length_get(zfolddesign* design)
{
    folddesign_flute_length_fix(design);
    return design->pattern_length;
}

}  // namespace

// Finds the texture range of one wall edge. The result is true only when outline_param_at reports
// 1 and the range shrinks to a narrow strip. A missing outline or a zero pitch returns false with
// both values at 0.
bool wall_edge_texcoords(const zfolddesign* design, const zfacemesh* mesh, const zwallflutes& flutes, int mode,
                         int32_t start, int32_t end, bool wrap, float* u0, float* u1)
{
    *u0 = *u1 = 0.0f;
    const int32_t n = mesh ? mesh->noutline : 0;
    if (n <= 0 || !mesh->points || !(std::fabs(flutes.pitch) > 0.0f))
        return false;
    const int32_t s = ((start % n) + n) % n, e = ((end % n) + n) % n;
    const zcoord_tag P = mesh->points[s], Q = mesh->points[e];
    const float pitch = flutes.pitch;
    if (flutes.layers >= 2) {
        float h = 0.0f, l = std::hypot(Q.x - P.x, Q.y - P.y);
        // The lengths are running totals up to the end of each outline edge. With totals 5 and 12,
        // edge 1 and pitch 4, u0 is 1.25, wrapped to 0.25, and u1 is 7 / 4 + 0.25 = 2. The next
        // edge starts at 12 / 4 = 3, wrapped to 0, so a repeating pattern continues across the
        // corner.
        if (mode == 2 && mesh->outline_lengths) {
            h = s > 0 ? mesh->outline_lengths[s - 1] : 0.0f;
            l = mesh->outline_lengths[s];
        }
        // Wrapping keeps the fractional part with its sign (a pitch below 0
        // gives a u0 in (-1, 0]); only the projection below adds 1 to a
        // negative fraction.
        *u0 = h / pitch;
        if (wrap)
            *u0 = std::fmod(*u0, 1.0f);
        *u1 = (l - h) / pitch + *u0;
        return false;
    }
    float f = 1.0f, v = 0.0f;
    const bool across = outline_param_at(design, mesh, &P, &Q, &P, &f, &v) == 1;
    const float L = std::hypot(Q.x - P.x, Q.y - P.y);
    if (wrap)
        v = fraction(v);
    if (across) {
        // The strip is 0.0004 wide and kept inside one repeat: 0.3 gives 0.3 to 0.3004, while
        // 0.9999 is pulled back to 0.9996 so that u1 does not pass 1.
        const float r = fraction(v);
        if (r <= 0.0004f) {
            *u0 = 0.0f;
            *u1 = 0.0004f;
        } else {
            *u0 = std::min(r, 0.9996f);
            *u1 = *u0 + 0.0004f;
        }
        return true;
    }
    *u0 = v;
    *u1 = L * std::fabs(f) / std::fabs(pitch) + v;
    return false;
}

// Builds the face meshes and then their wall topology, and returns the first face's mesh, which
// may be null. Wall arrays already on the first mesh mean the whole design is taken as done.
zfacemesh* sidewall_topology_build(zdoc_tag* doc, zfolddesign* design)
{
    if (!design || !design->faces)
        return nullptr;
    face_mesh_build(doc, design, design->faces);
    zfacemesh* first = design->faces->mesh;
    if (first && first->side_kinds)
        return first;
    for (zface* f = design->faces; f; f = f->next) {
        if (f != design->faces)
            face_mesh_build(doc, design, f);
        zfacemesh* m = f->mesh;
        // A mesh that already has its wall arrays is left alone, because topology_build would
        // overwrite the pointers without freeing them.
        if (m && !m->side_kinds && m->points)
            topology_build(design, m);
    }
    return first;
}

// Fills positions and normals for both wall rows, 2 * side_ring vertices of three floats each.
// Wall directions come from the face's own vertices, while the positions written come from top and
// bottom, so a caller can pass moved layers together with the matching frame.
void mesh_vertex_normals(const zface* face, const zfacemesh* m, const float* top, const float* bottom,
                         const ztransform3d* frame, float* positions, float* normals)
{
    const zfacevertices* fv = face ? face->vertices : nullptr;
    const int32_t E = m ? m->side_edge_count : 0;
    if (!fv || !fv->positions || !fv->normals || E <= 0)
        return;
    const float* P = fv->positions;
    const float* N = fv->normals;
    const int32_t r = m->side_ring, L = m->layer_count;
    // Corner indices below layer_count belong to the upper layer; the rest are shifted down to
    // index the lower one.
    auto pos = [&](int32_t i) { return i < L ? at3(top, i) : at3(bottom, i - L); };
    for (int32_t i = 0; i < E; i++) {
        const int32_t si = m->side_edges[2 * i], ei = m->side_edges[2 * i + 1];
        // Each pass settles the corner between edge i and its successor, so an edge's start normal
        // is written by the pass before it, and that of edge 0 by the last pass.
        const int32_t k = (i + 1) % E;
        const int32_t sn = m->side_edges[2 * k], en = m->side_edges[2 * k + 1];
        const int32_t g = m->side_top[si], h = m->side_top[ei], p = m->side_top[sn], q = m->side_top[en];
        zcoord3 d1, d2, wa, wb;
        const zcoord3 Pg = at3(P, g), Ph = at3(P, h), Pp = at3(P, p), Pq = at3(P, q);
        const zcoord3 Nh = at3(N, h), Np = at3(N, p);
        vec3_between(&Pg, &Ph, &d1);
        const double l = vec3_distance(&Pg, &Ph);
        // An edge too short to normalise keeps its tiny vector, which avoids dividing by zero.
        d1 = unit(d1, 1e-6);
        vec3_cross(&Nh, &d1, &wa);
        wa = unit(wa, 1e-7);
        vec3_between(&Pp, &Pq, &d2);
        const double mm = vec3_distance(&Pp, &Pq);
        d2 = unit(d2, 1e-6);
        vec3_cross(&Np, &d2, &wb);
        wb = unit(wb, 1e-7);
        const int32_t kind = m->side_kinds[i];
        if ((kind == wall_corner_smooth || kind == wall_corner_grain) && l + mm > 0) {
            // The longer edge counts for more: lengths 3 and 1 give weights 0.75 and 0.25. A
            // smooth corner needs one common normal because both edges use the same vertex. A
            // grain corner has two vertices but gets the same normal on both, so the texture can
            // break there without a shading crease.
            const double a = l / (l + mm), b = mm / (l + mm);
            wa = unit({static_cast<float>(wa.x * a + wb.x * b), static_cast<float>(wa.y * a + wb.y * b),
                       static_cast<float>(wa.z * a + wb.z * b)},
                      1e-7);
            wb = wa;
        }
        if (face->print_flag)
            wa = wb = Nh;
        // Only the normals go through the frame; positions are copied as passed in.
        if (frame) {
            zcoord3 t;
            matrix3x4_apply_vector(&wa, frame, &t);
            wa = t;
            matrix3x4_apply_vector(&wb, frame, &t);
            wb = t;
        }
        put3(normals, ei, wa);
        put3(normals, ei + r, wa);
        put3(normals, sn, wb);
        put3(normals, sn + r, wb);
        put3(positions, si, pos(g));
        put3(positions, si + r, pos(m->side_bottom[si]));
        put3(positions, ei, pos(h));
        put3(positions, ei + r, pos(m->side_bottom[ei]));
    }
}

void sidewall_vertices(zdoc_tag* doc, zfolddesign* design, zface* face, const zfacemesh* mesh, float* positions,
                       float* normals)
{
    (void)doc;
    (void)design;
    const zfacevertices* v = face ? face->vertices : nullptr;
    if (!v || !v->positions || !mesh)
        return;
    // The lower layer is read directly behind the upper one, so the buffer must hold both.
    if (v->capacity < 2 * mesh->layer_count)
        return;
    mesh_vertex_normals(face, mesh, v->positions, v->positions + 3 * mesh->layer_count, nullptr, positions,
                        normals);
}

// Writes a u, v pair for each vertex of both wall rows. It needs the wall arrays from
// sidewall_topology_build and returns without writing when they are absent.
void sidewall_texcoords(zdoc_tag* doc, zfolddesign* design, zface* face, float* out)
{
    (void)doc;
    const zfacemesh* m = face ? face->mesh : nullptr;
    const zfacevertices* fv = face ? face->vertices : nullptr;
    if (!design || !m || !m->side_kinds || m->side_edge_count <= 0)
        return;
    zwallflutes flutes{design->board.nmediums, pattern_length_get(design)};
    zfolddesign* src = design->source_design ? design->source_design : design;
    const bool marked = src->wall_marker == 1;
    const float caliper = design->caliper > 0 ? design->caliper : 1.0f;
    const int32_t r = m->side_ring;
    auto dist = [&](int32_t a, int32_t b) {
        if (!fv || !fv->positions)
            return 0.0f;
        const zcoord3 A = at3(fv->positions, a), B = at3(fv->positions, b);
        return vec3_distance(&A, &B);
    };
    bool skip = false;
    int32_t k = 0;
    for (int32_t j = 0; j < m->run_count; j++) {
        const int32_t c = m->runs[2 * j + 1];
        if (c <= 1)
            continue;
        const int32_t* q = run_corners(m, j);
        float u0 = 0, u1 = 0;
        wall_edge_texcoords(src, m, flutes, 2, q[0], q[1], true, &u0, &u1);
        // Follows the corner order of the run: the third corner lies by the end and takes u1, the
        // fourth lies by the start and takes u0.
        float u[4] = {u0, u1, u1, u0};
        if (marked && c >= 2 && c <= 4) {
            const zcoord_tag A = flat(m, q[0]), B = flat(m, q[1]);
            // Here each corner takes the value of whichever edge end is nearer in the flat
            // outline, with a tie going to the start.
            for (int i = 0; i < 4; i++) {
                const zcoord_tag C = flat(m, q[i]);
                const double ds = std::hypot(C.x - A.x, C.y - A.y), de = std::hypot(C.x - B.x, C.y - B.y);
                u[i] = de < ds ? u1 : u0;
            }
        }
        float vt = 1.0f, vb = 0.0f;
        if (c == 3 || c == 4) {
            // The distance between the second and third corners is taken off the caliper, with a
            // small minimum left over. For caliper 1 and distance 0.4, f is 0.6: three corners
            // give v from 0.6 to 1, four give 0.4 to 0. For caliper 5 and distance 4.9, the
            // remaining 0.1 is raised to 0.3.
            float t = caliper - dist(q[1], q[2]);
            if (t < 0.3f)
                t = std::min(0.3f, 0.1f * caliper);
            const float f = t / caliper;
            if (c == 3) {
                vt = f;
                vb = 1.0f;
            } else {
                vt = 1.0f - f;
                vb = 0.0f;
            }
        }
        const bool write = !skip;
        skip = false;
        // A wall that narrows almost to a point suppresses the coordinates of the next run. With
        // caliper 1, o is 0.06 and uu is 0.24, so one long side must be under 0.168, the other
        // over 0.24, and both upright sides over 0.24.
        if (marked && c == 2) {
            const float o = std::min(0.1f * caliper, 0.06f);
            const float Ltop = dist(q[0], q[1]), Lbot = dist(q[3], q[2]);
            const float S1 = dist(q[0], q[3]), S2 = dist(q[1], q[2]);
            const float uu = 0.3f * caliper - o;
            if (((Lbot < 2.8f * o && Ltop > uu) || (Ltop < 2.8f * o && Lbot > uu)) && uu < S1 && uu < S2)
                skip = true;
        }
        if (write && k < m->side_edge_count) {
            const int32_t s = m->side_edges[2 * k], e = m->side_edges[2 * k + 1];
            out[2 * s] = u[0];
            out[2 * s + 1] = vt;
            out[2 * e] = u[1];
            out[2 * e + 1] = vt;
            out[2 * (e + r)] = u[2];
            out[2 * (e + r) + 1] = vb;
            out[2 * (s + r)] = u[3];
            out[2 * (s + r) + 1] = vb;
        }
        // Advances for a suppressed edge too, since that edge still has its place in side_edges.
        k++;
    }
}

// Writes six indices per edge, offset by b for walls placed later in a larger vertex buffer. Both
// triangles share the diagonal from e to the lower s and wind the same way. With b = 100, r = 4
// and edge (0, 1) they are 100, 101, 104 and 105, 104, 101.
void sidewall_triangles_at(const zfacemesh* m, int32_t b, int32_t* out)
{
    const int32_t r = m->side_ring;
    for (int32_t i = 0; i < m->side_edge_count; i++) {
        const int32_t s = m->side_edges[2 * i], e = m->side_edges[2 * i + 1];
        int32_t* t = out + 6 * i;
        t[0] = b + s;
        t[1] = b + e;
        t[2] = b + r + s;
        t[3] = b + r + e;
        t[4] = b + r + s;
        t[5] = b + e;
    }
}

void sidewall_triangles(const zfacemesh* m, int32_t* out)
{
    sidewall_triangles_at(m, 0, out);
}

// Pairs folds and faces by list position and compares them within tolerances. A null design equals
// nothing, not even another null.
bool fold_pose_equal(const zfolddesign* a, const zfolddesign* b)
{
    if (!a || !b)
        return false;
    const zfold* fa = a->folds;
    for (const zfold* fb = b->folds; fb && fa; fb = fb->next, fa = fa->next)
        if (std::fabs(fa->bend_angle - fb->bend_angle) > 1e-5f || std::fabs(fa->angle_f - fb->angle_f) > 1e-5f ||
            std::fabs(fa->angle_s - fb->angle_s) > 1e-5f)
            return false;
    // Only a face whose curved record is active (has strips) compares its
    // parameter blocks, as the save state counts curved faces.
    const zface* pa = a->faces;
    for (const zface* pb = b->faces; pa && pb; pa = pa->next, pb = pb->next) {
        if (!pb->curved || pb->curved->nstrips <= 0)
            continue;
        // One face having a parameter block and the other none counts as a difference; past this
        // test both pointers are null or both are set.
        if (!pa->bend_params != !pb->bend_params)
            return false;
        if (pa->bend_params)
            for (int k = 0; k < 5; k++)
                if (std::fabs(pa->bend_params[k] - pb->bend_params[k]) >= (k < 2 ? 0.005f : 1e-5f))
                    return false;
    }
    return a->base_face_number == b->base_face_number;
}
