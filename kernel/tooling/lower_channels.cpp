// Lower stripping board channels: the gap measure between two contours.

#include "kernel/tooling/lower_channels.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/path_area.h"
#include "kernel/fold3d/chain_extend.h"
#include "kernel/tooling/tool_class.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/point.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Tolerance for treating two lengths, distances or positions along a segment as equal, so splits
// and trims in this file do not leave slivers shorter than this.
constexpr float SAME = 0.005f;
constexpr float QUARTERS_FROM = 15.0f;

// The fraction runs from 0 at the item's start to 1 at its end. A line or arc turns it into a
// distance along itself, so 0.25 of a segment 20 long is the point 5 from its start; other kinds
// go through a parametric curve that takes the fraction directly.
void point_along(const zitem* it, float fraction, zcoord_tag* out)
{
    if (it->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        seg_point_at(&s, fraction * s.length, out);
        return;
    }
    zpcurve f{};
    item_to_pcurve(it, &f);
    pcurve_point_at(&f, fraction, out);
}

}  // namespace

// Keeps `values` in ascending order, with `counts` parallel to it. Both arrays must hold
// DIST_HISTOGRAM_MAX entries, and `*count` is the number in use. With `far` set, a distance above
// CHANNEL_GAP_MAX is dropped instead of counted.
void dist_histogram_add(float distance, bool far, float* values, int16_t* counts, int* count)
{
    if (far && distance > CHANNEL_GAP_MAX)
        return;
    int n = *count;
    int at = 0;
    // Stops at the first bin that is not clearly below the distance, so the lowest bin within
    // tolerance wins: with bins 2.000 and 2.004, a distance of 2.003 is counted at 2.000.
    while (at < n && values[at] < distance - SAME)
        ++at;
    if (at < n && std::fabs(values[at] - distance) <= SAME) {
        ++counts[at];
        return;
    }
    // A full table adds no bin and moves no value; the distance is counted in the bin nearest to
    // it.
    if (n >= DIST_HISTOGRAM_MAX) {
        int best = 0;
        for (int i = 1; i < n; ++i) {
            if (std::fabs(values[i] - distance) < std::fabs(values[best] - distance))
                best = i;
        }
        ++counts[best];
        return;
    }
    // Shifting the larger bins up keeps the order that chain_gap_width relies on when it reads the
    // first and last bins as the smallest and largest distance.
    for (int i = n; i > at; --i) {
        values[i] = values[i - 1];
        counts[i] = counts[i - 1];
    }
    values[at] = distance;
    counts[at] = 1;
    *count = n + 1;
}

// Samples points along `a`, measures each to its nearest point on `b`, and returns the most
// frequent distance in `*width`. The result is false when nothing could be measured or the largest
// distance exceeds CHANNEL_GAP_MAX; in the second case `*width` is still set. With `far` set,
// larger distances never enter the table, so one usable sample is enough for true.
bool chain_gap_width(const zitem* a, const zitem* b, bool far, float* width)
{
    float values[DIST_HISTOGRAM_MAX];
    int16_t counts[DIST_HISTOGRAM_MAX];
    int n = 0;
    *width = 0.0f;
    auto measure = [&](const zcoord_tag& p) {
        float along = 0.0f;
        zcoord_tag foot{};
        if (chain_nearest_seg_point(b, &p, &along, &foot))
            dist_histogram_add(std::hypot(p.x - foot.x, p.y - foot.y), far, values, counts, &n);
    };
    zcoord_tag p{};
    // The start of the chain is sampled once here. The loop takes only later points of each item,
    // because an item's end is also the start of the next one and would otherwise count twice.
    if (a) {
        point_along(a, 0.0f, &p);
        measure(p);
    }
    for (const zitem* it = a; it; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        // The order matters: a short item uses only the first two entries, its middle and end,
        // while one longer than QUARTERS_FROM also uses the quarter points.
        float fractions[4] = {0.5f, 1.0f, 0.25f, 0.75f};
        int used = item_length(it) > QUARTERS_FROM ? 4 : 2;
        for (int k = 0; k < used; ++k) {
            point_along(it, fractions[k], &p);
            measure(p);
        }
    }
    if (n == 0)
        return false;
    int best = 0;
    // The strict comparison over ascending bins settles a tie in favour of the smaller distance.
    for (int i = 1; i < n; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    *width = values[best];
    return values[n - 1] <= CHANNEL_GAP_MAX && values[n - 1] - values[0] <= CHANNEL_GAP_MAX;
}

// Gives `code` to the parts of `b` that lie beside a segment of `a`. Both ends of the segment are
// projected onto each segment of `b`, and both offsets must be below the tolerance. Items of `b`
// may be split in place, so its item count can grow, but its head stays the same. Beziers on
// either side are passed over.
void chain_mark_along(const zitem* a, zitem* b, float tolerance, int16_t code)
{
    for (const zitem* p = a; p; p = p->link) {
        if (p->kind != TLINE)
            continue;
        const zgeomline_tag& ps = item_as_line(p)->seg;
        for (zitem* s = b; s; s = s->link) {
            if (s->kind != TLINE)
                continue;
            zgeomline_tag& ss = item_as_line(s)->seg;
            zcoord_tag foot{};
            float a0 = 0.0f, a1 = 0.0f, o0 = 0.0f, o1 = 0.0f;
            seg_project_point(&ss, &ps.start, &foot, &a0, &o0);
            seg_project_point(&ss, &ps.end, &foot, &a1, &o1);
            if (std::fabs(o0) >= tolerance || std::fabs(o1) >= tolerance)
                continue;
            // A negative radius is how line_between stores a straight segment. When both are
            // straight, the whole of `s` takes the code and no split is made.
            if (ps.radius < 0.0f && ss.radius < 0.0f) {
                s->type = code;
                continue;
            }
            // The projected range is clamped to the segment, so a neighbour lying wholly before or
            // after it collapses to nothing and is skipped below.
            float top = ss.length - SAME;
            float lo = std::fmin(std::fmax(std::fmin(a0, a1), 0.0f), top);
            float hi = std::fmin(std::fmax(std::fmax(a0, a1), 0.0f), top);
            if (hi - lo <= SAME || lo >= ss.length)
                continue;
            // Cuts out the covered stretch. For a segment of length 10 covered from 3 to 7, the
            // first split leaves 0 to 3 in `s`, `hi` becomes 4 measured from the new start, and
            // the second split ends the middle piece there. Only that piece, 3 to 7, takes the
            // code.
            zitem* middle = s;
            if (lo > SAME) {
                zcoord_tag at{};
                seg_point_at(&ss, lo, &at);
                item_split_at(s, &at);
                middle = s->link;
                hi -= lo;
            }
            zgeomline_tag& ms = item_as_line(middle)->seg;
            if (hi < ms.length - SAME) {
                zcoord_tag at{};
                seg_point_at(&ms, hi, &at);
                item_split_at(middle, &at);
            }
            middle->type = code;
            // Continues from the coded piece, so the loop next visits the remainder behind it.
            s = middle;
        }
    }
    chain_join_tangent_ex(b, 0.1f, 0);
}

// Unlinks the contour of the given type with the greatest total line, arc and bezier length and
// hands it to the caller; null when the type does not occur. On equal lengths the earlier one is
// taken.
zcontour* contourlist_take_longest(int16_t type, zcontour** list)
{
    zcontour* best = nullptr;
    // Starting below zero lets a contour without items, whose length is 0, still be chosen when
    // there is no longer one.
    double best_len = -1.0;
    for (zcontour* c = *list; c; c = c->next) {
        if (c->type != type)
            continue;
        double len = 0.0;
        for (const zitem* it = c->items; it; it = it->link)
            len += it->kind == TLINE || it->kind == TBEZIER ? item_length(it) : 0.0f;
        if (len > best_len) {
            best_len = len;
            best = c;
        }
    }
    if (best)
        contourlist_unlink(best, list);
    return best;
}

namespace {

// Compares only the chain's first start with its last end and does not check the joints between. A
// chain that begins or ends with a bezier counts as open.
bool chain_closed(const zitem* chain)
{
    if (!chain || chain->kind != TLINE)
        return false;
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    return last->kind == TLINE && point_same(&item_as_line(last)->seg.end, &item_as_line(chain)->seg.start);
}

// Makes a straight segment from `a` to `b` with the attributes of `attrs`, which must be a TLINE
// item because its segment is overwritten. The copy is detached from the chain and its bridge
// pattern is reset.
zitem* line_between(const zitem* attrs, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* it = item_copy(attrs);
    it->link = nullptr;
    item_bridge_pattern_set(nullptr, it);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = a;
    s.end = b;
    s.centre = a;
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    return it;
}

}  // namespace

// Restarts a closed chain at the first item of a run of the given type. Runs are compared by the
// length of their opening item, not by their total length. An open chain, or one wholly of that
// type, is left alone.
void chain_rotate_to_longest_run(int16_t type, zitem** chain)
{
    if (!chain_closed(*chain))
        return;
    // Beginning with the last item as predecessor lets the first item be judged across the closing
    // joint, so a run that passes through the chain's start is not taken to begin there.
    zitem* prev = *chain;
    while (prev->link)
        prev = prev->link;
    zitem* best = nullptr;
    for (zitem* it = *chain; it; prev = it, it = it->link) {
        if (it->type != type || prev->type == type)
            continue;
        if (!best || item_length(it) > item_length(best))
            best = it;
    }
    if (best)
        chain_rotate_to_item(best, chain);
}

// Moves the start of each contour that opens with a marked item to its first unmarked item. A
// contour marked throughout keeps its start.
void contours_rotate_past_mark(int16_t mark, zcontour* list)
{
    for (zcontour* c = list; c; c = c->next) {
        if (!c->items || c->items->type != mark)
            continue;
        zitem* other = c->items;
        while (other && other->type == mark)
            other = other->link;
        if (other)
            chain_rotate_to_item(other, &c->items);
    }
}

// Lengthens every uncoded run of lines and arcs by `lead` at each joint with a coded item, at the
// coded item's expense. With a lead of 0.7, an uncoded line ending at x = 20 before a coded line
// from 20 to 30 gains a piece from 20 to 20.7, and the coded line then starts at 20.7. The chain
// is treated as closed.
void chain_mark_transitions_lead(float lead, zitem** chain, int16_t code)
{
    if (!*chain || lead <= SAME)
        return;
    zitem* first = *chain;
    zitem* p = first;
    while (p) {
        zitem* q = p->link ? p->link : first;
        // Saved before the insertion so the walk steps over the new piece. After an uncoded `p`
        // the piece is uncoded too and stands before a coded item, so visiting it would insert
        // another piece, without end.
        zitem* next = p->link;
        // The last item is paired with the first, and `p != q` keeps a chain of one item from
        // being paired with itself. Joints that touch a bezier get no lead.
        if (p != q && p->kind == TLINE && q->kind == TLINE && (p->type == code) != (q->type == code)) {
            zitem* lead_item = nullptr;
            if (p->type == code) {
                // Before the uncoded q: back along its start direction.
                const zgeomline_tag& qs = item_as_line(q)->seg;
                zcoord_tag d{};
                seg_start_dir(&qs, &d);
                zcoord_tag from{qs.start.x - lead * d.x, qs.start.y - lead * d.y};
                item_trim_at_point(1, &from, p);
                lead_item = line_between(q, from, qs.start);
            } else {
                // After the uncoded p: on along its end direction.
                const zgeomline_tag& ps = item_as_line(p)->seg;
                zcoord_tag d{};
                seg_end_dir(&ps, &d);
                zcoord_tag to{ps.end.x + lead * d.x, ps.end.y + lead * d.y};
                item_trim_at_point(2, &to, q);
                lead_item = line_between(p, ps.end, to);
            }
            lead_item->link = p->link;
            p->link = lead_item;
        }
        p = next;
    }
}

// Leaves just one unmarked run, the one reaching lowest in y, and marks all the others. An edge
// with no mark at all is left as it is.
void board_edge_mark_rest(zitem* edge)
{
    constexpr int16_t MARK = 216;
    std::vector<zitem*> items;
    for (zitem* it = edge; it; it = it->link)
        items.push_back(it);
    size_t n = items.size();
    size_t first_mark = n;
    for (size_t i = 0; i < n && first_mark == n; ++i)
        first_mark = items[i]->type == MARK ? i : n;
    if (first_mark == n)
        return;   // one closed run: nothing to mark
    // Runs of unmarked items, walked round the closed chain from a mark.
    size_t best_start = n, best_len = 0;
    float best_y = 1e11f;
    // Starting just behind a mark ensures that no run is cut in two by the end of the vector. With
    // marks at 0 and 3 among five items, the runs are 1 to 2 and 4.
    for (size_t k = 1; k <= n;) {
        size_t i = (first_mark + k) % n;
        if (items[i]->type == MARK) {
            ++k;
            continue;
        }
        size_t len = 0;
        float ymin = 1e11f;
        while (k + len <= n && items[(first_mark + k + len) % n]->type != MARK) {
            zsize_tag box{};
            item_extent(items[(first_mark + k + len) % n], &box);
            ymin = std::fmin(ymin, box.ymin);
            ++len;
        }
        if (ymin < best_y) {
            best_y = ymin;
            best_start = i;
            best_len = len;
        }
        k += len;
    }
    for (size_t i = 0; i < n; ++i) {
        // Distance of item `i` behind the start of the kept run, counted round the chain. With
        // five items and a kept run of one item at 4, item 4 gives 0 and stays, while item 1 gives
        // 2 and is marked.
        size_t from_start = (i + n - (best_start == n ? 0 : best_start)) % n;
        if (best_start == n || from_start >= best_len)
            items[i]->type = MARK;
    }
}

namespace {

constexpr int16_t EDGE = 175;
constexpr int16_t HOLE = 176;
constexpr int16_t CHANNEL = 179;
constexpr int16_t BLOCK = 184;
constexpr int16_t MARK_KEEP = 215;
// Must stay the highest of these types: run_lies_along and chain_mark_near_runs test `>=
// MARK_EDGE` to recognise items already marked, and MARK_KEEP has to fall below that test.
constexpr int16_t MARK_EDGE = 216;
constexpr int NEAR_RUNS_MIN_ITEMS = 5;
constexpr float TOOL_WIDTH_SAME = 0.01f;
constexpr float LEAD_FACTOR = 0.35f;
constexpr float GAP_ALLOWANCE = 0.25f;
constexpr float HOLE_NEAR = 8.0f;
constexpr float HOLE_RUN_MIN_FACTOR = 0.4f;

float chain_length(const zitem* chain)
{
    float len = 0.0f;
    for (const zitem* it = chain; it; it = it->link)
        len += it->kind == TLINE || it->kind == TBEZIER ? item_length(it) : 0.0f;
    return len;
}

// The chain must not be empty, since its first item is read without a check.
void chain_ends(const zitem* chain, zcoord_tag* s, zcoord_tag* e)
{
    zcoord_tag dummy{};
    item_end_points(chain, s, &dummy);
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    item_end_points(last, &dummy, e);
}

// The part of a line/arc chain between the distances from and to along it.
zitem* chain_copy_between(const zitem* chain, float from, float to)
{
    // The copies form a new list that the caller frees; it is null when no segment overlaps the
    // range. For two lines of length 5 and a range of 2 to 8, the first is cut to its part from 2
    // on and the second to its first 3.
    zitem* out = nullptr;
    float at = 0.0f;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        float a = at, b = at + s.length;
        at = b;
        if (b <= from || a >= to)
            continue;
        zitem* piece = item_copy(it);
        if (to < b - SAME) {
            zcoord_tag p{};
            seg_point_at(&s, to - a, &p);
            item_trim_at_point(1, &p, piece);
        }
        if (from > a + SAME) {
            zcoord_tag p{};
            seg_point_at(&s, from - a, &p);
            item_trim_at_point(2, &p, piece);
        }
        itemlist_append(&out, piece);
    }
    return out;
}

// Decides whether a run, represented by its middle point, lies beside `d` and not merely close to
// one of its ends.
bool run_lies_along(const zcoord_tag& middle, const zitem* d, float tolerance)
{
    if (itemlist_min_dist(&middle, d) >= 2.0f * tolerance)
        return false;
    float len = chain_length(d);
    if (len <= 2.0f * tolerance || d->type >= MARK_EDGE)
        return true;
    // Takes the ends off `d` before measuring again, so a run that is near only around a corner
    // fails. With a tolerance of 2.25, a chain 40 long loses 6.75 at each end, and one 12 long
    // loses a quarter, 3.
    float cut = std::fmin(len / 4.0f, 3.0f * tolerance);
    zitem* inner = chain_copy_between(d, cut, len - cut);
    bool near = inner && itemlist_min_dist(&middle, inner) < 2.0f * tolerance;
    itemlist_free(&inner);
    return near;
}

// Re-links a closed chain to start after the item whose end lies lowest
// (highest with top set).
void chain_start_after_extreme_end(bool top, zitem** chain)
{
    zitem* best = nullptr;
    float best_y = 0.0f;
    for (zitem* it = *chain; it; it = it->link) {
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        if (!best || (top ? e.y > best_y : e.y < best_y)) {
            best = it;
            best_y = e.y;
        }
    }
    // If the extreme end belongs to the last item, the chain already starts right after it and
    // needs no rotation.
    if (best && best->link)
        chain_rotate_to_item(best->link, chain);
}

// Accepts only a criterion for exactly the channel type. A range that merely contains it, or a
// criterion with further ranges, does not qualify.
bool toolclass_cuts_channel(const ztoolclass* tc)
{
    for (int32_t key : {CK_TYPE, CK_GENTYPE}) {
        const zcriterion* c = filter_find_key(&tc->filter, key);
        if (c && !c->next_range && c->v.i.lo == CHANNEL && c->v.i.hi == CHANNEL)
            return true;
    }
    return false;
}

void contour_refresh_box(zcontour* c)
{
    extent_init(&c->box);
    if (c->items)
        itemlist_extent(c->items, &c->box);
}

float chain_type_length(const zitem* chain, int16_t type)
{
    float len = 0.0f;
    for (const zitem* it = chain; it; it = it->link)
        len += it->type == type && (it->kind == TLINE || it->kind == TBEZIER) ? item_length(it) : 0.0f;
    return len;
}

void chain_retype(zitem* chain, int16_t from, int16_t to)
{
    for (zitem* it = chain; it; it = it->link)
        if (it->type == from)
            it->type = to;
}

// The channel contours along the 216 pieces of the marked edge, offset by
// half the width towards the board's inside.
zcontour* edge_channels(zdoc_tag* doc, zitem** edge, float width, int subtype, float lead)
{
    // The marked pieces are copied before the leads shorten them in the edge, so the channels
    // follow the full marked stretches while the edge itself keeps the shortened ones.
    zitem* pieces = itemlist_copy_type(MARK_EDGE, *edge);
    chain_mark_transitions_lead(lead, edge, MARK_EDGE);
    if (!pieces)
        return nullptr;
    // The sign of the offset follows the sense in which the edge is drawn, so the channel lands on
    // the inner side for either sense.
    float inward = path_signed_area(*edge) >= 0.0 ? -width / 2.0f : width / 2.0f;
    itemlist_fill_type(pieces, CHANNEL);
    zcontour* runs = chain_follow(doc, pieces, CHAIN_ANY_FIXED, 0.0f, SAME);
    zcontour* out = nullptr;
    for (zcontour* r = runs; r; r = r->next) {
        zitem* off = chain_offset(inward, OFFSET_CORNER_EXTEND, false, r->items);
        if (!off)
            continue;
        chain_set_attrs(off, 0, CHANNEL, static_cast<uint8_t>(subtype));
        chain_extend_ends(lead, off);
        zcontour* c = contour_new();
        c->items = off;
        c->type = CHANNEL;
        contour_refresh_box(c);
        contourlist_append(c, &out);
    }
    contourlist_free(&runs);
    return out;
}

}  // namespace

// Second pass after chain_mark_along, judging whole runs of equal attributes instead of single
// segments. Each run of `b` is matched to the run of `a` nearest to its two ends and takes the
// code if its middle lies along that run. Chains `b` of fewer than NEAR_RUNS_MIN_ITEMS items are
// left alone.
void chain_mark_near_runs(const zitem* a, zitem** b, float tolerance, int16_t code)
{
    if (!a || itemlist_count(*b) < NEAR_RUNS_MIN_ITEMS)
        return;
    // `a` is copied because the runs are freed at the end, whereas the items of `*b` themselves
    // move into the runs and are joined back into one chain afterwards.
    zcontour* ra = chain_follow(nullptr, itemlist_copy(a), CHAIN_SAME_ATTRS, 0.0f, SAME);
    zcontour* rb = chain_follow(nullptr, *b, CHAIN_SAME_ATTRS, 0.0f, SAME);
    *b = nullptr;
    for (zcontour* r = rb; r; r = r->next) {
        if (!r->items || r->items->type >= MARK_EDGE)
            continue;
        zcoord_tag s{}, e{};
        chain_ends(r->items, &s, &e);
        const zitem* nearest = nullptr;
        float best = 0.0f;
        for (zcontour* d = ra; d; d = d->next) {
            if (!d->items)
                continue;
            // Summing the distances of both ends favours a run that accompanies the whole length
            // over one that only touches one end.
            float sum = itemlist_min_dist(&s, d->items) + itemlist_min_dist(&e, d->items);
            if (!nearest || sum < best) {
                nearest = d->items;
                best = sum;
            }
        }
        if (!nearest)
            continue;
        zcoord_tag middle{};
        if (!chain_point_at(r->items, chain_length(r->items) / 2.0f, &middle))
            continue;
        if (run_lies_along(middle, nearest, tolerance))
            itemlist_fill_type(r->items, code);
    }
    *b = contourlist_join_chains(&rb);
    if (*b)
        chain_join_tangent_ex(*b, 0.01f, 0);
    contourlist_free(&ra);
}

// Returns the subtype of the first channel tool class with this width, or 0 if that class names no
// subtype. No match gives -1, so callers must test for `>= 0`.
int tool_class_for_width(zdoc_tag* doc, const zoutoptions* options, float width)
{
    (void)doc;
    if (!options)
        return -1;
    for (const ztoolclass* tc = options->tool_classes; tc; tc = tc->next) {
        // Only a width that differs by less than the tolerance matches: one
        // that is not a number differs by nothing measurable and never does.
        if (!toolclass_cuts_channel(tc) || !(std::fabs(tc->width - width) < TOOL_WIDTH_SAME))
            continue;
        const zcriterion* sub = filter_find_key(&tc->filter, CK_SUBTYPE);
        return sub ? sub->v.i.lo : 0;
    }
    return -1;
}

// Works on the list in place in two stages: first the longest board edge against all blocks, then
// each hole against the blocks. Contours taken out are put back at the end, except blocks dropped
// in the hole stage, and the new edge channels come last.
void lower_board_channels(zdoc_tag* doc, const zoutoptions* options, zcontour** list)
{
    // The contour's type is taken from its first item, because the take functions below select by
    // it.
    for (zcontour* c = *list; c; c = c->next)
        if (c->items)
            c->type = c->items->type;
    zcontour* edge = contourlist_take_longest(EDGE, list);
    zcontour* longest = contourlist_take_longest(BLOCK, list);
    zcontour* blocks = contourlist_take_type(BLOCK, list);
    if (longest)
        contourlist_append(longest, &blocks);
    zcontour* channels = nullptr;

    float w = 0.0f;
    int subtype = -1;
    // The gap is measured from the block's points to the edge, not from the
    // edge's: the few points taken along a long edge item (its ends,
    // quarters and middle) may all lie more than 8 from a short block, which
    // would then get no channel though it runs along the edge.
    if (edge && longest && chain_gap_width(longest->items, edge->items, true, &w))
        subtype = tool_class_for_width(doc, options, w);
    // Reached only when edge and block exist and a tool fits the gap; otherwise edge and blocks go
    // on unmarked. For a gap of 2, the lead is 0.7 and the marking tolerance 2.25.
    if (subtype >= 0) {
        const float lead = LEAD_FACTOR * w;
        const float g = w + GAP_ALLOWANCE;
        zitem* m = itemlist_copy(edge->items);
        chain_start_after_extreme_end(false, &m);
        for (zcontour* b = blocks; b; b = b->next) {
            zitem* k = itemlist_copy(b->items);
            chain_start_after_extreme_end(true, &k);
            // Block and edge mark each other, first by segments and then by runs. The block's
            // leads come last because they move its marked stretches, which the edge is compared
            // with. Marks on `m` add up over all blocks, so its own leads wait for edge_channels.
            chain_mark_along(m, k, g, MARK_KEEP);
            chain_mark_along(k, m, g, MARK_EDGE);
            chain_mark_near_runs(m, &k, g, MARK_KEEP);
            chain_mark_near_runs(k, &m, g, MARK_EDGE);
            chain_mark_transitions_lead(lead, &k, MARK_KEEP);
            itemlist_free(&b->items);
            b->items = k;
            contour_refresh_box(b);
        }
        board_edge_mark_rest(m);
        // Must run before the retyping below, as it finds its pieces by MARK_EDGE.
        channels = edge_channels(doc, &m, w, subtype, lead);
        chain_retype(m, MARK_EDGE, MARK_KEEP);
        chain_rotate_to_longest_run(EDGE, &m);
        itemlist_free(&edge->items);
        edge->items = m;
        contour_refresh_box(edge);
    }

    zcontour* holes = contourlist_take_type(HOLE, list);
    for (zcontour* h = holes; h; h = h->next) {
        if (!h->items)
            continue;
        zcoord_tag middle{};
        // Only the middle of the hole's first item decides which blocks are near enough to be
        // considered.
        point_along(h->items, 0.5f, &middle);
        bool matched = false;
        float c = 0.0f;
        int u = 0;
        zcontour* b = blocks;
        while (b) {
            zcontour* next = b->next;
            if (!b->items) {
                b = next;
                continue;
            }
            // Brings the block to a positive area first, so the reversals around the marking start
            // from a known sense and leave it positive again.
            if (path_signed_area(b->items) < 0.0)
                chain_reverse(&b->items);
            float cw = 0.0f;
            int su = -1;
            if (itemlist_min_dist(&middle, b->items) >= HOLE_NEAR || !chain_gap_width(b->items, h->items, true, &cw)
                || (su = tool_class_for_width(doc, options, cw)) < 0) {
                b = next;
                continue;
            }
            const float g = cw + GAP_ALLOWANCE;
            chain_reverse(&b->items);
            chain_mark_along(b->items, h->items, g, MARK_EDGE);
            chain_mark_along(h->items, b->items, g, MARK_EDGE);
            chain_mark_near_runs(h->items, &b->items, g, MARK_EDGE);
            // A block with too little marked length is freed and removed from `blocks`, so it does
            // not return to the list. For a gap of 2 the limit is 0.4 * 2.25 = 0.9.
            if (chain_type_length(b->items, MARK_EDGE) < HOLE_RUN_MIN_FACTOR * g) {
                itemlist_free(&b->items);
                contourlist_unlink(b, &blocks);
                contour_release(&b);
                b = next;
                continue;
            }
            chain_retype(b->items, MARK_EDGE, MARK_KEEP);
            chain_reverse(&b->items);
            contour_refresh_box(b);
            matched = true;
            // If several blocks match, the last one sets the width and subtype of the hole's
            // channel.
            c = cw;
            u = su;
            b = next;
        }
        if (!matched) {
            // Blocks rejected for too short a run may already have marked the hole, so those marks
            // are turned into MARK_KEEP here as well.
            chain_retype(h->items, MARK_EDGE, MARK_KEEP);
            continue;
        }
        // The channel lies half the tool width inside the hole, whichever
        // sense the hole was drawn in (a fixed sign would move a clockwise
        // hole's channel out into the block).
        zitem* shrunk = itemlist_copy(h->items);
        chain_offset_closed(path_signed_area(shrunk) >= 0.0 ? -c / 2.0f : c / 2.0f, OFFSET_CORNER_EXTEND, &shrunk);
        if (!shrunk)
            continue;
        // The shrunken outline replaces the hole, so the hole contour itself becomes the channel
        // and no separate contour is added.
        chain_set_attrs(shrunk, 0, CHANNEL, static_cast<uint8_t>(u));
        itemlist_free(&h->items);
        h->items = shrunk;
        h->type = CHANNEL;
        contour_refresh_box(h);
    }
    contourlist_append(holes, list);
    // Done after the hole stage, which can add further MARK_KEEP stretches to the blocks.
    contours_rotate_past_mark(MARK_KEEP, blocks);
    contourlist_append(blocks, list);
    if (edge)
        contourlist_append(edge, list);
    contourlist_append(channels, list);
}
