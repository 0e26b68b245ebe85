// Tubes of four panels solved as four-bar linkages. The corner angles come
// from the law of cosines on the panel widths; a tube glued shut is closed by
// a damped Newton walk on two hinges, measuring in 3D how far the glue area's
// reference point is from its partner's. The folds' own angles are put back
// afterwards: the plan's targets are the only result.

#include "kernel/fold3d/fold_loop_solve.h"

#include <cmath>

#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/point.h"
#include "kernel/model/item_tree.h"

namespace {

// The least magnitude fourbar_keep_curved_open leaves on the bar it picks.
constexpr float quarter_pi = geom_pi / 4.0f;
constexpr float closed_residual = 0.005f;   // a glued loop counts as closed below this
constexpr float close_limit = 0.5f;         // the best residual a solved loop may keep
// The limit holds per pass: two passes and the final placement make at most 31 calls of
// fourbar_apply in one closing.
constexpr int close_iterations = 15;

// Widths that cannot form a triangle push the cosine outside -1..1, where std::acos would give
// NaN. Sides 10 and 10 against 30 give (100 + 100 - 900) / 200 = -3.5, which becomes pi, a corner
// laid flat.
float acos_clamped(double x)
{
    if (x >= 1.0) return 0.0f;
    if (x <= -1.0) return geom_pi;
    return static_cast<float>(std::acos(x));
}

// A bar's interior angle as its fold's angle (the senses are involutions).
float angle_through_sense(float x, int sense)
{
    // Each sense undoes itself, so one function converts both ways: with sense 3 an angle of 2
    // becomes pi - 2, and pi - 2 becomes 2 again. Sense 0 passes x on without normalizing it.
    switch (sense) {
    case 1: return angle_norm_pi(-static_cast<double>(x));
    case 2: return angle_norm_pi(static_cast<double>(x) + geom_pi_d);
    case 3: return angle_norm_pi(geom_pi_d - x);
    default: return x;
    }
}

// The angles of one fold that foldgroup_solve_tube sets aside while trial angles are written to
// it.
struct saved_angles {
    float bend, f, s;
};

// Maps the fold's two ends (and its mid point, or their middle for a bar of
// a group) into 3D in the bar's design: the hinge axis u and a point K on it.
void bar_axis(const zfoldbar& bar, zcoord3* u, zcoord3* k)
{
    zfold* f = bar.fold;
    zcoord3 e1, e2, n;
    face_point_to_world(bar.design, f->face1, &f->end1, &e1, &n);
    face_point_to_world(bar.design, f->face1, &f->end2, &e2, &n);
    // The sign of u follows the order of the fold's ends, so axes of two bars may point opposite
    // ways; fourbar_close_glued flips them to agree before it uses them.
    vec3_unit_between(&e1, &e2, u);
    if (bar.group)
        vec3_lerp(&e1, &e2, 0.5f, k);
    else
        face_point_to_world(bar.design, f->face1, &f->mid, k, &n);
}

// For a hinge with axis u through k: the direction n in which turning it
// moves the point q, the radial unit w from the axis to q and the distance rho.
void hinge_motion(const zcoord3& q, const zcoord3& u, const zcoord3& k, zcoord3* n, zcoord3* w, float* rho)
{
    // With u = (0, 0, 1), k at the origin and q = (3, 0, 5), n is (0, -1, 0), w is (1, 0, 0) and
    // rho is 3: the part of r along the axis drops out, as turning cannot change it.
    zcoord3 r;
    vec3_between(&k, &q, &r);
    vec3_cross_unit(&r, &u, n);
    vec3_cross_unit(&u, n, w);
    *rho = vec3_dot(w, &r);
}

}  // namespace

// Bar 0's angle is the input, the other three are the result. The diagonal e, opposite corner 0,
// splits the loop into triangles l0, l3, e and l1, l2, e; corners 1 and 3 add one angle from each,
// and corner 2 lies opposite e in the second. Four widths of 12 with t0 = pi/2 give e = 16.97,
// four angles of pi/4 and so pi/2 at every corner.
void fourbar_solve(zfoldlinkage* linkage)
{
    zfoldbar* b = linkage->bars;
    const double l0 = b[0].length, l1 = b[1].length, l2 = b[2].length, l3 = b[3].length;
    const double t0 = b[0].angle;
    const double e = std::sqrt(std::pow(l0 * std::sin(t0), 2) + std::pow(l3 - l0 * std::cos(t0), 2));
    float t1, t2, t3;
    // With l0 equal to l3 and t0 near 0 the diagonal vanishes and the cosines would divide by it,
    // so the other corners take right angles.
    if (e < 0.01) {
        t1 = t2 = t3 = geom_pi / 2.0f;
    } else {
        const float a4 = acos_clamped((l2 * l2 + e * e - l1 * l1) / (2.0 * l2 * e));
        const float a3 = acos_clamped((l1 * l1 + e * e - l2 * l2) / (2.0 * l1 * e));
        const float a2 = acos_clamped((l3 * l3 + e * e - l0 * l0) / (2.0 * l3 * e));
        const float a1 = acos_clamped((l0 * l0 + e * e - l3 * l3) / (2.0 * l0 * e));
        t1 = a1 + a3;
        t3 = a2 + a4;
        t2 = geom_pi - a4 - a3;
    }
    // e is the same for t0 and -t0, so the corners come out for the positive side and are mirrored
    // here.
    if (t0 < 0) {
        t1 = -t1;
        t2 = -t2;
        t3 = -t3;
    }
    b[1].angle = t1;
    b[2].angle = t2;
    b[3].angle = t3;
}

// Of the bars whose fold has edge_kind 2, takes the one with the smallest angle; if that is under
// pi/4, it is opened to pi/4 on its own side (0 goes positive) and the loop is solved again from
// it.
void fourbar_keep_curved_open(zfoldlinkage* linkage)
{
    int pick = -1;
    float smallest = 0.0f;
    for (int i = 0; i < 4; i++) {
        const zfoldbar& bar = linkage->bars[i];
        if (!bar.fold || bar.fold->edge_kind != 2) continue;
        const float a = std::fabs(bar.angle);
        if (i == 0 && a >= 1000.0f) continue;
        if (pick < 0 || a < smallest) {
            pick = i;
            smallest = a;
        }
    }
    if (pick < 0 || smallest >= quarter_pi) return;
    zfoldlinkage turned{};
    turned.n = 4;
    // fourbar_solve works from bar 0, so the loop is turned until the picked bar stands there:
    // pick 2 gives the order 2, 3, 0, 1. Only the angles go back, by the same mapping.
    for (int j = 0; j < 4; j++) turned.bars[j] = linkage->bars[(pick + j) % 4];
    turned.bars[0].angle = turned.bars[0].angle < 0 ? -quarter_pi : quarter_pi;
    fourbar_solve(&turned);
    for (int j = 0; j < 4; j++) linkage->bars[(pick + j) % 4].angle = turned.bars[j].angle;
}

// Width here is the diagonal of the source design's section box, so 30 by 40 counts as 50. A
// design using its base transform, or without a source section, counts as 0. Starting from -1 with
// a strict comparison, the first entry wins ties, even when all are 0.
zfolddesign* folddesigns_widest(zfolddesign* const* designs, int n)
{
    if (n <= 0) return nullptr;
    if (n == 1) return designs[0];
    zfolddesign* best = nullptr;
    float widest = -1.0f;
    for (int i = 0; i < n; i++) {
        const zfolddesign* d = designs[i];
        float w = 0.0f;
        const zfolddesign* src = d ? d->source_design : nullptr;
        if (d && !d->use_base_transform && src && src->section) {
            const zsize_tag& box = src->section->extent;
            const float dx = box.xmax - box.xmin, dy = box.ymax - box.ymin;
            if (dx > 0) w = std::sqrt(dx * dx + dy * dy);
        }
        if (w > widest) {
            widest = w;
            best = designs[i];
        }
    }
    return best;
}

// Lists the distinct designs in slot order, then puts the widest first, since later steps take
// designs[0] as the reference. out must have room for n entries.
int foldgroup_designs_collect(const zfoldgroupentry* entry, int n, zfolddesign** out)
{
    int count = 0;
    for (int i = 0; i < n; i++) {
        zfolddesign* d = entry->slots[i] ? entry->slots[i]->design : nullptr;
        if (!d) continue;
        bool listed = false;
        for (int k = 0; k < count && !listed; k++) listed = out[k] == d;
        if (!listed) out[count++] = d;
    }
    if (count > 1) {
        zfolddesign* w = folddesigns_widest(out, count);
        int at = 0;
        while (at < count && out[at] != w) at++;
        // Shifting instead of swapping keeps the others in order: A, B, C with C widest becomes C,
        // A, B.
        for (; at > 0; at--) out[at] = out[at - 1];
        out[0] = w;
    }
    return count;
}

// The last glued bar k is the one to close, and the last glued bar before it supplies other.
// Returns -1 with all three null when no bar has glue; other and partner may be null even when k
// is found.
int fourbar_glue_roles(const zfoldlinkage* linkage, zfolddesign* const* designs, zgluearea** other,
                       zgluearea** glue, zgluearea** partner)
{
    int k = -1;
    for (int i = 0; i < 4; i++)
        if (linkage->bars[i].glue) k = i;
    *other = *glue = *partner = nullptr;
    if (k < 0) return -1;
    *glue = linkage->bars[k].glue;
    *partner = (*glue)->partner;
    for (int i = 0; i < k; i++)
        if (linkage->bars[i].glue) *other = linkage->bars[i].glue;
    // other is taken from the side lying in the reference design, which can leave it null when the
    // area has no partner.
    if (*other && designs && (*other)->design != designs[0]) *other = (*other)->partner;
    return k;
}

// The two hinges that close the gap are never bar 0, whose angle drives the loop, nor bar k, which
// is turned separately to bring the faces parallel.
void fourbar_adjusted_bars(int k, int* b, int* a)
{
    static const int pairs[4][2] = {{1, 3}, {2, 3}, {3, 1}, {1, 2}};
    const int i = k >= 0 && k < 4 ? k : 0;
    *b = pairs[i][0];
    *a = pairs[i][1];
}

// Writes the linkage's angles into the real folds and rebuilds the 3D placement. All folds are set
// before the refreshes, and other is placed after both designs, so that positions read afterwards
// belong to the new angles.
void fourbar_apply(zdoc_tag* doc, zfoldlinkage* linkage, zfolddesign* a, zfolddesign* b, zgluearea* other)
{
    for (int j = 0; j < 4; j++) {
        zfoldbar& bar = linkage->bars[j];
        const float x = angle_through_sense(bar.angle, bar.sense);
        if (bar.group) {
            group_set_angle(bar.group, x);
            for (int i = 0; i < bar.group->nfolds && i < foldgroup_max_folds; i++)
                if (bar.group->folds[i]) fold_mark_changed(bar.group->folds[i]);
        } else if (bar.fold) {
            bar.fold->bend_angle = x;
            bar.fold->changed = 1;
            fold_mark_changed(bar.fold);
            fold_group_sync_angle(bar.design, bar.fold);
        }
    }
    if (a) folddesign_refresh(doc, a);
    if (b && b != a) folddesign_refresh(doc, b);
    if (other) glue_area_place(doc, other);
}

// Returns 1 with the closing angles in the bars and applied to the folds, or 0 when a role is
// missing or the best residual stays at 0.5 or more. After a failed walk the bars and folds hold
// trial angles, so the caller must restore the folds.
int fourbar_close_glued(zdoc_tag* doc, zfoldlinkage* linkage, zfolddesign* const* designs, int ndesigns)
{
    (void)ndesigns;
    zgluearea *o, *g, *p;
    const int k = fourbar_glue_roles(linkage, designs, &o, &g, &p);
    if (k < 0 || !p || !g->face || !p->face || !g->design || !p->design) return 0;
    // The two glued faces' outline lists are threaded afresh from their
    // sections: a refresh of their designs may have rebuilt the sections.
    if (g->face->tree) section_item_list(g->face->tree, &g->face->outline);
    if (p->face->tree) section_item_list(p->face->tree, &p->face->outline);
    int ib, ia;
    fourbar_adjusted_bars(k, &ib, &ia);
    zfoldbar* bars = linkage->bars;
    const float s1 = g->side == 1 ? -1.0f : 1.0f;
    const float s2 = p->side == 1 ? -1.0f : 1.0f;
    // The points compared lie on the sheets' surfaces on their glued sides, half a caliper from
    // each face's own plane.
    const float h1 = s1 * g->design->caliper * 0.5f;
    const float h2 = s2 * p->design->caliper * 0.5f;
    float initial[4], saved[4];
    for (int j = 0; j < 4; j++) initial[j] = saved[j] = bars[j].angle;
    float best = 1e10f;
    // Whether a larger bar angle turns the hinge along or against its computed motion depends on
    // the layout, so the second pass repeats the walk from the same start with the steps negated,
    // unless the first has closed.
    for (int pass = 0; pass < 2; pass++) {
        for (int j = 0; j < 4; j++) bars[j].angle = initial[j];
        bool reversed = false;
        float phi0 = 0.0f, first_u = 0.0f, u = 1e10f;
        for (int it = 1; it <= close_iterations; it++) {
            fourbar_apply(doc, linkage, p->design, g->design, o);
            zcoord3 p1, p2, n1, n2, q1, q2;
            face_point_to_world(g->design, g->face, &g->interior_point, &p1, &n1);
            face_point_to_world(p->design, p->face, &p->interior_point, &p2, &n2);
            vec3_add_scaled(&p1, &n1, h1, &q1);
            vec3_add_scaled(&p2, &n2, h2, &q2);
            // When the glued sides face each other, s1 * n1 and s2 * n2 are opposite, so c is 1
            // and s is 0; phi below measures the turn still missing.
            const float c = -vec3_dot(&n1, &n2) * s1 * s2;
            zcoord3 m;
            const float s = -s1 * s2 * vec3_cross_unit(&n1, &n2, &m);
            zcoord3 gap;
            vec3_between(&q1, &q2, &gap);
            zcoord3 ub, kb, ua, ka;
            bar_axis(bars[ib], &ub, &kb);
            bar_axis(bars[ia], &ua, &ka);
            if (vec3_dot(&ua, &ub) < 0) vec3_negate(&ua);
            zcoord3 nb, wb, na, wa;
            float rb, ra;
            hinge_motion(q2, ub, kb, &nb, &wb, &rb);
            hinge_motion(q2, ua, ka, &na, &wa, &ra);
            // Hinge b cannot move q2 along wb, so hinge a must cover that part of the gap alone,
            // and b takes what remains along nb. With nb = (1, 0), wb = (0, 1), na = (0.6, 0.8)
            // and a gap of (2, 0.8), ar is 1 and a6 is 2 - 0.6 = 1.4. The residual u is the size
            // of these two moves, so a gap along the hinges does not count.
            const float naw = vec3_dot(&na, &wb);
            const float ar = std::fabs(naw) > 1e-7f ? vec3_dot(&wb, &gap) / naw : 0.0f;
            const float a6 = vec3_dot(&nb, &gap) - vec3_dot(&na, &nb) * ar;
            u = std::sqrt(a6 * a6 + ar * ar);
            float db = std::fabs(rb) > 1e-7f ? a6 / rb : 0.0f;
            float da = std::fabs(ra) > 1e-7f ? ar / ra : 0.0f;
            const float sum = std::fabs(db) + std::fabs(da);
            // Limits both turns together to 0.2 radians, then damps them, keeping their ratio: 0.3
            // and 0.1 are scaled by 0.4 to 0.12 and 0.04.
            const float scale = (sum > 0.2f ? 0.2f / sum : 1.0f) * 0.8f;
            db *= scale;
            da *= scale;
            float phi = 0.0f;
            if (std::fabs(s) > 1e-5f) {
                zcoord3 v, kk;
                bar_axis(bars[k], &v, &kk);
                if (vec3_dot(&v, &ub) < 0) vec3_negate(&v);
                const float vm = vec3_dot(&v, &m);
                // The twist is corrected only when its axis m lies roughly along bar k's hinge;
                // turning k could not remove a twist about another axis.
                if (std::fabs(vm) >= 0.7f) {
                    phi = std::atan2(vm >= 0 ? s : -s, c);
                    if (phi0 == 0.0f) phi0 = std::fabs(phi);
                }
            }
            const float sign = pass == 0 ? 1.0f : -1.0f;
            bars[ib].angle += sign * db;
            bars[ia].angle += sign * da;
            // A twist grown past twice its first value shows that bar k is turning the wrong way.
            // It restarts from its initial angle and goes the other way for the rest of the pass;
            // with phi0 = 0.1 the threshold is 0.22.
            if (it >= 5 && !reversed && std::fabs(phi) > 2.0f * phi0 + 0.02f) {
                bars[k].angle = initial[k];
                reversed = true;
            } else {
                bars[k].angle += 0.45f * (reversed ? -phi : phi);
            }
            if (it == 1) first_u = u;
            if (u < closed_residual) break;
            // Gives up the pass once the residual has grown by more than 5 over its first value.
            if (it >= 4 && u > first_u + 5.0f) break;
        }
        // Compares the last residual of each pass. It was measured before that turn's step, while
        // the saved angles include the step.
        if (u < best) {
            best = u;
            for (int j = 0; j < 4; j++) saved[j] = bars[j].angle;
        }
        if (u < closed_residual) break;
    }
    if (best >= close_limit) return 0;
    for (int j = 0; j < 4; j++) bars[j].angle = saved[j];
    // The folds may still hold another trial's angles, so the chosen ones are applied again.
    fourbar_apply(doc, linkage, p->design, g->design, o);
    return 1;
}

// Finds one target per slot in out, returning 1, or returns 0 and leaves out untouched. Mode 1
// starts bar 0 at a right angle and evens out two neighbouring corners when the widths allow it.
int foldgroup_solve_tube(zdoc_tag* doc, int kind, int mode, zfoldgroupentry* entry, float* out)
{
    zfoldgroup* group = entry ? entry->group : nullptr;
    if (!group || group->nfolds < 4) return 0;
    for (int i = 0; i < 4; i++)
        if (!entry->slots[i] || !entry->slots[i]->fold) return 0;
    saved_angles saved[4];
    for (int i = 0; i < 4; i++) {
        const zfold* f = group->folds[i];
        saved[i] = f ? saved_angles{f->bend_angle, f->angle_f, f->angle_s} : saved_angles{};
    }
    // Must run before the designs are collected, because it replaces the design of each slot.
    if (entry->slots[0]->design) foldsteps_assign_designs(entry->slots[0]->design, 4, entry->slots);
    zfolddesign* designs[4];
    const int ndesigns = foldgroup_designs_collect(entry, 4, designs);
    // The slot of highest rank becomes bar 0 and so keeps the driving angle; the first wins a tie.
    // States 0, 1, 2, 1 start at slot 2.
    int start = 0, best = 0;
    for (int i = 0; i < 4; i++) {
        const int state = entry->slots[i]->state;
        const int rank = state == 1 ? 1 : (state == 2 || state == 3 ? 2 : 0);
        if (rank > best) {
            best = rank;
            start = i;
        }
    }
    zfoldlinkage linkage;
    zgluearea* glue = nullptr;
    int result = 0;
    if (foldlinkage_build(entry, nullptr, 4, start, &linkage, kind, &glue)) {
        zfoldbar* b = linkage.bars;
        int m = -1;
        if (mode == 1) {
            b[0].angle = geom_pi / 2.0f;
            const float d13 = std::fabs(b[1].length - b[3].length);
            const float d02 = std::fabs(b[2].length - b[0].length);
            float sum, diff;
            // When two opposite widths are nearly equal the loop can stand as a symmetric
            // trapezoid, with equal corners at both ends of a parallel side: bars 0 and 1 if l1
            // matches l3, bars 0 and 3 if l0 matches l2. For widths 100, 60, 80, 60 and caliper
            // 0.5, m is 1 and the tolerance is 120 * 0.02 + 1 = 3.4.
            if (d02 > d13) {
                m = 1;
                sum = b[3].length + b[1].length;
                diff = d13;
            } else {
                m = 3;
                sum = b[0].length + b[2].length;
                diff = d02;
            }
            const float caliper = ndesigns > 0 ? designs[0]->caliper : 0.0f;
            if (diff > sum * 0.02f + 2.0f * caliper) m = -1;
        }
        fourbar_solve(&linkage);
        fourbar_keep_curved_open(&linkage);
        if (m >= 0) {
            // For those widths the right angle at bar 0 gives about 70.5 degrees at bar 1; their
            // mean, 80.2, is close to the symmetric 80.4.
            b[0].angle = b[m].angle = (b[m].angle + b[0].angle) * 0.5f;
            fourbar_solve(&linkage);
        }
        result = 1;
        if (glue) {
            result = fourbar_close_glued(doc, &linkage, designs, ndesigns);
            // Closing moves the two corners apart again, so averaging and closing alternate, at
            // most four times, ending after a round that began with them less than 0.01 apart. A
            // failed closing fails the whole solve.
            for (int attempt = 0; m >= 0 && result == 1 && attempt < 4; attempt++) {
                const float delta = b[0].angle - b[m].angle;
                b[0].angle = (b[0].angle + b[m].angle) * 0.5f;
                result = fourbar_close_glued(doc, &linkage, designs, ndesigns);
                if (std::fabs(delta) < 0.01f) break;
            }
        }
        if (result == 1)
            for (int j = 0; j < 4; j++) {
                float x = angle_through_sense(b[j].angle, b[j].sense);
                if (b[j].group) x = group_half_angle(b[j].group, x);
                // Bar j stands on slot (start + j) % 4: with start 2, bar 3 fills out[1]. The
                // linkage holds a kind-4 fold's doubled angle, hence the halving for grouped bars
                // above.
                out[(start + j) % 4] = x;
            }
    }
    // Runs whether or not the solve succeeded, as the closing walk has written trial angles into
    // the folds.
    for (int i = 0; i < 4; i++) {
        zfold* f = group->folds[i];
        if (!f) continue;
        f->bend_angle = saved[i].bend;
        f->angle_f = saved[i].f;
        f->angle_s = saved[i].s;
        fold_group_sync_angle(entry->slots[i]->design, f);
    }
    return result;
}
