// Chain editing and ordering. To split an item at a point is to insert a
// copy after it, the item ending and the copy beginning there
// (item_split_at). The orderings compute each key once and sort stably; an
// already ordered input is recognised in its first pass and left as it is.

#include "kernel/foldgeom/chain_editing.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numeric>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/doubles.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// Edits linked item chains and contour lists in place, and orders them by one float key per
// element. The walks that split or delete save the next link first, so freshly inserted pieces are
// not visited again. Splitting relies on item_split_at leaving the new piece in the item's link.
// The orderings collect elements in a vector, compute the keys, pass both through one stable sort
// and relink the result, so callers must take the new head back through the list pointer.
constexpr float SUBDIVIDE_ROUND = 0.7f;
constexpr float FLAT_RADIUS = 100.0f;
constexpr float FLAT_LENGTH = 10.0f;
// Since a reshaped arc must be longer than FLAT_LENGTH, two ends of 3 always leave more than 4 for
// the middle arc.
constexpr float FLAT_END = 3.0f;
constexpr float GAP_CALIPER_MIN = 0.2f;
constexpr float GAP_MARGIN = 0.1f;
constexpr float CUT_LINE_HALF = 50.0f;
constexpr float CHAIN_GAP = 0.005f;

// Returns a reference into the item, so writing through it reshapes the item itself. Callers check
// for TLINE first.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

bool is_straight_line(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius < 0;
}

// Orders the elements by their keys, stably. Ordered input costs one pass.
template <typename T>
void order_by(std::vector<T>* items, const std::vector<float>& keys)
{
    // Only a strictly smaller key breaks the order, so runs of equal keys count as ordered. Empty
    // and single-element input also leaves here.
    bool ordered = true;
    for (size_t i = 1; i < keys.size() && ordered; i++)
        ordered = !(keys[i] < keys[i - 1]);
    if (ordered)
        return;
    // Sorting indices keeps the keys in place while the comparator reads them, and lets one
    // routine order pointers and index vectors alike.
    std::vector<size_t> idx(keys.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<T> out;
    out.reserve(idx.size());
    for (size_t i : idx)
        out.push_back((*items)[i]);
    *items = std::move(out);
}

// Keeps only the distance along the segment. It is signed and not limited to the length:
// items_trim_to_segment relies on values below 0 and above the length.
float along_segment(const zgeomline_tag* segment, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0, offset = 0;
    seg_project_point(segment, &p, &foot, &along, &offset);
    return along;
}

void sort_items_along(const zgeomline_tag* segment, zitem** list)
{
    std::vector<zitem*> items = itemlist_unlink_to_vector(*list);
    std::vector<float> keys;
    keys.reserve(items.size());
    for (const zitem* it : items)
        keys.push_back(along_segment(segment, item_start_point_val(it)));
    order_by(&items, keys);
    *list = itemlist_from_vector(items);
}

std::vector<zcontour*> contours_of(zcontour* list)
{
    std::vector<zcontour*> out;
    for (zcontour* c = list; c; c = c->next)
        out.push_back(c);
    return out;
}

// Rewrites every next pointer, so the last contour ends the list whatever it pointed at before. An
// empty vector gives a null list.
zcontour* contours_relink(const std::vector<zcontour*>& v)
{
    for (size_t i = 0; i < v.size(); i++)
        v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
    return v.empty() ? nullptr : v[0];
}

}  // namespace

void chain_subdivide(zitem* list, float step)
{
    // Written as a negation so that a NaN step returns as well as zero and negative ones.
    if (!(step > 0))
        return;
    for (zitem* it = list; it;) {
        zitem* next = it->link;
        if (is_straight_line(it)) {
            // A copy is needed because the first split shortens the item, while all division
            // points are measured on the original segment.
            const zgeomline_tag s = seg_of(it);
            const float q = s.length / step;
            // A remainder of at least 0.3 of a step earns another piece: 13 / 10 gives floor(2.0)
            // = 2, 12.9 / 10 gives floor(1.99) = 1. Short items can give 0, and the loop below
            // then does nothing.
            const float nf = std::floor(q + SUBDIVIDE_ROUND);
            // The cap also keeps the float within int range before the cast when the step is tiny.
            const int n = nf > 10000.0f ? 10000 : static_cast<int>(nf);
            zitem* cur = it;
            for (int k = 1; k < n; k++) {
                // Each point comes from k / n on the whole segment, so rounding does not build up
                // from piece to piece. A length of 30 with n = 3 is split at 10 and 20.
                const float f = static_cast<float>(k) / static_cast<float>(n);
                const zcoord_tag p{s.start.x + (s.end.x - s.start.x) * f, s.start.y + (s.end.y - s.start.y) * f};
                item_split_at(cur, &p);
                cur = cur->link;
            }
        }
        it = next;
    }
}

void flat_arc_ends(zitem* item)
{
    if (!item || item->kind != TLINE || item_is_circle(item))
        return;
    zgeomline_tag& s = seg_of(item);
    // Straight lines have a negative radius and drop out here too.
    if (!(s.radius > FLAT_RADIUS) || !(s.length > FLAT_LENGTH))
        return;
    // All points are taken from the untouched arc before any segment is rewritten. The saved end
    // lets the tail finish exactly where the item did.
    zcoord_tag a, b, mid, end = s.end;
    seg_point_at(&s, FLAT_END, &a);
    seg_point_at(&s, s.length - FLAT_END, &b);
    seg_point_at(&s, 0.5f * s.length, &mid);
    // The copies carry over the item's other data; only their segments and links are replaced.
    // They are made before the item itself becomes the first short line.
    zitem* arc = item_copy(item);
    zitem* tail = item_copy(item);
    seg_arc_3points(&a, &mid, &b, &seg_of(arc));
    seg_set_line(&seg_of(tail), &b, &end);
    seg_set_line(&s, &s.start, &a);
    // The new pieces are linked to the rest of the chain first, because item->link is the only
    // hold on it.
    tail->link = item->link;
    arc->link = tail;
    item->link = arc;
}

void circles_halve(zitem* list)
{
    for (zitem* it = list; it;) {
        zitem* next = it->link;
        if (it->kind == TLINE && item_is_circle(it)) {
            zcoord_tag mid;
            seg_point_at(&seg_of(it), 0.5f * seg_of(it).length, &mid);
            item_split_at(it, &mid);
        }
        it = next;
    }
}

void rule_gaps_cut(const zfolddesign* design, zitem* list)
{
    const float caliper = design ? design->caliper : 0.0f;
    // Without a design the caliper counts as 0 and is raised to 0.2. By the limits given in the
    // header, that yields 0.03 x 0.2 = 0.006, lifted to a gap of 0.08.
    const float g = caliper_gap(std::max(caliper, GAP_CALIPER_MIN));
    for (zitem* it = list; it;) {
        zitem* next = it->link;
        if (it->kind != TLINE || it->type != 3 || it->subtype != 3 || !item_as_line(it)->bridges) {
            it = next;
            continue;
        }
        zbridgework work{};
        bridge_work_explicit(it, &work);
        const float length = seg_of(it).length;
        std::vector<float> cuts;
        for (int i = 0; i < work.count && i < bridge_max; i++) {
            const float d = work.pos[i];
            // Drops gaps that would leave a stub of 0.1 or less at either end. With g = 0.08 on a
            // length of 10, a bridge at 0.12 fails (0.08 is not above 0.1), 9.95 fails (9.99 is
            // not below 9.9) and 5 passes.
            if (d - g / 2 > GAP_MARGIN && d + g / 2 < length - GAP_MARGIN)
                cuts.push_back(d);
        }
        // The loop below moves from start to end and cuts only what is left of the rule, so the
        // positions must ascend.
        std::sort(cuts.begin(), cuts.end());
        if (cuts.empty()) {
            it = next;
            continue;
        }
        // The uncut copy is the fixed reference for distances and bridge positions, since the item
        // itself gets shorter with every cut.
        zitem* rule = item_copy(it);
        zitem* cur = it;
        float done = 0;   // distance along the rule of cur's start
        for (float d : cuts) {
            const float a = d - g / 2, b = d + g / 2;
            // Skips a gap that starts inside or right at the end of the previous one. With g =
            // 0.36, bridges at 5 and 5.2 give one gap: the first ends at 5.18 and the second would
            // start at 5.02.
            if (a <= done + geom_tol)
                continue;
            zcoord_tag pa, pb;
            seg_point_at(&seg_of(rule), a, &pa);
            seg_point_at(&seg_of(rule), b, &pb);
            // Two splits make cur, gap and remainder. The gap is then bypassed, detached and
            // freed, and the remainder becomes cur for the next position.
            item_split_at(cur, &pa);
            zitem* gap = cur->link;
            item_split_at(gap, &pb);
            cur->link = gap->link;
            gap->link = nullptr;
            item_free(&gap);
            bridge_pattern_carry_to_piece(rule, &work, cur);
            cur = cur->link;
            done = b;
        }
        // The loop fits the bridges only to pieces that lie before a gap; the piece after the last
        // gap gets its share here.
        bridge_pattern_carry_to_piece(rule, &work, cur);
        item_free(&rule);
        it = next;
    }
}

void item_cut_by_line(int mode, const zcoord_tag* point, const zcoord_tag* direction, zcoord_tag* out, zitem* item)
{
    zgeomline_tag line{};
    const float n = std::hypot(direction->x, direction->y);
    // A zero direction gives a cutting line of zero length at the point instead of a division by
    // zero.
    const float ux = n > 0 ? direction->x / n : 0, uy = n > 0 ? direction->y / n : 0;
    const zcoord_tag p{point->x - CUT_LINE_HALF * ux, point->y - CUT_LINE_HALF * uy};
    const zcoord_tag q{point->x + CUT_LINE_HALF * ux, point->y + CUT_LINE_HALF * uy};
    seg_set_line(&line, &p, &q);
    int16_t count = 0;
    zcoord_tag x1{}, x2{};
    if (item->kind == TLINE)
        seg_intersect(&seg_of(item), &line, &count, &x1, &x2);
    if (count > 0) {
        // Only the first crossing reported is used, even when an arc is met twice. Every mode
        // other than 1 acts as 2.
        item_trim_at_point(mode == 1 ? 1 : 2, &x1, item);
        *out = x1;
        return;
    }
    *out = mode == 1 ? item_end_point_val(item) : item_start_point_val(item);
}

// The item must belong to this contour. The link is cut before the boxes are updated, so that each
// box covers only its own items.
void contour_split_after(zcontour* c, zitem* it)
{
    zcontour* rest = contour_new();
    rest->items = it->link;
    it->link = nullptr;
    contour_box_update(c);
    contour_box_update(rest);
    rest->next = c->next;
    c->next = rest;
}

zcontour* chains_split_at_corners(zitem* list, float angle)
{
    zcontour* contours = chain_follow(nullptr, list, CHAIN_ANY, 0.0f, CHAIN_GAP);
    // The cosine falls as the turn grows, so a dot product below the limit means a turn sharper
    // than the angle. For 0.5 the limit is about 0.88: a joint with dot 0.999 stays, one with 0.05
    // is cut. For 2.0 the limit is about -0.42 and both stay.
    const float limit = std::cos(angle);
    for (zcontour* c = contours; c; c = c->next) {
        for (zitem* it = c->items; it && it->link; it = it->link) {
            if (item_pair_turn_dot(it, it->link) >= limit)
                continue;
            contour_split_after(c, it);
            // The cut-off part is now c->next, so the outer loop searches it for further corners.
            // The condition on it->link above keeps that part from being empty.
            break;
        }
    }
    return contours;
}

void items_orient_sort(const zgeomline_tag* segment, zitem** list)
{
    // Turning must come before sorting, because the sort key is the item's start. An item drawn
    // from 50 to 40 along the segment is turned and then sorts at 40, not 50.
    for (zitem* it = *list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag mid, d, sd;
        item_mid_point(it, &mid);
        item_dir_at_param(it, 0.5f, &d);
        // The segment's direction is taken beside the item's mid point, since an arc's direction
        // changes along its length. Perpendicular items, with a dot product of 0, are not turned.
        seg_dir_at(segment, &mid, &sd);
        if (d.x * sd.x + d.y * sd.y < 0)
            lineitem_flip(it);
    }
    sort_items_along(segment, list);
}

void items_sort_along(const zgeomline_tag* segment, zitem** list)
{
    sort_items_along(segment, list);
}

void contours_sort_along_chain(const zitem* chain, zcontour** list)
{
    std::vector<zcontour*> v = contours_of(*list);
    if (v.size() < 2)
        return;
    std::vector<float> keys;
    for (const zcontour* c : v) {
        zcoord_tag mid{}, foot{};
        float along = 0;
        // The contour is represented by the point halfway along its own length, not by its start,
        // so the direction it was drawn in does not change its place.
        chain_point_at(c->items, 0.5f * itemlist_length(c->items), &mid);
        chain_nearest_point(chain, &mid, &foot, &along);
        keys.push_back(along);
    }
    order_by(&v, keys);
    *list = contours_relink(v);
}

void contours_sort_by_xmin(zcontour** list)
{
    std::vector<zcontour*> v = contours_of(*list);
    std::vector<float> keys;
    for (const zcontour* c : v)
        keys.push_back(c->box.xmin);
    order_by(&v, keys);
    *list = contours_relink(v);
}

void points_dedupe_sort_along(const zitem* chain, zcoord_tag* points, int* count, float* values)
{
    std::vector<zcoord_tag> kept;
    for (int i = 0; i < *count; i++) {
        bool seen = false;
        // Compares only with points already kept, so the first of a coinciding group survives with
        // its own coordinates.
        for (const zcoord_tag& k : kept)
            seen = seen || point_same(&k, &points[i]);
        if (!seen)
            kept.push_back(points[i]);
    }
    std::vector<float> keys;
    for (const zcoord_tag& p : kept) {
        zcoord_tag foot{};
        float along = 0;
        chain_nearest_point(chain, &p, &foot, &along);
        keys.push_back(along);
    }
    std::vector<size_t> idx(kept.size());
    std::iota(idx.begin(), idx.end(), 0);
    // Sorting indices lets points and values follow the same order. Points at 15, 3 and 12 along
    // the chain give indices 1, 2, 0 and values 3, 12, 15.
    order_by(&idx, keys);
    *count = static_cast<int>(kept.size());
    // Reads from kept, not from points, which is being overwritten. Slots beyond the new count are
    // left as they were.
    for (size_t i = 0; i < idx.size(); i++) {
        points[i] = kept[idx[i]];
        values[i] = keys[idx[i]];
    }
}

void segments_offset_pair(float along, float across, zcoord_tag* p, zcoord_tag* q)
{
    const float dx = q->x - p->x, dy = q->y - p->y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The direction is fixed before either point is written, so both move by the same vectors.
    // Coincident points (5,5) with along 1 and across 1 go to (4,6) and (6,6).
    const zcoord_tag u = len > 0 ? zcoord_tag{dx / len, dy / len} : zcoord_tag{1, 0};
    const zcoord_tag left{-u.y, u.x};
    *p = {p->x + across * left.x - along * u.x, p->y + across * left.y - along * u.y};
    *q = {q->x + across * left.x + along * u.x, q->y + across * left.y + along * u.y};
}

void crossings_nearest_middle(const zitem* chain, zcoord_tag* a, zcoord_tag* b)
{
    zgeomline_tag ab{};
    seg_set_line(&ab, a, b);
    const float half = ab.length / 2;
    // The start value of -1 lets a crossing exactly at A, at distance 0, count. A side without a
    // crossing keeps its old point.
    float near_b = 1e10f, far_a = -1;
    zcoord_tag new_a = *a, new_b = *b;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        int16_t count = 0;
        zcoord_tag x[2]{};
        seg_intersect(&ab, &item_as_line(it)->seg, &count, &x[0], &x[1]);
        for (int k = 0; k < count && k < 2; k++) {
            // Distances are measured from the original A, which is why the new points are held
            // back until the loop ends. For A-B of length 10 with crossings at 1, 4, 7 and 9, A
            // goes to 4 and B to 7. A crossing exactly at the middle belongs to A's side.
            const float d = point_dist(a->x, a->y, x[k].x, x[k].y);
            if (d > half && d < near_b) {
                near_b = d;
                new_b = x[k];
            } else if (d <= half && d > far_a) {
                far_a = d;
                new_a = x[k];
            }
        }
    }
    *a = new_a;
    *b = new_b;
}

void item_ends_snap(const zitem* chain, zitem* list, float limit)
{
    if (!chain)
        return;
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag& s = seg_of(it);
        // Starts as the item's own end, so the distance is 0 if the search leaves it unchanged.
        zcoord_tag p = s.start;
        item_end_nearest(chain, &s.start, &p);
        if (point_dist(p.x, p.y, s.start.x, s.start.y) < limit)
            seg_move_end(2, &p, &s);
        p = s.end;
        item_end_nearest(chain, &s.end, &p);
        if (point_dist(p.x, p.y, s.end.x, s.end.y) < limit)
            seg_move_end(1, &p, &s);
    }
}

bool chain_crosses_between(const zitem* list, const zcontour* a, const zcontour* b)
{
    zcoord_tag pa{}, pb{};
    chain_point_at(a->items, 0.5f * itemlist_length(a->items), &pa);
    chain_point_at(b->items, 0.5f * itemlist_length(b->items), &pb);
    zgeomline_tag between{};
    seg_set_line(&between, &pa, &pb);
    const float dx = pb.x - pa.x, dy = pb.y - pa.y;
    // Cross product with the direction from pa to pb: its sign tells the side of the endless line,
    // and 0 means on it.
    auto side = [&](const zcoord_tag& p) { return dx * (p.y - pa.y) - dy * (p.x - pa.x); };
    for (const zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const float s0 = side(item_start_point_val(it)), s1 = side(item_end_point_val(it));
        // An item that merely touches the line with an end, or has both ends on one side, is
        // passed over without an intersection test.
        if (!((s0 < 0 && s1 > 0) || (s0 > 0 && s1 < 0)))
            continue;
        int16_t count = 0;
        zcoord_tag x1{}, x2{};
        // Opposite sides only show that the endless line is crossed. With middles at x = 0 and x =
        // 10, a vertical at x = 12 passes the side test but misses the bounded segment.
        seg_intersect(&item_as_line(it)->seg, &between, &count, &x1, &x2);
        if (count > 0)
            return true;
    }
    return false;
}

namespace {

constexpr float TRIM_MARGIN = 0.05f;
constexpr float TRIM_NORMAL_HALF = 100.0f;
constexpr float DOUBLES_TOL = 0.005f;

// Cuts the item where it crosses the normal to the segment at p (from -100
// to +100), keeping the part after the cut (keep_after) or before it; at p
// itself when it does not cross.
void cut_at_normal(zitem* item, const zcoord_tag& p, const zcoord_tag& normal, bool keep_after)
{
    const zcoord_tag a{p.x - TRIM_NORMAL_HALF * normal.x, p.y - TRIM_NORMAL_HALF * normal.y};
    const zcoord_tag b{p.x + TRIM_NORMAL_HALF * normal.x, p.y + TRIM_NORMAL_HALF * normal.y};
    zgeomline_tag line{};
    seg_set_line(&line, &a, &b);
    int16_t count = 0;
    zcoord_tag x1 = p, x2{};
    if (item->kind == TLINE)
        seg_intersect(&seg_of(item), &line, &count, &x1, &x2);
    // Puts p back in case x1 was written although no crossing was counted.
    if (count <= 0)
        x1 = p;
    item_trim_at_point(keep_after ? 2 : 1, &x1, item);
}

}  // namespace

void items_trim_to_segment(const zgeomline_tag* segment, zitem** list)
{
    const float len = segment->length;
    zcoord_tag dir{};
    float d = 0;
    // The normal comes from the straight direction between the segment's two ends and serves for
    // the cuts at both of them.
    point_unit_dir(&segment->start, &segment->end, &dir, &d);
    const zcoord_tag normal{-dir.y, dir.x};
    for (zitem* it = *list; it;) {
        zitem* next = it->link;
        const float a = along_segment(segment, item_start_point_val(it));
        const float b = along_segment(segment, item_end_point_val(it));
        // On a segment of length 100, a start at 99.97 or an end at 0.04 removes the item. The
        // item's ends are taken as drawn, so one running from 30 back to -20 has b = -20 and goes
        // as well.
        if (!(a < len - TRIM_MARGIN) || !(b > TRIM_MARGIN)) {
            // Takes the list by address because the deleted item may be its head.
            itemlist_delete(list, &it);
            it = next;
            continue;
        }
        if (a < 0)
            cut_at_normal(it, segment->start, normal, true);
        // The projection b is still valid after a cut at the start, which keeps the item's end
        // part.
        if (b > len)
            cut_at_normal(it, segment->end, normal, false);
        it = next;
    }
    items_orient_sort(segment, list);
}

void entries_sort_by_weight(void* entries, int32_t count, size_t entry_size)
{
    // Entries smaller than a float would put the weight's offset before the entry itself.
    if (!entries || count < 2 || entry_size < sizeof(float))
        return;
    auto* bytes = static_cast<unsigned char*>(entries);
    std::vector<float> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) {
        float w;
        // Copied bytewise because the entry size is arbitrary and the weight may not be aligned.
        // With 12-byte entries, the weight of entry 1 is at byte 12 + 12 - 4 = 20.
        std::memcpy(&w, bytes + static_cast<size_t>(i) * entry_size + entry_size - sizeof(float), sizeof w);
        // Negating the key turns the ascending sort into largest first while equal weights still
        // keep their order; reversing the sorted result would not.
        keys[static_cast<size_t>(i)] = -w;  // descending
    }
    std::vector<size_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    order_by(&order, keys);
    // The entries are written back from a full copy, since a slot may be overwritten before its
    // old content has been moved.
    std::vector<unsigned char> copy(bytes, bytes + static_cast<size_t>(count) * entry_size);
    for (size_t i = 0; i < order.size(); i++)
        std::memcpy(bytes + i * entry_size, copy.data() + order[i] * entry_size, entry_size);
}

void doubles_remove_between(zitem** list_a, zitem** list_b)
{
    // With either list empty nothing is compared, so both stay as they are.
    if (!*list_a || !*list_b)
        return;
    zitemtree* ta = nullptr;
    zitemtree* tb = nullptr;
    chain_to_temp_tree(*list_a, &ta);
    chain_to_temp_tree(*list_b, &tb);
    itemtree_remove_doubles(ta, tb, DOUBLES_TOL);
    // The lists must be threaded from the trees before the nodes are freed. Both heads are
    // replaced, as a removed item may have been the first.
    section_item_list(ta, list_a);
    section_item_list(tb, list_b);
    itemtree_free_nodes(&ta);
    itemtree_free_nodes(&tb);
}
