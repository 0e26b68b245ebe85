// Completing the fold slots of a curved face: gusset main folds framed from
// their bent side creases, collinear members sharing their main fold's frame,
// other folds fitted to the crease ends of the placed folds they touch.

#include "kernel/fold3d/curved_slots.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_place.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/strip_transforms.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/segment.h"

namespace {

// Sizes the entries array in face_slots_complete and is passed on as max, so face_gusset_frames
// stops after eight gussets of one main fold and leaves further groups unread.
constexpr int max_gussets = 8;
// The neighbour of the only slot's crease end lies this far along its ruling.
constexpr float lone_slot_reach = 10.0f;
// Penalty on the crease end already matched by the other end of the fold.
constexpr float excluded_penalty = 1000.0f;

bool same_point(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) <= 0.005f && std::fabs(a.y - b.y) <= 0.005f;
}

float dist2(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A crease runs from the first vertex of path 0 to the last vertex of this path. With a single
// path both ends come from path 0; a third path is not considered here.
const zcurvedpath* last_path(const zcurvedfold* c) { return &c->path[c->path_count >= 2 ? 1 : 0]; }

// Checks the two paths whose outer vertices callers index as vertices[0] and vertices[count - 1]
// without testing again. A null fold or a fold without a record gives false.
bool has_crease(const zfold* f)
{
    const zcurvedfold* c = f ? f->mechanism : nullptr;
    return c && c->path[0].vertices && c->path[0].count > 0 && last_path(c)->vertices && last_path(c)->count > 0;
}

// The crease end nearest to p among the face's slot folds, with its
// neighbour, flat and through the slot frame; false when no slot offers one.
struct zendmatch {
    zcoord_tag end;
    zcoord_tag neighbour;
    zcoord3 end3;
    zcoord3 neighbour3;
};

// Keeps a running best over the slots. The flat points go into out as soon as a slot takes the
// lead, while their 3D partners stay in that slot's own coordinates until the loop ends. With
// excluded set, the same search finds the match for the fold's other end.
bool slot_end_match(const zface* face, const zcoord_tag& p, const zcoord_tag* excluded, zendmatch* out)
{
    const zcurvedface* cf = face->curved;
    *out = zendmatch{};
    float best = 1e10f;
    int best_slot = -1;
    zcoord3 e3{}, n3{};
    const bool lone = curvedface_slot_count(cf) == 1;
    // The bound is inclusive because strips_stage allocates nslots + 1 entries. Empty entries are
    // skipped, so slots need not be filled without gaps.
    for (int s = 0; cf->slots && s <= cf->nslots; s++) {
        const zfold* f = cf->slots[s];
        if (!f) continue;
        // The excluded end is made dear rather than skipped, so it can still win when nothing else
        // is offered. An excluded end at distance 0 counts as 1000 and loses to a free end 40
        // away.
        auto penalised = [&](const zcoord_tag& q) {
            return dist2(p, q) + (excluded && same_point(q, *excluded) ? excluded_penalty : 0.0f);
        };
        // A fold with a record but of kind 2 or 4, or with an empty crease, falls through both
        // branches and offers no end. The second branch is for folds that have no record at all.
        if (f->mechanism && f->fold_kind != 2 && f->fold_kind != 4 && has_crease(f)) {
            const zcurvedpath* p0 = &f->mechanism->path[0];
            const zcurvedpath* pl = last_path(f->mechanism);
            const zcurvedvertex* first = &p0->vertices[0];
            const zcurvedvertex* last = &pl->vertices[pl->count - 1];
            const float d1 = penalised(first->point), d2 = penalised(last->point);
            if (d1 >= best && d2 >= best) continue;
            const bool take_first = d1 < d2;
            const zcurvedvertex* v = take_first ? first : last;
            best = take_first ? d1 : d2;
            best_slot = s;
            out->end = v->point;
            e3 = v->position;
            // With one slot both matches come from the same fold. A neighbour taken along a
            // straight crease would lie on the line through both ends and leave slot_frame_fit
            // without a second axis, so it is taken ten units along the ruling on this face's
            // side.
            if (lone) {
                const bool side1 = f->mechanism->face1 == face;
                const zcoord_tag r = side1 ? v->ruling1 : v->ruling2;
                const zcoord3 r3 = side1 ? v->ruling1_3d : v->ruling2_3d;
                out->neighbour = {v->point.x + lone_slot_reach * r.x, v->point.y + lone_slot_reach * r.y};
                vec3_add_scaled(&v->position, &r3, lone_slot_reach, &n3);
            } else {
                // A path with a single vertex has no neighbour and uses the end itself. End and
                // neighbour then coincide, which face_slots_complete detects with same_point and
                // records as a failure.
                const zcurvedvertex* nb = nullptr;
                if (take_first)
                    nb = p0->count > 1 ? &p0->vertices[1] : v;
                else
                    nb = pl->count > 1 ? &pl->vertices[pl->count - 2] : v;
                out->neighbour = nb->point;
                n3 = nb->position;
            }
        } else if (!f->mechanism) {
            // A fold without a record is straight, so its own two ends serve as match and
            // neighbour. They get z = 0 here and reach their place in space through the slot
            // frame.
            const float d1 = penalised(f->end1), d2 = penalised(f->end2);
            if (d1 >= best && d2 >= best) continue;
            const bool take_first = d1 < d2;
            best = take_first ? d1 : d2;
            best_slot = s;
            out->end = take_first ? f->end1 : f->end2;
            out->neighbour = take_first ? f->end2 : f->end1;
            e3 = {out->end.x, out->end.y, 0};
            n3 = {out->neighbour.x, out->neighbour.y, 0};
        }
    }
    if (best_slot < 0) return false;
    // Only now is the winning slot certain, so its frame is applied once, to both points.
    matrix3x4_apply_point(&e3, &cf->slot_frames[best_slot], &out->end3);
    matrix3x4_apply_point(&n3, &cf->slot_frames[best_slot], &out->neighbour3);
    return true;
}

// The rigid frame taking the flat configuration of the two matched ends onto
// the 3D one.
void slot_frame_fit(const zendmatch& m1, const zendmatch& m2, ztransform3d* out)
{
    // Builds the flat axes: ex runs from end 1 to end 2 and ey from the foot of neighbour 1 on
    // that line to the neighbour. Ends (0,0) and (10,0) with neighbour (3,4) give t = 3, foot
    // (3,0), ey (0,1) and origin (5,0).
    zcoord_tag ex{m2.end.x - m1.end.x, m2.end.y - m1.end.y};
    const float exl = std::hypot(ex.x, ex.y);
    if (exl > 0) ex = {ex.x / exl, ex.y / exl};
    const float t = (m1.neighbour.x - m1.end.x) * ex.x + (m1.neighbour.y - m1.end.y) * ex.y;
    const zcoord_tag foot{m1.end.x + t * ex.x, m1.end.y + t * ex.y};
    zcoord_tag ey{m1.neighbour.x - foot.x, m1.neighbour.y - foot.y};
    const float eyl = std::hypot(ey.x, ey.y);
    ey = eyl < 0.005f ? zcoord_tag{0, 0} : zcoord_tag{ey.x / eyl, ey.y / eyl};
    zcoord3 fx{ex.x, ex.y, 0}, fy{ey.x, ey.y, 0}, fz;
    vec3_cross_unit(&fx, &fy, &fz);
    const zcoord3 o{(m1.end.x + m2.end.x) * 0.5f, (m1.end.y + m2.end.y) * 0.5f, 0};

    zcoord3 EX, Y1, Y2, EY, EZ;
    vec3_unit_between(&m1.end3, &m2.end3, &EX);
    // Leaves the part of b - end1 that stands across EX. Both neighbours can be measured from end
    // 1, since end 2 differs from it only along EX and that part is removed.
    auto across = [&](const zcoord3& b, zcoord3* y) {
        zcoord3 d;
        vec3_between(&m1.end3, &b, &d);
        const float k = vec3_dot(&d, &EX);
        *y = {d.x - k * EX.x, d.y - k * EX.y, d.z - k * EX.z};
        const float l = std::sqrt(vec3_dot(y, y));
        if (l >= 1e-6f) *y = {y->x / l, y->y / l, y->z / l};
    };
    across(m1.neighbour3, &Y1);
    across(m2.neighbour3, &Y2);
    // The two unit directions are summed, so when the placed folds are twisted against each other
    // the plane settles halfway between them.
    EY = {Y1.x + Y2.x, Y1.y + Y2.y, Y1.z + Y2.z};
    vec3_normalize(&EY);
    vec3_cross_unit(&EX, &EY, &EZ);
    // Midpoint goes to midpoint, which shares out a difference in length: ends 10 apart flat and
    // 10.2 apart in space each miss by 0.1.
    const zcoord3 O{(m1.end3.x + m2.end3.x) * 0.5f, (m1.end3.y + m2.end3.y) * 0.5f,
                    (m1.end3.z + m2.end3.z) * 0.5f};
    // Rotation = [EX EY EZ] [ex ey ez]^T: column j is the image of axis j.
    const zcoord3 F[3] = {fx, fy, fz};
    const zcoord3 G[3] = {EX, EY, EZ};
    // Indexing from the address of x relies on zcoord3 holding x, y and z as consecutive floats.
    float r[3][3] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r[i][j] += (&G[k].x)[i] * (&F[k].x)[j];
    out->X = {r[0][0], r[1][0], r[2][0]};
    out->Y = {r[0][1], r[1][1], r[2][1]};
    out->Z = {r[0][2], r[1][2], r[2][2]};
    zcoord3 ro;
    // The translation comes last because it needs the finished rotation: o lands at its rotated
    // position plus T, which is O.
    matrix3x4_apply_vector(&o, out, &ro);
    out->T = {O.x - ro.x, O.y - ro.y, O.z - ro.z};
}

}  // namespace

// Scans at most three paths. The strict comparison keeps the first of equally near vertices, so a
// joint stored in two paths is reported from the earlier one. The index is left unwritten when no
// vertex is found.
zcurvedvertex* curvedfold_nearest_crease_vertex(const zfold* fold, const zcoord_tag* p, int* index)
{
    zcurvedfold* c = fold ? fold->mechanism : nullptr;
    zcurvedvertex* best = nullptr;
    float bd = 1e10f;
    for (int i = 0; c && i < c->path_count && i < 3; i++) {
        zcurvedpath& path = c->path[i];
        for (int k = 0; path.vertices && k < path.count; k++) {
            const float d = dist2(path.vertices[k].point, *p);
            if (d < bd) {
                bd = d;
                best = &path.vertices[k];
                if (index) *index = k;
            }
        }
    }
    return best;
}

// Gives both segments a frame of their own and goes through the inverse of the first into the
// second; matrix3x4_multiply takes the transform applied first as its first argument. Nothing is
// scaled, so p1 lands on the ray from r0 through r1. The turn about the segment is arbitrary, and
// gusset_main_frame settles it afterwards.
void matrix3x4_segment_align(const zcoord3* p0, const zcoord3* p1, const zcoord3* r0, const zcoord3* r1,
                             ztransform3d* out)
{
    auto frame = [](const zcoord3* a, const zcoord3* b, ztransform3d* m) {
        zcoord3 d, n;
        vec3_unit_between(a, b, &d);
        const zcoord3 ex{1, 0, 0}, ey{0, 1, 0};
        // The x axis gives no usable normal for a direction within about 6 degrees of it. For d =
        // (1,0,0) the first product vanishes and the y axis gives (0,0,-1).
        if (vec3_cross_unit(&ex, &d, &n) < 0.1f) vec3_cross_unit(&ey, &d, &n);
        const zcoord_tag origin{0, 0}, dir{1, 0};
        matrix3x4_from_point_match(&origin, &dir, a, &d, &n, m);
    };
    ztransform3d A, B, Ai, R;
    frame(p0, p1, &A);
    frame(r0, r1, &B);
    matrix3x4_invert_rigid(&A, &Ai);
    matrix3x4_multiply(&Ai, &B, &R);
    zcoord3 rp;
    matrix3x4_apply_vector(p0, &R, &rp);
    R.T = {r0->x - rp.x, r0->y - rp.y, r0->z - rp.z};
    *out = R;
}

void gusset_side_direction(zdoc_tag* doc, zfolddesign* design, zfold* side, zfold* main, const zcurvedvertex* v,
                           bool side1, zcoord3* out)
{
    *out = side1 ? v->ruling1_3d : v->ruling2_3d;
    // Looks for the face the side fold shares with the main fold. When face1 is not shared, face2
    // is taken without a further test.
    zface* F = side->face1 && (side->face1 == main->face1 || side->face1 == main->face2) ? side->face1 : side->face2;
    const zcurvedface* cf = F ? F->curved : nullptr;
    zfold* c = nullptr;
    for (int s = 0; cf && s < cf->nstrips && !c; s++) {
        const zcurvedstrip& st = cf->strips[s];
        if (st.fold1 == side && st.fold2) c = st.fold2;
        else if (st.fold2 == side && st.fold1) c = st.fold1;
    }
    // The ruling has already been written to out, so this and the next early return leave it as
    // the answer when there is no opposite crease to aim at.
    if (!c || !has_crease(c)) return;
    ztransform3d T;
    if (!strip_hinge_transform(doc, design, side, F, c, &T)) return;
    zcoord3 Q, P;
    const zcurvedpath* pl = last_path(c->mechanism);
    matrix3x4_apply_point(&c->mechanism->path[0].vertices[0].position, &T, &Q);
    matrix3x4_apply_point(&pl->vertices[pl->count - 1].position, &T, &P);
    const zcoord3& X = v->position;
    // Measures how far q lies from the ruling line through v, up to a factor common to both calls.
    // It reads the ruling from out, so out must not be overwritten before both ends have been
    // compared.
    auto off = [&](const zcoord3& q) {
        zcoord3 d, c3;
        vec3_between(&X, &q, &d);
        vec3_cross(out, &d, &c3);
        return std::sqrt(vec3_dot(&c3, &c3));
    };
    zcoord3 dir;
    if (off(Q) < off(P))
        vec3_unit_between(&X, &Q, &dir);
    else
        vec3_unit_between(&X, &P, &dir);
    *out = dir;
}

// Works in two steps: S lays the main crease along the bent crease of the first side fold, then H
// turns it about that crease until its two boards spread like the boards of the side folds. All
// three folds must have crease vertices; face_gusset_frames checks this before the call.
void gusset_main_frame(zdoc_tag* doc, zfolddesign* design, zfoldgroup* group, const ztransform3d* t1,
                       const ztransform3d* t2, ztransform3d* out)
{
    zfold* M = group->folds[0];
    zfold* F1 = group->folds[1];
    zfold* F2 = group->folds[2];
    const zcurvedvertex* V2 = &F2->mechanism->path[0].vertices[0];
    const zcoord_tag C0 = V2->point;
    const zcurvedpath* l1 = last_path(F1->mechanism);
    const zcurvedvertex* f1last = &l1->vertices[l1->count - 1];
    const zcurvedvertex* f1first = &F1->mechanism->path[0].vertices[0];
    // Finds which end of the first side fold lies at the corner where the second one starts. If
    // the last vertex is not there the first is assumed to be, and C1 is the opposite end.
    const bool last_at_c0 = same_point(f1last->point, C0);
    const zcurvedvertex* V1 = last_at_c0 ? f1last : f1first;
    const zcoord_tag C1 = last_at_c0 ? f1first->point : f1last->point;

    int i0 = 0, i1 = 0;
    const zcurvedvertex* K0 = curvedfold_nearest_crease_vertex(M, &C0, &i0);
    const zcurvedvertex* K1 = curvedfold_nearest_crease_vertex(M, &C1, &i1);
    float d0 = 0, d1 = 0;
    zcoord_tag foot;
    chain_nearest_point(M->line_item, &C0, &foot, &d0);
    chain_nearest_point(M->line_item, &C1, &foot, &d1);
    zcoord3 Q0, Q1;
    // When both corners fall at nearly the same place on the main fold, the two nearest vertices
    // give no reliable direction. The corners are then projected on the fold's flat chord, and the
    // same distances are walked from A along its 3D chord.
    if (std::fabs(d0 - d1) < 1.5f || !K0 || !K1) {
        zcoord3 A, B, D;
        fold_end_points_3d(nullptr, M, false, &A, &B);
        vec3_unit_between(&A, &B, &D);
        zcoord_tag ms, me;
        fold_end_points_flat(M, false, &ms, &me);
        zgeomline_tag line{};
        seg_set_line(&line, &ms, &me);
        float e0 = 0, e1 = 0, o = 0;
        seg_project_point(&line, &C0, &foot, &e0, &o);
        seg_project_point(&line, &C1, &foot, &e1, &o);
        vec3_add_scaled(&A, &D, e0, &Q0);
        vec3_add_scaled(&A, &D, e1, &Q1);
    } else {
        Q0 = K0->position;
        Q1 = K1->position;
    }
    zcoord3 P0, P1, E;
    matrix3x4_apply_point(&V1->position, t1, &P0);
    const zcurvedvertex* n1 = curvedfold_nearest_crease_vertex(F1, &C1, nullptr);
    matrix3x4_apply_point(n1 ? &n1->position : &V1->position, t1, &P1);
    vec3_unit_between(&P0, &P1, &E);
    ztransform3d S;
    matrix3x4_segment_align(&Q0, &Q1, &P0, &P1, &S);

    auto on_faces = [](const zcurvedfold* a, const zcurvedfold* b) {
        return a->face1 && (a->face1 == b->face1 || a->face1 == b->face2);
    };
    zcoord3 W1, W2;
    gusset_side_direction(doc, design, F1, M, V1, on_faces(F1->mechanism, M->mechanism), &W1);
    gusset_side_direction(doc, design, F2, M, V2, on_faces(F2->mechanism, M->mechanism), &W2);
    // Each direction is still in its own side fold's crease coordinates, so each needs its own
    // slot frame before the two can be compared.
    zcoord3 w1, w2;
    matrix3x4_apply_vector(&W1, t1, &w1);
    matrix3x4_apply_vector(&W2, t2, &w2);
    // Decides which ruling of the main fold lies on a face of the first side fold, so that rA is
    // compared with w1 and rB with w2.
    const bool k_side1 = M->mechanism->face1 && (M->mechanism->face1 == F1->mechanism->face1 ||
                                                 M->mechanism->face1 == F1->mechanism->face2);
    const zcurvedvertex* K = K0 ? K0 : &M->mechanism->path[0].vertices[0];
    const zcoord3 rA0 = k_side1 ? K->ruling1_3d : K->ruling2_3d;
    const zcoord3 rB0 = k_side1 ? K->ruling2_3d : K->ruling1_3d;
    zcoord3 rA, rB;
    matrix3x4_apply_vector(&rA0, &S, &rA);
    matrix3x4_apply_vector(&rB0, &S, &rB);
    // Two cross products with E leave the unit part of v that stands across the crease, which is
    // all a turn about E can change.
    auto flatten = [&](const zcoord3& v) {
        zcoord3 a, b;
        vec3_cross_unit(&E, &v, &a);
        vec3_cross_unit(&a, &E, &b);
        return b;
    };
    const zcoord3 pA = flatten(rA), pB = flatten(rB), p1 = flatten(w1), p2 = flatten(w2);
    // Comparing differences fits both boards at once. If the first board needs a turn of 30
    // degrees and the second one of 50, from 0 to 30 and from 100 to 150, the differences lie 40
    // degrees apart.
    const zcoord3 dA{pA.x - pB.x, pA.y - pB.y, pA.z - pB.z}, d12{p1.x - p2.x, p1.y - p2.y, p1.z - p2.z};
    zcoord3 a, b, ab;
    vec3_cross_unit(&E, &dA, &a);
    vec3_cross_unit(&E, &d12, &b);
    vec3_cross(&a, &b, &ab);
    // The sine is taken along E and the cosine from the dot product, so atan2 gives the angle with
    // its sign over the full circle.
    const float phi = static_cast<float>(std::atan2(vec3_dot(&ab, &E), vec3_dot(&a, &b)));
    ztransform3d H;
    matrix3x4_hinge_rotation_at(&E, phi + geom_pi, &P0, &H);
    matrix3x4_multiply(&S, &H, out);
}

int face_gusset_frames(zdoc_tag* doc, zfolddesign* design, zface* face, zfold* u, zgussetentry* out, int max)
{
    zcurvedface* cf = face->curved;
    int n = 0;
    for (zfoldgroup* g = design->fold_groups; g && n < max; g = g->next) {
        if (g->kind != 5 || g->nfolds < 3 || g->folds[0] != u) continue;
        zfold* f1 = g->folds[1];
        zfold* f2 = g->folds[2];
        if (!f1 || !f2) continue;
        zfold* side = nullptr;
        int side_slot = -1;
        // The slots are searched first, and without stopping, so the last slot holding either side
        // fold counts. Only when there is none are the design's folds searched.
        for (int s = 0; cf->slots && s <= cf->nslots; s++)
            if (cf->slots[s] && (cf->slots[s] == f1 || cf->slots[s] == f2)) {
                side = cf->slots[s];
                side_slot = s;
            }
        if (!side)
            for (zfold* f = design->folds; f; f = f->next)
                if ((f->face1 == face || f->face2 == face) && (f == f1 || f == f2)) side = f;
        if (!side) continue;
        zface* G = nullptr;
        if (f1->face1 && (f1->face1 == f2->face1 || f1->face1 == f2->face2))
            G = f1->face1;
        else if (f1->face2 && (f1->face2 == f2->face1 || f1->face2 == f2->face2))
            G = f1->face2;
        if (!G) continue;
        // A gusset of a straight fold, or whose gusset face is not placed as
        // a curved face, has no bent creases to take a frame from.
        const zcurvedface* gc = G->curved;
        if (!has_crease(u) || !has_crease(f1) || !has_crease(f2) || !gc || !gc->slots || gc->nslots < 1 ||
            !gc->slots[0] || !gc->slots[1])
            continue;
        // The slot is added after all the tests above, so a gusset that is passed over leaves no
        // slot behind.
        if (side_slot < 0) side_slot = curvedface_slot_append(cf, side, nullptr);
        if (side_slot < 0) continue;
        // The frames must be handed over in the order of the group's folds, not of the slots. Slot
        // 0 alone decides which is which.
        const bool first_is_1 = gc->slots[0] == f1;
        const ztransform3d* t1 = &gc->slot_frames[first_is_1 ? 0 : 1];
        const ztransform3d* t2 = &gc->slot_frames[first_is_1 ? 1 : 0];
        zgussetentry& e = out[n++];
        e.group = g;
        e.side_slot = side_slot;
        e.gusset_face = G;
        e.side_fold = side;
        e.fold1 = f1;
        e.fold2 = f2;
        gusset_main_frame(doc, design, g, t1, t2, &e.main_frame);
    }
    return n;
}

int face_slots_complete(zdoc_tag* doc, zfolddesign* design, zface* face, bool glued)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf) return 0;
    bool all_curved_free = true;
    for (int s = 0; cf->slots && s <= cf->nslots; s++)
        if (cf->slots[s] && cf->slots[s]->edge_kind == 2) all_curved_free = false;

    std::vector<zfold*> kept;
    // Gusset main folds are placed first and the rest is kept for a second round, so that the
    // fitted folds can also lean on the ends of the folds placed here.
    for (zfold* u = design->folds; u; u = u->next) {
        if ((u->face1 != face && u->face2 != face) || curvedface_fold_slot(cf, u) >= 0) continue;
        zgussetentry entries[max_gussets];
        const int k = face_gusset_frames(doc, design, face, u, entries, max_gussets);
        if (k < 1) {
            kept.push_back(u);
            continue;
        }
        ztransform3d U;
        // The first gusset decides where the main fold lies: its frame on the gusset face,
        // followed by the frame of the side fold's slot.
        matrix3x4_multiply(&entries[0].main_frame, &cf->slot_frames[entries[0].side_slot], &U);
        curvedface_slot_append(cf, u, &U);
        for (int i = 1; i < k; i++) {
            // Further gussets must agree with that place, so their side slots are set to the
            // inverse main frame followed by U. Going through main_frame and then this slot gives
            // U again.
            ztransform3d inv;
            matrix3x4_invert_rigid(&entries[i].main_frame, &inv);
            matrix3x4_multiply(&inv, &U, &cf->slot_frames[entries[i].side_slot]);
        }
    }
    for (zfold* f : kept) {
        // The slot test is repeated because placing a later gusset may have given a slot to a side
        // fold that was already kept.
        if (f->fold_kind == 4 || curvedface_fold_slot(cf, f) >= 0) continue;
        if (curvedface_slot_count(cf) == 0) break;
        ztransform3d frame;
        matrix3x4_identity(&frame);
        zfold* main = f->fold_kind == 2 ? fold_nearest_main(design, f) : nullptr;
        const int ms = main ? curvedface_fold_slot(cf, main) : -1;
        if (glued) {
            // identity
        } else if (ms >= 0) {
            frame = cf->slot_frames[ms];
        } else {
            zendmatch m1, m2;
            const bool ok1 = slot_end_match(face, f->end1, nullptr, &m1);
            // Passing the first match as excluded steers the second end away from the same crease
            // end, which would leave no axis between the two.
            const bool ok2 = slot_end_match(face, f->end2, &m1.end, &m2);
            // A match whose neighbour coincides with it has no direction to fit. The failure is
            // recorded, and the slots appended so far stay.
            if (!ok1 || !ok2 || same_point(m1.end, m1.neighbour) || same_point(m2.end, m2.neighbour)) {
                foldmodel_error_set(doc, design, face);
                return 0;
            }
            slot_frame_fit(m1, m2, &frame);
            if (curvedface_slot_count(cf) > 1 && f->fold_kind == 0 && !all_curved_free) {
                // The axis is made unit whenever it is longer than 1e-7, not
                // only from 1e-6 on: a shorter axis left as it is would give
                // a turn that is no rotation and a frame that is not rigid.
                zcoord3 axis{f->end2.x - f->end1.x, f->end2.y - f->end1.y, 0};
                vec3_normalize(&axis);
                const zcoord3 at{f->end1.x, f->end1.y, 0};
                ztransform3d h, turned;
                matrix3x4_hinge_rotation_at(&axis, 0.0f, &at, &h);
                // The turn is about the fold's own line in flat coordinates, so it goes before the
                // fitted frame.
                matrix3x4_multiply(&h, &frame, &turned);
                frame = turned;
            }
        }
        // The new slot takes part in the matching at once, so the order of the design's fold list
        // decides which folds a later one can lean on.
        curvedface_slot_append(cf, f, &frame);
    }
    // Counts every kept fold, including those the loop skipped or did not reach.
    return static_cast<int>(kept.size());
}
