// Outline corners, gaps and offsets. Every routine edits item chains of line
// and arc items in place; the tolerances below are the fold model's own.

#include "kernel/foldgeom/outline_gaps.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_work.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/outline_holes.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// Repairs and reshapes singly linked chains of line and arc items: it closes corners and gaps,
// offsets chains, joins bend offsets to cut contours and snaps nearly shared ends. Most repairs
// follow one path: compare an item's end with the next item's start, pick a common point, then
// trim both items to it or link a new line between them. Functions that may replace the head take
// a pointer to the chain pointer; the others insert only behind the head, so the caller's pointer
// stays valid. The offset routines work on copies and go from the plain offset to ever more
// simplified chains.
constexpr float OUTLINE_GAP = 0.025f;
constexpr float LOOP_TOL = 0.005f;
constexpr float CLASSIFY_TOL = 0.02f;
constexpr float JOIN_TOL = 0.02f;
constexpr int LOOPS_MAX = 101;
constexpr double SMALL_FACTOR = 1.3;
constexpr float MEET = 0.005f;
constexpr float CORNER_ISECT = 0.2f;
constexpr float CORNER_NEAR = 1.0f;
// A cosine, not a length: a dot product of unit directions below 0.97 means a turn of more than
// about 14 degrees.
constexpr float CORNER_TURN = 0.97f;
constexpr float FOLD_NEAR = 0.1f;
constexpr int16_t CUT = 1;
constexpr int16_t CUT_CONNECTOR = 105;
constexpr int16_t CONNECTOR = 102;
constexpr float RETRY_SHORT = 0.4f;
constexpr float TRIM_HALF = 0.5f;
constexpr float TRIM_LENGTH = 0.4f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

// Accepts null, so callers can pass a missing link. Arcs count too: they are TLINE items whose
// segment has a radius above 0.
bool is_seg(const zitem* it)
{
    return it && it->kind == TLINE;
}

// The crossing of the two items nearest to the point, their segments
// lengthened by the tolerance.
bool crossing(const zitem* a, const zitem* b, float tolerance, const zcoord_tag& near, zcoord_tag* out)
{
    int16_t count = 0;
    zcoord_tag p1{}, p2{};
    // Both items must be TLINE, since their segments are read without a check here. The out point
    // is written only when a crossing is found.
    seg_intersect_tol(&item_as_line(a)->seg, &item_as_line(b)->seg, tolerance, &count, &p1, &p2);
    if (count <= 0)
        return false;
    *out = count > 1 && dist(p2, near) < dist(p1, near) ? p2 : p1;
    return true;
}

// Distance of the point from the item's carrier (unclamped projection).
float carrier_dist(const zcoord_tag& p, const zitem* it)
{
    zcoord_tag foot;
    float along = 0, offset = 0;
    // The offset carries a sign, hence the absolute value. Being unclamped, a point beyond the
    // item's end but in line with it has distance 0.
    item_project_point(&p, it, &foot, &along, &offset);
    return std::fabs(offset);
}

zcoord_tag unit(const zcoord_tag& a, const zcoord_tag& b)
{
    // Coinciding points give the zero vector instead of a division by zero; its dot product with
    // any direction is 0.
    const float n = dist(a, b);
    return n > 0 ? zcoord_tag{(b.x - a.x) / n, (b.y - a.y) / n} : zcoord_tag{0, 0};
}

// The code of the fold line nearest to the point, when one lies within 0.1.
int16_t fold_code_near(const zfolddesign* design, const zcoord_tag& p)
{
    int16_t code = 0;
    // Starting at the limit makes one comparison do both jobs: a line exactly 0.1 away still
    // counts, and of two equally near lines the later one wins.
    float best = FOLD_NEAR;
    if (!design)
        return 0;
    for (const zfold* f = design->folds; f; f = f->next)
        for (const zitem* it = f->line_item; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, d = 1e10f;
            item_nearest_point(&p, it, &foot, &along, &d);
            if (d <= best) {
                best = d;
                code = it->type;
            }
        }
    return code;
}

// The chain without its inner items shorter than the limit, each dropped
// item's neighbours joined at the end of the one before; then its short ends
// trimmed.
zitem* copy_without_short(float limit, float d, const zitem* chain)
{
    zitem* c = itemlist_copy(chain);
    if (!c)
        return nullptr;
    // The loop stops when prev is followed by the last item, so the first and last items are never
    // dropped here. After a drop prev stays put, so several short items in a row are each
    // measured.
    for (zitem* prev = c; prev->link && prev->link->link;) {
        zitem* it = prev->link;
        if (item_length(it) >= limit) {
            prev = it;
            continue;
        }
        prev->link = it->link;
        item_free(&it);
        // Only a line or arc can be pulled back to close the hole. With a piece from 10.1 to 10.7
        // dropped after an item ending at 10, the next item's start moves from 10.7 to 10.
        if (is_seg(prev->link)) {
            const zcoord_tag e = item_end_point_val(prev);
            seg_move_end(2, &e, &item_as_line(prev->link)->seg);
        }
    }
    chain_trim_short_ends(d, &c);
    return c;
}

// Takes over the copy: it comes back as the offset chain or is freed, so callers can pass a fresh
// copy without keeping a pointer to it.
zitem* offset_core_of(float d, zitem* copy)
{
    if (!copy)
        return nullptr;
    // The core may already have cleared the pointer on failure. The return below relies on
    // itemlist_free leaving it null.
    if (chain_offset_core(d, 0, false, &copy) != OFFSET_OK && copy)
        itemlist_free(&copy);
    return copy;
}

// Drops the smallest loops until at most LOOPS_MAX are left: each round
// every loop whose |area| is at most 1.3 times the smallest goes.
void loops_keep_largest_n(zloop** loops)
{
    // Each round removes at least the smallest loop itself, so this ends, but a round is not cut
    // short at the limit and can go well below it. Squares of sides 1.00 to 2.49 in steps of 0.01
    // go from 150 to 135, 118 and then 99, as the first round drops areas up to 1.3, sides up to
    // 1.14.
    while (looplist_count(*loops) > LOOPS_MAX) {
        double smallest = 1e300;
        for (zloop* l = *loops; l; l = l->next)
            smallest = std::fmin(smallest, std::fabs(path_signed_area(l->items)));
        for (zloop* l = *loops; l;) {
            zloop* next = l->next;
            if (std::fabs(path_signed_area(l->items)) <= SMALL_FACTOR * smallest) {
                looplist_unlink(l, loops);
                loop_free(&l);
            }
            l = next;
        }
    }
}

}  // namespace

void face_outline_loops(zitem** chain, bool with_holes)
{
    // Copied before the code 99 items are deleted, so the fallback below gives those back as well.
    zitem* kept = itemlist_copy(*chain);
    itemlist_delete_type(99, chain);
    if (*chain)
        contour_close_gaps(*chain, OUTLINE_GAP);
    int16_t count = 0;
    int32_t open = 0;
    zloop* loops = *chain ? loops_of_tree(loop_work_tree(*chain), 7, LOOP_TOL, &count, &open) : nullptr;
    *chain = nullptr;
    loops_keep_largest_n(&loops);
    for (zloop* l = loops; l; l = l->next) {
        itemlist_concat(l->items, chain);
        // The items now belong to the chain; without clearing this pointer, freeing the loop list
        // would free them too.
        l->items = nullptr;
    }
    looplist_free(&loops);
    if (*chain)
        itemlist_free(&kept);
    else
        *chain = kept;
    if (!*chain)
        return;

    // An outline of open runs gives no loop here: it then stays as it is.
    zitem* before = itemlist_copy(*chain);
    loops = loops_of_tree(loop_work_tree(*chain), 0, CLASSIFY_TOL, &count, &open);
    *chain = nullptr;
    zitemtree* target = section_node_new("");
    count = static_cast<int16_t>(looplist_count(loops));
    if (count > 0)
        classify_loops(target, 0, 0, 0, false, &loops, count);
    looplist_free(&loops);
    // True takes the holes out: a 10 x 10 outline around a 3 x 3 hole ends with area 100, while
    // false leaves the hole bridged in and the area at 91.
    if (with_holes) {
        zloop* holes = nullptr;
        outline_holes_collect(target, &holes);
        looplist_free(&holes);
    }
    section_item_list(target, chain);
    // Frees the tree's nodes only; the items live on in the chain just read from it.
    itemtree_free_nodes(&target);
    if (*chain)
        itemlist_free(&before);
    else
        *chain = before;
    chain_join_tangent(*chain, JOIN_TOL, true);
}

void outline_close_corners(const zfolddesign* design, zitem* chain)
{
    for (zitem* r = chain; r; r = r->link) {
        // The last item is paired with the head, which closes the ring. A single item would be its
        // own neighbour and is skipped.
        zitem* p = r->link ? r->link : chain;
        if (p == r || !is_seg(r) || !is_seg(p))
            continue;
        const zcoord_tag re = item_end_point_val(r), ps = item_start_point_val(p);
        // Ends meet when they coincide as points do (each coordinate less
        // than 0.005 apart), not by their distance.
        if (point_same(&re, &ps))
            continue;
        const float f = dist(re, ps);
        zcoord_tag corner{};
        // The allowance grows with the gap: at a gap of 0.5 each segment may be lengthened by 0.1
        // only, so a crossing farther out is left to the next rule.
        bool found = crossing(r, p, CORNER_ISECT * f, re, &corner);
        if (!found && f < CORNER_NEAR) {
            // With r ending at (10, 0) and p rising from (10, 0.5), p's start is 0.5 off r's line
            // and r's end 0 off p's, so r's end is the corner and only p changes. On a tie p's
            // start is taken.
            corner = carrier_dist(ps, r) > carrier_dist(re, p) ? re : ps;
            found = true;
        }
        // Reached only with a gap of 1 or more. If the connector would run nearly straight on from
        // either item, the pair is not treated as a corner and gets a line instead.
        if (!found) {
            zcoord_tag rin, pout;
            item_dir_at_param(r, 1.0f, &rin);
            item_dir_at_param(p, 0.0f, &pout);
            const zcoord_tag c = unit(re, ps);
            if (rin.x * c.x + rin.y * c.y < CORNER_TURN && c.x * pout.x + c.y * pout.y < CORNER_TURN)
                found = crossing(r, p, f, re, &corner);
        }
        if (!found) {
            zcoord_tag mid{(re.x + ps.x) / 2, (re.y + ps.y) / 2};
            int16_t code = CUT;
            if (r->type == CUT && p->type == CUT) {
                code = CUT_CONNECTOR;
            } else {
                const int16_t near = fold_code_near(design, mid);
                code = near ? near : CUT;
            }
            zitem* line = item_new_line_typed(&re, &ps, code, r->pointage);
            line->link = r->link;
            r->link = line;
            r = line;   // the connector meets p
            continue;
        }
        // Selector 1 is the item's end and 2 its start. The corner may lie beyond either, so this
        // lengthens items as well as shortening them.
        item_trim_at_point(1, &corner, r);
        item_trim_at_point(2, &corner, p);
    }
    // This can absorb a connector just made: a code 1 line from (10, 0) to (12, 0) merges with the
    // cut line before it into one 12 long, whereas a 105 connector stays separate.
    chain_join_tangent(chain, MEET, true);
}

int chain_insert_connectors(zitem* chain)
{
    int code = 0;
    for (zitem* p = chain; p && p->link; p = p->link) {
        zitem* q = p->link;
        // Reset for each pair, so a last pair that meets, or that is not two lines or arcs, makes
        // the answer 0 even after earlier connectors.
        code = 0;
        if (!is_seg(p) || !is_seg(q))
            continue;
        zcoord_tag pe = item_end_point_val(p), qs = item_start_point_val(q);
        if (point_same(&pe, &qs))   // the pair meets: coinciding ends
            continue;
        const float x = dist(pe, qs);
        zcoord_tag pt = pe, qt = qs, foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&pe, q, &foot, &along, &d);
        if (d < x / 2)
            qt = foot;
        // This test overrides the one above, so at most one of the two items is cut back. For p
        // ending at (10, 0) and q rising from (9, 0.3) the gap is 1.04; q's start is 0.3 from p,
        // less than 0.52, so p is cut back to (9, 0) and q keeps its start.
        item_nearest_point(&qs, p, &foot, &along, &d);
        if (d < x / 2) {
            pt = foot;
            qt = qs;
        }
        item_trim_at_point(1, &pt, p);
        item_trim_at_point(2, &qt, q);
        // The copy carries over p's other attributes, while its segment is made straight even if p
        // is an arc.
        zitem* line = item_copy(p);
        seg_set_line(&item_as_line(line)->seg, &pt, &qt);
        // The connector must not inherit p's bridges. Only the copy's reference is released; p
        // keeps its own.
        if (item_as_line(line)->bridges) {
            bridge_pattern_unref(item_as_line(line)->bridges);
            item_as_line(line)->bridges = nullptr;
        }
        code = p->type == CUT && q->type == CUT ? CUT_CONNECTOR : CONNECTOR;
        line->type = static_cast<int16_t>(code);
        line->link = q;
        p->link = line;
        // Steps over the connector, so the next pair starts at q.
        p = line;
    }
    return code;
}

void chain_trim_short_ends(float d, zitem** chain)
{
    if (!*chain)
        return;
    // Measured once, before anything is dropped. Because b is at most 0.4 of the whole length, the
    // two ends together cannot use up the chain, and at least one item remains.
    const float b = std::fmin(TRIM_HALF * std::fabs(d), TRIM_LENGTH * itemlist_length(*chain));
    if (item_length(*chain) < b)
        itemlist_free_first(chain);
    if (*chain && item_length(chain_last(*chain)) < b)
        itemlist_drop_last(chain);
}

zitem* chain_offset_retry(float d, const zitem* chain)
{
    if (!chain)
        return nullptr;
    // Each try needs a fresh copy because the core rewrites or frees what it is given. The tries
    // run from least to most simplified, so detail is lost only when the offset fails with it.
    zitem* out = offset_core_of(d, itemlist_copy(chain));
    if (!out)
        out = offset_core_of(d, copy_without_short(RETRY_SHORT * std::fabs(d), d, chain));
    if (!out)
        out = offset_core_of(d, copy_without_short(std::fabs(d), d, chain));
    return out;
}

zitem* chain_offset_safe(float d, zitem** chain)
{
    zitem* out = chain_offset(d, 0, false, *chain);
    if (out)
        return out;
    zitem* cur = itemlist_copy(*chain);
    // The parts add up to the full distance, but each step's limits follow its own part: for d = 1
    // the first step drops inner pieces below 0.16, then below 0.4. A 0.6 piece therefore survives
    // here, though a direct retry by 1 would drop it.
    for (float part : {0.4f, 0.4f, 0.2f}) {
        zitem* next = chain_offset_retry(part * d, cur);
        // Freed before the null check, so a failed step leaves nothing behind.
        itemlist_free(&cur);
        if (!next)
            return nullptr;
        cur = next;
    }
    return cur;
}

namespace {

constexpr float BEND_REACH_FACTOR = 1.4f;
constexpr float BEND_REACH_EXTRA = 0.005f;
constexpr int16_t CODE_CUT_RULE = 1;

// The crossing of the straight item, extended by reach at its start
// (at_start) or its end, with the item of the contour; true when found.
bool extended_crossing(const zitem* it, bool at_start, float reach, const zitem* other, zcoord_tag* out)
{
    if (it->kind != TLINE || other->kind != TLINE)
        return false;
    // Works on a copy of the segment, so the item itself stays unchanged until the caller trims it
    // to the crossing.
    zgeomline_tag s = item_as_line(it)->seg;
    if (s.radius > 0) {
        // The offset of a curved bend line: the arc runs on along its circle
        // by the reach (its sweep kept short of a full turn).
        const double sign = s.sweep < 0 ? -1.0 : 1.0;
        // The reach becomes an angle: 0.705 on a radius of 24.16 is about 0.029 radians. An arc
        // already within 0.01 of a full turn has no room to grow and reports no crossing.
        const double grow = std::fmin(static_cast<double>(reach) / s.radius, geom_2pi_d - 0.01 - std::fabs(s.sweep));
        if (!(grow > 0))
            return false;
        zcoord_tag a = s.start, b = s.end;
        zcoord_tag& moved = at_start ? a : b;
        // The start moves against the direction of the sweep and the end along it, so in both
        // cases the sweep's size grows by the same angle.
        const double turn = at_start ? -sign * grow : sign * grow;
        const double dx = moved.x - s.centre.x, dy = moved.y - s.centre.y;
        moved = {static_cast<float>(s.centre.x + dx * std::cos(turn) - dy * std::sin(turn)),
                 static_cast<float>(s.centre.y + dx * std::sin(turn) + dy * std::cos(turn))};
        arc_from_chord(&s, &a, &b, static_cast<float>(s.sweep + sign * grow));
    } else {
        zcoord_tag u{};
        float len = 0;
        point_unit_dir(&s.start, &s.end, &u, &len);
        if (!(len > 0))
            return false;
        zcoord_tag a = s.start, b = s.end;
        if (at_start)
            a = {a.x - reach * u.x, a.y - reach * u.y};
        else
            b = {b.x + reach * u.x, b.y + reach * u.y};
        seg_set_line(&s, &a, &b);
    }
    int16_t count = 0;
    zcoord_tag x1{}, x2{};
    seg_intersect(&s, &item_as_line(other)->seg, &count, &x1, &x2);
    if (count <= 0)
        return false;
    // Of two crossings the one nearer the end being extended.
    const zcoord_tag& from = at_start ? item_as_line(it)->seg.start : item_as_line(it)->seg.end;
    *out = count > 1 && point_dist(x2.x, x2.y, from.x, from.y) < point_dist(x1.x, x1.y, from.x, from.y) ? x2 : x1;
    return true;
}

}  // namespace

void bend_offset_join(float caliper, zcontour* contour, zcontour* next, zitem* offset, bool* start_joined,
                      bool* end_joined)
{
    if (start_joined)
        *start_joined = false;
    if (end_joined)
        *end_joined = false;
    if (!offset || offset->type == CODE_CUT_RULE)
        return;
    const float reach = BEND_REACH_FACTOR * caliper + BEND_REACH_EXTRA;
    zcoord_tag x{};
    if (contour && contour->items) {
        zitem* last = chain_last(contour->items);
        // The offset's start meets the end of the contour's last item, and further down its end
        // meets the start of the next contour's first item, so the three run on in one direction.
        if (extended_crossing(offset, true, reach, last, &x)) {
            item_trim_at_point(2, &x, offset);
            item_trim_at_point(1, &x, last);
            contour_box_update(contour);
            if (start_joined)
                *start_joined = true;
        }
    }
    if (next && next->items) {
        // For an offset of a single item this is the one whose start may just have been trimmed;
        // only its end is moved now.
        zitem* tail = chain_last(offset);
        if (extended_crossing(tail, false, reach, next->items, &x)) {
            item_trim_at_point(1, &x, tail);
            item_trim_at_point(2, &x, next->items);
            contour_box_update(next);
            if (end_joined)
                *end_joined = true;
        }
    }
}

namespace {

constexpr float SNAP_REACH = 0.015f;

// Counts how often each point occurs; points and counts run in parallel. Points that coincide
// within the point tolerance share one entry, which keeps the coordinates of the first one added.
struct zpointtally {
    std::vector<zcoord_tag> points;
    std::vector<int> counts;
    void add(const zcoord_tag& p)
    {
        for (size_t k = 0; k < points.size(); k++)
            if (point_same(&points[k], &p)) {
                counts[k]++;
                return;
            }
        points.push_back(p);
        counts.push_back(1);
    }
    int total() const
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
};

}  // namespace

void chain_snap_ends(const zitemtree* tree, zitem* chain)
{
    for (zitem* it = chain; it; it = it->link) {
        for (bool at_start : {true, false}) {
            // Read afresh for each end, because an earlier round may already have moved it.
            const zcoord_tag end = at_start ? item_start_point_val(it) : item_end_point_val(it);
            zpointtally tally;
            for (const zitem* later = it->link; later; later = later->link)
                for (const zcoord_tag& p : {item_start_point_val(later), item_end_point_val(later)})
                    if (point_within(&p, &end, SNAP_REACH))
                        tally.add(p);
            // The total includes repeats, so two later items sharing one point are enough to ask
            // the tree.
            if (tally.total() > 1 && tree) {
                zsize_tag box{};
                box.xmin = end.x - SNAP_REACH;
                box.xmax = end.x + SNAP_REACH;
                box.ymin = end.y - SNAP_REACH;
                box.ymax = end.y + SNAP_REACH;
                itemtree_each_in_box(tree, box, [&](const zitem* other) {
                    if (other->kind != TLINE)
                        return;
                    // An item found in the box may only pass through it or have one end there, so
                    // each end is tested on its own.
                    for (const zcoord_tag& p : {item_start_point_val(other), item_end_point_val(other)})
                        if (p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax)
                            tally.add(p);
                });
            }
            // The last item has no later ones and ends here for both its ends.
            if (tally.points.empty())
                continue;
            size_t best = 0;
            for (size_t k = 1; k < tally.counts.size(); k++)
                if (tally.counts[k] > tally.counts[best])
                    best = k;
            const zcoord_tag to = tally.points[best];
            // Runs over the whole chain, earlier items included, and measures from the chosen
            // point rather than from the end that started the search.
            for (zitem* x = chain; x; x = x->link) {
                if (x->kind != TLINE)
                    continue;
                bool moved = false;
                for (bool s : {true, false}) {
                    const zcoord_tag p = s ? item_start_point_val(x) : item_end_point_val(x);
                    // An end already exactly on the point is skipped, so its item is not
                    // recomputed for nothing.
                    if (point_within(&p, &to, SNAP_REACH) && !(p.x == to.x && p.y == to.y)) {
                        item_end_point_set(x, to, s);
                        moved = true;
                    }
                }
                // Moving an end leaves the segment's derived values, such as its length, out of
                // date; one recompute serves both ends.
                if (moved)
                    item_seg_recompute(x);
            }
        }
    }
}
