// Linkages of fold loops. The bars are laid out from the first bar without a
// glue area: each later bar's design is placed in the common frame through
// the glue transforms met on the way round, and each panel's width is taken
// across the mean direction of its two folds. The senses come from the
// directions of the panels' outlines, or through glue areas from the sides
// the hinge points and the glued faces lie on.

#include "kernel/fold3d/fold_linkage.h"

#include <cmath>
#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

ztransform_tag xform_identity()
{
    // Value initialisation zeroes b, c, tx and ty, so only the diagonal has to be set.
    ztransform_tag t{};
    t.a = 1.0f;
    t.d = 1.0f;
    return t;
}

zcoord_tag xform_point(const ztransform_tag& t, zcoord_tag p)
{
    return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
}

// Leaves out tx and ty: a direction turns with the frame but must not shift with it.
zcoord_tag xform_vec(const ztransform_tag& t, zcoord_tag v)
{
    return {t.a * v.x + t.b * v.y, t.c * v.x + t.d * v.y};
}

// first, then second: out(p) = second(first(p)).
ztransform_tag xform_then(const ztransform_tag& first, const ztransform_tag& second)
{
    // The first translation passes through the second's linear part before the second's own is
    // added, so the order matters: a shift by (1, 0) followed by a quarter turn (a 0, b -1, c 1, d
    // 0) gives tx 0 and ty 1.
    ztransform_tag o;
    o.a = second.a * first.a + second.b * first.c;
    o.b = second.a * first.b + second.b * first.d;
    o.c = second.c * first.a + second.d * first.c;
    o.d = second.c * first.b + second.d * first.d;
    o.tx = second.a * first.tx + second.b * first.ty + second.tx;
    o.ty = second.c * first.tx + second.d * first.ty + second.ty;
    return o;
}

// A null fold or face gives false, so a bar without a face also falls to its substitute fold when
// there is one.
bool fold_has_face(const zfold* f, const zface* face)
{
    return f && face && (f->face1 == face || f->face2 == face);
}

// The interior angle of a bar from its fold's angle, or back: each sense is
// its own inverse.
float sense_convert(float x, int sense)
{
    // For sense 3 an angle of 0.5 becomes pi - 0.5, and the same step gives 0.5 again. Sense 0
    // leaves the angle as it is.
    switch (sense) {
    case 1: return angle_norm_pi(-static_cast<double>(x));
    case 2: return angle_norm_pi(static_cast<double>(x) + geom_pi_d);
    case 3: return angle_norm_pi(geom_pi_d - x);
    default: return x;
    }
}

// The senses of a loop through glue areas, from the side flags of the hinge
// points (a) and of the glue areas (b).
void glue_senses(zfoldlinkage* linkage, const bool* side_a, const bool* side_b, const zgluearea* last_glue)
{
    // For a glued bar, c tells whether the side flag changes between it and the next bar. d is a
    // running parity that flips where the glue side flag disagrees with c, so it depends on
    // walking the bars in index order.
    const int n = linkage->n;
    zfoldbar* bars = linkage->bars;
    int c[foldgroup_max_folds] = {};
    int d[foldgroup_max_folds] = {};
    int parity = 0;
    for (int j = 0; j < n; j++) {
        if (bars[j].glue) {
            c[j] = side_a[j] != side_a[(j + 1) % n] ? 1 : 0;
            if (static_cast<int>(side_b[j]) != c[j]) parity ^= 1;
        }
        d[j] = parity;
    }
    // A glued bar takes the parity of a neighbour on its own design, the next bar before the
    // previous one.
    for (int j = 0; j < n; j++) {
        if (!bars[j].glue) continue;
        const int next = (j + 1) % n, prev = (j + n - 1) % n;
        if (bars[next].design == bars[j].design)
            d[j] = d[next];
        else if (bars[prev].design == bars[j].design)
            d[j] = d[prev];
    }
    // The parities are only relative until here. With a partner, they are inverted if the last
    // unglued bar on the partner's design has the parity of the partner's side; without one, if
    // more than two are set.
    bool invert = false;
    if (last_glue->partner) {
        const zfolddesign* pd = last_glue->partner->design;
        const int s = last_glue->partner->side == 1 ? 1 : 0;
        int free_bar = -1;
        for (int j = 0; j < n; j++)
            if (!bars[j].glue && bars[j].design == pd) free_bar = j;
        invert = free_bar >= 0 && d[free_bar] == s;
    } else {
        int set = 0;
        for (int j = 0; j < n; j++) set += d[j];
        invert = set > 2;
    }
    // c is the high bit and the parity the low one: c 1 and d 0 with inversion give 3. Bars
    // without glue have c 0, so they only get sense 0 or 1.
    for (int j = 0; j < n; j++) bars[j].sense = static_cast<int16_t>(2 * c[j] + (invert ? 1 - d[j] : d[j]));
}

// The start direction of the outline item nearest to the point.
zcoord_tag outline_direction_near(const zface* face, zcoord_tag p)
{
    // Without a face or a nearest item the result is the zero vector, whose dot products are 0 and
    // so count as not negative in the sign tests of foldlinkage_four_senses.
    float fraction = 0;
    zcoord_tag foot{};
    const zitem* it = face ? itemlist_nearest_item(face->outline, &p, &fraction, &foot) : nullptr;
    if (!it) return {0, 0};
    const float a = item_start_dir_angle(it);
    return {std::cos(a), std::sin(a)};
}

}  // namespace

bool folddesign_work_holds(const zfolddesign* design, const zfold* fold)
{
    for (const zfold* f = design ? design->fold_work : nullptr; f; f = f->work_next)
        if (f == fold) return true;
    return false;
}

zfolddesign* glue_area_glued_design(const zgluearea* area)
{
    // The partner's design takes precedence; partner_design serves only areas without a partner.
    if (!area) return nullptr;
    return area->partner ? area->partner->design : area->partner_design;
}

int folddesigns_glued(zfolddesign** designs, int count, bool with_state2, int limit)
{
    // count grows inside the loop, so designs added here are searched in turn: with A glued to B
    // and B to C, starting from A alone collects all three.
    for (int i = 0; i < count; i++)
        for (const zgluearea* g = designs[i] ? designs[i]->glue_areas : nullptr; g; g = g->next) {
            if (g->state <= 0 || (g->state == 2 && !with_state2)) continue;
            zfolddesign* other = glue_area_glued_design(g);
            if (!other || other == designs[i]) continue;
            bool listed = false;
            // The check against the whole list ends the search when designs are glued in a ring.
            // Once limit is reached, further designs are left out without notice.
            for (int k = 0; k < count && !listed; k++) listed = designs[k] == other;
            if (!listed && count < limit) designs[count++] = other;
        }
    return count;
}

int folddesign_glued_set(zfolddesign* design, zfolddesign** out, bool with_state2)
{
    // out must have room for folddesign_glued_max entries; the design itself comes first.
    if (!design) return 0;
    out[0] = design;
    return folddesigns_glued(out, 1, with_state2, folddesign_glued_max);
}

void foldsteps_assign_designs(zfolddesign* design, int n, zfoldstep* const* steps)
{
    zfolddesign* set[folddesign_glued_max];
    const int count = folddesign_glued_set(design, set, false);
    for (int i = 0; i < n; i++) {
        if (!steps[i]) continue;
        zfolddesign* holder = nullptr;
        // The search does not stop at a match, so the last design in the set holding the fold
        // wins. A fold in no work list sets the step's design to null, replacing any earlier
        // value.
        for (int k = 0; k < count; k++)
            if (folddesign_work_holds(set[k], steps[i]->fold)) holder = set[k];
        steps[i]->design = holder;
    }
}

zgluearea* glue_area_by_fold(const zfolddesign* design, const zfold* fold)
{
    // Both sides of each state 1 area are tested, so the result may be a partner that belongs to
    // another design. The last match wins.
    zgluearea* found = nullptr;
    for (zgluearea* g = design ? design->glue_areas : nullptr; g; g = g->next) {
        if (g->state != 1) continue;
        if (g->attached && g->hinge == fold) found = g;
        if (g->partner && g->partner->attached && g->partner->hinge == fold) found = g->partner;
    }
    return found;
}

// Fails on a null entry, n out of range, a slot without a step or fold, or a loop in which no bar
// is free of glue. In that last case the linkage is already partly filled, so callers must not use
// it after false.
bool foldlinkage_build(const zfoldgroupentry* entry, zface* const* faces, int n, int start, zfoldlinkage* linkage,
                       int mode, zgluearea** glue)
{
    (void)mode;
    if (glue) *glue = nullptr;
    if (!entry || n < 1 || n > foldgroup_max_folds) return false;
    *linkage = zfoldlinkage{};
    linkage->n = n;
    // Indexed by slot like faces, not by bar: the two differ by start.
    zfold* substitute[foldgroup_max_folds] = {};
    zgluearea* last_glue = nullptr;
    for (int i = 0; i < n; i++) {
        const zfoldstep* s = entry->slots[i];
        if (!s || !s->fold) return false;
        if (s->glue) {
            // The fold derived on the partner's design for the flap's hinge,
            // or the one derived for the partner's.
            substitute[i] = s->glue->glue_fold ? s->glue->glue_fold
                                               : (s->glue->partner ? s->glue->partner->glue_fold : nullptr);
            last_glue = s->glue;
        }
    }
    if (glue) *glue = last_glue;
    const zface* partner_face = last_glue && last_glue->partner ? last_glue->partner->face : nullptr;
    for (int e = 0; e < n; e++) {
        // Bar e comes from slot g, turned by start: with n 4 and start 3, bar 0 takes slot 3 and
        // bar 1 slot 0.
        const int g = (e + start) % n;
        const int h = (g + 1) % n;
        const zfoldstep* s = entry->slots[g];
        zfoldbar& bar = linkage->bars[e];
        zfold* f = s->fold;
        bar.fold = f;
        zface* face = faces ? faces[g] : (entry->group && g < foldgroup_max_faces ? entry->group->faces[g] : nullptr);
        // When the face is the flap's own glue face, the partner's face replaces it, so the bar
        // refers to the panel the flap is glued to.
        if (s->glue && s->glue->face == face && s->glue->partner) face = s->glue->partner->face;
        bar.face = face;
        // The side fold should border the bar's face. Across a glue area the step's own fold may
        // not, and then the fold derived on the other design stands in; next_fold below follows
        // the same rule.
        bar.side_fold = (!fold_has_face(f, face) && substitute[g]) ? substitute[g] : f;
        zfold* nf = entry->slots[h]->fold;
        bar.next_fold = (!fold_has_face(nf, face) && substitute[h]) ? substitute[h] : nf;
        bar.design = s->design;
        bar.glue = s->glue;
        bar.state = s->state;
        bar.group = fold_group_find(s->design, f);
        bar.hinge_point = f->mid;
        // A grouped fold hinges about the mean of its members' mid points; mids at x 2 and 4 give
        // 3.
        if (bar.group && bar.group->nfolds > 0) {
            zcoord_tag sum{0, 0};
            for (int k = 0; k < bar.group->nfolds; k++) {
                sum.x += bar.group->folds[k]->mid.x;
                sum.y += bar.group->folds[k]->mid.y;
            }
            bar.hinge_point = {sum.x / bar.group->nfolds, sum.y / bar.group->nfolds};
        }
        // Only grouped folds of a kind other than 5 have their target converted. The sense is
        // applied at the end, once it is known.
        bar.angle = bar.group && bar.group->kind != 5 ? fold_angle_double(s->target) : s->target;
    }
    int m = -1;
    for (int i = 0; i < n && i < 9; i++)
        if (!linkage->bars[i].glue) {
            m = i;
            break;
        }
    if (m < 0) return false;
    zfoldbar& ref = linkage->bars[m];
    ref.sense = 0;
    ref.dir = vec_unit({ref.fold->end2.x - ref.fold->end1.x, ref.fold->end2.y - ref.fold->end1.y});
    ref.plane = xform_identity();
    // Perpendicular to the reference fold; its sign is provisional until the first step of the
    // walk below.
    zcoord_tag normal{ref.dir.y, -ref.dir.x};
    bool one_design = true;
    for (int i = 0; i < n; i++)
        if (linkage->bars[i].design != ref.design) one_design = false;
    ztransform_tag t = xform_identity();
    bool side_a[foldgroup_max_folds] = {};   // the hinge point lies behind the normal
    bool side_b[foldgroup_max_folds] = {};   // the glue area and its partner share a side
    zcoord_tag prev_point = ref.hinge_point;
    zcoord_tag prev_dir = ref.dir;
    // The walk runs n steps from the reference bar, so the last one comes back to it. That step
    // supplies the width of the last panel and the closing placement.
    for (int f = 1; f <= n; f++) {
        const int pos = (m + f) % n;
        const int prev = (m + f - 1) % n;
        zfoldbar& bar = linkage->bars[pos];
        // Kept because a bar at a glue area may lie on the near side of the joint, where its own
        // transform must not yet apply.
        const ztransform_tag before = t;
        if (bar.glue && bar.glue->state == 1) {
            // If all bars share one design, the design cannot tell the two sides of the joint
            // apart, so the face decides instead.
            const bool use_partner = one_design ? bar.face == partner_face : bar.glue->design == ref.design;
            const ztransform_tag& x =
                use_partner && bar.glue->partner ? bar.glue->partner->to_partner : bar.glue->to_partner;
            t = xform_then(t, x);
            side_b[pos] = bar.glue->partner && bar.glue->side == bar.glue->partner->side;
        }
        const bool placed_new = one_design ? bar.face != partner_face : bar.design != ref.design;
        const ztransform_tag placing = placed_new ? t : before;
        const zcoord_tag p = xform_point(placing, bar.hinge_point);
        const zcoord_tag v{p.x - prev_point.x, p.y - prev_point.y};
        // Measured from the previous hinge point, not from the reference bar. The first step turns
        // the normal towards the second bar; later flags then tell whether a step runs back
        // against it.
        const float s = v.x * normal.x + v.y * normal.y;
        if (f == 1 && s < 0)
            normal = {-normal.x, -normal.y};
        else if (f > 1)
            side_a[pos] = s < 0;
        zcoord_tag d = xform_vec(placing, bar.fold->dir);
        // Fold directions have no fixed sign. Aligning this one with the previous keeps the sum
        // below from cancelling out.
        if (prev_dir.x * d.x + prev_dir.y * d.y < 0) d = {-d.x, -d.y};
        const zcoord_tag u = vec_unit({d.x + prev_dir.x, d.y + prev_dir.y});
        // The cross product with the mean unit direction gives the distance across the panel: v
        // (3, 4) and u (1, 0) give 4. It belongs to the previous bar, where the panel starts.
        linkage->bars[prev].length = std::fabs(v.x * u.y - v.y * u.x);
        // The closing step writes to the extra entry bars[n], so the reference bar keeps its
        // identity plane and the two can be compared. The array therefore needs n + 1 entries.
        zfoldbar& target = f == n ? linkage->bars[n] : bar;
        target.plane = placing;
        target.dir = d;
        prev_point = p;
        prev_dir = d;
    }
    if (!last_glue) {
        // Loops without glue and with another number of folds keep the senses they have, so their
        // angles are not adjusted by this step.
        if (n == 4) foldlinkage_four_senses(linkage->bars);
    } else {
        glue_senses(linkage, side_a, side_b, last_glue);
    }
    for (int i = 0; i < n; i++) {
        zfoldbar& bar = linkage->bars[i];
        bar.angle = sense_convert(bar.angle, bar.sense);
    }
    return true;
}

void foldlinkage_four_senses(zfoldbar* bars)
{
    // b is the offset from a fold pair to the bar holding the face between them: if folds 3 and 0
    // share the face of bar 0, b is (0 - 3 + 4) % 4 = 1. The last pair with a match decides.
    int b = 0;
    for (int c = 0; c < 4; c++) {
        const zfold* f = bars[c].fold;
        const zfold* g = bars[(c + 1) % 4].fold;
        const zface* shared = nullptr;
        for (const zface* x : {f->face1, f->face2})
            if (x && (x == g->face1 || x == g->face2)) shared = x;
        if (!shared) continue;
        int a = -1;
        for (int k = 3; k >= 0; k--)
            if (bars[k].face == shared) a = k;
        if (a >= 0) b = (a - c + 4) % 4;
    }
    const zcoord_tag d0 = bars[0].fold->dir;
    bool flag[4];
    for (int i = 0; i < 4; i++) {
        const zface* face = bars[(i + b) % 4].face;
        const zcoord_tag u = outline_direction_near(face, bars[i].fold->mid);
        const zcoord_tag v = outline_direction_near(face, bars[(i + 1) % 4].fold->mid);
        const float du = u.x * d0.x + u.y * d0.y, dv = v.x * d0.x + v.y * d0.y;
        // Set when the outline runs the same way at both folds of the panel, judged against the
        // direction of fold 0.
        flag[i] = (du < 0) == (dv < 0);
    }
    // e is the bar that gets sense 0. Flag 3 without flag 0 gives 3 whatever flag 2 is. With only
    // flags 0 and 1 set, e is 1: bars 1, 2 and 3 get senses 0, 3 and 1, and bar 0 gets 3 because
    // flag 3 is clear.
    int e;
    if (flag[2]) {
        e = flag[3] && !flag[0] ? 3 : (flag[3] && flag[0] ? 0 : 2);
    } else {
        e = flag[1] ? 1 : 0;
        if (flag[3] && !flag[0]) e = 3;
    }
    bars[e].sense = 0;
    bars[(e + 1) % 4].sense = 3;
    bars[(e + 2) % 4].sense = 1;
    bars[(e + 3) % 4].sense = flag[(e + 2) % 4] ? 2 : 3;
}

bool foldlinkage_from_folds(zfolddesign* design, zfold* const* folds, zface* const* faces, int n,
                            zfoldlinkage* linkage)
{
    if (!design || n < 1 || n > foldgroup_max_folds) return false;
    // The steps live on the stack, which works because the build copies their fields into the bars
    // and keeps no pointer to a step. No target angle is set on them, and entry has no group, so
    // the faces must come from the caller.
    zfoldstep steps[foldgroup_max_folds] = {};
    zfoldgroupentry entry{};
    for (int i = 0; i < n; i++) {
        steps[i].fold = folds[i];
        steps[i].glue = glue_area_by_fold(design, folds[i]);
        steps[i].design = steps[i].glue && steps[i].glue->design ? steps[i].glue->design : design;
        entry.slots[i] = &steps[i];
    }
    foldsteps_assign_designs(design, n, entry.slots);
    return foldlinkage_build(&entry, faces, n, 0, linkage, 2, nullptr);
}

zfolddesign** folddesigns_distinct_sources(zfolddesign* const* designs, int n, int* count)
{
    *count = 0;
    // The caller owns the array and releases it with free. At least one entry is requested, so an
    // empty input still gives a valid array and null means the allocation failed.
    zfolddesign** out = static_cast<zfolddesign**>(std::malloc(sizeof(zfolddesign*) * (n > 0 ? n : 1)));
    if (!out) return nullptr;
    for (int i = 0; i < n; i++) {
        // A null design counts as a null source, so the result can hold one null entry, which is
        // included in the count.
        zfolddesign* src = designs[i] ? designs[i]->source_design : nullptr;
        bool listed = false;
        for (int k = 0; k < *count && !listed; k++) listed = out[k] == src;
        if (!listed) out[(*count)++] = src;
    }
    return out;
}
