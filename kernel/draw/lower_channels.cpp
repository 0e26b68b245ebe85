// Lower stripping board channels: the gap measure between two contours.

#include "kernel/draw/lower_channels.h"

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/point.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/ruletypes/bridge_pattern.h"

namespace {

// Measures the gap between two item chains and marks, splits, rotates and picks chains by type
// code. Sample points on one chain give distances to the other, which gather in a small sorted
// histogram whose most frequent entry becomes the width. The other routines edit linked lists in
// place, with an item's type serving as its mark. Nothing is kept between calls, so results travel
// only through the lists and out parameters.
constexpr float SAME = 0.005f;
constexpr float QUARTERS_FROM = 15.0f;

// A line is sampled by arc length; any other kind goes through a pcurve, where the fraction is
// handed over as the curve parameter.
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

// Keeps values ascending and more than SAME apart, with counts parallel to them. With far set,
// distances above CHANNEL_GAP_MAX are dropped before they can take a slot.
void dist_histogram_add(float distance, bool far, float* values, int16_t* counts, int* count)
{
    if (far && distance > CHANNEL_GAP_MAX)
        return;
    int n = *count;
    int at = 0;
    while (at < n && values[at] < distance - SAME)
        ++at;
    // The first value of a slot stays its representative: 2.0 followed by 2.004 leaves 2.0 with a
    // count of 2.
    if (at < n && std::fabs(values[at] - distance) <= SAME) {
        ++counts[at];
        return;
    }
    // A full table takes no new value, so the sample goes to the nearest slot and the arrays are
    // never overrun.
    if (n >= DIST_HISTOGRAM_MAX) {
        int best = 0;
        for (int i = 1; i < n; ++i) {
            if (std::fabs(values[i] - distance) < std::fabs(values[best] - distance))
                best = i;
        }
        ++counts[best];
        return;
    }
    for (int i = n; i > at; --i) {
        values[i] = values[i - 1];
        counts[i] = counts[i - 1];
    }
    values[at] = distance;
    counts[at] = 1;
    *count = n + 1;
}

// Samples a against b, so swapping the chains can change the result. Without any sample the width
// is 0 and the result false; otherwise width is set even when the result is false.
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
    // The start is measured once here because the loop below covers only inner points and ends,
    // each end normally being the next item's start.
    if (a) {
        point_along(a, 0.0f, &p);
        measure(p);
    }
    for (const zitem* it = a; it; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        float fractions[4] = {0.5f, 1.0f, 0.25f, 0.75f};
        // Long items also get their quarter points, so a long side weighs more in the vote than a
        // short one.
        int used = item_length(it) > QUARTERS_FROM ? 4 : 2;
        for (int k = 0; k < used; ++k) {
            point_along(it, fractions[k], &p);
            measure(p);
        }
    }
    if (n == 0)
        return false;
    int best = 0;
    for (int i = 1; i < n; ++i) {
        // The strict comparison resolves a tie to the smaller distance, as values ascend.
        if (counts[i] > counts[best])
            best = i;
    }
    *width = values[best];
    // The last value is the largest distance, so a single sample beyond the limit rejects the
    // pair. With far set such samples were already dropped.
    return values[n - 1] <= CHANNEL_GAP_MAX && values[n - 1] - values[0] <= CHANNEL_GAP_MAX;
}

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
            if (ps.radius < 0.0f && ss.radius < 0.0f) {
                s->type = code;
                continue;
            }
            // The overlap is clamped to stop SAME short of the end, so no split can leave a sliver
            // there. The projections may come in either order, hence the inner min and max.
            float top = ss.length - SAME;
            float lo = std::fmin(std::fmax(std::fmin(a0, a1), 0.0f), top);
            float hi = std::fmin(std::fmax(std::fmax(a0, a1), 0.0f), top);
            if (hi - lo <= SAME || lo >= ss.length)
                continue;
            zitem* middle = s;
            // With length 10 and projections 7 and 3, the first split is at 3. The middle piece
            // then starts at 3, so hi becomes 4 in its own measure, and the second split leaves
            // exactly 3 to 7 to be coded.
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
            // Continuing from the middle piece makes the loop test the remainder next, which p may
            // not cover.
            s = middle;
        }
    }
    chain_join_tangent_ex(b, 0.1f, 0);
}

// Unlinks and returns the longest contour of the type, or null with the list untouched. Starting
// from -1 lets a contour of zero length still be chosen; on equal lengths the earlier one wins.
zcontour* contourlist_take_longest(int16_t type, zcontour** list)
{
    zcontour* best = nullptr;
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

zcontour* contourlist_take_type(int16_t type, zcontour** list)
{
    zcontour* out = nullptr;
    zcontour** link = list;
    while (*link) {
        zcontour* c = *link;
        // On a match link stays put, since it already holds the successor. Clearing next first
        // keeps the rest of the source list from being carried into out.
        if (c->type == type) {
            *link = c->next;
            c->next = nullptr;
            contourlist_append(c, &out);
        } else {
            link = &c->next;
        }
    }
    return out;
}

namespace {

// Requires lines at both ends of the chain, so one that begins or ends with a curve counts as
// open.
bool chain_closed(const zitem* chain)
{
    if (!chain || chain->kind != TLINE)
        return false;
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    return last->kind == TLINE && point_same(&item_as_line(last)->seg.end, &item_as_line(chain)->seg.start);
}

zitem* line_between(const zitem* attrs, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* it = item_copy(attrs);
    // The copy takes over the attributes only; it must not point into the source chain or keep its
    // bridge pattern.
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

// Rotates a closed chain to an item that opens a run of the type. Candidates are compared by that
// opening item's own length, not by the run's total. If every item has the type, no run opens and
// the chain stays as it is.
void chain_rotate_to_longest_run(int16_t type, zitem** chain)
{
    if (!chain_closed(*chain))
        return;
    // Starting prev at the last item lets the head be judged against its neighbour across the
    // closure.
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

void contours_rotate_past_mark(int16_t mark, zcontour* list)
{
    for (zcontour* c = list; c; c = c->next) {
        if (!c->items || c->items->type != mark)
            continue;
        zitem* other = c->items;
        while (other && other->type == mark)
            other = other->link;
        // A contour marked throughout has no other item and keeps its start.
        if (other)
            chain_rotate_to_item(other, &c->items);
    }
}

// Shortens coded stretches by lead at each change of code between two lines and fills the space
// with a straight uncoded line. The last item is paired with the first, so the chain is treated as
// closed.
void chain_mark_transitions_lead(float lead, zitem** chain, int16_t code)
{
    if (!*chain || lead <= SAME)
        return;
    zitem* first = *chain;
    zitem* p = first;
    while (p) {
        zitem* q = p->link ? p->link : first;
        // Taken before the insertion, so the new lead line is not visited as an item itself.
        zitem* next = p->link;
        if (p != q && p->kind == TLINE && q->kind == TLINE && (p->type == code) != (q->type == code)) {
            zitem* lead_item = nullptr;
            if (p->type == code) {
                // Before the uncoded q: back along its start direction.
                const zgeomline_tag& qs = item_as_line(q)->seg;
                zcoord_tag d{};
                seg_start_dir(&qs, &d);
                // If q starts at (10, 0) heading along +x and lead is 2, p is trimmed at (8, 0)
                // and the new line runs from there to (10, 0).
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

// Leaves unmarked only the run reaching lowest in y and marks everything else. On equal heights
// the run met first is kept.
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
    // Starting just after a mark means no run is cut by the list's end. The walk finishes at k =
    // n, which is that same mark again.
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
        // Distance from the run's start, counted round the chain. With n = 6, start 5 and length
        // 3, item 0 gives 1 and stays, while item 2 gives 3 and is marked.
        size_t from_start = (i + n - (best_start == n ? 0 : best_start)) % n;
        if (best_start == n || from_start >= best_len)
            items[i]->type = MARK;
    }
}
