// The ruled mapping of curved faces: the strip holding a flat point, the
// rulings on either side of it, the fractions along them and the weights
// between them, and the normal from the two rulings' directions.

#include "kernel/fold3d/curved_mapping.h"

#include <cmath>
#include <utility>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// Maps a flat point of a curved face to its 3D position and surface normal by ruled interpolation.
// The strip holding the point is found, two of its rulings are chosen, and the point's fractions
// along them and weights between them are applied to the rulings' 3D ends. Faces with a simple
// bend go to the bent-face code instead. Preparing a face stores a reference normal and a flip
// flag in its curved record, and later point queries read them to settle the normal's sign, so it
// has to run first. The tolerance below is in flat units.
constexpr float near_ruling = 0.005f;

// The slot range includes nslots itself. Null means that no frame applies, and through() then
// copies the point unchanged.
const ztransform3d* frame_at(const zcurvedface* cf, int slot)
{
    return cf && cf->slot_frames && slot >= 0 && slot <= cf->nslots ? &cf->slot_frames[slot] : nullptr;
}

void through(const ztransform3d* m, const zcoord3& p, zcoord3* out)
{
    if (m) matrix3x4_apply_point(&p, m, out); else *out = p;
}

// The strip holding the point, and the boundary strip a point on two
// outlines found among strips without path1.
int strip_of(const zcurvedface* cf, const zcoord_tag& p, int* boundary)
{
    *boundary = -1;
    // A lone strip is taken without any test, so points outside it are mapped too.
    if (cf->nstrips == 1) return 0;
    int chosen = -1;
    for (int s = 0; s < cf->nstrips; s++) {
        const zcurvedstrip& st = cf->strips[s];
        if (!st.tree) continue;
        const zsize_tag& b = st.box;
        // The box is widened by the same tolerance as the outline test, so a point just outside
        // the outline is not rejected here before that test can accept it.
        if (!(p.x > b.xmin - near_ruling && p.x < b.xmax + near_ruling && p.y > b.ymin - near_ruling &&
              p.y < b.ymax + near_ruling))
            continue;
        const int16_t where = itemtree_locate_point_tol(&p, st.tree, near_ruling);
        if (where == 1) return s;
        if (where == 0) {
            // The first strip with the point on its outline is kept, but the search goes on, since
            // a later strip may hold the point inside and then wins at once.
            if (chosen < 0)
                chosen = s;
            else if (!st.path1)
                *boundary = s;
        }
    }
    if (chosen >= 0) return chosen;
    float best = 1e30f;
    for (int s = 0; s < cf->nstrips; s++) {
        zcoord_tag foot{};
        float along = 0;
        if (!chain_nearest_point(cf->strips[s].items, &p, &foot, &along)) continue;
        // When no strip holds the point the nearest outline decides. The extra 0.01 lets a strip
        // with path1 win a tie: at equal distances of 0.5 the other strip counts as 0.51.
        const float d = std::hypot(foot.x - p.x, foot.y - p.y) + (cf->strips[s].path1 ? 0.0f : 0.01f);
        if (d < best) {
            best = d;
            chosen = s;
        }
    }
    return chosen < 0 ? 0 : chosen;
}

void project(const zruling& r, const zcoord_tag& p, float* along, float* offset)
{
    zcoord_tag foot{};
    seg_project_point(&r.line, &p, &foot, along, offset);
}

zcoord3 lerp3(const zcoord3& a, const zcoord3& b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace

// Gives the 3D ends of one ruling. The start is the first vertex's position in slot a's frame; the
// end is the second vertex in slot b's frame or, without a second vertex, the start moved by
// length along the vertex's 3D ruling.
void ruling_ends_3d(const zface* face, int a, int b, const zruling* rulings, float length, int index,
                    zcoord3* start, zcoord3* end)
{
    const zcurvedface* cf = face->curved;
    const zruling& r = rulings[index];
    const ztransform3d* fa = frame_at(cf, a);
    through(fa, r.first->position, start);
    if (r.second) {
        through(frame_at(cf, b), r.second->position, end);
        return;
    }
    const zfold* fold = cf && cf->slots && a >= 0 && a <= cf->nslots ? cf->slots[a] : nullptr;
    // A crease vertex carries one 3D ruling for each side of the fold. Side 1 belongs to the
    // record's face1 and is also the choice when the slot has no fold or record.
    const bool side1 = !fold || !fold->mechanism || fold->mechanism->face1 == face;
    zcoord3 d = side1 ? r.first->ruling1_3d : r.first->ruling2_3d;
    if (fa) {
        zcoord3 t;
        matrix3x4_apply_vector(&d, fa, &t);
        d = t;
    }
    vec3_add_scaled(start, &d, length, end);
}

// Without a usable curved record the point stays in the plane z = 0 with normal (0, 0, -1). The
// same values stand when the chosen strip has no rulings, so the outputs are set before any early
// return.
void curved_face_point(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal)
{
    zcurvedface* cf = face->curved;
    const zcoord_tag q{x, y};
    *point = {x, y, 0};
    *normal = {0, 0, -1};
    if (!cf || cf->nstrips < 1) return;
    int boundary = -1;
    const zcurvedstrip& S = cf->strips[strip_of(cf, q, &boundary)];
    const int n = S.nrulings;
    const bool bent = cf->simple && cf->bend_fold1;
    if (bent) {
        bent_face_point(design, face, &q, point, normal);
        // Bent faces return before the reference normal is consulted below, so their sign rests on
        // the flag that curved_face_prepare sets.
        if (cf->flip_flag) vec3_negate(normal);
        return;
    }
    if (n < 1 || !S.rulings) return;
    const int u = curvedface_fold_slot(cf, S.fold1);
    const int v = curvedface_fold_slot(cf, S.fold2);

    int ia = 0, ib = n > 1 ? 1 : 0;
    float o0 = 0, o1 = 0, al = 0;
    project(S.rulings[0], q, &al, &o0);
    project(S.rulings[n - 1], q, &al, &o1);
    // Looks for two neighbouring rulings with the point between them, seen as a change of sign in
    // its offset. Strips without path1 skip this and keep rulings 0 and 1.
    if (S.path1 && n > 1) {
        const bool up = o0 > o1;
        int k = 0;
        // Offsets of equal sign put the point beyond one end, so the walk starts at the nearer
        // end. Otherwise the start is estimated in proportion: offsets 3 and -9 with 5 rulings
        // give 3 * 5 / 12 = 1.25, so ruling 1.
        if (o0 * o1 >= -1e-5f)
            k = std::fabs(o0) < std::fabs(o1) ? 0 : n - 1;
        else
            k = std::min(n - 1, static_cast<int>(std::fabs(o0) * n / std::fmax(std::fabs(o0 - o1), near_ruling)));
        float o = 0;
        project(S.rulings[k], q, &al, &o);
        // The sign of the offset and the direction in which offsets run tell which way to step.
        // Walking off either end pairs the end ruling with its only neighbour, and the guard
        // bounds the walk if the signs never settle.
        for (int guard = 0; guard <= n; guard++) {
            const int next = ((o < 0) == up) ? k - 1 : k + 1;
            if (next < 0) {
                ia = k, ib = 1;
                break;
            }
            if (next > n - 1) {
                ia = k, ib = k - 1;
                break;
            }
            float o2 = 0;
            project(S.rulings[next], q, &al, &o2);
            if ((o < 0) != (o2 < 0) || std::fabs(o) < near_ruling || std::fabs(o2) < near_ruling) {
                ia = k, ib = next;
                break;
            }
            k = next;
            o = o2;
        }
    }
    float M = 0, L = 0, f = 0, g = 0;
    project(S.rulings[ia], q, &f, &M);
    project(S.rulings[ib], q, &g, &L);
    // Offsets of the same sign, both beyond the tolerance, mean the point is not between the two
    // rulings. The nearer one is then made A, so that the extrapolation below starts from it.
    const bool outside = L * M > 0 && std::fabs(M) > near_ruling && std::fabs(L) > near_ruling;
    if (outside && std::fabs(M) > std::fabs(L)) {
        std::swap(ia, ib);
        std::swap(M, L);
        std::swap(f, g);
    }
    const zruling* A = &S.rulings[ia];
    const zruling* B = &S.rulings[ib];
    float tA = 0, tB = 0, wA = 0, wB = 0;
    if (!S.path1 && std::fabs(M) > near_ruling && std::fabs(L) > near_ruling) {
        // Fan of borrowed rulings: crossing or ratio construction.
        zgeomline_tag e1{}, e2{};
        seg_set_line(&e1, &A->line.start, &B->line.start);
        seg_set_line(&e2, &A->line.end, &B->line.end);
        bool crossing = e1.length < near_ruling && e2.length < near_ruling;
        const bool lam_e2 = e2.length > e1.length;
        const zgeomline_tag& lam = lam_e2 ? e2 : e1;
        const zgeomline_tag& sig = lam_e2 ? e1 : e2;
        float z = 0, w = 0, tmp = 0;
        // The ratio construction measures the point's height over the longer joining line against
        // that of the shorter line's midpoint. It is given up when the point lies on the other
        // side of the longer line or the shorter one exceeds 1.
        if (!crossing) {
            const zcoord_tag sm{0.5f * (sig.start.x + sig.end.x), 0.5f * (sig.start.y + sig.end.y)};
            project(zruling{nullptr, nullptr, lam}, sm, &tmp, &z);
            project(zruling{nullptr, nullptr, lam}, q, &tmp, &w);
            crossing = (std::fabs(w) > near_ruling && w * z < 0) || sig.length > 1.0f;
        }
        if (crossing) {
            zcoord_tag foot{};
            float fa = 0, fo = 0;
            seg_project_point(&A->line, &q, &foot, &fa, &fo);
            zgeomline_tag pf{};
            seg_set_line(&pf, &q, &foot);
            float b0 = 0, b1 = 0;
            project(zruling{nullptr, nullptr, pf}, B->line.start, &tmp, &b0);
            project(zruling{nullptr, nullptr, pf}, B->line.end, &tmp, &b1);
            float c = 0;
            zcoord_tag target{};
            // The perpendicular from the point to A is carried on to B. Offsets -2 and 6 of B's
            // ends give the fraction 2 / 8 = 0.25; when both ends lie on one side, the end with
            // the smaller offset is used.
            if (b0 * b1 < 0) {
                c = std::fabs(b0) / (std::fabs(b0) + std::fabs(b1));
                seg_point_at(&B->line, c * B->line.length, &target);
            } else if (std::fabs(b0) > std::fabs(b1)) {
                c = 1;
                target = B->line.end;
            } else {
                c = 0;
                target = B->line.start;
            }
            zgeomline_tag R{};
            seg_set_line(&R, &q, &target);
            // zisectwork is a shared work area: its inputs are filled before isect_compute, and
            // the results must be read before another intersection overwrites them.
            zisectwork.tolerance = near_ruling;
            zisectwork.seg_a = A->line;
            zisectwork.seg_b = R;
            isect_compute();
            const float ta = zisectwork.count > 0 ? zisectwork.ta1 : 0.0f;
            const float t = zisectwork.count > 0 ? zisectwork.tb1 : 0.0f;
            tA = A->line.length > 0 ? ta / A->line.length : 0.0f;
            tB = c;
            // With the point at 0 on R, A at t and B at R's length, these weights balance to 0. A
            // length of 10 and t = 5 give wA = 2 and wB = -1. Without an intersection t is 0 and A
            // takes all the weight.
            wA = R.length - t != 0 ? R.length / (R.length - t) : 1.0f;
            wB = 1 - wA;
        } else {
            float r = z != 0 ? w / z : 0.0f;
            // The ratio runs from the longer joining line. When that line joins the ends, it is
            // turned round to count from the starts: heights 1 and 4 give 0.25, turned to 0.75.
            if (lam_e2) r = 1 - r;
            tA = tB = r;
            zcoord_tag pa{}, pb{};
            seg_point_at(&A->line, r * A->line.length, &pa);
            seg_point_at(&B->line, r * B->line.length, &pb);
            const float dA = std::hypot(q.x - pa.x, q.y - pa.y), dB = std::hypot(q.x - pb.x, q.y - pb.y);
            if (dA + dB < near_ruling) {
                wA = wB = 0.5f;
            } else {
                wA = dB / (dA + dB);
                wB = 1 - wA;
            }
        }
    } else {
        // Each ruling is weighted by the distance to the other. Offsets 1 and 3 between the
        // rulings give wB = 0.25; outside them r becomes -1 / 2, so wA = 1.5 and wB = -0.5, which
        // extrapolates linearly.
        float r = std::fabs(M) / std::fmax(std::fabs(L) + std::fabs(M), near_ruling);
        if (outside) r = -std::fabs(M) / std::fmax(std::fabs(std::fabs(L) - std::fabs(M)), near_ruling);
        wB = r;
        wA = 1 - r;
        // Makes A the heavier ruling, as the normal's wA > 0.9 test below expects. Indices,
        // offsets, fractions and weights have to be swapped together.
        if (r > wA && S.path1) {
            std::swap(A, B);
            std::swap(ia, ib);
            std::swap(M, L);
            std::swap(f, g);
            std::swap(wA, wB);
        }
        tA = A->line.length >= near_ruling ? f / A->line.length : 0.0f;
        tB = B->line.length >= near_ruling ? g / B->line.length : 0.0f;
    }

    zcoord3 a0, a1, b0, b1;
    ruling_ends_3d(face, u, v, S.rulings, A->line.length, ia, &a0, &a1);
    const int bu = S.rfold1 ? curvedface_fold_slot(cf, S.rfold1) : u;
    const int bv = S.rfold1 ? curvedface_fold_slot(cf, S.rfold2) : v;
    ruling_ends_3d(face, bu, bv, S.rulings, B->line.length, ib, &b0, &b1);
    const zcoord3 PA = lerp3(a0, a1, tA), PB = lerp3(b0, b1, tB);
    zcoord3 dA, dB;
    const float lenA = vec3_unit_between(&a0, &a1, &dA);
    const float lenB = vec3_unit_between(&b0, &b1, &dB);
    *point = {wB * PB.x + wA * PA.x, wB * PB.y + wA * PA.y, wB * PB.z + wA * PA.z};

    const zcurvedstrip* bs = boundary >= 0 ? &cf->strips[boundary] : nullptr;
    // For a point also on the outline of a chain-ruled strip, the normal comes from that strip's
    // first two rulings, using the vertex positions without slot frames.
    if (bs && bs->chain_ruled && bs->nrulings >= 2 && bs->rulings[0].second && bs->rulings[1].second) {
        zcoord3 r0, r1;
        vec3_unit_between(&bs->rulings[0].first->position, &bs->rulings[0].second->position, &r0);
        vec3_unit_between(&bs->rulings[1].first->position, &bs->rulings[1].second->position, &r1);
        vec3_cross_unit(&r0, &r1, normal);
    } else {
        zcoord3 qv;
        vec3_between(&PA, &PB, &qv);
        // c is the ruling on A's far side from B: ia = 3 and ib = 4 give 2. Close to A the
        // crosswise direction is taken from there to B, spanning both strips beside A instead of
        // one.
        const int c = 2 * ia - ib;
        if (wA > 0.9f && S.path1 && c >= 0 && c < n) {
            zcoord3 c0, c1;
            ruling_ends_3d(face, u, v, S.rulings, S.rulings[c].line.length, c, &c0, &c1);
            const zcoord3 pc = lerp3(c0, c1, tA);
            vec3_between(&pc, &PB, &qv);
        }
        // Where the two points nearly coincide there is no usable crosswise direction, and the
        // normal comes from the two ruling directions instead.
        if (vec3_normalize(&qv) > 0.01f) {
            zcoord3 nA, nB;
            vec3_cross_unit(&dA, &qv, &nA);
            vec3_cross_unit(&qv, &dB, &nB);
            const zcoord3& ref = cf->ref_normal;
            // A zero reference normal, as on a face's first preparation, cannot orient anything,
            // so B's normal is only matched to A's. Opposed normals would otherwise cancel in the
            // blend.
            if (std::fabs(vec3_dot(&ref, &nA)) < 1e-5f) {
                if (vec3_dot(&nB, &nA) < 0) vec3_negate(&nB);
            } else {
                if (vec3_dot(&ref, &nA) < 0) vec3_negate(&nA);
                if (vec3_dot(&ref, &nB) < 0) vec3_negate(&nB);
            }
            float bA = wA, bB = wB;
            // A ruling less than 0.3 times as long as the other loses its say in the normal:
            // lengths 1 and 4 give 1.2 > 1, so B's normal counts alone.
            if (0.3f * lenB > lenA) bA = 0, bB = 1;
            if (0.3f * lenA > lenB) bA = 1, bB = 0;
            *normal = {bB * nB.x + bA * nA.x, bB * nB.y + bA * nA.y, bB * nB.z + bA * nA.z};
            vec3_normalize(normal);
        } else {
            vec3_cross_unit(&dA, &dB, normal);
        }
    }
    if (vec3_dot(normal, &cf->ref_normal) < 0) vec3_negate(normal);
}

// Takes the normal from the mapped positions one flat unit away in x and y, so it does not depend
// on the sign rules of curved_face_point, whose own normal goes to surface_normal. The last two
// outputs may be null.
void curved_face_normal_at(zfolddesign* design, zface* face, const zcoord_tag* p, zcoord3* normal,
                           zcoord3* surface_normal, zcoord3* tangent)
{
    zcoord3 P, Px, Py, N, nx, ny;
    if (!face->curved) {
        *normal = {0, 0, -1};
        if (surface_normal) *surface_normal = *normal;
        if (tangent) *tangent = {1, 0, 0};
        return;
    }
    curved_face_point(design, face, p->x, p->y, &P, &N);
    curved_face_point(design, face, p->x + 1, p->y, &Px, &nx);
    curved_face_point(design, face, p->x, p->y + 1, &Py, &ny);
    zcoord3 ex, ey;
    vec3_unit_between(&P, &Px, &ex);
    vec3_unit_between(&P, &Py, &ey);
    // The order y then x matches the flat convention: (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    vec3_cross_unit(&ey, &ex, normal);
    if (surface_normal) *surface_normal = N;
    if (tangent) *tangent = ex;
}

// Sets the reference normal and flip flag that curved_face_point relies on. The interior point is
// worked out once from a copy of the outline and cached; a null face or one without a curved
// record is left alone.
void curved_face_prepare(zfolddesign* design, zface* face, zcoord3* tangent)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf) return;
    if (!cf->interior_cached) {
        zitemtree* tree = nullptr;
        section_build(nullptr, itemlist_copy(face->outline), 0, &tree);
        zcoord_tag in{};
        if (tree) itemtree_interior_point(tree, &in);
        itemtree_free(&tree);
        cf->interior_point = in;
        cf->interior_cached = 1;
        cf->ref_normal = {0, 0, 0};
    }
    const zcoord_tag interior = cf->interior_point;
    // For a kind 4 face with a curved partner, the rest works on the partner's record, yet still
    // samples at this face's own interior point.
    if (face->kind == 4) {
        zface* partner = face_kind4_partner(design, face);
        if (partner && partner->curved) {
            face = partner;
            cf = partner->curved;
        }
    }
    // The flag has to be clear while sampling, because curved_face_point applies it on bent faces
    // and an old value of 1 would reverse the test below.
    cf->flip_flag = 0;
    zcoord_tag sample = interior;
    if (cf->simple && cf->nstrips > 0 && cf->strips[0].fold1) {
        zcoord_tag s{}, e{};
        fold_end_points_flat(cf->strips[0].fold1, false, &s, &e);
        // Samples halfway between the interior point and the fold's middle: interior (4, 4) and
        // fold ends (0, 0) and (0, 8) give (2, 4).
        sample = {0.5f * interior.x + 0.25f * (s.x + e.x), 0.5f * interior.y + 0.25f * (s.y + e.y)};
    }
    zcoord3 N{}, tx{};
    // The reference normal is both read and written by this call. That works because it is written
    // only after the three point queries have finished.
    curved_face_normal_at(design, face, &sample, &cf->ref_normal, &N, &tx);
    cf->flip_flag = vec3_dot(&cf->ref_normal, &N) < 0 ? 1 : 0;
    if (cf->simple) {
        // The update runs with a first reference normal and flag in place; both are then taken
        // again from the updated bend.
        bent_face_update(design, face);
        cf->flip_flag = 0;
        curved_face_normal_at(design, face, &sample, &cf->ref_normal, &N, &tx);
        cf->flip_flag = vec3_dot(&cf->ref_normal, &N) < 0 ? 1 : 0;
    }
    if (tangent) *tangent = tx;
}

