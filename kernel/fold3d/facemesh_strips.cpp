// Strip records, thick edges and triangles of a face mesh. Band contours are
// read along their closed list from the fold item: five end-line pieces to
// the stations P1..P5, the far edge, and five pieces back through Q5..Q1 to
// the fold item's start.

#include "kernel/fold3d/facemesh_strips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

// Kind given to a contour once its strips are about to be recorded. Kinds 3 and 4 that pass the
// band checks become 2 as well; a contour that fails them keeps the kind it had.
constexpr int16_t role_band = 2;

// Zeroes the whole record, so fields a caller leaves alone read 0. Since 0 is also a valid vertex
// and strip number, callers must store -1 themselves wherever "none" is meant.
zstrip strip_cleared()
{
    zstrip s;
    std::memset(&s, 0, sizeof s);
    return s;
}

// Indexed view of the list, so that callers can step both ways round the closed contour modulo its
// size. The pointers are borrowed from the contour and hold only as long as its items do.
std::vector<const zitem*> items_of(const zcontour* c)
{
    std::vector<const zitem*> v;
    for (const zitem* it = c->items; it; it = it->link)
        v.push_back(it);
    return v;
}

// The band's fold item: a fold-like item (else, when allowed, a cut item)
// with five profile pieces (pointage 2) on either side of it along the
// closed list, the first such in list order. The far edge of a twelve-item
// band is the fold line offset and so carries a fold type too: asking for
// a single fold-like item besides the pieces would leave every such band
// without strips (and its crease unbent). Both have pieces on either side;
// a band's list starts at its fold item, so the first one is taken.
const zitem* band_fold_item(const zcontour* c, bool cut_too)
{
    const std::vector<const zitem*> v = items_of(c);
    const int n = static_cast<int>(v.size());
    // Eleven is the fold item plus five pieces on either side. With fewer, the forward and
    // backward walks would meet and count one item twice.
    if (n < 11)
        return nullptr;
    const zitem* cut = nullptr;
    for (int i = 0; i < n; ++i) {
        const bool fold = ruletype_is_fold_like(v[i]->type);
        if (!fold && !(cut_too && v[i]->type == 1))
            continue;
        bool pieces = true;
        // With n = 12 and i = 0 this reads items 1 to 5 forwards and 11 to 7 backwards, leaving
        // item 6 as the far edge. Adding n before the modulo keeps the backward index from going
        // negative.
        for (int k = 1; k <= 5 && pieces; ++k)
            pieces = v[(i + k) % n]->pointage == 2 && v[(i - k + n) % n]->pointage == 2;
        if (!pieces)
            continue;
        if (fold)
            return v[i];
        cut = v[i];
    }
    return cut;
}

// Types 4 and 9 decide by themselves, even without a design. Other types count only when the
// design has edge folds and the preset at the item differs from zero by more than 1e-5.
bool is_edge_fold(const zfolddesign* design, const zitem* f)
{
    if (f->type == 4 || f->type == 9)
        return true;
    return design && design->has_edge_folds && std::fabs(fold_preset_at_item(design, f)) > 1e-5f;
}

// Drops a triangle with an unresolved (negative) vertex, so n counts only what was written.
// Capacity is in triangles of three numbers, and growing from 4 gives 24. The array may move when
// it grows, which is why the caller's pointer and capacity are both updated through their
// addresses; the array must come from malloc, or be null with capacity 0.
void triangle_push(int32_t** tri, int32_t* cap, int32_t* n, int32_t a, int32_t b, int32_t c)
{
    if (a < 0 || b < 0 || c < 0)
        return;
    if (*n >= *cap) {
        *cap = 2 * *cap + 16;
        *tri = static_cast<int32_t*>(std::realloc(*tri, sizeof(int32_t) * 3 * *cap));
    }
    int32_t* t = *tri + 3 * (*n)++;
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

}  // namespace

bool ruletype_is_fold_like(int16_t type)
{
    return ruletype_is_fold(type) || type == 101 || type == 103 || type == 108 || type == 109;
}

bool band_stations(const zcontour* band, const zitem* f, zcoord_tag p[6], zcoord_tag q[6])
{
    const std::vector<const zitem*> v = items_of(band);
    const int n = static_cast<int>(v.size());
    if (n < 11)
        return false;
    // An f that is not an item of this band is found at the end, i = n, and gives false with p and
    // q left unwritten.
    const int i = static_cast<int>(std::find(v.begin(), v.end(), f) - v.begin());
    if (i >= n)
        return false;
    p[0] = item_end_point_val(f);
    q[0] = item_start_point_val(f);
    // The p side walks forwards and takes end points, the q side walks backwards and takes start
    // points, so p[k] and q[k] lie opposite each other across the band. In a closed band of eleven
    // items there is no far edge, and p[5] and q[5] are the same point.
    for (int k = 1; k <= 5; ++k) {
        p[k] = item_end_point_val(v[(i + k) % n]);
        q[k] = item_start_point_val(v[(i - k + n) % n]);
    }
    return true;
}

int32_t facemesh_band_records(zcontour* contours, const zpointtree* tree, const zedgerecord* records,
                              int32_t nrecords, int32_t capacity, zstrip* strips, int32_t* pervertex)
{
    // Resets the whole table, so this must run before the line and wall records, which only add
    // their claims to it.
    for (int32_t k = 0; k < tree->count; ++k)
        pervertex[k] = -1;
    int32_t n = 0;
    for (zcontour* c = contours; c; c = c->next) {
        if (c->kind < 2 || c->kind > 4)
            continue;
        // Cut items are not accepted here, though facemesh_triangulate does accept them: a band
        // built about a cut item gets profile triangles but no strips.
        const zitem* f = band_fold_item(c, false);
        if (!f)
            continue;
        int items = 0, pieces = 0;
        for (const zitem* it = c->items; it; it = it->link) {
            ++items;
            pieces += it != f && it->pointage == 2;
        }
        // Stricter than band_fold_item, which asks only for the ten pieces next to the fold item:
        // here nothing but the far edge may be added, so a contour with further items or further
        // profile pieces gets no strips.
        if ((items != 11 && items != 12) || pieces != 10)
            continue;
        c->kind = role_band;
        zcoord_tag p[6], q[6];
        band_stations(c, f, p, q);
        // The end line at the fold item's end comes first, so a lone band gives strip n for p and
        // n + 1 for q.
        for (const zcoord_tag* line : {p, q}) {
            int32_t v[6];
            for (int k = 0; k < 6; ++k)
                v[k] = pointtree_find(tree, line[k]);
            // Station 1 identifies an end line. Station 0 would not do, because different end
            // lines can start at the same fold vertex; those become partners below. Three bands in
            // a row have six end lines, of which two are shared, and so give four strips.
            bool known = false;
            for (int32_t s = 0; s < n && !known; ++s)
                known = strips[s].v[1] == v[1];
            if (known || n >= capacity)
                continue;
            zstrip s = strip_cleared();
            std::memcpy(s.v, v, sizeof v);
            s.partner = -1;
            // Looks backwards for the latest strip starting at the same fold vertex and links the
            // two both ways. The new strip is not stored yet, but n is the number it will take.
            for (int32_t k = n - 1; k >= 0; --k) {
                if (strips[k].v[0] == v[0]) {
                    s.partner = k;
                    strips[k].partner = n;
                    break;
                }
            }
            // A vertex claimed before passes to the newer strip.
            for (int k = 0; k < 6; ++k)
                if (v[k] >= 0)
                    pervertex[v[k]] = n;
            strips[n++] = s;
        }
    }
    for (int32_t s = 0; s < n; ++s)
        strips[s].mark = 0;
    // Marking needs the finished strips, as each point goes to its nearest one. The start of each
    // item plus the end of the last covers the joints of the line without visiting one twice.
    for (int32_t r = 0; r < nrecords; ++r) {
        const zitem* last = nullptr;
        for (const zitem* it = records[r].line; it; it = it->link) {
            strips_mark_near_point(strips, n, tree->points, item_start_point_val(it));
            last = it;
        }
        if (last)
            strips_mark_near_point(strips, n, tree->points, item_end_point_val(last));
    }
    return n;
}

void strips_mark_near_point(zstrip* strips, int32_t n, const zcoord_tag* points, const zcoord_tag& p)
{
    int32_t best = -1;
    float best_d = 1e30f;
    for (int32_t s = 0; s < n; ++s) {
        // A strip whose first vertex was not found has no point to measure from.
        if (strips[s].v[0] < 0)
            continue;
        const float d = point_gap(points[strips[s].v[0]], p);
        // On equal distances the lower strip number stays. At most one strip is marked per call,
        // and an existing mark is never cleared.
        if (d < best_d) {
            best_d = d;
            best = s;
        }
    }
    if (best >= 0 && best_d < 0.5f)
        strips[best].mark = 1;
}

// Slots and numbers differ here: chain j is written to strips[j] but entered in pervertex as first
// + j, so the caller passes the address of the slot for number first. With first = 3, two chains
// fill slots 0 and 1 and claim their vertices as 3 and 4.
void facemesh_line_records(const zcontour* chains, const zpointtree* tree, int32_t first, zstrip* strips,
                           int32_t* pervertex)
{
    int32_t j = 0;
    for (const zcontour* c = chains; c; c = c->next, ++j) {
        zstrip s = strip_cleared();
        const std::vector<const zitem*> v = items_of(c);
        // An empty chain still uses up a slot, which keeps strip numbers in step with the chain
        // order.
        if (v.empty()) {
            for (int k = 0; k < 6; ++k)
                s.v[k] = -1;
        } else {
            // A chain of fewer than five items repeats its last end vertex.
            s.v[0] = pointtree_find(tree, item_start_point_val(v[0]));
            for (int k = 1; k < 6; ++k)
                s.v[k] = pointtree_find(tree, item_end_point_val(v[std::min<size_t>(k - 1, v.size() - 1)]));
            // Foot and direction come from the end of the second item, or of the first when the
            // chain has just one. The value is the length of the whole chain: 1 + 1.414 = 2.414
            // for items of lengths 1 and 1.414.
            const zitem* second = v[std::min<size_t>(1, v.size() - 1)];
            s.foot = item_end_point_val(second);
            s.dir = item_end_dir(second, false);
            s.type = v[0]->type;
            s.value = itemlist_length(c->items);
        }
        s.partner = -1;
        s.fold = s.fold2 = -1;
        for (int k = 0; k < 6; ++k)
            if (s.v[k] >= 0)
                pervertex[s.v[k]] = first + j;
        strips[j] = s;
    }
}

namespace {

// 1.3 times the distance from p to the nearest cut item (type 1 or 261) of
// the outline farther than 0.05 whose nearest point lies more than 0.05
// along dir from p; 1e30 when none.
float wall_width_limit(const zitem* outline, const zcoord_tag& p, const zcoord_tag& dir)
{
    float best = 1e30f;
    for (const zitem* it = outline; it; it = it->link) {
        if (it->type != 1 && it->type != 261)
            continue;
        zcoord_tag foot;
        float along = 0.0f, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        // Items touching the point, such as outline pieces that meet the wall there, would
        // otherwise force the width to almost nothing.
        if (d <= 0.05f)
            continue;
        // Signed distance along dir; its size alone matters, so cuts ahead and behind both count.
        // For p = (10, 0) and dir = (0, 1), a foot at (10, -1) gives -1 and counts, while a foot
        // at (30, 0) gives 0 and is passed over.
        const float off = (foot.x - p.x) * dir.x + (foot.y - p.y) * dir.y;
        if (std::fabs(off) <= 0.05f)
            continue;
        best = std::min(best, d);
    }
    return best < 1e29f ? 1.3f * best : 1e30f;
}

}  // namespace

void facemesh_wall_records(const zitem* walls, const zitem* outline, const zpointtree* tree, int32_t first,
                           int32_t k0, zstrip* strips, int32_t* pervertex)
{
    std::vector<const zitem*> v;
    for (const zitem* it = walls; it; it = it->link)
        v.push_back(it);
    for (size_t j = 0; j < v.size(); ++j) {
        const zitem* it = v[j];
        zstrip s = strip_cleared();
        zcoord_tag mid;
        if (it->type == 105)
            mid = item_half_point(it);
        else
            item_mid_point(it, &mid);
        s.v[0] = pointtree_find(tree, item_start_point_val(it));
        s.v[1] = pointtree_find(tree, mid);
        s.v[2] = pointtree_find(tree, item_end_point_val(it));
        s.v[3] = s.v[4] = s.v[5] = -1;
        // The slot is k0 + j and the number first + k0 + j, so strips must point at the slot of
        // number first. With first = 7 and k0 = 2, the first wall item goes to strips[2] as number
        // 9. A vertex shared by two items ends up with the later one.
        const int32_t number = first + k0 + static_cast<int32_t>(j);
        for (int k = 0; k < 3; ++k)
            if (s.v[k] >= 0)
                pervertex[s.v[k]] = number;
        s.partner = -1;
        s.fold = s.fold2 = -1;
        s.type = it->type;
        s.foot = item_end_point_val(it);
        s.dir = item_end_dir(it, false);
        const float length = item_length(it);
        s.value = length;
        // The width is the smallest of three bounds. Neighbour starts (0, 0) and (10, 4) are
        // 10.770 apart, a cut 1 away allows 1.3, and a length of 4 allows 15.2, so the value is
        // 1.3. The list is not wrapped: at either end the item's own start stands in for the
        // missing neighbour, and an item alone gets 0.
        if (it->type == 105) {
            const zcoord_tag start = item_start_point_val(it);
            const zcoord_tag before = j > 0 ? item_start_point_val(v[j - 1]) : start;
            const zcoord_tag after = j + 1 < v.size() ? item_start_point_val(v[j + 1]) : start;
            float w = point_gap(before, after);
            w = std::min(w, wall_width_limit(outline, start, s.dir));
            s.value = std::min(w, 3.8f * length);
        }
        strips[k0 + j] = s;
    }
}

zthickedge* facemesh_thick_edges(bool thick, const zcontour* contours, const zpointtree* tree, int32_t* count)
{
    std::vector<zthickedge> out;
    auto add = [&](const zitem* it) {
        out.push_back({pointtree_find(tree, item_start_point_val(it)), pointtree_find(tree, item_end_point_val(it)),
                       it->type});
    };
    for (const zcontour* c = contours; c; c = c->next) {
        // Without thickness only kinds 2 and up give edges, so the plain cut contours handled
        // further down matter only when thick is set.
        if (!thick && c->kind < 2)
            continue;
        if (!c->items)
            continue;
        const int16_t t0 = c->items->type;
        if (c->kind != 0 || (t0 != 80 && t0 != 1)) {
            for (const zitem* it = c->items; it; it = it->link) {
                const int16_t t = it->type;
                if (t == 1 || t == 14 || t == 80 || t == 99 || t == 101 || t == 102 || t == 105 || t == 206)
                    continue;
                add(it);
            }
            continue;
        }
        // A plain cut contour: its items before a short closing notch piece.
        const zitem* stop = nullptr;
        // Only the first type 14 item after the head is examined. If it is 0.035 or longer, is
        // last, or is followed by another type 14 item, the contour gives no edges. Otherwise the
        // items before it are added whatever their type, including the type 1 items that the
        // branch above leaves out.
        for (const zitem* it = c->items->link; it; it = it->link) {
            if (it->type == 14) {
                if (item_length(it) < 0.035f && it->link && it->link->type != 14)
                    stop = it;
                break;
            }
        }
        if (stop)
            for (const zitem* it = c->items; it != stop; it = it->link)
                add(it);
    }
    *count = static_cast<int32_t>(out.size());
    if (out.empty())
        return nullptr;
    // The caller releases this with free.
    zthickedge* r = static_cast<zthickedge*>(std::malloc(sizeof(zthickedge) * out.size()));
    std::memcpy(r, out.data(), sizeof(zthickedge) * out.size());
    return r;
}

void itemlist_drop_short_joined(zitem** list)
{
    if (!*list || !(*list)->link)
        return;
    // Holding the address of the link lets the head be unlinked like any other item, with *list
    // following along.
    zitem** slot = list;
    while (*slot) {
        zitem* it = *slot;
        // The second test keeps the last remaining item however short it is, so the list never
        // becomes empty.
        if (item_length(it) >= 0.009f || !(*list)->link) {
            slot = &it->link;
            continue;
        }
        const zcoord_tag start = item_start_point_val(it);
        *slot = it->link;
        item_free(&it);
        // The slot stays put after a drop, so the successor is measured again with its new start.
        // Dropping (5, 0)-(5.008, 0) makes the next item start at (5, 0), which keeps the contour
        // closed.
        zitem* after = *slot ? *slot : *list;
        item_set_start(&start, after);
    }
}

int32_t facemesh_triangulate(const zfolddesign* design, const zcontour* contours, const zpointtree* tree,
                             int32_t** triangles, int32_t* capacity)
{
    int32_t n = 0;
    std::vector<zcoord_tag> pts;
    std::vector<int32_t> idx;
    for (const zcontour* c = contours; c; c = c->next) {
        // More than ten items matches the minimum of band_stations. A contour of these kinds
        // without a usable fold item falls through and is triangulated like a plain one.
        if (c->kind >= 2 && c->kind <= 4 && itemlist_count(c->items) > 10) {
            const zitem* f = band_fold_item(c, true);
            zcoord_tag p[6], q[6];
            if (f && band_stations(c, f, p, q)) {
                int32_t a[6], b[6];
                for (int k = 0; k < 6; ++k) {
                    a[k] = pointtree_find(tree, p[k]);
                    b[k] = pointtree_find(tree, q[k]);
                }
                const bool edge = is_edge_fold(design, f);
                // Each quad between stations k and k + 1 splits into a[k], a[k+1], b[k] and
                // a[k+1], b[k+1], b[k], which run the same way round as the contour. The
                // comparisons leave out triangles whose two sides meet in one vertex: a full band
                // gives ten, one closing to a point at station 5 gives nine.
                if (a[0] != b[0])
                    triangle_push(triangles, capacity, &n, a[0], a[1], b[0]);
                if (a[1] != b[1])
                    triangle_push(triangles, capacity, &n, a[1], b[1], b[0]);
                // An edge fold has no surface between stations 1 and 2, so a full band gives eight
                // triangles instead of ten.
                if (!edge) {
                    if (a[1] != b[1])
                        triangle_push(triangles, capacity, &n, a[1], a[2], b[1]);
                    if (a[2] != b[2])
                        triangle_push(triangles, capacity, &n, a[2], b[2], b[1]);
                }
                if (a[2] != b[2])
                    triangle_push(triangles, capacity, &n, a[2], a[3], b[2]);
                if (a[3] != b[3]) {
                    triangle_push(triangles, capacity, &n, a[3], b[3], b[2]);
                    triangle_push(triangles, capacity, &n, a[3], a[4], b[3]);
                }
                if (a[4] != b[4]) {
                    triangle_push(triangles, capacity, &n, a[4], b[4], b[3]);
                    triangle_push(triangles, capacity, &n, a[4], a[5], b[4]);
                }
                if (a[5] != b[5])
                    triangle_push(triangles, capacity, &n, a[5], b[5], b[4]);
                continue;
            }
        }
        // The steps below drop items, change types and turn the list, so they work on a copy and
        // leave the contour as it was.
        zitem* work = itemlist_copy(c->items);
        if (!work)
            continue;
        // The area is signed, so clockwise contours give nothing. Slivers go too: for a long strip
        // the limit means a width of about 0.01. A 10 x 5 rectangle has 50 against 0.15 and stays.
        if (path_signed_area(work) <= 0.005 * itemlist_length(work)) {
            itemlist_free(&work);
            continue;
        }
        // Removes nearly coincident start points before they become corners for the triangulation.
        itemlist_drop_short_joined(&work);
        zitem* low = work;
        for (zitem* it = work; it; it = it->link) {
            if (it->type == 102)
                it->type = 1;
            if (item_start_point_val(it).y < item_start_point_val(low).y)
                low = it;
        }
        // The point list then begins at the lowest start point, the first of them in list order
        // when several are equally low.
        chain_rotate_to_item(low, &work);
        pts.clear();
        idx.clear();
        // Points and tree numbers are gathered in parallel, since the triangulation answers with
        // positions in pts that idx turns into vertices. Only start points are taken, so a curved
        // item counts as its chord.
        for (const zitem* it = work; it; it = it->link) {
            pts.push_back(item_start_point_val(it));
            idx.push_back(pointtree_find(tree, pts.back()));
        }
        itemlist_free(&work);
        if (pts.size() <= 2)
            continue;
        int32_t nt = 0;
        int32_t* t = face_triangulate(pts.data(), static_cast<int32_t>(pts.size()), 0, &nt);
        for (int32_t k = 0; k < nt; ++k)
            triangle_push(triangles, capacity, &n, idx[t[3 * k]], idx[t[3 * k + 1]], idx[t[3 * k + 2]]);
        std::free(t);
    }
    return n;
}
