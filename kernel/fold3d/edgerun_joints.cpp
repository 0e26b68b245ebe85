// Corners between consecutive edge runs: the bands either meet at one corner
// point (fold stretches meeting, or bands crossing beside a short cut
// stretch) or end on the cut stretch, whose pieces then are the joints.

#include "kernel/fold3d/edgerun_joints.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// A preset whose size does not exceed this counts as no preset in the reach and opposite-side
// tests below.
constexpr float preset_min = 1e-5f;

// Position of P measured along the chain from its start. Results are compared with each other and
// with itemlist_length, so both must use the same unit.
float along_chain(const zitem* chain, const zcoord_tag& p)
{
    float along = 0.0f;
    chain_point_dist(chain, &p, nullptr, &along);
    return along;
}

// P and Q are references that are read after the old list is freed, so they must not point into
// that list; the callers pass run fields and locals.
void set_line(zitem** holder, const zcoord_tag& p, const zcoord_tag& q)
{
    itemlist_free(holder);
    *holder = line_of_type(p, q, 14);
}

// Signed offset of P from the nearest item of the chain, left of its travel
// positive for arcs as for lines, whichever way an arc turns.
float signed_offset(const zitem* chain, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    const zitem* it = chain_nearest_point(chain, &p, &foot, &along);
    // With no line-kind item nearest, the offset is 0, which makes the corner build choose mode 3,
    // because 0 lies below 0.2 * v for a positive cut length v.
    if (!it || it->kind != TLINE)
        return 0.0f;
    float a = 0.0f;
    float off = 0.0f;
    seg_project_point_left(&item_as_line(it)->seg, &p, &foot, &a, &off);
    return off;
}

// LAST must be FIRST itself or follow it in the same list. The tail is unhooked so that the type
// change and the joining stop at LAST. Joining may merge items, so the tail is hooked to whatever
// item is last afterwards, and the old LAST pointer must not be used again.
void join_stretch(zitem* first, zitem* last)
{
    zitem* after = last->link;
    last->link = nullptr;
    itemlist_fill_type(first, 1);
    chain_join_tangent(first, geom_tol, false);
    chain_last(first)->link = after;
}

}  // namespace

bool chains_crossing_best(const zitem* a, const zitem* b, float fa, float fb, zcoord_tag* p)
{
    // A run that is its own successor passes the same band twice, and that must not count as a
    // crossing.
    if (a == b || !a)
        return false;
    const float len_a = itemlist_length(a);
    const float len_b = itemlist_length(b);
    float best = 1e10f;
    bool found = false;
    for (const zitem* ia = a; ia; ia = ia->link) {
        if (ia->kind != TLINE)
            continue;
        for (const zitem* ib = b; ib; ib = ib->link) {
            if (ib->kind != TLINE)
                continue;
            int16_t count = 0;
            zcoord_tag p1{};
            zcoord_tag p2{};
            seg_intersect(&item_as_line(ia)->seg, &item_as_line(ib)->seg, &count, &p1, &p2);
            if (count < 1)
                continue;
            const float da = along_chain(a, p1);
            const float db = along_chain(b, p1);
            // The score is the rest of A behind the crossing plus the part of B before it. With
            // both lengths 10, fractions 0.32 and 0.68, and a crossing at 9 on A and 2 on B, 9 >
            // 3.2 and 2 < 6.8 hold and the score is 1 + 2 = 3. On equal scores the first pair
            // found stays, and P is written only when a crossing qualifies.
            if (da > fa * len_a && db < fb * len_b && (len_a - da) + db < best) {
                best = (len_a - da) + db;
                *p = p1;
                found = true;
            }
        }
    }
    return found;
}

void outline_split_at_point(const zcoord_tag& point, zitem* outline)
{
    zcoord_tag foot{};
    float along = 0.0f;
    zitem* q = chain_nearest_point(outline, &point, &foot, &along);
    if (!q || q->kind != TLINE || !point_same(&point, &foot))
        return;
    const zcoord_tag s = item_start_point_val(q);
    // A point that already coincides with an end needs no split; splitting there would leave a
    // piece of almost no length.
    const zcoord_tag e = item_end_point_val(q);
    if (!point_same(&foot, &s) && !point_same(&foot, &e))
        item_split_at(q, &foot);
}

void outline_mark_cut_along(const zitem* chain, zitem** outline)
{
    if (!chain || !*outline)
        return;
    // Both ends are split first, so that whole outline items cover the stretch and the type change
    // does not spill over onto its neighbours.
    outline_split_at_point(chain_first_point(chain), *outline);
    outline_split_at_point(chain_last_point(chain), *outline);
    const float len = itemlist_length(chain);
    zcoord_tag a{};
    zcoord_tag b{};
    // The samples lie 0.1 inside the ends, because an end is a vertex shared by two outline items
    // and the nearest item would be ambiguous there. A chain of length 5 is sampled at 0.1 and
    // 4.9.
    chain_point_at(chain, 0.1f, &a);
    chain_point_at(chain, len - 0.1f, &b);
    zcoord_tag foot{};
    float along = 0.0f;
    zitem* p = chain_nearest_point(*outline, &a, &foot, &along);
    zitem* q = chain_nearest_point(*outline, &b, &foot, &along);
    if (!p || !q)
        return;
    std::vector<zitem*> v = itemlist_to_vector(*outline);
    size_t ip = 0;
    size_t iq = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == p)
            ip = i;
        if (v[i] == q)
            iq = i;
    }
    // With six items, ip = 4 and iq = 1, the else branch marks items 4 to 5 and 0 to 1, while 2
    // and 3 keep their type. The two parts share no item, so joining the first leaves the pointers
    // of the second valid.
    if (ip <= iq) {
        join_stretch(v[ip], v[iq]);
    } else {
        // The stretch runs over the list's end: both parts are marked and
        // joined on their own.
        join_stretch(v[ip], v.back());
        join_stretch(v.front(), v[iq]);
    }
}

void edgerun_join_next(float x, zedgerun* a, zedgerun* b, zitem** outline)
{
    a->fold_end = chain_last_point(a->fold_items);
    a->next_fold_start = chain_first_point(b->fold_items);
    // Without both bands only the two fold ends are recorded; joints, mode and cut flags keep
    // their former values.
    if (!a->band || !b->band)
        return;
    a->band_end = chain_last_point(a->band);
    a->next_band_start = chain_first_point(b->band);
    zcoord_tag p{};
    const bool crossing = chains_crossing_best(a->band_ext, b->band_ext, 0.32f, 0.68f, &p);
    // Mode 0 means no crossing of the bands, 1 a crossing without a cut stretch, 2 a corner at one
    // point, and 3 a crossing where the bands are still tested against the cut stretch.
    int mode = crossing ? 1 : 0;
    if (crossing) {
        const float v = itemlist_length(a->cut_items);
        if (v >= geom_tol) {
            mode = 2;
            const float d = signed_offset(a->cut_items, p);
            // With x = 10 and v = 5, an offset of 2 passes the three tests and stays mode 2; an
            // offset of 0.5 is below 0.1 * x = 1 and gives mode 3, as does a stretch of v = 25,
            // longer than 2 * x.
            if (v > 2 * x - geom_tol || 0.1f * x > d || d < 0.2f * v)
                mode = 3;
        }
    }
    const int decided = mode;

    // Edge-fold corner: a preset fold meets an edge fold; the stretch of the
    // edge fold beyond the band becomes part of the cut stretch.
    const bool preset_a = a->preset > 0.0f && b->fold_items && b->fold_items->type == 4;
    const bool preset_b = b->preset > 0.0f && a->fold_items && a->fold_items->type == 4;
    bool edge_corner = false;
    zcoord_tag p2{};
    zitem* piece = nullptr;
    if (preset_a) {
        if (chains_crossing_best(a->band_ext, b->fold_items, 0.32f, 0.68f, &p2)) {
            piece = b->fold_items;
            // The split leaves the part before P2 in the holder and returns the part behind it.
            // Here the head becomes the piece; in the other branch the returned tail does.
            b->fold_items = chain_split_at_point(&p2, &piece);
        }
    } else if (preset_b) {
        if (chains_crossing_best(a->fold_items, b->band_ext, 0.32f, 0.68f, &p2))
            piece = chain_split_at_point(&p2, &a->fold_items);
    }
    if (piece) {
        itemlist_fill_type(piece, 1);
        chain_join_tangent(piece, geom_tol, false);
        outline_mark_cut_along(piece, outline);
        // The piece joins the cut stretch where it lies in the outline: the
        // head of the next fold stretch after it, the tail of this run's
        // fold stretch before it, so the cut stretch stays one chain.
        if (preset_a) {
            itemlist_concat(piece, &a->cut_items);
        } else {
            itemlist_concat(a->cut_items, &piece);
            a->cut_items = piece;
        }
        // The cut stretch has grown by the piece, so the fold ends are read anew from it before
        // the joint lines are drawn.
        a->fold_end = chain_first_point(a->cut_items);
        a->next_fold_start = chain_last_point(a->cut_items);
        mode = 2;
        edge_corner = true;
        // Bands that do not cross meet at the edge fold's crossing.
        if (!crossing)
            p = p2;
    }
    const bool flag3 = !preset_a && !preset_b && std::fabs(a->preset) > preset_min &&
                       std::fabs(b->preset) > preset_min;

    bool bandcut = false;
    bool cutband = false;
    zcoord_tag q1{};
    zcoord_tag q2{};
    if (edge_corner || mode == 1 || mode == 2) {
        a->band_end = a->next_band_start = p;
        // Joint_end runs from fold to band and joint_next from band to fold; the profile cuts and
        // the vertex matching below depend on these directions.
        set_line(&a->joint_end, a->fold_end, p);
        set_line(&a->joint_next, p, a->next_fold_start);
    } else {
        // Reach limits how far beyond its own end a band may run to meet the cut stretch: for x =
        // 10 that is 7.5, or 20 when run a has a preset. A crossing before the band's end gives a
        // negative distance and passes.
        const float reach = std::fabs(a->preset) > preset_min ? 2 * x : 0.75f * x;
        bool late1 = false;
        bool early2 = false;
        if (chains_crossing_best(a->band_ext, a->cut_items, 0.32f, 0.97f, &q1)) {
            bandcut = along_chain(a->band_ext, q1) - along_chain(a->band_ext, a->band_end) <= reach;
            if (bandcut && mode == 3)
                late1 = along_chain(a->band_ext, q1) > along_chain(a->band_ext, p);
        }
        if (chains_crossing_best(a->cut_items, b->band_ext, 0.03f, 0.68f, &q2)) {
            cutband = along_chain(b->band_ext, a->next_band_start) - along_chain(b->band_ext, q2) <= reach;
            if (cutband && mode == 3)
                early2 = along_chain(b->band_ext, p) > along_chain(b->band_ext, q2);
        }
        // If both bands meet each other before either one reaches the cut stretch, the corner is
        // their crossing and the cut stretch gives no joint.
        if (late1 && early2) {
            bandcut = cutband = false;
        } else {
            if (bandcut) {
                // The joints are copied from the cut stretch while it is still whole; it is
                // trimmed to the part between q1 and q2 only further down.
                itemlist_free(&a->joint_end);
                a->joint_end = chain_copy_side(a->cut_items, q1, true);
            }
            if (cutband) {
                itemlist_free(&a->joint_next);
                a->joint_next = chain_copy_side(a->cut_items, q2, false);
            }
        }
        if (!bandcut && !cutband && mode == 3) {
            chain_keep_side(p, true, &a->band_ext);
            chain_keep_side(p, false, &b->band_ext);
            a->band_end = a->next_band_start = p;
            mode = 2;
        }
    }

    // Folds preset to opposite sides meeting at a corner: both fold
    // stretches are cut back and a straight cut joins them.
    if (flag3 && decided == 1 && (a->preset > 0.0f) != (b->preset > 0.0f)) {
        zcoord_tag f{};
        zcoord_tag g{};
        float t = 0.0f;
        float s = 0.0f;
        chain_point_dist(a->fold_items, &p, &f, &t);
        chain_point_dist(b->fold_items, &p, &g, &s);
        const float len_a = itemlist_length(a->fold_items);
        const float len_b = itemlist_length(b->fold_items);
        // Each fold stretch must lose more than geom_tol and keep more than 1. With both lengths
        // 20, t = 12 and s = 5 pass, while t = 0.5 or s = 19.5 leaves the corner as it was.
        if (t > 1.0f && t < len_a - geom_tol && s > geom_tol && s < len_b - 1.0f) {
            chain_keep_side(f, true, &a->fold_items);
            chain_keep_side(g, false, &b->fold_items);
            itemlist_free(&a->cut_items);
            a->cut_items = line_of_type(f, g, 1);
            a->fold_end = f;
            a->next_fold_start = g;
            set_line(&a->joint_end, f, p);
            set_line(&a->joint_next, p, g);
            a->cut_back = 1;
            mode = 2;
        }
    }

    if (bandcut) {
        chain_keep_side(q1, false, &a->cut_items);
    } else {
        // From here on q1 is the place where band a stops, either on the cut stretch or at its
        // corner, and the extended band is trimmed to it.
        q1 = a->band_end;
        set_line(&a->joint_end, a->fold_end, a->band_end);
    }
    if (a->band_ext) {
        zitem* before = chain_copy_side(a->band_ext, q1, true);
        if (before) {
            itemlist_free(&a->band_ext);
            a->band_ext = before;
        } else {
            // A null copy means nothing of the band lies before q1, so the part behind it is kept
            // instead.
            chain_keep_side(q1, false, &a->band_ext);
        }
    }
    if (cutband) {
        chain_keep_side(q2, true, &a->cut_items);
    } else {
        q2 = a->next_band_start;
        set_line(&a->joint_next, a->next_band_start, a->next_fold_start);
    }
    if (b->band_ext) {
        zitem* after = chain_copy_side(b->band_ext, q2, false);
        if (after) {
            itemlist_free(&b->band_ext);
            b->band_ext = after;
        }
    }
    // The end flag follows the joint's direction: 0 for fold to band with the profile of run a, 1
    // for band to fold with the profile of run b.
    line_split_by_profile(&a->profile, 0, &a->joint_end);
    line_split_by_profile(&b->profile, 1, &a->joint_next);
    a->joint_mode = mode;
    a->band_cuts_cut = bandcut;
    a->cut_cuts_next_band = cutband;
}

// Returns the run count it was given, not the number of joints added. A joint is added only where
// the fold stretch and the extended band both exist.
int edgeruns_fill_missing_joints(zedgerun* runs, int n)
{
    for (int i = 0; i < n; ++i) {
        zedgerun& r = runs[i];
        zedgerun& next = runs[(i + 1) % n];
        // These joints stand where a merged run left a gap: they are cut
        // lines (rule type 1), not the joint lines (14) of a built corner.
        if (!r.joint_end && r.fold_items && r.band_ext) {
            r.joint_end = line_of_type(chain_last_point(r.fold_items), chain_last_point(r.band_ext), 1);
            line_split_by_profile(&r.profile, 0, &r.joint_end);
        }
        if (!r.joint_next && next.fold_items && next.band_ext) {
            r.joint_next = line_of_type(chain_first_point(next.band_ext), chain_first_point(next.fold_items), 1);
            line_split_by_profile(&next.profile, 1, &r.joint_next);
        }
    }
    return n;
}

void edgerun_match_joint_vertices(zedgerun* runs, int n)
{
    for (int i = 0; i < n; ++i) {
        zedgerun& r = runs[i];
        if (!r.joint_end || !r.joint_next)
            continue;
        const zcoord_tag es = chain_first_point(r.joint_end);
        const zcoord_tag ee = chain_last_point(r.joint_end);
        const zcoord_tag ns = chain_first_point(r.joint_next);
        const zcoord_tag ne = chain_last_point(r.joint_next);
        // Only a corner whose joints run between the same two points in opposite directions is
        // matched; where a cut stretch separates them, they stay as they are.
        if (!point_same(&es, &ne) || !point_same(&ee, &ns))
            continue;
        zitem* rev = chain_reversed_copy(r.joint_end);
        std::vector<zitem*> to = itemlist_to_vector(rev);
        std::vector<zitem*> from = itemlist_to_vector(r.joint_next);
        // The reversed copy runs the same way as joint_next, so items match by index. Three items
        // on each side give k = 0 and 1, the two inner vertices; the outer ends are not moved.
        for (size_t k = 0; k + 1 < to.size() && k + 1 < from.size(); ++k) {
            const zcoord_tag v = item_end_point_val(to[k]);
            const zcoord_tag s0 = item_start_point_val(from[k]);
            // Item k ends and item k + 1 starts at the same vertex, so joint_next stays connected.
            // Its start is kept, as the previous step has already placed it.
            item_set_ends(&s0, &v, from[k]);
            item_set_start(&v, from[k + 1]);
        }
        itemlist_free(&rev);
    }
}
