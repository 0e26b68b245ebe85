// Knife items with merged bridges and nicks: breaks along the longest
// coincident line, the gaps of all lines gathered per interval, the knife
// items built, and the coincident lines retired or handed back through extra
// records.

#include "kernel/tooling/knife_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_edit.h"

namespace {

constexpr float end_tol = 0.005f;        // break at a line's end
constexpr float gap_reach = 0.63f;       // a gap reaches an interval by 0.63 of its width
constexpr float bridge_fill = 0.8f;      // share of an interval that bridges may take
constexpr float nick_merge = 1.5f;       // nicks closer than 1.5 widths merge
// Stands for "no bridge met yet" in the search for the smallest width; it has to stay above the
// 1e10 that knife_bridges_gather tests against.
constexpr float no_width = 1e11f;
constexpr float two_pi = 6.28318530718f;

// One work area serves every record in turn. knife_longest_take, knife_breaks_collect and
// knife_bridges_gather each refill their part of it, so they must run in that order for each
// record before the rest is used.
zknifework work;

int seg_count(const zkniferecord* rec)
{
    int n = 0;
    for (const zknifeseg* s = rec->segs; s != nullptr; s = s->next)
        ++n;
    return n;
}

bool same_sense(const zknifework* w, const zknifeseg* s)
{
    return (s->seg.sweep > 0.0f) == w->positive;
}

// Projects p on the longest line and returns how far along it the foot lies. All breaks, bridges
// and nicks are measured on this one scale; a point before the line's start gives a negative
// value.
float along(const zknifework* w, const zcoord_tag& p)
{
    zcoord_tag foot;
    float a = 0.0f, off = 0.0f;
    seg_project_point(&w->longest->seg, &p, &foot, &a, &off);
    return a;
}

// Distance along the knife where an arc segment begins (running the knife's
// way), wrapped by one turn when it lies beyond the reference length.
float arc_start(const zknifework* w, const zknifeseg* s, float reference)
{
    // An arc running the other way begins, seen along the knife, at its own end point. With radius
    // 10 a turn is 62.83, so a start found at 60 against a reference of 15 becomes -2.83.
    float d = along(w, same_sense(w, s) ? s->seg.start : s->seg.end);
    const float full = two_pi * s->seg.radius;
    if (d > reference + end_tol)
        d -= full;
    else if (d + s->seg.length < -end_tol)
        d += full;
    return d;
}

// Breaks bound the intervals, so 4 breaks give 3 intervals; none or one gives 0 rather than a
// negative count.
int intervals(const zknifework* w)
{
    return w->breaks > 1 ? w->breaks - 1 : 0;
}

// Enters a nick at q into every interval it reaches.
void nick_enter(zknifework* w, float q, float width, int16_t side)
{
    const int n = intervals(w);
    for (int i = 0; i < n; ++i) {
        // A nick near a break is entered on both sides of it. With q = 10 and width 1 the reach is
        // 9.37 to 10.63, so the intervals 0 to 10.5 and 10.5 to 20 both get it.
        if (!(w->brk[i] < q + gap_reach * width && w->brk[i + 1] > q - gap_reach * width))
            continue;
        // The widest nick decides both the width and the side for the whole interval.
        if (w->nick_count[i] == 0 || width > w->nick_width[i]) {
            w->nick_width[i] = width;
            w->nick_side[i] = side;
        }
        // All nicks share one vector, grouped by interval and ascending within each group. An
        // insertion therefore moves the first index of every later interval up by one.
        const int first = w->nick_first[i];
        int at = first;
        while (at < first + w->nick_count[i] && w->nicks[at] < q)
            ++at;
        w->nicks.insert(w->nicks.begin() + at, q);
        ++w->nick_count[i];
        for (int k = i + 1; k < n; ++k)
            ++w->nick_first[k];
    }
}

// Closes the gap in the per-interval arrays. It must be called before the break count is lowered,
// since intervals() is derived from it. The nicks vector keeps the erased entries; the first
// indexes move along with their intervals and stay valid.
void interval_erase(zknifework* w, int i)
{
    const int n = intervals(w);
    for (int k = i; k + 1 < n; ++k) {
        w->bridge_count[k] = w->bridge_count[k + 1];
        w->bridge_width[k] = w->bridge_width[k + 1];
        w->nick_count[k] = w->nick_count[k + 1];
        w->nick_first[k] = w->nick_first[k + 1];
        w->nick_width[k] = w->nick_width[k + 1];
        w->nick_side[k] = w->nick_side[k + 1];
    }
}

bool record_holds_leaf(const zkniferecord* rec, const zitemtree* leaf, const zknifeseg* except)
{
    for (const zknifeseg* s = rec->segs; s != nullptr; s = s->next)
        if (s != except && s->leaf == leaf)
            return true;
    return false;
}

// No segment but the longest one, in any record, lies on the longest line.
bool longest_alone(const zkniferecord* list, const zkniferecord* out, const zknifeseg* longest)
{
    // Records already set aside for reuse are no longer in the main list, so both lists have to be
    // searched.
    for (const zkniferecord* l : {list, out})
        for (const zkniferecord* r = l; r != nullptr; r = r->next)
            if (record_holds_leaf(r, longest->leaf, longest))
                return false;
    return true;
}

// The longest line can stand for the knife itself only if the breaks run from 0 to its length, so
// that no other line reaches past it, if at most one interval has bridges, and if no other segment
// lies on the same line.
bool knife_record_reusable(const zkniferecord* list, const zkniferecord* out, const zknifework* w)
{
    if (w->breaks < 2 || std::fabs(w->brk[0]) > end_tol || std::fabs(w->brk[w->breaks - 1] - w->length) > end_tol)
        return false;
    int bridged = 0;
    for (int i = 0; i < intervals(w); ++i)
        if (w->bridge_count[i] > 0)
            ++bridged;
    return bridged <= 1 && longest_alone(list, out, w->longest);
}

// Whether the placement lies on a side of a segment holding the line in one
// of the lists.
bool line_shared_by(const zkniferecord* list, const zkniferecord* out, const zitemtree* leaf,
                    const zplacement* placement)
{
    for (const zkniferecord* l : {list, out})
        for (const zkniferecord* r = l; r != nullptr; r = r->next)
            for (const zknifeseg* s = r->segs; s != nullptr; s = s->next)
                if (s->leaf == leaf && knife_side_has(s->side, placement))
                    return true;
    return false;
}

bool has_extra(const zkniferecord* extra, const zitemtree* leaf)
{
    for (const zkniferecord* r = extra; r != nullptr; r = r->next)
        if (r->segs != nullptr && r->segs->leaf == leaf)
            return true;
    return false;
}

// The same line can occur in several records; this keeps its length from being added to the
// measured total twice.
bool already_counted(const zitem* item)
{
    return std::find(knife_run.counted.begin(), knife_run.counted.end(), item) != knife_run.counted.end();
}

void knife_item_retire(zknifeoneup* oneups, const zkniferecord* list, const zkniferecord* out,
                       zkniferecord** extra, zknifeseg* s)
{
    // An extra record for this line shows that an earlier record has already dealt with it.
    if (has_extra(*extra, s->leaf) || s->leaf->item == nullptr)
        return;
    // Retiring a line changes the design, and with it every one-up that places it. Placements not
    // covered by a segment on this line in either list are collected in needing, to get the line
    // back through an extra record. With three one-ups of which two are covered, count is 3 and
    // needing holds one.
    int count = 0;
    zknifeside* needing = nullptr;
    for (zknifeoneup* u = oneups; u != nullptr; u = u->next) {
        zplacement* p = u->header != nullptr ? u->header->placement : nullptr;
        if (p == nullptr || p->doc != s->doc)
            continue;
        ++count;
        if (line_shared_by(list, out, s->leaf, p))
            continue;
        if (needing == nullptr)
            needing = knife_side_new();
        knife_side_add(needing, p);
    }
    zitem* line = s->leaf->item;
    if (needing != nullptr) {
        zkniferecord* x = knife_record_new();
        x->sides = needing;
        x->doc_a = s->doc;
        zknifeseg* g = knife_seg_new();
        *g = *s;
        // The copied segment still points to its neighbours in the old record and has to be cut
        // off from them.
        g->next = nullptr;
        g->side = needing;
        // The geometry comes from the design's own line instead of the segment, to match the
        // identity transform set below.
        g->seg = item_as_line(line)->seg;
        x->segs = g;
        x->items = item_copy(line);
        x->items->link = nullptr;
        // The copy is written into the layout: its rule type in the layout's terms.
        zplacement* first = knife_side_at(needing, 0);
        g->mirrored = first != nullptr && xform_is_mirrored(&first->xform);
        x->items->type = knife_ruletype_to_doc(s->doc, line, g->mirrored);
        // Its regions place the line's own design.
        x->type_doc = s->doc;
        x->design_type = line->type;
        x->type_mirror_rel = false;
        x->xform = xform_identity;
        x->next = *extra;
        *extra = x;
    }
    // A measuring run adds up lengths and leaves the line as it is: a line of 50 in a design
    // placed three times adds 150.
    if (knife_run.measuring) {
        if (!already_counted(line)) {
            knife_run.counted.push_back(line);
            knife_run.measured += static_cast<float>(count) * item_length(line);
        }
        return;
    }
    // The line is only listed here. Later records may still read its type and bridge pattern, so
    // knife_retire_apply makes the change after the records are done.
    knife_run.retired.push_back({s->doc, s->leaf});
}

}   // namespace

// Checks the worst case, in which no two breaks coincide: 3 segments need 6 breaks and 5
// intervals. knife_breaks_collect ignores the result of knife_break_insert, so a record over the
// limit would lose breaks without notice.
bool knife_records_fit(const zkniferecord* list)
{
    for (const zkniferecord* r = list; r != nullptr; r = r->next) {
        // Two breaks per segment; the intervals between them must fit too.
        const int breaks = 2 * seg_count(r);
        if (breaks > knife_breaks_max || breaks - 1 > knife_intervals_max) {
            msgcode_set("UILSPA");
            return false;
        }
    }
    return true;
}

// Moves the longest segment to the head of the record and takes the reference values from it. The
// first of several equally long ones wins. The record must hold at least one segment.
void knife_longest_take(zkniferecord* rec, zknifework* w)
{
    zknifeseg** best = &rec->segs;
    for (zknifeseg** at = &rec->segs; *at != nullptr; at = &(*at)->next)
        if ((*at)->seg.length > (*best)->seg.length)
            best = at;
    zknifeseg* l = *best;
    *best = l->next;
    l->next = rec->segs;
    rec->segs = l;
    w->longest = l;
    w->length = l->seg.length;
    w->radius = l->seg.radius;
    // A radius of 0 or less marks a straight line, for which positive stays false.
    w->positive = l->seg.radius > 0.0f && l->seg.sweep > 0.0f;
}

// Keeps the breaks ascending by moving larger ones up. Equal values are kept as duplicates, giving
// intervals of no length that knife_breaks_thin removes later.
bool knife_break_insert(zknifework* w, float d)
{
    if (w->breaks >= knife_breaks_max)
        return false;
    int at = w->breaks;
    while (at > 0 && w->brk[at - 1] > d) {
        w->brk[at] = w->brk[at - 1];
        --at;
    }
    w->brk[at] = d;
    ++w->breaks;
    return true;
}

void knife_breaks_collect(const zkniferecord* rec, zknifework* w)
{
    w->breaks = 0;
    for (const zknifeseg* s = rec->segs; s != nullptr; s = s->next) {
        if (s->seg.radius <= 0.0f) {
            // A line may run against the longest one; the insertion sorts its two ends, so their
            // order does not matter here.
            knife_break_insert(w, along(w, s->seg.start));
            knife_break_insert(w, along(w, s->seg.end));
        } else {
            const float d = arc_start(w, s, w->length);
            knife_break_insert(w, d);
            knife_break_insert(w, d + s->seg.length);
        }
    }
}

void knife_bridges_gather(const zkniferecord* rec, zknifework* w)
{
    // The gaps are gathered on the breaks before thinning, so every end of every line still bounds
    // an interval.
    const int n = intervals(w);
    for (int i = 0; i < n; ++i) {
        w->bridge_count[i] = 0;
        w->bridge_width[i] = 0.0f;
        w->nick_count[i] = 0;
        w->nick_first[i] = 0;
        w->nick_width[i] = 0.0f;
        w->nick_side[i] = 0;
    }
    w->nicks.clear();
    w->smallest = no_width;
    static zbridgework pattern;
    std::vector<int16_t> counts(static_cast<size_t>(n));
    for (const zknifeseg* s = rec->segs; s != nullptr; s = s->next) {
        const zitem* item = s->leaf != nullptr ? s->leaf->item : nullptr;
        if (item == nullptr)
            continue;
        bridge_pattern_of_item(item, &pattern);
        bool against = false;
        float start = 0.0f;
        if (s->seg.radius <= 0.0f) {
            start = along(w, s->seg.start);
            // A line whose end projects before its start runs against the knife, and its bridge
            // and nick distances are then subtracted from its start.
            against = along(w, s->seg.end) < start;
        } else {
            start = arc_start(w, s, s->seg.length);
        }
        if (pattern.count >= 1) {
            const float bw = pattern.width;
            w->smallest = std::min(w->smallest, bw);
            // The counts are kept per line, so that the lines can be compared interval by interval
            // below.
            std::fill(counts.begin(), counts.end(), 0);
            for (int t = 1; t <= pattern.count; ++t) {
                zcoord_tag a, b;
                const float c = bridge_gap_endpoints(&s->seg, &pattern, t, &a, &b, false);
                const float pos = against ? start - c : start + c;
                // A bridge near a break counts on both sides. With width 4 at position 20 the
                // reach is 2.52, so an interval starting at 22 is still hit.
                for (int i = 0; i < n; ++i)
                    if (pos + gap_reach * bw > w->brk[i] && pos - gap_reach * bw < w->brk[i + 1])
                        ++counts[i];
            }
            for (int i = 0; i < n; ++i) {
                // An interval takes the highest count of any one line, not the sum: two lines with
                // 2 bridges each give 2. The width can grow only together with the count, so a
                // second line with the same count but wider bridges changes nothing.
                if (counts[i] <= w->bridge_count[i])
                    continue;
                if (w->bridge_count[i] == 0 || bw > w->bridge_width[i])
                    w->bridge_width[i] = bw;
                w->bridge_count[i] = counts[i];
            }
        }
        for (int k = 0; k < pattern.value_count && k < nick_max; ++k) {
            const float o = pattern.per_width ? pattern.value_widths[k] : pattern.width2;
            const float q = against ? start - pattern.values[k] : start + pattern.values[k];
            // The side is 0 or 1 relative to the line's direction, so it is swapped for a line
            // that runs against the knife.
            const int16_t side = static_cast<int16_t>(against ? 1 - pattern.flip : pattern.flip);
            nick_enter(w, q, o, side);
        }
    }
    for (int i = 0; i < n; ++i) {
        if (w->bridge_count[i] > 0 && w->bridge_width[i] > 0.0f) {
            // Bridges may fill at most 0.8 of the interval. With length 20 and width 6 the cap is
            // floor(16 / 6) = 2, so 3 bridges become 2; an interval of length 7 gets none.
            const float cap = std::floor(bridge_fill * (w->brk[i + 1] - w->brk[i]) / w->bridge_width[i]);
            if (static_cast<float>(w->bridge_count[i]) > cap)
                w->bridge_count[i] = static_cast<int16_t>(std::max(0.0f, cap));
        }
    }
    // Without any bridge the start value is still in place, and knife_breaks_thin would take every
    // interval as too short. A width of 1 is used instead.
    if (w->smallest >= 1e10f)
        w->smallest = 1.0f;
    // Close nicks merge into their mid point, from the start of each interval.
    for (int i = 0; i < n; ++i) {
        if (w->nick_count[i] < 2)
            continue;
        const int first = w->nick_first[i];
        int k = first;
        while (k + 1 < first + w->nick_count[i]) {
            // The merged nick stays at k and is tested against the next one. With width 1, nicks
            // at 10, 11 and 12 become 10.5 and 12, since 12 - 10.5 is not below 1.5.
            if (w->nicks[k + 1] - w->nicks[k] < nick_merge * w->nick_width[i]) {
                w->nicks[k] = 0.5f * (w->nicks[k] + w->nicks[k + 1]);
                w->nicks.erase(w->nicks.begin() + k + 1);
                --w->nick_count[i];
                for (int j = i + 1; j < n; ++j)
                    --w->nick_first[j];
            } else {
                ++k;
            }
        }
    }
}

// Removes intervals shorter than the smallest bridge width, together with their bridges and nicks.
// With a smallest width of 1, breaks 0, 10, 10.5, 30 become 0, 10, 30. The index stays put after a
// removal, so the widened interval is tested too. If only two close breaks exist, one remains and
// there is no interval left.
void knife_breaks_thin(zknifework* w)
{
    int i = 1;
    while (i < w->breaks) {
        if (!(w->brk[i] - w->brk[i - 1] < w->smallest)) {
            ++i;
            continue;
        }
        // At the far end the inner break gives way, so the knife keeps its full length: 0, 10,
        // 29.5, 30 becomes 0, 10, 30.
        if (i == w->breaks - 1)
            w->brk[i - 1] = w->brk[i];
        // The interval that ends at break i goes with it.
        interval_erase(w, i - 1);
        for (int k = i; k + 1 < w->breaks; ++k)
            w->brk[k] = w->brk[k + 1];
        --w->breaks;
    }
}

void knife_items_make(zkniferecord* rec, const zknifework* w)
{
    const zknifeseg* l = w->longest;
    rec->type_doc = l->doc;
    rec->design_type = l->leaf != nullptr && l->leaf->item != nullptr ? l->leaf->item->type : l->type;
    rec->type_mirror_rel = l->mirrored != xform_is_mirrored(&rec->xform);
    // New items are appended after those the record already holds.
    zitem** tail = &rec->items;
    while (*tail != nullptr)
        tail = &(*tail)->link;
    static zbridgework pattern;
    for (int i = 0; i < intervals(w); ++i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = l->type;
        it->pointage = l->pointage;
        it->subtype = l->subtype;
        zgeomline_tag seg = l->seg;
        seg_point_at(&l->seg, w->brk[i], &seg.start);
        seg_point_at(&l->seg, w->brk[i + 1], &seg.end);
        // The length of an arc is the distance between its breaks, as the straight distance
        // between its ends would be too short.
        if (seg.radius > 0.0f) {
            seg.length = (w->brk[i + 1] - w->brk[i]);
            arc_recompute(&seg);
        } else {
            seg.length = std::hypot(seg.end.x - seg.start.x, seg.end.y - seg.start.y);
        }
        // The segment was cut in the coordinates of the longest line; the record stores its items
        // with its own transform taken out.
        xform_unapply_seg(&rec->xform, &seg);
        item_as_line(it)->seg = seg;
        // The pattern is static, so values from the previous interval would otherwise carry over.
        std::memset(static_cast<void*>(&pattern), 0, sizeof pattern);
        pattern.kind = 1;
        pattern.count = w->bridge_count[i];
        pattern.width = w->bridge_width[i];
        if (w->nick_count[i] > 0) {
            pattern.value_count = static_cast<int16_t>(std::min<int>(w->nick_count[i], nick_max));
            pattern.width2 = w->nick_width[i];
            pattern.flip = w->nick_side[i];
            // Nicks are stored from the start of the new item: one at 35 in an interval from 30 to
            // 50 becomes 5.
            for (int k = 0; k < pattern.value_count; ++k)
                pattern.values[k] = w->nicks[w->nick_first[i] + k] - w->brk[i];
        }
        if (pattern.count > 0 || pattern.value_count > 0)
            item_bridge_pattern_set(&pattern, it);
        *tail = it;
        tail = &it->link;
    }
}

void knife_records_finish(zknifeoneup* oneups, zkniferecord** list, zkniferecord** extra)
{
    zkniferecord* out = nullptr;   // records that keep their longest line
    zkniferecord** at = list;
    while (*at != nullptr) {
        zkniferecord* rec = *at;
        zknifework* w = &work;
        knife_longest_take(rec, w);
        knife_breaks_collect(rec, w);
        knife_bridges_gather(rec, w);
        knife_breaks_thin(w);
        // A measuring run reuses nothing, so each record goes through knife_items_make.
        w->reuse = !knife_run.measuring && knife_record_reusable(*list, out, w);
        if (!w->reuse)
            knife_items_make(rec, w);
        // Every segment's line is retired except a longest line that is reused as the knife.
        for (zknifeseg* s = rec->segs; s != nullptr; s = s->next)
            if (!(w->reuse && s == w->longest))
                knife_item_retire(oneups, *list, out, extra, s);
        // A reused record leaves the caller's list but is kept in out until the loop ends, because
        // longest_alone and line_shared_by must still find its segments for later records.
        if (w->reuse) {
            *at = rec->next;
            rec->next = out;
            out = rec;
        } else {
            at = &rec->next;
        }
    }
    knife_records_free(&out);
}

namespace {

// The reference, from the work section's document, of the section that holds
// a line of a placed design, entered through the first one-up placing that
// design; false when no one-up places it or the nesting is full.
bool retired_line_ref(const zitemref* work, zknifeoneup* oneups, zdoc_tag* design, zitemtree* leaf, zitemref* ref)
{
    zknifeoneup* u = oneups;
    while (u != nullptr && (u->header == nullptr || u->header->placement == nullptr ||
                            u->header->placement->doc != design))
        u = u->next;
    if (u == nullptr || work == nullptr || work->placed_count >= ITEMREF_MAX_PLACED)
        return false;
    // The leaf's parents may be plain tree nodes; only a node with a header is a section, so the
    // climb goes on to the nearest one.
    zitemtree* holder = leaf->parent;
    while (holder != nullptr && holder->header == nullptr)
        holder = holder->parent;
    if (holder == nullptr)
        return false;
    itemref_copy(work, ref);
    // Appending the one-up's node to the placed path leads from the work section into the design.
    ref->placed[ref->placed_count++] = u->node;
    ref->doc = design;
    ref->section = holder;
    return true;
}

}   // namespace

void knife_retire_apply(const zitemref* work, zknifeoneup* oneups)
{
    zdoc_tag* layout = current_doc_get();
    for (const auto& r : knife_run.retired) {
        if (r.second->item == nullptr)
            continue;
        // The line is noted in the layout's journal by its path through the
        // one-up, so that UNDO of the run gives the design its line back.
        zitemref ref{};
        // The old state must be noted before the type is changed, or UNDO would bring back the
        // changed type. If no path through a one-up can be built, the leaf is noted in its own
        // design.
        if (layout != nullptr && retired_line_ref(work, oneups, r.first, r.second, &ref))
            change_note_old_line(layout, &ref, r.second->first);
        else
            change_note_old_leaf(r.first, r.second);
        r.second->item->type = kept_line_type;
    }
    knife_run.retired.clear();
}
