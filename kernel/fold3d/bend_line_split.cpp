// Splitting face-mesh contours along bend lines: line ends moved onto band
// vertices, inner polygons and joint polygons cut along chords, joint
// vertices carried across to the opposite edges and the outline, and the
// bands along cut stretches cut where bend lines cross them.

#include "kernel/fold3d/bend_line_split.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/bend_lines.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

// Cuts closed contours, held as linked chains of items, into smaller closed contours along bend
// lines, and adds matching vertices where neighbouring edges must meet. Contour cuts end in
// contour_split_along_chord, which keeps one half in the given contour and links the other right
// after it, so loops over the list must decide whether to step past the new half. Bend lines reach
// it directly, clipped to one contour, or through contours_split_along_bend_lines, which picks the
// contour by the line's midpoint. Crossings go through first_crossing, which reads its distances
// from the shared zisectwork.
constexpr int rung_side_max = 100;

// Callers test kind == TLINE before coming here; other items may not be read as a line.
zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// The vector is a snapshot: items split off later are not in it, so a loop over it can split items
// without visiting the new pieces.
std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (zitem* it = list; it; it = it->link)
        v.push_back(it);
    return v;
}

// Overwrites each item's link, so the last item ends the chain even if it was followed by others
// before. Splitting a contour relies on this to part its two halves.
zitem* relink(const std::vector<zitem*>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i]->link = i + 1 < v.size() ? v[i + 1] : nullptr;
    return v.empty() ? nullptr : v.front();
}

// Cuts the chain where it passes nearest to p and returns the item starting
// there (the first item when the cut is the chain's closing point).
zitem* chain_cut_at(zitem* chain, const zcoord_tag& p)
{
    zcoord_tag foot = p;
    float along = 0.0f;
    zitem* it = chain_nearest_point(chain, &p, &foot, &along);
    // No nearest item means no cut, and the caller then fails to find null among the chain's
    // items.
    if (!it)
        return nullptr;
    const zcoord_tag s = item_start_point_val(it);
    const zcoord_tag e = item_end_point_val(it);
    // A foot on an existing vertex reuses that vertex, since splitting there would leave a piece
    // of no length.
    if (point_same(&foot, &s))
        return it;
    if (point_same(&foot, &e))
        return it->link ? it->link : chain;
    return item_split_at_point(it, &foot);
}

// The first crossing of a with b (from a's start): its point and distance
// along a; false when they do not cross.
bool first_crossing(const zgeomline_tag& a, const zgeomline_tag& b, zcoord_tag* p, float* t)
{
    // The distances are taken from the shared zisectwork, so they must be read before another
    // intersection is computed. They run along a, which makes the argument order matter: callers
    // pass the segment they want to measure or split first.
    int16_t count = 0;
    zcoord_tag p1, p2;
    seg_intersect(&a, &b, &count, &p1, &p2);
    if (count <= 0)
        return false;
    float t1 = zisectwork.ta1;
    // With two crossings the one with the smaller distance along a wins, whatever order they were
    // reported in.
    if (count == 2 && zisectwork.ta2 < t1) {
        t1 = zisectwork.ta2;
        p1 = p2;
    }
    *p = p1;
    *t = t1;
    return true;
}

// Location of p inside the contour's chain.
bool contour_holds(const zcontour* c, const zcoord_tag& p)
{
    zitemtree* tree = nullptr;
    chain_to_temp_tree(c->items, &tree);
    const int16_t where = itemtree_locate_point_tol(&p, tree, 0.005f);
    itemtree_free_nodes(&tree);
    return where == LOCATE_INSIDE;
}

bool fold_edge(int16_t type)
{
    return ruletype_is_fold_like(type);
}

void move_line_end(zitem* line, bool at_end, const zcoord_tag& p)
{
    zgeomline_tag& seg = seg_of(line);
    // Both ends are copied before the segment is rebuilt, because one of them comes from the very
    // segment being overwritten.
    const zcoord_tag s = at_end ? seg.start : p;
    const zcoord_tag e = at_end ? p : seg.end;
    seg_set_line(&seg, &s, &e);
}

// On a tie the end point e is returned. The result refers to one of the arguments, so it must be
// copied before they go out of scope.
const zcoord_tag& nearer_end(const zcoord_tag& s, const zcoord_tag& e, const zcoord_tag& p)
{
    return point_gap(s, p) < point_gap(e, p) ? s : e;
}

}  // namespace

void line_split_even(float x, zitem* line)
{
    // Writing the test as !(x > 0) turns away zero, negative and NaN steps before the division by
    // x.
    if (!line || line->kind != TLINE || !(x > 0.0f))
        return;
    // A copy, because the first split shortens the item itself while the cut points are still
    // measured from the original start.
    const zgeomline_tag seg = seg_of(line);
    const float len = seg.length;
    // Number of cuts, one less than the number of pieces: a length of 9.5 with x = 2 gives 4 cuts
    // and 5 pieces of 1.9. The cap of 10 gives the limit of 11 pieces.
    const int count = std::min(static_cast<int>(len / x), 10);
    if (count < 1)
        return;
    const float piece = len / static_cast<float>(count + 1);
    zitem* cur = line;
    for (int k = 1; k <= count; ++k) {
        zcoord_tag p;
        seg_point_at(&seg, piece * static_cast<float>(k), &p);
        // Each cut leaves the rest of the line in the returned item, so the next cut has to be
        // made there.
        cur = item_split_at_point(cur, &p);
    }
}

void chord_split_at_bend_lines(const zitem* bends, zitem* chord)
{
    for (zitem* q = chord; q;) {
        bool split = false;
        if (q->kind == TLINE)
            for (const zitem* b = bends; b && !split; b = b->link) {
                if (b->kind != TLINE)
                    continue;
                zcoord_tag p;
                float t = 0.0f;
                const float len = seg_of(q).length;
                // Cutting only more than 0.5 from both ends also ends the repetition: after a cut
                // the same bend line meets the piece at its end and is passed over. A chord of 10
                // crossed at 0.4, 3 and 9.6 is cut at 3; in the remaining 7 the last crossing lies
                // at 6.6, beyond 6.5.
                if (first_crossing(seg_of(q), seg_of(b), &p, &t) && t > 0.5f && t < len - 0.5f) {
                    item_split_at_point(q, &p);
                    split = true;
                }
            }
        // After a split the same item, now shorter, is tested again against all bend lines, since
        // another may cross it nearer its start. The split-off rest follows as the next item.
        if (!split)
            q = q->link;
    }
}

bool contour_split_along_chord(const zitem* chord, const zitem* bends, float x, zcontour* contour)
{
    if (!chord || chord->kind != TLINE || !contour || !contour->items)
        return false;
    const zcoord_tag a = seg_of(chord).start;
    const zcoord_tag b = seg_of(chord).end;
    zcoord_tag pa = a;
    zcoord_tag pb = b;
    float la = 0.0f;
    float lb = 0.0f;
    chain_nearest_point(contour->items, &a, &pa, &la);
    chain_nearest_point(contour->items, &b, &pb, &lb);
    // The new edge joins the feet on the contour, not the chord's own ends, so both halves close
    // exactly even when the chord stops up to 0.15 short or runs past. Feet that coincide would
    // enclose nothing.
    if (point_gap(a, pa) > 0.15f || point_gap(b, pb) > 0.15f || point_same(&pa, &pb))
        return false;
    // Puts the feet in contour order, so that the stretch from pa to pb is a forward run of the
    // chain.
    if (la > lb) {
        std::swap(pa, pb);
        std::swap(la, lb);
    }
    zitem* ca = chain_cut_at(contour->items, pa);
    zitem* cb = chain_cut_at(contour->items, pb);
    // Listed after both cuts, so that the pieces they added are included. For a square of side 4
    // from (0, 0), cut at (4, 2) and (0, 2), there are six items with ia = 2 and ib = 5.
    std::vector<zitem*> v = items_of(contour->items);
    const size_t n = v.size();
    const size_t ia = static_cast<size_t>(std::find(v.begin(), v.end(), ca) - v.begin());
    size_t ib = static_cast<size_t>(std::find(v.begin(), v.end(), cb) - v.begin());
    // A second foot at the closing point gives the first item, index 0. As the end of a forward
    // range it stands for n.
    if (ib == 0 && ia > 0)
        ib = n;
    // Refuses a cut item that was not found, an empty stretch, and a stretch covering the whole
    // contour, which would leave nothing for the other half.
    if (ia >= n || ib > n || ib <= ia || (ia == 0 && ib == n))
        return false;
    std::vector<zitem*> k1(v.begin() + static_cast<long>(ia), v.begin() + static_cast<long>(ib));
    std::vector<zitem*> k2(v.begin() + static_cast<long>(ib), v.end());
    // The second half runs from pb to the chain's end and on from its start to pa. In the square
    // above it takes item 5, then items 0 and 1.
    k2.insert(k2.end(), v.begin(), v.begin() + static_cast<long>(ia));

    // The first half runs from pa to pb, so its closing edge runs back from pb to pa.
    zitem* c = item_new_line(&pb, &pa);
    if (bends)
        chord_split_at_bend_lines(bends, c);
    else if (x > geom_tol)
        line_split_even(x, c);
    // Copied after the splitting, so that both halves get the same vertices along their common
    // edge. Reversed, it runs from pa to pb and closes the second half in the same turning
    // direction.
    zitem* cr = itemlist_copy(c);
    chain_reverse(&cr);

    contour->items = relink(k1);
    itemlist_concat(c, &contour->items);
    zcontour* other = contour_new();
    other->kind = contour->kind;
    other->items = relink(k2);
    itemlist_concat(cr, &other->items);
    other->next = contour->next;
    contour->next = other;
    itemlist_extent(contour->items, &contour->box);
    itemlist_extent(other->items, &other->box);
    return true;
}

void bend_lines_attach_to_contours(zitem* lines, zcontour* contours)
{
    if (!lines)
        return;
    // Keeps the first geometry: the ends are moved in place below, and the crowding test may have
    // to undo that.
    zitem* saved = itemlist_copy(lines);
    for (zitem* line = lines; line; line = line->link) {
        if (line->kind != TLINE)
            continue;
        for (const bool at_end : {false, true}) {
            const zcoord_tag p = at_end ? seg_of(line).end : seg_of(line).start;
            const zcontour* home = nullptr;
            zcoord_tag g{};
            for (const zcontour* c = contours; c && !home; c = c->next) {
                zsize_tag grown;
                extent_grow(&c->box, geom_tol, &grown);
                if (p.x < grown.xmin || p.x > grown.xmax || p.y < grown.ymin || p.y > grown.ymax)
                    continue;
                // A contour whose first item has type 1 does not attract line ends.
                if (!c->items || c->items->type == 1)
                    continue;
                zcoord_tag foot = p;
                float along = 0.0f;
                const zitem* it = chain_nearest_point(c->items, &p, &foot, &along);
                if (!it || !point_same(&foot, &p))
                    continue;
                const zcoord_tag s = item_start_point_val(it);
                const zcoord_tag e = item_end_point_val(it);
                // An end already on a vertex of this contour stays there as far as this contour is
                // concerned; a later one with the point inside an edge can still move it.
                if (point_same(&foot, &s) || point_same(&foot, &e))
                    continue;
                home = c;
                g = nearer_end(s, e, p);
            }
            if (!home)
                continue;
            move_line_end(line, at_end, g);
            // A crossing with another contour near the moved end takes the
            // end to that contour's vertex.
            const zgeomline_tag& seg = seg_of(line);
            // Measured from the moved end, so that t tells how far a crossing lies from it.
            zgeomline_tag from{};
            const zcoord_tag other_end = at_end ? seg.start : seg.end;
            seg_set_line(&from, &g, &other_end);
            zsize_tag box;
            item_extent(line, &box);
            float best = 0.0f;
            zcoord_tag g2 = g;
            for (const zcontour* c = contours; c; c = c->next) {
                if (c == home || !extent_overlap(&box, &c->box))
                    continue;
                for (const zitem* u = c->items; u; u = u->link) {
                    if (u->kind != TLINE)
                        continue;
                    zcoord_tag cross;
                    float t = 0.0f;
                    if (!first_crossing(from, seg_of(u), &cross, &t))
                        continue;
                    // Of the crossings in the half nearer the moved end, the farthest one wins;
                    // the limit keeps the end from passing the line's middle.
                    if (t < from.length * 0.5f && t > best) {
                        best = t;
                        g2 = nearer_end(seg_of(u).start, seg_of(u).end, cross);
                    }
                }
            }
            // Crossings within 0.01 are the moved end itself touching a neighbouring contour, and
            // leave it where it is.
            if (best > 0.01f)
                move_line_end(line, at_end, g2);
        }
    }

    // Crowded ends: the lines go back and cut the contours instead.
    const std::vector<zitem*> v = items_of(lines);
    int k = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const zcoord_tag s0 = item_start_point_val(v[i]);
        const zcoord_tag s1 = item_start_point_val(v[i + 1]);
        const zcoord_tag e0 = item_end_point_val(v[i]);
        const zcoord_tag e1 = item_end_point_val(v[i + 1]);
        // Compares neighbours in list order, so shared ends are noticed between consecutive lines.
        if (point_same(&s0, &s1) || point_same(&e0, &e1))
            ++k;
    }
    // Integer division sets the threshold: of three lines both pairs must share an end (2 > 1), of
    // two lines the single pair is enough (1 > 0).
    if (k > static_cast<int>(v.size()) / 3) {
        const zitem* back = saved;
        for (zitem* line = lines; line && back; line = line->link, back = back->link)
            if (line->kind == TLINE && back->kind == TLINE)
                seg_of(line) = seg_of(back);
        // The extension comes after the geometry is given back, so the caller's lines keep their
        // first length while the saved copies reach across the contours.
        lines_extend_ends(10.0f, saved);
        for (const zitem* sc = saved; sc; sc = sc->link) {
            if (sc->kind != TLINE)
                continue;
            zsize_tag box;
            item_extent(const_cast<zitem*>(sc), &box);
            zsize_tag grown;
            extent_grow(&box, geom_tol, &grown);
            for (zcontour* c = contours; c;) {
                bool cut = false;
                if (c->items && extent_overlap(&grown, &c->box)) {
                    zitem* piece = item_copy(sc);
                    piece->link = nullptr;
                    items_clip_by_region(c->items, nullptr, 0, 0, 0, &piece);
                    // A line leaving several pieces, or none, in this contour does not cut it. The
                    // saved lines also split the new edge where they cross it, and the step of 10
                    // is not used when they are given.
                    if (itemlist_count(piece) == 1)
                        cut = contour_split_along_chord(piece, saved, 10.0f, c);
                    itemlist_free(&piece);
                }
                // Steps past the half just added: this line has already made its one cut here.
                // Later lines meet both halves.
                c = cut ? c->next->next : c->next;
            }
        }
    }
    itemlist_free(&saved);
}

void contours_split_along_bend_lines(const zfolddesign* design, const zitem* lines, const zitem* crossing, float x,
                                     zcontour* contours)
{
    // Least distance for lines beside a fold edge, held between 0.2 and 0.7; without a design it
    // is 0.2.
    const float a = std::clamp(design ? design->caliper : 0.0f, 0.2f, 0.7f);
    for (const zitem* line = lines; line; line = line->link) {
        if (line->kind != TLINE)
            continue;
        const zgeomline_tag& seg = seg_of(line);
        zcoord_tag m;
        item_mid_point(line, &m);
        zcontour* candidate = nullptr;
        for (zcontour* c = contours; c; c = c->next) {
            if (!c->items || !seg_in_box(&seg, &c->box) || !contour_holds(c, m))
                continue;
            float along = 0.0f;
            zcoord_tag foot = m;
            const zitem* near = chain_nearest_seg_point(c->items, &m, &along, &foot);
            const float d = point_gap(m, foot);
            // A line whose midpoint is closer than 0.5 to the border would cut off a sliver, so
            // the contour is passed over.
            if (!near || d < 0.5f)
                continue;
            // From 0.7 on, or when the nearest edge is no fold, the distance alone is enough.
            // Between 0.5 and 0.7 from a fold edge the two tests below decide.
            bool take = d >= 0.7f || !fold_edge(near->type);
            if (!take) {
                zcoord_tag dir;
                seg_dir_at(&seg, &m, &dir);
                const zcoord_tag u = {(foot.x - m.x) / d, (foot.y - m.y) / d};
                // The cosine between the line and the direction to the nearest edge: 0.5 or more
                // means the line heads towards the edge within 60 degrees instead of running
                // beside it.
                take = std::fabs(dir.x * u.x + dir.y * u.y) >= 0.5f;
            }
            if (!take && near->kind == TLINE) {
                zcoord_tag f;
                float al = 0.0f;
                float off_s = 0.0f;
                float off_e = 0.0f;
                seg_project_point(&seg_of(near), &seg.start, &f, &al, &off_s);
                seg_project_point(&seg_of(near), &seg.end, &f, &al, &off_e);
                // A line beside the fold must keep the distance a at both ends. At 0.6 from the
                // edge it cuts with a caliper of 0.5 but not with 0.65.
                take = std::fabs(off_s) >= a && std::fabs(off_e) >= a;
            }
            if (take)
                candidate = c;
        }
        if (candidate)
            contour_split_along_chord(line, crossing, x, candidate);
    }
}

void outline_split_at_ray(const zgeomline_tag& ray, float margin, zitem* outline)
{
    zitem* last = nullptr;
    zcoord_tag at{};
    float t_at = 0.0f;
    for (zitem* it = outline; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag p;
        float t = 0.0f;
        // The item goes first, so t is measured along it and can be compared with the margin
        // below.
        if (first_crossing(seg_of(it), ray, &p, &t)) {
            last = it;
            at = p;
            t_at = t;
        }
    }
    if (last && t_at > margin && t_at < seg_of(last).length - margin)
        item_split_at_point(last, &at);
}

void contours_align_joint_vertices(zitem* outline, float x, zcontour* contours)
{
    for (zcontour* c = contours; c; c = c->next)
        for (zitem* q = c->items; q; q = q->link) {
            const zitem* r = q->link;
            if (!r || q->kind != TLINE || q->type != 14 || r->type != 14 || q->pointage == 2 || r->pointage == 2)
                continue;
            const zcoord_tag j = seg_of(q).end;
            zcoord_tag n;
            seg_normal_at(&seg_of(q), &j, &n);
            // The ray runs 100 against the edge's normal. For a top edge from (10, 4) to (6, 4) it
            // drops from (6, 4) through the bottom edge at (6, 0).
            const zcoord_tag far = {j.x - 100.0f * n.x, j.y - 100.0f * n.y};
            zgeomline_tag ray{};
            seg_set_line(&ray, &j, &far);
            // Runs over a snapshot, because the splits below add items to this same chain.
            for (zitem* u : items_of(c->items)) {
                if (u->kind != TLINE || u->type == 14 || u->type == 206 || u->pointage == 2)
                    continue;
                zcoord_tag p;
                float t = 0.0f;
                if (!first_crossing(seg_of(u), ray, &p, &t))
                    continue;
                // Both pieces must be longer than half of x. With x = 2, a crossing at 6 on an
                // edge of 10 lies between 1 and 9 and splits it.
                if (t > x / 2.0f && t < seg_of(u).length - x / 2.0f)
                    item_split_at_point(u, &p);
                // Tried for each edge the ray crosses, even one left whole because the crossing is
                // near its end. The outline applies its own margin.
                outline_split_at_ray(ray, x / 2.0f, outline);
            }
        }
}

zitem* polygon_rungs(const zitem* a, const zitem* b, const zitem* items)
{
    if (!a || !b || a->kind != TLINE || b->kind != TLINE)
        return nullptr;
    std::vector<zcoord_tag> va;
    std::vector<zcoord_tag> vb;
    auto collect = [](const zitem* side, const zcoord_tag& v, std::vector<zcoord_tag>* out) {
        zcoord_tag foot;
        float along = 0.0f;
        float offset = 0.0f;
        seg_project_point(&seg_of(side), &v, &foot, &along, &offset);
        // Vertices past the room of a side are left out.
        if (std::fabs(offset) < geom_tol && along > 0.01f && along < seg_of(side).length - 0.01f &&
            out->size() < static_cast<size_t>(rung_side_max))
            out->push_back(v);
    };
    for (const zitem* it = items; it; it = it->link) {
        const zcoord_tag v = item_end_point_val(it);
        collect(a, v, &va);
        collect(b, v, &vb);
    }
    // A side without vertices gives no rung end: no rungs.
    if (va.empty() || vb.empty())
        return nullptr;
    const size_t na = va.size();
    const size_t nb = vb.size();
    const size_t m = std::max(na, nb);
    zitem* rungs = nullptr;
    for (size_t k = 0; k < m; ++k)
        itemlist_append(&rungs, item_new_line(&va[k * na / m], &vb[nb - 1 - k * nb / m]));
    return rungs;
}

void joint_polygons_rung_split(const zfolddesign* design, float x, zcontour* contours)
{
    for (zcontour* c = contours; c;) {
        zcontour* after = c->next;
        // Five items or more on a polygon of three or four sides means that at least one side has
        // an inner vertex to start a rung from.
        bool joints = itemlist_count(c->items) >= 5;
        for (const zitem* it = c->items; it && joints; it = it->link)
            joints = it->type == 14;
        if (joints) {
            // Joining is done on a copy to find the full sides; the contour keeps its short items,
            // whose joints supply the rung ends.
            zitem* s = itemlist_copy(c->items);
            chain_join_tangent(s, geom_tol, false);
            const int ns = itemlist_count(s);
            if (ns == 3 || ns == 4) {
                // Pairs the first side with the third, which is the opposite one when there are
                // four.
                zitem* rungs = polygon_rungs(s, s->link->link, c->items);
                // Detached from the list, so that the rungs can cut this polygon and its own
                // pieces but no other contour. The rest is hung back behind the last piece.
                c->next = nullptr;
                contours_split_along_bend_lines(design, rungs, nullptr, x, c);
                itemlist_free(&rungs);
                zcontour* last = c;
                while (last->next)
                    last = last->next;
                last->next = after;
            }
            itemlist_free(&s);
        }
        c = after;
    }
}

void bend_lines_split_cut_bands(const zitem* bends, zcontour** contours, zitem* outline)
{
    if (!bends || !contours)
        return;
    zitem* carried = itemlist_copy(bends);
    // Bend lines may end on the near edge of a band; carried on by 10 they can cross it. The copy
    // leaves the caller's lines as they were.
    lines_extend_ends(10.0f, carried);
    for (const zitem* line = carried; line; line = line->link) {
        if (line->kind != TLINE)
            continue;
        zsize_tag box;
        item_extent(const_cast<zitem*>(line), &box);
        for (zcontour* c = *contours; c;) {
            bool cut = false;
            if (c->kind == 5 && c->items && extent_overlap(&box, &c->box)) {
                zitem* piece = item_copy(line);
                piece->link = nullptr;
                items_clip_by_region(c->items, nullptr, 0, 0, 0, &piece);
                if (itemlist_count(piece) == 1 && piece->kind == TLINE) {
                    // Without bend lines and with a step of 0 the new edge stays in one piece.
                    cut = contour_split_along_chord(piece, nullptr, 0.0f, c);
                    if (cut)
                        for (const zcoord_tag& p : {seg_of(piece).start, seg_of(piece).end}) {
                            // The band's new vertices are repeated in the outline where it passes
                            // under them, so the two keep matching points. An end on the band's
                            // inner side finds no outline within tolerance and is skipped.
                            zcoord_tag foot = p;
                            float along = 0.0f;
                            zitem* it = chain_nearest_point(outline, &p, &foot, &along);
                            if (!it || it->kind != TLINE || point_gap(foot, p) > geom_tol)
                                continue;
                            const zcoord_tag s = item_start_point_val(it);
                            const zcoord_tag e = item_end_point_val(it);
                            if (!point_same(&foot, &s) && !point_same(&foot, &e))
                                item_split_at_point(it, &foot);
                        }
                }
                itemlist_free(&piece);
            }
            c = cut ? c->next->next : c->next;
        }
    }
    itemlist_free(&carried);
}
