// Band contours of edge runs, their wall edges and the corner notches of the
// outline. A crease run's contours take mesh role 2; a cut-like run's band
// takes 5 where it touches a corner, a wall side or a perforation, else 0.

#include "kernel/fold3d/band_contours.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr int16_t notch_type = 102;

// Valid only for items of kind TLINE. The callers test the kind before they come here, directly or
// before building a notch plan.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

// Puts the item list into a new contour that keeps these very items, so callers pass copies or
// fresh lines. Short items are dropped first, which lets callers add closing lines of zero length
// without a test. The result is null when nothing is left, hence the check before each append.
zcontour* contour_of(zitem* items, int16_t role)
{
    itemlist_drop_short(&items, nullptr, geom_tol);
    if (!items)
        return nullptr;
    zcontour* c = contour_new();
    c->items = items;
    c->kind = role;
    return c;
}

// Tests only the half-way point of the item, so a wall running the other way along the same line
// is still recognised. An empty wall list gives false.
bool on_walls(const zitem* walls, const zitem* item)
{
    const zcoord_tag m = chain_half_point(item);
    return walls && chain_point_dist(walls, &m) <= geom_tol;
}

// Adds a wall copy of a side (type, reversed) unless it is on the list, and
// splits the side at the fraction (at its start below 0.001).
void wall_side(zitem* side, int16_t type, bool reverse, float at, zitem** walls)
{
    if (!side)
        return;
    // Neighbouring contours produce the same side twice, and this keeps the second one off the
    // list. The copy is taken before the split below, so the wall edge stays in one piece.
    if (!on_walls(*walls, side)) {
        zitem* copy = itemlist_copy(side);
        itemlist_fill_type(copy, type);
        if (reverse)
            chain_reverse(&copy);
        // Appending the old list to the copy puts the new wall at the front, so the head pointer
        // has to be replaced afterwards.
        itemlist_concat(*walls, &copy);
        *walls = copy;
    }
    // Done even when the wall was already listed, because every contour needs its own side split.
    // Only a single straight line is split; a chain of several items stays as it is. A side of
    // length 8 with fraction 0.6 is split 4.8 from its start.
    if (!side->link && side->kind == TLINE) {
        const float len = seg_of(side).length;
        zcoord_tag p{};
        seg_point_at(&seg_of(side), len < 0.001f ? 0.0f : at * len, &p);
        item_split_at(side, &p);
    }
}

// Whether g lies inside the outline.
bool inside_outline(zitem* outline, const zcoord_tag& g)
{
    // The tree serves this one query and its nodes are released again. It is built anew each time
    // because an earlier notch may have changed the outline.
    zitemtree* tree = nullptr;
    chain_to_temp_tree(outline, &tree);
    const int16_t where = itemtree_locate_point_tol(&g, tree, geom_tol);
    itemtree_free_nodes(&tree);
    return where == LOCATE_INSIDE;
}

// Null when the item heads the list or is not on it; callers read that as having no neighbour.
zitem* item_before(zitem* list, const zitem* item)
{
    for (zitem* it = list; it; it = it->link)
        if (it->link == item)
            return it;
    return nullptr;
}

zcoord_tag point_along(zitem* c, float d)
{
    zcoord_tag p{};
    seg_point_at(&seg_of(c), d, &p);
    return p;
}

// Steps from d by 0.02 of the segment normal, against the normal's direction. A sharp notch uses
// the result as an extra vertex between the corner and the cut item.
zcoord_tag inward_of(zitem* c, const zcoord_tag& d)
{
    zcoord_tag right{};
    seg_normal_at(&seg_of(c), &d, &right);
    return {d.x - 0.02f * right.x, d.y - 0.02f * right.y};
}

// Input of one notch build. The item c must be a straight line, since its segment is read
// directly, and cuts must be the head of the list that holds c, because re-routing looks for c at
// one end of it.
struct znotchplan {
    zitem* c;        // the cut item beside the band corner
    zcoord_tag g;    // the band corner
    zcoord_tag d;    // the end of c at the corner
    bool at_end;     // end notch (before the run's cut stretch)
    zitem* cuts;     // the cut stretch c belongs to
};

// Builds, tests and inserts one notch; up to two builds.
void notch_make(znotchplan& pl, bool sharp, zitem** outline, zcontour** notches)
{
    // The first build is a trial whose lines are always freed. If it crosses nothing, the same
    // shape is built again. If a plain notch crosses an item that is not a cut, the second build
    // is a sharp one. Anything else gives up. Building again also reads c afresh, so the second
    // build sees the ends that notch_reroute may have given it.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        zitem* c = pl.c;
        const float len = seg_of(c).length;
        const float at = sharp ? 0.06f : 0.02f;
        // The notch leaves c at a short distance from the corner end. For c of length 1, an end
        // notch takes 0.02, or 0.06 when sharp, and a start notch takes 0.98 or 0.94.
        const zcoord_tag o = point_along(c, pl.at_end ? at : len - at);
        const zcoord_tag m = inward_of(c, pl.d);
        zitem* k = nullptr;
        zitem* l = nullptr;
        // Taken together, k and l run in the direction of c and replace its stretch between d and
        // o. An end notch goes d, g, o and a start notch goes o, g, d; a sharp one passes m
        // between g and o.
        if (pl.at_end) {
            k = line_of_type(pl.d, pl.g, notch_type);
            if (sharp) {
                l = line_of_type(pl.g, m, notch_type);
                l->link = line_of_type(m, o, notch_type);
            } else {
                l = line_of_type(pl.g, o, notch_type);
            }
        } else {
            if (sharp) {
                k = line_of_type(o, m, notch_type);
                k->link = line_of_type(m, pl.g, notch_type);
            } else {
                k = line_of_type(o, pl.g, notch_type);
            }
            l = line_of_type(pl.g, pl.d, notch_type);
        }
        // Must come before the crossing test, as it can move outline items that the notch lines
        // would otherwise be tested against.
        notch_reroute(k, l, pl.at_end ? 1 : 2, pl.cuts, *outline);
        const int z = notch_crossing_kind(*outline, k, l);
        if (z != 0 || attempt == 1) {
            itemlist_free(&k);
            itemlist_free(&l);
            if (z == 0)
                continue;
            // A crossing with a cut item ends the attempt at once; only other items are worth a
            // second try with the sharp shape.
            if (z == 2 && attempt == 1 && !sharp) {
                sharp = true;
                continue;
            }
            return;
        }
        // Second build crosses nothing: the outline takes the detour.
        if (pl.at_end) {
            // Opens the outline at o and keeps it up to d, which removes the stretch from d to o.
            // Appending k (d to g) and l (g to o) then closes it again.
            chain_restart_at_point(&o, outline);
            chain_keep_side(pl.d, true, outline);
            zcontour* nc = contour_new();
            // The line is copied before the joins below, which hand the originals to the outline.
            nc->items = itemlist_copy(l);
            nc->kind = 0;
            contourlist_append(nc, notches);
        } else {
            // Mirror of the end notch: the outline now starts at d and is kept up to o, so k (o to
            // g) and l (g to d) close it.
            chain_restart_at_point(&pl.d, outline);
            chain_keep_side(o, true, outline);
            zcontour* nc = contour_new();
            nc->items = itemlist_copy(k);
            nc->kind = 0;
            contourlist_append(nc, notches);
        }
        itemlist_concat(k, outline);
        itemlist_concat(l, outline);
        return;
    }
}

// Shapes a fan line by the profile of the run the rules choose.
void fan_line_shape(zitem** line, int direction, const zcreaseprofile* prof)
{
    line_split_by_profile(prof, direction, line);
}

}  // namespace

void wall_edge_register(zitem* item, int16_t type, int reverse, zitem** walls)
{
    // The fractions for type 105 belong to opposite directions of one line. On a line of length
    // 10, 0.6 falls 6 from the start; seen from the other end, 0.4 falls 4 from that start, which
    // is the same point.
    const float at = type == 105 ? (reverse ? 0.4f : 0.6f) : 0.5f;
    wall_side(item, type, reverse != 0, at, walls);
}

int notch_crossing_kind(const zitem* outline, const zitem* k, const zitem* l)
{
    // The two parts are joined as copies so that distances run over the whole notch. The corner
    // between k and l thus counts as interior, while the outer ends, which touch the outline by
    // design, can be left out.
    zitem* chain = itemlist_copy(k);
    zitem* tail = itemlist_copy(l);
    itemlist_concat(tail, &chain);
    const float len = itemlist_length(chain);
    const zitem* hit = nullptr;
    for (const zitem* a = chain; a; a = a->link) {
        if (a->kind != TLINE)
            continue;
        for (const zitem* b = outline; b; b = b->link) {
            if (b->kind != TLINE)
                continue;
            int16_t count = 0;
            zcoord_tag p1{};
            zcoord_tag p2{};
            seg_intersect(&item_as_line(a)->seg, &item_as_line(b)->seg, &count, &p1, &p2);
            for (int i = 0; i < count && i < 2; ++i) {
                float along = 0.0f;
                chain_point_dist(chain, i == 0 ? &p1 : &p2, nullptr, &along);
                // For a notch of length 5 only hits between 0.01 and 4.99 count. A later hit
                // replaces an earlier one, so the last crossing found decides the result.
                if (along > 0.01f && along < len - 0.01f)
                    hit = b;
            }
        }
    }
    itemlist_free(&chain);
    if (!hit)
        return 0;
    // The hit points into the outline and not into the copied chain, so its type can still be read
    // after the chain is freed.
    return hit->type == 1 ? 1 : 2;
}

// Re-routes the cut stretch through the band corner gk when its first (end 1)
// or last (end 2) item ends inside the notch and the next item turns away.
// The outline item nearest to r is split into three pieces in the order the
// outline runs: through gk then r at end 1, but through r then gk at end 2,
// where the outline reaches q's end before the corner. Taking gk first at
// end 2 too would make the outline double back on itself there and disagree
// with the re-routed cut items (q to r, r to gk, a from gk).
bool notch_reroute(zitem* k, zitem* l, int end, zitem* cutitems, zitem* outline)
{
    // At least two cut items are needed, because the neighbour of the corner item takes part in
    // the re-routing.
    if (itemlist_count(cutitems) <= 1 || k->kind != TLINE || l->kind != TLINE)
        return false;
    // Here a is the cut item at the corner and q the one next to it: the second item at end 1, the
    // last but one at end 2.
    zitem* a = end == 1 ? cutitems : chain_last(cutitems);
    zitem* q = end == 1 ? cutitems->link : item_before(cutitems, a);
    if (!q || q->kind != TLINE || a->kind != TLINE)
        return false;
    // The point where a and q meet, followed by a test point 0.1 into q that shows which way q
    // goes.
    const zcoord_tag pt = end == 1 ? item_end_point_val(a) : item_start_point_val(a);
    const float qlen = seg_of(q).length;
    const zcoord_tag test = point_along(q, end == 1 ? 0.1f : qlen - 0.1f);
    for (zitem* line : {k, l}) {
        zcoord_tag foot{};
        float along = 0.0f;
        float off = 0.0f;
        seg_project_point(&seg_of(line), &pt, &foot, &along, &off);
        // The meeting point has to lie on both notch lines and away from their ends by more than
        // the tolerance; otherwise nothing is changed.
        if (!(std::fabs(off) < geom_tol) || !(along > geom_tol) || !(along < seg_of(line).length - geom_tol))
            return false;
    }
    zcoord_tag foot{};
    float along = 0.0f;
    float off = 0.0f;
    seg_project_point(&seg_of(k), &test, &foot, &along, &off);
    // If q, 0.1 from the joint, is still within 0.02 of the line of k, it carries on along the
    // notch and needs no detour.
    const bool turned = std::fabs(off) > 0.02f;
    if (!turned)
        return false;
    // The detour rejoins q 0.02 from the joint. With q of length 1 at end 1, the new link covers
    // gk to 0.02 and q keeps the remaining 0.98.
    const zcoord_tag r = point_along(q, end == 1 ? 0.02f : qlen - 0.02f);
    const zcoord_tag gk = item_end_point_val(k);
    zitem* link = item_copy(q);
    if (end == 1) {
        // Each old end is read before item_set_ends overwrites it. The cut stretch then runs a to
        // gk, link from gk to r, and q from r onwards.
        const zcoord_tag as = item_start_point_val(a);
        item_set_ends(&as, &gk, a);
        item_set_ends(&gk, &r, link);
        const zcoord_tag qe = item_end_point_val(q);
        item_set_ends(&r, &qe, q);
        // The link goes between the two existing items and never in front, so the head of the cut
        // list held by the run stays valid.
        link->link = q;
        a->link = link;
    } else {
        const zcoord_tag ae = item_end_point_val(a);
        item_set_ends(&gk, &ae, a);
        item_set_ends(&r, &gk, link);
        const zcoord_tag qs = item_start_point_val(q);
        item_set_ends(&qs, &r, q);
        link->link = a;
        q->link = link;
    }
    zcoord_tag sf{};
    float sa = 0.0f;
    zitem* s = chain_nearest_point(outline, &r, &sf, &sa);
    if (s && s->kind == TLINE) {
        // Both ends are read first because s itself becomes the first of the three pieces.
        const zcoord_tag ss = item_start_point_val(s);
        const zcoord_tag se = item_end_point_val(s);
        zitem* mid = item_copy(s);
        zitem* rest = item_copy(s);
        const zcoord_tag first_end = end == 1 ? gk : r;
        const zcoord_tag second_end = end == 1 ? r : gk;
        item_set_ends(&ss, &first_end, s);
        item_set_ends(&first_end, &second_end, mid);
        item_set_ends(&second_end, &se, rest);
        // The last piece takes over the successor of s before s is linked to the middle piece; the
        // other order would lose the rest of the outline.
        rest->link = s->link;
        mid->link = rest;
        s->link = mid;
    }
    return true;
}

// Walks the fold items of run i with a pair of points, d on the run and g on the band, and closes
// a contour from each pair to the next. After that come the corner fan and the notches at both
// ends. The neighbouring runs supply joints, profiles and cut items. Returns the list of band
// contours; notches and walls are added to the caller's lists.
zcontour* edgerun_band_contours(const zfolddesign* design, zedgerun* runs, float xb, int i, int n,
                                zitem** outline, zcontour** notches, zitem** walls)
{
    zedgerun& r = runs[i];
    // Runs form a ring: for i = 0 and n = 4 the previous run is 3. Adding n keeps the index from
    // going negative.
    zedgerun& p = runs[(i + n - 1) % n];
    zedgerun& nx = runs[(i + 1) % n];
    zcontour* result = nullptr;
    zcontour** tail = &result;
    // Without fold items or band the whole run is skipped, including its corner fan and notches.
    if (!r.fold_items || !r.band_ext)
        return nullptr;
    float w = r.profile.w;
    bool has105 = false;
    for (const zitem* it = r.fold_items; it; it = it->link)
        has105 = has105 || it->type == 105;
    int16_t t0 = r.fold_items->type;
    const bool cutlike = t0 == 1 || has105;
    const bool fixed = r.fixed_band != nullptr;
    // A fixed band takes precedence over the cut-like width, and it is not treated as a crease
    // even if its items are creases.
    if (fixed) {
        w = 8.0f;
    } else if (cutlike) {
        t0 = 1;
        w = crease_band_width(design, 1);
    }
    const bool crease = !cutlike && !fixed;
    bool side = true;
    int16_t walltype = 1;
    int16_t prevtype = 1;
    float along = 0.0f;
    zcoord_tag d = chain_first_point(r.fold_items);
    zcoord_tag g{};
    // A joint with the previous run runs from band to run, so its first point is the band side of
    // the starting pair. Without a joint, the band point nearest to d is used.
    if (p.joint_next)
        g = chain_first_point(p.joint_next);
    else
        chain_point_dist(r.band_ext, &d, &g);

    // Nearest band items through a grid, distances along the band from the
    // lengths before each item.
    zitemgrid grid;
    itemgrid_build(&grid, r.band_ext);
    std::unordered_map<const zitem*, float> before;
    float run_len = 0.0f;
    for (const zitem* it = r.band_ext; it; it = it->link) {
        // With band items of length 3 and 2 the entries are 0 and 3, so a foot 0.5 into the second
        // item lies 3.5 along the band.
        before[it] = run_len;
        run_len += item_length(it);
    }
    for (zitem* m = r.fold_items; m; m = m->link) {
        zitem* f = m->link;
        const zcoord_tag o = item_end_point_val(m);
        // The contour gets its own copy, so the run's fold items stay unchanged.
        zitem* u = item_copy(m);
        const bool first = m == r.fold_items && p.joint_next;
        const bool last = !f && r.joint_end;
        bool wall = false;
        zcoord_tag b{};
        zitem* dside = nullptr;
        float s = 0.0f;
        // At a joint the side is a copy of the stored chain, which keeps its shape, and its last
        // point fixes the band point in place of a search.
        if (last) {
            b = chain_last_point(r.joint_end);
            dside = itemlist_copy(r.joint_end);
            chain_point_dist(r.band_ext, &b, nullptr, &s);
        } else {
            zcoord_tag foot{};
            float dist = 0.0f;
            zitem* j = itemgrid_nearest(&grid, o, 1e10f, &foot, &dist);
            b = foot;
            if (j) {
                zcoord_tag f2{};
                float on = 0.0f;
                item_nearest_point(&o, j, &f2, &on, &dist);
                s = before[j] + on;
                const zcoord_tag js = item_start_point_val(j);
                const zcoord_tag je = item_end_point_val(j);
                const bool at_start = point_gap(b, js) <= point_gap(b, je);
                const zcoord_tag& near = at_start ? js : je;
                // Snaps the foot to the nearer end of the band item, and the distance with it, so
                // that s keeps matching b. With xb 0.5, an item of length 4 starting at 3 and a
                // foot 0.2 before its end, b becomes that end and s becomes 7.
                if (point_gap(b, near) <= xb) {
                    b = near;
                    s = before[j] + (at_start ? 0.0f : item_length(j));
                }
            }
            dside = line_of_type(o, b, 14);
        }
        // Decides whether the side from o to b is a wall. The errors e1 and e2 tell how far the
        // previous and this side are from the band width w.
        if (!crease) {
            const bool tiny = point_gap(d, o) < 0.025f;
            const float e1 = std::fabs(point_gap(d, g) - w);
            const float e2 = std::fabs(point_gap(o, b) - w);
            bool ok = true;
            // A fold item under 0.025 gets a wall only if its side fits the width within 0.01 and
            // no worse than the side before it.
            if (tiny)
                ok = e2 < 0.01f && e2 < e1 + geom_tol;
            else if (e2 >= 0.01f)
                ok = point_same(&b, &g);
            else if (f && item_length(f) < 0.025f)
                ok = std::fabs(point_gap(item_end_point_val(f), b) - w) + geom_tol > e2;
            if (fixed || ok || (side && m->type == 105)) {
                wall = true;
                const bool m105 = m->type == 105;
                const bool f105 = f && f->type == 105;
                // Two adjoining 105 items give 105, just one of them gives 106, and otherwise the
                // run's own type is used. A 105 item at the end of the run has no follower and so
                // gives 106.
                walltype = m105 && f105 ? 105 : (m105 || f105 ? 106 : t0);
                wall_edge_register(dside, walltype, 0, walls);
            }
        } else {
            // Direction 0 is for lines from the run to the band; the matching line back from the
            // band takes 1.
            line_split_by_profile(&r.profile, 0, &dside);
        }
        zitem* e = nullptr;
        int k = 1;
        // Cuts the band stretch from g to b and turns it, because the contour goes d, o, b, g, d
        // and needs it from b to g. Creases, and items whose band point did not advance, get one
        // straight line below.
        if (!crease && s > along + geom_tol) {
            zitem* part = chain_copy_side(r.band_ext, g, false);
            chain_keep_side(b, true, &part);
            chain_reverse(&part);
            e = part;
            k = itemlist_count(e);
        }
        if (!e) {
            e = line_of_type(b, g, t0);
            k = 1;
        }
        zitem* sside = nullptr;
        if (first) {
            sside = itemlist_copy(p.joint_next);
        } else {
            sside = line_of_type(g, d, 14);
            if (crease) {
                line_split_by_profile(&r.profile, 1, &sside);
            } else if (side) {
                wall_side(sside, prevtype, false, prevtype == 105 ? 0.6f : 0.5f, walls);
            }
        }
        // At this point side still describes the wall at the start of the item and wall the one at
        // its end, so role 5 for walls needs both.
        const int16_t role =
            crease ? 2 : ((first || last || (side && wall) || has105) ? 5 : 0);
        // With one band item a single contour takes over u and both sides. With several, the area
        // is split into one contour for each band item.
        if (k < 2) {
            zitem* items = u;
            itemlist_concat(dside, &items);
            itemlist_concat(e, &items);
            itemlist_concat(sside, &items);
            if (zcontour* c = contour_of(items, role))
                tail = contourlist_append(c, tail);
        } else {
            std::vector<zitem*> band = itemlist_to_vector(e);
            // Unlinked so that each band item can be freed alone at the end of its round.
            for (zitem* it : band)
                it->link = nullptr;
            for (size_t bi = 0; bi < band.size(); ++bi) {
                zitem* bitem = band[bi];
                const zcoord_tag bs = item_start_point_val(bitem);
                const zcoord_tag be = item_end_point_val(bitem);
                zitem* side1 = nullptr;
                if (bi == 0) {
                    side1 = itemlist_copy(dside);
                } else {
                    // Each fan line goes to whichever end of the fold item is nearer, so the fan
                    // can change from o to d along the way.
                    const zcoord_tag& from = point_gap(o, bs) < point_gap(d, bs) ? o : d;
                    side1 = line_of_type(from, bs, 14);
                    // The wall gets a reversed copy; the side itself is split
                    // where the neighbouring contour splits its side 2.
                    wall_edge_register(side1, walltype, 1, walls);
                }
                zitem* side2 = nullptr;
                if (bi + 1 == band.size()) {
                    side2 = itemlist_copy(sside);
                } else {
                    const zcoord_tag& to = point_gap(be, d) < point_gap(be, o) ? d : o;
                    side2 = line_of_type(be, to, 14);
                    wall_edge_register(side2, walltype, 0, walls);
                }
                // Joins the run ends of the two sides. It has no length while both meet at one
                // end, and contour_of drops it then; where the fan changes ends it spans the fold
                // item.
                zitem* items = line_of_type(chain_last_point(side2), chain_first_point(side1), t0);
                itemlist_concat(side1, &items);
                // The band piece enters as a straight line between the two sides, so only the ends
                // of the band item matter and it can be freed below.
                itemlist_concat(line_of_type(chain_last_point(side1), chain_first_point(side2), t0), &items);
                itemlist_concat(side2, &items);
                if (zcontour* c = contour_of(items, role))
                    tail = contourlist_append(c, tail);
                item_free(&band[bi]);
            }
            // The fan used only copies of the sides and not u at all, so these are released here;
            // the other branch handed them to its contour.
            item_free(&u);
            itemlist_free(&dside);
            itemlist_free(&sside);
        }
        // The end pair of this item becomes the start pair of the next, which makes neighbouring
        // contours share a side.
        d = o;
        g = b;
        along = s;
        side = wall;
        prevtype = walltype;
    }

    // Corner fan: the cut stretch to the point where both bands meet.
    if (r.joint_mode == 2) {
        const int count = itemlist_count(r.cut_items);
        const zcreaseprofile* prev = &r.profile;
        const float wr = r.profile.w;
        const float wn = nx.profile.w;
        // When one width is over three times the other, line length picks the profile. Widths 4
        // and 1 give a limit of 3.5: longer lines take the wide profile, the others the narrow
        // one.
        const bool unequal = wr > 3 * wn || wn > 3 * wr;
        const zcreaseprofile* wide = wr >= wn ? &r.profile : &nx.profile;
        const zcreaseprofile* narrow = wr >= wn ? &nx.profile : &r.profile;
        int k = 0;
        for (const zitem* c = r.cut_items; c; c = c->link) {
            ++k;
            const zcoord_tag cs = item_start_point_val(c);
            const zcoord_tag ce = item_end_point_val(c);
            zitem* from_end = line_of_type(ce, r.band_end, 14);
            zitem* to_start = line_of_type(r.band_end, cs, 14);
            if (unequal) {
                const float lim = 0.7f * (wr + wn);
                fan_line_shape(&from_end, 0, item_length(from_end) > lim ? wide : narrow);
                fan_line_shape(&to_start, 1, item_length(to_start) > lim ? wide : narrow);
            } else {
                fan_line_shape(&from_end, 0, prev);
                prev = k > count / 2 ? &nx.profile : &r.profile;
                fan_line_shape(&to_start, 1, prev);
            }
            zitem* items = item_copy(c);
            itemlist_concat(from_end, &items);
            itemlist_concat(to_start, &items);
            if (zcontour* cc = contour_of(items, 2))
                tail = contourlist_append(cc, tail);
        }
    }

    // End notch, before the run's cut stretch.
    if (zitem* c = r.cut_items; c && c->kind == TLINE && item_length(c) > 0.12f) {
        znotchplan pl{c, chain_last_point(r.band_ext), item_start_point_val(c), true, r.cut_items};
        const zcoord_tag ns = chain_first_point(nx.band_ext);
        // No notch where both bands already end in the same point, or where the corner is within a
        // tenth of the band width of the cut item, which is 0.8 for a width of 8.
        bool go = !(nx.band_ext && point_same(&pl.g, &ns)) && item_abs_dist(&pl.g, c) > 0.1f * w;
        if (go && c->link) {
            const zcoord_tag nxe = item_end_point_val(c->link);
            // Skips a cut stretch whose first two items return to within 0.025 of their start.
            go = point_gap(item_start_point_val(c), nxe) >= 0.025f;
        }
        if (go && inside_outline(*outline, pl.g)) {
            const zcoord_tag u1 = item_end_dir(chain_last(r.fold_items), true);
            const zcoord_tag u2 = item_end_dir(c, false);
            // The cross product of the directions before and after the corner selects the sharp
            // shape from the first build when it is below -0.9.
            notch_make(pl, vec_cross(&u1, &u2) < -0.9f, outline, notches);
        }
    }
    // Start notch, after the previous run's cut stretch.
    if (zitem* c = chain_last(p.cut_items); c && c->kind == TLINE && item_length(c) > 0.12f) {
        znotchplan pl{c, chain_first_point(r.band_ext), item_end_point_val(c), false, p.cut_items};
        const zcoord_tag pe = chain_last_point(p.band_ext);
        bool go = !(p.band_ext && point_same(&pe, &pl.g)) && item_abs_dist(&pl.g, c) > 0.1f * w;
        if (go) {
            if (zitem* c0 = item_before(p.cut_items, c))
                go = point_gap(item_start_point_val(c0), item_end_point_val(c)) >= 0.025f;
        }
        if (go && inside_outline(*outline, pl.g)) {
            const zcoord_tag u1 = item_end_dir(c, true);
            const zcoord_tag u2 = item_end_dir(r.fold_items, false);
            notch_make(pl, vec_cross(&u1, &u2) < -0.9f, outline, notches);
        }
    }
    return result;
}
