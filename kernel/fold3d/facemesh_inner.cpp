// Inner cut lines and slits of a face mesh: chains cut to the plain
// contours, thin loops around them filled by one contour on each side,
// bridge points of the loops, outer vertices for slit-joined holes, and long
// cut bands cut in two.

#include "kernel/fold3d/facemesh_inner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/bend_line_split.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

// Callers check kind == TLINE before coming here. The reference points into the item itself, so
// code that goes on to split the item copies the segment first.
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// A closed outline with an item tree for point location.
struct zmeshregion {
    // Borrowed from the contour or loop it was made from, which must outlive the region.
    const zitem* items;
    zsize_tag box;
    // Must be released with itemtree_free_nodes. Copying the struct copies only this pointer, so
    // of several copies just one may free it.
    zitemtree* tree;
};

zmeshregion region_of(const zitem* items)
{
    zmeshregion r{items, {}, nullptr};
    itemlist_extent(const_cast<zitem*>(items), &r.box);
    chain_to_temp_tree(const_cast<zitem*>(items), &r.tree);
    return r;
}

// A point on the boundary does not count as held, because only LOCATE_INSIDE passes. The box test
// comes first to spare the tree search for points that are clearly outside.
bool region_holds(const zmeshregion& r, const zcoord_tag& p)
{
    if (p.x < r.box.xmin || p.x > r.box.xmax || p.y < r.box.ymin || p.y > r.box.ymax)
        return false;
    return itemtree_locate_point_tol(&p, r.tree, geom_tol) == LOCATE_INSIDE;
}

// Splits the line at its crossings with the region items (more than 0.005
// from its ends and from each other); the pieces follow it.
void split_at_crossings(zitem* item, const std::vector<zmeshregion>& regions)
{
    // A copy, since the splits below shorten the item while the cut distances still refer to the
    // full line.
    const zgeomline_tag seg = seg_of(item);
    std::vector<float> cuts;
    for (const zmeshregion& r : regions) {
        if (!seg_box_overlap(&seg, &r.box, geom_tol, false))
            continue;
        for (const zitem* b = r.items; b; b = b->link) {
            if (b->kind != TLINE)
                continue;
            int16_t count = 0;
            zcoord_tag p1, p2;
            seg_intersect(&seg, &seg_of(b), &count, &p1, &p2);
            for (int k = 0; k < count; ++k) {
                // Crossings are kept as distances from the line's start, so sorting them gives
                // their order along the line.
                const float t = point_gap(seg.start, k == 0 ? p1 : p2);
                if (t > geom_tol && t < seg.length - geom_tol)
                    cuts.push_back(t);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    zitem* cur = item;
    float last = 0.0f;
    for (float t : cuts) {
        if (t - last <= geom_tol)
            continue;
        zcoord_tag p;
        seg_point_at(&seg, t, &p);
        // The split returns the rear piece, which holds the remaining cuts because they come in
        // rising order.
        cur = item_split_at_point(cur, &p);
        last = t;
    }
}

// Unit normal to the left of the line p-q.
zcoord_tag left_normal(const zcoord_tag& p, const zcoord_tag& q)
{
    const float len = point_gap(p, q);
    // A line without length has no direction; the zero vector avoids a division by zero.
    if (len <= 0.0f)
        return {0, 0};
    return {-(q.y - p.y) / len, (q.x - p.x) / len};
}

// Open unless the caller repeats the first point at the end. Fewer than two points give a null
// list.
zitem* polyline(const std::vector<zcoord_tag>& pts, int16_t type)
{
    zitem* list = nullptr;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        itemlist_append(&list, line_of_type(pts[i], pts[i + 1], type));
    return list;
}

// The list turned counter-clockwise.
void make_ccw(zitem** list)
{
    // A positive signed area means counter-clockwise, so a list that already runs that way is left
    // untouched.
    if (path_signed_area(*list) < 0.0)
        chain_reverse(list);
}

// The contour takes over the items. Its box is measured here, so items changed later need the box
// measured again.
zcontour* plain_contour(zitem* items)
{
    zcontour* c = contour_new();
    c->items = items;
    c->kind = 0;
    itemlist_extent(items, &c->box);
    return c;
}

}  // namespace

// Keeps the parts of the chains that lie inside some kind-0 contour and outside the holes. Lines
// are first split where they cross a contour or hole, so a piece lies wholly on one side and its
// middle can decide for it. Without a kind-0 contour nothing is kept and the list ends up empty.
void inner_lines_cut_contours(const zfolddesign* /*design*/, const zcontour* contours, const zloop* holes,
                              zcontour** chains)
{
    if (!chains || !*chains)
        return;
    std::vector<zmeshregion> plain;
    std::vector<zmeshregion> cutters;
    for (const zcontour* c = contours; c; c = c->next)
        if (c->kind == 0 && c->items)
            plain.push_back(region_of(c->items));
    // The plain contours come first in the joint list and the holes follow, so this count is the
    // border between "must be inside one" and "must be inside none".
    const size_t nplain = plain.size();
    std::vector<zmeshregion> all = plain;
    for (const zloop* l = holes; l; l = l->next)
        if (l->items)
            all.push_back(region_of(l->items));
    zcontour* out = nullptr;
    for (zcontour* c = *chains; c; c = c->next) {
        for (zitem* it = c->items; it;) {
            // Taken before the split, which links new pieces in behind the item; they have been
            // cut at the crossings already and need no second visit.
            zitem* after = it->link;
            if (it->kind == TLINE)
                split_at_crossings(it, all);
            it = after;
        }
        // Runs of kept pieces become chains of their own.
        zitem* run = nullptr;
        zitem* tail = nullptr;
        // Moves the collected run into a contour that inherits the kind of its source chain. Does
        // nothing when no run is open, so two dropped pieces in a row make no empty chain.
        auto close_run = [&]() {
            if (run) {
                zcontour* k = contour_new();
                k->items = run;
                k->kind = c->kind;
                itemlist_extent(run, &k->box);
                contourlist_append(k, &out);
            }
            run = tail = nullptr;
        };
        zitem* it = c->items;
        // The items are handed out one by one below; emptying the contour first keeps the final
        // contourlist_free from reaching them.
        c->items = nullptr;
        while (it) {
            zitem* next = it->link;
            it->link = nullptr;
            zcoord_tag m;
            item_mid_point(it, &m);
            bool keep = false;
            for (size_t k = 0; k < nplain && !keep; ++k)
                keep = region_holds(all[k], m);
            // A piece running along a hole's edge is not inside the hole and stays, whereas one
            // running along the outer edge of its only contour has failed the test above.
            for (size_t k = nplain; k < all.size() && keep; ++k)
                keep = !region_holds(all[k], m);
            if (keep) {
                itemlist_append_tail(it, &run, &tail);
            } else {
                item_free(&it);
                // A dropped piece leaves a gap, so what follows has to start a new chain.
                close_run();
            }
            it = next;
        }
        close_run();
    }
    // The joint list holds copies of the plain regions with the same tree pointers; freeing
    // through it alone releases each tree once.
    for (zmeshregion& r : all)
        itemtree_free_nodes(&r.tree);
    contourlist_free(chains);
    *chains = out;
}

// Builds a thin type-14 loop round each open chain and appends to extra the two contours that fill
// it, one on either side of the chain. Both contours have the chain as a common edge, so it
// survives as an edge inside the filled loop. Closed chains and chains shorter than the loop's
// full width get neither loop nor contours.
zloop* inner_lines_loops(const zfolddesign* /*design*/, int /*mode*/, zcontour** chains, zcontour** extra)
{
    if (!chains)
        return nullptr;
    const float w = inner_loop_half_width;
    zloop* loops = nullptr;
    for (const zcontour* c = *chains; c; c = c->next) {
        std::vector<zcoord_tag> p;
        std::vector<int16_t> types;
        for (const zitem* it = c->items; it; it = it->link) {
            if (p.empty())
                p.push_back(item_start_point_val(it));
            const zcoord_tag e = item_end_point_val(it);
            // Pieces that end within the tolerance of the last vertex are skipped along with their
            // type, so types stays one shorter than p and types[i] belongs to the side from p[i]
            // to p[i + 1].
            if (point_gap(e, p.back()) <= geom_tol)
                continue;
            p.push_back(e);
            types.push_back(it->type);
        }
        if (p.size() < 2 || point_gap(p.front(), p.back()) <= geom_tol || itemlist_length(c->items) < 2 * w)
            continue;
        // A single straight piece gets its middle as a vertex: the loop is
        // pointed at the chain's ends and never reaches past them.
        if (p.size() == 2) {
            // Only inner vertices are offset to the sides, so two points alone would give a ring
            // without area. With the middle added, a straight piece becomes a slim diamond.
            p.insert(p.begin() + 1, zcoord_tag{(p[0].x + p[1].x) * 0.5f, (p[0].y + p[1].y) * 0.5f});
            types.push_back(types[0]);
        }
        const size_t n = p.size();
        std::vector<zcoord_tag> left, right;
        for (size_t i = 1; i + 1 < n; ++i) {
            // The mitre of the two sides, at most three widths long.
            const zcoord_tag a = left_normal(p[i - 1], p[i]);
            const zcoord_tag b = left_normal(p[i], p[i + 1]);
            const float len = std::hypot(a.x + b.x, a.y + b.y);
            // The sum of two unit normals shrinks as the turn gets sharper, and the offset has to
            // grow by 2 / len to keep the sides w away. Straight on, len is 2 and the factor 1; a
            // right angle has len 1.414 and factor 1.414. The cap of 3 stops spikes at sharp
            // turns, and at a full reversal, where the sum vanishes, the first normal is used
            // alone.
            const float scale = len > 1e-6f ? std::min(2.0f / len, 3.0f) / len : 0.0f;
            const zcoord_tag nv = len > 1e-6f ? zcoord_tag{(a.x + b.x) * scale, (a.y + b.y) * scale} : a;
            left.push_back({p[i].x + w * nv.x, p[i].y + w * nv.y});
            right.push_back({p[i].x - w * nv.x, p[i].y - w * nv.y});
        }
        // The loop: from the start along the left side to the end and back
        // along the right.
        std::vector<zcoord_tag> ring = {p[0]};
        ring.insert(ring.end(), left.begin(), left.end());
        ring.push_back(p[n - 1]);
        ring.insert(ring.end(), right.rbegin(), right.rend());
        ring.push_back(p[0]);
        zitem* loop_items = polyline(ring, 14);
        // Out along the left and back along the right runs clockwise, so the ring normally gets
        // reversed here.
        make_ccw(&loop_items);
        zloop* l = nullptr;
        loop_new(&l);
        l->items = loop_items;
        looplist_append(l, &loops);

        // The chain with its own types and one side each.
        zitem* chain = nullptr;
        for (size_t i = 0; i + 1 < n; ++i)
            itemlist_append(&chain, line_of_type(p[i], p[i + 1], types[i]));
        std::vector<zcoord_tag> lside = {p[0]};
        lside.insert(lside.end(), left.begin(), left.end());
        lside.push_back(p[n - 1]);
        zitem* lhalf = polyline(lside, 14);
        // The left half needs the chain from its end back to its start. The copy is made before
        // the right half takes over the chain itself, so the two contours share no items.
        zitem* back = chain_reversed_copy(chain);
        itemlist_concat(back, &lhalf);
        std::vector<zcoord_tag> rside = {p[n - 1]};
        rside.insert(rside.end(), right.rbegin(), right.rend());
        rside.push_back(p[0]);
        zitem* rhalf = chain;
        itemlist_concat(polyline(rside, 14), &rhalf);
        make_ccw(&lhalf);
        make_ccw(&rhalf);
        contourlist_append(plain_contour(lhalf), extra);
        contourlist_append(plain_contour(rhalf), extra);
    }
    return loops;
}

// Casts a ray to the left from each inner loop's left-most vertex and makes the nearest hit on a
// hole loop a vertex there. Returns the hit points as zero-length lines, which the caller owns; a
// loop with no hit within 30 adds no point.
zitem* inner_loops_bridge_points(const zloop* inner_loops, zloop* holes)
{
    zitem* points = nullptr;
    for (const zloop* l = inner_loops; l; l = l->next) {
        if (!l->items)
            continue;
        zcoord_tag h = item_start_point_val(l->items);
        for (const zitem* it = l->items; it; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            if (e.x < h.x)
                h = e;
        }
        const zcoord_tag far = {h.x - 30.0f, h.y};
        zgeomline_tag ray{};
        seg_set_line(&ray, &h, &far);
        float best = 1e10f;
        zitem* hit = nullptr;
        zloop* hit_loop = nullptr;
        zcoord_tag at{};
        for (zloop* g = holes; g; g = g->next) {
            if (!g->items)
                continue;
            zsize_tag box;
            itemlist_extent(g->items, &box);
            // Passes over loops the ray cannot reach. The 0.04 margin also rules out the inner
            // loop itself should it be among the holes, since its box starts exactly at h.x.
            if (box.ymin > h.y + geom_tol || box.ymax < h.y - geom_tol || !(box.xmin < h.x - 0.04f))
                continue;
            for (zitem* it = g->items; it; it = it->link) {
                if (it->kind != TLINE)
                    continue;
                int16_t count = 0;
                zcoord_tag p1, p2;
                seg_intersect(&ray, &seg_of(it), &count, &p1, &p2);
                for (int k = 0; k < count; ++k) {
                    const zcoord_tag& p = k == 0 ? p1 : p2;
                    const float d = point_gap(h, p);
                    if (d < best && d > geom_tol) {
                        best = d;
                        hit = it;
                        hit_loop = g;
                        at = p;
                    }
                }
            }
        }
        if (!hit)
            continue;
        const zcoord_tag s = item_start_point_val(hit);
        const zcoord_tag e = item_end_point_val(hit);
        // A hit at an end of the item already has a vertex, and splitting there would leave a
        // piece of almost no length. The point is still reported below.
        if (point_gap(s, at) > geom_tol && point_gap(e, at) > geom_tol) {
            item_split_at_point(hit, &at);
            if (hit_loop->tree) {
                // The tree was built from the items before the split and does not know the new
                // piece, so it is rebuilt; a loop that had no tree stays without one.
                itemtree_free_nodes(&hit_loop->tree);
                hit_loop->tree = loop_tree_build(hit_loop->items);
            }
        }
        itemlist_append(&points, item_new_line(&at, &at));
    }
    return points;
}

// For a hole joined to the outline by a pair of type-99 slit items, puts a vertex on the outline
// straight to the left of the hole's left-most vertex. Works on an array of the list's items, so a
// slit pair and the hole between them are an index range.
void outline_hole_bridge_points(zitem* items)
{
    if (!items)
        return;
    zsize_tag box;
    itemlist_extent(items, &box);
    std::vector<zitem*> v;
    for (zitem* it = items; it; it = it->link)
        v.push_back(it);
    for (size_t a = 0; a < v.size(); ++a) {
        if (v[a]->type != 99)
            continue;
        const zcoord_tag as = item_start_point_val(v[a]);
        size_t b = a + 1;
        while (b < v.size()) {
            const zcoord_tag be = item_end_point_val(v[b]);
            // The return slit is the type-99 item that ends where the slit at a began; the items
            // strictly between the two are the hole's boundary.
            if (v[b]->type == 99 && point_same(&be, &as))
                break;
            ++b;
        }
        if (b >= v.size() || b == a + 1)
            continue;
        zcoord_tag h = item_end_point_val(v[a + 1]);
        for (size_t k = a + 1; k < b; ++k) {
            const zcoord_tag e = item_end_point_val(v[k]);
            if (e.x < h.x)
                h = e;
        }
        const zcoord_tag far = {box.xmin, h.y};
        zgeomline_tag ray{};
        seg_set_line(&ray, &h, &far);
        zitem* hit = nullptr;
        // Starts left of the whole outline, so any true crossing lies further right and replaces
        // it.
        zcoord_tag at{box.xmin - 1.0f, h.y};
        for (size_t k = 0; k < v.size(); ++k) {
            if (k >= a && k <= b)
                continue;
            zitem* it = v[k];
            if (it->kind != TLINE)
                continue;
            const zcoord_tag s = item_start_point_val(it);
            const zcoord_tag e = item_end_point_val(it);
            // Only items running downward across the height of h count, which on a
            // counter-clockwise outline are those with the interior to their right in x. An item
            // that merely touches that height with an end is passed over.
            if (!(s.y > h.y && e.y < h.y))
                continue;
            int16_t count = 0;
            zcoord_tag p1, p2;
            seg_intersect(&seg_of(it), &ray, &count, &p1, &p2);
            // The greatest x still left of h wins, which is the crossing nearest to the hole.
            if (count > 0 && p1.x < h.x && p1.x > at.x) {
                at = p1;
                hit = it;
            }
        }
        if (!hit)
            continue;
        const zcoord_tag s = item_start_point_val(hit);
        const zcoord_tag e = item_end_point_val(hit);
        if (point_gap(s, at) > geom_tol && point_gap(e, at) > geom_tol) {
            zitem* copy = item_split_at_point(hit, &at);
            const auto where = std::find(v.begin(), v.end(), hit);
            // Inserting in front of a shifts the slit up by one. Without this step the loop would
            // come to the same slit item again.
            if (static_cast<size_t>(where - v.begin()) < a)
                ++a;
            // Keeps the array in list order, so later slits see the rear piece as a candidate too.
            v.insert(where + 1, copy);
        }
    }
}

void contours_prepare_triangulation(zcontour* contours)
{
    for (zcontour* c = contours; c; c = c->next) {
        if (c->kind != 0)
            continue;
        bool slits = false;
        for (const zitem* it = c->items; it && !slits; it = it->link)
            slits = it->type == 99;
        if (slits)
            outline_hole_bridge_points(c->items);
    }
}

namespace {

// The item continues straight on in its successor to twice its length
// (within 0.005; at any length with any_length): the successor's end lies on
// the item's carrier.
bool doubles_on(const zitem* item, const zitem* next, bool any_length)
{
    if (item->kind != TLINE || next->kind != TLINE || seg_of(item).radius > 0.0f || seg_of(next).radius > 0.0f)
        return false;
    const zgeomline_tag& s = seg_of(item);
    const float len = point_gap(s.start, s.end);
    if (!(len > geom_tol))
        return false;
    // Measures the successor's end in the item's own frame: off is the distance from its carrier,
    // along the distance from its start. For an item from (0,0) to (2,0), a successor ending at
    // (4,0) has along 4 and passes; one ending at (5,0) passes only with any_length.
    const zcoord_tag e = item_end_point_val(next);
    const float ux = (s.end.x - s.start.x) / len, uy = (s.end.y - s.start.y) / len;
    const float off = std::fabs((e.x - s.start.x) * uy - (e.y - s.start.y) * ux);
    const float along = (e.x - s.start.x) * ux + (e.y - s.start.y) * uy;
    return off <= geom_tol && along > len && (any_length || std::fabs(along - 2.0f * len) <= geom_tol);
}

}  // namespace

// Cuts a kind-5 contour in two between the ends of the two items that run straight on, and appends
// type-1 cross lines to walls. Contours with fewer than five items, or with any other number of
// such items than two, are left alone.
void cut_bands_split_long(zcontour* contours, zitem** walls)
{
    for (zcontour* c = contours; c;) {
        zcontour* next = c->next;
        if (c->kind != 5 || itemlist_count(c->items) < 5) {
            c = next;
            continue;
        }
        bool any_length = false;
        for (const zitem* it = c->items; it; it = it->link)
            any_length = any_length || it->type == 105;
        // The items that go on straight to twice their length (the closed
        // contour's last item continues in its first).
        std::vector<zitem*> doubled;
        for (zitem* it = c->items; it; it = it->link)
            if (doubles_on(it, it->link ? it->link : c->items, any_length))
                doubled.push_back(it);
        if (doubled.size() != 2 ||
            point_same(&seg_of(doubled[0]).end, &seg_of(doubled[1]).end)) {
            c = next;
            continue;
        }
        // Restarted after the first, the part up to the second joins the
        // two ends.
        zitem* first = doubled[0];
        zitem* second = doubled[1];
        // Copied by value, because the contour is rotated and split before the points are last
        // used.
        const zcoord_tag a = seg_of(first).end, b = seg_of(second).end;
        const float step = std::fmin(item_length(first), item_length(second));
        // When the first item is the last of the list, its successor is already the head. The
        // rotation stays even if the split below fails; a closed contour only changes its starting
        // item.
        chain_rotate_to_item(first->link ? first->link : c->items, &c->items);
        zitem* part = nullptr;
        // Copies are taken before the split, which rearranges the contour's own items. The second
        // item itself is not included.
        for (const zitem* it = c->items; it && it != second; it = it->link)
            itemlist_append(&part, item_copy(it));
        zitem* chord = item_new_line_xy(a.x, a.y, b.x, b.y);
        if (!contour_split_along_chord(chord, nullptr, 0.0f, c)) {
            itemlist_free(&chord);
            itemlist_free(&part);
            c = next;
            continue;
        }
        itemlist_free(&chord);
        // The cross lines: from the part through the starts of the further
        // items of its offset, as far again; one line between the two ends
        // when the offset leaves none.
        zitem* offset = itemlist_copy(part);
        if (offset && chain_offset_core(-step, 0, false, &offset) != OFFSET_OK)
            itemlist_free(&offset);
        bool crossed = false;
        // The first offset item is skipped because its start is an end of the offset chain; the
        // starts of the others are its inner vertices.
        for (const zitem* it = offset ? offset->link : nullptr; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            zcoord_tag foot = s;
            float along = 0.0f;
            if (!chain_nearest_point(part, &s, &foot, &along))
                continue;
            // Mirrors the foot through the offset vertex, so the line is twice as long as the
            // offset distance there: foot (1,0) and vertex (1,2) give (1,4).
            const zcoord_tag far = {2.0f * s.x - foot.x, 2.0f * s.y - foot.y};
            zitem* cross = item_new_line_xy(foot.x, foot.y, far.x, far.y);
            cross->type = 1;
            itemlist_append(walls, cross);
            crossed = true;
        }
        if (!crossed) {
            zitem* cross = item_new_line_xy(a.x, a.y, b.x, b.y);
            cross->type = 1;
            itemlist_append(walls, cross);
        }
        itemlist_free(&offset);
        itemlist_free(&part);
        // After a successful split the other half follows c directly. Stepping over both keeps the
        // new halves from being examined again.
        c = c->next->next;
    }
}
