// The inner polygon of a face and the repairs offsetting and trimming make
// necessary; the face's work outline follows the band contours (vertices
// where contours touch it, notch lines turned into cut lines).

#include "kernel/fold3d/inner_polygon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

constexpr int16_t joint_type = 14;
// On the outline this type is a working mark: outline_split_at_straight_joints finds the notch
// lines by it and then turns them into type 1.
constexpr int16_t notch_type = 102;

// Returns a reference into the item, so writing through it changes the item itself. The item must
// be a TLINE, which callers test first.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

// A TLINE may also be an arc; a negative radius marks the straight ones.
bool straight(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f;
}

void drop_tiny(zitem** chain)
{
    itemlist_drop_short(chain, nullptr, geom_tol);
}

// Splits the outline item the point lies on (within 0.005) when the point
// is more than `margin` from its ends (with no margin: away from its ends);
// only items of the type when type >= 0. The grid learns the new piece.
void split_outline_at(zitemgrid* grid, const zcoord_tag& p, float margin, int type)
{
    zcoord_tag foot{};
    float dist = 0.0f;
    // The search reaches 0.01, wider than the match wanted, so point_same below still has to
    // confirm that the foot is the point itself.
    zitem* q = itemgrid_nearest(grid, p, 0.01f, &foot, &dist);
    if (!q || q->kind != TLINE || (type >= 0 && q->type != type) || !point_same(&p, &foot))
        return;
    const zcoord_tag s = item_start_point_val(q);
    const zcoord_tag e = item_end_point_val(q);
    const bool inside = margin > 0.0f ? point_gap(p, s) > margin && point_gap(p, e) > margin
                                      : !point_same(&p, &s) && !point_same(&p, &e);
    if (!inside)
        return;
    // The second half becomes q->link. Unless it is added to the grid, a later point lying on that
    // half could not be found and split in turn.
    item_split_at(q, &p);
    itemgrid_add(grid, q->link);
}

}  // namespace

// Works on a copy cut into three parts, before, stretch and after, so the outline stays as it was
// when the stretch turns out not to match the chain.
void outline_replace_stretch(const zitem* chain, zitem** outline)
{
    if (!chain || !*outline)
        return;
    const zcoord_tag s = chain_first_point(chain);
    const zcoord_tag e = chain_last_point(chain);
    zitem* before = itemlist_copy(*outline);
    zitem* rest = chain_split_at_point(&s, &before);
    zitem* after = chain_split_at_point(&e, &rest);
    const float stretch = itemlist_length(rest);
    // Near-equal length is the only evidence that the stretch cut out is the one the chain runs
    // along. For a chain of 40.0 a stretch of 40.2 is replaced, one of 40.5 is left alone.
    if (std::fabs(stretch - itemlist_length(chain)) <= 0.3f) {
        itemlist_free(outline);
        itemlist_concat(itemlist_copy(chain), &before);
        itemlist_concat(after, &before);
        *outline = before;
        itemlist_free(&rest);
        return;
    }
    itemlist_free(&before);
    itemlist_free(&rest);
    itemlist_free(&after);
}

// Treats the chain as a ring: the last item is followed by the first. Each round deletes at most
// one item and starts over, because the neighbours have changed; the round count, taken from the
// initial length, bounds the work.
void chain_repair_gaps(zitem** chain)
{
    int rounds = itemlist_count(*chain) + 1;
    bool deleted = true;
    while (deleted && rounds-- > 0 && *chain && (*chain)->link) {
        deleted = false;
        for (zitem* it = *chain; it; it = it->link) {
            zitem* next = it->link ? it->link : *chain;
            if (next == it)
                break;
            const zcoord_tag ie = item_end_point_val(it);
            const zcoord_tag ns = item_start_point_val(next);
            const float gap = point_gap(ie, ns);
            if (!(gap > geom_tol))
                continue;
            zitem* victim = nullptr;
            // Types 0 and 1 are kept in favour of what follows them, higher types give way
            // themselves. If a type 1 item ends at (10,0) and the next runs from (10,3) to (10,1),
            // the gap 3 exceeds 1, so the next item goes and the gap shrinks to 1. Where deleting
            // would not narrow the gap, it stays.
            if (it->type < 2 && gap > point_gap(ie, item_end_point_val(next)))
                victim = next;
            else if (it->type >= 2 && gap > point_gap(item_start_point_val(it), ns))
                victim = it;
            if (!victim)
                continue;
            itemlist_unlink(victim, chain);
            item_free(&victim);
            deleted = true;
            break;
        }
    }
}

// Two passes: first short pairs that go out and straight back are removed, then straight runs that
// double back along their own line are replaced by one item. Returns whether anything changed.
bool chain_repair_spikes(zitem** chain)
{
    bool changed = false;
    bool collapsed = false;
    for (zitem* q = *chain; q && q->link; q = q->link) {
        zitem* r = q->link;
        if (q->kind != TLINE || r->kind != TLINE)
            continue;
        const zcoord_tag qs = item_start_point_val(q);
        const zcoord_tag re = item_end_point_val(r);
        const zcoord_tag qm = item_half_point(q);
        const zcoord_tag rm = item_half_point(r);
        // Equal half points make sure that both items follow the same path; an arc out and a line
        // back would share only their ends.
        if (point_same(&qs, &re) && point_same(&qm, &rm) && item_length(q) < 1.0f) {
            // Both items shrink to a point here, and drop_tiny unlinks them after the loop, so the
            // walk never loses its place.
            seg_point(&seg_of(q), &qs);
            seg_point(&seg_of(r), &qs);
            collapsed = true;
        }
    }
    if (collapsed) {
        drop_tiny(chain);
        changed = true;
    }
    for (zitem* s = *chain; s; s = s->link) {
        if (!straight(s) || s->type == 99 || !(seg_of(s).length > geom_tol))
            continue;
        const zgeomline_tag line = seg_of(s);
        zitem* last = nullptr;
        // Distances are measured along s from its start, so a follower ending short of s's own end
        // already counts as turning back. With s 10 long and a follower returning to 6, far is 10
        // and final_d 6, and s is cut back to 6.
        float far = line.length;
        float final_d = 0.0f;
        float longest = 0.0f;
        bool forward = true;
        for (zitem* t = s->link; t && straight(t) && t->type != 99; t = t->link) {
            const zcoord_tag te = item_end_point_val(t);
            zcoord_tag foot{};
            float along = 0.0f;
            float off = 0.0f;
            seg_project_point(&line, &te, &foot, &along, &off);
            // The run ends at the first item whose end leaves the line of s; type 99 items and
            // arcs end it too.
            if (!(std::fabs(off) < geom_tol))
                break;
            last = t;
            forward = forward && along >= far;
            far = std::max(far, along);
            final_d = along;
            longest = std::max(longest, item_length(t));
        }
        if (!last || !(far > final_d)) {
            // A run that only went on: the items inside it walk parts of the
            // same run and find nothing either.
            if (last && forward)
                s = last;
            continue;
        }
        const zcoord_tag c = item_end_point_val(last);
        zitem* after = last->link;
        // Cutting the link here limits the free below to the items from s->link to last. The end
        // point and the follower had to be read before, since last is freed with them.
        last->link = nullptr;
        zitem* gone = s->link;
        itemlist_free(&gone);
        const zcoord_tag ss = item_start_point_val(s);
        item_set_ends(&ss, &c, s);
        s->link = after;
        changed = true;
        if (after) {
            const zcoord_tag ns = item_start_point_val(after);
            const float gap = point_gap(c, ns);
            // A gap that was already there behind the run is closed with a copy of s, but only
            // when it is in scale with the run: with a longest follower of 4, gaps below 5.2 are
            // bridged.
            if (gap > geom_tol && gap < 1.3f * longest) {
                zitem* bridge = item_copy(s);
                item_set_ends(&c, &ns, bridge);
                bridge->link = after;
                s->link = bridge;
            }
        }
    }
    if (changed)
        drop_tiny(chain);
    return changed;
}

// Joins a run of joint items into one and drops the type 1 item behind it, when the item after
// that starts on the joined line. The join is tried on a copy first, because it cannot be taken
// back on the chain.
void chain_merge_joint_runs(zitem* chain)
{
    for (zitem* q = chain; q; q = q->link) {
        if (q->type != joint_type || q->kind != TLINE)
            continue;
        zitem* run_last = q;
        // A run takes five items at most. In a row of seven, the first two starts stop before
        // another joint item and are skipped; the third start reaches the end of the row.
        for (int k = 1; k < 5 && run_last->link && run_last->link->type == joint_type; ++k)
            run_last = run_last->link;
        zitem* c = run_last->link;
        if (!c || c->type != 1 || !c->link)
            continue;
        zitem* r = c->link;
        // Detached for a moment so that the copy holds the run alone.
        run_last->link = nullptr;
        zitem* copy = itemlist_copy(q);
        run_last->link = c;
        chain_join_tangent(copy, geom_tol, false);
        bool fits = copy && !copy->link && copy->kind == TLINE;
        if (fits) {
            const zcoord_tag rs = item_start_point_val(r);
            zcoord_tag foot{};
            float along = 0.0f;
            float off = 0.0f;
            seg_project_point(&seg_of(copy), &rs, &foot, &along, &off);
            // Only the distance off the line counts, not the position along it, since the joined
            // item is stretched or shortened to r's start anyway.
            fits = std::fabs(off) < geom_tol;
        }
        itemlist_free(&copy);
        if (!fits)
            continue;
        run_last->link = nullptr;
        chain_join_tangent(q, geom_tol, false);
        zitem* joined_last = chain_last(q);
        const zcoord_tag rs = item_start_point_val(r);
        const zcoord_tag qs = item_start_point_val(joined_last);
        item_set_ends(&qs, &rs, joined_last);
        c->link = nullptr;
        item_free(&c);
        joined_last->link = r;
    }
}

// Opens a narrow slit in the outline along each short joint that lies between a type 0 and a type
// 1 item, and moves the contour's ends to the far side of the slit's mouth. Contour and outline
// must change together, or they would no longer touch there.
void contour_notch_short_joints(float x, zcontour* contour, zitem** outline)
{
    // The vector stays valid through the loop because contour items only get new ends; none is
    // added or freed.
    std::vector<zitem*> v = itemlist_to_vector(contour->items);
    const size_t n = v.size();
    for (size_t i = 0; n >= 3 && i < n; ++i) {
        zitem* s = v[i];
        const float len = item_length(s);
        // For x = 3 this takes joints from just under 3 up to, but not including, 6.
        if (s->type != joint_type || s->kind != TLINE || !(len > x - geom_tol && len < 2 * x))
            continue;
        zitem* p = v[(i + n - 1) % n];
        zitem* q = v[(i + 1) % n];
        const bool p0 = p->type == 0 && q->type == 1;
        const bool p1 = p->type == 1 && q->type == 0;
        if (!p0 && !p1)
            continue;
        // c is the joint's end at the type 1 neighbour, where the slit opens; f, at the type 0
        // neighbour, becomes its tip.
        const zcoord_tag c = p0 ? item_end_point_val(s) : item_start_point_val(s);
        const zcoord_tag f = p0 ? item_start_point_val(s) : item_end_point_val(s);
        zcoord_tag right{};
        seg_normal_at(&seg_of(s), &c, &right);
        // The probe lies 0.02 beside the joint, and the outline point nearest to it becomes the
        // other side of the mouth. If that point is within 0.01 of c there is no mouth to open,
        // and the joint is skipped.
        const zcoord_tag probe = {c.x - 0.02f * right.x, c.y - 0.02f * right.y};
        zcoord_tag e{};
        if (chain_point_dist(*outline, &probe, &e) >= 1e10f || !(point_gap(e, c) > 0.01f))
            continue;
        const zcoord_tag& from = p0 ? c : e;
        const zcoord_tag& to = p0 ? e : c;
        // After the restart and the split, the outline holds just the stretch across the mouth,
        // which is freed, and rest runs from its end round to its beginning. The two notch lines,
        // mouth to tip and back, take the stretch's place.
        chain_restart_at_point(&from, outline);
        zitem* rest = chain_split_at_point(&to, outline);
        itemlist_free(outline);
        zitem* notch = line_of_type(from, f, notch_type);
        notch->link = line_of_type(f, to, notch_type);
        itemlist_concat(rest, &notch);
        *outline = notch;
        if (p0) {
            item_set_ends(&f, &e, s);
            const zcoord_tag qe = item_end_point_val(q);
            item_set_ends(&e, &qe, q);
        } else {
            const zcoord_tag ps = item_start_point_val(p);
            item_set_ends(&ps, &e, p);
            item_set_ends(&e, &f, s);
        }
    }
}

// Takes copies from the runs, so they keep their items and the caller owns the returned chain.
// Joint items of type 14 go into the inner polygon reversed; other joints instead replace their
// stretch of the outline.
zitem* inner_outline_build(zedgerun* runs, int n, zitem** outline, zcontour* sidecontours, float x,
                           bool dense)
{
    zitem* inner = nullptr;
    for (int i = 0; i < n; ++i) {
        zedgerun& r = runs[i];
        itemlist_concat(itemlist_copy(r.band_ext), &inner);
        if ((r.joint_mode == 0 || r.joint_mode == 3) && r.joint_end) {
            if (r.joint_end->type == joint_type)
                itemlist_concat(chain_reversed_copy(r.joint_end), &inner);
            else
                outline_replace_stretch(r.joint_end, outline);
            itemlist_concat(itemlist_copy(r.cut_items), &inner);
            if (r.joint_next && r.joint_next->type == joint_type)
                itemlist_concat(chain_reversed_copy(r.joint_next), &inner);
            else if (r.joint_next)
                outline_replace_stretch(r.joint_next, outline);
        }
    }
    itemlist_fill_pointage(inner, 0);
    chain_repair_gaps(&inner);
    chain_repair_spikes(&inner);
    chain_merge_joint_runs(inner);
    for (int round = 0; round < n; ++round)
        for (zcontour* c = sidecontours; c; c = c->next) {
            bool t0 = false;
            bool t14 = false;
            for (const zitem* it = c->items; it; it = it->link) {
                t0 = t0 || it->type == 0;
                t14 = t14 || it->type == joint_type;
            }
            // A contour without both types cannot pass the neighbour test for notching, so it is
            // not tried.
            if (t0 && t14)
                contour_notch_short_joints(x, c, outline);
        }
    if (dense)
        dense_outline_tidy(inner);
    return inner;
}

// Cuts each notch contour into the polygon in place of the stretch between its ends. The return
// value, owned by the caller, is the first large loop cut off on the way, or null.
zitem* polygon_insert_notches(const zcontour* notches, zitem** polygon)
{
    zitem* result = nullptr;
    for (const zcontour* nc = notches; nc && *polygon; nc = nc->next) {
        zitem* q = itemlist_copy(nc->items);
        if (!q)
            continue;
        const zcoord_tag a = chain_first_point(q);
        const zcoord_tag b = chain_last_point(q);
        zcoord_tag ra{};
        zcoord_tag rb{};
        chain_point_dist(*polygon, &a, &ra);
        chain_point_dist(*polygon, &b, &rb);
        const bool ends_on = point_same(&a, &ra) && point_same(&b, &rb);
        // A notch is accepted when both ends lie on the polygon, or when their nearest points are
        // 0.02 apart, the offset at which contour_notch_short_joints probes for a slit's mouth.
        if (!ends_on && !(std::fabs(point_gap(ra, rb) - 0.02f) <= geom_tol)) {
            itemlist_free(&q);
            continue;
        }
        if (!point_same(&a, &ra)) {
            zitem* lead = line_of_type(ra, a, notch_type);
            lead->link = q;
            q = lead;
        }
        if (!point_same(&b, &rb))
            itemlist_concat(line_of_type(b, rb, notch_type), &q);
        itemlist_fill_type(q, notch_type);
        // Starting at rb and splitting at ra leaves the part from rb to ra in the polygon and the
        // part from ra to rb in cut. The notch runs from ra to rb, so appending it closes the ring
        // again.
        chain_restart_at_point(&rb, polygon);
        zitem* cut = chain_split_at_point(&ra, polygon);
        // With 70 cut off and 30 left, the cut part is the larger by more than twice and may be a
        // polygon of its own; with 50 and 30 it is simply dropped.
        if (itemlist_length(cut) > 2 * itemlist_length(*polygon)) {
            zitem* loop = chain_rebuild_loops(cut);
            cut = nullptr;
            const bool closed = loop && point_same_xy(chain_first_point(loop).x, chain_first_point(loop).y,
                                                      chain_last_point(loop).x, chain_last_point(loop).y);
            // The area is signed, so a loop running the other way fails, as does a sliver: a loop
            // 70 long needs an area above 0.7.
            if (closed && path_signed_area(loop) > 0.01 * itemlist_length(loop) && !result)
                result = loop;
            else
                itemlist_free(&loop);
        }
        itemlist_free(&cut);
        itemlist_concat(q, polygon);
    }
    return result;
}

// Splits add pieces behind existing items, so the outline's head stays and a plain pointer is
// enough. Only start points are used; the last end point of an open contour makes no vertex.
void outline_split_at_contour_vertices(const zcontour* contours, zitem* outline)
{
    zitemgrid grid;
    itemgrid_build(&grid, outline);
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            split_outline_at(&grid, item_start_point_val(it), 0.0f, -1);
}

void outline_split_at_straight_joints(const zcontour* contours, zitem** outline)
{
    zitemgrid grid;
    itemgrid_build(&grid, *outline);
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it && it->link; it = it->link) {
            const zitem* nx = it->link;
            if (it->type != joint_type || nx->type != joint_type)
                continue;
            // The two joints must run on almost without a bend, about 2.5 degrees at most for unit
            // directions. The pair formed by the last and first item is not tested.
            if (vec_dot(item_end_dir(it, true), item_end_dir(nx, false)) > 0.999f)
                split_outline_at(&grid, item_end_point_val(it), 0.01f, notch_type);
        }
    // This has to follow the splitting, which finds its lines by the notch type. Notch lines that
    // were not split are converted as well.
    for (zitem* it = *outline; it; it = it->link)
        if (it->type == notch_type)
            it->type = 1;
}
