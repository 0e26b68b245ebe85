// Chain offset driver: cuts a chain into pieces at its breaks, offsets every
// piece with corner joins, and joins the offset pieces; and the policies
// around that core (half steps, closed chains with halving and fallbacks,
// band outlines).

#include "kernel/contour/chain_offset.h"

#include <cmath>
#include <vector>

#include "kernel/contour/offset_join.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace {

// A gap next to a joint mark does not break a chain into pieces.
bool item_is_joint_mark(const zitem* it)
{
    return it->subtype == 101 && it->type == 32767;
}

// Cuts the chain into pieces in order; true when a gap broke it. A piece
// ends where it returns to its start, unless the rest of the chain runs on
// from there without a break and closes there too: a keyhole outline (an
// outer loop with a slit in to a hole and back) stays one piece.
bool chain_cut_pieces(zitem* chain, zoffsetpiece** pieces)
{
    // runs_on[k]: items k.. to the end meet end to start.
    std::vector<zitem*> items;
    for (zitem* it = chain; it != nullptr; it = it->link)
        items.push_back(it);
    std::vector<char> runs_on(items.size() + 1, 1);
    for (size_t k = items.size(); k-- > 1;) {
        const zcoord_tag e = item_end_point_val(items[k - 1]), s = item_start_point_val(items[k]);
        runs_on[k - 1] = runs_on[k] && point_same(&e, &s);
    }
    const zcoord_tag last_end = items.empty() ? zcoord_tag{} : item_end_point_val(items.back());
    bool gap = false;
    zoffsetpiece** tail = pieces;
    size_t at = 0;
    while (at < items.size()) {
        zitem* it = items[at];
        zoffsetpiece* p = offsetpiece_new();
        p->items = it;
        item_start_point(it, &p->start);
        size_t cur = at;
        zcoord_tag e;
        for (;;) {
            item_end_point(items[cur], &e);
            zitem* next = items[cur]->link;
            if (next == nullptr)
                break;
            if (point_same(&e, &p->start)
                && !(runs_on[cur] && point_same(&last_end, &p->start)))
                break;
            zcoord_tag ns;
            item_start_point(next, &ns);
            if (!point_same(&e, &ns) && !item_is_joint_mark(items[cur]) && !item_is_joint_mark(next)) {
                gap = true;
                break;
            }
            ++cur;
        }
        items[cur]->link = nullptr;
        at = cur + 1;
        p->end = e;
        p->closed = point_same(&p->start, &e) ? 1 : 0;
        *tail = p;
        tail = &p->next;
    }
    return gap;
}

bool chain_is_closed(const zitem* chain)
{
    if (chain == nullptr)
        return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return point_same(&s, &e);
}

zitem* chain_copy_offset(float d, int mode, bool gaps, const zitem* chain)
{
    zitem* c = itemlist_copy(chain);
    chain_offset_core(d, mode, gaps, &c);
    return c;
}

// An inward result must stay inside the chain's box shrunk by 0.9|d| - 0.005.
bool inside_shrunk_box(const zitem* result, const zsize_tag& box, float d)
{
    if (result == nullptr)
        return false;
    const float e = 0.9f * std::fabs(d) - geom_tol;
    zsize_tag r;
    itemlist_extent(const_cast<zitem*>(result), &r);
    return r.xmax <= box.xmax - e && r.xmin >= box.xmin + e && r.ymax <= box.ymax - e && r.ymin >= box.ymin + e;
}

// Whether the box shrunk as inside_shrunk_box shrinks it still has room for
// a result: its sides, worked out the same way, do not pass each other.
bool shrunk_box_has_room(const zsize_tag& box, float d)
{
    const float e = 0.9f * std::fabs(d) - geom_tol;
    return box.xmin + e <= box.xmax - e && box.ymin + e <= box.ymax - e;
}

// The joined offset of a closed chain, turned to the orientation of the
// given area; null when there is none.
zitem* chain_offset_joined_fallback(float d, int mode, const zitem* chain, double area)
{
    zitem* out = nullptr;
    chain_offset_joined(d, false, mode == OFFSET_CORNER_EXTEND, true, chain, &out);
    if (out != nullptr && (path_signed_area(out) > 0.0) != (area > 0.0))
        chain_reverse(&out);
    return out;
}

void beziers_to_arcs_if_any(zitem** chain)
{
    for (const zitem* it = *chain; it != nullptr; it = it->link)
        if (it->kind == TBEZIER) {
            itemlist_beziers_to_arcs(current_doc_get(), chain);
            return;
        }
}

}  // namespace

void offsetpieces_free(zoffsetpiece** pieces)
{
    while (*pieces != nullptr) {
        zoffsetpiece* p = *pieces;
        *pieces = p->next;
        if (p->tree != nullptr) {
            itemtree_free(&p->tree);
            p->items = nullptr;
        }
        itemlist_free(&p->items);
        offsetpiece_recycle(p);
    }
}

void offsetpieces_merge(zoffsetpiece** pieces)
{
    for (bool again = true; again;) {
        again = false;
        for (zoffsetpiece* p = *pieces; p != nullptr && !again; p = p->next) {
            if (p->closed)
                continue;
            zoffsetpiece** slot = pieces;
            while (*slot != nullptr) {
                zoffsetpiece* q = *slot;
                if (q != p && !q->closed && point_same(&q->start, &p->end))
                    break;
                slot = &q->next;
            }
            if (*slot == nullptr)
                continue;
            zoffsetpiece* q = *slot;
            *slot = q->next;
            itemlist_concat(q->items, &p->items);
            q->items = nullptr;
            p->end = q->end;
            p->closed = point_same(&p->start, &p->end) ? 1 : 0;
            offsetpiece_recycle(q);
            again = true;
        }
    }
}

int chain_offset_core(float d, int mode, bool gaps, zitem** chain)
{
    jointree_clear();
    zoffsetpiece* pieces = nullptr;
    zitem* input = *chain;
    *chain = nullptr;
    if (input == nullptr)
        return OFFSET_NOTHING;
    // The pieces are offset as lines and arcs: a bezier follows its curve.
    beziers_to_arcs_if_any(&input);
    if (chain_cut_pieces(input, &pieces) && !gaps) {
        offsetpieces_free(&pieces);
        return OFFSET_GAP;
    }
    offsetpieces_merge(&pieces);
    bool closed_results = false;
    // The closed pieces as they were: a loop of the other orientation in the
    // join is a hole only where it keeps the full distance from them.
    std::vector<zgeomline_tag> source;
    zoffsetpiece** slot = &pieces;
    while (*slot != nullptr) {
        zoffsetpiece* p = *slot;
        p->inside = p->closed ? (path_signed_area(p->items) > 0.0) : (d < 0.0f);
        chain_merge_tangent(p->items, geom_tol);
        if (p->closed)
            for (const zitem* it = p->items; it != nullptr; it = it->link)
                if (it->kind == TLINE)
                    source.push_back(item_as_line(it)->seg);
        const int selfclosed = offset_piece(d, p, mode, p->closed != 0);
        if (p->items == nullptr) {
            *slot = p->next;
            offsetpiece_recycle(p);
            continue;
        }
        chain_end_points(p->items, &p->start, &p->end);
        if (selfclosed) {
            p->closed = 1;
            p->inside = path_signed_area(p->items) > 0.0;
            closed_results = true;
        }
        section_build_cur(p->items, 0, &p->tree);
        p->items = nullptr;
        section_item_list(p->tree, &p->items);
        slot = &p->next;
    }
    if (pieces == nullptr)
        return OFFSET_NOTHING;
    zitem* out = nullptr;
    int code = offset_pieces_join(pieces, d, closed_results, &out, source.empty() ? nullptr : &source);
    if (code == OFFSET_OK && out == nullptr && !closed_results)
        code = OFFSET_NOTHING;
    if (code != OFFSET_OK)
        itemlist_free(&out);
    *chain = out;
    return code;
}

zitem* chain_offset(float d, int mode, bool gaps, const zitem* chain)
{
    zitem* copy = itemlist_copy(chain);
    const float length = itemlist_length(copy);
    if (std::fabs(d) <= geom_tol)
        return copy;
    chain_offset_core(d, mode, gaps, &copy);
    if (copy != nullptr) {
        if (d < 0.0f || !gaps || itemlist_length(copy) > length)
            return copy;
        itemlist_free(&copy);
    }
    zitem* half = chain_copy_offset(0.5f * d, mode, gaps, chain);
    if (half == nullptr)
        return nullptr;
    chain_offset_core(0.5f * d, mode, gaps, &half);
    return half;
}

zitem* chain_offset_cur(zdoc_tag* doc, const zitem* chain, float d, int mode, float tolerance)
{
    if (chain == nullptr)
        return nullptr;
    const float tol = std::isfinite(tolerance) ? std::fmax(tolerance, geom_tol) : geom_tol;
    zitem* copy = nullptr;
    zitem** tail = &copy;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        zitem* pieces = nullptr;
        if (it->kind == TBEZIER) {
            const zbezier* b = item_as_bezier(it);
            pieces = bezier_to_arcs(doc, tol, 0, b->pointage, b->type, b->subtype, &b->start, &b->control1,
                                    &b->control2, &b->end);
        }
        if (pieces == nullptr) {
            pieces = item_copy(it);
            pieces->link = nullptr;
        }
        *tail = pieces;
        while (*tail != nullptr)
            tail = &(*tail)->link;
    }
    zitem* out = chain_offset(d, mode, true, copy);
    itemlist_free(&copy);
    return out;
}

zitem* chain_offset_halves(float d, int mode, bool gaps, const zitem* chain)
{
    if (std::fabs(d) <= geom_tol)
        return itemlist_copy(chain);
    zitem* half = chain_copy_offset(0.5f * d, mode, gaps, chain);
    if (half == nullptr)
        return nullptr;
    chain_offset_core(0.5f * d, mode, gaps, &half);
    return half;
}

int chain_offset_auto(float d, int mode, zitem** chain)
{
    if (!chain_is_closed(*chain))
        return chain_offset_core(d, mode, false, chain);
    msgcode_clear();
    chain_offset_closed(d, mode, chain);
    return *chain == nullptr ? 1 : 0;
}

void chain_keep_longest_loop(int rule, zitem** chain)
{
    bool all_closed = true;
    zitem* runs = *chain;
    *chain = nullptr;
    std::vector<zitem*> closed_runs;   // rule 1
    zitem* keep_rest = nullptr;        // the runs, relinked, for rule 2
    while (runs != nullptr) {
        zitem* run = runs;
        zitem* cur = run;
        for (;;) {
            zitem* next = cur->link;
            if (next == nullptr)
                break;
            zcoord_tag e = item_end_point_val(cur), s = item_start_point_val(next);
            if (!point_same(&e, &s))
                break;
            cur = next;
        }
        runs = cur->link;
        cur->link = nullptr;
        const bool closed = chain_is_closed(run);
        all_closed = all_closed && closed;
        if (rule == 1 && closed)
            closed_runs.push_back(run);
        else if (rule == 1)
            itemlist_free(&run);
        else
            itemlist_concat(run, &keep_rest);
    }
    if (rule != 1) {
        if (all_closed)
            *chain = keep_rest;
        else
            itemlist_free(&keep_rest);
        return;
    }
    size_t best = closed_runs.size();
    float best_len = -1.0f;
    for (size_t i = 0; i < closed_runs.size(); ++i) {
        const float len = itemlist_length(closed_runs[i]);
        if (len > best_len) {
            best = i;
            best_len = len;
        }
    }
    if (best == closed_runs.size())
        return;
    // A hole runs the other way round and lies inside the kept run.
    const bool ccw = path_signed_area(closed_runs[best]) > 0.0;
    std::vector<char> hole(closed_runs.size(), 0);
    for (size_t i = 0; i < closed_runs.size(); ++i) {
        if (i == best || (path_signed_area(closed_runs[i]) > 0.0) == ccw || closed_runs[i]->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(closed_runs[i])->seg;
        zcoord_tag mid;
        seg_point_at(&s, 0.5f * s.length, &mid);
        hole[i] = loop_winding_at(closed_runs[best], &mid) != 0;
    }
    *chain = closed_runs[best];
    for (size_t i = 0; i < closed_runs.size(); ++i) {
        if (i == best)
            continue;
        if (hole[i])
            itemlist_concat(closed_runs[i], chain);
        else
            itemlist_free(&closed_runs[i]);
    }
}

namespace {

// The work of chain_offset_halving. With whole_only the caller throws away
// any result that reached only half the distance: the halving stops as soon
// as *half is set, with no result.
void offset_halving(float d, int mode, int depth, float min_length, int keep, const zitem* p, zitem** q,
                    bool* half, bool whole_only)
{
    *q = chain_copy_offset(d, mode, true, p);
    if (*q == nullptr || !(itemlist_length(*q) > min_length)) {
        itemlist_free(q);
        depth *= 2;
        if (depth <= 32) {
            // A halfway mark from the deeper halves stays with the result:
            // the caller must not take it for the full distance.
            zitem* t = nullptr;
            offset_halving(0.5f * d, mode, depth, min_length, 0, p, &t, half, whole_only);
            if (whole_only && *half) {
                itemlist_free(&t);
                return;
            }
            if (t != nullptr) {
                offset_halving(0.5f * d, mode, depth, min_length, 0, t, q, half, whole_only);
                if (whole_only && *half) {
                    itemlist_free(q);
                    itemlist_free(&t);
                    return;
                }
                if (*q == nullptr) {
                    *q = t;
                    *half = true;
                    if (whole_only)
                        itemlist_free(q);
                } else {
                    itemlist_free(&t);
                }
            }
        }
    }
    if (*q != nullptr && !*half && keep > 0)
        chain_keep_longest_loop(keep, q);
}

}  // namespace

void chain_offset_halving(float d, int mode, int depth, float min_length, int keep, const zitem* p,
                          zitem** q, bool* half)
{
    offset_halving(d, mode, depth, min_length, keep, p, q, half, false);
}

void chain_offset_closed(float d, int mode, zitem** chain)
{
    beziers_to_arcs_if_any(chain);
    const float length = itemlist_length(*chain);
    const double area = path_signed_area(*chain);
    const bool inward = area * d < 0.0;
    zsize_tag box;
    itemlist_extent(*chain, &box);
    if (inward && !shrunk_box_has_room(box, d)) {
        // No inward result could pass the shrink test below: the offset
        // would end with nothing, and so it ends here.
        itemlist_free(chain);
        return;
    }
    zitem* result = nullptr;
    bool half = false;
    // A result that reached only half the distance is not used.
    offset_halving(d, mode, 1, 0.2f * length, 1, *chain, &result, &half, true);
    if (result == nullptr)
        result = chain_offset_joined_fallback(d, mode, *chain, area);
    if (inward && result != nullptr && !inside_shrunk_box(result, box, d)) {
        itemlist_free(&result);
        result = chain_offset_joined_fallback(d, mode, *chain, area);
        if (!inside_shrunk_box(result, box, d))
            itemlist_free(&result);
    }
    itemlist_free(chain);
    *chain = result;
}

void chain_offset_band(float d, zitem** chain)
{
    itemlist_beziers_to_arcs(current_doc_get(), chain);
    if (*chain == nullptr)
        return;
    if (chain_is_closed(*chain)) {
        // Opened by cutting 0.5 from its end.
        float rest = 0.5f;
        zitem* last = *chain;
        while (last->link != nullptr)
            last = last->link;
        if (item_length(last) <= rest && last != *chain) {
            rest -= item_length(last);
            itemlist_delete(chain, &last);
            last = *chain;
            while (last->link != nullptr)
                last = last->link;
        }
        const float len = item_length(last);
        zcoord_tag p;
        const zgeomline_tag& s = item_as_line(last)->seg;
        float at = len - rest;
        if (at < geom_tol)
            at = 0.5f * len;
        seg_point_at(&s, at, &p);
        item_trim_at_point(1, &p, last);
    }
    zitem* first = itemlist_copy(*chain);
    zitem* second = itemlist_copy(*chain);
    itemlist_free(chain);
    chain_offset_core(d, OFFSET_CORNER_EXTEND, false, &first);
    chain_reverse(&second);
    chain_offset_core(d, OFFSET_CORNER_EXTEND, false, &second);
    if (first == nullptr || second == nullptr) {
        itemlist_free(&first);
        itemlist_free(&second);
        return;
    }
    zcoord_tag s1, e1, s2, e2;
    chain_end_points(first, &s1, &e1);
    chain_end_points(second, &s2, &e2);
    itemlist_concat(item_new_line(&e1, &s2), &first);
    itemlist_concat(second, &first);
    itemlist_concat(item_new_line(&e2, &s1), &first);
    *chain = first;
}
