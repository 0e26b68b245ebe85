// Face outline inset: the outline walked in runs of one rule type and one
// touching state, each run offset inwards by its share of the inset and
// joined to the next at their crossing, the result checked for a clean
// closed outline and retried with 0.9 of the inset while it is not.

#include "kernel/fold3d/face_inset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/outline_holes.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float MEET = 0.005f;              // item ends that meet
constexpr float GAP_SNAP_MIN = 0.001f;      // gaps moved shut by outline_gaps_close
constexpr float GAP_SNAP_MAX = 0.01f;
constexpr float GAP_CLOSE = 0.015f;         // gaps closed by the contour repair
constexpr float LOOP_TOL = 0.01f;           // loop building of a split outline
constexpr float TOUCH_TOL = 0.1f;           // a cut end on or in the neighbour's outline
constexpr float INSET_MIN = 0.005f;         // below it the outline stays as it is
constexpr int TRIES = 20;
constexpr int SMALL_TRIES = 6;              // retries a thin result may ask for
constexpr float THIN_FACTOR = 0.005f;       // area below this times the length is thin
constexpr float MIN_OUTER_AREA = 0.5f;
constexpr float ALONG_FOLD = 0.8f;
constexpr float CREASE_NEAR_CUT = 2.0f;
constexpr int LOOP_ROUNDS = 4;         // loops a crossing outline may give
constexpr float LONGER_THAN_FOLD = 5.0f;   // a cut item this much longer than a fold item is walked first
constexpr int HOLE_CROSSINGS = 10;
constexpr int16_t CUT = 1;
constexpr int16_t CREASE = 3;
constexpr int16_t BRIDGE_LINE = 99;
constexpr int16_t CREASE_OLD = 100;

float dist(zcoord_tag a, zcoord_tag b) { return std::hypot(a.x - b.x, a.y - b.y); }

zitem* last_of(zitem* list)
{
    while (list && list->link)
        list = list->link;
    return list;
}

bool is_segment(const zitem* it) { return it && it->kind == TLINE; }

// The crossing of the carriers of two items near b's start: a real crossing
// within the tolerance first, else the crossing of the two lines' carriers
// when it lies within 2 tol + 0.01 of both ends.
bool join_point(const zitem* a, const zitem* b, float tol, zcoord_tag* out)
{
    if (!is_segment(a) || !is_segment(b))
        return false;
    int16_t n = 0;
    zisectresult r[isect_result_max];
    item_intersect_tol(a, b, tol, &n, r);
    const zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
    int best = -1;
    float bestd = 0;
    for (int i = 0; i < n; i++) {
        const float d = dist({r[i].x, r[i].y}, ae) + dist({r[i].x, r[i].y}, bs);
        if (best < 0 || d < bestd) {
            best = i;
            bestd = d;
        }
    }
    if (best >= 0) {
        *out = {r[best].x, r[best].y};
        return true;
    }
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    if (sa.radius >= 0 || sb.radius >= 0)
        return false;
    const double ux = sa.end.x - sa.start.x, uy = sa.end.y - sa.start.y;
    const double vx = sb.end.x - sb.start.x, vy = sb.end.y - sb.start.y;
    const double den = ux * vy - uy * vx;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu <= 0 || lv <= 0 || std::fabs(den) <= 1e-9 * lu * lv)
        return false;
    const double t = ((sb.start.x - sa.start.x) * vy - (sb.start.y - sa.start.y) * vx) / den;
    const zcoord_tag p{static_cast<float>(sa.start.x + t * ux), static_cast<float>(sa.start.y + t * uy)};
    const float reach = 2 * tol + 0.01f;
    if (dist(p, ae) > reach || dist(p, bs) > reach)
        return false;
    *out = p;
    return true;
}

// Joins b's start to a's end at their crossing, else by a cut line after a.
void join_items(zitem* a, zitem* b, float tol)
{
    const zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
    if (dist(ae, bs) <= MEET)
        return;
    zcoord_tag p;
    if (join_point(a, b, tol, &p)) {
        const zcoord_tag as = item_start_point_val(a);
        item_set_ends(&as, &p, a);
        item_set_start(&p, b);
        return;
    }
    zitem* line = item_new_line_typed(&ae, &bs, CUT, a->pointage);
    line->link = a->link;
    a->link = line;
}

// Every item of the run ends within 2 of a cut line of another face of the
// design.
bool crease_run_between_cuts(const zfolddesign* design, const zitem* run)
{
    if (!design || itemlist_count(run) <= 3)
        return false;
    std::vector<const zitem*> cuts;
    for (const zface* f = design->faces; f; f = f->next)
        for (const zitem* it = f->outline; it; it = it->link)
            if (it->type == CUT)
                cuts.push_back(it);
    auto near_cut = [&](zcoord_tag p) {
        for (const zitem* c : cuts) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&p, c, &foot, &along, &d);
            if (d <= CREASE_NEAR_CUT)
                return true;
        }
        return false;
    };
    for (const zitem* it = run; it; it = it->link)
        if (!near_cut(item_start_point_val(it)) || !near_cut(item_end_point_val(it)))
            return false;
    return true;
}

double enclosed_area(const zitem* outline) { return std::fabs(path_signed_area(outline)); }

bool self_crossing(const zitem* outline)
{
    std::vector<const zitem*> v;
    for (const zitem* it = outline; it; it = it->link)
        v.push_back(it);
    const size_t n = v.size();
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 2; j < n; j++) {
            if (i == 0 && j == n - 1)
                continue;   // neighbours across the close
            int16_t k = 0;
            zisectresult r[isect_result_max];
            item_intersect(v[i], v[j], &k, r);
            if (k > 0)
                return true;
        }
    return false;
}

bool single_closed_chain(const zitem* list)
{
    for (const zitem* it = list; it; it = it->link) {
        const zitem* next = it->link ? it->link : list;
        if (dist(item_end_point_val(it), item_start_point_val(next)) > MEET)
            return false;
    }
    return true;
}

// The list cut at the places where its items cross one another.
zitem* split_at_crossings(zitem* list)
{
    zitemtree* tree = nullptr;
    section_build_cur(list, 0, &tree);
    if (!tree)
        return nullptr;
    itemtree_split_crossings(tree, tree);
    zitem* out = nullptr;
    section_item_list(tree, &out);
    itemtree_free_nodes(&tree);
    chain_unmark_types(out);
    return out;
}

// The longest item; a fold-type item wins over a longer other item unless
// that one is more than 5 times longer. *second is the runner-up.
const zitem* longest_item(const zitem* list, const zitem** second)
{
    const zitem* any = nullptr;
    const zitem* fold = nullptr;
    const zitem* next_any = nullptr;
    for (const zitem* it = list; it; it = it->link) {
        const float len = item_length(it);
        if (!any || len > item_length(any)) {
            next_any = any;
            any = it;
        } else if (!next_any || len > item_length(next_any)) {
            next_any = it;
        }
        if (outline_type_is_fold(it->type) && (!fold || len > item_length(fold)))
            fold = it;
    }
    if (fold && fold != any && item_length(any) <= LONGER_THAN_FOLD * item_length(fold)) {
        *second = any;
        return fold;
    }
    *second = fold && fold != any ? fold : next_any;
    return any;
}

// An item of the path walked back along another.
bool retraces(const zitem* path)
{
    for (const zitem* a = path; a; a = a->link) {
        zcoord_tag mid;
        item_mid_point(a, &mid);
        for (const zitem* b = path; b; b = b->link) {
            if (b == a)
                continue;
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&mid, b, &foot, &along, &d);
            if (d <= MEET)
                return true;
        }
    }
    return false;
}

// The walk begins and ends in the middle of its first item: the two halves
// become one item again.
void merge_start_seam(zitem** path)
{
    zitem* first = *path;
    zitem* last = last_of(first);
    if (!first || last == first || !is_segment(first) || !is_segment(last) || first->type != last->type)
        return;
    const zgeomline_tag& a = item_as_line(last)->seg;
    const zgeomline_tag& b = item_as_line(first)->seg;
    if (a.radius >= 0 || b.radius >= 0 || dist(a.end, b.start) > MEET)
        return;
    const double cross = (a.end.x - a.start.x) * (b.end.y - b.start.y) - (a.end.y - a.start.y) * (b.end.x - b.start.x);
    const double dot = (a.end.x - a.start.x) * (b.end.x - b.start.x) + (a.end.y - a.start.y) * (b.end.y - b.start.y);
    if (dot <= 0 || std::fabs(cross) > 1e-6 * dot)
        return;
    const zcoord_tag s = a.start, e = b.end;
    item_set_ends(&s, &e, first);
    for (zitem* it = first; it; it = it->link)
        if (it->link == last) {
            it->link = nullptr;
            itemlist_free(&last);
            break;
        }
}

// The closed walk through the pieces from the middle of the item in its
// direction, keeping to one side at every joint: first the given side, then
// the other. A walk counts when it closes, goes over no piece twice and
// turns the way of its side (counter-clockwise keeping left); null when
// neither does.
zitem* walk_loop(const zitem* pieces, const zitem* from, float tol, int16_t side)
{
    if (!from)
        return nullptr;
    zitemtree* tree = nullptr;
    section_build_cur(itemlist_copy(pieces), 0, &tree);
    if (!tree)
        return nullptr;
    zcoord_tag mid, dir;
    item_mid_point(from, &mid);
    item_dir_at_param(from, 0.5f, &dir);
    zitem* found = nullptr;
    for (const int16_t s : {side, side == PATH_KEEP_LEFT ? PATH_KEEP_RIGHT : PATH_KEEP_LEFT}) {
        zcoord_tag target = mid;
        zitem* path = section_path_follow(tree, mid, std::atan2(dir.y, dir.x), &target, s, tol);
        const bool ok = path && dist(item_end_point_val(last_of(path)), item_start_point_val(path)) <= tol &&
                        (path_signed_area(path) > 0) == (s == PATH_KEEP_LEFT) && !retraces(path);
        if (ok) {
            found = path;
            break;
        }
        itemlist_free(&path);
    }
    itemtree_free(&tree);
    if (found)
        merge_start_seam(&found);
    return found;
}

float dist_to_list(zcoord_tag p, const zitem* list)
{
    float best = -1;
    for (const zitem* it = list; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (best < 0 || d < best)
            best = d;
    }
    return best;
}

// Takes out of *pieces those that the loop walked over.
void pieces_remove_on(const zitem* loop, zitem** pieces)
{
    zitem* kept = nullptr;
    for (zitem* it = *pieces; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        zcoord_tag mid;
        item_mid_point(it, &mid);
        const float d = dist_to_list(mid, loop);
        if (d >= 0 && d <= LOOP_TOL)
            itemlist_free(&it);
        else
            itemlist_append(&kept, it);
        it = next;
    }
    *pieces = kept;
}

// Loop b spliced into loop a (both closed and turning the same way) by two
// lines between their nearest fold-type item ends: a is left at one end, b
// walked from the end nearest it round to the other pair's end, and a taken
// up again there; of a the longer stretch between the two ends stays (and of
// b the one that runs on from it). Lines of 0.005 and shorter are left out.
// Null when the loops lack two such pairs of ends.
zitem* splice_loops(const zitem* a, const zitem* b)
{
    const std::vector<zitem*> va = itemlist_unlink_to_vector(itemlist_copy(a));
    const std::vector<zitem*> vb = itemlist_unlink_to_vector(itemlist_copy(b));
    const size_t na = va.size(), nb = vb.size();
    // Vertex i of a loop is the start of its item i.
    auto fold_vertex = [](const std::vector<zitem*>& v, size_t i) {
        return outline_type_is_fold(v[i]->type) || outline_type_is_fold(v[(i + v.size() - 1) % v.size()]->type);
    };
    struct Pair {
        size_t i, j;
        float d;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < na; i++)
        for (size_t j = 0; j < nb && fold_vertex(va, i); j++)
            if (fold_vertex(vb, j))
                pairs.push_back({i, j, dist(item_start_point_val(va[i]), item_start_point_val(vb[j]))});
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& l, const Pair& r) { return l.d < r.d; });
    const Pair* p1 = pairs.empty() ? nullptr : &pairs[0];
    const Pair* p2 = nullptr;
    for (const Pair& pr : pairs)
        if (p1 && pr.i != p1->i && pr.j != p1->j) {
            p2 = &pr;
            break;
        }
    zitem* out = nullptr;
    if (p1 && p2) {
        // a is left at a1 and taken up at a2: the stretch a1 -> a2 goes.
        Pair leave = *p1, back = *p2;
        auto stretch = [&](size_t from, size_t to) {
            float len = 0;
            for (size_t k = from; k != to; k = (k + 1) % na)
                len += item_length(va[k]);
            return len;
        };
        if (stretch(leave.i, back.i) > stretch(back.i, leave.i))
            std::swap(leave, back);
        auto line = [&](zcoord_tag from, zcoord_tag to) {
            if (dist(from, to) > MEET)
                itemlist_append(&out, item_new_line_typed(&from, &to, CUT, 0));
        };
        for (size_t k = back.i; k != leave.i; k = (k + 1) % na)
            itemlist_append(&out, item_copy(va[k]));
        line(item_start_point_val(va[leave.i]), item_start_point_val(vb[leave.j]));
        for (size_t k = leave.j; k != back.j; k = (k + 1) % nb)
            itemlist_append(&out, item_copy(vb[k]));
        line(item_start_point_val(vb[back.j]), item_start_point_val(va[back.i]));
    }
    for (zitem* it : va)
        itemlist_free(&it);
    for (zitem* it : vb)
        itemlist_free(&it);
    return out;
}

// The outer loop of an outline with bridges or gaps; its holes are added to
// *holes. Null when no loop results.
zitem* outer_loop_and_holes(zitem* outline, zloop** holes)
{
    zitem* rest = itemlist_copy(outline);
    itemlist_delete_type(BRIDGE_LINE, &rest);
    if (!rest)
        return nullptr;
    zloop* loops = loops_of_tree(loop_work_tree(rest), 7, LOOP_TOL, nullptr, nullptr);
    const int16_t count = static_cast<int16_t>(looplist_count(loops));
    if (count == 0)
        return nullptr;
    zitemtree* target = section_node_new("");
    classify_loops(target, 0, 0, 0, false, &loops, count);
    looplist_free(&loops);
    outline_holes_collect(target, holes);
    zitem* outer = nullptr;
    section_item_list(target, &outer);
    itemtree_free_nodes(&target);
    return outer;
}

// One try at inset d: the runs inset and joined, the result closed.
zitem* inset_once(zdoc_tag* doc, zfolddesign* design, float d, zitemtree* reference, float sign, const zitem* outline)
{
    zitem* result = nullptr;
    const zitem* it = outline;
    while (it) {
        const int16_t type = it->type;
        auto touching = [&](const zitem* x) {
            if (x->type != CUT || !reference)
                return false;
            for (const zcoord_tag p : {item_start_point_val(x), item_end_point_val(x)}) {
                const int16_t at = itemtree_locate_point_tol(&p, reference, TOUCH_TOL);
                if (at == LOCATE_INSIDE || at == LOCATE_ON)
                    return true;
            }
            return false;
        };
        const bool touches = touching(it);
        zitem* run = nullptr;
        while (it && it->type == type && touching(it) == touches) {
            itemlist_append(&run, item_copy(it));
            it = it->link;
        }
        outline_run_inset(doc, design, d, type, touches, sign, &run, &result);
        if (!result)
            return nullptr;
    }
    zitem* last = last_of(result);
    if (last && last != result)
        join_items(last, result, d);
    if (result && dist(item_end_point_val(last_of(result)), item_start_point_val(result)) > MEET) {
        const zcoord_tag e = item_end_point_val(last_of(result)), s = item_start_point_val(result);
        itemlist_append(&result, item_new_line_typed(&e, &s, CUT, result->pointage));
    }
    return result;
}

// Cuts the hole and the outline at their crossings (up to 10); when there
// is one, the hole's items join the outline's, which is cleaned into its
// loop again, and true is returned.
bool merge_crossing_hole(zloop* hole, zitem** outline)
{
    zitemtree* a = nullptr;
    zitemtree* b = nullptr;
    section_build_cur(itemlist_copy(hole->items), 0, &a);
    section_build_cur(*outline, 0, &b);
    *outline = nullptr;
    const int crossings = a && b ? itemtree_split_crossings_max(HOLE_CROSSINGS, a, b) : 0;
    zitem* hole_items = nullptr;
    if (a) {
        section_item_list(a, &hole_items);
        itemtree_free_nodes(&a);
    }
    if (b) {
        section_item_list(b, outline);
        itemtree_free_nodes(&b);
    }
    chain_unmark_types(hole_items);
    chain_unmark_types(*outline);
    if (crossings <= 0) {
        itemlist_free(&hole_items);
        return false;
    }
    itemlist_concat(hole_items, outline);
    *outline = outline_largest_loop(outline);
    return true;
}

}  // namespace

bool outline_type_is_fold(int16_t type)
{
    return type != CUT && type != 105 && type != 107 && type != 261 && type != BRIDGE_LINE;
}

uint8_t outline_needs_split(zitem* items)
{
    uint8_t split = 0;
    for (zitem* it = items; it; it = it->link) {
        if (it->type == CREASE_OLD)
            it->type = CREASE;
        if (it->type == BRIDGE_LINE)
            split = 1;
        const zitem* next = it->link ? it->link : items;
        if (is_segment(it) && is_segment(next) && dist(item_end_point_val(it), item_start_point_val(next)) > MEET)
            split = 1;
    }
    return split;
}

void outline_gaps_close(zitem* items)
{
    for (zitem* it = items; it; it = it->link) {
        zitem* next = it->link ? it->link : items;
        if (next == it || !is_segment(it) || !is_segment(next))
            continue;
        const zcoord_tag e = item_end_point_val(it);
        const float g = dist(e, item_start_point_val(next));
        if (g > GAP_SNAP_MIN && g < GAP_SNAP_MAX)
            item_set_start(&e, next);
    }
}

void outline_run_inset(zdoc_tag* doc, zfolddesign* design, float inset, int16_t type, bool touches, float sign,
                       zitem** run, zitem** result)
{
    (void)doc;
    if (!run || !*run)
        return;
    float by = 0;
    if (touches)
        by = 0.15f * inset;
    else if (outline_type_is_fold(type))
        by = type == CREASE && crease_run_between_cuts(design, *run) ? 0.1f * inset : 0.5f * inset;
    const bool closed = dist(item_start_point_val(*run), item_end_point_val(last_of(*run))) <= MEET &&
                        itemlist_count(*run) > 1;
    if (by > 0) {
        zitem* moved = chain_offset(sign * by, OFFSET_CORNER_EXTEND, false, *run);
        if (moved && itemlist_length(moved) > 0.5f * itemlist_length(*run)) {
            itemlist_free(run);
            *run = moved;
        } else {
            itemlist_free(&moved);
        }
    }
    if (!*result) {
        *result = *run;
        *run = nullptr;
        return;
    }
    zitem* end = last_of(*result);
    if (dist(item_end_point_val(end), item_start_point_val(*run)) > MEET) {
        zcoord_tag p;
        if (join_point(end, *run, inset, &p)) {
            const zcoord_tag es = item_start_point_val(end);
            item_set_ends(&es, &p, end);
            item_set_start(&p, *run);
        } else if (closed) {
            itemlist_free(result);
            itemlist_free(run);
            return;
        } else {
            const zcoord_tag a = item_end_point_val(end), b = item_start_point_val(*run);
            itemlist_append(result, item_new_line_typed(&a, &b, CUT, end->pointage));
        }
    }
    itemlist_concat(*run, result);
    *run = nullptr;
}

zitem* outline_largest_loop(zitem** outline)
{
    zitem* out = *outline;
    *outline = nullptr;
    if (!out || (single_closed_chain(out) && !self_crossing(out)))
        return out;
    const double sense = path_signed_area(out);
    const int16_t side = sense >= 0 ? PATH_KEEP_LEFT : PATH_KEEP_RIGHT;
    zitem* pieces = split_at_crossings(itemlist_copy(out));

    std::vector<zitem*> loops;
    double first_area = 0, first_sense = 0;
    for (int round = 0; round < LOOP_ROUNDS && pieces; round++) {
        const zitem* second = nullptr;
        const zitem* from = longest_item(pieces, &second);
        zitem* loop = nullptr;
        auto counts = [&](const zitem* l) {
            const double a = enclosed_area(l);
            return a > THIN_FACTOR * itemlist_length(l) &&
                   (loops.empty() || (a > 0.1 * first_area && (path_signed_area(l) > 0) == (first_sense > 0)));
        };
        for (const float tol : {0.01f, 0.1f, 0.25f}) {
            loop = walk_loop(pieces, from, tol, side);
            if (loop && counts(loop))
                break;
            itemlist_free(&loop);
        }
        if (!loop && second) {
            loop = walk_loop(pieces, second, LOOP_TOL, side);
            if (loop && !counts(loop))
                itemlist_free(&loop);
        }
        if (!loop)
            break;
        if (loops.empty()) {
            first_area = enclosed_area(loop);
            first_sense = path_signed_area(loop);
        }
        pieces_remove_on(loop, &pieces);
        loops.push_back(loop);
    }
    itemlist_free(&pieces);
    if (loops.empty())
        return out;
    itemlist_free(&out);

    zitem* result = loops[0];
    if (loops.size() > 1) {
        // The other loops spliced in by lines between their nearest fold
        // ends, in the order they were found.
        for (size_t k = 1; k < loops.size(); k++) {
            zitem* joined = splice_loops(result, loops[k]);
            if (joined) {
                itemlist_free(&result);
                result = joined;
            }
            itemlist_free(&loops[k]);
        }
    }
    // The walk runs along its first item, so the loop keeps the way the
    // outline ran there.
    contour_close_gaps(result, LOOP_TOL);
    return result;
}

void outline_from_loops(zloop** loops, zitem** outline)
{
    for (zloop* l = *loops; l; l = l->next) {
        itemlist_concat(l->items, outline);
        l->items = nullptr;
    }
    looplist_free(loops);
}

void face_outline_inset(zdoc_tag* doc, zfolddesign* design, float inset, zitemtree* reference_tree,
                        const zitem* fold, zitem** outline)
{
    if (!outline || !*outline)
        return;
    itemlist_clear_bridges(*outline);
    outline_gaps_close(*outline);
    contour_close_gaps(*outline, GAP_CLOSE);

    zloop* holes = nullptr;
    if (outline_needs_split(*outline)) {
        zloop* found = nullptr;
        zitem* outer = outer_loop_and_holes(*outline, &found);
        if (outer && enclosed_area(outer) >= MIN_OUTER_AREA) {
            itemlist_free(outline);
            *outline = outer;
            holes = found;
        } else {
            itemlist_free(&outer);
            looplist_free(&found);
        }
    }

    const double area = path_signed_area(*outline);
    const float sign = area >= 0 ? -1.0f : 1.0f;
    zitem* result = nullptr;
    float d = inset;
    int thin_tries = 0;
    for (int tries = 0; tries < TRIES && d >= INSET_MIN; tries++, d *= 0.9f) {
        zitem* r = inset_once(doc, design, d, reference_tree, sign, *outline);
        if (!r)
            continue;
        if (enclosed_area(r) < THIN_FACTOR * itemlist_length(r) && thin_tries < SMALL_TRIES) {
            thin_tries++;
            itemlist_free(&r);
            continue;
        }
        r = outline_largest_loop(&r);
        if (r && enclosed_area(r) >= THIN_FACTOR * itemlist_length(r)) {
            result = r;
            break;
        }
        itemlist_free(&r);
    }
    if (result) {
        itemlist_free(outline);
        *outline = result;
    }

    // A hole that crosses the inset outline is merged into it: both are cut
    // at their crossings and the outline walked afresh, turning along the
    // hole where it reaches into the board.
    for (zloop* h = holes; h;) {
        zloop* next = h->next;
        if (*outline && merge_crossing_hole(h, outline)) {
            looplist_unlink(h, &holes);
            loop_free(&h);
        }
        h = next;
    }
    outline_from_loops(&holes, outline);

    // With a fold item the outline stands only when one of its fold edges
    // runs along it. The edge may run either way: the two faces of a fold
    // go round their shared edge in opposite senses, so a signed test would
    // empty the outline of every face on the fold's second side; the size
    // of the dot product is taken instead.
    if (fold && is_segment(fold)) {
        zcoord_tag fd;
        item_dir_at_param(fold, 0.5f, &fd);
        bool along = false;
        for (const zitem* it = *outline; it && !along; it = it->link) {
            if (!outline_type_is_fold(it->type) || !is_segment(it))
                continue;
            zcoord_tag id;
            item_dir_at_param(it, 0.5f, &id);
            along = std::fabs(id.x * fd.x + id.y * fd.y) > ALONG_FOLD;
        }
        if (!along)
            itemlist_free(outline);
    }
}
