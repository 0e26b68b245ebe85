// Strip transforms of curved faces: the bent creases of two folds bounding a
// strip are lined up through the strip's rulings (weighted centroids, mean
// rulings, crease planes), or through the bent geometry of a simple face;
// crease ends and end tangents in the frames of the face's fold slots.

#include "kernel/fold3d/strip_transforms.h"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

namespace {

// Creases whose ends lie this near meet there.
constexpr float ends_meet = 1.5f;
// A ruling making a smaller sine with its crease says nothing of the strip.
constexpr float ruling_sine_min = 0.18f;

// The plain distance, not its square, so it compares directly with ends_meet and the 0.1 limit
// below.
float dist2(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One common strip: a's path, b's path and the two reversal flags.
struct zstrippair {
    // Both paths are borrowed from the folds' records, and a pair is only made when each has at
    // least one vertex.
    const zcurvedpath* pa;
    const zcurvedpath* pb;
    // The flags come from the strip's entry for each fold and decide in which order the vertices
    // are walked.
    bool rev_a;
    bool rev_b;
};

// The sine between the vertex's flat ruling on the given side and its path
// segment (to the next vertex, from the previous one at the end).
float ruling_sine(const zcurvedpath* p, int k, bool side1)
{
    const int n = p->count;
    // A path, segment or ruling without length gives 0, which is below ruling_sine_min, so such a
    // vertex counts as saying nothing.
    if (n < 2) return 0;
    const zcurvedvertex& v = p->vertices[k];
    const zcoord_tag a = k + 1 < n ? v.point : p->vertices[k - 1].point;
    const zcoord_tag b = k + 1 < n ? p->vertices[k + 1].point : v.point;
    float dx = b.x - a.x, dy = b.y - a.y;
    const float l = std::hypot(dx, dy);
    if (l <= 0) return 0;
    dx /= l;
    dy /= l;
    const zcoord_tag r = side1 ? v.ruling1 : v.ruling2;
    const float rl = std::hypot(r.x, r.y);
    // The sign tells on which side of the segment the ruling lies, so callers compare the absolute
    // value. A segment along (1, 0) with ruling (3, 4) gives 4 / 5 = 0.8.
    return rl > 0 ? (dx * r.y - dy * r.x) / rl : 0.0f;
}

// Sum of the 3D rulings into the strip of the vertices whose flat ruling
// makes a sine above the least with the crease, normalised.
zcoord3 mean_ruling(const std::vector<const zcurvedpath*>& paths, bool side1)
{
    zcoord3 sum{0, 0, 0};
    for (const zcurvedpath* p : paths)
        for (int k = 0; k < p->count; k++) {
            // The flat ruling decides whether a vertex counts, while its 3D ruling is what gets
            // summed. If none counts, the sum stays zero and vec3_normalize leaves it so.
            if (std::fabs(ruling_sine(p, k, side1)) <= ruling_sine_min) continue;
            const zcoord3& r = side1 ? p->vertices[k].ruling1_3d : p->vertices[k].ruling2_3d;
            sum.x += r.x;
            sum.y += r.y;
            sum.z += r.z;
        }
    vec3_normalize(&sum);
    return sum;
}

// R made perpendicular to the crease direction D: unit(D x (R x D)).
void ruling_square(const zcoord3& D, zcoord3* R)
{
    // For a unit D this takes away R's part along D: D = (1, 0, 0) and R = (0.6, 0.8, 0) give (0,
    // 1, 0). The temporaries are needed because the cross product's output must be distinct from
    // its inputs.
    zcoord3 rd, out;
    vec3_cross(R, &D, &rd);
    vec3_cross_unit(&D, &rd, &out);
    *R = out;
}

const ztransform3d* slot_frame_of(const zcurvedface* cf, const zfold* f)
{
    // A negative slot or a face without slot frames gives null, and the caller then keeps its
    // point as it is.
    const int s = curvedface_fold_slot(cf, f);
    return s >= 0 && cf->slot_frames ? &cf->slot_frames[s] : nullptr;
}

}  // namespace

// Pairs the vertices of the two creases strip by strip, takes weighted centroids, mean rulings and
// end-to-end directions from them, and builds the rotation in two turns: the first lines up one
// direction, the second turns about to match a normal. The translation comes last, because it
// depends on the finished rotation.
int strip_hinge_transform(zdoc_tag* doc, zfolddesign* design, zfold* a, zface* face, zfold* b, ztransform3d* out)
{
    const zcurvedfold* A = a ? a->mechanism : nullptr;
    const zcurvedfold* B = b ? b->mechanism : nullptr;
    std::vector<zstrippair> pairs;
    // Which side of each fold the face lies on picks strip1 or strip2, and later the matching flat
    // and 3D rulings.
    const bool fa = A && A->face1 == face;
    const bool fb = B && B->face1 == face;
    // A fold without a mechanism skips the loop, so it ends as a missing strip below.
    for (int i = 0; A && B && i < A->path_count && i < 3; i++) {
        const zcurvedpath& p = A->path[i];
        const zcurvedstrip* st = fa ? p.strip1 : p.strip2;
        if (!st || (st->fold1 != b && st->fold2 != b)) continue;
        const zcurvedpath* pb = st->fold1 == b ? st->path1 : st->path2;
        // Paths without vertices are left out here, so the first and last vertices read further
        // down exist.
        if (!pb || !pb->vertices || !p.vertices || pb->count < 1 || p.count < 1) continue;
        pairs.push_back({&p, pb, (st->fold1 == a ? st->rev1 : st->rev2) != 0, (st->fold1 == b ? st->rev1 : st->rev2) != 0});
    }
    if (pairs.empty()) {
        foldmodel_error_set(doc, design, face);
        return 0;
    }
    const bool rev_a = pairs.front().rev_a, rev_b = pairs.front().rev_b;
    const zcurvedpath* pa0 = pairs.front().pa;
    const zcurvedpath* paN = pairs.back().pa;
    const zcurvedpath* pb0 = pairs.front().pb;
    const zcurvedpath* pbN = pairs.back().pb;
    // The crease of a runs from the first vertex of its first paired path to the last vertex of
    // its last one, turned round when reversed.
    const zcurvedvertex* as = &pa0->vertices[0];
    const zcurvedvertex* ae = &paN->vertices[paN->count - 1];
    if (rev_a) std::swap(as, ae);
    const zcurvedvertex* bs = &pb0->vertices[0];
    const zcurvedvertex* be = &pbN->vertices[pbN->count - 1];
    const zcurvedvertex* bs2 = &pbN->vertices[0];
    const zcurvedvertex* be2 = &pb0->vertices[pb0->count - 1];
    // The pairs follow a's path order, which may run against b's own. If b's paths come as 5..10
    // then 0..5, the first guess gives ends 5 and 5, the second 0 and 10, and the wider one is
    // taken. With a single pair both guesses are the same.
    if (dist2(bs2->point, be2->point) > dist2(bs->point, be->point)) {
        bs = bs2;
        be = be2;
    }
    // The flag is read the opposite way from a's, as in the vertex pairing below, so that bs lies
    // across from as and be across from ae.
    if (!rev_b) std::swap(bs, be);
    const bool e1 = dist2(as->point, bs->point) <= ends_meet;
    const bool e2 = dist2(ae->point, be->point) <= ends_meet;
    // When the creases meet at both ends, the end vertices alone fix the centroids, and the
    // rulings are squared to the crease directions.
    const bool both = e1 && e2;

    double wsum = 0;
    double ca3[3] = {0, 0, 0}, cb3[3] = {0, 0, 0}, ca2[2] = {0, 0}, cb2[2] = {0, 0};
    for (size_t q = 0; q < pairs.size(); q++) {
        const zstrippair& pr = pairs[q];
        // The smaller count keeps both indexes in range.
        const int n = std::min(pr.pa->count, pr.pb->count);
        for (int k = 0; k < n; k++) {
            const int i = pr.rev_a ? n - 1 - k : k;
            // With n = 4 and both flags clear, a's vertices 0, 1, 2, 3 pair with b's 3, 2, 1, 0.
            const int j = pr.rev_b ? k : n - 1 - k;
            // Keeps just the first vertex of the first path and the last vertex of the last path,
            // each with weight 1.
            if (both && !((q == 0 && i == 0) || (q + 1 == pairs.size() && i == n - 1))) continue;
            const zcurvedvertex& va = pr.pa->vertices[i];
            const zcurvedvertex& vb = pr.pb->vertices[j];
            double w = 1;
            if (!both) {
                const float d = dist2(va.point, vb.point);
                // Near pairs count most: d = 0 weighs 200 and d = 1 about 1. The 0.005 keeps the
                // division finite where the creases touch.
                w = 1.0 / (d + 0.005);
                // A ruling nearly along its crease does not lead across to the other one, so the
                // pair is dropped, unless the two points practically coincide.
                if (d > 0.1f && (std::fabs(ruling_sine(pr.pa, i, fa)) < ruling_sine_min ||
                                 std::fabs(ruling_sine(pr.pb, j, fb)) < ruling_sine_min))
                    w = 0;
            }
            wsum += w;
            ca3[0] += w * va.position.x, ca3[1] += w * va.position.y, ca3[2] += w * va.position.z;
            cb3[0] += w * vb.position.x, cb3[1] += w * vb.position.y, cb3[2] += w * vb.position.z;
            ca2[0] += w * va.point.x, ca2[1] += w * va.point.y;
            cb2[0] += w * vb.point.x, cb2[1] += w * vb.point.y;
        }
    }
    // No vertex pair that says where the creases lie: as a missing strip.
    if (!(wsum > 0)) {
        // Leaving here also keeps the centroids from being divided by zero.
        foldmodel_error_set(doc, design, face);
        return 0;
    }
    const zcoord3 Ca3{static_cast<float>(ca3[0] / wsum), static_cast<float>(ca3[1] / wsum),
                      static_cast<float>(ca3[2] / wsum)};
    const zcoord3 Cb3{static_cast<float>(cb3[0] / wsum), static_cast<float>(cb3[1] / wsum),
                      static_cast<float>(cb3[2] / wsum)};
    const zcoord_tag Ca2{static_cast<float>(ca2[0] / wsum), static_cast<float>(ca2[1] / wsum)};
    const zcoord_tag Cb2{static_cast<float>(cb2[0] / wsum), static_cast<float>(cb2[1] / wsum)};

    std::vector<const zcurvedpath*> apaths, bpaths;
    for (const zstrippair& pr : pairs) {
        apaths.push_back(pr.pa);
        bpaths.push_back(pr.pb);
    }
    zcoord3 Ra = mean_ruling(apaths, fa);
    zcoord3 Rb = mean_ruling(bpaths, fb);
    // Each mean ruling points from its own crease into the strip, so b's is reversed to run the
    // same way as a's.
    vec3_negate(&Rb);
    zcoord3 Da, Db;
    vec3_unit_between(&as->position, &ae->position, &Da);
    vec3_unit_between(&bs->position, &be->position, &Db);
    if (both) {
        ruling_square(Da, &Ra);
        ruling_square(Db, &Rb);
    }

    zcurvedface* cf = face->curved;
    if (cf && cf->simple) {
        // A simple face takes its target positions from the bent surface, not from a's centroid.
        bent_face_geometry(design, face, a, b, &Ra);
        const zcurvedvertex* b0 = &B->path[0].vertices[0];
        // With two or more paths path[1] holds the last end, the same choice curvedfold_end makes.
        const zcurvedpath& bl = B->path[B->path_count >= 2 ? 1 : 0];
        if (!bl.vertices || bl.count < 1) {
            foldmodel_error_set(doc, design, face);
            return 0;
        }
        const zcurvedvertex* b1 = &bl.vertices[bl.count - 1];
        zcoord3 Q1, Q2, N, N1;
        bent_face_point(design, face, &b0->point, &Q1, &N1);
        bent_face_point(design, face, &b1->point, &Q2, &N);
        float dx = b1->point.x - b0->point.x, dy = b1->point.y - b0->point.y;
        const float dl = std::hypot(dx, dy);
        if (dl > 0) dx /= dl, dy /= dl;
        const zcoord3 d{dx, dy, 0};
        zcoord3 E;
        vec3_unit_between(&Q1, &Q2, &E);
        ztransform3d G1, G2;
        // First turn: b's flat end-to-end direction, set in the plane z = 0, goes onto the
        // direction between the two bent points.
        matrix3x4_rotation_between(&d, &E, &G1);
        zcoord3 g1rb, n;
        matrix3x4_apply_vector(&Rb, &G1, &g1rb);
        vec3_cross_unit(&E, &g1rb, &n);
        // Picks the sign of n by where b's first end lies from the bend origin, measured along the
        // crease. With the origin at (0, 0), b0 at (2, 0) and b1 at (5, 0), the measure is 2 and n
        // is flipped.
        if ((b0->point.x - cf->bend_origin2d.x) * dx + (b0->point.y - cf->bend_origin2d.y) * dy > 0) vec3_negate(&n);
        matrix3x4_rotation_between(&n, &N, &G2);
        ztransform3d rot;
        // G1 acts first, then G2, since n was computed from directions already turned by G1.
        matrix3x4_multiply(&G1, &G2, &rot);
        zcoord3 rx;
        matrix3x4_apply_vector(&b0->position, &rot, &rx);
        // Chosen so that b's first vertex lands exactly on its bent point Q1.
        rot.T = {Q1.x - rx.x, Q1.y - rx.y, Q1.z - rx.z};
        *out = rot;
        return 1;
    }

    ztransform3d R1, R2, rot;
    // The first turn lines up the rulings, the second the planes spanned by crease and ruling.
    matrix3x4_rotation_between(&Rb, &Ra, &R1);
    zcoord3 Na, Nb, r1db;
    vec3_cross_unit(&Da, &Ra, &Na);
    matrix3x4_apply_vector(&Db, &R1, &r1db);
    vec3_cross_unit(&r1db, &Ra, &Nb);
    // Both normals are at right angles to Ra, so when they are neither equal nor opposite the turn
    // has Ra as its axis and the rulings stay lined up.
    matrix3x4_rotation_between(&Nb, &Na, &R2);
    matrix3x4_multiply(&R1, &R2, &rot);
    const float delta = dist2(Ca2, Cb2);
    zcoord3 rc;
    matrix3x4_apply_vector(&Cb3, &rot, &rc);
    // Puts b's centroid at the flat distance delta from a's, along a's ruling: Ca3 = (0, 0, 0), Ra
    // = (0, 1, 0) and delta = 3 carry Cb3 to (0, 3, 0).
    rot.T = {Ca3.x + delta * Ra.x - rc.x, Ca3.y + delta * Ra.y - rc.y, Ca3.z + delta * Ra.z - rc.z};
    *out = rot;
    return 1;
}

bool curvedfold_end(const zfold* fold, bool at_end, zcoord_tag* flat, zcoord_tag* flat_dir, zcoord3* point,
                    zcoord3* dir)
{
    const zcurvedfold* c = fold ? fold->mechanism : nullptr;
    if (!c) return false;
    const zcurvedpath& p = c->path[at_end && c->path_count >= 2 ? 1 : 0];
    // Two vertices are needed for a direction; the outputs have not been written yet.
    if (!p.vertices || p.count < 2) return false;
    const zcurvedvertex& v = at_end ? p.vertices[p.count - 1] : p.vertices[0];
    // The neighbour on the inner side, so both directions point out of the crease at the chosen
    // end.
    const zcurvedvertex& o = at_end ? p.vertices[p.count - 2] : p.vertices[1];
    *point = v.position;
    vec3_unit_between(&o.position, &v.position, dir);
    *flat = v.point;
    const float dx = v.point.x - o.point.x, dy = v.point.y - o.point.y;
    const float l = std::hypot(dx, dy);
    *flat_dir = l > 0 ? zcoord_tag{dx / l, dy / l} : zcoord_tag{0, 0};
    return true;
}

void curvedface_tangent_corner(const zcurvedface* cf, const zfold* a, const zfold* b, bool ea, bool eb,
                               zcoord3* pa, zcoord3* pb)
{
    // Zeroed because the results of curvedfold_end are not looked at: a fold without that end
    // leaves zero directions, c becomes 0 and no step is taken along the tangents.
    zcoord_tag Pa{}, Pb{}, da{}, db{};
    zcoord3 Qa{}, Qb{}, ua{}, ub{};
    curvedfold_end(a, ea, &Pa, &da, &Qa, &ua);
    curvedfold_end(b, eb, &Pb, &db, &Qb, &ub);
    auto cross = [](const zcoord_tag& u, const zcoord_tag& v) { return u.x * v.y - u.y * v.x; };
    const zcoord_tag m{Pb.x - Pa.x, Pb.y - Pa.y};
    const float c = cross(da, db);
    // Parallel tangents meet nowhere: the crease ends themselves stand in.
    const float sa = c != 0 ? cross(m, db) / c : 0.0f;
    const float sb = c != 0 ? cross(m, da) / c : 0.0f;
    zcoord3 ta, tb;
    // The flat lengths are run off along the 3D tangents, each in its own fold's coordinates, so
    // there are two results, which the slot frames carry into the face.
    vec3_add_scaled(&Qa, &ua, sa, &ta);
    vec3_add_scaled(&Qb, &ub, sb, &tb);
    const ztransform3d* fa = slot_frame_of(cf, a);
    const ztransform3d* fb = slot_frame_of(cf, b);
    if (fa) matrix3x4_apply_point(&ta, fa, pa); else *pa = ta;
    if (fb) matrix3x4_apply_point(&tb, fb, pb); else *pb = tb;
}

int curvedface_nearest_slot_end(const zcurvedface* cf, int skip, const zcoord3* p, zcoord3* end3d,
                                zcoord_tag* end_flat, int* at_end)
{
    int found = -1;
    float best = 1e10f;
    for (int s = 0; cf && cf->slots && s <= 2 && s <= cf->nslots; s++) {
        const zfold* f = cf->slots[s];
        if (s == skip || !f) continue;
        zcoord3 e[2];
        fold_end_points_3d(cf, f, false, &e[0], &e[1]);
        zcoord_tag flat[2];
        // Taken with the same flag as the 3D ends, so that k names the same end in both arrays.
        fold_end_points_flat(f, false, &flat[0], &flat[1]);
        for (int k = 0; k < 2; k++) {
            const float d = vec3_distance(p, &e[k]);
            // The strict comparison lets the earlier slot and the first end win a tie. All outputs
            // are written together, so they belong to one end.
            if (d < best) {
                best = d;
                found = s;
                *end3d = e[k];
                *end_flat = flat[k];
                *at_end = k;
            }
        }
    }
    return found;
}
