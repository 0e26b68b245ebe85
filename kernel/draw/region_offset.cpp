// Region outlines: the closed path around a point with its inner lines as
// holes, and the two-distance offset of an outline (cut runs by one distance,
// fold runs by another) with the runs joined at their crossings and the
// self-crossings of the result cut away.

#include "kernel/draw/region_offset.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/draw/hatch.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float hole_gap = 0.254f;       // loop tolerance of a region with holes
// The area this is compared with is signed, so a clockwise loop falls below the limit whatever its
// size. A counter-clockwise strip of 10 by 0.02 has area 0.2 and length 20.04, so its limit is
// 0.2004 and it counts as too thin.
constexpr float thin_ratio = 0.01f;      // area below this times the length: too thin
constexpr int split_rounds_max = 10000;  // bound on the self-crossing cuts
// Distances smaller than this become exactly 0, so that a crossing at the start of an item,
// measured a hair before it, still passes the test for not being negative in
// loop_split_self_crossings.
constexpr float along_zero = 1e-5f;
constexpr int around_passes_max = 64;   // rays past paths that do not hold the point

// Plain line attributes: type 14, pointage 0, no subtype, no bridges.
void make_plain(zitem* it)
{
    it->type = 14;
    it->pointage = 0;
    it->subtype = 0;
    if (it->kind == TLINE && item_as_line(it)->bridges != nullptr) {
        bridge_pattern_unref(item_as_line(it)->bridges);
        item_as_line(it)->bridges = nullptr;
    }
}

bool is_fold(zdoc_tag* doc, const zitem* it)
{
    // Items that are not curves count as cut, because the rule code is asked for curves only.
    return item_is_curve(it) && ruletype_is_fold(ruletype_plain_code(doc, it));
}

zitem* chain_tail(zitem* chain)
{
    while (chain != nullptr && chain->link != nullptr) chain = chain->link;
    return chain;
}

double dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Distance along the item from its start to the point on it.
float along(const zitem* it, const zcoord_tag& p)
{
    // The fraction starts at 0, so an unset result reads as the start of the item.
    float f = 0;
    item_fraction_at_point(&p, it, geom_tol, &f);
    float a = f * item_length(it);
    if (std::fabs(a) < along_zero) a = 0;
    return a;
}

// The crossings of two line/arc items.
int crossings(const zitem* a, const zitem* b, zcoord_tag* p)
{
    // Other kinds report no crossing and are passed over by the callers, which is why
    // region_offset_two turns beziers into arcs first. The caller's array must have room for two
    // points.
    if (a->kind != TLINE || b->kind != TLINE) return 0;
    int16_t n = 0;
    seg_intersect(&item_as_line(a)->seg, &item_as_line(b)->seg, &n, &p[0], &p[1]);
    return n < 0 ? 0 : n;
}

// A copy of the item with the part before (mode 1) or after (mode 2) the point.
zitem* part_of(const zitem* it, int mode, const zcoord_tag& p)
{
    // The source item stays as it is and the caller owns the copy. A part shorter than geom_tol
    // comes back as null, so callers must be ready to drop it.
    zitem* c = item_copy(it);
    item_trim_at_point(mode, &p, c);
    if (item_length(c) < geom_tol) item_free(&c);
    return c;
}

zitem* list_from(const std::vector<zitem*>& v)
{
    // The items themselves are linked, not copies of them, so the vector and the list share them
    // afterwards and only one of the two may free them.
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it : v)
        if (it != nullptr) itemlist_append_tail(it, &head, &tail);
    return head;
}

// The point at distance d along the item from its start.
zcoord_tag point_along(const zitem* it, float d)
{
    // The distance may be negative or exceed the length, and the point then lies on the item's
    // continuation; join_pair relies on this to lengthen items. On the line (10,2)-(10,20), with
    // length 18, a distance of -2 gives t = -1/9 and the point (10,0). The item must be a line or
    // an arc.
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (s.radius > 0.0f) {
        const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
        // Arc length over radius is the angle in radians, turned the way the sweep goes: a
        // distance of 1 on radius 2 turns by 0.5.
        const double turn = (s.sweep >= 0 ? 1.0 : -1.0) * d / s.radius;
        return {static_cast<float>(s.centre.x + s.radius * std::cos(a0 + turn)),
                static_cast<float>(s.centre.y + s.radius * std::sin(a0 + turn))};
    }
    const double len = dist(s.start, s.end);
    // A segment without length has no direction, and dividing by its length would fail.
    if (len < 1e-9) return s.start;
    const double t = d / len;
    return {static_cast<float>(s.start.x + t * (s.end.x - s.start.x)),
            static_cast<float>(s.start.y + t * (s.end.y - s.start.y))};
}

// Offsets one run; null when it cannot be offset.
zitem* run_offset(const zitem* run, float d)
{
    // Up to three attempts are made, each on a fresh copy because the offset works on the list it
    // is given. The run itself is left alone, and the message code is cleared after each attempt
    // so that a failed one leaves no trace.
    zitem* r = itemlist_copy(run);
    chain_offset_core(d, OFFSET_CORNER_EXTEND, false, &r);
    msgcode_clear();
    if (r != nullptr) return r;
    // Short end items may leave no room for the offset: drop them and retry.
    const float len = itemlist_length(run);
    // The cap of 0.4 of the run's length keeps the two drops below from using up the run: each
    // removes less than 0.4, so more than 0.2 of it remains. With d = -3 and a run of length 2 the
    // limit is 0.8, not 1.5.
    const float h = std::fmin(std::fabs(d) / 2.0f, 0.4f * len);
    r = itemlist_copy(run);
    if (r != nullptr && r->link != nullptr && item_length(r) < h) {
        zitem* first = r;
        r = r->link;
        first->link = nullptr;
        item_free(&first);
    }
    if (r != nullptr && r->link != nullptr) {
        zitem* last = chain_tail(r);
        if (item_length(last) < h) itemlist_drop_last(&r);
    }
    chain_offset_core(d, OFFSET_CORNER_EXTEND, false, &r);
    msgcode_clear();
    if (r != nullptr) return r;
    // The last attempt takes the whole run again, backwards and with the sign of the distance
    // changed, which is the same side of the run. The result is turned back because the joins
    // depend on the direction of the runs.
    r = itemlist_copy(run);
    chain_reverse(&r);
    chain_offset_core(-d, OFFSET_CORNER_EXTEND, false, &r);
    msgcode_clear();
    if (r != nullptr) chain_reverse(&r);
    return r;
}

void runs_free(zoffsetrun** runs)
{
    while (*runs != nullptr) {
        zoffsetrun* r = *runs;
        *runs = r->next;
        itemlist_free(&r->items);
        delete r;
    }
}

// Joins run s to run n; true when either became empty.
bool join_pair(zoffsetrun* s, zoffsetrun* n, float tolerance, float gap)
{
    // An empty run cannot be joined; reporting it lets the caller drop it and join its neighbours
    // to each other.
    if (s->items == nullptr || n->items == nullptr) return true;
    const float len_s = itemlist_length(s->items);
    const float len_n = itemlist_length(n->items);
    // The crossing with the smallest overlap: S beyond it plus N up to it.
    double best = 1e30;
    zcoord_tag x{};
    float cum_s = 0;
    for (const zitem* a = s->items; a != nullptr; a = a->link) {
        float cum_n = 0;
        for (const zitem* b = n->items; b != nullptr; b = b->link) {
            zcoord_tag p[2];
            const int c = crossings(a, b, p);
            for (int k = 0; k < c; ++k) {
                // What would be lost by cutting at this crossing. For S (0,0)-(10,0) and N
                // (8,-3)-(8,20) crossing at (8,0) it is 2 of S plus 3 of N, so 5. That is below
                // half of 10 + 23, so both runs are cut there.
                const double overlap = (len_s - (cum_s + along(a, p[k]))) + (cum_n + along(b, p[k]));
                if (overlap < best) {
                    best = overlap;
                    x = p[k];
                }
            }
            cum_n += item_length(b);
        }
        cum_s += item_length(a);
    }
    // Next to a thin run the neighbour reaches the joining gap further
    // towards it: N's first item starts the gap before its old start, S's
    // last item ends the gap beyond its old end.
    if (s->thin) {
        // The crossing found above is not used next to a thin run; the neighbour is lengthened
        // instead. When both runs are thin, this branch is the one that applies.
        zitem* first = n->items;
        if (gap > geom_tol) {
            const zcoord_tag p = point_along(first, -gap);
            item_trim_at_point(2, &p, first);
        }
    } else if (n->thin) {
        zitem* last = chain_tail(s->items);
        const float l = item_length(last);
        if (gap > geom_tol) {
            const zcoord_tag p = point_along(last, l + gap);
            item_trim_at_point(1, &p, last);
        }
    } else if (best < 0.5 * (len_s + len_n)) {
        // S keeps its part before the crossing and N its part after it. Either may turn out empty
        // when the crossing lies at the start of S or at the end of N, hence the check that
        // follows.
        zitem* rest = chain_split_at_point(&x, &s->items);
        itemlist_free(&rest);
        zitem* second = chain_split_at_point(&x, &n->items);
        itemlist_free(&n->items);
        n->items = second;
    }
    if (s->items == nullptr || n->items == nullptr) return true;

    zitem* last = chain_tail(s->items);
    zitem* first = n->items;
    // These ends are read after the cutting or lengthening above, so the last step works on the
    // runs as they now stand.
    const zcoord_tag end = item_end_point_val(last);
    const zcoord_tag start = item_start_point_val(first);
    int16_t count = 0;
    zcoord_tag p1{}, p2{};
    if (last->kind == TLINE && first->kind == TLINE)
        seg_intersect_tol(&item_as_line(last)->seg, &item_as_line(first)->seg, tolerance, &count, &p1, &p2);
    // Where an arc gives two crossings, the one with the smaller summed distance to both loose
    // ends is used, so that the ends move as little as possible. Sums of 12 for p1 and 3 for p2
    // select p2.
    if (count == 2 && dist(p2, end) + dist(p2, start) < dist(p1, end) + dist(p1, start)) p1 = p2;
    if (count <= 0) {
        // Runs that already meet get no joining line: it would have no length.
        if (dist(end, start) > geom_tol) {
            zitem* l = item_new_line_typed(&end, &start, 14, last->pointage);
            itemlist_append_tail(l, &s->items, &last);
        }
        return false;
    }
    // Both items are cut or lengthened to the common point. If their ends still lie apart
    // afterwards, a line closes the gap.
    item_trim_at_point(1, &p1, last);
    item_trim_at_point(2, &p1, first);
    const zcoord_tag e = item_end_point_val(last);
    const zcoord_tag b = item_start_point_val(first);
    if (dist(e, b) > geom_tol) {
        zitem* l = item_new_line_typed(&e, &b, 14, last->pointage);
        itemlist_append_tail(l, &s->items, &last);
    }
    return s->items == nullptr || n->items == nullptr;
}

// The first crossing right of x0 of a horizontal ray from the point with
// the lines; false when there is none.
bool ray_right_crossing(const zitem* lines, const zcoord_tag& p, float x0, zcoord_tag* hit)
{
    // Instead of one endless ray, each item gets its own piece of it, just wide enough to pass its
    // box by 1 on both sides: a box from x = 3 to 7 is crossed by a ray from 2 to 8. A single line
    // item is reused for all of them and freed at the end.
    bool found = false;
    zitem* ray = nullptr;
    item_new(&ray, TLINE);
    for (const zitem* it = lines; it != nullptr; it = it->link) {
        if (it->kind != TLINE) continue;
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        // Skips items whose box the ray misses in height or that end to the left of x0.
        if (b.ymin > p.y + geom_tol || b.ymax < p.y - geom_tol || b.xmax < x0) continue;
        zgeomline_tag& s = item_as_line(ray)->seg;
        s.start = {b.xmin - 1.0f, p.y};
        s.end = {b.xmax + 1.0f, p.y};
        s.radius = -1.0f;
        s.length = s.end.x - s.start.x;
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(it, ray, &n, r);
        // Such a piece may also hit to the left of x0, so only hits more than geom_tol beyond x0
        // count, and the leftmost of those is kept. The margin also stops a search restarted at an
        // earlier hit from finding that hit again.
        for (int i = 0; i < n && i < isect_result_max; ++i)
            if (r[i].x > x0 + geom_tol && (!found || r[i].x < hit->x)) {
                *hit = {r[i].x, r[i].y};
                found = true;
            }
    }
    item_free(&ray);
    return found;
}

}  // namespace

zitemtree* region_around_point(zdoc_tag* doc, const zcoord_tag* point, bool hatch)
{
    if (doc == nullptr || point == nullptr) return nullptr;
    opt_item_filter_build(doc);
    // This filter serves both the scan and the path following, so it is reset on each way out from
    // here on.
    zseldata pf{};
    filter_init(&pf);
    if (hatch) hatch_outline_filter(&pf);
    else filter_for_class_types(false, &pf);
    pf.graphics_mode = 2;
    filter_copy_criterion(&seldata_global, CK_LINES, &pf);
    filter_reset(&seldata_global);
    if (!msgcode_ok()) {
        filter_reset(&pf);
        return nullptr;
    }

    // The lines the filter chooses (copies).
    zitem* lines = nullptr;
    zitem* lines_tail = nullptr;
    zscandata* scan = nullptr;
    scan_start(&doc->pos, nullptr, geom_tol, &pf, 0, xform_identity, 1, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr) continue;
        // The scan hands over copies, so an item that is not kept has to be freed here.
        if (!item_is_curve(item)) {
            item_free(&item);
            continue;
        }
        item->link = nullptr;
        itemlist_append_tail(item, &lines, &lines_tail);
    }
    if (scan != nullptr) scan_end(&scan);
    msgcode_clear();

    // A ray to the right meets an edge; the path followed from there must
    // hold the point, else the ray goes on past it.
    zitem* path = nullptr;
    zitemtree* section = nullptr;
    float x0 = point->x;
    // With the point to the left of a small shape crossed at x = 5 and 8, inside an outer path
    // crossed at x = 20, the first two passes find paths that do not hold the point and the third
    // finds the outer one. On success both path and section stay set for the steps below.
    for (int pass = 0; pass < around_passes_max && section == nullptr; ++pass) {
        zcoord_tag hit{};
        if (!ray_right_crossing(lines, *point, x0, &hit)) break;
        x0 = hit.x;
        path = path_follow_retry(doc, doc->pos.section, hit, &pf);
        msgcode_clear();
        if (path == nullptr) continue;
        // The section is built from a copy because the path itself is still needed, to be made
        // plain and to be joined with the holes.
        section_build(doc, itemlist_copy(path), 0, &section);
        msgcode_clear();
        if (section != nullptr && itemtree_locate_point_tol(point, section, geom_tol) == 1) break;
        // Both must go before the next pass: the loop runs only while section is null, and path is
        // assigned anew.
        if (section != nullptr) itemtree_free(&section);
        itemlist_free(&path);
    }
    if (section == nullptr) {
        itemlist_free(&lines);
        filter_reset(&pf);
        return nullptr;
    }
    if (!hatch) {
        for (zitem* it = path; it != nullptr; it = it->link) make_plain(it);
        // The first section was built from copies made before the attributes changed, so it is
        // built again from the plain items.
        itemtree_free(&section);
        section_build(doc, itemlist_copy(path), 0, &section);
        msgcode_clear();
    }

    // Loose lines wholly inside the path become holes of the region.
    zitem* holes = nullptr;
    zitem* holes_tail = nullptr;
    // Each line leaves the list and is either moved to the holes or freed, so nothing remains of
    // the list afterwards.
    while (lines != nullptr) {
        zitem* it = lines;
        lines = it->link;
        it->link = nullptr;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (section != nullptr && itemtree_locate_point_tol(&s, section, geom_tol) == 1 &&
            itemtree_locate_point_tol(&e, section, geom_tol) == 1) {
            make_plain(it);
            itemlist_append_tail(it, &holes, &holes_tail);
        } else {
            item_free(&it);
        }
    }
    msgcode_clear();
    if (holes != nullptr && section != nullptr) {
        itemtree_free(&section);
        // The holes join the path in one list and the section is built from that. The section
        // takes the items over, which is why path is cleared and not freed.
        itemlist_concat(holes, &path);
        holes = nullptr;
        section_build(doc, path, 0, &section);
        path = nullptr;
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        if (section != nullptr) loops_build_classify(zloopbuildargs{0, hole_gap, section, &rest, &a, &b, &open});
        itemlist_free(&rest);
        msgcode_clear();
    }
    itemlist_free(&holes);
    itemlist_free(&path);
    filter_reset(&pf);
    return section;
}

bool offset_runs_join(zoffsetrun* runs, float tolerance, float gap)
{
    bool emptied = false;
    for (zoffsetrun* s = runs; s != nullptr; s = s->next) {
        // The runs form a ring, so the last is joined to the first, and a single run has its end
        // joined to its own start. An emptied run does not stop the round; the remaining pairs are
        // still joined.
        zoffsetrun* n = s->next != nullptr ? s->next : runs;
        if (join_pair(s, n, tolerance, gap)) emptied = true;
    }
    return emptied;
}

void offsetruns_drop_empty(zoffsetrun** runs)
{
    // The pointer refers to the link that leads to the current run, so the head of the list can be
    // removed like the others.
    zoffsetrun** at = runs;
    while (*at != nullptr) {
        if ((*at)->items == nullptr) {
            zoffsetrun* gone = *at;
            *at = gone->next;
            delete gone;
        } else {
            at = &(*at)->next;
        }
    }
}

void loop_split_self_crossings(const zcoord_tag* point, bool nearest, zitem** chain)
{
    // The loop is held as a ring of copied items. Each round cuts it at the first crossing found
    // into two closed loops, sets aside the one with the smaller signed area and goes on with the
    // other. Loops set aside are not cut again, but they remain candidates for the final choice.
    std::vector<zitem*> work;
    for (const zitem* it = *chain; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        work.push_back(c);
    }
    std::vector<std::vector<zitem*>> done;
    for (int round = 0; round < split_rounds_max && work.size() > 3; ++round) {
        const size_t n = work.size();
        bool cut = false;
        for (size_t i = 0; i < n && !cut; ++i) {
            const float li = item_length(work[i]);
            // The second item runs from two places after the first to two places before it round
            // the ring, which leaves out the neighbours that meet it at a corner. With four items
            // and i = 0 only j = 2 is tried; three items have no such pair.
            for (size_t k = 2; k + 1 < n && !cut; ++k) {
                const size_t j = (i + k) % n;
                zcoord_tag p[2];
                const int c = crossings(work[i], work[j], p);
                for (int q = 0; q < c && !cut; ++q) {
                    const float ai = along(work[i], p[q]), aj = along(work[j], p[q]);
                    const float lj = item_length(work[j]);
                    // A crossing at the start of an item counts, but one at its end does not,
                    // since the next item starts there.
                    if (!(ai >= 0 && ai < li - geom_tol && aj >= 0 && aj < lj - geom_tol)) continue;
                    // Loop a: i after the crossing .. j before it; loop b: the rest.
                    std::vector<zitem*> a, b;
                    // For the ring (0,0) (10,10) (10,0) (0,10), items 0 and 2 cross at (5,5). Loop
                    // a becomes (5,5) (10,10) (10,0) with area -25, and loop b becomes (5,5)
                    // (0,10) (0,0) with area 25, so a is set aside and b goes on.
                    a.push_back(part_of(work[i], 2, p[q]));
                    for (size_t m = (i + 1) % n; m != j; m = (m + 1) % n) a.push_back(work[m]);
                    a.push_back(part_of(work[j], 1, p[q]));
                    b.push_back(part_of(work[j], 2, p[q]));
                    for (size_t m = (j + 1) % n; m != i; m = (m + 1) % n) b.push_back(work[m]);
                    b.push_back(part_of(work[i], 1, p[q]));
                    // Only the two crossing items are replaced by trimmed copies; the others move
                    // into one of the loops unchanged.
                    item_free(&work[i]);
                    item_free(&work[j]);
                    auto squeeze = [](std::vector<zitem*>& v) {
                        std::vector<zitem*> out;
                        for (zitem* it : v)
                            if (it != nullptr) out.push_back(it);
                        v.swap(out);
                    };
                    squeeze(a);
                    squeeze(b);
                    zitem* la = list_from(a);
                    const double area_a = path_signed_area(la);
                    // The links were needed only to measure the area. They are cleared because a
                    // later round may deal the same items out to different loops.
                    for (zitem* it : a) it->link = nullptr;
                    zitem* lb = list_from(b);
                    const double area_b = path_signed_area(lb);
                    for (zitem* it : b) it->link = nullptr;
                    if (area_a < area_b) {
                        done.push_back(a);
                        work = b;
                    } else {
                        done.push_back(b);
                        work = a;
                    }
                    // The ring has changed, so the indexes and the count are stale; all three
                    // loops end and the next round starts afresh.
                    cut = true;
                }
            }
        }
        if (!cut) break;
    }
    done.push_back(work);

    // Choose one loop.
    size_t pick = 0;
    double best = nearest ? 1e30 : -1.0;
    std::vector<zitem*> lists;
    for (auto& v : done) lists.push_back(list_from(v));
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i] == nullptr) continue;
        if (nearest && point != nullptr) {
            float a = 0;
            zcoord_tag foot{};
            // The distance is taken to the loop's edge, so a point deep inside a large loop may be
            // nearer to a small one beside it.
            if (chain_nearest_seg_point(lists[i], point, &a, &foot) == nullptr) continue;
            const double d = dist(foot, *point);
            if (d < best) {
                best = d;
                pick = i;
            }
        } else {
            const double l = itemlist_length(lists[i]);
            if (l > best) {
                best = l;
                pick = i;
            }
        }
    }
    itemlist_free(chain);
    zitem* kept = lists.empty() ? nullptr : lists[pick];
    for (size_t i = 0; i < lists.size(); ++i)
        if (i != pick) itemlist_free(&lists[i]);
    // Because the area is signed, this also drops a clockwise loop, however large.
    if (kept != nullptr && path_signed_area(kept) < thin_ratio * itemlist_length(kept)) itemlist_free(&kept);
    *chain = kept;
}

zitem* region_offset_two(zdoc_tag* doc, const zcoord_tag* point, bool nearest, const zitem* outline, float cut,
                         float fold)
{
    if (outline == nullptr) return nullptr;
    zitem* work = itemlist_copy(outline);
    // Beziers become arcs (keeping their rule codes, so their fold flags)
    // before anything else: the joins and the self-crossing cuts below cross
    // and trim lines and arcs only, and would pass a bezier by.
    itemlist_beziers_to_arcs(doc, &work);
    // Inward means to the left of a counter-clockwise outline: a clockwise
    // outline is reversed first, so that the negative distances move every
    // run inwards whatever sense the outline was drawn in (offset as it
    // stands, a clockwise outline would grow instead of shrinking).
    if (path_signed_area(work) < 0) chain_reverse(&work);
    // This untouched outline is what the offset of a thin run is clipped against later.
    zitem* given = itemlist_copy(work);
    // The plain offset by the smaller distance bounds the final result: with cut 1 and fold 3
    // nothing may lie closer than 1 to the outline.
    zitem* base = chain_offset(-std::fmin(cut, fold), OFFSET_CORNER_EXTEND, true, work);
    msgcode_clear();

    std::vector<zitem*> items;
    for (zitem* it = work; it != nullptr; it = it->link) items.push_back(it);
    const size_t n = items.size();
    std::vector<bool> flag(n);
    bool any_fold = false, any_cut = false;
    for (size_t i = 0; i < n; ++i) {
        flag[i] = is_fold(doc, items[i]);
        (flag[i] ? any_fold : any_cut) = true;
    }
    size_t first = n;
    // Starting from the last item's flag treats the outline as a ring. With fold, cut, cut, fold
    // the first cut item after a fold is item 1, and the runs are items 1 and 2, then 3 and 0, so
    // the fold run across the list's start stays whole.
    bool prev = n > 0 && flag[n - 1];
    for (size_t i = 0; i < n; ++i) {
        if (flag[i] != prev && prev) {
            first = i;
            break;
        }
        prev = flag[i];
    }
    // An outline of one kind has no runs to join and takes a plain offset by that kind's distance.
    if (first == n || !(any_fold && any_cut)) {
        zitem* r = chain_offset(-(any_fold && !any_cut ? fold : cut), OFFSET_CORNER_EXTEND, true, work);
        msgcode_clear();
        itemlist_free(&work);
        itemlist_free(&given);
        itemlist_free(&base);
        return r;
    }
    // From here on the items belong to the runs they are dealt into, so their old links are cut
    // and work no longer owns them.
    for (zitem* it : items) it->link = nullptr;
    work = nullptr;

    // Cut into runs of one kind, from the first item after a fold run.
    zoffsetrun* runs = nullptr;
    zoffsetrun** tail = &runs;
    bool failed = false;
    float last_gap = 0;
    size_t i = 0;
    while (i < n) {
        const size_t at = (first + i) % n;
        const bool kind = flag[at];
        zitem* run = nullptr;
        zitem* run_tail = nullptr;
        while (i < n && flag[(first + i) % n] == kind) {
            itemlist_append_tail(items[(first + i) % n], &run, &run_tail);
            ++i;
        }
        // After a failure the loop still collects the remaining items, because nothing else would
        // free them.
        if (failed) {
            itemlist_free(&run);
            continue;
        }
        const float d = -(kind ? fold : cut);
        const float len = itemlist_length(run);
        const bool closed = dist(item_start_point_val(run), item_end_point_val(run_tail)) <= geom_tol;
        const bool thin = closed && path_signed_area(run) < thin_ratio * len;
        zitem* r = run_offset(run, d);
        itemlist_free(&run);
        if (r == nullptr) {
            failed = true;
            continue;
        }
        if (thin) {
            zitem* region = itemlist_copy(given);
            items_clip_by_region_ex(zclipargs{region, nullptr, 0, 0, 0, 0, &r});
            itemlist_free(&region);
            for (zitem* it = r; it != nullptr; it = it->link) it->type = 2;
            zcontour* contours = r != nullptr ? chain_follow(doc, r, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
            r = nullptr;
            if (contours != nullptr) {
                r = contours->items;
                // Only the first contour's chain is kept; it is detached so that freeing the
                // contours does not take it along.
                contours->items = nullptr;
            }
            contourlist_free(&contours);
            if (r == nullptr) {
                failed = true;
                continue;
            }
            // The distance left open between the ends of the clipped run serves as the joining
            // gap. A later thin run replaces the value, and the last one applies to all joins.
            last_gap = static_cast<float>(dist(item_start_point_val(r), item_end_point_val(chain_tail(r))));
        }
        zoffsetrun* rec = new zoffsetrun{r, thin, nullptr};
        *tail = rec;
        tail = &rec->next;
    }
    if (failed || runs == nullptr) {
        runs_free(&runs);
        itemlist_free(&given);
        itemlist_free(&base);
        return nullptr;
    }
    // With several runs a closed one stands alone: keep the last closed run.
    if (runs->next != nullptr) {
        zoffsetrun* closed = nullptr;
        for (zoffsetrun* r = runs; r != nullptr; r = r->next)
            if (dist(item_start_point_val(r->items), item_end_point_val(chain_tail(r->items))) <= geom_tol)
                closed = r;
        if (closed != nullptr) {
            zoffsetrun** at = &runs;
            while (*at != nullptr) {
                zoffsetrun* r = *at;
                if (r == closed) {
                    at = &r->next;
                    continue;
                }
                *at = r->next;
                itemlist_free(&r->items);
                delete r;
            }
        }
    }
    // The reach of a join grows with the difference of the distances: cut 1 and fold 3 give 8,
    // plus geom_tol and the gap.
    const float tol = 4.0f * std::fabs(cut - fold) + geom_tol + last_gap;
    // Once emptied runs are gone, runs that were not adjacent have become neighbours, so a second
    // round of joining is needed.
    if (offset_runs_join(runs, tol, last_gap)) {
        offsetruns_drop_empty(&runs);
        if (runs != nullptr) offset_runs_join(runs, tol, last_gap);
    }
    zitem* chain = nullptr;
    for (zoffsetrun* r = runs; r != nullptr; r = r->next) {
        itemlist_concat(r->items, &chain);
        // The items now belong to the chain; clearing the field leaves only the records for
        // runs_free to release.
        r->items = nullptr;
    }
    runs_free(&runs);
    itemlist_free(&given);
    loop_split_self_crossings(point, nearest, &chain);
    if (chain == nullptr) {
        itemlist_free(&base);
        return nullptr;
    }
    if (base == nullptr) return chain;

    // Only what lies inside the plain offset by the smaller distance stays.
    zitemtree* base_tree = loop_tree_build(base);
    zitemtree* chain_tree = loop_tree_build(chain);
    zloop* loops = nullptr;
    region_combine(base, base_tree, chain, chain_tree, REGION_AND, &loops);
    msgcode_clear();
    itemtree_free_nodes(&base_tree);
    itemlist_free(&base);
    // The common area may fall into several loops, of which the largest is returned.
    zitem* result = looplist_take_largest(&loops);
    return result;
}
