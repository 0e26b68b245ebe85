// Bent faces: the geometry of a simple curved face rolled by its folds (a
// cone about the crossing of two folds, else up to three circular bends along
// the first fold) kept in the tail of its curved record, the mapping of flat
// points onto it, and the 3D and flat crease ends of folds.

#include "kernel/fold3d/bent_faces.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// A bend smaller than this is straight.
constexpr float straight_bend = 1e-4f;

// Bend parameters: two bend positions across the face, three segment angles.
constexpr int bend_pos1 = 0, bend_pos2 = 1, bend_angle1 = 2;

float cross2(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }
float dot2(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
zcoord_tag sub2(const zcoord_tag& a, const zcoord_tag& b) { return {a.x - b.x, a.y - b.y}; }
float len2(const zcoord_tag& a) { return std::hypot(a.x, a.y); }
zcoord_tag unit2(const zcoord_tag& a)
{
    // A vector of no length is returned as it is, which avoids a division by zero; its dot and
    // cross products then come out 0 in the callers.
    const float l = len2(a);
    return l > 0 ? zcoord_tag{a.x / l, a.y / l} : a;
}

const zcurvedvertex* first_vertex(const zcurvedfold* c)
{
    return c && c->path[0].vertices && c->path[0].count > 0 ? &c->path[0].vertices[0] : nullptr;
}

const zcurvedvertex* last_vertex(const zcurvedfold* c)
{
    // The last vertex is sought in the second path when there is one, else in the first, so a
    // crease cut in two still yields its far end. A null record or an empty path gives null, which
    // callers take as "no crease record".
    if (!c) return nullptr;
    const int last = c->path_count >= 2 ? 1 : 0;
    const zcurvedpath& p = c->path[last];
    return p.vertices && p.count > 0 ? &p.vertices[p.count - 1] : nullptr;
}

// Signed offset of p from the line a-b (positive on the left).
float line_offset(const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& p)
{
    const zcoord_tag d = unit2(sub2(b, a));
    return cross2(d, sub2(p, a));
}

}  // namespace

float angle_supplement(float x)
{
    // Near 0 the sign of x picks the side, so a tiny negative angle gives -pi and not +pi. At the
    // other extreme a stored angle of about pi means no bend: 3.0 gives a bend of about 0.1416,
    // 3.1416 gives exactly 0.
    if (std::fabs(x) <= 1e-6f) return x >= 0 ? geom_pi : -geom_pi;
    if (std::fabs(x) > 3.1415827f) return 0;
    return angle_norm_pi(geom_pi_d - x);
}

void fold_end_points_flat(const zfold* fold, bool swap, zcoord_tag* start, zcoord_tag* end)
{
    // Each end falls back to the fold's own end by itself, unlike the 3D ends, which need both
    // vertices before the crease record is used.
    const zcurvedvertex* a = first_vertex(fold->mechanism);
    const zcurvedvertex* b = last_vertex(fold->mechanism);
    *start = a ? a->point : fold->end1;
    *end = b ? b->point : fold->end2;
    if (swap) std::swap(*start, *end);
}

void fold_end_points_3d(const zcurvedface* curved, const zfold* fold, bool swap, zcoord3* start, zcoord3* end)
{
    ztransform3d frame;
    matrix3x4_identity(&frame);
    // Slot frames apply to crease vertices only; the flat fallback below ignores the frame, even
    // where a slot was found.
    const int slot = curved ? curvedface_fold_slot(curved, fold) : -1;
    if (slot >= 0 && curved->slot_frames) frame = curved->slot_frames[slot];
    const zcurvedvertex* a = first_vertex(fold->mechanism);
    const zcurvedvertex* b = last_vertex(fold->mechanism);
    zcoord3 s, e;
    if (a && b) {
        s = a->position;
        e = b->position;
        matrix3x4_apply_point(&s, &frame, start);
        matrix3x4_apply_point(&e, &frame, end);
    } else {
        // Without a crease record the fold lies flat in the face's own plane.
        *start = {fold->end1.x, fold->end1.y, 0};
        *end = {fold->end2.x, fold->end2.y, 0};
    }
    if (swap) std::swap(*start, *end);
}

bool bent_face_geometry(zfolddesign* design, zface* face, zfold* f1, zfold* f2, const zcoord3* r)
{
    (void)design;
    zcurvedface* cf = face ? face->curved : nullptr;
    // Leaves before anything is written, so the curved record keeps its former geometry when the
    // first fold has no usable crease.
    if (!cf || !f1 || !first_vertex(f1->mechanism) || !last_vertex(f1->mechanism)) return false;
    // A second fold without crease vertices is dropped, and the face is then measured as one with
    // a single bending fold.
    if (f2 && (!first_vertex(f2->mechanism) || !last_vertex(f2->mechanism))) f2 = nullptr;
    const float b = face->bend_params ? angle_supplement(face->bend_params[bend_angle1]) : 0.0f;

    zcoord_tag e, g;
    fold_end_points_flat(f1, false, &e, &g);
    zcoord_tag d = unit2(sub2(g, e));
    bool swap = false;
    zcoord_tag foot{};
    float along = 0;
    // The first fold is made to run the same way as the outline beside its mid point. If the
    // nearest item is not a line or arc, od stays zero, the dot product is 0 and the fold keeps
    // its own direction.
    if (zitem* it = chain_nearest_point(face->outline, &f1->mid, &foot, &along)) {
        zcoord_tag od{};
        if (it->kind == TLINE) seg_dir_at(&item_as_line(it)->seg, &foot, &od);
        if (dot2(od, d) < 0) {
            std::swap(e, g);
            d = unit2(sub2(g, e));
            swap = true;
        }
    }
    zcoord3 t, u, D;
    // The same swap goes to the 3D ends, so that t matches the flat point e and u matches g.
    // Without it the flat and the 3D axis would run in opposite directions.
    fold_end_points_3d(nullptr, f1, swap, &t, &u);
    vec3_unit_between(&t, &u, &D);
    cf->bend_dir2d = d;
    // The perpendicular points to the right of d. bent_face_point negates its product with it, so
    // distances across the face count positive on the left: with d = (1, 0) the perpendicular is
    // (0, -1), and a point 3 above the fold gets w = 3.
    cf->bend_perp2d = {d.y, -d.x};
    cf->bend_dir3d = D;

    bool cone = false;
    float w = 0, W = 0, c = 0, s = 0, I = 0, alpha = 0;
    zcoord_tag J{};
    if (f2) {
        zcoord_tag m, n;
        fold_end_points_flat(f2, false, &m, &n);
        // The second fold is turned to run the way of the first, so that m and n correspond to e
        // and g.
        if (dot2(unit2(sub2(n, m)), d) < 0) std::swap(m, n);
        zisectwork.tolerance = 0.005f;
        seg_set_line(&zisectwork.seg_a, &e, &g);
        seg_set_line(&zisectwork.seg_b, &m, &n);
        // Both segments count as endless lines, since the folds usually cross beyond their ends;
        // only parallel folds then find no crossing.
        zisectwork.a_unbounded = 1;
        zisectwork.b_unbounded = 1;
        isect_compute();
        if (zisectwork.count > 0) {
            cone = true;
            J = zisectwork.a1;
            I = zisectwork.ta1;
            const float rho = 0.25f * (len2(sub2(e, J)) + len2(sub2(g, J)) + len2(sub2(m, J)) + len2(sub2(n, J)));
            // Clamped because rounding can carry the cross product of two unit vectors just past
            // 1, where asin has no value.
            const float sn = std::fmax(-1.0f, std::fmin(1.0f, cross2(d, unit2(sub2(m, J)))));
            alpha = static_cast<float>(std::asin(sn));
            cf->bend_width = std::fabs(alpha * rho);
            // A face without a bend is the limit of the formula below: as b goes to 0, a2 grows
            // without bound, c goes to -1, s to 0 and W to |I|. Taking the limit directly avoids
            // dividing by b.
            if (std::fabs(b) < straight_bend) {
                W = std::fabs(I);
                c = -1;
                s = 0;
            } else {
                const float a2 = alpha * I / b;
                const float h = std::sqrt(a2 * a2 + I * I);
                c = h > 0 ? -std::fabs(a2 / h) : -1;
                s = h > 0 ? std::fabs(I / h) : 0;
                W = std::fabs(c * I);
            }
        } else {
            w = std::fabs(line_offset(e, g, m));
        }
    } else {
        // With one fold the width is the farthest outline item end from the fold's line. Only item
        // ends are measured, so the bulge of an arc between its ends does not add to it.
        const zcoord_tag a = f1->end1, bb = f1->end2;
        for (const zitem* it = face->outline; it; it = it->link) {
            w = std::fmax(w, std::fabs(line_offset(a, bb, item_start_point_val(it))));
            w = std::fmax(w, std::fabs(line_offset(a, bb, item_end_point_val(it))));
        }
    }
    if (!cone) {
        cf->bend_width = w;
        // The radius carries the sign of the bend; 0 stands for a straight face, not for a sharp
        // fold.
        cf->bend_radius = std::fabs(b) < straight_bend ? 0 : w / b;
        cf->bend_origin2d = e;
        cf->bend_origin3d = t;
    } else {
        cf->bend_origin2d = J;
    }
    // The order of the factors matters: the normal is D x r, and normal x D is then the part of r
    // square to D, so bend_across points to the side of the fold on which the ruling lies.
    vec3_cross_unit(&D, r, &cf->bend_normal);
    vec3_cross_unit(&cf->bend_normal, &D, &cf->bend_across);
    cf->bend_fold1 = f1;
    cf->bend_fold2 = f2;
    cf->cone_flag = cone ? 1 : 0;
    if (cone) {
        cf->bend_radius = W;
        vec3_add_scaled(&t, &D, I, &cf->bend_origin3d);
        cf->cone_angle = alpha;
        cf->cone_offset = I;
        const float s1 = b < 0 ? -s : s;
        const float c1 = I > 0 ? -c : c;
        cf->cone_axis = {-(c1 * D.x + s1 * cf->bend_normal.x), -(c1 * D.y + s1 * cf->bend_normal.y),
                         -(c1 * D.z + s1 * cf->bend_normal.z)};
        // The cone's own axis runs from the apex to the centre of the circle
        // through the fold's start t, which lies W from t against the radial
        // direction: t - W * cone_axis. Taking t + W * cone_axis instead
        // would tilt the axis, so that the first fold leaves its 3D line,
        // flat distances along the rulings stretch, and a face without a bend
        // gets a normal lying in its own plane; only with the centre does a
        // face without a bend (s = 0) reach the apex itself and fall back to
        // the plane's normal below.
        zcoord3 centre;
        vec3_add_scaled(&t, &cf->cone_axis, -W, &centre);
        zcoord3 dir;
        vec3_between(&cf->bend_origin3d, &centre, &dir);
        const float dl = std::sqrt(vec3_dot(&dir, &dir));
        // The limit scales with I, so the test for an unbent face does not depend on the size of
        // the design.
        if (dl < std::fabs(I) * 1e-5f)
            cf->cone_dir = cf->bend_normal;
        else
            cf->cone_dir = {dir.x / dl, dir.y / dl, dir.z / dl};
        cf->cone_sin = s;
        cf->cone_cos = c;
    }
    return cone;
}

void bent_face_point(const zfolddesign* design, const zface* face, const zcoord_tag* q, zcoord3* point,
                     zcoord3* normal)
{
    const zcurvedface* cf = face->curved;
    const float* bp = face->bend_params;
    const float a = bp ? angle_supplement(bp[bend_angle1]) : 0.0f;
    if (cf->cone_flag) {
        const zcoord_tag qo = sub2(*q, cf->bend_origin2d);
        const float l = len2(qo);
        const zcoord_tag v = unit2(qo);
        // The circle through q has the fold start's radius scaled by distance from the apex: with
        // W = 19.6 and I = 100, a point at l = 150 lies on a circle of radius 29.4.
        const float kappa = cf->cone_offset != 0 ? std::fabs(cf->bend_radius * l / cf->cone_offset) : 0.0f;
        const float cr = cross2(cf->bend_dir2d, v);
        // Near a right angle the arcsine is replaced by pi / 2, as rounding could put the product
        // above 1. The result is unsigned; the side is settled next.
        float theta = std::fabs(cr) >= 0.99999f ? 0.5f * geom_pi : std::fabs(static_cast<float>(std::asin(cr)));
        const zfold* f1 = cf->bend_fold1;
        if (cf->bend_fold2 && f1 && f1->line_item && f1->line_item->kind == TLINE) {
            const zgeomline_tag& seg = item_as_line(f1->line_item)->seg;
            zcoord_tag n{};
            seg_normal_at(&seg, &seg.start, &n);
            // The normal of the first fold is turned away from the second fold. A point on that
            // outer side gets a negative angle, so the cone runs on smoothly past the first fold
            // instead of folding back onto the face.
            if (dot2(n, sub2(f1->mid, cf->bend_fold2->mid)) < 0) n = {-n.x, -n.y};
            if (dot2(sub2(*q, f1->mid), n) > 0) theta = -theta;
        }
        // Arc length is kept: theta * l in the flat equals phi * kappa on the cone. With theta =
        // 0.2, l = 150 and kappa = 29.4, phi is about 1.02.
        const float phi = kappa > 0 ? theta * l / kappa : 0.0f;
        const float cp = std::cos(phi), sp = std::sin(phi);
        zcoord3 p = cf->bend_origin3d;
        // First to the centre of q's circle on the cone's own axis, then out by kappa in the
        // direction phi. For phi = 0 this is a point on the first fold.
        vec3_add_scaled(&p, &cf->cone_dir, std::fabs(cf->cone_sin * l), &p);
        vec3_add_scaled2(&p, &cf->cone_axis, &cf->bend_across, kappa * cp, kappa * sp, point);
        const float sg = a < -straight_bend ? -1.0f : 1.0f;
        for (int i = 0; i < 3; i++) {
            const float* ax = &cf->bend_across.x;
            const float* co = &cf->cone_axis.x;
            const float* cd = &cf->cone_dir.x;
            (&normal->x)[i] = sg * (cf->cone_sin * sp * ax[i] + cf->cone_sin * cp * co[i] + cf->cone_cos * cd[i]);
        }
        return;
    }
    const zcoord_tag qo = sub2(*q, cf->bend_origin2d);
    const float along = dot2(qo, cf->bend_dir2d);
    const float w = -dot2(qo, cf->bend_perp2d);
    zcoord3 P;
    vec3_add_scaled(&cf->bend_origin3d, &cf->bend_dir3d, along, &P);
    zcoord3 X = cf->bend_across, Z = cf->bend_normal;
    const float width = std::fabs(cf->bend_width);
    int H = 1;
    float p1 = 0, p2 = 0;
    if (bp) {
        p1 = bp[bend_pos1];
        p2 = bp[bend_pos2];
        // Only bends that q reaches are walked. A point at or before the first position, or on the
        // far side of the fold (w negative), needs the first bend alone.
        if (p1 < 0.005f || p1 >= w)
            H = 1;
        else if (p2 < 0.005f || p2 >= w)
            H = 2;
        else
            H = 3;
    }
    const float starts[3] = {0, p1, p2};
    // The first bend spreads its angle over the length up to the first position, even for points
    // inside it; with no position set it takes the full width.
    const float lengths[3] = {bp && p1 >= 0.005f ? p1 : width, p2 - p1, width - p2};
    const float caliper = design ? design->caliper : 0.0f;
    const float il = design ? design->liner_caliper : 0.0f;
    for (int k = 0; k < H; k++) {
        float Q = lengths[k];
        const float beta = bp ? angle_supplement(bp[bend_angle1 + k]) : 0.0f;
        float R = w - starts[k];
        // Bends passed completely stop at their own length. A single bend is not limited, so a
        // point beyond the width continues on the same circle.
        if (Q < R && H >= 2) R = Q;
        if (cf->bend_width < 0) Q = -Q;
        if (std::fabs(beta) < straight_bend) {
            vec3_add_scaled(&P, &X, R, &P);
            continue;
        }
        // S is the signed radius of the bend, and rho moves it by half the caliper less the liner.
        // The angle psi still comes from S: Q = 30 and beta = 1.5 give S = 20, caliper 3 and liner
        // 0.5 give rho = 21, and R = 15 turns by 0.75.
        const float S = Q / beta;
        const float rho = S != 0 ? S * (caliper / 2 + std::fabs(S) - il) / std::fabs(S) : 0.0f;
        const float psi = S != 0 ? R / S : 0.0f;
        const float sp = std::sin(psi), cp = std::cos(psi);
        vec3_add_scaled2(&P, &X, &Z, rho * sp, rho * (1 - cp), &P);
        // Z is saved because X must be turned with the old value. Turning both leaves the next
        // bend starting tangent to this one.
        const zcoord3 z0 = Z;
        Z = {Z.x * cp - X.x * sp, Z.y * cp - X.y * sp, Z.z * cp - X.z * sp};
        X = {z0.x * sp + X.x * cp, z0.y * sp + X.y * cp, z0.z * sp + X.z * cp};
    }
    *point = P;
    *normal = {-Z.x, -Z.y, -Z.z};
}

void bent_face_update(zfolddesign* design, zface* face)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf || !cf->simple || cf->nstrips < 1) return;
    const zcurvedstrip& st = cf->strips[0];
    if (!st.fold1 || !st.fold1->mechanism || st.nrulings < 1 || !st.rulings || !st.rulings[0].first) return;
    const zcurvedvertex* v = st.rulings[0].first;
    // The crease stores a ruling for each of its two sides; the one on this face's side decides
    // where bend_across points.
    const zcoord3 r = st.fold1->mechanism->face1 == face ? v->ruling1_3d : v->ruling2_3d;
    bent_face_geometry(design, face, st.fold1, st.fold2, &r);
}

void folddesign_update_curved_faces(zdoc_tag* doc, zfolddesign* design)
{
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) {
        if (!f->curved || !f->curved->simple) continue;
        // The geometry is refreshed before the vertex arrays are built, so they cannot be made
        // from the previous bend.
        bent_face_update(design, f);
        if (f->vertices) face_vertices_build(doc, design, f, f->vertices);
    }
}
