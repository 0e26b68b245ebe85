// Placing curved faces: slots and slot frames of the folds around a curved
// face, grown strip by strip from a reference strip through the strip
// transforms, loops of folds closed by turning the slot frames about the
// crease ends, then the remaining folds fitted; the design-level passes.

#include "kernel/fold3d/curved_place.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/curved_entries.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_mapping.h"
#include "kernel/fold3d/curved_slots.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/strip_transforms.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/path_area.h"

namespace {

// Loops of folds are closed at the first of these flat gap tolerances that
// every joint meets.
constexpr float close_tolerances[3] = {1.0f, 4.0f, 7.0f};
constexpr int close_sweeps = 15;
// A joint whose lever turns less than this does not move the chain.
constexpr float lever_min = 0.2f;

bool edge4(const zfold* f) { return f && f->edge_kind == 4; }

// The strip of largest positive area, first without strips beside edge-kind-4
// folds, then with them; strip 0 when none has a positive area.
int reference_strip(const zcurvedface* cf)
{
    // On the first attempt a strip of area 100 beside an edge-kind-4 fold loses to one of area 50
    // that has none. The second attempt only runs when the first found no positive area.
    for (int attempt = 0; attempt < 2; attempt++) {
        int best = -1;
        double area = 0;
        for (int s = 0; s < cf->nstrips; s++) {
            const zcurvedstrip& st = cf->strips[s];
            if (attempt == 0 && (edge4(st.fold1) || edge4(st.fold2))) continue;
            const double a = path_signed_area(st.items);
            // The strict comparison drops clockwise and empty strips, whose area is not above 0,
            // and lets the earlier strip win a tie.
            if (a > area) {
                area = a;
                best = s;
            }
        }
        if (best >= 0) return best;
    }
    return 0;
}

// An edge-kind-4 fold counts as placed even without a slot, so growing can start from it but never
// tries to place it.
bool holds_slot(const zcurvedface* cf, const zfold* f) { return edge4(f) || curvedface_fold_slot(cf, f) >= 0; }

// One fold of the loop being closed: its slot and its 3D crease ends.
struct zchainfold {
    // The ends are copies in face space, start and end already swapped for a reversed entry. They
    // must be turned together with the slot's frame or the two drift apart.
    int slot;
    zcoord3 start;
    zcoord3 end;
};

float dist3(const zcoord3& a, const zcoord3& b) { return vec3_distance(&a, &b); }

// Turns chain folds k.. by m: their slot frames and stored ends.
void chain_turn(zcurvedface* cf, std::vector<zchainfold>& chain, size_t k, const ztransform3d& m)
{
    // Everything from k to the chain's end moves as one rigid piece, so the joints after k keep
    // their gaps while the part before k stays put.
    for (size_t i = k; i < chain.size(); i++) {
        ztransform3d& fr = cf->slot_frames[chain[i].slot];
        ztransform3d turned;
        // The product applies its left factor first, so m acts in face space after the fold's own
        // frame. Swapping the factors would turn the fold about the wrong place.
        matrix3x4_multiply(&fr, &m, &turned);
        fr = turned;
        zcoord3 p;
        matrix3x4_apply_point(&chain[i].start, &m, &p);
        chain[i].start = p;
        matrix3x4_apply_point(&chain[i].end, &m, &p);
        chain[i].end = p;
    }
}

// The start of the loop: the entry after the joint of largest 3D gap at the
// first tolerance whose flat gaps all stay within it; -1 when none does.
int loop_start(const zcurvedface* cf, const zfacefoldentry* e, int n)
{
    for (const float tol : close_tolerances) {
        bool ok = true;
        int start = -1;
        // Starting below zero lets a joint with no gap at all be chosen, so a loop that passes a
        // tolerance returns a valid index.
        float widest = -1;
        for (int i = 0; i < n && ok; i++) {
            const int j = (i + 1) % n;
            zcoord_tag fs, fe, gs, ge;
            fold_end_points_flat(e[i].fold, e[i].reversed != 0, &fs, &fe);
            fold_end_points_flat(e[j].fold, e[j].reversed != 0, &gs, &ge);
            // The flat gap only decides whether the folds form a loop. With flat gaps of 0.3, 0.2
            // and 5, tolerances 1 and 4 fail and 7 passes.
            if (std::hypot(fe.x - gs.x, fe.y - gs.y) > tol) {
                ok = false;
                break;
            }
            zcoord3 a0, a1, b0, b1;
            fold_end_points_3d(cf, e[i].fold, e[i].reversed != 0, &a0, &a1);
            fold_end_points_3d(cf, e[j].fold, e[j].reversed != 0, &b0, &b1);
            const float gap = dist3(a1, b0);
            if (gap > widest) {
                widest = gap;
                // The chain begins after the widest joint, which leaves that gap between the
                // chain's last end and its first start, where the sweeps work it off.
                start = j;
            }
        }
        if (ok) return start;
    }
    return -1;
}

// Closes a loop of four or more slot folds (entries in outline order).
void loop_close(zdoc_tag* doc, zfolddesign* design, zface* face, const zfacefoldentry* e, int n, int start)
{
    zcurvedface* cf = face->curved;
    std::vector<zchainfold> chain;
    std::vector<const zfacefoldentry*> order;
    for (int i = 0; i < n; i++) {
        // Indexes wrap round, so with n = 4 and start = 3 the chain runs through entries 3, 0, 1,
        // 2. Entry `start` becomes chain fold 0, which is never turned and anchors the rest.
        const zfacefoldentry& en = e[(start + i) % n];
        const int slot = curvedface_fold_slot(cf, en.fold);
        if (slot < 0) {
            foldmodel_error_set(doc, design, face);
            return;
        }
        zchainfold c{slot, {}, {}};
        fold_end_points_3d(cf, en.fold, en.reversed != 0, &c.start, &c.end);
        // An existing non-zero mark is kept; only an unmarked fold gets 2.
        if (!en.fold->changed) en.fold->changed = 2;
        chain.push_back(c);
        order.push_back(&en);
    }
    // Flat distances between the starts and between the ends of the opposite folds 0 and 2. They
    // serve as the measure for the 3D distances in each sweep.
    float sigma_s = 0, sigma_e = 0;
    if (n == 4) {
        zcoord_tag s0, e0, s2, e2;
        fold_end_points_flat(order[0]->fold, order[0]->reversed != 0, &s0, &e0);
        fold_end_points_flat(order[2]->fold, order[2]->reversed != 0, &s2, &e2);
        sigma_s = std::hypot(s2.x - s0.x, s2.y - s0.y);
        sigma_e = std::hypot(e2.x - e0.x, e2.y - e0.y);
    }
    const size_t last = chain.size() - 1;
    for (int sweep = 0; sweep < close_sweeps; sweep++) {
        float tau = 0;
        zcoord3 a4{0, 0, 0};
        if (n == 4) {
            const float ds = dist3(chain[2].start, chain[0].start), de = dist3(chain[2].end, chain[0].end);
            // Half the relative mismatch between the stretch at the starts and at the ends. With
            // both flat distances 10, ds = 10.2 and de = 10 give tau = 0.01 radians. A zero
            // distance leaves tau at 0, which makes the extra spin no turn.
            if (sigma_s > 0 && sigma_e > 0 && de > 0) tau = ((ds / sigma_s) / (de / sigma_e) - 1) * 0.5f;
            zcoord3 us, ue;
            vec3_unit_between(&chain[0].start, &chain[2].start, &us);
            vec3_unit_between(&chain[0].end, &chain[2].end, &ue);
            vec3_cross_unit(&us, &ue, &a4);
        }
        // S, the gap direction g and its length L stay fixed for the sweep, while the chain's
        // starts move under the turns made in it.
        const zcoord3 S = chain[0].start;
        zcoord3 g;
        const float L = vec3_unit_between(&S, &chain[last].end, &g);
        // Returns the sine of the angle between the gap and the line from joint k to S, and that
        // line's length in d. A joint in line with the gap gives about 0, since turning there
        // cannot close it.
        auto lever = [&](size_t k, zcoord3* axis, float* d) {
            zcoord3 u;
            *d = vec3_unit_between(&chain[k].start, &S, &u);
            zcoord3 c;
            vec3_cross(&u, &g, &c);
            const float w = std::sqrt(vec3_dot(&c, &c));
            if (axis) vec3_cross_unit(&u, &g, axis);
            return w;
        };
        float v = 0;
        for (size_t k = 1; k < chain.size(); k++) {
            float d = 0;
            const float w = lever(k, nullptr, &d);
            if (w > lever_min) v += w * d;
        }
        // Ends the sweeps once the gap is closed, or when no joint has enough leverage; the latter
        // also keeps v out of the division below.
        if (v < 0.005f || L < 0.005f) break;
        for (size_t k = 1; k < chain.size(); k++) {
            zcoord3 axis;
            float d = 0;
            // The lever is taken again here because turns at earlier joints in this sweep have
            // moved this joint's start.
            const float w = lever(k, &axis, &d);
            if (w <= lever_min) continue;
            const zcoord3 pk = chain[k].start;
            ztransform3d turn;
            // An angle of pi means no turn, so the joint turns by w * L / v. For two joints with w
            // = 1, d = 10 and 30 and a gap of 0.4, v is 40 and each turns 0.01, moving the end by
            // about 0.1 + 0.3 = 0.4.
            matrix3x4_hinge_rotation_at(&axis, geom_pi - w * L / v, &pk, &turn);
            if (n == 4) {
                // The spin alternates in sign along the chain: +tau at joints 1 and 3, -tau at
                // joint 2.
                const float t = k == 2 ? -tau : tau;
                ztransform3d spin, both;
                matrix3x4_hinge_rotation_at(&a4, geom_pi + t, &pk, &spin);
                matrix3x4_multiply(&turn, &spin, &both);
                turn = both;
            }
            // The turn is centred on fold k's own start, so that point stays where it is and the
            // gap to fold k - 1 does not change.
            chain_turn(cf, chain, k, turn);
        }
    }
}

void place_faces(zdoc_tag* doc, zfolddesign* design, bool only_marked)
{
    // Pass 0 takes the faces with a gusset group, pass 1 the rest. The groups must already be
    // marked, as this loop only reads them.
    for (int pass = 0; pass < 2; pass++)
        for (zface* f = design->faces; f; f = f->next) {
            if (foldmodel_failed(doc)) return;
            if (!f->curved || (only_marked && !f->rebuild)) continue;
            if ((f->curved->gusset_group != nullptr) != (pass == 0)) continue;
            face_curved_place(doc, design, f);
            if (foldmodel_failed(doc)) return;
            // In a full rebuild the caller aligns the base face after all faces are placed and
            // updated; here it has to follow the placing at once.
            if (only_marked && f == design->base_face) curved_base_face_align(design, f);
        }
}

}  // namespace

int curvedface_slot_count(const zcurvedface* cf)
{
    int n = 0;
    // nslots is the last slot index, not a count, hence the inclusive bound. Slots inside the
    // range may be empty.
    for (int i = 0; cf && cf->slots && i <= cf->nslots; i++)
        if (cf->slots[i]) n++;
    return n;
}

int curvedface_slot_append(zcurvedface* cf, zfold* fold, const ztransform3d* frame)
{
    int at = -1;
    // An empty slot is reused before the arrays grow, so after a face is cleared its folds fill
    // the slots again from 0.
    for (int i = 0; cf->slots && i <= cf->nslots; i++)
        if (!cf->slots[i]) {
            at = i;
            break;
        }
    if (at < 0) {
        // Room for one more entry: a last index of 2 means three entries, so room is 4 and the new
        // index 3. Without arrays the first slot is index 0.
        const int room = cf->slots ? cf->nslots + 2 : 1;
        zfold** slots = static_cast<zfold**>(std::realloc(cf->slots, sizeof(zfold*) * static_cast<size_t>(room)));
        if (!slots) return -1;
        // Stored before the second allocation because realloc may have released the old block. If
        // the frames then fail to grow, nslots still has its old value and both arrays cover it.
        cf->slots = slots;
        ztransform3d* frames =
            static_cast<ztransform3d*>(std::realloc(cf->slot_frames, sizeof(ztransform3d) * static_cast<size_t>(room)));
        if (!frames) return -1;
        cf->slot_frames = frames;
        at = room - 1;
        cf->nslots = room - 1;
    }
    cf->slots[at] = fold;
    if (frame)
        cf->slot_frames[at] = *frame;
    else
        matrix3x4_identity(&cf->slot_frames[at]);
    return at;
}

void folddesign_gusset_faces_mark(zfolddesign* design)
{
    // All marks are cleared first, so a face that has left its gusset keeps no old group.
    for (zface* f = design->faces; f; f = f->next)
        if (f->curved) f->curved->gusset_group = nullptr;
    for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
        if (g->kind != 5 || g->nfolds < 3 || !g->folds[1] || !g->folds[2]) continue;
        const zfold* a = g->folds[1];
        const zfold* b = g->folds[2];
        zface* shared = nullptr;
        // The null test stops two folds that both lack a face from matching on null. If the folds
        // share both faces, face1 of the first is taken.
        if (a->face1 && (a->face1 == b->face1 || a->face1 == b->face2))
            shared = a->face1;
        else if (a->face2 && (a->face2 == b->face1 || a->face2 == b->face2))
            shared = a->face2;
        if (shared && shared->curved) shared->curved->gusset_group = g;
    }
}

void face_curved_place(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf || cf->nstrips < 1 || foldmodel_failed(doc)) return;
    // The arrays are kept and only emptied, so the reference strip's folds land in slots 0 and 1.
    for (int i = 0; cf->slots && i <= cf->nslots; i++) {
        cf->slots[i] = nullptr;
        matrix3x4_identity(&cf->slot_frames[i]);
    }
    const int ref = reference_strip(cf);
    const zcurvedstrip& rs = cf->strips[ref];
    if (!rs.fold1) return;
    // The first reference fold gets the identity, which makes its crease data the face's own
    // space; every later frame is expressed relative to it.
    curvedface_slot_append(cf, rs.fold1, nullptr);
    bool glued = false;
    if (rs.fold2) {
        if (face->kind == 4) {
            curvedface_slot_append(cf, rs.fold2, nullptr);
            return;
        }
        ztransform3d t;
        matrix3x4_identity(&t);
        // When the mechanism solves the pair, the second fold keeps the identity as well, and the
        // flag is handed on to the completion of the remaining slots.
        if (mechanism_solve_for_folds(doc, design, rs.fold1, rs.fold2)) {
            glued = true;
        } else if (!strip_hinge_transform(doc, design, rs.fold1, face, rs.fold2, &t)) {
            return;
        }
        curvedface_slot_append(cf, rs.fold2, &t);
    }
    // Grow across the strips that join a placed fold to one not placed yet.
    for (;;) {
        int grow = -1;
        for (int s = 0; s < cf->nstrips && grow < 0; s++) {
            const zcurvedstrip& st = cf->strips[s];
            // Exactly one of the two folds must be placed. Each round gives the other one a slot,
            // so the number of candidates shrinks until none is left.
            if (st.fold1 && st.fold2 && holds_slot(cf, st.fold1) != holds_slot(cf, st.fold2)) grow = s;
        }
        if (grow < 0) break;
        const zcurvedstrip& st = cf->strips[grow];
        zfold* u = holds_slot(cf, st.fold1) ? st.fold1 : st.fold2;
        zfold* t = u == st.fold1 ? st.fold2 : st.fold1;
        const int us = curvedface_fold_slot(cf, u);
        ztransform3d T;
        if (!strip_hinge_transform(doc, design, u, face, t, &T)) return;
        // An edge-kind-4 fold holds no slot of its own: its strip starts
        // from the face's own frame.
        ztransform3d frame = T;
        // T brings fold t beside u in u's crease space, then u's slot frame carries both into face
        // space.
        if (us >= 0) matrix3x4_multiply(&T, &cf->slot_frames[us], &frame);
        curvedface_slot_append(cf, t, &frame);
    }
    if (curvedface_slot_count(cf) > 2) {
        // False ends the placing before the remaining folds are fitted. A true result can still
        // follow a recorded failure, so that is tested separately.
        if (!curvedface_loop_close(doc, design, face)) return;
        if (foldmodel_failed(doc)) return;
    }
    face_slots_complete(doc, design, face, glued);
}

bool curvedface_loop_close(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    const int n = cf ? curvedface_slot_count(cf) : 0;
    if (n < 3) return true;
    std::vector<zfacefoldentry> e(static_cast<size_t>(n));
    int k = 0;
    for (int i = 0; i <= cf->nslots && k < n; i++) {
        zfold* f = cf->slots[i];
        if (!f) continue;
        e[k] = zfacefoldentry{};
        e[k].fold = f;
        // The main fold of a collinear set on this face is entered with its merged line in place
        // of its own line item.
        e[k].line = f->fold_kind == 1 && f->common_face == face && f->merged_line ? f->merged_line : f->line_item;
        k++;
    }
    face_fold_entries_build(face, e.data(), n);
    const int start = loop_start(cf, e.data(), n);
    if (n == 3) {
        curvedface_close3(design, face);
        return false;
    }
    if (start < 0) return false;
    loop_close(doc, design, face, e.data(), n, start);
    return true;
}

void curvedface_close3(zfolddesign* design, zface* face)
{
    (void)design;
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf || curvedface_slot_count(cf) != 3 || cf->nslots < 2) return;
    for (int s = 0; s < 3; s++)
        if (cf->slots[s] && !cf->slots[s]->changed) cf->slots[s]->changed = 2;
    // Slots are handled in the order 2, 0, 1. Each is turned first, and its partner then takes up
    // what is left.
    for (int a = 0; a < 3; a++) {
        const int b = (a + 2) % 3;
        zfold* fb = cf->slots[b];
        if (!fb) continue;
        zcoord3 ends[2];
        fold_end_points_3d(cf, fb, false, &ends[0], &ends[1]);
        zcoord3 near3[2];
        zcoord_tag near_flat[2];
        int near_end[2] = {0, 0};
        int near_slot[2] = {-1, -1};
        for (int k = 0; k < 2; k++)
            near_slot[k] = curvedface_nearest_slot_end(cf, b, &ends[k], &near3[k], &near_flat[k], &near_end[k]);
        if (near_slot[0] < 0 || near_slot[1] < 0) continue;
        const float d0 = dist3(ends[0], near3[0]), d1 = dist3(ends[1], near3[1]);
        // The end that fits its neighbour better becomes the hinge and the other end is moved;
        // equal distances choose end 1.
        const int pivot_end = d0 < d1 ? 0 : 1;
        const int free_end = 1 - pivot_end;
        const zcoord3 pivot = ends[pivot_end];
        const int partner = near_slot[free_end];
        zfold* fp = cf->slots[partner];
        const bool partner_end = near_end[free_end] != 0;
        zcoord3 cb, cp;
        curvedface_tangent_corner(cf, fb, fp, free_end != 0, partner_end, &cb, &cp);
        zcoord3 pe[2];
        fold_end_points_3d(cf, fp, false, &pe[0], &pe[1]);
        for (int rep = 0; rep < 2; rep++) {
            const float A = dist3(cp, pivot), D = dist3(cp, cb);
            if (A > 0) {
                zcoord3 u, v, axis;
                vec3_between(&cb, &cp, &u);
                vec3_between(&pivot, &cp, &v);
                vec3_cross_unit(&u, &v, &axis);
                ztransform3d turn, moved;
                // Arc over radius gives the angle: corners 0.5 apart at 10 from the pivot turn the
                // fold by 0.05 radians. This is a small-angle step, which is why the pair is
                // worked twice.
                matrix3x4_hinge_rotation_at(&axis, geom_pi - D / A, &pivot, &turn);
                matrix3x4_multiply(&cf->slot_frames[b], &turn, &moved);
                matrix3x4_orthonormalize(&moved);
                cf->slot_frames[b] = moved;
                // The corner is moved along with its frame, because the partner's step below
                // measures against its new place.
                zcoord3 c2;
                matrix3x4_apply_point(&cb, &turn, &c2);
                cb = c2;
            }
            // The partner turns about its far end, the end not matched.
            const zcoord3 far = pe[partner_end ? 0 : 1];
            const float A2 = dist3(cb, far), D2 = dist3(cb, cp);
            // Skips the partner when the corners already meet or its radius is too small to divide
            // by.
            if (A2 < 0.005f || D2 < 0.005f) continue;
            zcoord3 u, v, axis;
            vec3_between(&cp, &cb, &u);
            vec3_between(&far, &cb, &v);
            vec3_cross_unit(&u, &v, &axis);
            ztransform3d turn, moved;
            matrix3x4_hinge_rotation_at(&axis, geom_pi - D2 / A2, &far, &turn);
            matrix3x4_multiply(&cf->slot_frames[partner], &turn, &moved);
            cf->slot_frames[partner] = moved;
            zcoord3 c2;
            matrix3x4_apply_point(&cp, &turn, &c2);
            cp = c2;
        }
    }
}

void folddesign_curved_faces_place(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    place_faces(doc, design, true);
}

void folddesign_curved_faces_rebuild(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    // Marking comes before placing, which takes the gusset faces first by these marks.
    folddesign_gusset_faces_mark(design);
    // Mechanisms placed for earlier angles are solved again when a face
    // between two of their folds is placed.
    if (mechanism_hooks.mechanisms_reset) mechanism_hooks.mechanisms_reset(design);
    place_faces(doc, design, false);
    if (foldmodel_failed(doc)) return;
    folddesign_update_curved_faces(doc, design);
    // Preparing maps points through the slot frames, so it has to wait until the faces are placed
    // and updated.
    folddesign_curved_faces_prepare(design);
    if (design->base_face && design->base_face->curved) curved_base_face_align(design, design->base_face);
}

void folddesign_curved_faces_prepare(zfolddesign* design)
{
    for (zface* f = design ? design->faces : nullptr; f; f = f->next)
        if (f->curved) curved_face_prepare(design, f, nullptr);
}

void curved_base_face_frame(zfolddesign* design, zface* face, ztransform3d* out)
{
    zcurvedface* cf = face->curved;
    matrix3x4_identity(out);
    if (!cf) return;
    // The reference normal is cleared so that the preparation sets it from the present frames
    // instead of the previous one.
    cf->ref_normal = {0, 0, 0};
    zcoord3 tx{1, 0, 0};
    curved_face_prepare(design, face, &tx);
    const zcoord_tag in = cf->interior_point;
    zcoord3 P, N;
    curved_face_point(design, face, in.x, in.y, &P, &N);
    zcoord3 a, t2;
    vec3_cross_unit(&N, &tx, &a);
    // The two cross products leave the part of tx square to N, so the tangent stays in the
    // surface's tangent plane.
    vec3_cross_unit(&a, &N, &t2);
    const zcoord3 down{0, 0, -1}, ex{1, 0, 0};
    ztransform3d R1, R2, R;
    matrix3x4_rotation_between(&N, &down, &R1);
    zcoord3 rt;
    matrix3x4_apply_vector(&t2, &R1, &rt);
    // After R1 the tangent lies in the xy plane, so this second rotation is about z and leaves the
    // normal on -z.
    matrix3x4_rotation_between(&rt, &ex, &R2);
    matrix3x4_multiply(&R1, &R2, &R);
    zcoord3 rp;
    matrix3x4_apply_vector(&P, &R, &rp);
    // The shift takes the turned point to its flat place at height 0: for in = (5, 3) and rp = (4,
    // 1, 2) it is (1, 2, -2).
    R.T = {in.x - rp.x, in.y - rp.y, -rp.z};
    *out = R;
}

void curved_base_face_align(zfolddesign* design, zface* face)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf || !cf->slot_frames) return;
    ztransform3d M;
    curved_base_face_frame(design, face, &M);
    for (int i = 0; i <= cf->nslots; i++) {
        ztransform3d moved;
        // M is applied after each frame, so all slots move as one rigid body and the folds keep
        // their places relative to each other.
        matrix3x4_multiply(&cf->slot_frames[i], &M, &moved);
        cf->slot_frames[i] = moved;
    }
}
