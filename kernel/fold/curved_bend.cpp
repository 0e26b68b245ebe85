// Curved-crease bending: the degree-four vertex solver and the walk that
// places a crease path vertex by vertex from a flat start segment. Everything
// is single precision on small work arrays; a call allocates only for paths
// longer than the usual 71 vertices.

#include "kernel/fold/curved_bend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float pi = geom_pi;
constexpr float two_pi = 2.0f * geom_pi;
// Closer flat points give no direction.
constexpr float flat_point_tol = 0.005f;
// A vector is normalised only above this length (the crease directions: at it).
constexpr float unit_min = 1e-7f;
constexpr float crease_unit_min = 1e-6f;
// A ruling this close to parallel to the crease segment carries no plane.
constexpr float ruling_parallel_tol = 1e-6f;
// Work arrays of one call live on the stack up to this many vertices.
constexpr int bend_stack_vertices = 71;

zcoord3 v3(float x, float y, float z) { return zcoord3{x, y, z}; }
zcoord3 sub(const zcoord3& a, const zcoord3& b) { return v3(a.x - b.x, a.y - b.y, a.z - b.z); }
zcoord3 scaled(const zcoord3& a, float s) { return v3(a.x * s, a.y * s, a.z * s); }
zcoord3 combine(float s, const zcoord3& a, float t, const zcoord3& b)
{
    return v3(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z);
}
float dot(const zcoord3& a, const zcoord3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
zcoord3 cross(const zcoord3& a, const zcoord3& b)
{
    return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float length(const zcoord3& a) { return std::sqrt(dot(a, a)); }
// Divides by the length only above min_len; a shorter vector stays as it is.
zcoord3 unit_above(const zcoord3& a, float min_len)
{
    const float len = length(a);
    return len > min_len ? scaled(a, 1.0f / len) : a;
}
zcoord3 unit_at_least(const zcoord3& a, float min_len)
{
    const float len = length(a);
    return len >= min_len ? scaled(a, 1.0f / len) : a;
}
// Rotation of v about the unit axis by psi.
zcoord3 rotate(const zcoord3& axis, float psi, const zcoord3& v)
{
    const zcoord3 along = scaled(axis, dot(axis, v));
    const float c = std::cos(psi), s = std::sin(psi);
    const zcoord3 across = sub(v, along);
    const zcoord3 turn = cross(axis, v);
    return v3(along.x + c * across.x + s * turn.x, along.y + c * across.y + s * turn.y,
              along.z + c * across.z + s * turn.z);
}
zcoord3 lift(const zcoord_tag& p) { return v3(p.x, p.y, 0.0f); }

float dot2(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
float cross2(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }
// Unit direction from a to b; the zero vector when they are closer than 0.005.
zcoord_tag flat_dir(const zcoord_tag& a, const zcoord_tag& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len < flat_point_tol) return zcoord_tag{0.0f, 0.0f};
    return zcoord_tag{dx / len, dy / len};
}
float flat_distance(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(b.x - a.x, b.y - a.y); }

const zcoord_tag& flat_ruling(const zcurvedvertex& v, int side) { return side == 0 ? v.ruling1 : v.ruling2; }
const zcoord3& ruling_3d(const zcurvedvertex& v, int side) { return side == 0 ? v.ruling1_3d : v.ruling2_3d; }

// Work arrays of one path: segment directions, flat and 3D rulings by side
// (0 is side 1).
struct bend_work {
    zcoord_tag* segments;
    zcoord_tag* flat[2];
    zcoord3* r3[2];
};

// The vertex a walk step comes from.
struct walk_prev {
    zcoord_tag point;
    zcoord3 position;
};

// Places vertex m of the path from vertex a, whose 3D position and rulings
// are known, coming from prev. fixed is the side whose panel the step keeps
// (its rulings run on the right of the walk); phi is the incoming crease angle,
// replaced by the outgoing one.
void walk_step(zcurvedpath* path, const bend_work& w, int a, int m, const walk_prev& prev, int fixed, float theta,
               float& phi)
{
    zcurvedvertex& va = path->vertices[a];
    zcurvedvertex& vm = path->vertices[m];
    const int moving = 1 - fixed;
    const zcoord_tag k[4] = {flat_dir(va.point, prev.point), w.flat[fixed][a],
                             m > a ? w.segments[a] : zcoord_tag{-w.segments[m].x, -w.segments[m].y},
                             w.flat[moving][a]};
    float sines[4], cosines[4];
    for (int i = 0; i < 4; i++) {
        cosines[i] = dot2(k[i], k[(i + 1) & 3]);
        sines[i] = cross2(k[i], k[(i + 1) & 3]);
    }
    // The incoming angle is drawn towards the fold's angle, more so the
    // further it has come from flat.
    const float blend = theta < 0 ? (phi + pi) / pi : (pi - phi) / pi;
    phi = (1.0f - blend * blend) * phi + blend * blend * theta;
    float angles[4] = {phi, pi, phi, pi};
    vertex4_solve(sines, cosines, angles);

    // The next crease segment folded flat onto the panel behind (sector 0),
    // then turned about the fixed ruling by that ruling's angle.
    const zcoord3 u = unit_at_least(sub(prev.position, va.position), crease_unit_min);
    const zcoord3& r = w.r3[fixed][a];
    const zcoord3 mperp = unit_above(cross(cross(u, r), r), unit_min);
    const zcoord3 folded = combine(dot2(k[1], k[2]), r, cross2(k[2], k[1]), mperp);
    const zcoord3 dm = rotate(r, -angles[1], folded);

    // Consecutive rulings of one side bound a plane quad holding the segment:
    // the ruling at m is the same combination of the ruling at a and the
    // segment in 3D as in the flat.
    for (int side = 0; side < 2; side++) {
        const zcoord_tag& wa = w.flat[side][a];
        const zcoord_tag& wm = w.flat[side][m];
        const float den = cross2(wa, k[2]);
        if (std::fabs(den) < ruling_parallel_tol) {
            w.r3[side][m] = w.r3[side][a];
            continue;
        }
        const float alpha = cross2(wm, k[2]) / den;
        const float beta = cross2(wa, wm) / den;
        w.r3[side][m] = unit_above(combine(alpha, w.r3[side][a], beta, dm), unit_min);
    }
    const float dist = flat_distance(va.point, vm.point);
    vm.position = combine(1.0f, va.position, dist, dm);
    phi = angles[2];
}

void walk_prev_of(const zcurvedvertex& v, walk_prev* out)
{
    out->point = v.point;
    out->position = v.position;
}

void bend_paths(zcurvedfold* fold, float theta, const bend_work& w)
{
    zcurvedpath* p = &fold->path[0];
    const int n = p->count;
    zcurvedvertex* v = p->vertices;
    zcurvedpath* q = &fold->path[1];
    const bool two = fold->path_count == 2 && q->vertices && q->count >= 1;
    const int s = two ? n - 1 : n / 2;

    const zcoord_tag d = flat_dir(v[s].point, v[s - 1].point);
    const bool f = cross2(d, v[s].ruling1) >= 0;

    // Pass 0, towards vertex 0: the start segment keeps its flat place and the
    // fixed side its flat rulings; the moving side turns about the segment.
    int fixed = f ? 1 : 0;
    int moving = 1 - fixed;
    curvedpath_prepare_flat(p, w.segments, w.flat[0], w.flat[1]);
    for (int i : {s, s - 1}) {
        v[i].position = lift(v[i].point);
        w.r3[fixed][i] = lift(w.flat[fixed][i]);
    }
    const zcoord3 u = unit_at_least(sub(v[s - 1].position, v[s].position), crease_unit_min);
    for (int i : {s, s - 1}) {
        const zcoord3& r = w.r3[fixed][i];
        const zcoord_tag& mv = w.flat[moving][i];
        const zcoord3 across = unit_above(cross(cross(r, u), u), unit_min);
        const zcoord3 flat_on_fixed = combine(dot2(d, mv), u, cross2(mv, d), across);
        w.r3[moving][i] = rotate(u, -theta, flat_on_fixed);
    }
    float phi = theta;
    walk_prev prev;
    for (int a = s - 1; a >= 1; a--) {
        walk_prev_of(v[a + 1], &prev);
        walk_step(p, w, a, a - 1, prev, fixed, theta, phi);
    }

    // Pass 1, towards the last vertex, with the sides exchanged so that the
    // fixed rulings again run on the right of the walk.
    fixed = f ? 0 : 1;
    phi = theta;
    if (!two) {
        for (int a = s; a + 1 <= n - 1; a++) {
            walk_prev_of(v[a - 1], &prev);
            walk_step(p, w, a, a + 1, prev, fixed, theta, phi);
        }
        curvedpath_store_rulings(p, w.r3[0], w.r3[1]);
        return;
    }
    curvedpath_store_rulings(p, w.r3[0], w.r3[1]);

    // Path 1 starts on the junction; its first rulings are carried over from
    // the vertex before the junction through the plane each side spans there.
    const int j = s;
    zcurvedvertex* qv = q->vertices;
    curvedpath_prepare_flat(q, w.segments, w.flat[0], w.flat[1]);
    qv[0].position = v[j].position;
    const zcoord_tag e = flat_dir(v[j - 1].point, v[j].point);
    const zcoord3 e3 = unit_at_least(sub(v[j].position, v[j - 1].position), crease_unit_min);
    for (int side = 0; side < 2; side++) {
        const zcoord_tag& r = flat_ruling(v[j - 1], side);
        const zcoord_tag& wq = w.flat[side][0];
        const float den = cross2(r, e);
        if (std::fabs(den) < ruling_parallel_tol) {
            w.r3[side][0] = ruling_3d(v[j - 1], side);
            continue;
        }
        const float alpha = cross2(wq, e) / den;
        const float beta = cross2(r, wq) / den;
        w.r3[side][0] = unit_above(combine(alpha, ruling_3d(v[j - 1], side), beta, e3), unit_min);
    }
    walk_prev_of(v[j - 1], &prev);
    for (int a = 0; a + 1 <= q->count - 1; a++) {
        if (a > 0) walk_prev_of(qv[a - 1], &prev);
        walk_step(q, w, a, a + 1, prev, fixed, theta, phi);
    }
    curvedpath_store_rulings(q, w.r3[0], w.r3[1]);
}

}  // namespace

float acos_clamped(float x)
{
    if (x >= 1.0f) return 0.0f;
    if (x <= -1.0f) return pi;
    return std::acos(x);
}

float acos_clamped_min(float x)
{
    constexpr float least = 1e-5f;
    return std::max(acos_clamped(x), least);
}

int vertex4_solve(const float sines[4], const float cosines[4], float angles[4])
{
    constexpr float over = 1.00005f;
    constexpr float tiny = 1e-5f;
    const float a = angles[0];
    angles[1] = pi;
    angles[2] = a;
    angles[3] = pi;
    const float s0 = sines[0], s1 = sines[1], s2 = sines[2], s3 = sines[3];
    const float c0 = cosines[0], c1 = cosines[1], c2 = cosines[2], c3 = cosines[3];

    // Cosine of the angle between creases 1 and 3 once crease 0 is at a.
    const float g = std::cos(a) * s3 * s0 + c3 * c0;
    const float l = 1.0f - g * g > 0 ? std::sqrt(1.0f - g * g) : 0.0f;
    // Creases 1 and 2 (or 2 and 3) running together leave nothing to solve.
    if (!(s1 * s2 != 0.0f)) return 0;
    const float r = (g - c1 * c2) / (s1 * s2);
    if (!(std::fabs(r) <= over)) return 0;
    bool degenerate = false;
    float t1 = 0, t3 = 0;
    if (l < tiny) {
        if (std::fabs(c1 - c2) >= tiny && std::fabs(c1 + c2) >= tiny) return 0;
        degenerate = true;
    } else {
        t1 = (c2 - c1 * g) / (s1 * l);
        t3 = (c1 - c2 * g) / (s2 * l);
    }
    if (!(std::fabs(t1) <= over && std::fabs(t3) <= over)) return 0;
    const float alpha1 = acos_clamped(t1), alpha3 = acos_clamped(t3);

    const zcoord3 e0 = v3(1, 0, 0), e1 = v3(c0, s0, 0);
    const zcoord3 e3 = v3(c3, s3 * std::cos(a), s3 * std::sin(a));
    const zcoord3 e31 = cross(e3, e1);
    const zcoord3 q01 = unit_above(cross(e1, e0), unit_min);
    const zcoord3 q13 = unit_above(cross(e1, e3), unit_min);
    const zcoord3 q31 = unit_above(e31, unit_min);
    const zcoord3 q30 = unit_above(cross(e3, e0), unit_min);
    const float beta1 = acos_clamped(dot(q01, q13));
    const float beta3 = acos_clamped(dot(q30, q31));
    const float rho = acos_clamped_min(r);
    if (length(e31) < 0.001f || std::fabs(std::sin(a)) < 0.001f) return 0;

    const auto wrap = [](float x) { return x < 0 ? x + two_pi : x; };
    const float a_wrapped = a < 0 ? a + two_pi : a;
    float best = 2000.0f;
    for (const float sigma : {1.0f, -1.0f})
        for (const float tau : {1.0f, -1.0f}) {
            const float phi1 = sigma * beta1 + tau * alpha1;
            const float phi2 = tau * rho;
            const float phi3 = sigma * beta3 + tau * alpha3;
            const float cost =
                std::fabs(wrap(phi1) - pi) + std::fabs(wrap(phi2) - a_wrapped) + std::fabs(wrap(phi3) - pi);
            if (cost < best) {
                best = cost;
                angles[1] = phi1;
                angles[2] = phi2;
                angles[3] = phi3;
            }
        }
    if (degenerate) {
        angles[1] = pi;
        angles[3] = pi;
    }
    return 1;
}

void curvedpath_prepare_flat(const zcurvedpath* path, zcoord_tag* segments, zcoord_tag* side1, zcoord_tag* side2)
{
    const zcurvedvertex* v = path->vertices;
    for (int i = 0; i < path->count; i++) {
        if (i + 1 < path->count) segments[i] = flat_dir(v[i].point, v[i + 1].point);
        side1[i] = v[i].ruling1;
        side2[i] = v[i].ruling2;
    }
}

void curvedpath_store_rulings(zcurvedpath* path, const zcoord3* side1, const zcoord3* side2)
{
    for (int i = 0; i < path->count; i++) {
        path->vertices[i].ruling1_3d = side1[i];
        path->vertices[i].ruling2_3d = side2[i];
    }
}

void curvedfold_bend_paths(zcurvedfold* fold, float theta)
{
    if (!fold || !fold->path[0].vertices || fold->path[0].count < 2) return;
    int n = fold->path[0].count;
    if (fold->path_count == 2 && fold->path[1].vertices) n = std::max(n, fold->path[1].count);

    std::array<zcoord_tag, 3 * bend_stack_vertices> flat_stack;
    std::array<zcoord3, 2 * bend_stack_vertices> r3_stack;
    std::vector<zcoord_tag> flat_heap;
    std::vector<zcoord3> r3_heap;
    zcoord_tag* flat = flat_stack.data();
    zcoord3* r3 = r3_stack.data();
    if (n > bend_stack_vertices) {
        flat_heap.resize(3 * static_cast<size_t>(n));
        r3_heap.resize(2 * static_cast<size_t>(n));
        flat = flat_heap.data();
        r3 = r3_heap.data();
    }
    const bend_work w{flat, {flat + n, flat + 2 * n}, {r3, r3 + n}};
    bend_paths(fold, theta, w);
}
